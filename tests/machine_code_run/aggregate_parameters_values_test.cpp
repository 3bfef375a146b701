// Structures, arrays and matrices handed to functions, run as machine code:
// each program's colour against the value worked out by hand. These are the
// programs the back end once refused as internal errors or compiled to
// fetches of nothing.
#include <gtest/gtest.h>

#include "agreement_programs.h"
#include "support/colour_in_both_runs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

using AggregateCase = PairColourCase;

const char kPassPosition[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";

class AggregateParameters : public ::testing::TestWithParam<AggregateCase> {};

TEST_P(AggregateParameters, ColourIsWorkedOutValue) {
  const AggregateCase& c = GetParam();
  NamedValues attributes = c.attributes;
  if (attributes.count("pos") == 0) attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  ForEachCodeOrigin(c.vertex, c.fragment, c.uniforms, attributes, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    const Vec4 got = run.Colour(0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.colour[k]) << "channel " << k << "\n" << run.Describe();
  });
}

const AggregateCase kCases[] = {
    // (0.5, 1, 1.5, 2) * 0.5.
    {"StructureInParameter", kPassPosition,
     "precision mediump float; struct S { vec4 a; float b; }; uniform vec4 u; uniform float w;\n"
     "vec4 f(S s) { return s.a * s.b; }\n"
     "void main() { gl_FragColor = f(S(u, w)); }\n",
     {{"u", {0.5f, 1.0f, 1.5f, 2.0f}}, {"w", {0.5f}}}, {}, {0.25f, 0.5f, 0.75f, 1.0f}},
    // fill writes u and w into s: (1, 2, 3, 4) * 0.25.
    {"StructureOutParameter", kPassPosition,
     "precision mediump float; struct S { vec4 a; float b; }; uniform vec4 u; uniform float w;\n"
     "void fill(out S s, vec4 v) { s.a = v; s.b = w; }\n"
     "void main() { S s; fill(s, u); gl_FragColor = s.a * s.b; }\n",
     {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}, {"w", {0.25f}}}, {}, {0.25f, 0.5f, 0.75f, 1.0f}},
    // The vertex stage hands the product on: a_pos (2, 4, 6, 8) times 0.5.
    {"StructureParameterInTheVertexStage",
     "attribute vec4 pos; attribute vec4 a_pos; attribute float a_w; varying vec4 v;\n"
     "struct S { vec4 a; float b; }; vec4 f(S s) { return s.a * s.b; }\n"
     "void main() { v = f(S(a_pos, a_w)); gl_Position = pos; }\n",
     "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n",
     {}, {{"a_pos", {2.0f, 4.0f, 6.0f, 8.0f}}, {"a_w", {0.5f}}}, {1.0f, 2.0f, 3.0f, 4.0f}},
    // pack4(xs) reads back the four elements fill wrote: u.wzyx.
    {"ArrayOutThenInParameters", kPassPosition,
     "precision mediump float; uniform vec4 u;\n"
     "void fill(out float xs[4], vec4 v) { xs[0] = v.w; xs[1] = v.z; xs[2] = v.y; xs[3] = v.x; }\n"
     "vec4 pack4(in float xs[4]) { return vec4(xs[0], xs[1], xs[2], xs[3]); }\n"
     "void main() { float xs[4]; fill(xs, u); gl_FragColor = pack4(xs); }\n",
     {{"u", {0.125f, 0.25f, 0.5f, 1.0f}}}, {}, {1.0f, 0.5f, 0.25f, 0.125f}},
    // Columns (1, 2) and (3, 4) of m, swapped by the function: (3, 4, 1, 2) * 0.25.
    {"MatrixParameter", kPassPosition,
     "precision mediump float; uniform vec4 u;\n"
     "vec4 swapColumns(mat2 m) { return vec4(m[1], m[0]); }\n"
     "void main() { gl_FragColor = swapColumns(mat2(u.x, u.y, u.z, u.w)) * 0.25; }\n",
     {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}}, {}, {0.75f, 1.0f, 0.25f, 0.5f}},
    // Arrays handed to functions declared before main and defined after it:
    // close(xs, xs) holds, so v_result is a_value itself.
    {"PrototypedArrayFunctionsInTheVertexStage",
     "attribute highp vec4 pos; attribute vec4 a_value; varying vec4 v_result;\n"
     "void fill(out float xs[4], vec4 v); bool close(in float a[4], in float b[4]);\n"
     "float verdict(in float a[4], in float b[4]) { return close(a, b) ? 1.0 : -1.0; }\n"
     "void main() { float xs[4]; fill(xs, a_value); v_result = a_value * verdict(xs, xs); gl_Position = pos; }\n"
     "float largest(vec4 a, vec4 b) { vec4 d = abs(a - b); return max(max(d.x, d.y), max(d.z, d.w)); }\n"
     "vec4 pack4(in float xs[4]) { return vec4(xs[0], xs[1], xs[2], xs[3]); }\n"
     "void fill(out float xs[4], vec4 v) { xs[0] = v.x; xs[1] = v.y; xs[2] = v.z; xs[3] = v.w; }\n"
     "bool close(in float a[4], in float b[4]) { return largest(pack4(a), pack4(b)) < 0.1; }\n",
     "precision mediump float; varying vec4 v_result; void main() { gl_FragColor = v_result; }\n",
     {}, {{"a_value", {0.5f, -0.25f, 2.0f, 1.0f}}}, {0.5f, -0.25f, 2.0f, 1.0f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, AggregateParameters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AggregateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest

namespace vxtest {

std::vector<AgreementProgram> AggregateParameterCases() { return AgreementProgramsOf(kCases); }

}  // namespace vxtest
