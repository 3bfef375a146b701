// determinant and inverse of a mediump matrix whose value is kept at highp
// (a uniform): the computation reads every column of the matrix in its own
// precision, as the same code at highp does. All values are exact in half
// precision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct MatrixCase {
  const char* name;
  const char* body;
  Vec4 colour;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

class MediumPrecisionMatrixBuiltin : public ::testing::TestWithParam<MatrixCase> {};

const char kDeclarations[] =
    "precision mediump float;\n"
    "uniform mediump mat2 u_m2; uniform mediump mat2 u_d2; uniform mediump mat3 u_m3; uniform mediump mat3 u_d3;\n"
    "uniform mediump mat4 u_m4;\n";

// u_m2: columns (0.75, 1), (0.5, 0.25); u_d2 = diag(2, 4); u_m3 = diag(2, 3,
// 0.5); u_d3 = diag(2, 4, 0.5); u_m4 = diag(2, 4, 0.5, 0.25) with 1 at row 0
// of column 3.
const NamedValues kMatrices = {
    {"u_m2", {0.75f, 1, 0.5f, 0.25f}},
    {"u_d2", {2, 0, 0, 4}},
    {"u_m3", {2, 0, 0, 0, 3, 0, 0, 0, 0.5f}},
    {"u_d3", {2, 0, 0, 0, 4, 0, 0, 0, 0.5f}},
    {"u_m4", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 1, 0, 0, 0.25f}},
};

TEST_P(MediumPrecisionMatrixBuiltin, ReadsEveryColumn) {
  ExpectColoursInEveryStage(kDeclarations, GetParam().body,
                            {{kMatrices, {{"a", {0, 0, 0, 0}}}, GetParam().colour}}, kVersion300Stages);
}

const MatrixCase kCases[] = {
    // 0.75 * 0.25 - 0.5 * 1 = -0.3125; 2 * 3 * 0.5 = 3; an upper triangular
    // matrix's determinant is its diagonal's product, 1.
    {"Determinants",
     "  mediump float d2 = determinant(u_m2);\n"
     "  mediump float d3 = determinant(u_m3);\n"
     "  mediump float d4 = determinant(u_m4);\n"
     "  r = vec4(d2, d3, d4, determinant(u_d2));",
     {-0.3125f, 3, 1, 8}},
    {"InverseOfADiagonalMat2",
     "  mediump mat2 i = inverse(u_d2);\n"
     "  r = vec4(i[0], i[1]);",
     {0.5f, 0, 0, 0.25f}},
    // The inverse of a diagonal matrix times the matrix.
    {"InverseTimesTheMatrix",
     "  mediump mat2 p = inverse(u_d2) * u_d2;\n"
     "  r = vec4(p[0], p[1]);",
     {1, 0, 0, 1}},
    {"InverseOfAMat3",
     "  mediump mat3 i = inverse(u_d3);\n"
     "  r = vec4(i[0].x, i[1].y, i[2].z, i[0].y + i[2].x);",
     {0.5f, 0.25f, 2, 0}},
    // Column 3 of the inverse of the upper triangular u_m4: -1 / (2 * 0.25)
    // = -2 in row 0 and 1 / 0.25 = 4 in row 3.
    {"InverseOfAMat4",
     "  mediump mat4 i = inverse(u_m4);\n"
     "  r = vec4(i[0].x, i[1].y, i[3].x, i[3].w);",
     {0.5f, 0.25f, -2, 4}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, MediumPrecisionMatrixBuiltin, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
