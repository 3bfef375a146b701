// A matrix constructed from a matrix (mat2(m3), mat3(m2)) copies the
// overlapping part and takes the rest from the identity. The source is read
// as the expression gives it: negated (mat2(-m)) and at a run-time index
// (mat2(u_ms[k])) too, in both stages and both language versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// Columns (1, 2, 3), (4, 5, 6), (7, 8, 9); columns (0.5, -1.5), (2, 3).
const NamedValues kMatrices = {
    {"u_m3", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"u_m2", {0.5f, -1.5f, 2, 3}},
};

struct MatrixCase {
  const char* name;
  const char* body;
  Vec4 colour;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

class MatrixFromMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixFromMatrix, ReadsTheSourceAsGiven) {
  ExpectColoursInEveryStage("uniform mat3 u_m3; uniform mat2 u_m2;\n", GetParam().body,
                            {{kMatrices, {{"a", {0.5f, 2, 0, 0}}}, GetParam().colour}});
}

const MatrixCase kCases[] = {
    // The upper left 2x2 of u_m3: columns (1, 2), (4, 5).
    {"Narrowed", "  mat2 m = mat2(u_m3);\n  r = vec4(m[0], m[1]);", {1, 2, 4, 5}},
    {"NarrowedNegated", "  mat2 m = mat2(-u_m3);\n  r = vec4(m[0], m[1]);", {-1, -2, -4, -5}},
    {"NarrowedNegatedTwice", "  mat2 m = mat2(-(-u_m3));\n  r = vec4(m[0], m[1]);", {1, 2, 4, 5}},
    // -u_m2 above, 1.0 on the rest of the diagonal, 0.0 elsewhere: columns
    // (-0.5, 1.5, 0), (-2, -3, 0), (0, 0, 1).
    {"WidenedNegated", "  mat3 m = mat3(-u_m2);\n  r = vec4(m[0].yz, m[1].x, m[2].z);", {1.5f, 0, -2, 1}},
    // The negated copy used in arithmetic: (-1, -2) * 0.5 + (-4, -5) * 2 =
    // (-8.5, -11); a + the copy's first column: (-0.5, 0).
    {"NegatedCopyInAProduct", "  mat2 m = mat2(-u_m3);\n  r = vec4(m * a.xy, a.xy + m[0]);", {-8.5f, -11, -0.5f, 0}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, MatrixFromMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) { return info.param.name; });

// u_ms[0] has columns (1, 2, 3), (4, 5, 6), (7, 8, 9); u_ms[1] columns
// (10, 11, 12), (13, 14, 15), (16, 17, 18).
const NamedValues kMatrixArray = {{"u_ms", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}};

class MatrixFromMatrixAtARunTimeIndex : public ::testing::TestWithParam<IndexedBodyCase> {};

TEST_P(MatrixFromMatrixAtARunTimeIndex, ReadsTheElementChosen) { ExpectColoursAtBothIndices(GetParam()); }

