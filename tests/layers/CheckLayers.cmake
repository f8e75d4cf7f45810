# Fails when an #include goes against the order of the layers.
#
#   cmake -DCORVANE_SOURCE_DIR=<tree> -P CheckLayers.cmake
#       checks every source and header of the program's folders;
#   cmake -DCORVANE_SOURCE_DIR=<tree> -DCORVANE_CHECK_FILE=<path> -DCORVANE_CHECK_INCLUDE=<line> -P CheckLayers.cmake
#       checks one include line as if it stood in that file (the check's own tests).
#
# A file's layer is its folder: platform/<place>-<layer>/ for the platform, otherwise
# the top folder. Each layer may include only the layers named for it below,
# and itself. Headers in a private/ folder include Qt or hand out Qt types:
# only platform layers that may include their layer can use them. Qt headers
# are for the platform alone. tests/ is not checked: the platform's tests
# reach into private headers and Qt on purpose, and the compiler keeps the
# private headers from every target that does not link
# corvane_platform_internal.
cmake_minimum_required(VERSION 3.25)
if(NOT CORVANE_SOURCE_DIR)
  message(FATAL_ERROR "CORVANE_SOURCE_DIR is not set")
endif()

set(platform_layers core gdi window dialogs clipboard docview)

# What each layer may include, from the bottom up.
set(allowed_core "")
set(allowed_gdi core)
set(allowed_window core gdi)
set(allowed_dialogs core gdi window)
# The clipboard sits beside the windowed layers and needs none of them.
set(allowed_clipboard core)
set(allowed_docview core gdi window dialogs clipboard)
set(allowed_dib core gdi)
set(allowed_effect core dib)
# The picture files beside BMP read into and written from the image.
set(allowed_codecs core dib)
# The command-line tool and the benchmarks are window-free.
set(allowed_tools core dib effect codecs)
set(allowed_bench core dib effect)
# The soak program drives the whole program from bench/soak, through the
# platform's public headers only.
set(allowed_soak ${platform_layers} dib effect res doc app)
# The program's own folders sit above the whole platform.
set(allowed_res ${platform_layers})
set(allowed_doc ${platform_layers} dib effect res)
set(allowed_app ${platform_layers} dib effect res doc)
set(checked_folders platform dib effect codecs tools bench res doc app)

# The layer of a path inside the tree ("platform/2-gdi/Gdi.h" -> gdi), or "" for
# a path that names no known layer.
function(corvane_layer_of path out)
  set(layer "")
  # Platform folders carry their place in the order before the layer's name
  # ("2-gdi"); a folder whose number is not the layer's place names no layer.
  if(path MATCHES "^platform/([0-9]+)-([^/]+)/")
    set(place ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    list(FIND platform_layers "${name}" index)
    math(EXPR expected_place "${index} + 1")
    if(index GREATER_EQUAL 0 AND place EQUAL expected_place)
      set(layer ${name})
    endif()
  elseif(path MATCHES "^bench/soak/")
    set(layer soak)
  elseif(path MATCHES "^([^/]+)/")
    if(DEFINED allowed_${CMAKE_MATCH_1})
      set(layer ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Sets out to a description of what is wrong with one include line of a file,
# or to "" when it is allowed.
function(corvane_check_include file line out)
  set(fault "")
  corvane_layer_of("${file}" from)
  set(in_platform FALSE)
  if("${from}" IN_LIST platform_layers)
    set(in_platform TRUE)
  endif()
  if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
    set(target "${CMAKE_MATCH_1}")
    if(target MATCHES "^Q" AND NOT in_platform)
      set(fault "a Qt header outside platform/")
    elseif(target MATCHES "^X11/" AND NOT in_platform)
      set(fault "an X11 header outside platform/")
    elseif(target MATCHES "/")
      corvane_layer_of("${target}" to)
      string(REGEX MATCH "^[^/]+" top "${target}")
      if(to STREQUAL "")
        if(top STREQUAL "platform" OR DEFINED allowed_${top} OR top STREQUAL "tests")
          set(fault "a header of no known layer")
        endif()
      elseif(NOT to STREQUAL from AND NOT "${to}" IN_LIST allowed_${from})
        list(JOIN allowed_${from} ", " may)
        set(fault "${from} may not include ${to} (it may include: ${may})")
      elseif(target MATCHES "/private/" AND NOT in_platform)
        set(fault "a private header of the platform used from outside it")
      endif()
    endif()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

if(DEFINED CORVANE_CHECK_FILE)
  corvane_check_include("${CORVANE_CHECK_FILE}" "${CORVANE_CHECK_INCLUDE}" fault)
  if(fault)
    # NOTICE, unlike FATAL_ERROR, prints the line unwrapped.
    message(NOTICE "${CORVANE_CHECK_FILE}: ${CORVANE_CHECK_INCLUDE}: ${fault}")
    message(FATAL_ERROR "An include against the order of the layers")
  endif()
  message(STATUS "${CORVANE_CHECK_FILE}: ${CORVANE_CHECK_INCLUDE}: allowed")
  return()
endif()

set(offenders "")
set(nfiles 0)
foreach(dir ${checked_folders})
  file(GLOB_RECURSE files RELATIVE "${CORVANE_SOURCE_DIR}"
    "${CORVANE_SOURCE_DIR}/${dir}/*.h" "${CORVANE_SOURCE_DIR}/${dir}/*.hpp"
    "${CORVANE_SOURCE_DIR}/${dir}/*.cpp" "${CORVANE_SOURCE_DIR}/${dir}/*.cc")
  foreach(file ${files})
    math(EXPR nfiles "${nfiles} + 1")
    corvane_layer_of("${file}" from)
    if(from STREQUAL "")
      list(APPEND offenders "${file}: lies in no known layer")
      continue()
    endif()
    file(STRINGS "${CORVANE_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      corvane_check_include("${file}" "${line}" fault)
      if(fault)
        list(APPEND offenders "${file}: ${line}: ${fault}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n" report)
  message(NOTICE "${report}")
  message(FATAL_ERROR "Includes against the order of the layers")
endif()
message(STATUS "${nfiles} files follow the order of the layers")
