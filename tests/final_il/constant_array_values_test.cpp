// Constant arrays read by run-time and constant indices, among literals and
// below uniforms, in both stages (constant arrays exist in ES 3.00 only).
// Each program runs through the client entry table and both stages' final
// IL is evaluated; the expected colours are worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

// The vertex stage hands attribute a on as v.
const char* kPassVertex =
    "#version 300 es\nin vec4 p; in vec4 a; out vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kColourFragment =
    "#version 300 es\nprecision mediump float; in vec4 o; out vec4 c; void main() { c = o; }\n";

vxtest::NamedValues Point(float x, float y = 0.0f, float z = 0.0f, float w = 0.0f) {
  return {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {x, y, z, w}}};
}

std::string Fragment(const char* uniforms, const char* functions, const char* body) {
  return std::string("#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; ") + uniforms + "\n" +
         functions + "\nvoid main() { " + body + " }\n";
}
std::string Vertex(const char* uniforms, const char* body) {
  return std::string("#version 300 es\nin vec4 p; in vec4 a; out vec4 o; ") + uniforms + "\nvoid main() { " + body +
         " gl_Position = p; }\n";
}

const char* kEighths = "const float arr[8] = float[](0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7);";

class ConstantArrayValues : public ::testing::TestWithParam<ValueCase> {};
TEST_P(ConstantArrayValues, ReadTheElementTheIndexNames) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // Element i of the eighths is i / 10.
    {"VertexFloatsIndexThree",
     Vertex("", (std::string(kEighths) + " o = vec4(arr[int(a.x)]);").c_str()), kColourFragment,
     {}, Point(3.0f), {0.3f, 0.3f, 0.3f, 0.3f}},
    {"VertexFloatsIndexSeven",
     Vertex("", (std::string(kEighths) + " o = vec4(arr[int(a.x)]);").c_str()), kColourFragment,
     {}, Point(7.0f), {0.7f, 0.7f, 0.7f, 0.7f}},
    // Two run-time indices and a constant one: arr[5] + arr[2] * 10 + arr[1].
    {"VertexFloatsSeveralIndices",
     Vertex("", (std::string(kEighths) + " o = vec4(arr[int(a.x)], arr[int(a.y)] * 10.0, arr[1], 1.0);").c_str()),
     kColourFragment, {}, Point(5.0f, 2.0f), {0.5f, 2.0f, 0.1f, 1.0f}},
    // A uniform below the literals: u + arr[int(1.0 * 1.0025)] = u + 0.2.
    {"FragmentVec4sBelowAUniform", kPassVertex,
     Fragment("uniform vec4 u;", "",
              "const vec4 arr[4] = vec4[](vec4(0.1), vec4(0.2), vec4(0.3), vec4(0.4));"
              " int k = int(v.x * 1.0025); c = arr[k] + u;"),
     {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}}, Point(1.0f), {1.2f, 2.2f, 3.2f, 4.2f}},
    {"FragmentVec4sBelowAUniformLastElement", kPassVertex,
     Fragment("uniform vec4 u;", "",
              "const vec4 arr[4] = vec4[](vec4(0.1), vec4(0.2), vec4(0.3), vec4(0.4));"
              " int k = int(v.x * 1.0025); c = arr[k] + u;"),
     {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}}, Point(3.0f), {1.4f, 2.4f, 3.4f, 4.4f}},
    // Two uniforms below, literals before and after the array:
    // arr[2] * 2.5 + u + w = (0.75, 1.25, 1.75, 2.25) + (1, 1, 1, 1) + (0, 0, 0, 0.5).
    {"FragmentVec4sBelowTwoUniformsBetweenLiterals", kPassVertex,
     Fragment("uniform vec4 u; uniform vec4 w;", "",
              "float s = v.y * 0.5; const vec4 arr[3] = vec4[](vec4(0.0), vec4(9.0),"
              " vec4(0.3, 0.5, 0.7, 0.9)); c = arr[int(v.x)] * 2.5 * s + u + w;"),
     {{"u", {1.0f, 1.0f, 1.0f, 1.0f}}, {"w", {0.0f, 0.0f, 0.0f, 0.5f}}}, Point(2.0f, 2.0f),
     {1.75f, 2.25f, 2.75f, 3.75f}},
    // A uniform in the vertex stage too: u.x + arr[6] = 1 + 0.6.
    {"VertexFloatsBelowAUniform",
     Vertex("uniform vec4 u;", (std::string(kEighths) + " o = vec4(arr[int(a.x)] + u.x, 0.25, 0.5, 1.0);").c_str()),
     kColourFragment, {{"u", {1.0f, 0.0f, 0.0f, 0.0f}}}, Point(6.0f), {1.6f, 0.25f, 0.5f, 1.0f}},
    // Integer and unsigned elements: a[2] = 9, b[3] = 11.
    {"FragmentIntsAndUints", kPassVertex,
     Fragment("uniform int k;", "",
              "const int a[3] = int[](5, 7, 9); const uint b[4] = uint[](5u, 7u, 9u, 11u);"
              " c = vec4(float(a[k]), float(b[k + 1]), float(a[0]), 1.0);"),
     {{"k", {2.0f}}}, Point(0.0f), {9.0f, 11.0f, 5.0f, 1.0f}},
    // Vectors of two and three components, one array in a function of its
    // own: b[2] = (1.5, 0.25), f(2) = 2.5 * 3, plus u = (1, 2, 3, 4).
    {"FragmentVec2sAndAFunctionsFloats", kPassVertex,
     Fragment("uniform vec4 u; uniform int k;",
              "float f(int j) { const float a[3] = float[](0.5, 1.5, 2.5); return a[j] * 3.0; }",
              "const vec2 b[3] = vec2[](vec2(0.25, 0.5), vec2(0.75, 0.5), vec2(1.5, 0.25));"
              " c = vec4(b[k], f(k), 0.5) + u;"),
     {{"u", {1.0f, 2.0f, 3.0f, 4.0f}}, {"k", {2.0f}}}, Point(0.0f), {2.5f, 2.25f, 10.5f, 4.5f}},
    // a[1] * 0.5 = (0.75, 1.25, 1.75); the w is 1 * 0.5.
    {"FragmentVec3s", kPassVertex,
     Fragment("uniform int k;", "",
              "const vec3 a[2] = vec3[](vec3(0.5), vec3(1.5, 2.5, 3.5)); c = vec4(a[k], 1.0) * 0.5;"),
     {{"k", {1.0f}}}, Point(0.0f), {0.75f, 1.25f, 1.75f, 0.5f}},
    {"FragmentIvec3s", kPassVertex,
     Fragment("uniform int k;", "",
              "const ivec3 a[2] = ivec3[](ivec3(1, 2, 3), ivec3(4, 5, 6)); c = vec4(vec3(a[k]), 1.0);"),
     {{"k", {1.0f}}}, Point(0.0f), {4.0f, 5.0f, 6.0f, 1.0f}},
    // Two arrays with equal first elements: the second one's element 1 is
    // (0, 1, 0, 1), the first one's element 0 (0.5, 0.5, 0.5, 0.5).
    {"FragmentTwoArraysWithEqualElements", kPassVertex,
     Fragment("uniform int k;", "",
              "const vec4 a[2] = vec4[](vec4(0.5), vec4(1.0)); const vec4 b[2] = vec4[](vec4(0.5), vec4(0.0, 1.0, 0.0, 1.0));"
              " c = b[k] + a[k - 1];"),
     {{"k", {1.0f}}}, Point(0.0f), {0.5f, 1.5f, 0.5f, 1.5f}},
    // Booleans: b[1] is false.
    {"FragmentBools", kPassVertex,
     Fragment("uniform int k;", "", "const bool b[3] = bool[](true, false, true); c = vec4(b[k] ? 1.0 : 0.5);"),
     {{"k", {1.0f}}}, Point(0.0f), {0.5f, 0.5f, 0.5f, 0.5f}},
    // Matrices: m[1][k] = (7, 8).
    {"FragmentMat2s", kPassVertex,
     Fragment("uniform int k;", "",
              "const mat2 m[2] = mat2[](mat2(1.0, 2.0, 3.0, 4.0), mat2(5.0, 6.0, 7.0, 8.0)); c = vec4(m[k][k], 0.0, 1.0);"),
     {{"k", {1.0f}}}, Point(0.0f), {7.0f, 8.0f, 0.0f, 1.0f}},
    // m[1][1] of mat3(2.0) is (0, 2, 0); m[0][2] of mat3(1.0) is (0, 0, 1).
    {"VertexMat3s",
     Vertex("", "const mat3 m[2] = mat3[](mat3(1.0), mat3(2.0)); int k = int(a.x);"
                " o = vec4(m[k][k] + m[k - 1][k + 1], 1.0);"),
     kColourFragment, {}, Point(1.0f), {0.0f, 2.0f, 1.0f, 1.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, ConstantArrayValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
