// Programs whose final IL computes the right values but whose machine code
// did not, or that the back end refused: the arctangent of a value read at a
// run-time index, the arctangent of a vector built from a swizzle and
// constants, and an approximated built-in inside a do-while loop. Each case
// is worked out by hand; the approximated built-ins are compared within a
// few ulps or through a step that only their sign or range decides.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/colour_in_both_runs.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

// --- The arctangent of one component picked at a run-time index --------
//
// A component read at a run-time index is a one-component value held in a
// whole register; the arctangent's per-component range reduction must run
// once per component of its result, not once per channel of that register.
// q = (1.5, 2.25, 0.5, 0.75): atan(1.5) = 0.98279, atan(2.25) = 1.15257.
// Column 3 of the matrix is (0.5, 3.0, 1, 1): atan(0.5) = 0.46365 and
// atan(3.0) = 1.24905, both inside the clamp, and 2^0.46365 = 1.3792,
// 2^1.24905 = 2.3768 against 2.0. atan(q[k], -1.0) is pi - atan(q[k]):
// 2.15880 and 1.98902 against 2.0.

using IndexedCase = IndexedBodyCase;

class ArctangentAtRunTimeIndex : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(ArctangentAtRunTimeIndex, ComputesThePickedComponent) { ExpectColoursAtBothIndices(GetParam()); }

const IndexedCase kArctangentCases[] = {
    {"ComponentOfAConstantVector", "uniform int u_k;\n",
     "  r = vec4(3.0);\n"
     "  vec4 q = vec4(1.5, 2.25, 0.5, 0.75);\n"
     "  if (atan(q[u_k]) < 1.0) r.x = 2.0;\n"
     "  if (atan(q[u_k], -1.0) > 2.0) r.z = 2.0;\n"
     "  r.w = floor(atan(q[u_k]) * 1000.0);",
     {},
     {{2, 3, 2, 982}, {3, 3, 3, 1152}}},
    {"ElementOfAConstructedMatrixInACondition", "uniform int u_k;\n",
     "  r = vec4(3.0);\n"
     "  if (exp2(clamp(atan(mat4(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,\n"
     "                           0.5, 3.0, 1.0, 1.0)[3][u_k]), -1.25, 1.25)) < 2.0) r.y = 2.0;\n"
     "  float t = atan(vec2(0.5, 3.0)[u_k]);\n"
     "  r.w = floor(t * 100.0);",
     {},
     {{3, 2, 3, 46}, {3, 3, 3, 124}}},
};

// --- The two-argument arctangent of a vector built from a swizzle ---------
//
// atan(r, vec4(r.zw, 1.0, -1.5)): the divisor is built in two partial
// writes, and its constant lanes fold. The colour is floor(1000 (r +
// atan(r, x))), each lane worked out from atan2 by hand.

TEST(ArctangentOfABuiltVector, EveryLaneInEveryStage) {
  const std::vector<ColourRun> runs = {
      // a = (0.5, -1, 2, 1), x = (2, 1, 1, -1.5): atan2 = 0.2449787,
      // -0.7853982, 1.1071487, pi - atan(1 / 1.5) = 2.5535901.
      {{}, {{"a", {0.5f, -1.0f, 2.0f, 1.0f}}}, {744, -1786, 3107, 3553}},
      // a = (-0.5, 2, -1, 0.5), x = (-1, 0.5, 1, -1.5): atan2 =
      // -(pi - atan(0.5)) = -2.6779451, atan(4) = 1.3258177, -0.7853982,
      // pi - atan(1 / 3) = 2.8198421.
      {{}, {{"a", {-0.5f, 2.0f, -1.0f, 0.5f}}}, {-3178, 3325, -1786, 3319}},
  };
  ExpectColoursInEveryStage("", "  r = a;\n  r += atan(r, vec4(r.zw, vec2(1.0, -1.5)));\n  r = floor(r * 1000.0);", runs);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, ArctangentAtRunTimeIndex, ::testing::ValuesIn(kArctangentCases),
                         [](const ::testing::TestParamInfo<IndexedCase>& info) { return info.param.name; });

// --- A swizzled update of a vector in place beside an approximated loop ---
//
// `r.xw -= r.zx` reads the old r.x for the new r.w. When the scheduler
// splits the two-channel subtraction to fit a cycle, the channel it issues
// first must not be one the rest still reads from the same register. The
// loop subtracts sin(-0.75) = -0.6816388 five times (a.x + u_0[1] is below
// the clamp): +3.408194. The colour is floor(1000 r).

struct InPlaceCase {
  const char* name;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class SwizzledUpdateInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(SwizzledUpdateInPlace, ReadsTheOldChannels) {
  ExpectColoursInEveryStage("uniform float u_0[2];\n", GetParam().body, GetParam().runs);
}

const NamedValues kLoopUniforms = {{"u_0", {0.625f, -1.75f}}};

ColourRun LoopRun(float x, float y, Vec4 colour) { return {kLoopUniforms, {{"a", {x, y, 0.0f, 0.0f}}}, colour}; }

const InPlaceCase kInPlaceCases[] = {
    {"SubtractionBeforeADoWhileOfSine",
     "  r = a.yyxx;\n  r -= abs(r[3]);\n  r.xw -= r.zx;\n"
     "  int k = 0;\n  do { k++; r -= sin(clamp(a.x + u_0[1], -0.75, 0.75)); } while (k < 5);\n"
     "  r = floor(r * 1000.0);",
     {
         // a = (-1.125, 2): r = (2, 2, -1.125, -1.125) - 1.125 = (0.875, 0.875,
         // -2.25, -2.25); x = 0.875 + 2.25 = 3.125, w = -2.25 - 0.875 = -3.125.
         LoopRun(-1.125f, 2.0f, {6533, 4283, 1158, 283}),
         // a = (-0.5, 1.5): r = (1, 1, -1, -1); x = 2, w = -1 - 1 = -2.
         LoopRun(-0.5f, 1.5f, {5408, 4408, 2408, 1408}),
     }},
    {"AdditionInsideTheLoop",
     "  r = a.yyxx;\n  r -= abs(r[3]);\n"
     "  int k = 0;\n  do { k++; r.xw += r.wx; r -= sin(clamp(a.x + u_0[1], -0.75, 0.75)); } while (k < 1);\n"
     "  r = floor(r * 1000.0);",
     {
         // r = (0.875, 0.875, -2.25, -2.25); x = 0.875 - 2.25 = -1.375,
         // w = -2.25 + 0.875 = -1.375; then +0.6816388 in every channel.
         LoopRun(-1.125f, 2.0f, {-694, 1556, -1569, -694}),
         // r = (1, 1, -1, -1); x = 0, w = 0.
         LoopRun(-0.5f, 1.5f, {681, 1681, -319, 681}),
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, SwizzledUpdateInPlace, ::testing::ValuesIn(kInPlaceCases),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
