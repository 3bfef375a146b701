# The seed corpus of fuzz_il_patchers is the sample streams of the patcher
# tests with a few configurations each, written by the target after it is
# linked.
set(vx_seed_dir ${CMAKE_BINARY_DIR}/corpus/il_patchers)
add_custom_command(TARGET fuzz_il_patchers POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E env VX_FUZZ_WRITE_SEEDS=${vx_seed_dir}
          $<TARGET_FILE:fuzz_il_patchers>
  COMMENT "Writing the IL patcher seed corpus"
  VERBATIM)
