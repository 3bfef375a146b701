// Everyday constructs whose operands carry a modifier or a selection the
// translation must keep: constant and run-time degrees and radians, outer
// products of swizzled and negated vectors, row vectors times a negated
// matrix, a column of a negated matrix, a column of a local matrix array's
// element at a run-time index, array constructors with constant arguments,
// structures built from literals whose members differ in precision. Every
// row runs in each stage and version where the construct exists, through
// both evaluators; the colours are worked out by hand.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct BodyCase {
  const char* name;
  const char* declarations;
  const char* body;
  NamedValues uniforms;
  Vec4 colour;
  const std::vector<ProgramStage>* stages = &kEveryStage;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class EverydayConstructs : public ::testing::TestWithParam<BodyCase> {};

TEST_P(EverydayConstructs, ComputesTheHandWorkedColour) {
  const BodyCase& c = GetParam();
  ExpectColoursInEveryStage(c.declarations, c.body, {{c.uniforms, {{"a", {0.5f, 0.25f, 2.0f, 4.0f}}}, c.colour}},
                            *c.stages);
}

// 180/pi and pi/180 rounded to single precision: 57.29578 (bits 0x42652EE1)
// and 0.017453292 (0x3C8EFA35); 180 times the latter rounds to the float
// nearest pi, 3.1415927 (0x40490FDB).
constexpr float kDegreesOfOne = 57.295780181884766f;
constexpr float kPi = 3.1415927410125732f;

const NamedValues kTwoVectors = {{"u", {1, 2, 3, 4}}, {"v", {5, 6, 7, 8}}};

