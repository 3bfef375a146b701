// Constants read through a run-time index and then a constant index, a
// swizzle or a member name: a lookup table of vectors, matrices or
// structures picked by a uniform, a constant matrix's column picked by a
// uniform or a loop index, and a constructor over such an element. The
// element exists only at run time, so what is taken from it is too. Programs
// of both versions and stages, evaluated on their final IL; every expected
// value is worked out by hand in the comment above its case.
#include <gtest/gtest.h>

#include <string>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const char* kPassVertex100 =
    "attribute vec4 p; varying vec4 v;\n"
    "void main() { v = vec4(0.0); gl_Position = p; }\n";
const char* kShowFragment100 = "precision mediump float; varying vec4 r; void main() { gl_FragColor = r; }\n";
const char* kPassVertex300 =
    "#version 300 es\nin vec4 p; out vec4 v;\n"
    "void main() { v = vec4(0.0); gl_Position = p; }\n";
const char* kShowFragment300 =
    "#version 300 es\nprecision mediump float; in vec4 r; out vec4 c; void main() { c = r; }\n";

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}};

// The head of an ES 3.00 fragment shader with the index uniform k and the
// colour output c.
std::string Fragment300(const std::string& rest) {
  return "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n" + rest;
}
// The head of an ES 3.00 vertex shader that shows r in the fragment stage.
std::string Vertex300(const std::string& rest) {
  return "#version 300 es\nin vec4 p; uniform int k; out vec4 r;\n" + rest;
}

// Rows of 1..12: element i is (4i + 1, 4i + 2, 4i + 3, 4i + 4).
const char* kTable =
    "const vec4 arr[3] = vec4[3](vec4(1.0, 2.0, 3.0, 4.0), vec4(5.0, 6.0, 7.0, 8.0),"
    " vec4(9.0, 10.0, 11.0, 12.0));\n";

vxtest::NamedValues K(float k) { return {{"k", {k}}}; }

class ConstantElementSelectionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ConstantElementSelectionValues, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // --- ES 3.00: lookup tables indexed by a uniform ------------------------
    // arr[1] = (5, 6, 7, 8): [0] = 5, .y = 6, .wz = (8, 7).
    {"Es300FragmentVectorTableComponent", kPassVertex300,
     Fragment300(std::string(kTable) + "void main() { c = vec4(arr[k][0], arr[k].y, arr[k].wz); }\n"), K(1.0f),
     kPoint, {5.0f, 6.0f, 8.0f, 7.0f}},
    // arr[2] = (9, 10, 11, 12): [3] = 12, .x = 9, [1] + [2] = 21.
    {"Es300FragmentVectorTableLastElement", kPassVertex300,
     Fragment300(std::string(kTable) + "void main() { c = vec4(arr[k][3], arr[k].x, arr[k][1] + arr[k][2], 1.0); }\n"),
     K(2.0f), kPoint, {12.0f, 9.0f, 21.0f, 1.0f}},
    // offs[3] = (4, 8, 16): .zx = (16, 4), [1] = 8.
    {"Es300VertexVectorTableComponent",
     Vertex300("void main() { const vec3 offs[4] = vec3[4](vec3(0.5, 0.25, 0.125), vec3(1.0, 2.0, 3.0),"
               " vec3(-1.0, -2.0, -3.0), vec3(4.0, 8.0, 16.0));\n"
               "  r = vec4(offs[k].zx, offs[k][1], 1.0); gl_Position = p; }\n"),
     kShowFragment300, K(3.0f), kPoint, {16.0f, 4.0f, 8.0f, 1.0f}},
    // Column 1 of m is (3, 4): [1] = 4, .x = 3, .yx = (4, 3).
    {"Es300FragmentConstantMatrixColumn", kPassVertex300,
     Fragment300("void main() { const mat2 m = mat2(1.0, 2.0, 3.0, 4.0); c = vec4(m[k][1], m[k].x, m[k].yx); }\n"),
     K(1.0f), kPoint, {4.0f, 3.0f, 4.0f, 3.0f}},
    // A whole column: column 2 of m is (7, 8, 9).
    {"Es300FragmentConstantMatrixWholeColumn", kPassVertex300,
     Fragment300("void main() { const mat3 m = mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);\n"
                 "  vec3 column = m[k]; c = vec4(column, 1.0); }\n"),
     K(2.0f), kPoint, {7.0f, 8.0f, 9.0f, 1.0f}},
    // ms[1] has columns (5, 6) and (7, 8): [1][0] = 7, [0].y = 6, [1] = (7, 8).
    {"Es300FragmentMatrixTable", kPassVertex300,
     Fragment300("const mat2 ms[2] = mat2[2](mat2(1.0, 2.0, 3.0, 4.0), mat2(5.0, 6.0, 7.0, 8.0));\n"
                 "void main() { c = vec4(ms[k][1][0], ms[k][0].y, ms[k][1]); }\n"),
     K(1.0f), kPoint, {7.0f, 6.0f, 7.0f, 8.0f}},
    // ms[0] has columns (1, 2, 3) and (4, 5, 6): [1].zy = (6, 5), [0][2] = 3.
    {"Es300VertexMatrixTable",
     Vertex300("const mat2x3 ms[2] = mat2x3[2](mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0), mat2x3(0.0));\n"
               "void main() { r = vec4(ms[k][1].zy, ms[k][0][2], 1.0); gl_Position = p; }\n"),
     kShowFragment300, K(0.0f), kPoint, {6.0f, 5.0f, 3.0f, 1.0f}},
    // s[1] = (4, (5, 6)): .f = 4, .g = (5, 6), .g.y = 6.
    {"Es300FragmentStructureTable", kPassVertex300,
     Fragment300("struct S { float f; vec2 g; };\n"
                 "const S s[2] = S[2](S(1.0, vec2(2.0, 3.0)), S(4.0, vec2(5.0, 6.0)));\n"
                 "void main() { c = vec4(s[k].f, s[k].g, s[k].g.y); }\n"),
     K(1.0f), kPoint, {4.0f, 5.0f, 6.0f, 6.0f}},
    // lights[0]: colour (0.5, 0.25, 1), weight (2, 3): colour.zx = (1, 0.5),
    // weight[1] = 3, colour[1] = 0.25.
    {"Es300VertexStructureTableWithArrayMember",
     Vertex300("struct Light { vec3 colour; float weight[2]; };\n"
               "const Light lights[2] = Light[2](Light(vec3(0.5, 0.25, 1.0), float[2](2.0, 3.0)),"
               " Light(vec3(0.0), float[2](0.0, 0.0)));\n"
               "void main() { r = vec4(lights[k].colour.zx, lights[k].weight[1], lights[k].colour[1]);"
               " gl_Position = p; }\n"),
     kShowFragment300, K(0.0f), kPoint, {1.0f, 0.5f, 3.0f, 0.25f}},
    // arr[0] = (1, 2, 3, 4): vec3(1, 2, 0.5).zx = (0.5, 1), vec2(4, 0).yx = (0, 4).
    {"Es300FragmentConstructorOverRuntimeElement", kPassVertex300,
     Fragment300(std::string(kTable) +
                 "void main() { c = vec4(vec3(arr[k].xy, 0.5).zx, vec2(arr[k].w, 0.0).yx); }\n"),
     K(0.0f), kPoint, {0.5f, 1.0f, 0.0f, 4.0f}},

    // --- ES 1.00: constant matrices read by a loop index --------------------
    // Columns (1, 2, 3), (4, 5, 6), (7, 8, 9): the [1]s sum to 15, the .zs to
    // 18, so s = 33; m[2].x = 7.
    {"Es100FragmentConstantMatrixColumnsInLoop", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { const mat3 m = mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0); float s = 0.0;\n"
     "  for (int i = 0; i < 3; i++) s += m[i][1] + m[i].z;\n"
     "  gl_FragColor = vec4(s, m[2].x, v.x, 1.0); }\n",
     {}, kPoint, {33.0f, 7.0f, 0.0f, 1.0f}},
    // t.m has columns (1, 2) and (3, 4): acc = (0.5, 0.25) + (2, 1) + (4, 3)
    // = (6.5, 4.25); t.m[1][0] = 3.
    {"Es100VertexStructureMatrixInLoop",
     "attribute vec4 p; varying vec4 r;\n"
     "struct T { mat2 m; vec2 o; };\n"
     "void main() { const T t = T(mat2(1.0, 2.0, 3.0, 4.0), vec2(0.5, 0.25)); vec2 acc = t.o;\n"
     "  for (int i = 0; i < 2; i++) acc += t.m[i].yx;\n"
     "  r = vec4(acc, t.m[1][0], 1.0); gl_Position = p; }\n",
     kShowFragment100, {}, kPoint, {6.5f, 4.25f, 3.0f, 1.0f}},
    // The loop reads column 1, (0.5, 0.25), first and column 0, (2, 4), last.
    {"Es100FragmentConstantMatrixWholeColumns", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { const mat2 m = mat2(2.0, 4.0, 0.5, 0.25); vec2 first = vec2(0.0); vec2 last = first;\n"
     "  for (int i = 1; i >= 0; i--) { if (i == 1) first = m[i]; last = m[i]; }\n"
     "  gl_FragColor = vec4(first, last); }\n",
     {}, kPoint, {0.5f, 0.25f, 2.0f, 4.0f}},
    // Column i of m is (i + 1, 10 (i + 1)): the uniform picks column 1,
    // so vec2(m[k].y, m[k][0]) = (20, 2).
    {"Es100VertexConstantMatrixByUniform",
     "attribute vec4 p; uniform int k; varying vec4 r;\n"
     "void main() { const mat2 m = mat2(1.0, 10.0, 2.0, 20.0);\n"
     "  r = vec4(m[k].y, m[k][0], 0.0, 1.0); gl_Position = p; }\n",
     kShowFragment100, K(1.0f), kPoint, {20.0f, 2.0f, 0.0f, 1.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, ConstantElementSelectionValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

}  // namespace
