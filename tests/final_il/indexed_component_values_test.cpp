// Vector components chosen at run time as indexes, as out and inout
// arguments and as modf's whole part, in programs of both versions and
// stages evaluated on their final IL. u_zero is 0, so u_zero + k is the index
// k computed at run time; every expected value is worked out by hand in the
// comment above its case.
#include <gtest/gtest.h>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const char* kPassVertex100 =
    "attribute vec4 p; attribute vec4 a; varying vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kPassVertex300 =
    "#version 300 es\n"
    "in vec4 p; in vec4 a; out vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kShowFragment300 =
    "#version 300 es\nprecision mediump float; in vec4 r; out vec4 c; void main() { c = r; }\n";

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 0.5f}}};
const vxtest::NamedValues kZero = {{"u_zero", {0.0f}}};

// The head of an ES 3.00 fragment shader with u_zero and the colour output.
std::string Fragment300(const std::string& rest) {
  return "#version 300 es\nprecision mediump float; uniform int u_zero; out vec4 c;\n" + rest;
}
// The head of an ES 3.00 vertex shader that shows r in the fragment stage.
std::string Vertex300(const std::string& rest) {
  return "#version 300 es\nin vec4 p; uniform int u_zero; out vec4 r;\n" + rest;
}

class IndexedComponentValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IndexedComponentValues, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // --- An index that is itself a component chosen at run time -------------
    // i[1] = 2, v[2] = 1.0.
    {"Es300FragmentIndexFromIndexedComponent", kPassVertex300,
     Fragment300("void main() { ivec2 i = ivec2(0, 2); vec4 v = vec4(0.0, 0.2, 1.0, 0.4);\n"
                 "  c = vec4(v[i[u_zero + 1]]); }\n"),
     kZero, kPoint, {1.0f, 1.0f, 1.0f, 1.0f}},
    // j[0] = 1, i[1] = 0, w[0] = 0.5; j[1] = 0, i[0] = 2, w[2] = 0.125.
    {"Es300VertexIndexNestedTwice",
     Vertex300("void main() { ivec2 j = ivec2(1, 0); ivec3 i = ivec3(2, 0, 1); vec3 w = vec3(0.5, 0.25, 0.125);\n"
               "  r = vec4(w[i[j[u_zero]]], w[i[j[u_zero + 1]]], 0.0, 1.0); gl_Position = p; }\n"),
     kShowFragment300, kZero, kPoint, {0.5f, 0.125f, 0.0f, 1.0f}},
    // Writes: i[1] = 2 takes 0.5, i[0] = 0 takes 0 + 0.25.
    {"Es300FragmentWriteThroughIndexedComponent", kPassVertex300,
     Fragment300("void main() { ivec3 i = ivec3(0, 2, 1); vec4 v = vec4(0.0);\n"
                 "  v[i[u_zero + 1]] = 0.5; v[i[u_zero]] += 0.25; c = v; }\n"),
     kZero, kPoint, {0.25f, 0.0f, 0.5f, 0.0f}},
    // A uniform vector's component as the index: sel[0] = 3, v[3] = 0.4;
    // sel[1] = 1 picks column 1's y of m = (1, 2), (3, 4): 4.
    {"Es300FragmentIndexFromUniformComponent", kPassVertex300,
     "#version 300 es\nprecision mediump float; uniform int u_zero; uniform ivec2 sel; out vec4 c;\n"
     "void main() { vec4 v = vec4(0.0, 0.2, 1.0, 0.4); mat2 m = mat2(1.0, 2.0, 3.0, 4.0);\n"
     "  c = vec4(v[sel[u_zero]], m[1][sel[u_zero + 1]], 0.0, 1.0); }\n",
     {{"u_zero", {0.0f}}, {"sel", {3.0f, 1.0f}}}, kPoint, {0.4f, 4.0f, 0.0f, 1.0f}},
    // Chosen components as one-component arguments: q = (v[3], v[1]) =
    // (0.4, 0.2); v[1] * (1, 2) = (0.2, 0.4) and v[2] = 1.0 fill a vec3;
    // faceforward(1.0, 0.2, 1.0) is -1.0, since dot(1.0, 0.2) is not below 0.
    {"Es300FragmentChosenComponentsAsArguments", kPassVertex300,
     Fragment300("void main() { vec4 v = vec4(0.0, 0.2, 1.0, 0.4); vec2 q = vec2(v[u_zero + 3], v[u_zero + 1]);\n"
                 "  vec3 n = vec3(v[u_zero + 1] * vec2(1.0, 2.0), v[u_zero + 2]);\n"
                 "  c = vec4(n.xy + q, n.z, faceforward(v[u_zero + 2], v[u_zero + 1], 1.0)); }\n"),
     kZero, kPoint, {0.6f, 0.6f, 1.0f, -1.0f}},
    // ES 1.00 with a loop index: i[0] = 0 and i[1] = 2 read w.x + w.z = 1 + 3.
    {"Es100FragmentIndexFromLoopIndexedComponent", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { ivec2 i = ivec2(0, 2); float s = 0.0;\n"
     "  for (int k = 0; k < 2; k++) s += v[i[k]]; gl_FragColor = vec4(s, 0.0, 0.0, 1.0); }\n",
     {}, kPoint, {4.0f, 0.0f, 0.0f, 1.0f}},

    // --- out and inout arguments written back into such a component ----------
    {"Es300FragmentOutIntoIndexedComponent", kPassVertex300,
     Fragment300("void foo(out float f) { f = 0.5; }\n"
                 "void main() { vec4 v = vec4(0.1, 0.2, 0.3, 0.4); foo(v[u_zero + 3]); c = v; }\n"),
     kZero, kPoint, {0.1f, 0.2f, 0.3f, 0.5f}},
    // w[1] = 1.0 doubled.
    {"Es300VertexInoutIntoVec3Component",
     Vertex300("void twice(inout float f) { f = f * 2.0; }\n"
               "void main() { vec3 w = vec3(0.5, 1.0, 1.5); twice(w[u_zero + 1]); r = vec4(w, 1.0); gl_Position = p; }\n"),
     kShowFragment300, kZero, kPoint, {0.5f, 2.0f, 1.5f, 1.0f}},
    {"Es300FragmentOutIntoBothVec2Components", kPassVertex300,
     Fragment300("void put(out float f, float x) { f = x; }\n"
                 "void main() { vec2 q = vec2(0.0); put(q[u_zero], 0.75); put(q[u_zero + 1], 0.25); c = vec4(q, q.yx); }\n"),
     kZero, kPoint, {0.75f, 0.25f, 0.25f, 0.75f}},
    // The identity's m[1][1] = 1 doubled.
    {"Es300FragmentInoutIntoMatrixColumnComponent", kPassVertex300,
     Fragment300("void twice(inout float f) { f = f * 2.0; }\n"
                 "void main() { mat2 m = mat2(1.0); twice(m[1][u_zero + 1]); c = vec4(m[0], m[1]); }\n"),
     kZero, kPoint, {1.0f, 0.0f, 0.0f, 2.0f}},
    {"Es300FragmentOutIntoStructureMemberComponent", kPassVertex300,
     Fragment300("struct S { float a; vec3 b; }; void put(out float f, float x) { f = x; }\n"
                 "void main() { S s = S(0.5, vec3(0.0)); put(s.b[u_zero + 2], 0.75); c = vec4(s.b, s.a); }\n"),
     kZero, kPoint, {0.0f, 0.0f, 0.75f, 0.5f}},
    // ES 1.00, the loop index k = 1 chooses w.y = 2, which becomes 2 + 0.5.
    {"Es100FragmentInoutIntoLoopIndexedComponent", kPassVertex100,
     "precision mediump float; varying vec4 v; void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { vec4 w = v; for (int k = 1; k < 2; k++) bump(w[k]); gl_FragColor = w; }\n",
     {}, kPoint, {1.0f, 2.5f, 3.0f, 0.5f}},

    // --- modf's whole part into such a component -------------------------------
    {"Es300FragmentModfIntoIndexedComponent", kPassVertex300,
     Fragment300("void main() { vec4 v = vec4(0.1, 0.2, 0.3, 0.4); float r = modf(5.5, v[u_zero + 3]); c = v * 0.1; }\n"),
     kZero, kPoint, {0.01f, 0.02f, 0.03f, 0.5f}},
    // modf(2.25) = 0.25 and whole 2 into w.x; modf(-1.75) = -0.75 and whole -1
    // into w.z.
    {"Es300VertexModfFractionsAndWholes",
     Vertex300("void main() { vec3 w = vec3(9.0); float f = modf(2.25, w[u_zero]); float g = modf(-1.75, w[u_zero + 2]);\n"
               "  r = vec4(w.xz, f, g); gl_Position = p; }\n"),
     kShowFragment300, kZero, kPoint, {2.0f, -1.0f, 0.25f, -0.75f}},
    {"Es300FragmentModfIntoMatrixColumnComponent", kPassVertex300,
     Fragment300("void main() { mat2 m = mat2(0.0); float f = modf(3.5, m[0][u_zero + 1]); c = vec4(m[0], m[1].x, f); }\n"),
     kZero, kPoint, {0.0f, 3.0f, 0.0f, 0.5f}},
    {"Es300FragmentModfIntoStructureMemberComponent", kPassVertex300,
     Fragment300("struct S { vec2 w; };\n"
                 "void main() { S s; s.w = vec2(7.0); float f = modf(4.75, s.w[u_zero + 1]); c = vec4(s.w, f, 1.0); }\n"),
     kZero, kPoint, {7.0f, 4.0f, 0.75f, 1.0f}},
    // A vector whole part into a matrix column: (1.5, 2.25) is (1, 2) + (0.5, 0.25).
    {"Es300FragmentModfVectorIntoMatrixColumn", kPassVertex300,
     Fragment300("void main() { mat2 m = mat2(0.0); vec2 f = modf(vec2(1.5, 2.25), m[1]); c = vec4(m[1], f); }\n"),
     kZero, kPoint, {1.0f, 2.0f, 0.5f, 0.25f}},

    // --- An argument's index is evaluated once -----------------------------------
    // f() runs once: n = 1, and v[2] = 0 + 0.5.
    {"Es300FragmentInoutIndexEvaluatedOnce", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "int n = 0; int f() { n++; return 2; } void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { vec4 v = vec4(0.0); bump(v[f()]); c = vec4(float(n) * 0.25, v.z, 0.0, 1.0); }\n",
     {}, kPoint, {0.25f, 0.5f, 0.0f, 1.0f}},
    {"Es300FragmentOutIndexEvaluatedOnce", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "int n = 0; int f() { n++; return 2; } void set(out float x) { x = 0.5; }\n"
     "void main() { vec4 v = vec4(0.0); set(v[f()]); c = vec4(float(n) * 0.25, v.z, 0.0, 1.0); }\n",
     {}, kPoint, {0.25f, 0.5f, 0.0f, 1.0f}},
    // Two calls: n = 2 and v[2] = 0.5 + 0.5.
    {"Es300VertexTwoInoutCalls",
     "#version 300 es\nin vec4 p; out vec4 r;\n"
     "int n = 0; int f() { n++; return 2; } void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { vec4 v = vec4(0.0); bump(v[f()]); bump(v[f()]); r = vec4(float(n) * 0.25, v.z, 0.0, 1.0);\n"
     "  gl_Position = p; }\n",
     kShowFragment300, {}, kPoint, {0.5f, 1.0f, 0.0f, 1.0f}},
    // k++ gives 0 once: s.b.x = 0.5, k = 1.
    {"Es300FragmentStructureMemberIndexWithIncrement", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c; struct S { vec3 b; };\n"
     "void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { S s; s.b = vec3(0.0); int k = 0; bump(s.b[k++]); c = vec4(s.b, float(k)); }\n",
     {}, kPoint, {0.5f, 0.0f, 0.0f, 1.0f}},
    // m[1][0] = 0.5, k = 1.
    {"Es300FragmentMatrixColumnIndexWithIncrement", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { mat2 m = mat2(0.0); int k = 0; bump(m[1][k++]); c = vec4(m[1], float(k), m[0].x); }\n",
     {}, kPoint, {0.5f, 0.0f, 1.0f, 0.0f}},
    {"Es100FragmentInoutIndexEvaluatedOnce", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "int n; int f() { n++; return 2; } void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { n = 0; vec4 w = vec4(0.0); bump(w[f()]); gl_FragColor = vec4(float(n) * 0.25, w.z, 0.0, 1.0); }\n",
     {}, kPoint, {0.25f, 0.5f, 0.0f, 1.0f}},

    // --- Float indexes into an indexable temporary -------------------------------
    // m[1][1] = 0.5 through a matrix held in an indexable temporary.
    {"Es300FragmentMatrixElementByTwoRuntimeIndexes", kPassVertex300,
     Fragment300("void main() { mat2 m = mat2(0.0); m[u_zero + 1][u_zero + 1] = 0.5; c = vec4(m[0], m[1]); }\n"),
     kZero, kPoint, {0.0f, 0.0f, 0.0f, 0.5f}},
    // A compound assignment reads and writes the element the index names:
    // arr[1] = 0.25 + 0.5.
    {"Es300FragmentCompoundAssignmentToRuntimeElement", kPassVertex300,
     Fragment300("void main() { float arr[3] = float[](0.0, 0.25, 0.5); arr[u_zero + 1] += 0.5;\n"
                 "  c = vec4(arr[0], arr[1], arr[2], 1.0); }\n"),
     kZero, kPoint, {0.0f, 0.75f, 0.5f, 1.0f}},
    // f() = 1 runs once; its element is read before the call and written after
    // it: arr[1] = 0.25 + 0.5, n = 1.
    {"Es300FragmentInoutRuntimeElementEvaluatedOnce", kPassVertex300,
     "#version 300 es\nprecision mediump float; out vec4 c;\n"
     "int n = 0; int f() { n++; return 1; } void bump(inout float x) { x = x + 0.5; }\n"
     "void main() { float arr[3] = float[](0.0, 0.25, 0.5); bump(arr[f()]); c = vec4(arr[0], arr[1], arr[2], float(n)); }\n",
     {}, kPoint, {0.0f, 0.75f, 0.5f, 1.0f}},
    // A matrix column chosen at run time as an inout argument: m[1] = (3, 4)
    // doubled.
    {"Es300FragmentInoutRuntimeMatrixColumn", kPassVertex300,
     Fragment300("void twice(inout vec2 x) { x = x * 2.0; }\n"
                 "void main() { mat2 m = mat2(1.0, 2.0, 3.0, 4.0); twice(m[u_zero + 1]); c = vec4(m[0], m[1]); }\n"),
     kZero, kPoint, {1.0f, 2.0f, 6.0f, 8.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, IndexedComponentValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
