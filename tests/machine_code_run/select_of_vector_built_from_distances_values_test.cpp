// A vector built channel by channel from a length, a distance and a pair of
// uniform channels, selected against another vector by a compare of its y
// channel, and that selection (written out twice) selected again by a
// compare of its own y channel. The zw write of the vector may be issued together with the y
// write it continues while the y value alone is still read by the compare
// and, through the selection, after it: both the whole vector and its y
// channel must keep their values. Each program runs in both language
// versions and both stages, through both evaluators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// b = (length(u1.xyz), distance(u1.xy, u2.zw), u1.zw); with u1 = (2, 3, 6,
// -2) and u2.zw = (-1, -1): length 7, distance |(3, 4)| = 5, so b = (7, 5, 6,
// -2).
constexpr const char* kBody =
    "  vec4 b = vec4(length(u1.xyz), distance(u1.xy, u2.zw), u1.zw);\n"
    "  r = (u0.x > (a.w > b.y ? a : b).y ? u0 : (a.w > b.y ? a : b)) + distance(vec2(0.5, -1.25), a.zw);";

NamedValues Uniforms(Vec4 u0) {
  return {{"u0", {u0[0], u0[1], u0[2], u0[3]}}, {"u1", {2, 3, 6, -2}}, {"u2", {0.5f, 0.25f, -1, -1}}};
}

// a.zw = (3.5, 2.75) is (3, 4) from (0.5, -1.25): distance 5; a.zw = (6.5,
// 6.75) is (6, 8) from it: distance 10.
const std::vector<ColourRun> kRuns = {
    // a.w = 2.75 < b.y = 5 picks b; u0.x = 1 < 5 picks it again: b + 5.
    {Uniforms({1, 0.25f, -1, 2}), {{"a", {1, 2, 3.5f, 2.75f}}}, {12, 10, 11, 3}},
    // The same b, but u0.x = 9 > 5 picks u0: u0 + 5.
    {Uniforms({9, 1, 2, 3}), {{"a", {1, 2, 3.5f, 2.75f}}}, {14, 6, 7, 8}},
    // a.w = 6.75 > 5 picks a; u0.x = 1 < a.y = 2 picks it again: a + 10.
    {Uniforms({1, 0.25f, -1, 2}), {{"a", {1, 2, 6.5f, 6.75f}}}, {11, 12, 16.5f, 16.75f}},
    // a picked, then u0.x = 3 > a.y = 2 picks u0: u0 + 10.
    {Uniforms({3, 0.5f, -4, 1}), {{"a", {1, 2, 6.5f, 6.75f}}}, {13, 10.5f, 6, 11}},
};

TEST(SelectOfVectorBuiltFromDistances, EveryStageComputesTheSourceValue) {
  ExpectColoursInEveryStage("uniform vec4 u0; uniform vec4 u1; uniform vec4 u2;\n", kBody, kRuns);
}

}  // namespace
}  // namespace vxtest
