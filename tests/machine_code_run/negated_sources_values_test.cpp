// Operations that differ only in a source's negate or absolute value compute
// different values: x + y, x - y, |x| + y and -|x| + y of the same inputs must
// each keep their own value, in both stages and both language versions; and
// the absolute value of known channels that differ in sign is taken channel
// by channel.
#include <gtest/gtest.h>

#include "support/colour_in_both_runs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

using ModifierCase = PairColourCase;

class NegatedSources : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(NegatedSources, EachOperationKeepsItsOwnValue) {
  const ModifierCase& c = GetParam();
  NamedValues attributes = c.attributes;
  if (attributes.count("pos") == 0) attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
  ForEachCodeOrigin(c.vertex, c.fragment, c.uniforms, attributes, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    const Vec4 got = run.Colour(0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.colour[k]) << "channel " << k << "\n" << run.Describe();
  });
}

const char kPassPosition[] = "attribute vec4 pos;\nvoid main() { gl_Position = pos; }\n";

// x = -1, y = 0.5: x + y = -0.5, x - y = -1.5, |x| + y = 1.5, -|x| + y = -0.5.
const ModifierCase kCases[] = {
    {"SumAndDifferenceInTheFragmentStage", kPassPosition,
     "precision mediump float; uniform float x; uniform float y;\n"
     "void main() { gl_FragColor = vec4(x + y, x - y, abs(x) + y, y - abs(x)); }\n",
     {{"x", {-1.0f}}, {"y", {0.5f}}}, {}, {-0.5f, -1.5f, 1.5f, -0.5f}},
    // The same four values, one vector operation each.
    {"VectorSumAndDifference", kPassPosition,
     "precision mediump float; uniform vec4 a; uniform vec4 b;\n"
     "void main() { vec4 s = a + b; vec4 d = a - b; vec4 m = abs(a) + b; gl_FragColor = vec4(s.x, d.x, m.x, (b - abs(a)).x); }\n",
     {{"a", {-1.0f, 0.0f, 0.0f, 0.0f}}, {"b", {0.5f, 0.0f, 0.0f, 0.0f}}}, {}, {-0.5f, -1.5f, 1.5f, -0.5f}},
    // Computed in the vertex stage from attributes and handed on.
    {"SumAndDifferenceInTheVertexStage",
     "attribute vec4 pos; attribute float ax; attribute float ay; varying vec4 v;\n"
     "void main() { v = vec4(ax + ay, ax - ay, abs(ax) + ay, ay - abs(ax)); gl_Position = pos; }\n",
     "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n",
     {}, {{"ax", {-1.0f}}, {"ay", {0.5f}}}, {-0.5f, -1.5f, 1.5f, -0.5f}},
    {"SumAndDifferenceInVersion300",
     "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; uniform float x; uniform float y; out vec4 c;\n"
     "void main() { c = vec4(x + y, x - y, abs(x) + y, y - abs(x)); }\n",
     {{"x", {-1.0f}}, {"y", {0.5f}}}, {}, {-0.5f, -1.5f, 1.5f, -0.5f}},
    // The absolute value of a known vector whose channels differ only in
    // sign: r * 1.25 is (-0.9375, 0.9375, 0.9375, -0.9375), so |r * 1.25| is
    // 0.9375 in every channel and -|r * 1.25| is -0.9375; roundEven takes the
    // absolute value of the fraction +-0.9375 and rounds to +-1.
    {"AbsoluteValueOfConstantsOfBothSigns", kPassPosition,
     "precision highp float;\n"
     "void main() { vec4 r = vec4(-0.75, 0.75, 0.75, -0.75); gl_FragColor = abs(r * 1.25); }\n",
     {}, {}, {0.9375f, 0.9375f, 0.9375f, 0.9375f}},
    {"NegatedAbsoluteValueOfConstantsOfBothSigns", kPassPosition,
     "precision highp float;\n"
     "void main() { vec4 r = vec4(0.75, -0.75, 0.75, -0.75); gl_FragColor = -abs(r * 1.25); }\n",
     {}, {}, {-0.9375f, -0.9375f, -0.9375f, -0.9375f}},
    {"RoundEvenOfConstantsOfBothSignsInVersion300",
     "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n",
     "#version 300 es\nprecision highp float; out vec4 c;\n"
     "void main() { vec4 r = vec4(-0.75, 0.75, 0.75, -0.75); c = roundEven(r * 1.25); }\n",
     {}, {}, {-1.0f, 1.0f, 1.0f, -1.0f}},
    {"AbsoluteValueAndRoundEvenOfConstantsInTheVertexStage",
     "#version 300 es\nin vec4 pos; out vec4 v;\n"
     "void main() { vec4 r = vec4(-0.75, 0.75, 0.75, -0.75);\n"
     "  v = vec4(abs(r * 1.25).xy, roundEven(r * 1.25).zw); gl_Position = pos; }\n",
     "#version 300 es\nprecision highp float; in vec4 v; out vec4 c; void main() { c = v; }\n",
     {}, {}, {0.9375f, 0.9375f, 1.0f, -1.0f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, NegatedSources, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModifierCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