const BodyCase kCases[] = {
    // Folded at compile time and computed at run time, the same value.
    {"DegreesAndRadiansFoldedAndAtRunTime", "uniform float u_x; uniform float u_y;\n",
     "  r = vec4(degrees(1.0), radians(180.0), degrees(u_x), radians(u_y));",
     {{"u_x", {1}}, {"u_y", {180}}}, {kDegreesOfOne, kPi, kDegreesOfOne, kPi}},
    {"DegreesAndRadiansOfConstantVectors", "",
     "  vec2 d = degrees(vec2(1.0, -1.0));\n  vec2 q = radians(vec2(180.0, -180.0));\n  r = vec4(d, q);", {},
     {kDegreesOfOne, -kDegreesOfOne, kPi, -kPi}},
    // Column k of outerProduct(c, r) is c times component k of r as selected:
    // (-1, -2) times (7, 6, 5).
    {"OuterProductOfANegatedAndASwizzledVector", "uniform vec4 u; uniform vec4 v;\n",
     "  mat3x2 m = outerProduct(-u.xy, v.zyx);\n  r = vec4(m[0], m[2]);", kTwoVectors, {-7, -14, -5, -10},
     &kVersion300Stages},
    // (4, 3) times (-6, -5).
    {"OuterProductOfASwizzleAndANegatedSwizzle", "uniform vec4 u; uniform vec4 v;\n",
     "  mat2 m = outerProduct(u.wz, -v.yx);\n  r = vec4(m[0], m[1]);", kTwoVectors, {-24, -18, -20, -15},
     &kVersion300Stages},
    // (3, 2, 1) times (6, 8): columns (18, 12, 6) and (24, 16, 8).
    {"OuterProductOfTwoSwizzles", "uniform vec4 u; uniform vec4 v;\n",
     "  mat2x3 m = outerProduct(u.zyx, v.yw);\n  r = vec4(m[0], m[1].z);", kTwoVectors, {18, 12, 6, 8},
     &kVersion300Stages},
    // m has the columns (1, 2), (3, 4): (1, 2) * m = (5, 11), m * (1, 2) =
    // (7, 10).
    {"RowVectorTimesNegatedMat2", "uniform mat2 m; uniform vec2 w;\n", "  r = vec4(w * -m, (-w) * m);",
     {{"m", {1, 2, 3, 4}}, {"w", {1, 2}}}, {-5, -11, -5, -11}},
    {"ParenthesisedNegatedMat2OnBothSides", "uniform mat2 m; uniform vec2 w;\n", "  r = vec4(w * (-m), -m * w);",
     {{"m", {1, 2, 3, 4}}, {"w", {1, 2}}}, {-5, -11, -7, -10}},
    // Columns (1, 0, 2), (0, 1, 0), (3, 0, 1) times (1, 2, 3): (10, 2, 5);
    // (1, 2, 3) times them: (7, 2, 6).
    {"NegatedMat3OnBothSides", "uniform mat3 m; uniform vec3 w;\n", "  r = vec4(-m * w, (w * -m).x);",
     {{"m", {1, 0, 2, 0, 1, 0, 3, 0, 1}}, {"w", {1, 2, 3}}}, {-10, -2, -5, -7}},
    {"NegatedMat4OnBothSides", "uniform mat4 m; uniform vec4 w;\n", "  r = -m * w + (w * -m) * 0.5;",
     {{"m", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4}}, {"w", {1, 1, 1, 1}}}, {-1.5f, -3, -4.5f, -6}},
    // Columns (1, 2, 3), (4, 5, 6): times (1, 2) gives (9, 12, 15); (1, 1, 1)
    // times them gives (6, 15).
    {"NegatedMat2x3OnBothSides", "uniform mat2x3 m; uniform vec2 y; uniform vec3 z;\n",
     "  vec3 p = -m * y;\n  vec2 q = z * -m;\n  r = vec4(p.xz, q);",
     {{"m", {1, 2, 3, 4, 5, 6}}, {"y", {1, 2}}, {"z", {1, 1, 1}}}, {-9, -15, -6, -15}, &kVersion300Stages},
    // Columns (1, 2), (3, 4), (5, 6): times (1, 1, 1) gives (9, 12); (1, 2)
    // times them gives (5, 11, 17).
    {"NegatedMat3x2OnBothSides", "uniform mat3x2 m; uniform vec3 y; uniform vec2 z;\n",
     "  vec2 p = -m * y;\n  vec3 q = z * -m;\n  r = vec4(p, q.xz);",
     {{"m", {1, 2, 3, 4, 5, 6}}, {"y", {1, 1, 1}}, {"z", {1, 2}}}, {-9, -12, -5, -17}, &kVersion300Stages},
    // Columns (1, 2) .. (7, 8): times (1, 1, 1, 1) gives (16, 20); (1, 2)
    // times them gives (5, 11, 17, 23).
    {"NegatedMat4x2OnBothSides", "uniform mat4x2 m; uniform vec4 y; uniform vec2 z;\n",
     "  vec2 p = -m * y;\n  vec4 q = z * -m;\n  r = vec4(p, q.yw);",
     {{"m", {1, 2, 3, 4, 5, 6, 7, 8}}, {"y", {1, 1, 1, 1}}, {"z", {1, 2}}}, {-16, -20, -11, -23},
     &kVersion300Stages},
    // Columns (1, 2, 3, 4), (5, 6, 7, 8): times (1, 1) gives (6, 8, 10, 12);
    // (1, 1, 1, 1) times them gives (10, 26).
    {"NegatedMat2x4OnBothSides", "uniform mat2x4 m; uniform vec2 y; uniform vec4 z;\n",
     "  vec4 p = -m * y;\n  vec2 q = z * -m;\n  r = vec4(p.xw, q);",
     {{"m", {1, 2, 3, 4, 5, 6, 7, 8}}, {"y", {1, 1}}, {"z", {1, 1, 1, 1}}}, {-6, -12, -10, -26},
     &kVersion300Stages},
    // Columns (1, 2, 3, 4) .. (9, 10, 11, 12): times (1, 1, 1) gives
    // (15, 18, 21, 24); (1, 1, 1, 1) times them gives (10, 26, 42).
    {"NegatedMat3x4OnBothSides", "uniform mat3x4 m; uniform vec3 y; uniform vec4 z;\n",
     "  vec4 p = -m * y;\n  vec3 q = z * -m;\n  r = vec4(p.xw, q.xz);",
     {{"m", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {"y", {1, 1, 1}}, {"z", {1, 1, 1, 1}}}, {-15, -24, -10, -42},
     &kVersion300Stages},
    // Columns (1, 2, 3) .. (10, 11, 12): times (1, 1, 1, 1) gives
    // (22, 26, 30); (1, 1, 1) times them gives (6, 15, 24, 33).
    {"NegatedMat4x3OnBothSides", "uniform mat4x3 m; uniform vec4 y; uniform vec3 z;\n",
     "  vec3 p = -m * y;\n  vec4 q = z * -m;\n  r = vec4(p.xz, q.xw);",
     {{"m", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {"y", {1, 1, 1, 1}}, {"z", {1, 1, 1}}}, {-22, -30, -6, -33},
     &kVersion300Stages},
    // A local negated matrix, and one picked from a uniform array at a
    // run-time index (element 1 has the columns (5, 6), (7, 8)).
    {"RowVectorTimesNegatedLocalAndIndexedMatrix", "uniform mat2 ma[2]; uniform vec2 w; uniform int u_k;\n",
     "  mat2 l = ma[0];\n  r = vec4(w * -l, w * -ma[u_k]);",
     {{"ma", {1, 2, 3, 4, 5, 6, 7, 8}}, {"w", {1, 2}}, {"u_k", {1}}}, {-5, -11, -17, -23}},
    // A column of a negated matrix, at a constant and a run-time index
    // (u_j = 1), of a uniform, a local and a product's value: m has the
    // columns (1, 2), (3, 4); m * n the columns (1, 2), (4, 6).
    {"ColumnOfANegatedMatrix", "uniform mat2 m; uniform mat2 n; uniform int u_j;\n",
     "  mat2 l = m;\n  r = vec4((-m)[1].x, (-l)[0].y, (-m)[u_j].y, (-l)[u_j].x);",
     {{"m", {1, 2, 3, 4}}, {"n", {1, 0, 1, 1}}, {"u_j", {1}}}, {-3, -2, -4, -3}},
    {"ColumnOfANegatedProductAtARunTimeIndex", "uniform mat2 m; uniform mat2 n; uniform int u_j;\n",
     "  r = vec4((-(m * n))[u_j], (-(m * n))[0]);", {{"m", {1, 2, 3, 4}}, {"n", {1, 0, 1, 1}}, {"u_j", {1}}},
     {-4, -6, -1, -2}},
    // A local matrix array's element picked by a constant and its column by
    // a run-time index: element 1 of a mat3 array holds the columns
    // (10, 11, 12), (13, 14, 15), (16, 17, 18); u_j = 2.
    {"LocalMat3ArrayConstantElementRunTimeColumn", "uniform mat3 ma[2]; uniform int u_j;\n",
     "  mat3 l[2];\n  l[0] = ma[0];\n  l[1] = ma[1];\n  r = vec4(l[1][u_j], ma[1][u_j].x);",
     {{"ma", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}, {"u_j", {2}}}, {16, 17, 18, 16}},
    // u_j = 1: element 1's column 1 is (7, 8), element 0's (3, 4).
    {"LocalMat2ArrayBothElementsRunTimeColumn", "uniform mat2 ma[2]; uniform int u_j;\n",
     "  mat2 l[2];\n  l[0] = ma[0];\n  l[1] = ma[1];\n  r = vec4(l[1][u_j], l[0][u_j]);",
     {{"ma", {1, 2, 3, 4, 5, 6, 7, 8}}, {"u_j", {1}}}, {7, 8, 3, 4}},
    // Written at the run-time column: l[1][1] becomes (9, 10), l[0][0].y 11;
    // l[0][1].y keeps 4.
    {"LocalMat2ArrayWrittenAtRunTimeColumn", "uniform mat2 ma[2]; uniform int u_j;\n",
     "  mat2 l[2];\n  l[0] = ma[0];\n  l[1] = ma[1];\n  l[1][u_j] = vec2(9.0, 10.0);\n  l[0][1 - u_j].y = 11.0;\n"
     "  r = vec4(l[1][1], l[0][0].y, l[0][1].y);",
     {{"ma", {1, 2, 3, 4, 5, 6, 7, 8}}, {"u_j", {1}}}, {9, 10, 11, 4}},
    // Both indices at run time, then a constant element with the column
    // index one further (u_k = 1, u_j = 1: column 2 of element 1 starts 16).
    {"LocalMat3ArrayRunTimeThenConstantElement", "uniform mat3 ma[2]; uniform int u_k; uniform int u_j;\n",
     "  mat3 l[2];\n  l[0] = ma[0];\n  l[1] = ma[1];\n"
     "  r = vec4(l[u_k][u_j].yz, ma[u_k][u_j][u_k + 1], l[1][u_j + 1].x);",
     {{"ma", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}, {"u_k", {1}}, {"u_j", {1}}},
     {14, 15, 15, 16}},
    // Array constructors whose neighbouring arguments are constants: every
    // argument fills one element. f = (1, 3, 0.5) copied whole into g;
    // u_k = 1.
    {"ArrayConstructorOfScalarsCopiedWhole", "uniform vec4 u; uniform int u_k;\n",
     "  float f[3] = float[](u.x, 3.0, 0.5);\n  float g[3];\n  g = f;\n"
     "  r = vec4(g[u_k + 1], g[u_k], g[2], f[0]);",
     {{"u", {1, 2, 3, 4}}, {"u_k", {1}}}, {0.5f, 3, 0.5f, 1}, &kVersion300Stages},
    // w = (1.5, 2.5), (3.5, 4.5), (1, 2); f = (0.5, 1.5, 2.5, 3.5):
    // w[1] + w[2] = (4.5, 6.5), w[0].y + f[3] = 6.
    {"ArrayConstructorsOfConstantVectorsAndScalars", "uniform vec4 u; uniform int u_k;\n",
     "  vec2 w[3] = vec2[3](vec2(1.5, 2.5), vec2(3.5, 4.5), u.xy);\n  float f[4] = float[4](0.5, 1.5, 2.5, 3.5);\n"
     "  r = vec4(w[u_k] + w[2], w[0].y + f[u_k + 2], f[1]);",
     {{"u", {1, 2, 3, 4}}, {"u_k", {1}}}, {4.5f, 6.5f, 6, 1.5f}, &kVersion300Stages},
    // Passed to a function, indexed at constant and run-time indices and as
    // a constructed temporary: 1 + 2 * 2 + 4 * 0.5 = 7.
    {"ArrayConstructorPassedAndIndexed", "uniform vec4 u; uniform int u_k;\n"
     "float weighted(float x[3]) { return x[0] + x[1] * 2.0 + x[2] * 4.0; }\n",
     "  float f[3] = float[3](u.x, u.y, 0.5);\n"
     "  r = vec4(weighted(f), weighted(float[3](1.0, 2.0, 0.5)), float[2](7.0, u.w)[u_k], f[u_k]);",
     {{"u", {1, 2, 3, 4}}, {"u_k", {1}}}, {7, 7, 4, 2}, &kVersion300Stages},
    // Structures built from literals only (folded to one constant) whose
    // members differ in precision: int members are mediump by default in
    // the fragment stage, the float members highp.
    {"ConstantStructureWithAnIntMember", "struct S { int i; float f; };\nuniform vec4 u;\n",
     "  S s = S(3, 1.5);\n  r = vec4(float(s.i), s.f, u.x, 1.0);", {{"u", {1, 2, 3, 4}}}, {3, 1.5f, 1, 1}},
    {"ConstantStructureWithAnIntVectorMember", "struct S { float f; ivec2 j; };\nuniform vec4 u;\n",
     "  S s = S(1.5, ivec2(-2, 5));\n  r = vec4(float(s.j.x), s.f, float(s.j.y), u.x);", {{"u", {1, 2, 3, 4}}},
     {-2, 1.5f, 5, 1}},
    {"ConstantStructureWithMembersOfEveryPrecision",
     "struct S { lowp float l; mediump float m; highp float h; mediump vec2 v; };\nuniform vec4 u;\n",
     "  S s = S(0.5, 0.25, 1.5, vec2(2.0, -3.0));\n  r = vec4(s.l + s.m, s.h, s.v.x * u.y, s.v.y);",
     {{"u", {1, 2, 3, 4}}}, {0.75f, 1.5f, 4, -3}},
    // Beside a structure built at run time: s = (3, true, 1.5, (-2, 5)),
    // t = (2, false, 3, (7, 7)).
    {"ConstantAndRunTimeStructuresOfMixedMembers",
     "struct S { int i; bool b; float f; ivec2 j; };\nuniform vec4 u;\n",
     "  S s = S(3, true, 1.5, ivec2(-2, 5));\n  S t = S(int(u.y), u.x > 2.0, u.z, ivec2(7));\n"
     "  r = vec4(float(s.i + t.i), (s.b && !t.b) ? s.f : t.f, float(s.j.x * t.j.y), float(s.j.y));",
     {{"u", {1, 2, 3, 4}}}, {5, 1.5f, -14, 5}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, EverydayConstructs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
