# fuzz_il_backend checks its records with the shared record checker and
# counts its client's blocks with the fake client of the tests.
target_sources(fuzz_il_backend PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/machine_code_check.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/support/fake_client.cpp
                                       ${CMAKE_SOURCE_DIR}/tools/seed_programs.cpp)
target_include_directories(fuzz_il_backend PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(fuzz_il_backend PRIVATE VX_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
# Its seed corpus is the two ES 1.00 streams and the final IL of the
# realistic pairs of tools/seed_programs.h and of the examples, written
# after it is linked.
set(vx_seed_dir ${CMAKE_BINARY_DIR}/corpus/il_backend)
add_custom_command(TARGET fuzz_il_backend POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E env VX_FUZZ_WRITE_SEEDS=${vx_seed_dir}
          $<TARGET_FILE:fuzz_il_backend>
  COMMENT "Writing the whole back-end compile seed corpus"
  VERBATIM)
