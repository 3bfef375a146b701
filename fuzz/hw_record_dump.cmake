# The seed corpus of fuzz_hw_record_dump is the target's own rendering of the
# images and records of the target's tests, written after it is linked.
set(vx_seed_dir ${CMAKE_BINARY_DIR}/corpus/hw_record_dump)
add_custom_command(TARGET fuzz_hw_record_dump POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E env VX_FUZZ_WRITE_SEEDS=${vx_seed_dir}
          $<TARGET_FILE:fuzz_hw_record_dump>
  COMMENT "Writing the hardware record dump seed corpus"
  VERBATIM)
