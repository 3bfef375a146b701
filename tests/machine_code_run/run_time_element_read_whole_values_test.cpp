// An element of a local array read at a run-time index whole, where it spans
// several registers: a matrix, a structure and a structure's matrix member.
// Every register of the element is read at the index, not only its first.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

using ElementCase = IndexedBodyCase;

class RunTimeElementReadWhole : public ::testing::TestWithParam<ElementCase> {};

TEST_P(RunTimeElementReadWhole, ReadsEveryRegisterOfTheElement) { ExpectColoursAtBothIndices(GetParam()); }

const char kStructure[] = "struct S { float a; vec2 b; mat2 m; };\nuniform int u_k;\n";

const ElementCase kCases[] = {
    // Columns (1, 2), (3, 4) and (5, 6), (7, 8).
    {"Matrix", "uniform mat2 u_m[2]; uniform int u_k;\n",
     "  mat2 lm[2];\n  lm[0] = u_m[0];\n  lm[1] = u_m[1];\n"
     "  mat2 x = lm[u_k];\n  r = vec4(x[0], x[1]);",
     {{"u_m", {1, 2, 3, 4, 5, 6, 7, 8}}},
     {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    // Element 0: a = 1, b = (2, 3), m columns (4, 5), (6, 7); element 1
    // ten times that. t.a + t.m[1][1], t.b.y, t.b.x + t.m[1][0], t.m[0][1].
    {"Structure", kStructure,
     "  S s[2];\n"
     "  s[0] = S(1.0, vec2(2.0, 3.0), mat2(4.0, 5.0, 6.0, 7.0));\n"
     "  s[1] = S(10.0, vec2(20.0, 30.0), mat2(40.0, 50.0, 60.0, 70.0));\n"
     "  S t;\n  t = S(0.0, vec2(0.0), mat2(0.0));\n"
     "  t = s[u_k];\n  r = vec4(t.a + t.m[1][1], t.b.y, t.b.x + t.m[1][0], t.m[0][1]);",
     {},
     {{8, 3, 8, 5}, {80, 30, 80, 50}}},
    {"MatrixMemberOfAStructure", kStructure,
     "  S s[2];\n"
     "  s[0] = S(1.0, vec2(2.0, 3.0), mat2(4.0, 5.0, 6.0, 7.0));\n"
     "  s[1] = S(10.0, vec2(20.0, 30.0), mat2(40.0, 50.0, 60.0, 70.0));\n"
     "  mat2 mm = s[u_k].m;\n  r = vec4(mm[0], mm[1]);",
     {},
     {{4, 5, 6, 7}, {40, 50, 60, 70}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, RunTimeElementReadWhole, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ElementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
