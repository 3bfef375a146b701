// Uniform blocks next to plain uniforms: every block member and every plain
// uniform has a constant register of its own, and the linker data points the
// driver at it. Each program mixes both, reads each value into the colour,
// and the colour is worked out by hand from the values given (block members
// by their names in the linker data: "m" for a block without instance name,
// "B.m" for a member of block B, "B[1].m" for an element of a block array).
#include <gtest/gtest.h>

#include "support/machine_code_run.h"

namespace vxtest {
namespace {

struct BlockCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  NamedValues uniforms;
  Vec4 colour;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const char* const kPassPosition =
    "#version 300 es\nin vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";
const char* const kColourFromVarying =
    "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o_colour;\n"
    "void main() { o_colour = v; }\n";

class UniformBlockValues : public ::testing::TestWithParam<BlockCase> {};

TEST_P(UniformBlockValues, ColourIsWorkedOutValue) {
  const BlockCase& c = GetParam();
  const NamedValues attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}};
  ForEachCodeOrigin(c.vertex, c.fragment, c.uniforms, attributes, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNearUlps(run.Colour(0), c.colour, 0, std::string(c.name) + "\n" + run.Describe());
  });
  // The final IL the back end received computes it too.
  const FinalILRun il = RunFinalIL(c.vertex, c.fragment, c.uniforms, attributes);
  ASSERT_TRUE(il.ok) << il.Describe();
  ExpectNearUlps(il.Colour(0), c.colour, 0, std::string(c.name) + " (final IL)\n" + il.Describe());
}

