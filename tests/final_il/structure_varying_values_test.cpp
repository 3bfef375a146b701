// Structure varyings with a matrix member: the member takes one varying
// register per column, so both stages declare, write and read every column,
// and the members after it follow those columns. ES 3.00 programs (the only
// version with structure varyings), evaluated on their final IL; every
// expected value is worked out by hand in the comment above its case.
#include <gtest/gtest.h>

#include <string>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const vxtest::NamedValues kInputs = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 4.0f}}};

// A pair sharing the structure `members`; the vertex stage runs `write`, the
// fragment stage computes c from `read`.
ValueCase Pair(const char* name, const std::string& members, const std::string& write, const std::string& read,
               vxtest::Vec4 colour) {
  const std::string s = "struct S { " + members + " };\n";
  return {name,
          "#version 300 es\nin vec4 p; in vec4 a;\n" + s + "out S s;\nvoid main() { " + write + " gl_Position = p; }\n",
          "#version 300 es\nprecision mediump float; out vec4 c;\n" + s + "in S s;\nvoid main() { c = " + read + "; }\n",
          {},
          kInputs,
          colour};
}

class StructureVaryingValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StructureVaryingValues, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // a = (1, 2, 3, 4). t = mat2(1, 2, 3, 4): t[0][0] = 1, t[1][1] = 4; f = 0.375.
    Pair("Mat2AfterFloat", "float f; mat2 t;", "s.f = a.x * 0.375; s.t = mat2(a.x, a.y, a.z, a.w);",
         "vec4(s.f, s.t[0][0], s.t[1][1], 1.0)", {0.375f, 1.0f, 4.0f, 1.0f}),
    // t = mat3(a.x): diagonal 1, so t[2][2] = 1, t[2][0] = 0; t[1][1] = 1.
    Pair("Mat3AfterFloat", "float f; mat3 t;", "s.f = a.y; s.t = mat3(a.x);",
         "vec4(s.f, s.t[2][2], s.t[2][0], s.t[1][1])", {2.0f, 1.0f, 0.0f, 1.0f}),
    // t = mat4(a, a * 2, a * 3, a * 4): t[3] = (4, 8, 12, 16), t[2].w = 12, t[0].x = 1.
    Pair("Mat4WholeColumns", "float f; mat4 t;", "s.f = 0.5; s.t = mat4(a, a * 2.0, a * 3.0, a * 4.0);",
         "vec4(s.t[3].y, s.t[3].w, s.t[2].w, s.t[0].x + s.f)", {8.0f, 16.0f, 12.0f, 1.5f}),
    // Columns (1, 2, 3), (4, 5, 6): t[1] = (4, 5, 6), t[0].z = 3.
    Pair("Mat2x3", "float f; mat2x3 t;", "s.f = a.x; s.t = mat2x3(a.xyz, a.w, 5.0, 6.0);",
         "vec4(s.t[1], s.t[0].z)", {4.0f, 5.0f, 6.0f, 3.0f}),
    // Columns (1, 2), (3, 4), (5, 6): t[2] = (5, 6), t[1].x = 3, f = 1.
    Pair("Mat3x2", "float f; mat3x2 t;", "s.f = a.x; s.t = mat3x2(a, 5.0, 6.0);",
         "vec4(s.t[2], s.t[1].x, s.f)", {5.0f, 6.0f, 3.0f, 1.0f}),
    // Columns a and a + 1: t[1] = (2, 3, 4, 5).
    Pair("Mat2x4", "float f; mat2x4 t;", "s.f = a.x; s.t = mat2x4(a, a + 1.0);", "s.t[1]",
         {2.0f, 3.0f, 4.0f, 5.0f}),
    // Columns a, 2a, 3a: t[2] = (3, 6, 9, 12).
    Pair("Mat3x4", "float f; mat3x4 t;", "s.f = a.x; s.t = mat3x4(a, a * 2.0, a * 3.0);", "s.t[2]",
         {3.0f, 6.0f, 9.0f, 12.0f}),
    // Members after a matrix sit after all its columns: g = (4, 3, 2), h = 0.25.
    Pair("MembersAfterAMatrix", "mat3x2 t; vec3 g; float h;",
         "s.t = mat3x2(a, 5.0, 6.0); s.g = a.wzy; s.h = 0.25;", "vec4(s.g, s.h + s.t[2].y)",
         {4.0f, 3.0f, 2.0f, 6.25f}),
    // Two matrices: m[1] = (3, 4), n[2] = (7, 8, 9).
    Pair("TwoMatrices", "mat2 m; mat3 n;",
         "s.m = mat2(a); s.n = mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);",
         "vec4(s.m[1].y, s.n[2])", {4.0f, 7.0f, 8.0f, 9.0f}),
    // A highp matrix beside a mediump vector: t[1] = (3, 4), v = (0.5, 0.25).
    Pair("MixedPrecision", "highp mat2 t; mediump vec2 v;", "s.t = mat2(a); s.v = vec2(0.5, 0.25);",
         "vec4(s.t[1], s.v)", {3.0f, 4.0f, 0.5f, 0.25f}),
    // A vector varying packed after the structure's four registers:
    // t = mat3(1) gives t[2][2] = 1, t[1][0] = 0; q.w = 4, f = 1.
    {"VaryingAfterTheStructure",
     "#version 300 es\nin vec4 p; in vec4 a; struct S { float f; mat3 t; }; out S s; out vec4 q;\n"
     "void main() { s.f = a.x; s.t = mat3(a.x); q = a; gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; out vec4 c; struct S { float f; mat3 t; }; in S s; in vec4 q;\n"
     "void main() { c = vec4(s.t[2][2], q.w, s.f, s.t[1][0]); }\n",
     {}, kInputs, {1.0f, 4.0f, 1.0f, 0.0f}},
};

INSTANTIATE_TEST_SUITE_P(Es300, StructureVaryingValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
