// A vector's starting value that nothing reads once an unrolled loop has
// folded its lanes into constants, written in the same instruction word as a
// one-lane add whose other lanes come from its partial-write input. The dead
// writes of the starting value must not take the register lanes the add
// carries through that word: a loop that keeps running on the vector would
// then start from the dead value (lane w lost the first trip's -0.5).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct StartValueCase {
  const char* name;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const StartValueCase& c, std::ostream* os) { *os << c.name; }

const char kDeclarations[] = "uniform float u_w[2];\n";

// Both bodies build r = (a.x + u_w[0] + u_w[1], 0.75, -0.5, -3) in a loop of
// two trips the compiler unrolls (r.w: -2 - 0.5 - 0.5), then run a loop whose
// trips only its test decides: s goes 0.375 -> 0.8125 (below 1, again) ->
// 1.46875, so two trips, each adding r.z / 2 to every lane. The first adds
// -0.25: (x - 0.25, 0.5, -0.75, -3.25); the second adds -0.375: (x - 0.625,
// 0.125, -1.125, -3.625). Last, x gets a.x again: 2 a.x + u_w[0] + u_w[1] -
// 0.625.
//
// Run 1: a.x = -1.125, u_w = (6, 1): x = -2.25 + 7 - 0.625 = 4.125.
// Run 2: a.x = 1.5, u_w = (0.25, -2): x = 3 - 1.75 - 0.625 = 0.625.
// With the fault, w is -3.125 (the loop starts from -2.5).
const StartValueCase kCases[] = {
    {"CounterLoopThenDoWhile",
     "  r = vec4(a.x, 0.75, -0.5, -2.0);\n"
     "  for (int i = 0; i < 2; i++) {\n"
     "    r.w -= 0.5;\n"
     "    r.x += u_w[i];\n"
     "  }\n"
     "  float s = 0.375;\n"
     "  do {\n"
     "    s = s * 1.5 + 0.25;\n"
     "    r += r.z * 0.5;\n"
     "  } while (s < 1.0);\n"
     "  r.x += a.x;\n",
     {{{{"u_w", {6, 1}}}, {{"a", {-1.125f, 1.75f, 0.125f, 0}}}, {4.125f, 0.125f, -1.125f, -3.625f}},
      {{{"u_w", {0.25f, -2}}}, {{"a", {1.5f, 0, 0, 0}}}, {0.625f, 0.125f, -1.125f, -3.625f}}}},
    // The float counter t = -1, -0.75 adds t / 2 (-0.5, -0.375) to w and
    // reads u_w[int(4t) + 4] (u_w[0], u_w[1]); the while loop's s goes 0.375
    // -> 0.8125 -> 1.46875 as above. w: -2.375 - 0.875 = -3.25, then -3.5
    // and -3.875; the fault loses the -0.5 (w -3.375).
    {"FloatCounterLoopThenWhile",
     "  r = a.xyxy;\n"
     "  r.zyw = vec3(-0.5, 0.75, -2.375);\n"
     "  for (float t = -1.0; t < -0.5; t += 0.25) {\n"
     "    r.w += t * 0.5;\n"
     "    r.x += u_w[int(t * 4.0) + 4];\n"
     "  }\n"
     "  float s = 0.375;\n"
     "  while (s < 1.0) {\n"
     "    s = s * 1.5 + 0.25;\n"
     "    r += r.z * 0.5;\n"
     "  }\n"
     "  r.x += a.x;\n",
     {{{{"u_w", {6, 1}}}, {{"a", {-1.125f, 1.75f, 0.125f, 0}}}, {4.125f, 0.125f, -1.125f, -3.875f}},
      {{{"u_w", {0.25f, -2}}}, {{"a", {1.5f, 0, 0, 0}}}, {0.625f, 0.125f, -1.125f, -3.875f}}}},
};

class DeadStartValueBesideCarriedLanes : public ::testing::TestWithParam<StartValueCase> {};

TEST_P(DeadStartValueBesideCarriedLanes, LoopStartsFromTheFoldedValue) {
  const StartValueCase& c = GetParam();
  ExpectColoursInEveryStage(kDeclarations, c.body, c.runs);
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, DeadStartValueBesideCarriedLanes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartValueCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vxtest
