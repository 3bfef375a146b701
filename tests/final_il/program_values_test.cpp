// Small realistic programs of both language versions run through the client
// entry table and evaluated on their final IL, against values worked out by
// hand.
#include <gtest/gtest.h>

#include "value_case.h"

namespace {

using vxtest::ValueCase;

// A vertex shader of each version that hands an attribute to the fragment
// stage unchanged, for programs whose work is in the fragment stage.
const char* kPassVertex100 =
    "attribute vec4 p; attribute vec4 a; varying vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";
const char* kPassVertex300 =
    "#version 300 es\n"
    "in vec4 p; in vec4 a; out vec4 v;\n"
    "void main() { v = a; gl_Position = p; }\n";

const vxtest::NamedValues kPoint = {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", {1.0f, 2.0f, 3.0f, 0.6f}}};

class ProgramValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ProgramValues, ComputeTheirSourceValues) { vxtest::CheckValueCase(GetParam()); }

const ValueCase kCases[] = {
    // Arithmetic and swizzles: v = (1, 2, 3, 0.6).
    {"Es100SwizzleArithmetic", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { gl_FragColor = vec4(v.yx * 2.0, v.z - v.w, dot(v.xy, vec2(1.0, 0.5))); }\n",
     {}, kPoint, {4.0f, 2.0f, 2.4f, 2.0f}},
    {"Es300SwizzleWrites", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c;\n"
     "void main() { vec4 t = vec4(0.0); t.wy = v.xz; t.x = -v.y; t.z = v.w + 1.0; c = t; }\n",
     {}, kPoint, {-2.0f, 3.0f, 1.6f, 1.0f}},
    // Built-ins: clamp(1, 0, .5) = .5; mix(2, 3, .25) = 2.25; step(2.5, 3) = 1;
    // fract(0.6 * 1.25 + 1.0) = 0.75.
    {"Es100CommonBuiltins", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "void main() { gl_FragColor = vec4(clamp(v.x, 0.0, 0.5), mix(v.y, v.z, 0.25), step(2.5, v.z),\n"
     "                                  fract(v.w * 1.25 + 1.0)); }\n",
     {}, kPoint, {0.5f, 2.25f, 1.0f, 0.75f}},
    // length((3, 4)) = 5; normalize((3, 4)).y = 0.8; max(1, 2) = 2; abs(-0.6) = 0.6.
    {"Es300GeometricBuiltins", kPassVertex300,
     "#version 300 es\nprecision highp float; in vec4 v; out vec4 c;\n"
     "void main() { vec2 d = vec2(v.z, v.y * 2.0); c = vec4(length(d), normalize(d).y, max(v.x, v.y), abs(-v.w)); }\n",
     {}, kPoint, {5.0f, 0.8f, 2.0f, 0.6f}},
    // A loop with a break in the vertex stage: i = 0, 1, 2 add up to 3 before
    // float(i) >= 2.5 stops it.
    {"Es100VertexLoopWithBreak",
     "attribute vec4 p; uniform float u; varying float s;\n"
     "void main() { float t = 0.0; for (int i = 0; i < 4; i++) { if (float(i) >= u) break; t += float(i); }\n"
     "  s = t; gl_Position = p; }\n",
     "precision mediump float; varying float s; void main() { gl_FragColor = vec4(s, 0.0, 0.0, 1.0); }\n",
     {{"u", {2.5f}}}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}}, {3.0f, 0.0f, 0.0f, 1.0f}},
    // continue and break in a loop over a uniform array (n = 1 is skipped,
    // i = 3 stops it): arr[0] + arr[2] = 101; a flat int varying (k = 3) counts
    // a while loop in the fragment stage.
    {"Es300LoopsContinueBreakWhile",
     "#version 300 es\nin vec4 p; uniform int n; uniform vec4 arr[4]; out vec4 o; flat out int k;\n"
     "void main() { vec4 s = vec4(0.0);\n"
     "  for (int i = 0; i < 4; i++) { if (i == n) continue; if (i > 2) break; s += arr[i]; }\n"
     "  o = s; k = n * 3; gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; in vec4 o; flat in int k; out vec4 c;\n"
     "void main() { int j = 0; while (j < k) { j++; } c = o + float(j); }\n",
     {{"n", {1.0f}}, {"arr", {1, 0, 0, 0, 10, 0, 0, 0, 100, 0, 0, 0, 1000, 0, 0, 0}}},
     {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}},
     {104.0f, 3.0f, 3.0f, 3.0f}},
    // Functions with in, out and inout parameters: b = 1 * 2, c = 3 + 1, and
    // the return value 0.6 + 1.
    {"Es100FunctionOutInout", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "float f(in float a, out float b, inout float c) { b = a * 2.0; c = c + a; return v.w + a; }\n"
     "void main() { float b = 0.0; float c = v.z; float r = f(v.x, b, c); gl_FragColor = vec4(b, c, r, 1.0); }\n",
     {}, kPoint, {2.0f, 4.0f, 1.6f, 1.0f}},
    {"Es300VertexFunctionOutVector",
     "#version 300 es\nin vec4 p; in vec4 a; out vec4 v;\n"
     "void split(vec4 x, out vec2 lo, out vec2 hi) { lo = x.xy; hi = x.zw; }\n"
     "void main() { vec2 l; vec2 h; split(a, l, h); v = vec4(h, l); gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; void main() { c = v; }\n",
     {}, kPoint, {3.0f, 0.6f, 1.0f, 2.0f}},
    // A local array read with a uniform index (k = 2 reads 4.0) and a
    // constant index.
    {"Es100LocalArrayUniformIndex", kPassVertex100,
     "precision mediump float; varying vec4 v; uniform int k;\n"
     "void main() { float w[3]; w[0] = v.x; w[1] = v.y; w[2] = v.y * 2.0; gl_FragColor = vec4(w[k], w[1], 0.0, 1.0); }\n",
     {{"k", {2.0f}}}, kPoint, {4.0f, 2.0f, 0.0f, 1.0f},
     "not a VAL-1 fault: the link of this pair fails with an empty log"},
    {"Es300UniformArrayRuntimeIndex", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; uniform vec2 t[3]; out vec4 c;\n"
     "void main() { int i = int(v.y); c = vec4(t[i], t[i - 1].y, 1.0); }\n",
     {{"t", {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}}}, kPoint, {4.5f, 5.5f, 3.5f, 1.0f}},
    // Structures: a uniform structure and a local one.
    {"Es100UniformStructure", kPassVertex100,
     "precision mediump float; struct L { vec3 c; float i; }; uniform L l;\n"
     "void main() { gl_FragColor = vec4(l.c * l.i, 1.0); }\n",
     {{"l.c", {1.0f, 2.0f, 3.0f}}, {"l.i", {0.5f}}}, kPoint, {0.5f, 1.0f, 1.5f, 1.0f}},
    {"Es300LocalStructure", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; struct S { float a; vec2 b; };\n"
     "void main() { S s = S(v.x, v.yz); s.b.y += s.a; c = vec4(s.b, s.a, 0.0); }\n",
     {}, kPoint, {2.0f, 4.0f, 1.0f, 0.0f}},
    // Matrices: m * q with columns (1, 2) and (3, 4) and q = (1, 2) is
    // (1 + 6, 2 + 8); q * m is (1 + 4, 3 + 8).
    {"Es100VertexMatrixTimesVector",
     "attribute vec4 p; attribute vec2 q; uniform mat2 m; varying vec4 r;\n"
     "void main() { r = vec4(m * q, q * m); gl_Position = p; }\n",
     "precision mediump float; varying vec4 r; void main() { gl_FragColor = r; }\n",
     {{"m", {1.0f, 2.0f, 3.0f, 4.0f}}}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"q", {1.0f, 2.0f}}},
     {7.0f, 10.0f, 5.0f, 11.0f}},
    // mat3 columns (1,0,0), (0,2,0), (1,1,1) times (1, 2, 3): (1 + 3, 4 + 3, 3);
    // m[2].y and a built matrix's column.
    {"Es300FragmentMatrix", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; uniform mat3 m; out vec4 c;\n"
     "void main() { mat2 b = mat2(v.x, v.y, v.z, v.w); c = vec4((m * v.xyz).xy, m[2].y + b[1].y, b[0].y); }\n",
     {{"m", {1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 1.0f}}}, kPoint, {4.0f, 7.0f, 1.6f, 2.0f}},
    // Varyings of several types and a gl_Position computed from uniforms.
    {"Es100SeveralVaryings",
     "attribute vec4 p; attribute vec4 a; uniform vec4 off; varying float f; varying vec2 g; varying vec3 h;\n"
     "void main() { f = a.x; g = a.yz; h = a.wzy; gl_Position = p + off; }\n",
     "precision mediump float; varying float f; varying vec2 g; varying vec3 h;\n"
     "void main() { gl_FragColor = vec4(f + h.x, g.x * h.y, g.y - h.z, 1.0); }\n",
     {{"off", {1.0f, 1.0f, 1.0f, 0.0f}}}, kPoint, {1.6f, 6.0f, 1.0f, 1.0f}},
    // Integers (held in floats on this target): 7 / 2 = 3, 7 - 3 * 2 = 1,
    // and an ivec2 built from a float vector.
    {"Es300IntegerArithmetic", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c;\n"
     "void main() { int a = int(v.y) * 3 + 1; int b = a / 2; ivec2 q = ivec2(v.zw * 2.0); c = vec4(float(b), float(a - b * 2), float(q.x), float(q.y)); }\n",
     {}, kPoint, {3.0f, 1.0f, 6.0f, 1.0f}},
    // A conditional chain with else in the fragment stage.
    {"Es100IfElseChain", kPassVertex100,
     "precision mediump float; varying vec4 v; uniform float t;\n"
     "void main() { vec4 c; if (v.x > t) c = vec4(1.0); else if (v.y > t) c = vec4(0.5); else c = vec4(0.0);\n"
     "  gl_FragColor = c; }\n",
     {{"t", {1.5f}}}, kPoint, {0.5f, 0.5f, 0.5f, 0.5f}},
    // gl_Position from a uniform mat4 (a translation by (1, 2, 3)) times the
    // position (1, 1, 1, 1); the fragment stage shows what the vertex stage
    // computed.
    {"Es300VertexTransform",
     "#version 300 es\nin vec4 p; uniform mat4 mvp; out vec4 w;\n"
     "void main() { gl_Position = mvp * p; w = gl_Position; }\n",
     "#version 300 es\nprecision mediump float; in vec4 w; out vec4 c; void main() { c = w; }\n",
     {{"mvp", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}}}, {{"p", {1.0f, 1.0f, 1.0f, 1.0f}}},
     {2.0f, 3.0f, 4.0f, 1.0f}},
    // pow(2, 3) = 8, sqrt(2.25) = 1.5, inversesqrt(4) = 0.5, sign(-0.6) = -1.
    {"Es100PowerBuiltins", kPassVertex100,
     "precision highp float; varying vec4 v;\n"
     "void main() { gl_FragColor = vec4(pow(v.y, v.z), sqrt(v.w + 1.65), inversesqrt(v.y * 2.0), sign(-v.w)); }\n",
     {}, kPoint, {8.0f, 1.5f, 0.5f, -1.0f}},
    // exp2(3) = 8, log2(8) = 3, exp(0) = 1, floor(-0.6) = -1.
    {"Es300ExponentialBuiltins", kPassVertex300,
     "#version 300 es\nprecision highp float; in vec4 v; out vec4 c;\n"
     "void main() { c = vec4(exp2(v.z), log2(v.y * 4.0), exp(v.x - 1.0), floor(-v.w)); }\n",
     {}, kPoint, {8.0f, 3.0f, 1.0f, -1.0f}},
    // The conditional operator and a bool uniform: b is true, so 2 * 2; 3 > 2.
    {"Es100ConditionalOperatorBoolUniform", kPassVertex100,
     "precision mediump float; varying vec4 v; uniform bool b;\n"
     "void main() { float x = b ? v.y * 2.0 : v.x; float y = v.z > v.y ? 1.0 : 0.0; gl_FragColor = vec4(x, y, 0.0, 1.0); }\n",
     {{"b", {1.0f}}}, kPoint, {4.0f, 1.0f, 0.0f, 1.0f}},
    // A uniform array of structures: s[1].w * s[0].k with s[0].k = 2 and
    // s[1].w = (0.5, 1, 1.5).
    {"Es100UniformArrayOfStructures", kPassVertex100,
     "precision mediump float; struct L { vec3 w; float k; }; uniform L s[2];\n"
     "void main() { gl_FragColor = vec4(s[1].w * s[0].k, s[1].k); }\n",
     {{"s[0].w", {9.0f, 9.0f, 9.0f}}, {"s[0].k", {2.0f}}, {"s[1].w", {0.5f, 1.0f, 1.5f}}, {"s[1].k", {0.25f}}},
     kPoint, {1.0f, 2.0f, 3.0f, 0.25f}},
    // A structure with an array member passed out of a function.
    {"Es300StructureWithArrayOut", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c; struct S { float f[3]; vec2 g; };\n"
     "void fill(out S s, float x) { s.f[0] = x; s.f[1] = x * 2.0; s.f[2] = x * 3.0; s.g = vec2(x, -x); }\n"
     "void main() { S s; fill(s, v.w); c = vec4(s.f[0] + s.f[2], s.f[1], s.g); }\n",
     {}, kPoint, {2.4f, 1.2f, 0.6f, -0.6f}},
    // A vertex while loop halving until below 1: 3 -> 1.5 -> 0.75, two steps.
    {"Es300VertexWhileLoop",
     "#version 300 es\nin vec4 p; in vec4 a; out vec2 r;\n"
     "void main() { float x = a.z; int n = 0; while (x >= 1.0) { x *= 0.5; n++; } r = vec2(x, float(n)); gl_Position = p; }\n",
     "#version 300 es\nprecision mediump float; in vec2 r; out vec4 c; void main() { c = vec4(r, 0.0, 1.0); }\n",
     {}, kPoint, {0.75f, 2.0f, 0.0f, 1.0f}},
    // Nested loops with an early return from a function inside them: the
    // first i + j that reaches 3 is (1, 2), returned as 1 * 10 + 2.
    {"Es100NestedLoopsEarlyReturn", kPassVertex100,
     "precision mediump float; varying vec4 v;\n"
     "float find() { for (int i = 0; i < 3; i++) { for (int j = 0; j < 3; j++) {\n"
     "  if (float(i + j) >= v.z && i > 0) return float(i) * 10.0 + float(j); } } return -1.0; }\n"
     "void main() { gl_FragColor = vec4(find(), 0.0, 0.0, 1.0); }\n",
     {}, kPoint, {12.0f, 0.0f, 0.0f, 1.0f}},
    // Matrix built-ins and operations: transpose, a matrix product and the
    // component-wise product of mat2(1, 2, 3, 4) with itself.
    {"Es300MatrixOperations", kPassVertex300,
     "#version 300 es\nprecision mediump float; in vec4 v; out vec4 c;\n"
     "void main() { mat2 m = mat2(v.x, v.y, v.z, v.y * 2.0); mat2 t = transpose(m); mat2 q = m * t;\n"
     "  mat2 h = matrixCompMult(m, m); c = vec4(t[0][1], q[1][1], h[1][0], q[0][1]); }\n",
     {}, kPoint, {3.0f, 20.0f, 9.0f, 14.0f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// gl_Position and the interpolators come back with the colour.
TEST(FinalILRun, HandsBackPositionAndInterpolators) {
  const vxtest::FinalILRun run = vxtest::RunFinalIL(
      "attribute vec4 p; uniform float s; varying vec2 g; void main() { g = p.yx; gl_Position = p * s; }\n",
      "precision mediump float; varying vec2 g; void main() { gl_FragColor = vec4(g, 0.0, 1.0); }\n",
      {{"s", {2.0f}}}, {{"p", {1.0f, 2.0f, 3.0f, 4.0f}}});
  ASSERT_TRUE(run.ok) << run.Describe();
  EXPECT_EQ(run.position, (vxtest::Vec4{2.0f, 4.0f, 6.0f, 8.0f}));
  ASSERT_EQ(run.interpolators.size(), 1u) << run.Describe();
  const auto& [number, value] = *run.interpolators.begin();
  EXPECT_EQ(value[0], 2.0f);
  EXPECT_EQ(value[1], 1.0f);
  EXPECT_EQ(run.interpolatorLanes.at(number) & 3u, 3u);
  EXPECT_EQ(run.Colour(0), (vxtest::Vec4{2.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_FALSE(run.discarded);
}

// A discard is reported; a uniform read without a value and an attribute
// without a value end the run with a reason instead of a made-up value.
TEST(FinalILRun, ReportsDiscardAndMissingValues) {
  const char* fragment =
      "precision mediump float; varying vec4 v; uniform float t;\n"
      "void main() { if (v.x < t) discard; gl_FragColor = v; }\n";
  const vxtest::FinalILRun kept = vxtest::RunFinalIL(kPassVertex100, fragment, {{"t", {0.5f}}}, kPoint);
  ASSERT_TRUE(kept.ok) << kept.Describe();
  EXPECT_FALSE(kept.discarded);
  const vxtest::FinalILRun dropped = vxtest::RunFinalIL(kPassVertex100, fragment, {{"t", {1.5f}}}, kPoint);
  ASSERT_TRUE(dropped.ok) << dropped.Describe();
  EXPECT_TRUE(dropped.discarded);

  const vxtest::FinalILRun noUniform = vxtest::RunFinalIL(kPassVertex100, fragment, {}, kPoint);
  EXPECT_FALSE(noUniform.ok);
  EXPECT_NE(noUniform.error.find("holds no value"), std::string::npos) << noUniform.error;
  const vxtest::FinalILRun noAttribute =
      vxtest::RunFinalIL(kPassVertex100, fragment, {{"t", {0.5f}}}, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}});
  EXPECT_FALSE(noAttribute.ok);
  EXPECT_NE(noAttribute.error.find("attribute a"), std::string::npos) << noAttribute.error;
  const vxtest::FinalILRun broken = vxtest::RunFinalIL(kPassVertex100, "void main() { gl_FragColor = 1; }", {}, kPoint);
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.error.find("does not compile"), std::string::npos) << broken.error;
}

}  // namespace
