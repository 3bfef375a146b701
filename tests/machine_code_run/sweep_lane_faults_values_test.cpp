// Built-ins that fold a whole boolean vector (all, any) of a swizzle with
// repeated components: the fold reads every component the swizzle selects,
// also where the swizzle selects more components than its vector holds
// (all(b2.xxy) folds three values, all(b3.xyxz) four).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct FoldCase {
  const char* name;
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldOfRepeatedSwizzle : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldOfRepeatedSwizzle, ReadsEverySelectedComponent) {
  ExpectColoursInEveryStage("uniform bvec2 u_b;\nuniform bvec3 u_c;\n", GetParam().body, GetParam().runs);
}

ColourRun With(Vec4 b, Vec4 c, Vec4 colour) {
  return {{{"u_b", {b[0], b[1]}}, {"u_c", {c[0], c[1], c[2]}}}, {{"a", {0, 0, 0, 0}}}, colour};
}

const FoldCase kCases[] = {
    // u_b = (true, false): xxy = (t, t, f), yyx = (f, f, t), yyyx = (f, f, f, t).
    // u_c = (true, true, false): xyxz = (t, t, t, f).
    {"InConditionalExpressions",
     "  r = vec4(all(u_b.xxy) ? 1.0 : 0.5, any(u_b.yyx) ? 1.0 : 0.5,\n"
     "           all(u_c.xyxz) ? 1.0 : 0.5, any(u_b.yyyx) ? 1.0 : 0.5);",
     {
         With({1, 0, 0, 0}, {1, 1, 0, 0}, {0.5f, 1, 0.5f, 1}),
         // u_b = (false, true): xxy = (f, f, t), yyx = (t, t, f);
         // u_c = (false, true, true): xyxz = (f, t, f, t).
         With({0, 1, 0, 0}, {0, 1, 1, 0}, {0.5f, 1, 0.5f, 1}),
         With({1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}),
         With({0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}),
     }},
    {"InIfConditions",
     "  r = vec4(0.25);\n"
     "  if (all(u_b.xxy)) r.x = 2.0;\n"
     "  if (!any(u_b.yyx)) r.y = 3.0;\n"
     "  if (all(u_c.zzxy)) r.z = 4.0;\n"
     "  if (any(u_c.xxxz)) r.w = 5.0;",
     {
         // zzxy of (t, t, f) = (f, f, t, t); xxxz = (t, t, t, f).
         With({1, 0, 0, 0}, {1, 1, 0, 0}, {0.25f, 0.25f, 0.25f, 5}),
         // u_b = (true, true); u_c = (false, true, true): zzxy = (t, t, f, t),
         // xxxz = (f, f, f, t).
         With({1, 1, 0, 0}, {0, 1, 1, 0}, {2, 0.25f, 0.25f, 5}),
         // u_c = (true, false, true): zzxy = (t, t, t, f), xxxz = (t, t, t, t).
         With({0, 1, 0, 0}, {1, 0, 1, 0}, {0.25f, 0.25f, 0.25f, 5}),
         With({0, 0, 0, 0}, {1, 1, 1, 0}, {0.25f, 3, 4, 5}),
     }},
    // Stored in booleans, then read back.
    {"IntoBooleans",
     "  bool p = any(u_b.yyx);\n"
     "  bool q = all(u_c.xxyz);\n"
     "  r = vec4(p ? 1.0 : 0.0, q ? 1.0 : 0.0, 0.0, 1.0);",
     {
         // yyx of (t, f) = (f, f, t); xxyz of (t, t, f) = (t, t, t, f).
         With({1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 1}),
         // yyx of (f, f) = (f, f, f); xxyz of (t, t, t) = (t, t, t, t).
         With({0, 0, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 1}),
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FoldOfRepeatedSwizzle, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace vxtest
