# The seed corpus of fuzz_program_binary is the writer's output for the
# round-trip table, written by the target itself after it is linked, so the
# seeds always match the current format.
set(vx_seed_dir ${CMAKE_BINARY_DIR}/corpus/program_binary)
add_custom_command(TARGET fuzz_program_binary POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E env VX_FUZZ_WRITE_SEEDS=${vx_seed_dir}
          $<TARGET_FILE:fuzz_program_binary>
  COMMENT "Writing the program binary seed corpus"
  VERBATIM)
