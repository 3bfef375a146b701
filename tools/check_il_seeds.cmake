# Runs vornix_il_seeds (TOOL) with the example shaders (EXAMPLES) into WORK:
# it must end with status 0, count its pairs on the last line, and write both
# streams of the textured example as whole tokens that start with the IL
# version token of their stage; bad arguments give status 2.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${TOOL} ${WORK} --examples ${EXAMPLES} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc STREQUAL "0" OR NOT out MATCHES "^[0-9]+ pairs written, [0-9]+ not linked\n$")
  message(SEND_ERROR "status ${rc}, output:\n${out}")
endif()
foreach(stage vertex fragment)
  set(f ${WORK}/example_textured_${stage})
  if(NOT EXISTS ${f})
    message(SEND_ERROR "${f} not written")
    continue()
  endif()
  file(SIZE ${f} size)
  math(EXPR rest "${size} % 4")
  if(size LESS 8 OR NOT rest EQUAL 0)
    message(SEND_ERROR "${f}: ${size} bytes")
  endif()
  # Token 1 holds the shader type in bits 16-23: 0 vertex, 1 pixel.
  file(READ ${f} head LIMIT 8 HEX)
  string(SUBSTRING "${head}" 12 2 type)
  if(stage STREQUAL "vertex" AND NOT type STREQUAL "00" OR stage STREQUAL "fragment" AND NOT type STREQUAL "01")
    message(SEND_ERROR "${f}: shader type ${type}")
  endif()
endforeach()

foreach(args "" "${WORK};--examples" "${WORK};one.vert")
  execute_process(COMMAND ${TOOL} ${args} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc STREQUAL "2")
    message(SEND_ERROR "arguments '${args}': status ${rc}, want 2")
  endif()
endforeach()
