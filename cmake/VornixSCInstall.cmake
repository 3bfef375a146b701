# Install rules: the shared library with its version and SONAME, the exported
# headers a caller of the library needs, vornixc, a CMake package
# (find_package(VornixSC CONFIG) gives VornixSC::vornix_sc) and a pkg-config
# file. The static area libraries and test-only code are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers of the exported interfaces, installed under include/vornix_sc/.
# Each compiles on its own; the rest of include/ describes records that only
# the library itself reads. Callers write #include <vornix_sc/sc_client_api.h>.
set(VX_PUBLIC_HEADERS
  driver_settings.h
  glsl_resources.h
  il_disassemble_shader.h
  il_float2half.h
  il_opcodes.h
  il_text_dump.h
  linker_data.h
  program_binary.h
  sc_client_api.h
  sc_interface.h
  scl_interface.h
  sh_interface.h)

# Every installed header is compiled alone in a translation unit of its own,
# with only the installed folder on the include path, so one that needs an
# internal header or a missing include fails the build.
set(check_dir ${CMAKE_BINARY_DIR}/header_check/vornix_sc)
file(MAKE_DIRECTORY ${check_dir})
set(check_srcs "")
foreach(h IN LISTS VX_PUBLIC_HEADERS)
  configure_file(${CMAKE_SOURCE_DIR}/include/${h} ${check_dir}/${h} COPYONLY)
  get_filename_component(n ${h} NAME_WE)
  set(src ${CMAKE_BINARY_DIR}/header_check/${n}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "#include <vornix_sc/${h}>\n#include <vornix_sc/${h}>\n")
  list(APPEND check_srcs ${src})
endforeach()
# The headers the interfaces declare in C are also compiled as C.
foreach(h il_disassemble_shader.h il_float2half.h il_text_dump.h sc_interface.h)
  get_filename_component(n ${h} NAME_WE)
  set(src ${CMAKE_BINARY_DIR}/header_check/${n}_c.c)
  file(CONFIGURE OUTPUT ${src} CONTENT "#include <vornix_sc/${h}>\n")
  list(APPEND check_srcs ${src})
endforeach()
add_library(vx_header_check OBJECT ${check_srcs})
target_include_directories(vx_header_check PRIVATE ${CMAKE_BINARY_DIR}/header_check)
target_compile_options(vx_header_check PRIVATE ${VX_WARNINGS})
set_target_properties(vx_header_check PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)

set_target_properties(vornix_sc PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${VX_SOVERSION})
target_include_directories(vornix_sc INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS vornix_sc EXPORT VornixSCTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
list(TRANSFORM VX_PUBLIC_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/include/ OUTPUT_VARIABLE header_paths)
install(FILES ${header_paths} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornix_sc)
if(TARGET vornixc)
  install(TARGETS vornixc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VornixSC)
install(EXPORT VornixSCTargets NAMESPACE VornixSC:: DESTINATION ${cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VornixSCConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VornixSCConfig.cmake INSTALL_DESTINATION ${cmake_dir})
# A newer minor release keeps the interface; another SONAME does not.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VornixSCConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VornixSCConfig.cmake
  ${CMAKE_BINARY_DIR}/VornixSCConfigVersion.cmake DESTINATION ${cmake_dir})

file(RELATIVE_PATH VX_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/vornix_sc.pc.in ${CMAKE_BINARY_DIR}/vornix_sc.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vornix_sc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
