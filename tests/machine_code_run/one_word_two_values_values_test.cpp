// Two values issued in one instruction word never share a register channel,
// even when nothing reads one of them: a matrix column's zero channel that
// the determinant no longer needs, or a constant vector whose x a later
// write replaces. The word would write that channel twice, and the
// machine-code evaluator refuses such a word.
//
// a = (-1, 1.5, -2.875, -1.125), u_f = -1, u_k = 0; the colours are worked
// out by hand.
#include <gtest/gtest.h>

#include <string>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct OneWordCase {
  const char* name;
  const char* body;
  Vec4 colour;
};

void PrintTo(const OneWordCase& c, std::ostream* os) { *os << c.name; }

const OneWordCase kCases[] = {
    // det(mat3(1.5)) = 3.375 > acos(0.75) = 0.7227, so the else side runs:
    // refract((0.375, -1.625), normalize((-1, -1)), -2.875): N.I = 0.8839,
    // k = 1 - 8.265625 * (1 - 0.78125) = -0.808 < 0, so vec2(0) goes to r.yx.
    {"DeterminantOfScaledIdentityThenRefract",
     "  r = vec3(-2.25, -2.125, 0.125).xxzx;\n"
     "  if (u_f != inversesqrt(abs(a.z) + 0.25)) {\n"
     "    if (!(determinant(mat3(a[1])) > acos(clamp(5.0, -0.75, 0.75)))) {\n"
     "    } else {\n"
     "      r.yx = refract(vec2(0.375, -1.625), normalize(a.xx), -2.875);\n"
     "    }\n"
     "  }\n",
     {0.0f, 0.0f, 0.125f, -2.25f}},
    // r = (-1.5, 0.25, 0.25, 0.75); abs(-1 + 1.5) + 0.25 = 0.75, log = -0.2877
    // to x and y: (-1.7877, -0.0377); y += a.x: -1.0377; z += a.w: -0.875.
    {"ConstantThenLogOverTwo",
     "  r = vec3(0.75, 0.25, -1.5).zyyx;\n"
     "  r.xy += log(abs(u_f + a.y) + 0.25);\n"
     "  r.y += a.x;\n"
     "  r.z += a.w;\n",
     {-1.7876821f, -1.0376821f, -0.875f, 0.75f}},
};

class OneWordTwoValues : public ::testing::TestWithParam<OneWordCase> {};

TEST_P(OneWordTwoValues, EachKeepsItsChannel) {
  const OneWordCase& c = GetParam();
  ExpectColoursInEveryStage("uniform float u_f; uniform int u_k;\n", c.body,
                            {{{{"u_f", {-1.0f}}, {"u_k", {0}}}, {{"a", {-1.0f, 1.5f, -2.875f, -1.125f}}}, c.colour}});
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, OneWordTwoValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OneWordCase>& info) {
                           return std::string(info.param.name);
                         });

// The pair the random sweep found, as it came reduced (ES 3.00, the body in
// the fragment stage, with an empty loop under an if that the link
// removes): the link's code issued the mat3 column's dead zero z beside the
// live column's z, in one register channel. Values as in the first row,
// with r = (-2.25, -2.25, 0.125, -2.25) and u_2 == u_n.
TEST(OneWordTwoValues, SweepPairAfterEmptyLoop) {
  const char* vertex =
      "#version 300 es\nin vec4 pos; in vec4 a_0; out mediump vec4 v_0;\n"
      "void main() { v_0 = a_0; gl_Position = pos; }\n";
  const char* fragment =
      "#version 300 es\nprecision highp float; precision highp int;\nout vec4 o_colour; in mediump vec4 v_0;\n"
      "uniform highp float u_1; uniform lowp int u_2; uniform int u_n;\n"
      "void main() {\n"
      "  vec4 r = vec3(-2.25, -2.125, 0.125).xxzx;\n"
      "  if (u_2 != u_n) {\n"
      "  } else {\n"
      "    int n = 0;\n"
      "    while (n < 2) { n++; }\n"
      "  }\n"
      "  if (u_1 != inversesqrt(abs(v_0.z) + 0.25)) {\n"
      "    if (!(determinant(mat3(v_0[1])) > acos(clamp(float(5), -0.75, 0.75)))) {\n"
      "    } else {\n"
      "      r.yx = refract(vec2(0.375, -1.625), normalize(v_0.xx), -2.875);\n"
      "    }\n"
      "  }\n"
      "  o_colour = r;\n"
      "}\n";
  FinalILInputs in{{{"u_1", {-1.0f}}, {"u_2", {2}}, {"u_n", {2}}},
                   {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_0", {-1.0f, 1.5f, -2.875f, -1.125f}}},
                   {}};
  ExpectColourInBothRuns(vertex, fragment, in, {0.0f, 0.0f, 0.125f, -2.25f});
}

}  // namespace
}  // namespace vxtest
