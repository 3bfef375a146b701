// Constructs the random program sweep found computing wrong values: a
// matrix built from an element picked at run time, a row vector times a
// matrix member of a structure, run-time indexes into a structure's matrix
// member, and a run-time element of a constructed matrix read by a branch.
// Each row runs with u_k = 0 and u_k = 1.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

class SweepTranslatorFaults : public ::testing::TestWithParam<IndexedBodyCase> {};

TEST_P(SweepTranslatorFaults, ComputesTheSourceValues) { ExpectColoursAtBothIndices(GetParam()); }

const char kStruct[] = "struct S { float x; vec2 y; mat2 m; };\n";

// u_1[0].m has the columns (-1.625, -2), (2.25, 0); u_1[1].m the columns
// (0.5, 0.75), (1.25, -3).
const NamedValues kUniformStructs = {
    {"u_1[0].x", {1}}, {"u_1[0].y", {2, 3}}, {"u_1[0].m", {-1.625f, -2, 2.25f, 0}},
    {"u_1[1].x", {4}}, {"u_1[1].y", {5, 6}}, {"u_1[1].m", {0.5f, 0.75f, 1.25f, -3}}};

const IndexedBodyCase kCases[] = {
    // The mat3's columns are (0.125, -0.75, 1.5), (2.125, 0.5, -1.125),
    // (-1.25, -2.5, 1.875): element [k][k] is 0.125 or 0.5, and a mat2
    // built from one scalar is that scalar on the diagonal.
    {"DiagonalMatrixFromARunTimeElement", "uniform int u_k;\n",
     "  mat2 o = mat2(mat3(0.125, -0.75, 1.5, 2.125, 0.5, -1.125, -1.25, -2.5, 1.875)[u_k][u_k]);\n"
     "  r = vec4(o[0], o[1]);",
     {}, {{0.125f, 0, 0, 0.125f}, {0.5f, 0, 0, 0.5f}}},
    // The same element of a named matrix, into a mat3.
    {"Mat3FromARunTimeElementOfALocal", "uniform int u_k;\n",
     "  mat2 m = mat2(1.5, -2.0, 0.25, 3.0);\n  mat3 o = mat3(m[1 - u_k][u_k]);\n"
     "  r = vec4(o[0].x, o[1].y, o[2].z, o[0].y + o[2].x);",
     {}, {{0.25f, 0.25f, 0.25f, 0}, {-2, -2, -2, 0}}},
    // v is (0.5, 1.5, 2.5, 3.5). A component picked at run time as one
    // argument among several, in rows past the first: mat2(1, v[k], 2, 3)
    // has column 0 (1, v[k]); mat3(1, 2, 3, 4, v[k + 1], 6, ...) has
    // column 1 (4, v[k + 1], 6). A negated one alone: -v[k] on the diagonal.
    {"MatrixArgumentsPickedAtRunTime", "uniform int u_k;\n",
     "  vec4 v = vec4(0.5, 1.5, 2.5, 3.5);\n"
     "  mat2 m = mat2(1.0, v[u_k], 2.0, 3.0);\n"
     "  mat3 n = mat3(1.0, 2.0, 3.0, 4.0, v[u_k + 1], 6.0, 7.0, 8.0, 9.0);\n"
     "  mat2 d = mat2(-v[u_k]);\n"
     "  r = vec4(m[0].y + m[1].x, n[1].y + n[1].z, d[0].x, d[1].y + d[0].y);",
     {}, {{2.5f, 7.5f, -0.5f, -0.5f}, {3.5f, 8.5f, -1.5f, -1.5f}}},
    // The matrix's columns are (2, -0.125), (0.5, -2). Its column k as a row
    // vector times it: column 0 gives (4 + 0.015625, 1 + 0.25), column 1
    // (1 + 0.25, 0.25 + 4). The matrix times column 0: 2 * (2, -0.125) -
    // 0.125 * (0.5, -2) = (3.9375, 0); times column 1: 0.5 * (2, -0.125) -
    // 2 * (0.5, -2) = (0, 3.9375).
    {"RowVectorTimesAParameterMember",
     "struct S { float x; vec2 y; mat2 m; };\n"
     "vec2 f0(in S p, int k) { return p.m[k] * p.m; }\n"
     "vec2 f1(in S p, int k) { return p.m * p.m[k]; }\n"
     "uniform int u_k;\n",
     "  S s = S(3.0, vec2(-0.625, -1.375), mat2(2.0, -0.125, 0.5, -2.0));\n"
     "  r = vec4(f0(s, u_k), f1(s, u_k));",
     {}, {{4.015625f, 1.25f, 3.9375f, 0}, {1.25f, 4.25f, 0, 3.9375f}}},
    // The symmetric matrix of the sweep: (2, -0.125) times columns
    // (2, -0.125), (-0.125, -2) is (4.015625, 0), at a constant column.
    {"RowVectorTimesAParameterMemberConstantColumn",
     "struct S { float x; vec2 y; mat2 m; };\n"
     "vec2 f0(in S p) { return p.m[0] * p.m; }\n"
     "uniform int u_k;\n",
     "  r = vec4(f0(S(3.0, vec2(-0.625, -1.375), mat2(2.0, -0.125, -0.125, -2.0))), float(u_k), 1.0);", {},
     {{4.015625f, 0, 0, 1}, {4.015625f, 0, 1, 1}}},
    // A local structure variable, the products both ways.
    {"RowVectorTimesALocalMember",
     "struct S { float x; vec2 y; mat2 m; };\nuniform int u_k;\n",
     "  S s = S(3.0, vec2(-0.625, -1.375), mat2(2.0, -0.125, 0.5, -2.0));\n"
     "  vec2 p = s.m[0] * s.m;\n  vec2 q = s.m * s.m[u_k];\n  r = vec4(p, q);",
     {}, {{4.015625f, 1.25f, 3.9375f, 0}, {4.015625f, 1.25f, 0, 3.9375f}}},
    // Run-time indexes into a uniform structure array's matrix member:
    // u_1[0].m[1][k] is 2.25 or 0, u_1[k].m[1][0] is 2.25 or 1.25,
    // u_1[0].m[k][1] is -2 or 0.
    {"RunTimeIndexIntoAUniformMember", "struct S { float x; vec2 y; mat2 m; };\nuniform S u_1[2]; uniform int u_k;\n",
     "  r = vec4(u_1[0].m[1][u_k], u_1[u_k].m[1][0], u_1[0].m[u_k][1], u_1[u_k].m[u_k][u_k]);", kUniformStructs,
     {{2.25f, 2.25f, -2, -1.625f}, {0, 1.25f, 0, -3}}},
    // The element inside a compound assignment through a swizzle:
    // 1 - (0.5 - e) is 2.75 for e = 2.25 and 0.5 for e = 0.
    {"RunTimeElementInACompoundAssignment",
     "struct S { float x; vec2 y; mat2 m; };\nuniform S u_1[2]; uniform int u_k;\n",
     "  r = vec4(1.0);\n  r.yzxw -= vec4(0.5) - vec4(u_1[0].m[1][u_k]);\n",
     kUniformStructs, {{2.75f, 2.75f, 2.75f, 2.75f}, {0.5f, 0.5f, 0.5f, 0.5f}}},
    // A one-channel built-in of such an element. u_1[0].m[1][k] is 2.25 or
    // 0: sin is about 0.778 or 0, cos about -0.628 or 1. u_1[k].m[1][0] is
    // 2.25 or 1.25: cos about -0.628 or 0.315. The steps make them exact.
    {"OneChannelBuiltinsOfRunTimeComponentsOfAMember",
     "struct S { float x; vec2 y; mat2 m; };\nuniform S u_1[2]; uniform int u_k;\n",
     "  S s = u_1[0];\n"
     "  r = vec4(step(0.5, sin(u_1[0].m[1][u_k])), step(0.0, cos(u_1[0].m[1][u_k])),\n"
     "           step(0.0, cos(u_1[u_k].m[1][0])), step(0.5, sin(s.m[1][u_k])));",
     kUniformStructs, {{1, 0, 0, 1}, {0, 1, 1, 0}}},
    // The sweep's form: a swizzled compound assignment of a difference with
    // the built-in of the element (a is 0): 1 - (0 - 1) or 1 - (0 - 0).
    {"OneChannelBuiltinOfARunTimeComponentInACompoundAssignment",
     "struct S { float x; vec2 y; mat2 m; };\nuniform S u_1[2]; uniform int u_k;\n",
     "  r = vec4(1.0);\n  r.yzxw -= a - vec4(step(0.5, sin(u_1[0].m[1][u_k])));",
     kUniformStructs, {{2, 2, 2, 2}, {1, 1, 1, 1}}},
    // A vector component chosen at run time, under a one-channel built-in
    // and negated: v is (0, 2.25, 0, 0), v[k] is 0 or 2.25, and
    // -sin(v[k]) is 0 or about -0.778.
    {"OneChannelBuiltinOfANegatedRunTimeVectorComponent", "uniform int u_k;\n",
     "  vec4 v = vec4(0.0, 2.25, 0.0, 0.0);\n"
     "  r = vec4(step(-0.5, -sin(v[u_k])), step(-0.5, sin(-v[u_k])), exp2(v[1 - u_k] * 0.0), 1.0);",
     {}, {{1, 1, 1, 1}, {0, 0, 1, 1}}},
    // A local copy of element 1: its column k.
    {"RunTimeColumnOfALocalMember", "struct S { float x; vec2 y; mat2 m; };\nuniform S u_1[2]; uniform int u_k;\n",
     "  S s = u_1[1];\n  r = vec4(s.m[u_k], s.m[1 - u_k][u_k], s.x);", kUniformStructs,
     {{0.5f, 0.75f, 1.25f, 4}, {1.25f, -3, 0.75f, 4}}},
    // Column 3 of mat4(1, ..., 16) is (13, 14, 15, 16): element k is 13 or
    // 14, and the branch is taken for 14 only.
    {"RunTimeElementOfAConstructedMat4InACondition", "uniform int u_k;\n",
     "  float f = mat4(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, "
     "16.0)[3][u_k];\n"
     "  r = vec4(0.25, 0.5, 0.75, f);\n  if (f > 13.5) r.xyz = vec3(1.0);",
     {}, {{0.25f, 0.5f, 0.75f, 13}, {1, 1, 1, 14}}},
    // The sweep's constants: column 3 is (-0.75, 2.5, 1.125, -3), element
    // 1 is 2.5, element 0 is -0.75.
    {"RunTimeElementOfAConstructedMat4Sweep", "uniform int u_k;\n",
     "  float f = mat4(1.5, 2.25, -1.0, 0.5, 0.125, -2.0, 3.0, 1.75, -0.5, 0.25, 2.0, -1.25, -0.75, 2.5, 1.125, "
     "-3.0)[3][u_k];\n"
     "  r = vec4(0.0);\n  if (f > 0.0) r.x = f; else r.y = f;",
     {}, {{0, -0.75f, 0, 0}, {2.5f, 0, 0, 0}}},
    // One-channel built-ins of that element in the conditions: |-0.75| and
    // sin(-0.75) < 0 take neither branch, |2.5| > 1 and sin(2.5) > 0 both.
    {"OneChannelBuiltinsOfARunTimeElementOfAConstructedMat4InConditions", "uniform int u_k;\n",
     "  r = vec4(0.0);\n"
     "  if (abs(mat4(1.5, 2.25, -1.0, 0.5, 0.125, -2.0, 3.0, 1.75, -0.5, 0.25, 2.0, -1.25, -0.75, 2.5, 1.125, "
     "-3.0)[3][u_k]) > 1.0) r.x = 1.0;\n"
     "  if (sin(mat4(1.5, 2.25, -1.0, 0.5, 0.125, -2.0, 3.0, 1.75, -0.5, 0.25, 2.0, -1.25, -0.75, 2.5, 1.125, "
     "-3.0)[3][u_k]) > 0.0) r.y = 1.0;",
     {}, {{0, 0, 0, 0}, {1, 1, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, SweepTranslatorFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexedBodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
