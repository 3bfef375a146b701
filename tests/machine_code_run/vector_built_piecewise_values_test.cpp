// A vector built channel by channel (a product in x, then single channels
// and a pair taken from a uniform) whose y channel is also read on its own
// before the whole vector is: the later channel writes may be merged into
// one instruction, but the value that holds only x and y must keep its own
// register, and the whole vector must keep the product in x. Each program
// runs in both stages and both language versions, through both evaluators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct PiecewiseCase {
  const char* name;
  // Statements computing vec4 r from uniforms u0, u1 and the vector a.
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const PiecewiseCase& c, std::ostream* os) { *os << c.name; }

class VectorBuiltPiecewise : public ::testing::TestWithParam<PiecewiseCase> {};

TEST_P(VectorBuiltPiecewise, EveryStageComputesTheSourceValue) {
  ExpectColoursInEveryStage("uniform vec4 u0; uniform vec4 u1;\n", GetParam().body, GetParam().runs);
}

// u1 = (0.25, 1.5, 2, 3) makes w = (0.5, 1.5, 2, 3).
const NamedValues kU1 = {{"u1", {0.25f, 1.5f, 2.0f, 3.0f}}};
NamedValues With(const char* name, Vec4 v) {
  NamedValues u = kU1;
  u[name] = {v[0], v[1], v[2], v[3]};
  return u;
}

const PiecewiseCase kCases[] = {
    // The select of a and w is computed twice, once for the condition and
    // once as the value.
    {"SelectReadTwiceInANestedSelect",
     "  vec4 w = vec4(u1.x * 2.0, u1.y, u1.zw);\n"
     "  r = (u0.x > (a.w > w.y ? a : w).y) ? u0 : (a.w > w.y ? a : w);",
     {
         // a.w = 0 < 1.5 picks w; u0.x = 0.5 < w.y = 1.5 picks it again.
         {With("u0", {0.5f, 0, 0, 0}), {{"a", {1, 1, 1, 0}}}, {0.5f, 1.5f, 2, 3}},
         // a.w = 2 > 1.5 picks a; u0.x = 0.5 < a.y = 1 picks it again.
         {With("u0", {0.5f, 0, 0, 0}), {{"a", {1, 1, 1, 2}}}, {1, 1, 1, 2}},
         // u0.x = 3 > w.y = 1.5 picks u0.
         {With("u0", {3, 0, 0, 0}), {{"a", {1, 1, 1, 0}}}, {3, 0, 0, 0}},
     }},
    // The y channel read on its own in a branch, the whole vector after it.
    {"ChannelReadInABranchThenTheWholeVector",
     "  vec4 w = vec4(u1.x * 2.0, u1.y, u1.zw);\n"
     "  float t = u0.y;\n"
     "  if (a.w > w.y) t = w.y * 2.0;\n"
     "  r = w + vec4(t);",
     {
         // a.w = 0 < 1.5: t = u0.y = 0.25; w + 0.25.
         {With("u0", {0, 0.25f, 0, 0}), {{"a", {1, 1, 1, 0}}}, {0.75f, 1.75f, 2.25f, 3.25f}},
         // a.w = 2 > 1.5: t = 3; w + 3.
         {With("u0", {0, 0.25f, 0, 0}), {{"a", {1, 1, 1, 2}}}, {3.5f, 4.5f, 5, 6}},
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, VectorBuiltPiecewise, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PiecewiseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
