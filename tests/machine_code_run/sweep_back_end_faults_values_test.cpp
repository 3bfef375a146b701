// Programs whose final IL computes the right values but whose machine code
// did not, or that the back end refused: the arctangent of a value read at a
// run-time index, the arctangent of a vector built from a swizzle and
// constants, and an approximated built-in inside a do-while loop. Each case
// is worked out by hand; the approximated built-ins are compared within a
// few ulps or through a step that only their sign or range decides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(MachineCode, ArctangentAtRunTimeIndex, ::testing::ValuesIn(kArctangentCases),
                         [](const ::testing::TestParamInfo<IndexedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
