// An element of a local array written whole at a run-time index, where it
// spans several registers: a structure (its members one register or more
// each), a structure's matrix member and a matrix. Every register of the
// element is written at the index, each at its own offset from the
// element's first, and the other element keeps its values.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

using ElementCase = IndexedBodyCase;

class RunTimeElementWrittenWhole : public ::testing::TestWithParam<ElementCase> {};

TEST_P(RunTimeElementWrittenWhole, WritesEveryRegisterOfTheElement) { ExpectColoursAtBothIndices(GetParam()); }

const char kStructure[] = "struct S { float a; vec2 b; mat2 m; };\nuniform int u_k;\n";
// Element 0: a = 1, b = (2, 3), m columns (4, 5), (6, 7); element 1 ten
// times that.
#define VX_FILL_S                                                        \
  "  S s[2];\n"                                                          \
  "  s[0] = S(1.0, vec2(2.0, 3.0), mat2(4.0, 5.0, 6.0, 7.0));\n"         \
  "  s[1] = S(10.0, vec2(20.0, 30.0), mat2(40.0, 50.0, 60.0, 70.0));\n"
// s[0].a + s[1].m[1][1], s[0].b.y + s[1].b.x, s[1].a + s[0].m[0][1],
// s[0].m[1][0] + s[1].m[0][0]
#define VX_READ_S \
  "  r = vec4(s[0].a + s[1].m[1][1], s[0].b.y + s[1].b.x, s[1].a + s[0].m[0][1], s[0].m[1][0] + s[1].m[0][0]);"

const char kMixed[] = "struct P { int n; vec3 w; bool b; };\nuniform int u_k;\n";
// float(p[1].n), p[1].w.y, p[1].b as 1 or 0, p[0].w.z where p[0].b holds
// and float(p[0].n) where not.
#define VX_READ_P "  r = vec4(float(p[1].n), p[1].w.y, p[1].b ? 1.0 : 0.0, p[0].b ? p[0].w.z : float(p[0].n));"

// The new element is 7, (8, 9, 10), true over 1, (2, 2, 2), false and
// 3, (4, 5, 6), false: at u_k = 0 p[0] is new, (3, 5, 0, 10); at u_k = 1
// p[1] is new, (7, 9, 1, 1).
const Vec4 kMixedColours[2] = {{3, 5, 0, 10}, {7, 9, 1, 1}};

const ElementCase kCases[] = {
    // The element written is -1, (-2, -3), (-4, -5), (-6, -7).
    // u_k = 0: -1 + 70, -3 + 20, 10 - 5, -6 + 40; u_k = 1: 1 - 7, 3 - 2,
    // -1 + 5, 6 - 4.
    {"Structure", kStructure,
     VX_FILL_S "  s[u_k] = S(-1.0, vec2(-2.0, -3.0), mat2(-4.0, -5.0, -6.0, -7.0));\n" VX_READ_S,
     {},
     {{69, 17, 5, 34}, {-6, 1, 4, 2}}},
    // The same element copied from a variable.
    {"StructureFromAVariable", kStructure,
     VX_FILL_S "  S t = S(-1.0, vec2(-2.0, -3.0), mat2(-4.0, -5.0, -6.0, -7.0));\n  s[u_k] = t;\n" VX_READ_S,
     {},
     {{69, 17, 5, 34}, {-6, 1, 4, 2}}},
    // Only the matrix member: u_k = 0: 1 + 70, 3 + 20, 10 - 5, -6 + 40;
    // u_k = 1: 1 - 7, 3 + 20, 10 + 5, 6 - 4.
    {"MatrixMemberOfAStructure", kStructure,
     VX_FILL_S "  s[u_k].m = mat2(-4.0, -5.0, -6.0, -7.0);\n" VX_READ_S,
     {},
     {{71, 23, 5, 34}, {-6, 23, 15, 2}}},
    // Integer, vector and boolean members.
    {"StructureOfMixedMembers", kMixed,
     "  P p[2];\n  p[0] = P(1, vec3(2.0), false);\n  p[1] = P(3, vec3(4.0, 5.0, 6.0), false);\n"
     "  p[u_k] = P(7, vec3(8.0, 9.0, 10.0), true);\n" VX_READ_P,
     {},
     {kMixedColours[0], kMixedColours[1]}},
    // Columns (1, 2), (3, 4) and (5, 6), (7, 8); the one written (-1, -2),
    // (-3, -4). lm[0][1], lm[1][1].
    {"Matrix", "uniform int u_k;\n",
     "  mat2 lm[2];\n  lm[0] = mat2(1.0, 2.0, 3.0, 4.0);\n  lm[1] = mat2(5.0, 6.0, 7.0, 8.0);\n"
     "  lm[u_k] = mat2(-1.0, -2.0, -3.0, -4.0);\n  r = vec4(lm[0][1], lm[1][1]);",
     {},
     {{-3, -4, 7, 8}, {3, 4, -3, -4}}},
    // The array filled by an array constructor, the element copied from a
    // variable of the structure.
    {"StructureInAnArrayBuiltByItsConstructor", kMixed,
     "  P p[2] = P[2](P(1, vec3(2.0), false), P(3, vec3(4.0, 5.0, 6.0), false));\n"
     "  P q = P(7, vec3(8.0, 9.0, 10.0), true);\n  p[u_k] = q;\n" VX_READ_P,
     {},
     {kMixedColours[0], kMixedColours[1]},
     &kVersion300Stages},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, RunTimeElementWrittenWhole, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ElementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
