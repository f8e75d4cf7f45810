# Fails when a source or header outside platform/ (and the tests of
# platform) includes a Qt header.
if(NOT CORVANE_SOURCE_DIR)
  message(FATAL_ERROR "CORVANE_SOURCE_DIR is not set")
endif()

set(offenders "")
foreach(dir dib effect doc app res tools examples)
  file(GLOB_RECURSE files
    "${CORVANE_SOURCE_DIR}/${dir}/*.h" "${CORVANE_SOURCE_DIR}/${dir}/*.hpp"
    "${CORVANE_SOURCE_DIR}/${dir}/*.cpp" "${CORVANE_SOURCE_DIR}/${dir}/*.cc")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
    if(lines)
      file(RELATIVE_PATH name "${CORVANE_SOURCE_DIR}" "${file}")
      foreach(line ${lines})
        string(STRIP "${line}" line)
        list(APPEND offenders "${name}: ${line}")
      endforeach()
    endif()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " report)
  message(FATAL_ERROR "Qt headers outside platform/:\n  ${report}")
endif()
message(STATUS "No Qt header is included outside platform/")
