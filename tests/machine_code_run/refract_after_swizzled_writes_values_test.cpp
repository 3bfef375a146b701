// refract of a vector added into r after swizzled in-place writes of r, in
// both stages and both language versions, through both evaluators: once
// beyond the critical angle (refract gives 0 and r keeps what the writes
// made) and once within it. The writes leave r's earlier value with only
// some channels live, which the scheduler can split by channel to fit a
// cycle; a later write's reader, which reads the split channel through the
// partial write, must keep reading the later write (not the split part,
// which lacks the channels the later write made).
//
// The values: with I and N = (n, n, ...), d = dot(N, I), k = 1 - eta^2 (1 -
// d^2), refract is 0 for k < 0 and eta I - (eta d + sqrt(k)) N otherwise.
// Each within-angle row takes n = -0.25 with the components of I summing to
// 1, so d = -0.25, and eta = 0.5: k = 1 - 0.25 * 0.9375 = 0.765625 =
// 0.875^2 and refract = 0.5 I - (-0.125 + 0.875) N = 0.5 I + 0.1875. Beyond
// the angle eta = -1.75: k = 1 - 3.0625 * 0.9375 < 0.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct RefractCase {
  const char* name;
  const char* body;  // statements computing vec4 r from vec4 a
  std::vector<ColourRun> runs;
};

void PrintTo(const RefractCase& c, std::ostream* os) { *os << c.name; }

class RefractAfterSwizzledWrites : public ::testing::TestWithParam<RefractCase> {};

TEST_P(RefractAfterSwizzledWrites, EveryStageComputesTheSourceValue) {
  const RefractCase& c = GetParam();
  ExpectColoursInEveryStage("", c.body, c.runs);
}

// r = (1.5, 1.25, 1.5, 1.25); r.xz = (0.25, -0.75) gives (0.25, 1.25,
// -0.75, 1.25); r.zxy += r.y (1.25) gives (1.5, 2.5, 0.5, 1.25).
#define FOUR_LANE_WRITES                     \
  "  r = vec4(1.5, 1.25, 1.5, 1.25);\n"      \
  "  r.xz = vec2(0.25, -0.75);\n"            \
  "  r.zxy += vec3(r.y);\n"

const RefractCase kCases[] = {
    // The sweep's program: N = normalize(a.xxxx) = -0.5 in every lane, d =
    // -0.5 * 1.125 = -0.5625, k = 1 - 3.0625 * (1 - 0.31640625) < 0.
    {"TheSweepsProgramBeyondTheAngle",
     FOUR_LANE_WRITES "  r += refract(vec4(0.5, 0.5, 0.5, -0.375), normalize(a.xxy.xyyy), -1.75);",
     {{{}, {{"a", {-0.75f, 0.625f, 0, 0}}}, {1.5f, 2.5f, 0.5f, 1.25f}}}},
    // Within the angle: refract = 0.5 (0.5, 0.5, 0.5, -0.5) + 0.1875 =
    // (0.4375, 0.4375, 0.4375, -0.0625).
    {"Vec4WithEtaFromTheInput",
     FOUR_LANE_WRITES "  r += refract(vec4(0.5, 0.5, 0.5, -0.5), a.xxxx, a.w);",
     {
         {{}, {{"a", {-0.25f, 0, 0, -1.75f}}}, {1.5f, 2.5f, 0.5f, 1.25f}},
         {{}, {{"a", {-0.25f, 0, 0, 0.5f}}}, {1.9375f, 2.9375f, 0.9375f, 1.1875f}},
     }},
    // r = (0.5, -0.25, 1.5, 0.75) after r.yw; r.wzx += r.y gives (0.25,
    // -0.25, 1.25, 0.5). Within: refract = 0.5 (0.5, 0.25, 0.25) + 0.1875 =
    // (0.4375, 0.3125, 0.3125).
    {"Vec3IntoThreeLanes",
     "  r = vec4(0.5, 1.0, 1.5, 2.0);\n"
     "  r.yw = vec2(-0.25, 0.75);\n"
     "  r.wzx += vec3(r.y);\n"
     "  r.xyz += refract(vec3(0.5, 0.25, 0.25), a.xxx, a.w);",
     {
         {{}, {{"a", {-0.25f, 0, 0, -1.75f}}}, {0.25f, -0.25f, 1.25f, 0.5f}},
         {{}, {{"a", {-0.25f, 0, 0, 0.5f}}}, {0.6875f, 0.0625f, 1.5625f, 0.5f}},
     }},
    // r = (-1.5, 2, 0.5, 4) after r.zx; r.zx += r.w gives (2.5, 2, 4.5, 4).
    // Within: refract = 0.5 (0.75, 0.25) + 0.1875 = (0.5625, 0.3125), added
    // into y and w.
    {"Vec2IntoTwoLanes",
     "  r = vec4(1.0, 2.0, 3.0, 4.0);\n"
     "  r.zx = vec2(0.5, -1.5);\n"
     "  r.zx += vec2(r.w);\n"
     "  r.yw += refract(vec2(0.75, 0.25), a.xx, a.w);",
     {
         {{}, {{"a", {-0.25f, 0, 0, -1.75f}}}, {2.5f, 2.0f, 4.5f, 4.0f}},
         {{}, {{"a", {-0.25f, 0, 0, 0.5f}}}, {2.5f, 2.5625f, 4.5f, 4.3125f}},
     }},
    // The whole vector refracted into r, then r written through a swizzle
    // from its own lanes: beyond the angle r = (1.5, 2.5, 0.5, 1.25) stays,
    // r.wx = r.xy makes (2.5, 2.5, 0.5, 1.5). Within: r = (1.9375, 2.9375,
    // 0.9375, 1.1875), then (2.9375, 2.9375, 0.9375, 1.9375).
    {"Vec4BeforeASwizzledCopyOfItsOwnLanes",
     FOUR_LANE_WRITES
     "  r += refract(vec4(0.5, 0.5, 0.5, -0.5), a.xxxx, a.w);\n"
     "  r.wx = r.xy;",
     {
         {{}, {{"a", {-0.25f, 0, 0, -1.75f}}}, {2.5f, 2.5f, 0.5f, 1.5f}},
         {{}, {{"a", {-0.25f, 0, 0, 0.5f}}}, {2.9375f, 2.9375f, 0.9375f, 1.9375f}},
     }},
};

#undef FOUR_LANE_WRITES

INSTANTIATE_TEST_SUITE_P(Cases, RefractAfterSwizzledWrites, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
