# The front end's generated sources: the parsers of both grammars (bison) and
# their scanners (flex), built into the binary tree from frontend/grammar/.
# Included by vx_area for the frontend area (the target is vx_${name}).

find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(grammar_src ${CMAKE_SOURCE_DIR}/frontend/grammar)
set(grammar_out ${CMAKE_BINARY_DIR}/frontend/grammar)
file(MAKE_DIRECTORY ${grammar_out})

foreach(v 2 3)
  # The grammar's %expect makes any conflict beyond the dangling else an error.
  bison_target(glsl${v}_parser ${grammar_src}/glsl${v}.y ${grammar_out}/glsl${v}_parser.cpp
               DEFINES_FILE ${grammar_out}/glsl${v}_parser.hpp)
  flex_target(glsl${v}_scanner ${grammar_src}/glsl${v}.l ${grammar_out}/glsl${v}_scanner.cpp)
  add_flex_bison_dependency(glsl${v}_scanner glsl${v}_parser)
  target_sources(vx_${name} PRIVATE ${BISON_glsl${v}_parser_OUTPUTS} ${FLEX_glsl${v}_scanner_OUTPUTS})
  set_property(SOURCE ${FLEX_glsl${v}_scanner_OUTPUTS} APPEND PROPERTY OBJECT_DEPENDS
               ${grammar_src}/scanner_glue.inc)
  # flex always defines its own fatal-error routine, which the scanner replaces
  # with a jump to the parse entry, so that routine stays unused.
  set_property(SOURCE ${FLEX_glsl${v}_scanner_OUTPUTS} APPEND PROPERTY COMPILE_OPTIONS -Wno-unused-function)
endforeach()

# The generated headers carry each version's token numbers; the grammar tests
# read them too.
target_include_directories(vx_${name} PUBLIC ${grammar_out})
