// Varyings that a stage holds in an indexable temporary: a matrix varying
// handed to a function in the fragment stage (copied in column by column),
// matrices packed beside others, and varying arrays of which the vertex
// stage writes only some elements (copied out element by element). Each
// program runs through the client entry table and both stages' final IL is
// evaluated; the expected colours are worked out by hand in the comments.
#include <gtest/gtest.h>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

// a = (1, 2, 3, 4) throughout.
const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 4.0f}}};

// Builds an ESSL 1.00 vertex shader; having no #version line is what selects that version. `body`
// is pasted straight before the write of gl_Position, so its last statement must bring its own
// semicolon. The leading std::string matters: two const char* operands cannot be joined with +.
std::string Vertex100(const char* varyings, const char* body) {
  return std::string("attribute vec4 p; attribute vec4 a; ") + varyings + "\nvoid main() { " + body +
         " gl_Position = p; }\n";
}
// `colour` is a vec4 expression without a semicolon, unlike the vertex builders' `body`, since it
// becomes the right side of the assignment to gl_FragColor. The precision statement comes first
// because fragment shaders have no default precision for float, and a varying declared before it
// would not compile. `functions` may be empty. The varying needs the same name and type as in the
// vertex shader, or the pair does not link.
std::string Fragment100(const char* varyings, const char* functions, const char* colour) {
  return std::string("precision mediump float; ") + varyings + "\n" + functions + "\nvoid main() { gl_FragColor = " +
         colour + "; }\n";
}
// The #version directive must be the first line of an ES 3.00 shader and end with a line break, so
// nothing may be put before it. The caller writes the storage qualifier into `varyings`: `out`
// here, matched by `in` in the fragment shader, with `flat` added for integers, which a fragment
// input requires.
std::string Vertex300(const char* varyings, const char* body) {
  return std::string("#version 300 es\nin vec4 p; in vec4 a; ") + varyings + "\nvoid main() { " + body +
         " gl_Position = p; }\n";
}
// Declares c as the single fragment output, so it takes location 0, the colour that CheckValueCase
// compares. Text passed in must not declare another global named c.
std::string Fragment300(const char* varyings, const char* functions, const char* colour) {
  return std::string("#version 300 es\nprecision mediump float; out vec4 c; ") + varyings + "\n" + functions +
         "\nvoid main() { c = " + colour + "; }\n";
}

// An empty fixture: its name ties the test body below to the table that is instantiated for it.
class MatrixVaryingValues : public ::testing::TestWithParam<ValueCase> {};
// No case in this table sets `knownFault`, so a wrong value fails the test instead of skipping it.
// The tolerance grows with the expected value: for 4321 it is about 0.043, far less than the
// change of 1 or more that a misplaced whole number causes.
TEST_P(MatrixVaryingValues, EveryColumnArrivesWhole) { vxtest::CheckValueCase(GetParam()); }

