# Fails when an #include or a link goes against the order of the layers.
#
#   cmake -DCORVANE_SOURCE_DIR=<tree> [-DCORVANE_LINKS=<file>] -P CheckLayers.cmake
#
# checks every source and header of the tree outside tests/ and the build
# folders in it. With CORVANE_LINKS, the file that tests/layers/CMakeLists.txt
# writes with each target's links, it checks the links against the same table.
# CORVANE_CHECK_LINK or CORVANE_CHECK_UNLINK (target>target) and
# CORVANE_CHECK_ALLOW (layer>layer) add or take away one link or add one table
# entry, for the check's own tests. CORVANE_PARTIAL_LAYERS names the layers
# some of whose targets the build leaves out.
#
# A file's layer is its folder: platform/<place>-<layer>/ for the platform, otherwise
# the top folder. Each layer may include only the layers named for it below,
# and itself; each name is used by at least one include, and each target of a
# layer links only layers it may include and reaches, directly or through
# them, every one of them; every target that compiles code links
# corvane_warnings. Headers in a private/ folder include Qt or hand out
# Qt types: only platform layers that may include their layer can use them. Qt
# headers are for the platform alone. tests/ is not checked: the platform's
# tests reach into private headers and Qt on purpose, and the compiler keeps
# the private headers from every target that does not link
# corvane_platform_internal.
cmake_minimum_required(VERSION 3.25)
if(NOT CORVANE_SOURCE_DIR)
  message(FATAL_ERROR "CORVANE_SOURCE_DIR is not set")
endif()

set(platform_layers core gdi window dialogs clipboard docview)

# What each layer may include, from the bottom up: the one table of the
# layers. The targets' links are checked against it too.
set(allowed_core "")
set(allowed_gdi core)
set(allowed_window core)
set(allowed_dialogs core window)
# The clipboard sits beside the windowed layers and needs none of them.
set(allowed_clipboard core)
set(allowed_docview core gdi window dialogs)
set(allowed_dib core gdi)
set(allowed_effect core dib)
# The picture files beside BMP read into and written from the image; PNG
# files are written by the core layer's writer, which the clipboard shares.
set(allowed_codecs core dib)
# The command-line tool and the benchmarks are window-free.
set(allowed_tools core dib effect codecs)
set(allowed_bench core dib effect)
# The C library for other programs does one file's job as the tool does, and
# the effect on buffers of its callers, with the codecs' rule for 16-bit samples.
set(allowed_libcorvane core dib effect codecs tools)
# The soak program drives the whole program from bench/soak, through the
# platform's public headers only.
set(allowed_soak core dialogs docview res doc app)
# The program's own folders sit above the platform.
set(allowed_res core window)
set(allowed_doc core dib codecs dialogs clipboard docview)
set(allowed_app core window dialogs docview dib effect res doc)
set(layers ${platform_layers} dib effect codecs tools libcorvane bench soak res doc app)

