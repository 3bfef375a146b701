// asinh of negative values far from 0, computed at run time and folded in
// constant expressions. asinh is odd, and ln(x + sqrt(x*x + 1)) taken as
// written cancels for large negative x: at -1000 the square root keeps only
// a few bits of the difference, and at -8192 x*x + 1 rounds to x*x in single
// precision, so the sum is 0 and its logarithm -inf. The values below are
// worked from asinh(x) = -ln(|x| + sqrt(x*x + 1)) for x < 0:
//   asinh(-8192) = -ln(16384.00006) = -14 ln 2 = -9.7040605
//   asinh(-1000) = -ln(2000.0005) = -(ln 2 + 3 ln 10) = -7.6009027
//   asinh(-0.5) = -ln(0.5 + 1.1180340) = -ln(1.6180340) = -0.4812118
//   asinh(8192) = 9.7040605
// and compared within 1e-3 (the target's logarithm is good to about 14 bits).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/colour_in_both_runs.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

constexpr float kBound = 1e-3f;

struct AsinhCase {
  const char* name;
  const char* body;  // computes r from uniform vec4 u and the vector a
  Vec4 u, a, colour;
};

void PrintTo(const AsinhCase& c, std::ostream* os) { *os << c.name; }

class AsinhOfNegativeValues : public ::testing::TestWithParam<AsinhCase> {};

TEST_P(AsinhOfNegativeValues, KeepsTheOddSymmetry) {
  const AsinhCase& c = GetParam();
  for (const ProgramStage s : kVersion300Stages) {
    const std::string where = s.vertex ? "vertex stage" : "fragment stage";
    std::string vertex, fragment;
    StagePrograms(s, "uniform vec4 u;\n", c.body, vertex, fragment);
    const NamedValues uniforms = {{"u", {c.u[0], c.u[1], c.u[2], c.u[3]}}};
    const NamedValues attributes = {{"pos", {0, 0, 0, 1}}, {s.vertex ? "a" : "a_in", {c.a[0], c.a[1], c.a[2], c.a[3]}}};
    const FinalILRun il = RunFinalIL(vertex, fragment, FinalILInputs{uniforms, attributes, {}});
    ASSERT_TRUE(il.ok) << where << "\n" << il.Describe();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(il.Colour(0)[k], c.colour[k], kBound) << where << ", final IL, channel " << k;
    ForEachCodeOrigin(vertex, fragment, uniforms, attributes, [&](const MachineCodeRun& code) {
      ASSERT_TRUE(code.ok) << where << ", " << CodeOriginName(code.origin) << "\n" << code.Describe();
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(code.Colour(0)[k], c.colour[k], kBound)
            << where << ", machine code (" << CodeOriginName(code.origin) << "), channel " << k;
    });
  }
}

const AsinhCase kCases[] = {
    {"AtRunTime", "  r = asinh(u);", {-8192, -1000, 8192, -0.5f}, {0, 0, 0, 0}, {-9.7040605f, -7.6009027f, 9.7040605f, -0.4812118f}},
    // The same through a negated operand: asinh(-u) of u = (8192, 1000, ..).
    {"OfANegatedOperand", "  r = asinh(-u);", {8192, 1000, -8192, 0.5f}, {0, 0, 0, 0},
     {-9.7040605f, -7.6009027f, 9.7040605f, -0.4812118f}},
    // Folded by the front end: a const initialiser and a constant argument,
    // then read beside a run-time value (k + a.x with a.x = 0.5).
    {"FoldedInConstants",
     "  const float k = asinh(-8192.0);\n  const vec2 m = asinh(vec2(-1000.0, -0.5));\n  r = vec4(k, m, k + a.x);",
     {0, 0, 0, 0}, {0.5f, 0, 0, 0}, {-9.7040605f, -7.6009027f, -0.4812118f, -9.2040605f}},
    // A scalar at run time beside a folded vector.
    {"RunTimeBesideFolded", "  r = vec4(asinh(u.x), asinh(vec3(-1000.0, 8192.0, -0.5)));", {-8192, 0, 0, 0},
     {0, 0, 0, 0}, {-9.7040605f, -7.6009027f, 9.7040605f, -0.4812118f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, AsinhOfNegativeValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AsinhCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
