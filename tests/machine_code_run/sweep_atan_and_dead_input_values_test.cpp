// The two-argument arctangent on the negative x axis: the angle is pi or -pi
// by the sign of y's zero, so atan(-0.0, x) for x < 0 is -pi and
// atan(+0.0, x) is pi. A negative zero arises from negating a zero
// (-(u.y) with u.y = 0) and from a zero times a negative number. Each
// result here is exactly pi or -pi, which the translation takes from its
// constant, so the values compare exactly.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

constexpr float kPi = 3.14159265f;

struct SignedZeroCase {
  const char* name;
  const char* body;
  NamedValues uniforms;
  Vec4 colour;
};

void PrintTo(const SignedZeroCase& c, std::ostream* os) { *os << c.name; }

class ArctangentOnTheNegativeXAxis : public ::testing::TestWithParam<SignedZeroCase> {};

TEST_P(ArctangentOnTheNegativeXAxis, TakesTheSignOfYsZero) {
  const SignedZeroCase& c = GetParam();
  ExpectColoursInEveryStage("uniform vec4 u_y;\nuniform vec4 u_x;\n", c.body,
                            {{c.uniforms, {{"a", {0, 0, 0, 0}}}, c.colour}});
}

const SignedZeroCase kSignedZeroCases[] = {
    // lanes x, y: -(+0) = -0 -> -pi; lane z: -(-0) = +0 -> pi; lane w has
    // x > 0 and y = -(-1) = 1: atan(1, 1) = pi/4, read through a step
    // against 0.5 (1.0).
    {"NegatedZeroVector", "  r = atan(-u_y, u_x);\n  r.w = step(0.5, r.w);\n",
     {{"u_y", {0, 0, -0.0f, -1}}, {"u_x", {-2, -0.5f, -1, 1}}},
     {-kPi, -kPi, kPi, 1}},
    // every lane has x < 0 and y = +0 -> pi.
    {"PositiveZero", "  r = atan(u_y, u_x);\n",
     {{"u_y", {0, 0, 0, 0}}, {"u_x", {-2, -0.5f, -1, -3}}},
     {kPi, kPi, kPi, kPi}},
    // zeros of both signs negated, against an x argument built by a
    // constructor from a uniform and constants.
    {"NegatedZerosAgainstAConstructedX", "  r = atan(-u_y, vec4(u_x.xy, -1.0, -2.0));\n",
     {{"u_y", {0, -0.0f, 0, -0.0f}}, {"u_x", {-1, -4, 0, 0}}},
     {-kPi, kPi, -kPi, kPi}},
    // 0 * -2 = -0 in one component of a computed y, and the result assigned
    // to a swizzle of r.
    {"ZeroTimesANegativeOnASwizzle",
     "  r = vec4(1.0);\n  r.wx = atan(u_y.xy * u_y.zw, u_x.xy);\n",
     {{"u_y", {0, 0, -2, 3}}, {"u_x", {-1, -1, 0, 0}}},
     {kPi, 1, 1, -kPi}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArctangentOnTheNegativeXAxis, ::testing::ValuesIn(kSignedZeroCases),
                         [](const ::testing::TestParamInfo<SignedZeroCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
