// A vector or scalar constructed from a matrix (vec4(m2), vec3(m2),
// float(m3), vec4(x, m2)) takes the matrix's components column by column,
// as many as it still needs: every column it reaches, not the first alone.
// The matrix is read as the expression gives it: negated, at a run-time
// index, as a structure member, converted to integers or booleans; in both
// stages and both language versions (the non-square shapes in ES 3.00).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// u_m2: columns (1, 2), (3, 4); u_m3: (1, 2, 3), (4, 5, 6), (7, 8, 9);
// u_m4: (1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12), (13, 14, 15, 16);
// u_s.m: (5, 6), (7, 8).
const NamedValues kMatrices = {
    {"u_m2", {1, 2, 3, 4}},
    {"u_m3", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"u_m4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {"u_s.f", {0.25f}},
    {"u_s.m", {5, 6, 7, 8}},
};
const char kDeclarations[] =
    "struct S { float f; mat2 m; };\nuniform mat2 u_m2; uniform mat3 u_m3; uniform mat4 u_m4; uniform S u_s;\n";

// u_a: columns (1, 2, 3), (4, 5, 6) (mat2x3); u_b: (1, 2), (3, 4), (5, 6)
// (mat3x2); u_c: (1, 2), (3, 4), (5, 6), (7, 8) (mat4x2); u_d: (1, 2, 3, 4),
// (5, 6, 7, 8) (mat2x4).
const NamedValues kNonSquare = {
    {"u_a", {1, 2, 3, 4, 5, 6}},
    {"u_b", {1, 2, 3, 4, 5, 6}},
    {"u_c", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"u_d", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"b_m", {1, 2, 3, 4, 5, 6}},
};
const char kNonSquareDeclarations[] =
    "uniform mat2x3 u_a; uniform mat3x2 u_b; uniform mat4x2 u_c; uniform mat2x4 u_d;\n"
    "layout(std140) uniform UB { mat3x2 b_m; };\n";

struct VectorCase {
  const char* name;
  const char* body;
  Vec4 colour;
  bool es300Only = false;  // reads the ES 3.00 uniforms (non-square, a block)
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

class VectorFromMatrix : public ::testing::TestWithParam<VectorCase> {};

// a = (0.5, 2, 0, 0) in every case.
TEST_P(VectorFromMatrix, TakesTheColumnsInOrder) {
  const VectorCase& c = GetParam();
  std::string declarations = kDeclarations;
  NamedValues uniforms = kMatrices;
  if (c.es300Only) {
    declarations += kNonSquareDeclarations;
    uniforms.insert(kNonSquare.begin(), kNonSquare.end());
  }
  ExpectColoursInEveryStage(declarations, c.body, {{uniforms, {{"a", {0.5f, 2, 0, 0}}}, c.colour}},
                            c.es300Only ? kVersion300Stages : kEveryStage);
}

const VectorCase kCases[] = {
    {"Vec4FromMat2", "  r = vec4(u_m2);", {1, 2, 3, 4}},
    // (m[0][0], m[0][1], m[0][2], m[1][0])
    {"Vec4FromMat3", "  r = vec4(u_m3);", {1, 2, 3, 4}},
    {"Vec4FromMat4", "  r = vec4(u_m4);", {1, 2, 3, 4}},
    // The first three of (1, 2, 3, 4), then 9.0.
    {"Vec3FromMat2", "  r = vec4(vec3(u_m2), 9.0);", {1, 2, 3, 9}},
    // (1, 2) and u_m3[2].yz = (8, 9).
    {"Vec2FromMat3", "  r = vec4(vec2(u_m3), u_m3[2].yz);", {1, 2, 8, 9}},
    // m[0][0] of each: 1 and -1; then a.xy.
    {"ScalarFromMatrix", "  r = vec4(float(u_m3), float(-u_m4), a.xy);", {1, -1, 0.5f, 2}},
    // The matrix as the last argument, partly used: a.x then (1, 2, 3).
    {"AfterAScalar", "  r = vec4(a.x, u_m2);", {0.5f, 1, 2, 3}},
    // a.xy then the first column (1, 2) of u_m3.
    {"AfterTwoComponents", "  r = vec4(a.x, a.y, u_m3);", {0.5f, 2, 1, 2}},
    {"Negated", "  r = vec4(-u_m2);", {-1, -2, -3, -4}},
    {"NegatedTwice", "  r = vec4(-(-u_m3));", {1, 2, 3, 4}},
    // (1, 2, 3, 4) * 2 + (1, 2, 3, 4) + (0.5, 1, 2, 3)
    {"InArithmetic", "  r = vec4(u_m2) * a.y + vec4(u_m3) + vec4(a.x, u_m4);", {3.5f, 7, 11, 15}},
    // Columns (0.5, 2), (2, 0.5) built at run time.
    {"LocalMatrix", "  mat2 m = mat2(a.x, a.y, a.y, a.x);\n  r = vec4(m);", {0.5f, 2, 2, 0.5f}},
    // The columns of the product u_m2 * 2.0: (2, 4), (6, 8).
    {"ComputedMatrix", "  r = vec4(u_m2 * a.y);", {2, 4, 6, 8}},
    {"ConstantMatrix", "  r = vec4(mat2(1.0, 2.0, 3.0, 4.0));", {1, 2, 3, 4}},
    {"StructMember", "  r = vec4(u_s.m);", {5, 6, 7, 8}},
    // u_m2 * 1.5 has columns (1.5, 3), (4.5, 6): truncated (1, 3, 4, 6).
    {"IntegerVector", "  r = vec4(ivec4(u_m2 * 1.5));", {1, 3, 4, 6}},
    // u_m2 - identity: columns (0, 2), (3, 3).
    {"BooleanVector", "  r = vec4(bvec4(u_m2 - mat2(1.0)));", {0, 1, 1, 1}},
    // (1, 2) of u_m3 and (1, 2) of u_m2 as integers.
    {"IntegerPair", "  ivec2 i = ivec2(u_m2);\n  r = vec4(vec2(u_m3), vec2(i));", {1, 2, 1, 2}},
    // The non-square shapes and a block member, ES 3.00 only.
    {"Vec4FromMat2x3", "  r = vec4(u_a);", {1, 2, 3, 4}, true},
    {"Vec4FromMat3x2", "  r = vec4(u_b);", {1, 2, 3, 4}, true},
    {"Vec4FromMat4x2", "  r = vec4(u_c);", {1, 2, 3, 4}, true},
    {"Vec4FromMat2x4", "  r = vec4(u_d);", {1, 2, 3, 4}, true},
    // (1, 2, 3) then a.y.
    {"Vec3FromMat3x2", "  r = vec4(vec3(u_b), a.y);", {1, 2, 3, 2}, true},
    // a.x then (1, 2, 3) of the two-row columns.
    {"AfterAScalarTwoRows", "  r = vec4(a.x, u_c);", {0.5f, 1, 2, 3}, true},
    {"NegatedMat2x3", "  r = vec4(-u_a);", {-1, -2, -3, -4}, true},
    {"UnsignedVector", "  r = vec4(uvec4(u_a));", {1, 2, 3, 4}, true},
    {"IntegerVectorOfNegated", "  r = vec4(ivec3(-u_b), 0.0);", {-1, -2, -3, 0}, true},
    {"UniformBlockMember", "  r = vec4(b_m);", {1, 2, 3, 4}, true},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, VectorFromMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VectorCase>& info) { return info.param.name; });

// u_ms[0] has columns (1, 2), (3, 4), u_ms[1] columns (5, 6), (7, 8);
// u_ns[0] columns (1, 2, 3), (4, 5, 6), (7, 8, 9), u_ns[1] columns (10, 11,
// 12), (13, 14, 15), (16, 17, 18).
const NamedValues kArrays = {
    {"u_ms", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"u_ns", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
};
const char kArrayDeclarations[] = "uniform mat2 u_ms[2]; uniform mat3 u_ns[2]; uniform int u_k;\n";

class VectorFromMatrixAtARunTimeIndex : public ::testing::TestWithParam<IndexedBodyCase> {};

TEST_P(VectorFromMatrixAtARunTimeIndex, ReadsTheElementChosen) { ExpectColoursAtBothIndices(GetParam()); }

const IndexedBodyCase kIndexedCases[] = {
    {"Vec4FromMat2", kArrayDeclarations, "  r = vec4(u_ms[u_k]);", kArrays, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    {"Vec4FromMat3", kArrayDeclarations, "  r = vec4(u_ns[u_k]);", kArrays, {{1, 2, 3, 4}, {10, 11, 12, 13}}},
    {"Negated", kArrayDeclarations, "  r = vec4(-u_ms[u_k]);", kArrays, {{-1, -2, -3, -4}, {-5, -6, -7, -8}}},
    {"AfterAScalar", kArrayDeclarations, "  r = vec4(0.5, u_ns[u_k]);", kArrays, {{0.5f, 1, 2, 3}, {0.5f, 10, 11, 12}}},
    {"Vec3", kArrayDeclarations, "  r = vec4(vec3(u_ms[u_k]), 1.0);", kArrays, {{1, 2, 3, 1}, {5, 6, 7, 1}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, VectorFromMatrixAtARunTimeIndex, ::testing::ValuesIn(kIndexedCases),
                         [](const ::testing::TestParamInfo<IndexedBodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
