// A matrix picked from an array by a run-time index: a row vector times it
// takes the columns of the element the index names, for uniform arrays, a
// matrix member of an array of structures, a uniform block's array and a
// local array; the column vector product beside it shows the same element.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

using ProductCase = IndexedBodyCase;

class RowVectorTimesIndexedMatrix : public ::testing::TestWithParam<ProductCase> {};

TEST_P(RowVectorTimesIndexedMatrix, UsesTheIndexedElement) { ExpectColoursAtBothIndices(GetParam()); }

// Element 0 has the columns (1, 2), (3, 4), element 1 (5, 6), (7, 8).
const NamedValues kMat2Array = {{"u_v", {1, 2}}, {"u_m", {1, 2, 3, 4, 5, 6, 7, 8}}};

const ProductCase kCases[] = {
    // (1, 2) * element: (1 + 4, 3 + 8) and (5 + 12, 7 + 16); the element
    // times (1, 2): (1 + 6, 2 + 8) and (5 + 14, 6 + 16).
    {"Mat2Array", "uniform vec2 u_v; uniform mat2 u_m[2]; uniform int u_k;\n",
     "  r = vec4(u_v * u_m[u_k], (u_m[u_k] * u_v).x, 1.0);", kMat2Array, {{5, 11, 7, 1}, {17, 23, 19, 1}}},
    // Element 1 has the columns (1, 0, 2), (0, 1, 0), (3, 0, 1):
    // (1, 2, 3) * element 1 = (1 + 6, 2, 3 + 3); element 0 is the identity.
    {"Mat3Array", "uniform vec3 u_v; uniform mat3 u_m[2]; uniform int u_k;\n",
     "  r = vec4(u_v * u_m[u_k], 1.0);",
     {{"u_v", {1, 2, 3}}, {"u_m", {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 2, 0, 1, 0, 3, 0, 1}}},
     {{1, 2, 3, 1}, {7, 2, 6, 1}}},
    {"MatrixMemberOfAStructureArray",
     "struct L { float s; mat2 m; };\nuniform vec2 u_v; uniform L u_l[2]; uniform int u_k;\n",
     "  r = vec4(u_v * u_l[u_k].m, u_l[u_k].s, 1.0);",
     {{"u_v", {1, 2}},
      {"u_l[0].s", {0.5f}},
      {"u_l[0].m", {1, 2, 3, 4}},
      {"u_l[1].s", {0.25f}},
      {"u_l[1].m", {5, 6, 7, 8}}},
     {{5, 11, 0.5f, 1}, {17, 23, 0.25f, 1}}},
    {"UniformBlockArray", "uniform vec2 u_v; uniform int u_k; uniform B { mat2 bm[2]; } blk;\n",
     "  r = vec4(u_v * blk.bm[u_k], (blk.bm[u_k] * u_v).y, 1.0);",
     {{"u_v", {1, 2}}, {"B.bm", {1, 2, 3, 4, 5, 6, 7, 8}}}, {{5, 11, 10, 1}, {17, 23, 22, 1}}, &kVersion300Stages},
    // A local copy of the array, read at the index: both products and the
    // element copied whole (its columns (1, 2), (3, 4) or (5, 6), (7, 8)).
    {"LocalArrayProducts", "uniform vec2 u_v; uniform mat2 u_m[2]; uniform int u_k;\n",
     "  mat2 lm[2];\n  lm[0] = u_m[0];\n  lm[1] = u_m[1];\n"
     "  r = vec4(u_v * lm[u_k], lm[u_k] * u_v);",
     kMat2Array, {{5, 11, 7, 10}, {17, 23, 19, 22}}},
    // The same product inside a longer expression.
    {"ProductInAnExpression", "uniform vec2 u_v; uniform mat2 u_m[2]; uniform int u_k;\n",
     "  vec2 p = u_v * u_m[u_k] - vec2(1.0);\n  r = vec4(p * 0.5, u_v * u_m[1 - u_k]);", kMat2Array,
     {{2, 5, 17, 23}, {8, 11, 5, 11}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, RowVectorTimesIndexedMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
