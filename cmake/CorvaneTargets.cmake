# The program's own libraries and programs are declared through these two, so
# that each links corvane_warnings from its first line: warnings are errors
# for every target of the program (tests/layers still checks that each does,
# for a target declared some other way, such as Python's module).
#
#   corvane_add_library(name [STATIC|SHARED|MODULE|OBJECT] source...)
#   corvane_add_program(name source...)
#
# take what add_library and add_executable take.
function(corvane_add_library name)
  add_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvane_warnings)
endfunction()

function(corvane_add_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvane_warnings)
endfunction()
