// The reproductions of the wrong-value faults of issue VAL-1, as value tests
// on the final IL: each states its inputs and the value worked out by hand.
// While a fault is open its case is skipped as a known failure naming it.
#include <gtest/gtest.h>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

const char* kVertex300 =
    "#version 300 es\n"
    "in vec4 p; in vec4 a; out vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 4.0f}}};
const vxtest::NamedValues kZero = {{"u_zero", {0.0f}}};

std::string Fragment300(const std::string& globals, const std::string& body) {
  return "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; uniform int u_zero;\n" + globals +
         "\nvoid main() {\n" + body + "\n}\n";
}

class Val1Reproductions : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Val1Reproductions, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // a = (1, 2, 3, 4): the columns (1, 2) and (3, 4), times 0.1.
    {"MatrixVaryingInFragmentIndexedTemp",
     "attribute vec4 p; attribute vec4 a; varying mat2 m; void main() { m = mat2(a.x, a.y, a.z, a.w); gl_Position = p; }\n",
     "precision mediump float; varying mat2 m; vec4 cols(mat2 x) { return vec4(x[0], x[1]); }\n"
     "void main() { gl_FragColor = cols(m) * 0.1; }\n",
     {}, kPoint, {0.1f, 0.2f, 0.3f, 0.4f}, "VAL-1 fault 1"},
    // The inner declaration's scope is the if's sub-statement: the global
    // a = 0.25 is read after it.
    {"Es100DeclarationAsIfBody",
     "attribute vec4 p; void main() { gl_Position = p; }\n",
     "precision mediump float; float a = 0.25; void main() { if (true) float a = 0.75; gl_FragColor = vec4(a); }\n",
     {}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}}, {0.25f, 0.25f, 0.25f, 0.25f}, "VAL-1 fault 2"},
    {"Es300DeclarationAsIfBody", kVertex300,
     Fragment300("float a = 0.25;", "if (true) float a = 0.75; c = vec4(a);"),
     kZero, kPoint, {0.25f, 0.25f, 0.25f, 0.25f}, "VAL-1 fault 2"},
    // arr[3] = 0.3 with i = 3 in the vertex stage.
    {"ScalarConstantArrayRuntimeIndex",
     "#version 300 es\nin vec4 p; in float i; out float o;\n"
     "void main() { const float arr[8] = float[](0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7); o = arr[int(i)]; gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; in float o; out vec4 c; void main() { c = vec4(o); }\n",
     {}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"i", {3.0f}}}, {0.3f, 0.3f, 0.3f, 0.3f}, "VAL-1 fault 3"},
    // int(1 * 1.0025) = 1 reads arr[1] = 0.2; u = 0.
    {"LiteralNextToConstantArrayBelowUniform",
     "#version 300 es\nin vec4 p; in float a; out float vi; void main() { vi = a; gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; uniform vec4 u; in float vi; out vec4 c;\n"
     "void main() { const vec4 arr[4] = vec4[](vec4(0.1), vec4(0.2), vec4(0.3), vec4(0.4));\n"
     "  int k = int(vi * 1.0025); c = arr[k] + u; }\n",
     {{"u", {0.0f, 0.0f, 0.0f, 0.0f}}}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f}}},
     {0.2f, 0.2f, 0.2f, 0.2f}, "VAL-1 fault 4"},
    // i[0 + 1] = 2 selects v[2] = 1.0.
    {"IndexThatIsARuntimeIndexedComponent", kVertex300,
     Fragment300("", "ivec2 i = ivec2(0, 2); vec4 w = vec4(0.0, 0.2, 1.0, 0.4); c = vec4(w[i[u_zero + 1]]);"),
     kZero, kPoint, {1.0f, 1.0f, 1.0f, 1.0f}, "VAL-1 fault 5"},
    {"OutArgumentIntoRuntimeIndexedComponent", kVertex300,
     Fragment300("void foo(out float f) { f = 0.5; }", "vec4 w = vec4(0.1, 0.2, 0.3, 0.4); foo(w[u_zero + 3]); c = w;"),
     kZero, kPoint, {0.1f, 0.2f, 0.3f, 0.5f}, "VAL-1 fault 6"},
    // modf(5.5) stores its whole part 5 into w[3]: w * 0.1.
    {"ModfIntoRuntimeIndexedComponent", kVertex300,
     Fragment300("", "vec4 w = vec4(0.1, 0.2, 0.3, 0.4); float r = modf(5.5, w[u_zero + 3]); c = w * 0.1;"),
     kZero, kPoint, {0.01f, 0.02f, 0.03f, 0.5f}, "VAL-1 fault 7"},
    // f() runs once: n = 1; w[2] = 0 + 0.5.
    {"InoutArgumentIndexEvaluatedOnce", kVertex300,
     Fragment300("int n = 0; int f() { n++; return 2; } void bump(inout float x) { x = x + 0.5; }",
                 "vec4 w = vec4(0.0); bump(w[f()]); c = vec4(float(n) * 0.25, w.z, 0.0, 1.0);"),
     kZero, kPoint, {0.25f, 0.5f, 0.0f, 1.0f}, "VAL-1 fault 8"},
    {"FloatIndexIntoIndexedTempKeptAConversion", kVertex300,
     Fragment300("", "mat2 m = mat2(0.0); m[u_zero + 1][u_zero + 1] = 0.5; c = vec4(m[0], m[1]);"),
     kZero, kPoint, {0.0f, 0.0f, 0.0f, 0.5f}},
    // arr[0] + arr[2] = p + 2p with p = (1, 2, 3, 4).
    {"VaryingArrayWithUnusedElements",
     "attribute vec4 p; varying vec4 arr[4]; void main() { arr[0] = p; arr[2] = p * 2.0; gl_Position = p; }\n",
     "precision mediump float; varying vec4 arr[4]; void main() { gl_FragColor = arr[0] + arr[2]; }\n",
     {}, {{"p", {1.0f, 2.0f, 3.0f, 4.0f}}}, {3.0f, 6.0f, 9.0f, 12.0f}, "VAL-1 fault 10"},
};

INSTANTIATE_TEST_SUITE_P(Faults, Val1Reproductions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