const BlockCase kCases[] = {
    // A plain uniform, a literal and a block without instance name in the
    // vertex stage: (1, 2, 3, 4) + 2 (10, 20, 30, 40) + (100, 200, 300, 400).
    {"PlainUniformAndBlockInTheVertexStage",
     "#version 300 es\nuniform vec4 u_plain; uniform B { vec4 m; vec4 n; };\n"
     "in vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = u_plain + m * 2.0 + n; }\n",
     kColourFromVarying,
     {{"u_plain", {1, 2, 3, 4}}, {"m", {10, 20, 30, 40}}, {"n", {100, 200, 300, 400}}},
     {121, 242, 363, 484}},
    // A named block after a plain uniform in the fragment stage:
    // (1, 2, 3, 4) * 0.5 + (10, 20, 30, 40).
    {"NamedBlockAndPlainUniformInTheFragmentStage", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_f; uniform C { vec4 k; float s; } c;\n"
     "out vec4 o_colour; void main() { o_colour = c.k * c.s + u_f; }\n",
     {{"u_f", {10, 20, 30, 40}}, {"C.k", {1, 2, 3, 4}}, {"C.s", {0.5f}}},
     {10.5f, 21, 31.5f, 42}},
    // Two blocks with members of several types and a plain float:
    // x = a + b.y + u_s = 1 + 3 + 0.25; y = float(i.z) = 7;
    // z = mm[1][0] + w.z = 30 + 600; w = mm[0][1] = 20.
    {"SeveralBlocksOfSeveralTypes", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform float u_s;\n"
     "uniform A { float a; vec2 b; ivec3 i; };\n"
     "uniform Bk { mat2 mm; vec3 w; } bk;\n"
     "out vec4 o_colour;\n"
     "void main() { o_colour = vec4(a + b.y + u_s, float(i.z), bk.mm[1][0] + bk.w.z, bk.mm[0][1]); }\n",
     {{"u_s", {0.25f}}, {"a", {1}}, {"b", {2, 3}}, {"i", {5, 6, 7}}, {"Bk.mm", {10, 20, 30, 40}},
      {"Bk.w", {400, 500, 600}}},
     {4.25f, 7, 630, 20}},
    // The same block in both stages, each stage with a plain uniform of its
    // own: v = t * f + u_v = (2, 4, 6, 8) + (0.5, 0.5, 0.5, 0.5); the colour
    // adds t and u_w: (2.5, 4.5, 6.5, 8.5) + (1, 2, 3, 4) + (0, 10, 0, 10).
    {"OneBlockInBothStages",
     "#version 300 es\nuniform vec4 u_v; uniform Shared { vec4 t; float f; };\n"
     "in vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = t * f + u_v; }\n",
     "#version 300 es\nprecision mediump float; uniform vec4 u_w; uniform Shared { vec4 t; float f; };\n"
     "in vec4 v; out vec4 o_colour; void main() { o_colour = v + t + u_w; }\n",
     {{"u_v", {0.5f, 0.5f, 0.5f, 0.5f}}, {"u_w", {0, 10, 0, 10}}, {"t", {1, 2, 3, 4}}, {"f", {2}}},
     {3.5f, 16.5f, 9.5f, 22.5f}},
    // Blocks in both stages, different ones: v = p.x * q; colour = v + r.
    {"DifferentBlocksInTheTwoStages",
     "#version 300 es\nuniform P { vec4 p; }; uniform Q { vec4 q; } qq;\n"
     "in vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = p.x * qq.q; }\n",
     "#version 300 es\nprecision mediump float; uniform R { vec4 r; }; uniform float u_k;\n"
     "in vec4 v; out vec4 o_colour; void main() { o_colour = v + r * u_k; }\n",
     {{"p", {3, 0, 0, 0}}, {"Q.q", {1, 2, 3, 4}}, {"r", {1, 1, 2, 2}}, {"u_k", {0.5f}}},
     {3.5f, 6.5f, 10, 13}},
    // Array members in std140 (every element a register of its own) and in
    // the shared layout (scalars and two-component vectors packed):
    // fa[2] = 3, va[1].y = 7, fa[0] = 1, va[0].x = 4.
    {"ArrayMembersStd140", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_c;\n"
     "layout(std140) uniform L { float fa[3]; vec2 va[2]; } l;\n"
     "out vec4 o_colour; void main() { o_colour = vec4(l.fa[2], l.va[1].y, l.fa[0], l.va[0].x) + u_c; }\n",
     {{"u_c", {0.5f, 0.5f, 0.5f, 0.5f}}, {"L.fa", {1, 2, 3}}, {"L.va", {4, 5, 6, 7}}},
     {3.5f, 7.5f, 1.5f, 4.5f}},
    {"ArrayMembersShared", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_c;\n"
     "layout(shared) uniform L { float fa[3]; vec2 va[2]; } l;\n"
     "out vec4 o_colour; void main() { o_colour = vec4(l.fa[2], l.va[1].y, l.fa[0], l.va[0].x) + u_c; }\n",
     {{"u_c", {0.5f, 0.5f, 0.5f, 0.5f}}, {"L.fa", {1, 2, 3}}, {"L.va", {4, 5, 6, 7}}},
     {3.5f, 7.5f, 1.5f, 4.5f}},
    // Small members share registers (packed layout): b fills the fourth
    // component after the vec3, d the third after the vec2.
    {"ScalarsFillTheRegistersOfVectors", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_p;\n"
     "layout(packed) uniform P3 { vec3 a; float b; vec2 c; float d; };\n"
     "out vec4 o_colour; void main() { o_colour = vec4(a.z, b, c.y, d) + u_p; }\n",
     {{"u_p", {0.5f, 0.5f, 0.5f, 0.5f}}, {"a", {1, 2, 3}}, {"b", {4}}, {"c", {5, 6}}, {"d", {7}}},
     {3.5f, 4.5f, 6.5f, 7.5f}},
    // Matrices of a row-major block (values given column after column):
    // r[2][1] = 8, q[1][2] = 6 (mat2x3: two columns of three), and a
    // column-major member inside it: cm[1][0] = 30; u_m adds a half.
    {"RowMajorBlockMatrices", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform float u_m;\n"
     "layout(std140, row_major) uniform M { mat3 r; mat2x3 q; layout(column_major) mat2 cm; };\n"
     "out vec4 o_colour; void main() { o_colour = vec4(r[2][1], q[1][2], cm[1][0], r[0][2]) + u_m; }\n",
     {{"u_m", {0.5f}}, {"r", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"q", {1, 2, 3, 4, 5, 6}}, {"cm", {10, 20, 30, 40}}},
     {8.5f, 6.5f, 30.5f, 3.5f}},
    // A matrix array member: mats[1][0][1] = 6 (second matrix, column 0,
    // row 1), mats[0][1][0] = 3.
    {"MatrixArrayMember", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec2 u_z;\n"
     "uniform MA { mat2 mats[2]; } ma;\n"
     "out vec4 o_colour; void main() { o_colour = vec4(ma.mats[1][0][1], ma.mats[0][1][0], u_z); }\n",
     {{"u_z", {0.25f, 0.75f}}, {"MA.mats", {1, 2, 3, 4, 5, 6, 7, 8}}},
     {6, 3, 0.25f, 0.75f}},
    // Blocks read in a function of their own and in main: fa() = 2a =
    // (2, 4, 6, 8), hh.h * hh.s = (5, 10, 15, 20), plus u_f.
    {"BlocksReadInAFunctionAndInMain", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_f;\n"
     "uniform A { vec4 a; }; uniform H { vec4 h; float s; } hh;\n"
     "out vec4 o_colour; vec4 fa() { return a * 2.0; }\n"
     "void main() { o_colour = fa() + hh.h * hh.s + u_f; }\n",
     {{"u_f", {0.25f, 0.25f, 0.25f, 0.25f}}, {"a", {1, 2, 3, 4}}, {"H.h", {10, 20, 30, 40}}, {"H.s", {0.5f}}},
     {7.25f, 14.25f, 21.25f, 28.25f}},
    // Two elements of a block array: e[1] - e[0].
    {"BlockArrayElements", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_a;\n"
     "uniform E { vec4 e; } es[2];\n"
     "out vec4 o_colour; void main() { o_colour = es[1].e - es[0].e + u_a; }\n",
     {{"u_a", {1, 1, 1, 1}}, {"E[0].e", {1, 2, 3, 4}}, {"E[1].e", {10, 20, 30, 40}}},
     {10, 19, 28, 37}},
    // Bool-vector array members read by a constant index (with an int
    // vector and a row-major matrix, as the program generator writes them):
    // x = float(m0.z) + (m1[0].y ? 1 : 0) + m2[2][1] = 3 + 1 + 6.
    {"BoolVectorArrayMemberInTheVertexStage",
     "#version 300 es\nuniform V2 { ivec3 m0; bvec2 m1[2]; layout(row_major) mat3x2 m2; };\n"
     "uniform float u_t; in vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = vec4(float(m0.z) + (m1[0].y ? 1.0 : 0.0) + m2[2][1], u_t, "
     "m1[1].x ? 1.0 : 0.0, m1[1].y ? 1.0 : 0.0); }\n",
     kColourFromVarying,
     {{"m0", {1, 2, 3}}, {"m1", {0, 1, 1, 0}}, {"m2", {1, 2, 3, 4, 5, 6}}, {"u_t", {0.5f}}},
     {10, 0.5f, 1, 0}},
    // The same with m1[0].y false: 3 + 0 + 6.
    {"BoolVectorArrayMemberFalse",
     "#version 300 es\nuniform V2 { ivec3 m0; bvec2 m1[2]; layout(row_major) mat3x2 m2; };\n"
     "in vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = vec4(float(m0.z) + (m1[0].y ? 1.0 : 0.0) + m2[2][1]); }\n",
     kColourFromVarying,
     {{"m0", {1, 2, 3}}, {"m1", {1, 0, 1, 1}}, {"m2", {1, 2, 3, 4, 5, 6}}},
     {9, 9, 9, 9}},
    // Bool and bool-vector members as conditions in the fragment stage,
    // named block and block without instance name:
    // on ? c : 0.25, then bv.w ? +1 : +0 in every channel.
    {"BoolMembersAsConditionsInTheFragmentStage", kPassPosition,
     "#version 300 es\nprecision mediump float; uniform vec4 u_c;\n"
     "uniform F { bool on; vec4 c; }; uniform G { bvec4 bv[2]; float g; } gg;\n"
     "out vec4 o_colour;\n"
     "void main() { vec4 r = on ? c : vec4(0.25); r += gg.bv[1].w ? 1.0 : 0.0; o_colour = r + u_c * gg.g; }\n",
     {{"on", {1}}, {"c", {1, 2, 3, 4}}, {"G.bv", {0, 0, 0, 0, 0, 0, 0, 1}}, {"G.g", {2}},
      {"u_c", {0.5f, 0.5f, 0.5f, 0.5f}}},
     {3, 4, 5, 6}},
    // Geometric built-ins of a member swizzled wider than the member, in
    // both stages: p.yxyy = (2, 0.5, 2, 2) and q.xyzz = (1, -1, 2, 2)
    // dotted with (1, 2, 3, 4) give 17 and 13; reflect(s[1].xyxy, x axis)
    // = (0.25, -0.5, 0.25, -0.5) - 2 * 0.25 * (1, 0, 0, 0), whose zw is
    // (0.25, -0.5).
    {"WiderSwizzlesOfMembersInGeometricBuiltInsInTheFragmentStage", kPassPosition,
     "#version 300 es\nprecision highp float; uniform W { vec2 p; vec3 q; vec2 s[2]; };\nout vec4 o_colour;\n"
     "void main() { o_colour = vec4(dot(vec4(1.0, 2.0, 3.0, 4.0), p.yxyy), dot(vec4(1.0, 2.0, 3.0, 4.0), q.xyzz),\n"
     "  reflect(s[1].xyxy, vec4(1.0, 0.0, 0.0, 0.0)).zw); }\n",
     {{"p", {0.5f, 2}}, {"q", {1, -1, 2}}, {"s[0]", {9, 9}}, {"s[1]", {0.25f, -0.5f}}},
     {17, 13, 0.25f, -0.5f}},
    {"WiderSwizzlesOfMembersInGeometricBuiltInsInTheVertexStage",
     "#version 300 es\nuniform W { vec2 p; vec3 q; vec2 s[2]; };\nin vec4 pos; out vec4 v;\n"
     "void main() { gl_Position = pos; v = vec4(dot(vec4(1.0, 2.0, 3.0, 4.0), p.yxyy),\n"
     "  dot(vec4(1.0, 2.0, 3.0, 4.0), q.xyzz), reflect(s[1].xyxy, vec4(1.0, 0.0, 0.0, 0.0)).zw); }\n",
     kColourFromVarying, {{"p", {0.5f, 2}}, {"q", {1, -1, 2}}, {"s[0]", {9, 9}}, {"s[1]", {0.25f, -0.5f}}},
     {17, 13, 0.25f, -0.5f}},
};

