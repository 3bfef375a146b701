// asin and acos, and the sign of the zeros the rounding built-ins make.
//
// The Zentho code computes acos(|x|) as sqrt(1 - |x|) times a cubic in |x|
// (1.5707288 - 0.2121144|x| + 0.074260995|x|^2 - 0.0187293|x|^3), acos(x)
// for negative x as pi minus that, and asin(x) as pi/2 minus it, negated for
// negative x. The cubic's error is at most 6.8e-5 absolute over [0, 1]
// (6.76e-5 at 0, where the constant term stands for pi/2), so each value
// must lie within 7e-5 of the true one; at |x| = 1 the square root is 0 and
// the values are exact. The final IL computes asin and acos in full
// precision, so the same bound holds there.
//
// floor, trunc, fract and round keep the sign of a zero the way IEEE
// rounding does: floor(-0) and trunc(-0.25) are -0, floor(0.25) and
// fract(-0) (-0 - floor(-0)) are +0, round(-0.25) and roundEven(-0.25)
// are -0 (the whole part of -0.25 with nothing added). (ceil is left out:
// the Zentho code computes it as x + fract(-x), which gives +0 for x in
// (-1, 0) where IEEE ceil gives -0; the final IL keeps -0.) Each zero is made
// visible by atan(zero, -1), which is -pi for -0 and pi for +0; the
// results are pi or -pi exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kBound = 7e-5f;

void ExpectNear(const Vec4& got, const Vec4& want, float bound, const std::string& what) {
  for (int k = 0; k < 4; ++k) {
    if (bound == 0.0f) {
      EXPECT_EQ(got[k], want[k]) << what << ", channel " << k;
    } else {
      EXPECT_NEAR(got[k], want[k], bound) << what << ", channel " << k;
    }
  }
}

// `body` (computing r from uniform vec4 u) in both stages and both
// versions (or the given stage forms), through the final IL and both machine
// codes, each channel within `bound` of `inIL` (the final IL) and `onTarget`
// (the machine codes), exactly when the bound is 0.
void ExpectBodyNearEach(const std::string& body, const Vec4& u, const Vec4& inIL, const Vec4& onTarget, float bound,
                        const std::vector<ProgramStage>& stages) {
  for (const ProgramStage s : stages) {
    const std::string where = std::string(s.es300 ? "300 es " : "100 ") + (s.vertex ? "vertex stage" : "fragment stage");
    std::string vertex, fragment;
    StagePrograms(s, "uniform vec4 u;\n", body, vertex, fragment);
    const NamedValues uniforms = {{"u", {u[0], u[1], u[2], u[3]}}};
    const NamedValues attributes = {{"pos", {0, 0, 0, 1}}, {s.vertex ? "a" : "a_in", {0, 0, 0, 0}}};
    const FinalILRun il = RunFinalIL(vertex, fragment, FinalILInputs{uniforms, attributes, {}});
    ASSERT_TRUE(il.ok) << where << "\n" << il.Describe();
    ExpectNear(il.Colour(0), inIL, bound, where + ", final IL");
    ForEachCodeOrigin(vertex, fragment, uniforms, attributes, [&](const MachineCodeRun& code) {
      ASSERT_TRUE(code.ok) << where << ", " << CodeOriginName(code.origin) << "\n" << code.Describe();
      ExpectNear(code.Colour(0), onTarget, bound, where + ", machine code (" + CodeOriginName(code.origin) + ")");
    });
  }
}

// The same with one colour for every run.
void ExpectBodyNear(const std::string& body, const Vec4& u, const Vec4& want, float bound,
                    const std::vector<ProgramStage>& stages = kEveryStage) {
  ExpectBodyNearEach(body, u, want, want, bound, stages);
}

// Inputs and the true asin and acos of each lane (to single precision).
struct InverseTrigRow {
  const char* what;
  Vec4 x, asin, acos;
  float bound;
};

void PrintTo(const InverseTrigRow& r, std::ostream* os) { *os << r.what; }

const InverseTrigRow kInverseTrigRows[] = {
    // asin(1/2) = pi/6, acos(1/2) = pi/3, acos(-1/2) = 2pi/3.
    {"zero and halves", {0.0f, 0.5f, -0.5f, 0.125f}, {0.0f, 0.52359879f, -0.52359879f, 0.12532783f},
     {kHalfPi, 1.04719755f, 2.09439510f, 1.44546850f}, kBound},
    {"three quarters and small values", {0.75f, -0.75f, -0.125f, 0.0009765625f},
     {0.84806208f, -0.84806208f, -0.12532783f, 0.00097656262f}, {0.72273425f, 2.41885841f, 1.69612416f, 1.56981976f},
     kBound},
    // A negative zero is not below zero: it takes the positive side.
    {"zeros of both signs and a tiny negative value", {-0.0f, 0.0f, -1e-6f, 1e-6f}, {0.0f, 0.0f, -1e-6f, 1e-6f},
     {kHalfPi, kHalfPi, 1.57079733f, 1.57079533f}, kBound},
    {"the ends, exactly", {1.0f, -1.0f, -1.0f, 1.0f}, {kHalfPi, -kHalfPi, -kHalfPi, kHalfPi}, {0.0f, kPi, kPi, 0.0f},
     0.0f},
};

class InverseSineAndCosine : public ::testing::TestWithParam<InverseTrigRow> {};

