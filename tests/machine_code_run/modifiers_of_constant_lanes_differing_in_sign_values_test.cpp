// The absolute value (and its negation) of a built-in of a constant vector
// whose lanes differ only in sign. The back end works out such a built-in
// once for the shared magnitude: asin, atan and sin are odd, so the lanes
// of the result are c and -c, and |result| is c in every lane. The operand
// of the abs then reads one known number in every lane after its modifiers,
// while before them the lanes hold c and -c: dropping the abs because the
// first lane is positive turns the other lanes into -c.
//
// Values (to single precision): asin(0.75) = 0.848062079,
// atan(1) = pi/4 = 0.785398163, sin(0.5) = 0.479425539. The Zentho code's
// asin is within 7e-5 of the true value; its atan and sin are approximations
// too, so each lane must lie within 1e-3 of the value, far closer than a lane
// of the wrong sign.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/colour_in_both_runs.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct SignedLanesCase {
  const char* what;
  const char* body;  // computes r
  Vec4 want;
  float bound;
};

void PrintTo(const SignedLanesCase& c, std::ostream* os) { *os << c.what; }

constexpr float kAsin = 0.848062079f;
constexpr float kAtan = 0.785398163f;
constexpr float kSin = 0.479425539f;

const SignedLanesCase kCases[] = {
    // The constant clamped to [-0.75, 0.75]: (0.75, -0.75, -0.75, 0.75).
    {"AbsAsinOfMatrixColumn",
     "  mat3x2 m = mat3x2(1.875, -2.375, -1.0, 0.875, 1.5, -0.375);\n"
     "  vec4 x = vec4(m[0], m[1]);\n"
     "  r = abs(asin(clamp(x, -0.75, 0.75)));\n",
     {kAsin, kAsin, kAsin, kAsin}, 7e-5f},
    {"AbsAsinOfVector", "  vec4 x = vec4(0.75, -0.75, 0.75, -0.75);\n  r = abs(asin(x));\n",
     {kAsin, kAsin, kAsin, kAsin}, 7e-5f},
    // -|asin x| is -asin(0.75) in every lane.
    {"NegatedAbsAsin", "  vec4 x = vec4(-0.75, 0.75, 0.75, -0.75);\n  r = -abs(asin(x));\n",
     {-kAsin, -kAsin, -kAsin, -kAsin}, 7e-5f},
    {"AbsAtan", "  vec4 x = vec4(1.0, -1.0, -1.0, 1.0);\n  r = abs(atan(x));\n",
     {kAtan, kAtan, kAtan, kAtan}, 1e-3f},
    // |atan(y, x)| with y of both signs and x = 1: pi/4 in every lane.
    {"AbsAtanOfTwo", "  vec4 y = vec4(-1.0, 1.0, -1.0, -1.0);\n  r = abs(atan(y, vec4(1.0)));\n",
     {kAtan, kAtan, kAtan, kAtan}, 1e-3f},
    {"AbsSin", "  vec4 x = vec4(0.5, -0.5, -0.5, -0.5);\n  r = abs(sin(x));\n", {kSin, kSin, kSin, kSin}, 1e-3f},
    // Lanes of both signs, only some in the abs: (|sin 0.5|, |sin -0.5|)
    // beside sin(-0.5) and asin(0.75) as they are.
    {"AbsOfSomeLanes",
     "  vec2 x = vec2(0.5, -0.5);\n"
     "  r = vec4(abs(sin(x)), sin(x.y), asin(0.75 * -x.y * 2.0));\n",
     {kSin, kSin, -kSin, kAsin}, 1e-3f},
};

class ModifiersOfConstantLanesDifferingInSign : public ::testing::TestWithParam<SignedLanesCase> {};

TEST_P(ModifiersOfConstantLanesDifferingInSign, EveryLaneKeepsItsSign) {
  const SignedLanesCase& c = GetParam();
  for (const ProgramStage s : kEveryStage) {
    std::string body = c.body;
    // ES 1.00 has only square matrices: a mat2 and the first column of a
    // second one hold the same lanes.
    if (!s.es300 && body.find("mat3x2") != std::string::npos) {
      body =
          "  mat2 m = mat2(1.875, -2.375, -1.0, 0.875);\n"
          "  vec4 x = vec4(m[0], m[1]);\n"
          "  r = abs(asin(clamp(x, -0.75, 0.75)));\n";
    }
    const std::string where = std::string(s.es300 ? "300 es " : "100 ") + (s.vertex ? "vertex stage" : "fragment stage");
    std::string vertex, fragment;
    StagePrograms(s, "", body, vertex, fragment);
    const NamedValues attributes = {{"pos", {0, 0, 0, 1}}, {s.vertex ? "a" : "a_in", {0, 0, 0, 0}}};
    const FinalILRun il = RunFinalIL(vertex, fragment, FinalILInputs{{}, attributes, {}});
    ASSERT_TRUE(il.ok) << where << "\n" << il.Describe();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(il.Colour(0)[k], c.want[k], c.bound) << where << ", final IL, lane " << k;
    ForEachCodeOrigin(vertex, fragment, NamedValues{}, attributes, [&](const MachineCodeRun& code) {
      ASSERT_TRUE(code.ok) << where << ", " << CodeOriginName(code.origin) << "\n" << code.Describe();
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(code.Colour(0)[k], c.want[k], c.bound)
            << where << ", machine code (" << CodeOriginName(code.origin) << "), lane " << k << "\n"
            << code.Describe();
      }
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModifiersOfConstantLanesDifferingInSign, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignedLanesCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vxtest
