// Scalar-unit operations of a constant and a temporary (the scalar constant
// forms, whose one source 3 negate bit negates both operands), run as
// machine code: each program's colour against the value worked out by hand.
// A negated temporary once kept the operation and lost its sign, so
// t = a - 0.75 computed -a - 0.75; every sign of the two operands is taken.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

using FormCase = PairColourCase;

const char kPassVarying[] = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n";
const NamedValues kOrigin = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};

class ScalarConstantForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ScalarConstantForms, ColourIsWorkedOutValue) {
  const FormCase& c = GetParam();
  NamedValues attributes = c.attributes;
  attributes.insert(kOrigin.begin(), kOrigin.end());
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, attributes, c.colour);
}

const FormCase kCases[] = {
    // u = (0.5, ...), a = (0.25, 0.5, 0.75, 2); the w channel is t.
    {"VertexUniformMinusTemporary",
     "attribute vec4 a; attribute vec4 p; uniform vec4 u; varying vec4 v;\n"
     "void main() { float t = u.x - a.x; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {{"u", {0.5f, 0.0f, 0.0f, 0.0f}}}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, 0.25f}},
    {"VertexNegatedUniformMinusTemporary",
     "attribute vec4 a; attribute vec4 p; uniform vec4 u; varying vec4 v;\n"
     "void main() { float t = -u.x - a.x; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {{"u", {0.5f, 0.0f, 0.0f, 0.0f}}}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, -0.75f}},
    {"VertexNegatedUniformPlusTemporary",
     "attribute vec4 a; attribute vec4 p; uniform vec4 u; varying vec4 v;\n"
     "void main() { float t = -u.x + a.x; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {{"u", {0.5f, 0.0f, 0.0f, 0.0f}}}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, -0.25f}},
    {"VertexUniformPlusNegatedTemporary",
     "attribute vec4 a; attribute vec4 p; uniform vec4 u; varying vec4 v;\n"
     "void main() { float t = u.x + -a.x; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {{"u", {0.5f, 0.0f, 0.0f, 0.0f}}}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, 0.25f}},
    {"VertexUniformTimesNegatedTemporary",
     "attribute vec4 a; attribute vec4 p; uniform vec4 u; varying vec4 v;\n"
     "void main() { float t = u.x * -a.x; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {{"u", {0.5f, 0.0f, 0.0f, 0.0f}}}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, -0.125f}},
    // a = (0.25, 0.5, 0.75, 2): t = 0.25 - 0.75.
    {"VertexTemporaryMinusALiteral",
     "attribute vec4 a; attribute vec4 p; varying vec4 v;\n"
     "void main() { float t = a.x - 0.75; v = vec4(a.yzw * 2.0, t); gl_Position = p; }\n",
     kPassVarying, {}, {{"a", {0.25f, 0.5f, 0.75f, 2.0f}}}, {1.0f, 1.5f, 4.0f, -0.5f}},
    // The array differences of a run-time index: k = int(2.0) = 2 picks
    // element 2 (0.75) of the constructor and column 2 - 1 = 1 of m, whose x
    // is 0; m[u_k] with u_k = 0 is not read. a_val = (0.25, 0.5, 0.75, 2).
    {"VertexIndexDifferencesOfTwoArrays",
     "#version 300 es\nin vec4 a_val; in vec4 p; out vec4 v; uniform int u_k;\n"
     "void main() { vec4 r = vec4(0.0); mat2 m = mat2(a_val.x); m[1][1] = a_val.y; r.x += a_val[u_k];\n"
     "  int k = int(a_val.w) - 1; r.z += float[3](a_val.x, a_val.y, a_val.z)[k + 1] + m[k][0];\n"
     "  v = r; gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }\n",
     {{"u_k", {0.0f}}}, {{"a_val", {0.25f, 0.5f, 0.75f, 2.0f}}}, {0.25f, 0.0f, 0.75f, 0.0f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ScalarConstantForms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
