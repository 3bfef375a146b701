// A vector built channel by channel from a scalar built-in (the square root of
// length or distance), a run-time indexed component and one value twice, ahead
// of nested loops that keep the registers busy. The compile may let the square
// root write channels that a later write of the vector writes again (they
// hold nothing yet); the later write must still land after it and never share
// its instruction word, or z and w read the square root instead of a.w.
//
// u_n = 2 trips of each loop, which change nothing in r; r -= u_p.z last.
// The colours are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct OverlapCase {
  const char* name;
  // The x channel's expression of u_p.
  const char* root;
  NamedValues uniforms;
  Vec4 a;
  Vec4 colour;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

const OverlapCase kCases[] = {
    // length((0, 3, 4)) = 5; a[2] = 3.5; a.w = 6.25; minus u_p.z = 4:
    // (5 - 4, 3.5 - 4, 6.25 - 4, 6.25 - 4).
    {"Length", "length(u_p)", {{"u_p", {0.0f, 3.0f, 4.0f}}, {"u_k", {2.0f}}, {"u_n", {2.0f}}},
     {1.5f, 2.5f, 3.5f, 6.25f}, {1.0f, -0.5f, 2.25f, 2.25f}},
    // distance((3, 3, 2), (1, 1, 1)) = |(2, 2, 1)| = 3; a[1] = 2.5; a.w =
    // 6.25; minus 2: (1, 0.5, 4.25, 4.25).
    {"Distance", "distance(u_p, vec3(1.0))", {{"u_p", {3.0f, 3.0f, 2.0f}}, {"u_k", {1.0f}}, {"u_n", {2.0f}}},
     {1.5f, 2.5f, 3.5f, 6.25f}, {1.0f, 0.5f, 4.25f, 4.25f}},
    // a[0] = -0.75, a.w = 0.5, length((0, 0, -2)) = 2; minus -2: (4, 1.25,
    // 2.5, 2.5).
    {"LengthIndexZero", "length(u_p)", {{"u_p", {0.0f, 0.0f, -2.0f}}, {"u_k", {0.0f}}, {"u_n", {2.0f}}},
     {-0.75f, 1.0f, 2.0f, 0.5f}, {4.0f, 1.25f, 2.5f, 2.5f}},
};

class OverlappingPartialWrites : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingPartialWrites, EveryChannelKeepsItsOwnValue) {
  const OverlapCase& c = GetParam();
  const std::string declarations = "uniform vec3 u_p;\nuniform int u_k;\nuniform int u_n;\n";
  const std::string body = std::string("  r = vec4(") + c.root + ", a[u_k], a.w, a.w);\n" +
                           "  for (int i = 0; i < u_n; i++) {\n" +
                           "    for (int k = 0; k < u_n; k++) {}\n" +
                           "  }\n" +
                           "  r -= u_p.z;\n";
  const ColourRun run{c.uniforms, {{"a", {c.a[0], c.a[1], c.a[2], c.a[3]}}}, c.colour};
  ExpectColoursInEveryStage(declarations, body, {run});
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, OverlappingPartialWrites, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OverlapCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vxtest