if(CORVANE_CHECK_ALLOW MATCHES "^([^>]+)>([^>]+)$")
  list(APPEND allowed_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endif()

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

# The path inside the tree that an include names. A quoted name is looked up
# beside the including file first, as the compiler does, so "../app/MainFrm.h"
# in dib/ is app/MainFrm.h; every other name is taken from the top of the tree,
# the one include folder the targets add. A result outside the tree starts
# with "../".
function(corvane_resolve_include file name quoted out)
  get_filename_component(dir "${file}" DIRECTORY)
  if(quoted AND (name MATCHES "^\\.\\.?/" OR EXISTS "${CORVANE_SOURCE_DIR}/${dir}/${name}"))
    set(path "${dir}/${name}")
  else()
    set(path "${name}")
  endif()
  cmake_path(SET path NORMALIZE "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Sets out to a description of what is wrong with one include line of a file,
# or to "" when it is allowed; sets to_out to the layer it includes.
function(corvane_check_include file line out to_out)
  set(fault "")
  set(to "")
  corvane_layer_of("${file}" from)
  set(in_platform FALSE)
  if("${from}" IN_LIST platform_layers)
    set(in_platform TRUE)
  endif()
  if(line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
    set(quoted FALSE)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted TRUE)
    endif()
    set(name "${CMAKE_MATCH_2}")
    corvane_resolve_include("${file}" "${name}" ${quoted} target)
    if(name MATCHES "^Q" AND NOT in_platform)
      set(fault "a Qt header outside platform/")
    elseif(name MATCHES "^X11/" AND NOT in_platform)
      set(fault "an X11 header outside platform/")
    elseif(target MATCHES "^\\.\\./")
      set(fault "a header outside the tree")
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
  set(${to_out} "${to}" PARENT_SCOPE)
endfunction()

# Every source and header of the tree outside tests/: every top folder is
# walked, so that a new one cannot slip past the check. Hidden folders, links
# to folders elsewhere and build folders (those holding a CMakeCache.txt, at
# any depth) are left out.
function(corvane_sources_to_check out)
  set(patterns *.h *.hpp *.hxx *.c *.cc *.cpp *.cxx)
  list(TRANSFORM patterns PREPEND "${CORVANE_SOURCE_DIR}/" OUTPUT_VARIABLE top_patterns)
  file(GLOB sources RELATIVE "${CORVANE_SOURCE_DIR}" ${top_patterns})
  file(GLOB entries RELATIVE "${CORVANE_SOURCE_DIR}" LIST_DIRECTORIES true "${CORVANE_SOURCE_DIR}/*")
  foreach(entry ${entries})
    if(NOT IS_DIRECTORY "${CORVANE_SOURCE_DIR}/${entry}" OR IS_SYMLINK "${CORVANE_SOURCE_DIR}/${entry}"
       OR entry STREQUAL "tests" OR entry MATCHES "^\\.")
      continue()
    endif()
    file(GLOB_RECURSE caches RELATIVE "${CORVANE_SOURCE_DIR}" "${CORVANE_SOURCE_DIR}/${entry}/CMakeCache.txt")
    list(TRANSFORM patterns PREPEND "${CORVANE_SOURCE_DIR}/${entry}/" OUTPUT_VARIABLE folder_patterns)
    file(GLOB_RECURSE files RELATIVE "${CORVANE_SOURCE_DIR}" ${folder_patterns})
    foreach(cache ${caches})
      get_filename_component(build_dir "${cache}" DIRECTORY)
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" build_dir "${build_dir}")
      list(FILTER files EXCLUDE REGEX "^${build_dir}/")
    endforeach()
    list(FILTER files EXCLUDE REGEX "/\\.")
    list(APPEND sources ${files})
  endforeach()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

set(offenders "")
corvane_sources_to_check(files)
list(LENGTH files nfiles)
foreach(file ${files})
  corvane_layer_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND offenders "${file}: lies in no known layer")
    continue()
  endif()
  file(STRINGS "${CORVANE_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    corvane_check_include("${file}" "${line}" fault to)
    if(fault)
      list(APPEND offenders "${file}: ${line}: ${fault}")
    elseif(to AND NOT to STREQUAL from)
      list(APPEND included_by_${from} ${to})
    endif()
  endforeach()
endforeach()

if(CORVANE_LINKS)
  # Sets corvane_target_links: one "target|folder|linked target|its folder"
  # for each link between two of the tree's targets; and
  # corvane_compiled_targets, those that compile code.
  include("${CORVANE_LINKS}")
  if(CORVANE_CHECK_LINK MATCHES "^([^>]+)>([^>]+)$")
    set(extra_from ${CMAKE_MATCH_1})
    set(extra_to ${CMAKE_MATCH_2})
    foreach(link ${corvane_target_links})
      string(REPLACE "|" ";" fields "${link}")
      list(GET fields 0 target)
      list(GET fields 1 dir)
      list(GET fields 2 linked)
      list(GET fields 3 linked_dir)
      if(target STREQUAL extra_from)
        set(extra_from_dir ${dir})
      endif()
      if(linked STREQUAL extra_to)
        set(extra_to_dir ${linked_dir})
      endif()
    endforeach()
    list(APPEND corvane_target_links "${extra_from}|${extra_from_dir}|${extra_to}|${extra_to_dir}")
  endif()

  if(CORVANE_CHECK_UNLINK MATCHES "^([^>]+)>([^>]+)$")
    list(FILTER corvane_target_links EXCLUDE REGEX "^${CMAKE_MATCH_1}\\|[^|]*\\|${CMAKE_MATCH_2}\\|")
  endif()

  # Warnings are errors for every target of the program.
  foreach(target ${corvane_compiled_targets})
    set(warnings_links ${corvane_target_links})
    list(FILTER warnings_links INCLUDE REGEX "^${target}\\|[^|]*\\|corvane_warnings\\|")
    if(NOT warnings_links)
      list(APPEND offenders "${target} compiles without corvane_warnings")
    endif()
  endforeach()

  foreach(link ${corvane_target_links})
    string(REPLACE "|" ";" fields "${link}")
    list(GET fields 0 target)
    list(GET fields 1 dir)
    list(GET fields 2 linked)
    list(GET fields 3 linked_dir)
    corvane_layer_of("${dir}/" from)
    corvane_layer_of("${linked_dir}/" to)
    list(APPEND links_of_${target} ${linked})
    if(from)
      list(APPEND targets_of_${from} ${target})
      set(layer_of_${target} ${from})
    endif()
    if(to)
      set(layer_of_${linked} ${to})
    endif()
    if(from AND to AND NOT from STREQUAL to AND NOT "${to}" IN_LIST allowed_${from})
      list(APPEND offenders "${target} links ${linked}, but ${from} may not include ${to}")
    endif()
  endforeach()

  foreach(layer ${layers})
    foreach(to ${allowed_${layer}})
      if(NOT to IN_LIST included_by_${layer})
        list(APPEND offenders "${layer} may include ${to}, but nothing in ${layer} does: drop it from the table")
      endif()
    endforeach()
    # A layer whose targets this build leaves out has no links to compare,
    # and one of whose targets it leaves out some (CORVANE_PARTIAL_LAYERS:
    # bench without Google Benchmark keeps only the floor program) need not
    # reach all of its table; its links are still held to it above.
    if(NOT targets_of_${layer} OR layer IN_LIST CORVANE_PARTIAL_LAYERS)
      continue()
    endif()
    set(reached "")
    set(queue ${targets_of_${layer}})
    set(seen "")
    while(queue)
      list(POP_FRONT queue target)
      if(target IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${target})
      list(APPEND reached ${layer_of_${target}})
      list(APPEND queue ${links_of_${target}})
    endwhile()
    foreach(to ${allowed_${layer}})
      if(NOT to IN_LIST reached)
        list(APPEND offenders "${layer} may include ${to}, but no target of ${layer} links it")
      endif()
    endforeach()
  endforeach()
endif()

if(offenders)
  list(JOIN offenders "\n" report)
  # NOTICE, unlike FATAL_ERROR, prints the lines unwrapped.
  message(NOTICE "${report}")
  message(FATAL_ERROR "Includes or links against the order of the layers")
endif()
message(STATUS "${nfiles} files follow the order of the layers")
