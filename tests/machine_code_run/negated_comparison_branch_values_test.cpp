// A negated comparison that decides a branch: `if (!(x < y))`, the same in a
// conditional expression, inside && and ||, and as the break of a loop. The
// logical not of a comparison reads its truth value inverted (1 - t), which
// is a logical not only of that 0/1 value, never of the difference the
// comparison was computed from: every operator must take the branch the
// source says, in both stages and both language versions. Branches write 2.0
// when taken and 3.0 otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct NegatedCase {
  const char* name;
  // Statements computing vec4 r from the vector a.
  const char* body;
  std::vector<ColourRun> runs;
  const std::vector<ProgramStage>* stages = &kEveryStage;
};

void PrintTo(const NegatedCase& c, std::ostream* os) { *os << c.name; }

class NegatedComparisonBranch : public ::testing::TestWithParam<NegatedCase> {};

TEST_P(NegatedComparisonBranch, TakesTheBranchTheSourceSays) {
  ExpectColoursInEveryStage("", GetParam().body, GetParam().runs, *GetParam().stages);
}

// a.x against a.y: greater, smaller and equal.
ColourRun Run(float x, float y, float z, Vec4 colour) { return {{}, {{"a", {x, y, z, 0.0f}}}, colour}; }

const NegatedCase kCases[] = {
    {"RelationalOperatorsInIf",
     "  if (!(a.x < a.y)) r.x = 2.0; else r.x = 3.0;\n"
     "  if (!(a.x <= a.y)) r.y = 2.0; else r.y = 3.0;\n"
     "  if (!(a.x > a.y)) r.z = 2.0; else r.z = 3.0;\n"
     "  if (!(a.x >= a.y)) r.w = 2.0; else r.w = 3.0;",
     {
         // 1.75 < 1.25 and <= are false, > and >= true: the negations the other way.
         Run(1.75f, 1.25f, 0.0f, {2, 2, 3, 3}),
         Run(1.25f, 1.75f, 0.0f, {3, 3, 2, 2}),
         // Equal: < and > false, <= and >= true.
         Run(1.5f, 1.5f, 0.0f, {2, 3, 2, 3}),
     }},
    {"EqualityInIfAndConditionalExpressions",
     "  if (!(a.x == a.y)) r.x = 2.0; else r.x = 3.0;\n"
     "  if (!(a.x != a.y)) r.y = 2.0; else r.y = 3.0;\n"
     "  r.z = !(a.x != a.y) ? 2.0 : 3.0;\n"
     "  r.w = !(a.x < a.y) ? 2.0 : 3.0;",
     {
         Run(1.75f, 1.25f, 0.0f, {2, 3, 3, 2}),
         Run(1.5f, 1.5f, 0.0f, {3, 2, 2, 2}),
         Run(1.25f, 1.75f, 0.0f, {2, 3, 3, 3}),
     }},
    {"NestedInAndAndOr",
     "  r = vec4(3.0);\n"
     "  if (!(a.x < a.y) && a.z > 0.0) r.x = 2.0;\n"
     "  if (a.z < 0.0 || !(a.x == a.y)) r.y = 2.0;\n"
     "  if (!(a.x < a.y) && !(a.x > a.y)) r.z = 2.0;\n"
     "  if (!(!(a.x < a.y))) r.w = 2.0;",
     {
         // x: true && true; y: false || true; z: true && false; w: false.
         Run(1.75f, 1.25f, 1.0f, {2, 2, 3, 3}),
         // x: true && true; y: false || false; z: true && true; w: false.
         Run(1.5f, 1.5f, 1.0f, {2, 3, 2, 3}),
         // x: false; y: true (a.z < 0); z: false; w: true.
         Run(1.25f, 1.75f, -1.0f, {3, 2, 3, 2}),
     }},
    // The loop leaves at the first k not below a.x, and the count of the
    // second loop stops at the first k above a.y.
    {"LoopBreaks",
     "  float n = 0.0;\n"
     "  for (int k = 0; k < 8; k++) { if (!(float(k) < a.x)) break; n += 1.0; }\n"
     "  float m = 0.0;\n"
     "  for (int k = 0; k < 8; k++) { if (!(float(k) <= a.y)) break; m += 1.0; }\n"
     "  r = vec4(n, m, !(n == m) ? 2.0 : 3.0, 1.0);",
     {
         // k = 0, 1 are below 1.75 and not above 1.25 only k = 0, 1.
         Run(1.75f, 1.25f, 0.0f, {2, 2, 3, 1}),
         // Below 3.5: k = 0-3; not above 1.0: k = 0, 1.
         Run(3.5f, 1.0f, 0.0f, {4, 2, 2, 1}),
         Run(0.0f, -1.0f, 0.0f, {0, 0, 3, 1}),
     }},
    // The negated comparison as the loop's own condition.
    {"LoopConditions",
     "  float n = 0.0;\n"
     "  while (!(n >= a.x)) n += 1.0;\n"
     "  float m = 0.0;\n"
     "  do { m += 0.5; } while (!(m > a.y));\n"
     "  r = vec4(n, m, 1.0, 1.0);",
     {
         // n counts up to the first whole number at or above a.x; m in
         // halves to the first value above a.y.
         Run(1.75f, 1.25f, 0.0f, {2, 1.5f, 1, 1}),
         Run(3.0f, 2.0f, 0.0f, {3, 2.5f, 1, 1}),
         Run(-1.0f, -1.0f, 0.0f, {0, 0.5f, 1, 1}),
     },
     &kVersion300Stages},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, NegatedComparisonBranch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NegatedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
