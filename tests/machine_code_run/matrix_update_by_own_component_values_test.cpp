// m += s, m -= s, m *= s and m /= s with a scalar s read from m itself
// (m *= m[0].y): the update is made column by column, and every column must
// take the value s had before the assignment, not the one an earlier column's
// write left in it. Both stages and both versions, through the final IL and
// both machine codes; every value is worked out by hand and exact in single
// precision.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

const char kPosition100[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char kPosition300[] = "#version 300 es\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char kVarying100[] = "precision mediump float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
const char kVarying300[] =
    "#version 300 es\nprecision mediump float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n";

const NamedValues kAtOrigin = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

class MatrixUpdateByOwnComponent : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(MatrixUpdateByOwnComponent, EveryColumnTakesTheValueBeforeTheAssignment) {
  const PairColourCase& c = GetParam();
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, c.attributes, c.colour);
}

const PairColourCase kCases[] = {
    // m = columns (-2.125, 2.75), (2.375, -0.125); m[0].y = 2.75 scales
    // both: (-5.84375, 7.5625), (6.53125, -0.34375). (Read after column 0
    // was written, it would be 7.5625 for column 1.)
    {"TimesOwnComponentAtRunTimeIndexFragment100", kPosition100,
     "precision highp float;\nuniform int u_k;\nuniform vec4 u_m;\n"
     "void main() {\n"
     "  mat2 m = mat2(u_m.x, u_m.y, u_m.z, u_m.w);\n"
     "  m *= m[u_k].y;\n"
     "  gl_FragColor = vec4(m[0], m[1]);\n"
     "}\n",
     {{"u_k", {0.0f}}, {"u_m", {-2.125f, 2.75f, 2.375f, -0.125f}}}, kAtOrigin, {-5.84375f, 7.5625f, 6.53125f, -0.34375f}},
    // m = columns (0.5, 1), (2, 3); m[0].x = 0.5 is added to both: (1, 1.5),
    // (2.5, 3.5).
    {"PlusOwnComponentVertex100",
     "attribute vec4 pos;\nattribute vec4 a_m;\nvarying vec4 v;\n"
     "void main() {\n"
     "  mat2 m = mat2(a_m.xy, a_m.zw);\n"
     "  m += m[0].x;\n"
     "  v = vec4(m[0], m[1]);\n"
     "  gl_Position = pos;\n"
     "}\n",
     kVarying100, {}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_m", {0.5f, 1.0f, 2.0f, 3.0f}}}, {1.0f, 1.5f, 2.5f, 3.5f}},
    // m = columns (1, 2, 0.5), (3, 4, 5), (6, 7, 8); m[0].z = 0.5 is taken
    // from all three: column 1 (2.5, 3.5, 4.5), column 2 starts 5.5.
    {"MinusOwnComponentVertex300",
     "#version 300 es\nin vec4 pos;\nin vec3 a_c0;\nin vec3 a_c1;\nin vec3 a_c2;\nout vec4 v;\n"
     "void main() {\n"
     "  mat3 m = mat3(a_c0, a_c1, a_c2);\n"
     "  m -= m[0].z;\n"
     "  v = vec4(m[1], m[2].x);\n"
     "  gl_Position = pos;\n"
     "}\n",
     kVarying300, {},
     {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"a_c0", {1.0f, 2.0f, 0.5f}},
      {"a_c1", {3.0f, 4.0f, 5.0f}},
      {"a_c2", {6.0f, 7.0f, 8.0f}}},
     {2.5f, 3.5f, 4.5f, 5.5f}},
    // m = columns (1, 2), (3, 5), (-4, 6); every column is divided by
    // m[0].y = 2: (0.5, 1), (1.5, 2.5), (-2, 3).
    {"DividedByOwnComponentFragment300", kPosition300,
     "#version 300 es\nprecision highp float;\nuniform vec4 u_a;\nuniform vec2 u_b;\nout vec4 o;\n"
     "void main() {\n"
     "  mat3x2 m = mat3x2(u_a.xy, u_a.zw, u_b);\n"
     "  m /= m[0].y;\n"
     "  o = vec4(m[1], m[2]);\n"
     "}\n",
     {{"u_a", {1.0f, 2.0f, 3.0f, 5.0f}}, {"u_b", {-4.0f, 6.0f}}}, kAtOrigin, {1.5f, 2.5f, -2.0f, 3.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, MatrixUpdateByOwnComponent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