TEST_P(InverseSineAndCosine, WithinTheApproximationBoundInEveryStage) {
  const InverseTrigRow& row = GetParam();
  {
    SCOPED_TRACE("asin");
    ExpectBodyNear("  r = asin(u);\n", row.x, row.asin, row.bound);
  }
  {
    SCOPED_TRACE("acos");
    ExpectBodyNear("  r = acos(u);\n", row.x, row.acos, row.bound);
  }
  {
    SCOPED_TRACE("asin of a scalar beside acos of a vec3");
    const Vec4 want = {row.asin[0], row.acos[1], row.acos[2], row.acos[3]};
    ExpectBodyNear("  r = vec4(asin(u.x), acos(u.yzw));\n", row.x, want, row.bound);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, InverseSineAndCosine, ::testing::ValuesIn(kInverseTrigRows),
                         [](const ::testing::TestParamInfo<InverseTrigRow>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// asin is odd in both codes: asin(x) + asin(-x) is 0 exactly, whatever
// error the approximation leaves in each.
TEST(InverseSineAndCosine, ArcsineIsOdd) {
  ExpectBodyNear("  r = asin(u) + asin(-u);\n", {0.3f, -0.6f, 0.9f, 0.001f}, {0, 0, 0, 0}, 0.0f);
}

// The Zentho code's asin(0) is pi/2 minus the cubic's constant term:
// 1.5707964 and 1.5707288 round to 13176795 and 13176228 units of 2^-23, so
// asin(0) is 567 * 2^-23 = 6.7591667e-5 exactly (the multiply-adds by
// |x| = 0 leave the constant term, and 1 / rsqrt(1) is 1). A product of two
// of them times -2.75 is then -(567^2 * 2.75) * 2^-46 = -884094.75 * 2^-46,
// exact in single precision, and its sign is -1, where the final IL (full
// precision) has 0 and its sign 0: random programs must not decide on such
// a product. Times 2^40 it reads -884094.75 / 64 = -13813.98046875.
TEST(InverseSineAndCosine, ProductOfArcsinesOfZeroIsTheTargetsToSign) {
  const std::string body =
      "  float s = asin(u.x);\n"
      "  float p = s * s * u.y;\n"
      "  r = vec4(s, sign(p), p * 1099511627776.0, u.w);\n";
  const Vec4 u = {0.0f, -2.75f, 0.0f, 1.0f};
  const Vec4 onTarget = {567.0f / 8388608.0f, -1.0f, -13813.98046875f, 1.0f};
  const Vec4 inFullPrecision = {0.0f, 0.0f, 0.0f, 1.0f};
  ExpectBodyNearEach(body, u, inFullPrecision, onTarget, 0.0f, kEveryStage);
}

struct RoundingZeroCase {
  const char* name;
  const char* body;
  Vec4 u;
  Vec4 colour;
  const std::vector<ProgramStage>* stages = &kEveryStage;  // trunc and round are ES 3.00 only
};

void PrintTo(const RoundingZeroCase& c, std::ostream* os) { *os << c.name; }

class RoundingZeros : public ::testing::TestWithParam<RoundingZeroCase> {};

TEST_P(RoundingZeros, KeepTheSignSeenThroughAtan) {
  const RoundingZeroCase& c = GetParam();
  ExpectBodyNear(c.body, c.u, c.colour, 0.0f, *c.stages);
}

const RoundingZeroCase kRoundingZeroCases[] = {
    // floor(-0) = -0, floor(0.25) = +0, floor(-0.25) = -1 (atan(-1, -1) =
    // -3pi/4 is read through a step: below -pi/2, so 0), floor(+0) = +0.
    {"Floor", "  r = atan(floor(u), vec4(-1.0));\n  r.z = step(-1.5707964, r.z);\n", {-0.0f, 0.25f, -0.25f, 0.0f},
     {-kPi, kPi, 0.0f, kPi}},
    // trunc(-0.25) = -0, trunc(0.75) = +0, trunc(-0.0) = -0, trunc(-0.99) = -0.
    {"Trunc", "  r = atan(trunc(u), vec4(-1.0));\n", {-0.25f, 0.75f, -0.0f, -0.99f}, {-kPi, kPi, -kPi, -kPi},
     &kVersion300Stages},
    // fract(-0) = -0 - (-0) = +0, fract(2) = 0, fract(-3) = +0; lane w:
    // fract(-0.25) = 0.75, atan(0.75, -1) is above pi/2 (step gives 1).
    {"Fract", "  r = atan(fract(u), vec4(-1.0));\n  r.w = step(1.5707964, r.w);\n", {-0.0f, 2.0f, -3.0f, -0.25f},
     {kPi, kPi, kPi, 1.0f}},
    // round(-0.25) = -0, round(0.25) = +0, round(-0.4999) = -0, round(-0.0) = -0.
    {"Round", "  r = atan(round(u), vec4(-1.0));\n", {-0.25f, 0.25f, -0.4999f, -0.0f}, {-kPi, kPi, -kPi, -kPi},
     &kVersion300Stages},
    // roundEven: the same whole parts, none of them at a half.
    {"RoundEven", "  r = atan(roundEven(u), vec4(-1.0));\n", {-0.25f, 0.25f, -0.4999f, -0.0f},
     {-kPi, kPi, -kPi, -kPi}, &kVersion300Stages},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoundingZeros, ::testing::ValuesIn(kRoundingZeroCases),
                         [](const ::testing::TestParamInfo<RoundingZeroCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