const IndexedBodyCase kIndexedCases[] = {
    {"Narrowed", "uniform mat3 u_ms[2]; uniform int u_k;\n", "  mat2 m = mat2(u_ms[u_k]);\n  r = vec4(m[0], m[1]);",
     kMatrixArray, {{1, 2, 4, 5}, {10, 11, 13, 14}}},
    {"NarrowedNegated", "uniform mat3 u_ms[2]; uniform int u_k;\n", "  mat2 m = mat2(-u_ms[u_k]);\n  r = vec4(m[0], m[1]);",
     kMatrixArray, {{-1, -2, -4, -5}, {-10, -11, -13, -14}}},
    // The sweep's shape: a mat2x3 element of a uniform array, negated, made
    // a mat2 (its upper 2x2 negated: columns (0.625, 2.875), (1.875,
    // -0.375)), with the element at u_k for comparison (u_0[1] has columns
    // (1.125, -1.25, ..), (1.375, 2.375, ..)).
    {"SweepShapeMat2x3Element", "uniform mat2x3 u_0[3]; uniform int u_k;\n",
     "  mat2 m = mat2((-(u_0[0])));\n  mat2 n = mat2(u_0[u_k + 1]);\n  r = vec4(m[0], m[1]) + vec4(n[1], n[0]);",
     {{"u_0", {-0.625f, -2.875f, -0.125f, -1.875f, 0.375f, 2.5f, 1.125f, -1.25f, 2.125f, 1.375f, 2.375f, -2, 1.25f,
               1.875f, -2.875f, -2.375f, 2.25f, 1.5f}}},
     // u_k = 0: (0.625, 2.875, 1.875, -0.375) + (1.375, 2.375, 1.125, -1.25);
     // u_k = 1: the same m plus u_0[2]'s (-2.375, 2.25, 1.25, 1.875)
     {{2, 5.25f, 3, -1.625f}, {-1.75f, 5.125f, 3.125f, 1.5f}},
     &kVersion300Stages},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, MatrixFromMatrixAtARunTimeIndex, ::testing::ValuesIn(kIndexedCases),
                         [](const ::testing::TestParamInfo<IndexedBodyCase>& info) { return info.param.name; });

// The inverse of a mat2, and a negated matrix of more columns than rows,
// widened (the rest from the identity), as a row vector's factor: u_n has columns (2, 0), (1, 4), determinant 8.
// inverse(u_n) has columns (0.5, 0), (-0.125, 0.25); inverse(transpose(u_n))
// columns (0.5, -0.125), (0, 0.25).
const NamedValues kInverted = {{"u_n", {2, 0, 1, 4}}};

class WidenedMatrixFromAMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(WidenedMatrixFromAMatrix, TakesTheSourcesColumnsAndTheIdentity) {
  ExpectColoursInEveryStage("uniform mat2 u_n;\n", GetParam().body,
                            {{kInverted, {{"a", {1, 2, 3, 4}}}, GetParam().colour}}, kVersion300Stages);
}

const MatrixCase kInverseCases[] = {
    // (1, 2, 3, 4) against the columns: 1 * 0.5 + 2 * -0.125 = 0.25,
    // 2 * 0.25 = 0.5, then 3 and 4 from the identity.
    {"OfTheTranspose", "  r = a * mat4(inverse(transpose(u_n)));", {0.25f, 0.5f, 3, 4}},
    // 1 * 0.5 = 0.5, 1 * -0.125 + 2 * 0.25 = 0.375.
    {"Plain", "  r = a * mat4(inverse(u_n));", {0.5f, 0.375f, 3, 4}},
    {"InPlace", "  r = a;\n  r *= mat4(inverse(transpose(u_n)));", {0.25f, 0.5f, 3, 4}},
    {"Columns", "  mat2 m = inverse(transpose(u_n));\n  r = vec4(m[0], m[1]);", {0.5f, -0.125f, 0, 0.25f}},
    // A negated source with more columns than rows: the identity's 1.0 in
    // the rows it lacks stays 1.0. mat4x2(2.0) negated is -2 on its diagonal,
    // so a * mat4(..) = (1 * -2, 2 * -2, 3, 4).
    {"NegatedWiderSource", "  r = a * mat4(-(mat4x2(u_n[0].x)));", {-2, -4, 3, 4}},
    // mat3x2 columns (2, 1), (2, 4), (3, 5) negated; mat3's column 2 is
    // (-3, -5, 1), and its column 1 has y = -4.
    {"NegatedWiderSourceColumn",
     "  mat3 m = mat3(-mat3x2(u_n[0].x, 1.0, 2.0, u_n[1].y, 3.0, 5.0));\n  r = vec4(m[2], m[1].y);", {-3, -5, 1, -4}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, WidenedMatrixFromAMatrix, ::testing::ValuesIn(kInverseCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
