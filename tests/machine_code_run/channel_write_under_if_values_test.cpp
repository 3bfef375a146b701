// One channel of a vector written under an if, with a constant that the
// program also needs after the if: the write keeps the vector's other
// channels while the constant's own value stays live, so the two must not
// share one register. Each program runs in both stages and both language
// versions, through both evaluators, once with the if taken and once not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct UnderIfCase {
  const char* name;
  // Functions before main, then statements computing vec4 r from the
  // uniform float t and the vector a.
  const char* functions;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const UnderIfCase& c, std::ostream* os) { *os << c.name; }

class ChannelWriteUnderIf : public ::testing::TestWithParam<UnderIfCase> {};

TEST_P(ChannelWriteUnderIf, EveryStageComputesTheSourceValue) {
  const UnderIfCase& c = GetParam();
  ExpectColoursInEveryStage(std::string("uniform float t;\n") + c.functions, c.body, c.runs);
}

const NamedValues kT = {{"t", {0.25f}}};

const UnderIfCase kCases[] = {
    // The called function returns 1.0 early, before its loop; for t = 0.25
    // the loop returns 1.0 (the first i above t).
    {"BesideACalledFunctionWithALoop",
     "float pick(float x) {\n"
     "  if (x > 0.5) return 1.0;\n"
     "  for (int i = 0; i < 3; i++) { if (float(i) > x) return float(i); }\n"
     "  return -1.0;\n"
     "}\n",
     "  vec4 v = vec4(0.0);\n"
     "  if (a.y < t) { v.w = 1.0; }\n"
     "  if (a.x > 0.5) { v.x = 2.0; }\n"
     "  v.z += pick(t);\n"
     "  r = v;",
     {
         // a.y = -1 < t: w = 1; a.x = 1 > 0.5: x = 2; z = 0 + 1.
         {kT, {{"a", {1, -1, 0, 0}}}, {2, 0, 1, 1}},
         // Neither if taken: only z = 1.
         {kT, {{"a", {0, 1, 0, 0}}}, {0, 0, 1, 0}},
     }},
    // The constant the if writes into w also fills a vector used after it.
    {"BesideTheConstantReadAfterTheIf", "",
     "  vec4 v = vec4(0.0);\n"
     "  if (a.y < t) { v.w = 1.0; }\n"
     "  if (a.x > 0.5) { v.x = 2.0; }\n"
     "  vec4 k = vec4(1.0);\n"
     "  if (a.z > t) k = a;\n"
     "  r = v + k.wzyx * 0.5;",
     {
         // w = 1, x = 2, k = (1, 1, 1, 1): r = (2.5, 0.5, 0.5, 1.5).
         {kT, {{"a", {1, -1, 0, 0}}}, {2.5f, 0.5f, 0.5f, 1.5f}},
         // Neither if taken, a.z = 1 > t: k = a, r = a.wzyx * 0.5.
         {kT, {{"a", {0, 1, 1, 0}}}, {0, 0.5f, 0.5f, 0}},
     }},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, ChannelWriteUnderIf, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnderIfCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
