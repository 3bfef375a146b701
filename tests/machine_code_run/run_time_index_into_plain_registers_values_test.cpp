// A run-time index into a matrix or array that no indexable temporary holds:
// a matrix attribute (the target addresses vertex inputs relatively only
// through the loop counter, so such a read was refused as an unsupported
// source modifier) and the value of an expression (a product, an array
// constructor, a function's result), whose registers were read as the
// indexable temporary that the index created after they had been written.
// Each is read from a copy in an indexable temporary of its own; the
// columns of the matrices are worked out by hand.
#include <gtest/gtest.h>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

class RunTimeIndexIntoPlainRegisters : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(RunTimeIndexIntoPlainRegisters, ReadsTheIndexedColumn) {
  const PairColourCase& c = GetParam();
  NamedValues attributes = c.attributes;
  attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, attributes, c.colour);
}

const char kVaryingColour100[] = "precision highp float; varying vec4 v; void main() { gl_FragColor = v; }\n";
const char kVaryingColour300[] =
    "#version 300 es\nprecision highp float; in vec4 v; out vec4 c; void main() { c = v; }\n";
const char kPosition100[] = "attribute vec4 pos; void main() { gl_Position = pos; }\n";
const char kPosition300[] = "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n";

// Columns (1, 2) and (3, 4).
const NamedValues kMat2 = {{"a3", {1, 2, 3, 4}}};
// Columns (1, 2, 3), (4, 5, 6), (7, 8, 9) and of the mat4 (1-4) ... (13-16).
const NamedValues kMat3And4 = {{"a_m", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                               {"a4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}};

const PairColourCase kCases[] = {
    // Column 1 (3, 4) as xyx; column 0 the same way.
    {"SwizzledAttributeColumn100",
     "attribute vec4 pos; attribute mat2 a3; uniform int uv6; varying vec4 v;\n"
     "void main() { vec3 t5 = a3[uv6].xyx; v = vec4(t5, 1.0); gl_Position = pos; }\n",
     kVaryingColour100, {{"uv6", {1}}}, kMat2, {3, 4, 3, 1}},
    {"SwizzledAttributeColumnZero100",
     "attribute vec4 pos; attribute mat2 a3; uniform int uv6; varying vec4 v;\n"
     "void main() { vec3 t5 = a3[uv6].xyx; v = vec4(t5, 1.0); gl_Position = pos; }\n",
     kVaryingColour100, {{"uv6", {0}}}, kMat2, {1, 2, 1, 1}},
    // Summed over a loop to a uniform bound: (1 + 3, 2 + 4); then column 1
    // negated, read whole.
    {"AttributeColumnsInALoop100",
     "attribute vec4 pos; attribute mat2 a3; uniform int u_n; uniform int u_k; varying vec4 v;\n"
     "void main() { vec2 s = vec2(0.0); for (int i = 0; i < u_n; i++) s += a3[i];\n"
     "  v = vec4(s, -a3[u_k]); gl_Position = pos; }\n",
     kVaryingColour100, {{"u_n", {2}}, {"u_k", {1}}}, kMat2, {4, 6, -3, -4}},
    // Column 2 (7, 8, 9): z, x and the element [1]; the loop adds columns 0
    // and 1, whose y is 2 + 5; column 2 of the mat4 (9-12) reversed gives
    // 12 in x.
    {"Mat3AndMat4AttributeColumns300",
     "#version 300 es\nin vec4 pos; in mat3 a_m; in mat4 a4; uniform int u_k; uniform int u_j; uniform int u_n;\n"
     "out vec4 v;\n"
     "void main() { vec3 s = vec3(0.0); for (int i = 0; i < u_n; i++) s += a_m[i];\n"
     "  v = vec4(a_m[u_k].zx, a_m[u_k][u_j], s.y + a4[u_k].wzyx.x); gl_Position = pos; }\n",
     kVaryingColour300, {{"u_k", {2}}, {"u_j", {1}}, {"u_n", {2}}}, kMat3And4, {9, 7, 8, 19}},
    // (u_m * 2)[1] = (6, 8); f(2)[1] = (6, 8).
    {"ProductAndCallResultInTheFragmentStage100", kPosition100,
     "precision highp float; uniform mat2 u_m; uniform float u_f; uniform int u_k;\n"
     "mat2 f(float s) { return mat2(s, 2.0 * s, 3.0 * s, 4.0 * s); }\n"
     "void main() { gl_FragColor = vec4((u_m * u_f)[u_k].yx, f(u_f)[u_k]); }\n",
     {{"u_m", {1, 2, 3, 4}}, {"u_f", {2}}, {"u_k", {1}}}, {}, {8, 6, 6, 8}},
    {"ProductAndCallResultInTheVertexStage100",
     "attribute vec4 pos; uniform mat2 u_m; uniform float u_f; uniform int u_k; varying vec4 v;\n"
     "mat2 f(float s) { return mat2(s, 2.0 * s, 3.0 * s, 4.0 * s); }\n"
     "void main() { v = vec4((u_m * u_f)[u_k].yx, f(u_f)[u_k]); gl_Position = pos; }\n",
     kVaryingColour100, {{"u_m", {1, 2, 3, 4}}, {"u_f", {2}}, {"u_k", {0}}}, {}, {4, 2, 2, 4}},
    // float[3](2, 4, 6)[2] = 6, and a mat3 product's column 1 (4, 5, 6) * 0.5.
    {"ArrayConstructorAndProductInTheFragmentStage300", kPosition300,
     "#version 300 es\nprecision highp float; uniform mat3 u_m3; uniform float u_f; uniform int u_k; out vec4 c;\n"
     "void main() { c = vec4(float[3](u_f, u_f * 2.0, u_f * 3.0)[u_k + 1], (u_m3 * (u_f * 0.25))[u_k]); }\n",
     {{"u_m3", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"u_f", {2}}, {"u_k", {1}}}, {}, {6, 2, 2.5f, 3}},
    {"ArrayConstructorAndProductInTheVertexStage300",
     "#version 300 es\nin vec4 pos; uniform mat3 u_m3; uniform float u_f; uniform int u_k; out vec4 v;\n"
     "void main() { v = vec4(float[3](u_f, u_f * 2.0, u_f * 3.0)[u_k + 1], (u_m3 * (u_f * 0.25))[u_k]);\n"
     "  gl_Position = pos; }\n",
     kVaryingColour300, {{"u_m3", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"u_f", {2}}, {"u_k", {0}}}, {}, {4, 0.5f, 1, 1.5f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, RunTimeIndexIntoPlainRegisters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