// Where columns are summed, each has its own power of ten as weight, so a digit of the result
// tells which column and component it came from. In the mat4 cases x is 1 + 2 * 10 + 3 * 100 + 4 *
// 1000 = 4321; with columns 1 and 2 exchanged it would be 4231. In Es300Mat3Array, mat3(a.x) is 1
// on the diagonal, so x[0][0] = (1, 0, 0) is added to a.zwx = (3, 4, 1), and w is the z of a.yzw,
// 4.
const ValueCase kMatrixCases[] = {
    // Columns (1, 2) and (3, 4), times 0.1.
    {"Es100Mat2", Vertex100("varying mat2 m;", "m = mat2(a.x, a.y, a.z, a.w);"),
     Fragment100("varying mat2 m;", "vec4 cols(mat2 x) { return vec4(x[0], x[1]); }", "cols(m) * 0.1"),
     {}, kPoint, {0.1f, 0.2f, 0.3f, 0.4f}},
    {"Es300Mat2", Vertex300("out mat2 m;", "m = mat2(a.x, a.y, a.z, a.w);"),
     Fragment300("in mat2 m;", "vec4 cols(mat2 x) { return vec4(x[0], x[1]); }", "cols(m) * 0.1"),
     {}, kPoint, {0.1f, 0.2f, 0.3f, 0.4f}},
    // Columns (1, 2, 3), (4, 3, 6), (7, 8, 9): (1 + 40 + 700, 2 + 30 + 800,
    // 3 + 60 + 900, 6).
    {"Es100Mat3", Vertex100("varying mat3 m;", "m = mat3(a.x, a.y, a.z, a.w, a.x + a.y, a.z * 2.0, 7.0, 8.0, 9.0);"),
     Fragment100("varying mat3 m;", "vec4 f(mat3 x) { return vec4(x[0] + x[1] * 10.0 + x[2] * 100.0, x[1].z); }",
                 "f(m)"),
     {}, kPoint, {741.0f, 832.0f, 963.0f, 6.0f}},
    // Columns a, a.yzwx, a.zwxy, a.wxyz: x 1 + 20 + 300 + 4000, y 2 + 30 +
    // 400 + 1000, z 3 + 40 + 100 + 2000, w 4 + 10 + 200 + 3000.
    {"Es100Mat4", Vertex100("varying mat4 m;", "m = mat4(a, a.yzwx, a.zwxy, a.wxyz);"),
     Fragment100("varying mat4 m;", "vec4 f(mat4 x) { return x[0] + x[1] * 10.0 + x[2] * 100.0 + x[3] * 1000.0; }",
                 "f(m)"),
     {}, kPoint, {4321.0f, 1432.0f, 2143.0f, 3214.0f}},
    {"Es300Mat4", Vertex300("out mat4 m;", "m = mat4(a, a.yzwx, a.zwxy, a.wxyz);"),
     Fragment300("in mat4 m;", "vec4 f(mat4 x) { return x[0] + x[1] * 10.0 + x[2] * 100.0 + x[3] * 1000.0; }",
                 "f(m)"),
     {}, kPoint, {4321.0f, 1432.0f, 2143.0f, 3214.0f}},
    // Columns (1, 2, 3), (4, 3, 2): (1 + 40, 2 + 30, 3 + 20, 4).
    {"Es300Mat2x3", Vertex300("out mat2x3 m;", "m = mat2x3(a.xyz, a.wzy);"),
     Fragment300("in mat2x3 m;", "vec4 f(mat2x3 x) { return vec4(x[0] + x[1] * 10.0, x[1].x); }", "f(m)"),
     {}, kPoint, {41.0f, 32.0f, 23.0f, 4.0f}},
    // Columns (1, 2, 3, 4), (4, 3, 2, 1).
    {"Es300Mat2x4", Vertex300("out mat2x4 m;", "m = mat2x4(a, a.wzyx);"),
     Fragment300("in mat2x4 m;", "vec4 f(mat2x4 x) { return x[0] + x[1] * 10.0; }", "f(m)"),
     {}, kPoint, {41.0f, 32.0f, 23.0f, 14.0f}},
    // Columns (1, 2), (3, 4), (2, 1): (1 + 20, 2 + 10, 3, 4).
    {"Es300Mat3x2", Vertex300("out mat3x2 m;", "m = mat3x2(a.xy, a.zw, a.yx);"),
     Fragment300("in mat3x2 m;", "vec4 f(mat3x2 x) { return vec4(x[0] + x[2] * 10.0, x[1]); }", "f(m)"),
     {}, kPoint, {21.0f, 12.0f, 3.0f, 4.0f}},
    // Columns (1, 2, 3, 4), (2, 3, 4, 1), (4, 3, 2, 1).
    {"Es300Mat3x4", Vertex300("out mat3x4 m;", "m = mat3x4(a, a.yzwx, a.wzyx);"),
     Fragment300("in mat3x4 m;", "vec4 f(mat3x4 x) { return x[0] + x[1] * 10.0 + x[2] * 100.0; }", "f(m)"),
     {}, kPoint, {421.0f, 332.0f, 243.0f, 114.0f}},
    // Columns (1, 2), (3, 4), (4, 3), (2, 1): (1 + 30, 2 + 40, 4 + 20, 3 + 10).
    {"Es300Mat4x2", Vertex300("out mat4x2 m;", "m = mat4x2(a.xy, a.zw, a.wz, a.yx);"),
     Fragment300("in mat4x2 m;", "vec4 f(mat4x2 x) { return vec4(x[0] + x[1] * 10.0, x[2] + x[3] * 10.0); }",
                 "f(m)"),
     {}, kPoint, {31.0f, 42.0f, 24.0f, 13.0f}},
    // Columns (1, 2, 3), (2, 3, 4), (3, 4, 1), (4, 1, 2).
    {"Es300Mat4x3", Vertex300("out mat4x3 m;", "m = mat4x3(a.xyz, a.yzw, a.zwx, a.wxy);"),
     Fragment300("in mat4x3 m;",
                 "vec4 f(mat4x3 x) { return vec4(x[0] + x[1] * 10.0 + x[2] * 100.0 + x[3] * 1000.0, 1.0); }", "f(m)"),
     {}, kPoint, {4321.0f, 1432.0f, 2143.0f, 1.0f}},
    // An array of matrices handed over whole: ma[0] has columns (1, 2),
    // (3, 4) and ma[1] (4, 3), (2, 1).
    {"Es100Mat2Array", Vertex100("varying mat2 ma[2];", "ma[0] = mat2(a); ma[1] = mat2(a.wzyx);"),
     Fragment100("varying mat2 ma[2];", "vec4 f(mat2 x[2]) { return vec4(x[0][1], x[1][0]); }", "f(ma)"),
     {}, kPoint, {3.0f, 4.0f, 4.0f, 3.0f}},
    {"Es300Mat3Array", Vertex300("out mat3 ma[2];", "ma[0] = mat3(a.x); ma[1] = mat3(a.xyz, a.yzw, a.zwx);"),
     Fragment300("in mat3 ma[2];", "vec4 f(mat3 x[2]) { return vec4(x[1][2] + x[0][0], x[1][1].z); }", "f(ma)"),
     {}, kPoint, {4.0f, 4.0f, 1.0f, 4.0f}},
    // Integer vectors copied in by a conversion of their own kind: (1, 2, 3)
    // + (4, 3, 2) * 10.
    {"Es300FlatIvec3Array", Vertex300("flat out ivec3 q[2];", "q[0] = ivec3(a.xyz); q[1] = ivec3(a.wzy);"),
     Fragment300("flat in ivec3 q[2];", "vec4 f(ivec3 x[2]) { return vec4(vec3(x[0] + x[1] * 10), 1.0); }", "f(q)"),
     {}, kPoint, {41.0f, 32.0f, 23.0f, 1.0f}},
    // Eight rows of mat2 m[4] fill x and y of every register, so n goes into
    // z and w: cols(n) * 0.1 = (0.1, 0.2, 0.3, 0.4), plus m[3][0] = (2, 0)
    // and m[0][1] = (0, 1).
    {"Es100Mat2PackedIntoZW",
     Vertex100("varying mat2 m[4]; varying mat2 n;",
               "n = mat2(a.x, a.y, a.z, a.w); m[0] = mat2(1.0); m[1] = mat2(1.0); m[2] = mat2(1.0);"
               " m[3] = mat2(2.0);"),
     Fragment100("varying mat2 m[4]; varying mat2 n;", "vec4 cols(mat2 x) { return vec4(x[0], x[1]); }",
                 "cols(n) * 0.1 + vec4(m[3][0], m[0][1])"),
     {}, kPoint, {2.1f, 0.2f, 0.3f, 1.4f}},
};