INSTANTIATE_TEST_SUITE_P(Programs, UniformBlockValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// A plain bool-vector array read by a constant index as a condition: the
// element lies one register on from the array's first.
TEST(UniformBlockValues, PlainBoolVectorArrayElementAsCondition) {
  ForEachCodeOrigin(
      "attribute vec4 pos; void main() { gl_Position = pos; }\n",
      "precision mediump float; uniform bvec2 fl[2]; uniform vec4 u;\n"
      "void main() { gl_FragColor = (fl[1].y ? u : vec4(0.5)) + (fl[0].x ? 1.0 : 0.0); }\n",
      {{"fl", {0, 0, 0, 1}}, {"u", {1, 2, 3, 4}}}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}}, [](const MachineCodeRun& run) {
        ASSERT_TRUE(run.ok) << run.Describe();
        ExpectNearUlps(run.Colour(0), {1, 2, 3, 4}, 0, run.Describe());
      });
}

// The back end's own constants (the range reduction of sin and cos) keep
// clear of a block's constants, also of those the code does not read (the
// driver copies the whole block in): sin(0.5) + 1, cos(0.25) + 2,
// exp2(3) + 3, 1 + 4, within a few ulps.
TEST(UniformBlockValues, BackEndConstantsKeepClearOfTheBlock) {
  ForEachCodeOrigin(
      kPassPosition,
      "#version 300 es\nprecision highp float; uniform vec4 u_f;\n"
      "uniform S { vec4 unread0; vec4 unread1; vec4 a; vec4 b; };\n"
      "out vec4 o_colour; void main() { o_colour = vec4(sin(a.x), cos(b.y), exp2(a.z), 1.0) + u_f; }\n",
      {{"u_f", {1, 2, 3, 4}}, {"a", {0.5f, 0, 3, 0}}, {"b", {0, 0.25f, 0, 0}}}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}},
      [](const MachineCodeRun& run) {
        ASSERT_TRUE(run.ok) << run.Describe();
        ExpectNearUlps(run.Colour(0), {1.47942554f, 2.96891242f, 11, 5}, 8, run.Describe());
      });
}

// refract of a vec2 member read as a vec4: I = i2.yxyy = (-0.625, -0.375,
// -0.625, -0.625), N = (0.8, 0, -0.6, 0), eta 0.5: dot(N, I) = -0.125,
// k = 1 - 0.25 (1 - 0.015625) = 0.75390625, and eta I - (eta d + sqrt k) N
// = (-0.957122199, -0.1875, 0.170966650, -0.3125).
TEST(UniformBlockValues, RefractOfAWiderSwizzleOfAMember) {
  ForEachCodeOrigin(
      kPassPosition,
      "#version 300 es\nprecision highp float; uniform R { vec2 i2; };\nout vec4 o_colour;\n"
      "void main() { o_colour = refract(i2.yxyy, vec4(0.8, 0.0, -0.6, 0.0), 0.5); }\n",
      {{"i2", {-0.375f, -0.625f}}}, {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}}, [](const MachineCodeRun& run) {
        ASSERT_TRUE(run.ok) << run.Describe();
        const Vec4 want = {-0.957122199f, -0.1875f, 0.170966650f, -0.3125f};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(run.Colour(0)[k], want[k], 2e-6) << k << "\n" << run.Describe();
      });
}

}  // namespace
}  // namespace vxtest
