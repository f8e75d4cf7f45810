# Fails when a source or header of the tree is not laid out as .clang-format
# says, naming the first lines that differ.
#   cmake -DCORVANE_SOURCE_DIR=<tree> -DCLANG_FORMAT=<program> -P CheckFormat.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CORVANE_SOURCE_DIR OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "CORVANE_SOURCE_DIR and CLANG_FORMAT must be set")
endif()

set(files "")
foreach(dir platform dib effect doc app res tools bench tests)
  file(GLOB_RECURSE found "${CORVANE_SOURCE_DIR}/${dir}/*.cpp" "${CORVANE_SOURCE_DIR}/${dir}/*.h")
  list(APPEND files ${found})
endforeach()
list(LENGTH files nfiles)

execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run -Werror --ferror-limit=3 ${files}
  WORKING_DIRECTORY "${CORVANE_SOURCE_DIR}"
  RESULT_VARIABLE result
  ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(NOTICE "${report}")
  message(FATAL_ERROR "Files that do not follow .clang-format; run clang-format -i on them")
endif()
message(STATUS "${nfiles} files follow .clang-format")
