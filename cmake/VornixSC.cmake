# Build helpers shared by every area.

# Warnings as errors for our own sources, no exceptions in library code.
set(VX_WARNINGS -Wall -Wextra -Werror)
set(VX_LIBRARY_FLAGS -fno-exceptions -fvisibility=hidden -fvisibility-inlines-hidden)

set_property(GLOBAL PROPERTY VX_AREAS "")

# vx_area(<name> <dir> [RECURSE]): a static library vx_<name> from the .cpp files of <dir>.
function(vx_area name dir)
  cmake_parse_arguments(A "RECURSE" "" "" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(vx_${name} STATIC ${srcs})
  target_include_directories(vx_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_compile_options(vx_${name} PRIVATE ${VX_WARNINGS} ${VX_LIBRARY_FLAGS})
  # Extra per-area settings (generated sources, dependencies) live beside the sources.
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/area.cmake)
    include(${CMAKE_SOURCE_DIR}/${dir}/area.cmake)
  endif()
  set_property(GLOBAL APPEND PROPERTY VX_AREAS vx_${name})
endfunction()

# vx_shared_library(<name> <export list>): the shared library with default visibility
# hidden and a version script generated from the export list (one symbol per line,
# '#' starts a comment).
function(vx_shared_library name list)
  get_property(areas GLOBAL PROPERTY VX_AREAS)
  set(list_file ${CMAKE_SOURCE_DIR}/${list})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(globals "")
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "#.*" "" l "${l}")
    string(STRIP "${l}" l)
    if(l)
      string(APPEND globals "    ${l};\n")
    endif()
  endforeach()
  if(globals)
    set(script "{\n  global:\n${globals}  local:\n    *;\n};\n")
  else()
    set(script "{\n  local:\n    *;\n};\n")
  endif()
  set(vs ${CMAKE_BINARY_DIR}/${name}.map)
  file(WRITE ${vs} "${script}")
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_compile_options(${name} PRIVATE ${VX_WARNINGS} ${VX_LIBRARY_FLAGS})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${areas}>")
  target_link_options(${name} PRIVATE "-Wl,--version-script=${vs}")
  # clang leaves the sanitizer runtime to the executable, so a fuzz build's shared
  # library has undefined runtime symbols by design.
  if(NOT VX_BUILD_FUZZ)
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${vs})
  set(VX_EXPORT_LIST ${list_file} PARENT_SCOPE)
endfunction()