// The case name becomes the end of the test's name, as in
// Programs/MatrixVaryingValues.EveryColumnArrivesWhole/Es100Mat2. gtest accepts only letters,
// digits and underscores there, and no name twice within a table.
INSTANTIATE_TEST_SUITE_P(Programs, MatrixVaryingValues, ::testing::ValuesIn(kMatrixCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// A fixture of its own keeps these cases from running under the matrix test's name. Here the
// fragment shader indexes the array directly with constants and passes it to no function.
class VaryingArrayValues : public ::testing::TestWithParam<ValueCase> {};
// An element the vertex stage leaves unwritten has an undefined value, so a case may read only
// elements that its vertex shader assigns.
TEST_P(VaryingArrayValues, EachUsedElementArrivesFromItsOwnRegisters) { vxtest::CheckValueCase(GetParam()); }

// Written elements hold different values, so reading the wrong one changes the colour. In
// Es100Vec4ElementsOneAndThree x is 1 * 10 + 4 = 14, but 4 * 10 + 1 = 41 if the two were
// exchanged; arr[3] is also assigned before arr[1], against index order. In
// Es300Mat3ElementOneAlone w is the y of column 2, (3, 4, 1), so 4.
const ValueCase kArrayCases[] = {
    // arr[0] + arr[2] = a + 2 a.
    {"Es100Vec4ElementsZeroAndTwo", Vertex100("varying vec4 arr[4];", "arr[0] = a; arr[2] = a * 2.0;"),
     Fragment100("varying vec4 arr[4];", "", "arr[0] + arr[2]"),
     {}, kPoint, {3.0f, 6.0f, 9.0f, 12.0f}},
    {"Es300Vec4ElementsZeroAndTwo", Vertex300("out vec4 arr[4];", "arr[0] = a; arr[2] = a * 2.0;"),
     Fragment300("in vec4 arr[4];", "", "arr[0] + arr[2]"),
     {}, kPoint, {3.0f, 6.0f, 9.0f, 12.0f}},
    // arr[1] * 10 + arr[3] = 10 a + a.wzyx.
    {"Es100Vec4ElementsOneAndThree", Vertex100("varying vec4 arr[4];", "arr[3] = a.wzyx; arr[1] = a;"),
     Fragment100("varying vec4 arr[4];", "", "arr[1] * 10.0 + arr[3]"),
     {}, kPoint, {14.0f, 23.0f, 32.0f, 41.0f}},
    {"Es300Vec2ElementsOneAndFour", Vertex300("out vec2 arr[5];", "arr[1] = a.xy; arr[4] = a.zw;"),
     Fragment300("in vec2 arr[5];", "", "vec4(arr[1], arr[4])"),
     {}, kPoint, {1.0f, 2.0f, 3.0f, 4.0f}},
    {"Es100FloatElementsZeroAndTwo", Vertex100("varying float arr[3];", "arr[0] = a.x; arr[2] = a.y * 3.0;"),
     Fragment100("varying float arr[3];", "", "vec4(arr[0], arr[2], 0.0, 1.0)"),
     {}, kPoint, {1.0f, 6.0f, 0.0f, 1.0f}},
    // mat2(a) has columns (1, 2), (3, 4); mat2(a * 2) (2, 4), (6, 8).
    {"Es100Mat2ElementsZeroAndTwo", Vertex100("varying mat2 arr[3];", "arr[0] = mat2(a); arr[2] = mat2(a * 2.0);"),
     Fragment100("varying mat2 arr[3];", "", "vec4(arr[0][1], arr[2][1])"),
     {}, kPoint, {3.0f, 4.0f, 6.0f, 8.0f}},
    // mat3(a.xyz, a.yzw, a.zwx) in element 1 alone: column 1 is (2, 3, 4).
    {"Es300Mat3ElementOneAlone", Vertex300("out mat3 arr[2];", "arr[1] = mat3(a.xyz, a.yzw, a.zwx);"),
     Fragment300("in mat3 arr[2];", "", "vec4(arr[1][1], arr[1][2].y)"),
     {}, kPoint, {2.0f, 3.0f, 4.0f, 4.0f}},
};

// The prefix Programs can be used again because the fixture name keeps the full test names apart.
// A case added to the table runs without further registration.
INSTANTIATE_TEST_SUITE_P(Programs, VaryingArrayValues, ::testing::ValuesIn(kArrayCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
