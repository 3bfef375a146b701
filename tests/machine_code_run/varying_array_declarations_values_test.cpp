// Varying arrays reach the fragment stage whole: an element packed into a
// register beside another varying, elements written at a run-time index (in
// a loop to a uniform bound), an element written after another varying was
// written, the elements written beside a declared varying that the vertex
// stage never writes, and an array assigned whole (from a constructor, a
// local array or a uniform array), which the link once neither declared nor
// exported. Both stages declare every register they use, and the fragment
// stage reads the values the vertex stage wrote.
#include <gtest/gtest.h>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

class VaryingArrayDeclarations : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(VaryingArrayDeclarations, TheFragmentStageReadsWhatTheVertexStageWrote) {
  const PairColourCase& c = GetParam();
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, c.attributes, c.colour);
}

const NamedValues kPosition = {{"a_pos", {0, 0, 0, 1}}};

const PairColourCase kCases[] = {
    // The float takes w of register 0 and element 0 of the vec3 array x-z
    // of the same register: u_a = 0.5 gives 0.5 and 2.5.
    {"ElementBesideAFloatInOneRegister",
     "attribute vec4 a_pos; uniform float u_a;\n"
     "varying float v_0; varying vec3 v_2[2];\n"
     "void main() { v_0 = u_a; v_2[0] = vec3(u_a + 2.0); v_2[1] = vec3(u_a + 3.0); gl_Position = a_pos; }\n",
     "precision mediump float;\n"
     "varying float v_0; varying vec3 v_2[2];\n"
     "void main() { gl_FragColor = vec4(v_0, v_2[0].x, v_2[0].z, v_2[1].y); }\n",
     {{"u_a", {0.5f}}}, kPosition, {0.5f, 2.5f, 2.5f, 3.5f}},
    {"ElementBesideAFloatInOneRegister300",
     "#version 300 es\nin vec4 a_pos; uniform float u_a;\n"
     "out float v_0; out vec3 v_2[2];\n"
     "void main() { v_0 = u_a; v_2[0] = vec3(u_a + 2.0); v_2[1] = vec3(u_a + 3.0); gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float;\n"
     "in float v_0; in vec3 v_2[2]; out vec4 o_c;\n"
     "void main() { o_c = vec4(v_0, v_2[0].x, v_2[0].z, v_2[1].y); }\n",
     {{"u_a", {0.5f}}}, kPosition, {0.5f, 2.5f, 2.5f, 3.5f}},
    // Written only at a run-time index, in a loop to a uniform bound: 0.25
    // times 1, 2 and 3.
    {"WrittenInALoopToAUniformBound",
     "#version 300 es\nin vec4 a_pos; in vec4 a_coords; uniform int u_n;\n"
     "out float v_arr[3];\n"
     "void main() { for (int i = 0; i < u_n; i++) v_arr[i] = a_coords.x * float(i + 1); gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float;\n"
     "in float v_arr[3]; out vec4 o_c;\n"
     "void main() { o_c = vec4(v_arr[0], v_arr[1], v_arr[2], 1.0); }\n",
     {{"u_n", {3}}}, {{"a_pos", {0, 0, 0, 1}}, {"a_coords", {0.25f, 0, 0, 1}}}, {0.25f, 0.5f, 0.75f, 1}},
    {"WrittenAtAUniformIndex",
     "attribute vec4 a_pos; uniform float u_a; uniform int u_k;\n"
     "varying vec2 v_arr[2]; varying float v_b;\n"
     "void main() { v_arr[0] = vec2(1.0); v_arr[1] = vec2(2.0); v_arr[u_k] = vec2(u_a); v_b = 4.0; gl_Position = a_pos; }\n",
     "precision mediump float;\n"
     "varying vec2 v_arr[2]; varying float v_b;\n"
     "void main() { gl_FragColor = vec4(v_arr[0].x, v_arr[1].y, v_b, 1.0); }\n",
     {{"u_a", {0.5f}}, {"u_k", {1}}}, kPosition, {1, 0.5f, 4, 1}},
    // Element 1 written after another varying.
    {"ElementWrittenAfterAnotherVarying",
     "attribute vec4 a_pos; uniform float u_a;\n"
     "varying float v_a[2]; varying float v_b;\n"
     "void main() { v_a[0] = u_a; v_b = 2.0; v_a[1] = 3.0; gl_Position = a_pos; }\n",
     "precision mediump float;\n"
     "varying float v_a[2]; varying float v_b;\n"
     "void main() { gl_FragColor = vec4(v_a[0], v_a[1], v_b, 1.0); }\n",
     {{"u_a", {0.5f}}}, kPosition, {0.5f, 3, 2, 1}},
    // v_17 is declared in both stages, never written, and read only where
    // the run does not go.
    {"BesideADeclaredVaryingNeverWritten",
     "attribute vec4 a_pos; uniform float u_a;\n"
     "varying float v_17; varying float v_19[2]; varying vec2 v_20;\n"
     "void main() { v_19[0] = u_a; v_20 = vec2(u_a * 2.0); gl_Position = a_pos; }\n",
     "precision mediump float; uniform float u_never;\n"
     "varying float v_17; varying float v_19[2]; varying vec2 v_20;\n"
     "void main() { vec4 c = vec4(v_19[0], v_20, 1.0); if (u_never > 0.0) c.w = v_17; gl_FragColor = c; }\n",
     {{"u_a", {1.75f}}, {"u_never", {0}}}, kPosition, {1.75f, 3.5f, 3.5f, 1}},
    // u_a = (1, 2, 3): v_1 = (u_a, 2 u_a).
    {"AssignedWholeFromAConstructor300",
     "#version 300 es\nin vec4 a_pos; uniform vec3 u_a; out vec3 v_1[2];\n"
     "void main() { v_1 = vec3[](u_a, u_a * 2.0); gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float; in vec3 v_1[2]; out vec4 o_c;\n"
     "void main() { o_c = vec4(v_1[0].x, v_1[1].y, v_1[1].z, 1.0); }\n",
     {{"u_a", {1, 2, 3}}}, kPosition, {1, 4, 6, 1}},
    {"AssignedWholeFromALocalArray",
     "attribute vec4 a_pos; uniform vec3 u_a; varying vec3 v_1[2];\n"
     "void main() { vec3 t[2]; t[0] = u_a; t[1] = u_a * 2.0; v_1 = t; gl_Position = a_pos; }\n",
     "precision mediump float; varying vec3 v_1[2];\n"
     "void main() { gl_FragColor = vec4(v_1[0].x, v_1[1].y, v_1[1].z, 1.0); }\n",
     {{"u_a", {1, 2, 3}}}, kPosition, {1, 4, 6, 1}},
    // A flat float array beside a vec4 varying, and a uniform array copied
    // whole: v_f = (0.5, 2.125), v_u = u_c.
    {"FlatArrayFromAConstructorAndAUniformArray300",
     "#version 300 es\nin vec4 a_pos; uniform vec2 u_c[2]; flat out float v_f[2]; out vec2 v_u[2]; out vec4 v_b;\n"
     "void main() { v_f = float[2](0.5, 2.125); v_u = u_c; v_b = vec4(1.0); gl_Position = a_pos; }\n",
     "#version 300 es\nprecision mediump float; flat in float v_f[2]; in vec2 v_u[2]; in vec4 v_b; out vec4 o_c;\n"
     "void main() { o_c = vec4(v_f[0] + v_f[1], v_u[0].y, v_u[1].x, v_b.w); }\n",
     {{"u_c", {0.25f, 0.75f, -1.5f, 4}}}, kPosition, {2.625f, 0.75f, -1.5f, 1}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, VaryingArrayDeclarations, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
