// A loop of one trip that copies one loop-carried value into another before
// it updates the first (r = g; g -= ...): unrolled, what the copy holds
// after the loop is the value the first had during the trip, not its update.
// Loops of more trips take the same care; both stages, both versions.
#include <gtest/gtest.h>

#include <string>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

class LoopCarriedCopy : public ::testing::TestWithParam<BodyCase> {};

TEST_P(LoopCarriedCopy, HoldsTheValueOfItsTrip) {
  // a = (0.5, 2, 0, 0)
  ExpectColoursInEveryStage("", GetParam().body, {{{}, {{"a", {0.5f, 2, 0, 0}}}, GetParam().colour}});
}

const BodyCase kCases[] = {
    // g.xwyz -= g.y adds 0.625 to every channel of g but y, and zeroes y;
    // r takes g as the trip began.
    {"OneTripSwizzledUpdate",
     "  vec4 g = vec4(2.5, -0.625, 1.625, 2.0);\n  r = vec4(0.0);\n"
     "  for (int i = 0; i < 1; i++) {\n    r = g;\n    g.xwyz -= g.y;\n  }",
     {2.5f, -0.625f, 1.625f, 2}},
    // The same with a value from the input: g = (0.5, 2, 1, 1), less g.y in
    // the trip but y, which becomes 0; r holds g as the trip began, and g's
    // updated w, 1 - 2 = -1, shows in r.w's sum: 1 + -1 = 0.
    {"OneTripFromTheInput",
     "  vec4 g = vec4(a.xy, 1.0, 1.0);\n  r = vec4(0.0);\n"
     "  for (int i = 0; i < 1; i++) {\n    r = g;\n    g.xwyz -= g.y;\n  }\n  r.w += g.w;",
     {0.5f, 2, 1, 0}},
    // Two trips: the second copies g after one update, (3.125, 0, 2.25,
    // 2.625).
    {"TwoTrips",
     "  vec4 g = vec4(2.5, -0.625, 1.625, 2.0);\n  r = vec4(0.0);\n"
     "  for (int i = 0; i < 2; i++) {\n    r = g;\n    g.xwyz -= g.y;\n  }",
     {3.125f, 0, 2.25f, 2.625f}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, LoopCarriedCopy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
