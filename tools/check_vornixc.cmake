# Runs vornixc (TOOL) on the example shaders (EXAMPLES) and on shaders written
# into WORK, comparing standard output and the exit status exactly. Refused
# runs must print nothing on standard output and one line on standard error.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(failures 0)
set(empty_shader "WARNING: 0 Empty shader. No code generated.\n\n")
set(no_errors "No errors.  No code generation or linking was requested.\n")

# expect(<name> <status> <stdout> <arguments...>)
function(expect name status out)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
  set(ok TRUE)
  if(NOT rc STREQUAL "${status}" OR NOT got STREQUAL "${out}")
    set(ok FALSE)
  endif()
  if(status EQUAL 2)
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines n)
    if(NOT n EQUAL 1 OR NOT err MATCHES "\n$")
      set(ok FALSE)
    endif()
  elseif(NOT err STREQUAL "")
    set(ok FALSE)
  endif()
  if(NOT ok)
    message(SEND_ERROR "${name}: status ${rc} (want ${status})\n--- stdout\n${got}--- want\n${out}--- stderr\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# expect_tree(<name> <arguments...>): a --tree run of a correct shader: exit
# status 0, and the log is the tree listing alone: the root sequence first, a
# function node for main, and no diagnostic.
function(expect_tree name)
  execute_process(COMMAND ${TOOL} --tree ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0" OR NOT got MATCHES "^0:\\? Sequence\n" OR NOT got MATCHES "\n0:[0-9]+  Function - void main\\(\n"
     OR got MATCHES "ERROR" OR got MATCHES "No errors" OR NOT err STREQUAL "")
    message(SEND_ERROR "${name}: status ${rc}\n--- stdout\n${got}--- stderr\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# expect_pair(<name> <status> <pieces> <arguments...>): a run on a shader
# pair: the exit status, nothing on standard error, and every text of the
# list found in standard output in that order.
function(expect_pair name status pieces)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
  set(ok TRUE)
  if(NOT rc STREQUAL "${status}" OR NOT err STREQUAL "")
    set(ok FALSE)
  endif()
  set(rest "${got}")
  set(missing "")
  foreach(p IN LISTS pieces)
    string(FIND "${rest}" "${p}" at)
    if(at EQUAL -1)
      set(ok FALSE)
      set(missing "${p}")
      break()
    endif()
    string(LENGTH "${p}" n)
    math(EXPR at "${at} + ${n}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
  if(NOT ok)
    message(SEND_ERROR "${name}: status ${rc} (want ${status}), missing '${missing}'\n--- stdout\n${got}--- stderr\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# expect_il(<name> <status> <regex> <arguments...>): a run on an IL stream
# file: the exit status, nothing on standard error, and standard output
# matching every regex of the list.
function(expect_il name status patterns)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
  set(ok TRUE)
  if(NOT rc STREQUAL "${status}" OR NOT err STREQUAL "")
    set(ok FALSE)
  endif()
  foreach(p IN LISTS patterns)
    if(NOT got MATCHES "${p}")
      set(ok FALSE)
    endif()
  endforeach()
  if(NOT ok)
    message(SEND_ERROR "${name}: status ${rc} (want ${status})\n--- stdout\n${got}--- stderr\n${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# The IL examples compile: the IL, then machine code ending in EXEC_END, the
# counts. The pixel stream as binary tokens does the same.
set(compiled "^IL:\nil_" "\nmachine code:\n" "EXEC_END" "\ninstructions [0-9]+, alu [0-9]+, fetches [0-9]+, registers [0-9]+\n$")
expect_il(il_vertex 0 "${compiled};VFETCH;ALLOC POSITION" ${EXAMPLES}/il/vertex.il)
expect_il(il_pixel 0 "${compiled};ALLOC PARAM/PIXEL" ${EXAMPLES}/il/pixel.il --stage fragment)
# The ES 1.00 streams: two vertex fetches and the matrix's multiply-adds; a
# sample, the discard's kill and the loop's hardware loop.
expect_il(il_es100_vertex 0 "${compiled};VFETCH;MULADDv;ALLOC POSITION;export62" ${EXAMPLES}/il/es100_vertex.il)
expect_il(il_es100_pixel 0 "${compiled};SAMPLE;KILL;loop_id = 3 ;loop_end;export0" ${EXAMPLES}/il/es100_pixel.il)
# 1, 0x10200, mov oC0, vInterp0; end — little-endian words.
execute_process(COMMAND printf "\\001\\000\\000\\000\\000\\002\\001\\000\\107\\000\\000\\000\\000\\000\\031\\000\\000\\000\\017\\000\\050\\000\\000\\000"
                OUTPUT_FILE ${WORK}/binary_pixel.il)
expect_il(il_binary 0 "${compiled}" ${WORK}/binary_pixel.il)
# A stream whose final END is cut off is refused as broken; so is a --stage
# that names the other stage than the stream's own (the record would not fit).
file(READ ${EXAMPLES}/il/vertex.il vertex_text)
string(REGEX REPLACE "0x00000028[^\n]*\n$" "\n" vertex_cut "${vertex_text}")
file(WRITE ${WORK}/no_end.il "${vertex_cut}")
expect_il(il_no_end 1 "\nresult 1 \\(internal\\)\n$" ${WORK}/no_end.il)
expect(il_vertex_as_fragment 2 "" --stage fragment ${EXAMPLES}/il/vertex.il)
expect(il_pixel_as_vertex 2 "" --stage vertex ${EXAMPLES}/il/pixel.il)
# An opcode the back end does not know: the result code and its name.
file(WRITE ${WORK}/unknown.il "0x1 0x200 ; vertex\n0x0000ffff 0x00040000\n0x28\n")
expect_il(il_unknown_opcode 1 "\nresult 17 \\(unsupported IL opcode\\)\n$" ${WORK}/unknown.il)

# Every example is a correct shader: checked without code generation, it
# compiles with the "No errors." line and exit status 0.
foreach(example es100.vert es100.frag es300.vert es300.frag es300_constants.frag)
  expect(${example} 0 "${no_errors}" ${EXAMPLES}/${example})
  expect_tree("${example} --tree" ${EXAMPLES}/${example})
endforeach()

# An undeclared name in a constructor, and one used twice: each reported once,
# at its line.
file(WRITE ${WORK}/constructor.frag "precision mediump float;\nvoid main() {\n  gl_FragColor = vec4(x);\n}")
expect(undeclared_in_constructor 1
       "ERROR: 0:3: 'x' : undeclared identifier \nERROR: 1 compilation errors.  No code generated.\n\n"
       ${WORK}/constructor.frag)
file(WRITE ${WORK}/undeclared.frag "precision mediump float;\nvoid main() {\n  gl_FragColor = gl_FragCoord * x + x;\n}")
expect(undeclared 1 "ERROR: 0:3: 'x' : undeclared identifier \nERROR: 1 compilation errors.  No code generated.\n\n"
       ${WORK}/undeclared.frag)

# A default precision statement names a float, int or sampler type.
file(WRITE ${WORK}/precision.frag "precision mediump vec4;\nvoid main() {}")
expect(default_precision_type 1
       "ERROR: 0:1: 'Default Precision Qualifier' :  invalid type Type for default precision qualifier can only be float, int, or a sampler\nERROR: 1 compilation errors.  No code generated.\n\n"
       ${WORK}/precision.frag)

file(WRITE ${WORK}/syntax.frag "void main() {\n  int a = ;\n}")
expect(syntax 1 "ERROR: 0:2: ';' : Syntax error:  syntax error\nERROR: 1 compilation errors.  No code generated.\n\n"
       ${WORK}/syntax.frag)

# The version comes from the driver layer's pre-scan: blanks and comments
# may come before the directive, nothing else; "switch" is a reserved word
# in ES 1.00 and a keyword in ES 3.00.
set(switch_body "void main() { switch (1) { default: break; } }\n")
file(WRITE ${WORK}/es300.frag "\n  \t\n  #  version   300  es  \n${switch_body}")
expect(version_found 0 "${no_errors}" ${WORK}/es300.frag)
set(es100_errors "ERROR: 0:4: 'switch' : Reserved word. \nERROR: 0:4: 'switch' : Syntax error:  syntax error\nERROR: 2 compilation errors.  No code generated.\n\n")
expect(version_forced 1 "${es100_errors}" --version 100 ${WORK}/es300.frag)
file(WRITE ${WORK}/late.vert "// a comment first\n/* and a block */\n#version 300 es\n\n${switch_body}")
expect(version_after_comments 0 "${no_errors}" ${WORK}/late.vert)
expect(version_forced_300 0 "${no_errors}" --version 300 --stage fragment ${WORK}/late.vert)

file(WRITE ${WORK}/shader.txt "void main() {}\n")
expect(stage_forced 0 "${no_errors}" --stage vertex ${WORK}/shader.txt)

# A source without any declaration: the empty-shader warning, in both versions.
file(WRITE ${WORK}/comments.frag "// only a comment\n/* and another */\n")
expect(comments_only 1 "${empty_shader}" ${WORK}/comments.frag)
expect(comments_only_300 1 "${empty_shader}" --version 300 ${WORK}/comments.frag)

# IL tokens: after the info log (empty for a translation without errors),
# each function as its name, its literal tokens and its code tokens.
file(WRITE ${WORK}/empty_main.frag "void main() {}\n")
expect(il_tokens_empty_main 0 "function main(\nliterals\ncode 0x00000032 0x00000000 0x00000053\n"
       --il-tokens ${WORK}/empty_main.frag)
file(WRITE ${WORK}/two.vert "#version 300 es\nvoid g() {}\nvoid main() {}\n")
expect(il_tokens_two_functions 0
       "function g(\nliterals\ncode 0x00000032 0x00000000 0x00000053\nfunction main(\nliterals\ncode 0x00000032 0x00000000 0x00000053\n"
       --il-tokens ${WORK}/two.vert)
# The ES 1.00 examples translate; the fragment shader's main samples its
# texture (a texld token, opcode 0x5d, stage 0).
expect_il(il_tokens_es100_vert 0 "^function main\\(\n" --il-tokens ${EXAMPLES}/es100.vert)
expect_il(il_tokens_es100_frag 0 "\nfunction main\\(\nliterals[^\n]*\ncode[^\n]* 0x0000005d " --il-tokens ${EXAMPLES}/es100.frag)
# A front-end error: the front end's log and status, and no function.
expect(il_tokens_front_end_error 1
       "ERROR: 0:3: 'x' : undeclared identifier \nERROR: 1 compilation errors.  No code generated.\n\n"
       --il-tokens ${WORK}/constructor.frag)
expect(il_tokens_with_tree 2 "" --tree --il-tokens ${WORK}/empty_main.frag)
# Operators whose result would not have the type their operands allow: a
# scalar l-value with a vector operand, a scalar shifted by a vector, and "%"
# on floats. Each is refused; a vector shifted by a scalar stays accepted.
file(WRITE ${WORK}/operators.frag "#version 300 es
precision highp float;
out vec4 o;
void main() {
  float f = 1.0;
  int i = 1;
  uint u = 1u;
  vec2 v = vec2(1.0);
  f += v;
  f -= v;
  f /= v;
  i %= ivec2(2);
  u >>= ivec2(1);
  uvec2 w = u >> ivec2(1);
  w = uvec2(2u) >> 1;
  v = v % v;
  f = f % f;
  v %= v;
  o = vec4(f);
}
")
set(vec2_text "2-component vector of float")
expect(operator_types 1
"ERROR: 0:9: 'assign' :  cannot convert from '${vec2_text}' to 'float'
ERROR: 0:10: 'assign' :  cannot convert from '${vec2_text}' to 'float'
ERROR: 0:11: 'assign' :  cannot convert from '${vec2_text}' to 'float'
ERROR: 0:12: 'assign' :  cannot convert from 'const 2-component vector of int' to 'int'
ERROR: 0:13: 'assign' :  cannot convert from 'const 2-component vector of int' to 'uint'
ERROR: 0:14: '>>' :  wrong operand types  no operation '>>' exists that takes a left-hand operand of type 'uint' and a right operand of type 'const 2-component vector of int' (or there is no acceptable conversion)
ERROR: 0:14: '=' :  cannot convert from 'uint' to '2-component vector of uint'
ERROR: 0:16: '%' :  wrong operand types  no operation '%' exists that takes a left-hand operand of type '${vec2_text}' and a right operand of type '${vec2_text}' (or there is no acceptable conversion)
ERROR: 0:17: '%' :  wrong operand types  no operation '%' exists that takes a left-hand operand of type 'float' and a right operand of type 'float' (or there is no acceptable conversion)
ERROR: 0:18: 'assign' :  cannot convert from '${vec2_text}' to '${vec2_text}'
ERROR: 10 compilation errors.  No code generated.

" ${WORK}/operators.frag)

# A shader pair through the client entry table: every section in order, the
# linker data's counts and code streams, the program binary read back.
set(pair_sections
    "== vertex compile log\n== fragment compile log\n== link log\n"
    "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n"
    "== vertex IL\n" "il_vs_2_0" "mov oPos0, r10000" "endmain"
    "== fragment IL\n" "il_ps_2_0" "mov oC0, r10000" "endmain"
    "== vertex_code[0] (vertex, kind 4, " "EXEC_END"
    "== vertex_code[1] (binning first pass, kind 0, " "EXEC_END"
    "== fragment_code[0] (fragment, kind 5, " "SAMPLE" "EXEC_END"
    "== summary\nvertex: " " registers, " "fragment: " " used constants\n"
    "program: 1 attributes, 1 varyings, 2 uniforms, 1 samplers, 2 vertex variants\n"
    "== program binary\n" " bytes, reload result 0\n")
foreach(selector 0 1 2)
  expect_pair(pair_selector_${selector} 0 "${pair_sections}"
              ${EXAMPLES}/textured.vert ${EXAMPLES}/textured.frag --target-selector ${selector})
endforeach()
file(WRITE ${WORK}/broken.frag "void main() { gl_FragColor = missing; }\n")
expect_pair(pair_compile_error 1
            "== vertex compile log\n== fragment compile log\nFragment shader compilation failed.\nERROR: "
            ${EXAMPLES}/textured.vert ${WORK}/broken.frag)
file(WRITE ${WORK}/mismatch.frag "precision mediump float;\nvarying vec3 v_uv;\nvoid main() { gl_FragColor = vec4(v_uv, 1.0); }\n")
expect_pair(pair_link_error 1 "== link log\n--From Vertex Shader:\n"
            ${EXAMPLES}/textured.vert ${WORK}/mismatch.frag)

# --help and -h print the usage on standard output and succeed, whatever
# else the command line holds.
set(usage "usage: vornixc VERT FRAG [--target-selector N]
         compile and link a shader pair through the client entry table
       vornixc [--version 100|300] [--stage vertex|fragment] [--tree | --il-tokens] FILE
         compile one shader through the front-end interface
       vornixc [--stage vertex|fragment] FILE.il
         compile an IL stream through the IL-level interface
       vornixc --help | -h
         print this usage
")
expect(help 0 "${usage}" --help)
expect(help_short 0 "${usage}" -h)
expect(help_after_a_file 0 "${usage}" ${EXAMPLES}/es100.frag --help)

# Refusals.
file(MAKE_DIRECTORY ${WORK}/directory.frag)
string(REPEAT "x" 1048577 big)
file(WRITE ${WORK}/big.frag "${big}")
expect(no_file 2 "")
expect(stage_unknown_suffix 2 "" ${WORK}/shader.txt)
expect(version_value 2 "" --version 200 ${EXAMPLES}/es100.frag)
expect(version_missing 2 "" --version)
expect(stage_value 2 "" --stage geometry ${EXAMPLES}/es100.frag)
expect(unknown_option 2 "" --optimise ${EXAMPLES}/es100.frag)
expect(three_files 2 "" ${EXAMPLES}/es100.vert ${EXAMPLES}/es100.frag ${EXAMPLES}/es100.frag)
expect(pair_with_version 2 "" --version 100 ${EXAMPLES}/es100.vert ${EXAMPLES}/es100.frag)
expect(selector_without_pair 2 "" --target-selector 1 ${EXAMPLES}/es100.frag)
expect(selector_value 2 "" --target-selector x ${EXAMPLES}/es100.vert ${EXAMPLES}/es100.frag)
expect(pair_missing_file 2 "" ${EXAMPLES}/es100.vert ${WORK}/missing.frag)
expect(missing_file 2 "" ${WORK}/missing.frag)
expect(directory 2 "" ${WORK}/directory.frag)
expect(oversized 2 "" ${WORK}/big.frag)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} vornixc runs differ")
endif()
