// Uniform-block array members read at an index known only at run time: the
// element is read through the address register from the block's own
// constant registers, as a plain uniform array read at a run-time index is.
// Each program runs through the client entry table to its machine code and,
// for comparison, its final IL; indices reach the first and the last element
// of each array, and every element has values of its own, so a read of the
// wrong element or at the wrong base shows in the colour. Expected colours
// are worked out by hand in the comments.
#include <gtest/gtest.h>

#include "support/colour_in_both_runs.h"
#include "support/machine_code_run.h"

namespace vxtest {
namespace {

using IndexCase = PairColourCase;

// Bone k, column after column: diag(k + 1, k + 2, k + 3, 1) with the
// translation (10k, 20k, 30k). Applied to (1, 2, 3, 1) it gives
// (11k + 1, 22k + 4, 33k + 9, 1).
std::vector<float> Bones(int count) {
  std::vector<float> v;
  for (int k = 0; k < count; ++k) {
    const float f = static_cast<float>(k);
    const float m[16] = {f + 1, 0, 0, 0, 0, f + 2, 0, 0, 0, 0, f + 3, 0, 10 * f, 20 * f, 30 * f, 1};
    v.insert(v.end(), m, m + 16);
  }
  return v;
}

// Element i: (i, 10i, 100i, 1000 + i).
std::vector<float> Elements(int count) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i);
    v.insert(v.end(), {f, 10 * f, 100 * f, 1000 + f});
  }
  return v;
}

const char* const kPassPosition =
    "#version 300 es\nin vec4 pos;\n"
    "void main() { gl_Position = pos; }\n";
const char* const kColourFromVarying =
    "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o_colour;\n"
    "void main() { o_colour = v; }\n";

// Two bones blended by weights, the indices from an attribute.
const char* const kSkinning =
    "#version 300 es\nlayout(std140) uniform Bones { mat4 bones[32]; };\n"
    "in vec4 pos; in vec4 a_idx; in vec2 a_w; out vec4 v;\n"
    "void main() {\n"
    "  mat4 b = bones[int(a_idx.x)] * a_w.x + bones[int(a_idx.y)] * a_w.y;\n"
    "  v = b * vec4(1.0, 2.0, 3.0, 1.0);\n"
    "  gl_Position = pos;\n"
    "}\n";

// A vec4 array member of a named block (shared layout) indexed by a uniform
// int in the fragment stage.
const char* const kLights =
    "#version 300 es\nprecision mediump float; uniform int u_i;\n"
    "uniform Lights { vec4 colour[8]; } L;\n"
    "out vec4 o_colour; void main() { o_colour = L.colour[u_i]; }\n";

// The same member summed in a loop whose bound is a uniform.
const char* const kLightsLoop =
    "#version 300 es\nprecision mediump float; uniform int u_n;\n"
    "uniform Lights { vec4 colour[8]; } L;\n"
    "out vec4 o_colour; void main() {\n"
    "  vec4 s = vec4(0.0);\n"
    "  for (int i = 0; i < u_n; i++) s += L.colour[i];\n"
    "  o_colour = s;\n"
    "}\n";

// A plain uniform array beside a block array, both indexed at run time in
// one expression; the plain uniforms come first, so the block's registers
// start past them.
const char* const kBesideFragment =
    "#version 300 es\nprecision mediump float; uniform vec4 u_arr[3]; uniform int u_i; uniform int u_j;\n"
    "layout(std140) uniform Pal { float s; vec4 pal[4]; };\n"
    "out vec4 o_colour; void main() { o_colour = u_arr[u_j] + pal[u_i] * s; }\n";
const char* const kBesideVertex =
    "#version 300 es\nuniform vec4 u_arr[3];\n"
    "uniform Pal { vec4 pal[4]; } p;\n"
    "in vec4 pos; in vec4 a_idx; out vec4 v;\n"
    "void main() { gl_Position = pos; v = u_arr[int(a_idx.x)] + p.pal[int(a_idx.y)]; }\n";

// A member of a block array picked by a uniform: the elements follow each
// other, two registers (c, d) to a block.
const char* const kBlockArray =
    "#version 300 es\nprecision mediump float; uniform int u_k;\n"
    "uniform B { vec4 c; vec4 d; } b[3];\n"
    "out vec4 o_colour; void main() { o_colour = b[u_k].d; }\n";
const NamedValues kBlockArrayValues = {{"B[0].c", {1, 2, 3, 4}},     {"B[0].d", {5, 6, 7, 8}},
                                       {"B[1].c", {10, 20, 30, 40}}, {"B[1].d", {50, 60, 70, 80}},
                                       {"B[2].c", {-1, -2, -3, -4}}, {"B[2].d", {-5, -6, -7, -8}}};

const NamedValues kPlainArray = {{"u_arr", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};

// A column of a block's mat3x2, picked at run time and swizzled wider than
// the column, in geometric built-ins. Columns c0 = (4, 1), c1 = (0.5, -2),
// c2 = (-3, 2); each sits in a register of its own (std140).
const char* const kColumnsFragment =
    "#version 300 es\nprecision highp float; uniform int u_k;\n"
    "layout(std140) uniform U { mat3x2 b; };\nout vec4 o_colour;\n"
    "void main() { o_colour = vec4(dot(vec4(1.0, 2.0, 3.0, 4.0), b[u_k].xxyx),\n"
    "  dot(vec4(1.0, 2.0, 3.0, 4.0), b[u_k + 1].yxyy), reflect(b[u_k].xxyx, vec4(1.0, 0.0, 0.0, 0.0)).zw); }\n";
const char* const kColumnsVertex =
    "#version 300 es\nlayout(std140) uniform U { mat3x2 b; };\nin vec4 pos; in vec4 a_idx; out vec4 v;\n"
    "void main() { gl_Position = pos; int k = int(a_idx.x);\n"
    "  v = vec4(dot(vec4(1.0, 2.0, 3.0, 4.0), b[k].xxyx), dot(vec4(1.0, 2.0, 3.0, 4.0), b[k + 1].yxyy),\n"
    "    reflect(b[k].xxyx, vec4(1.0, 0.0, 0.0, 0.0)).zw); }\n";
const NamedValues kColumns = {{"b", {4, 1, 0.5f, -2, -3, 2}}};

// Scalar, vec2 and vec3 array members picked at run time as constructor
// arguments: each element fills only its own components, and the arguments
// after it fill the rest. f = (1.5, 2.5, 3.5), h = (3, 4), (5, 6) and
// t = (10, 20, 30), (40, 50, 60), each element in a register of its own.
const char* const kNarrowElementsFragment =
    "#version 300 es\nprecision highp float; uniform int u_k;\n"
    "layout(std140) uniform S { float f[3]; vec2 h[2]; vec3 t[2]; };\nout vec4 o_colour;\n"
    "void main() { o_colour = vec4(f[u_k], 1.0, 2.0, 3.0) + vec4(0.5, h[u_k], 4.0) + vec4(t[u_k], 8.0)\n"
    "  + vec4(f[u_k]); }\n";
const char* const kNarrowElementsVertex =
    "#version 300 es\nlayout(std140) uniform S { float f[3]; vec2 h[2]; vec3 t[2]; };\n"
    "in vec4 pos; in vec4 a_idx; out vec4 v;\n"
    "void main() { gl_Position = pos; int k = int(a_idx.x);\n"
    "  v = vec4(f[k], 1.0, 2.0, 3.0) + vec4(0.5, h[k], 4.0) + vec4(t[k], 8.0) + vec4(f[k]); }\n";
const NamedValues kNarrowElements = {{"f", {1.5f, 2.5f, 3.5f}}, {"h", {3, 4, 5, 6}}, {"t", {10, 20, 30, 40, 50, 60}}};

NamedValues With(NamedValues a, const NamedValues& b) {
  a.insert(b.begin(), b.end());
  return a;
}

NamedValues Position(const NamedValues& more) { return With({{"pos", {0, 0, 0, 1}}}, more); }

class UniformBlockRunTimeIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(UniformBlockRunTimeIndex, ColourIsWorkedOutValue) {
  const IndexCase& c = GetParam();
  ForEachCodeOrigin(c.vertex, c.fragment, c.uniforms, c.attributes, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNearUlps(run.Colour(0), c.colour, 0, std::string(c.name) + "\n" + run.Describe());
  });
  const FinalILRun il = RunFinalIL(c.vertex, c.fragment, c.uniforms, c.attributes);
  ASSERT_TRUE(il.ok) << il.Describe();
  ExpectNearUlps(il.Colour(0), c.colour, 0, std::string(c.name) + " (final IL)\n" + il.Describe());
}

const IndexCase kCases[] = {
    // Bones 0 and 31 weighted 0.25 and 0.75:
    // 0.25 (1, 4, 9, 1) + 0.75 (342, 686, 1032, 1) = (256.75, 515.5, 776.25, 1).
    {"SkinningFirstAndLastBone", kSkinning, kColourFromVarying, {{"bones", Bones(32)}},
     Position({{"a_idx", {0, 31, 0, 0}}, {"a_w", {0.25f, 0.75f}}}),
     {256.75f, 515.5f, 776.25f, 1}},
    // Bones 31 and 0 weighted a half each:
    // 0.5 (342, 686, 1032, 1) + 0.5 (1, 4, 9, 1) = (171.5, 345, 520.5, 1).
    {"SkinningLastAndFirstBone", kSkinning, kColourFromVarying, {{"bones", Bones(32)}},
     Position({{"a_idx", {31, 0, 0, 0}}, {"a_w", {0.5f, 0.5f}}}),
     {171.5f, 345, 520.5f, 1}},
    // The neighbours of the ends, bones 1 and 30 weighted 0.75 and 0.25:
    // 0.75 (12, 26, 42, 1) + 0.25 (331, 664, 999, 1) = (91.75, 185.5, 281.25, 1).
    {"SkinningNeighboursOfTheEnds", kSkinning, kColourFromVarying, {{"bones", Bones(32)}},
     Position({{"a_idx", {1, 30, 0, 0}}, {"a_w", {0.75f, 0.25f}}}),
     {91.75f, 185.5f, 281.25f, 1}},
    // L.colour[0] = (0, 0, 0, 1000).
    {"FragmentFirstElement", kPassPosition, kLights, {{"u_i", {0}}, {"Lights.colour", Elements(8)}},
     Position({}), {0, 0, 0, 1000}},
    // L.colour[7] = (7, 70, 700, 1007).
    {"FragmentLastElement", kPassPosition, kLights, {{"u_i", {7}}, {"Lights.colour", Elements(8)}},
     Position({}), {7, 70, 700, 1007}},
    // colour[0] + ... + colour[7] = (28, 280, 2800, 8028); the first three
    // give (3, 30, 300, 3003).
    {"FragmentLoopOverTheWholeArray", kPassPosition, kLightsLoop, {{"u_n", {8}}, {"Lights.colour", Elements(8)}},
     Position({}), {28, 280, 2800, 8028}},
    {"FragmentLoopOverThreeElements", kPassPosition, kLightsLoop, {{"u_n", {3}}, {"Lights.colour", Elements(8)}},
     Position({}), {3, 30, 300, 3003}},
    // u_arr[0] + pal[3] * s = (1, 2, 3, 4) + (3, 30, 300, 1003) * 0.5
    // = (2.5, 17, 153, 505.5).
    {"FragmentPlainArrayBesideBlockArray", kPassPosition, kBesideFragment,
     With(kPlainArray, {{"u_i", {3}}, {"u_j", {0}}, {"s", {0.5f}}, {"pal", Elements(4)}}), Position({}),
     {2.5f, 17, 153, 505.5f}},
    // u_arr[2] + pal[0] * s = (9, 10, 11, 12) + (0, 0, 0, 1000) * 0.5
    // = (9, 10, 11, 512).
    {"FragmentPlainArrayEndBesideBlockArrayStart", kPassPosition, kBesideFragment,
     With(kPlainArray, {{"u_i", {0}}, {"u_j", {2}}, {"s", {0.5f}}, {"pal", Elements(4)}}), Position({}),
     {9, 10, 11, 512}},
    // u_arr[0] + p.pal[3] = (1, 2, 3, 4) + (3, 30, 300, 1003) = (4, 32, 303, 1007).
    {"VertexPlainArrayBesideBlockArray", kBesideVertex, kColourFromVarying,
     With(kPlainArray, {{"Pal.pal", Elements(4)}}), Position({{"a_idx", {0, 3, 0, 0}}}), {4, 32, 303, 1007}},
    // u_arr[2] + p.pal[0] = (9, 10, 11, 12) + (0, 0, 0, 1000) = (9, 10, 11, 1012).
    {"VertexPlainArrayEndBesideBlockArrayStart", kBesideVertex, kColourFromVarying,
     With(kPlainArray, {{"Pal.pal", Elements(4)}}), Position({{"a_idx", {2, 0, 0, 0}}}), {9, 10, 11, 1012}},
    // b[0].d = (5, 6, 7, 8); b[2].d = (-5, -6, -7, -8).
    {"BlockArrayFirstElement", kPassPosition, kBlockArray, With(kBlockArrayValues, {{"u_k", {0}}}), Position({}),
     {5, 6, 7, 8}},
    {"BlockArrayLastElement", kPassPosition, kBlockArray, With(kBlockArrayValues, {{"u_k", {2}}}), Position({}),
     {-5, -6, -7, -8}},
    // k = 0: c0.xxyx = (4, 4, 1, 4) dotted with (1, 2, 3, 4) is 31;
    // c1.yxyy = (-2, 0.5, -2, -2) gives -15; reflected in the x axis
    // c0.xxyx is (-4, 4, 1, 4), whose zw is (1, 4).
    {"FragmentMatrixColumnSwizzledWiderFirst", kPassPosition, kColumnsFragment, With(kColumns, {{"u_k", {0}}}),
     Position({}), {31, -15, 1, 4}},
    // k = 1: c1.xxyx = (0.5, 0.5, -2, 0.5) gives -2.5; c2.yxyy = (2, -3, 2, 2)
    // gives 10; the reflection (-0.5, 0.5, -2, 0.5) has zw (-2, 0.5).
    {"FragmentMatrixColumnSwizzledWiderSecond", kPassPosition, kColumnsFragment, With(kColumns, {{"u_k", {1}}}),
     Position({}), {-2.5f, 10, -2, 0.5f}},
    {"VertexMatrixColumnSwizzledWiderFirst", kColumnsVertex, kColourFromVarying, kColumns,
     Position({{"a_idx", {0, 0, 0, 0}}}), {31, -15, 1, 4}},
    // k = 0: (1.5, 1, 2, 3) + (0.5, 3, 4, 4) + (10, 20, 30, 8) + 1.5
    // = (13.5, 25.5, 37.5, 16.5).
    {"FragmentNarrowElementsInConstructorsFirst", kPassPosition, kNarrowElementsFragment,
     With(kNarrowElements, {{"u_k", {0}}}), Position({}), {13.5f, 25.5f, 37.5f, 16.5f}},
    // k = 1: (2.5, 1, 2, 3) + (0.5, 5, 6, 4) + (40, 50, 60, 8) + 2.5
    // = (45.5, 58.5, 70.5, 17.5).
    {"FragmentNarrowElementsInConstructorsSecond", kPassPosition, kNarrowElementsFragment,
     With(kNarrowElements, {{"u_k", {1}}}), Position({}), {45.5f, 58.5f, 70.5f, 17.5f}},
    {"VertexNarrowElementsInConstructorsFirst", kNarrowElementsVertex, kColourFromVarying, kNarrowElements,
     Position({{"a_idx", {0, 0, 0, 0}}}), {13.5f, 25.5f, 37.5f, 16.5f}},
    {"VertexNarrowElementsInConstructorsSecond", kNarrowElementsVertex, kColourFromVarying, kNarrowElements,
     Position({{"a_idx", {1, 0, 0, 0}}}), {45.5f, 58.5f, 70.5f, 17.5f}},
    {"VertexMatrixColumnSwizzledWiderSecond", kColumnsVertex, kColourFromVarying, kColumns,
     Position({{"a_idx", {1, 0, 0, 0}}}), {-2.5f, 10, -2, 0.5f}},
};

INSTANTIATE_TEST_SUITE_P(Cases, UniformBlockRunTimeIndex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexCase>& i) { return std::string(i.param.name); });

// refract with a normal from a block's matrix column picked at run time and
// swizzled wider, in both stages: I = (-1.625, 1.25, -1.625, -1.625),
// c0 = (1, -0.125), N = c0.xxyx / |c0.xxyx| = (1, 1, -0.125, 1) / 1.73655550,
// eta 2.5. dot(N, I) = -1.796875 / 1.73655550 = -1.03473514,
// k = 1 - 6.25 (1 - 1.07067681) = 1.44173008, sqrt k = 1.20072065, and
// eta I - (eta d + sqrt k) N = (-3.26430080, 3.92319920, -4.16227490,
// -3.26430080) (eta d + sqrt k = -1.38611720).
TEST(UniformBlockRunTimeIndexRefract, NormalFromAMatrixColumnSwizzledWider) {
  const char* fragment =
      "#version 300 es\nprecision highp float; uniform int u_k;\n"
      "layout(std140) uniform UB { highp mat3x2 b; };\nout vec4 o_colour;\n"
      "void main() { o_colour = refract(vec4(-1.625, 1.25, -1.625, -1.625), normalize(b[u_k].xxyx), 2.5); }\n";
  const char* vertex =
      "#version 300 es\nlayout(std140) uniform UB { highp mat3x2 b; };\nin vec4 pos; in vec4 a_idx; out vec4 v;\n"
      "void main() { gl_Position = pos;\n"
      "  v = refract(vec4(-1.625, 1.25, -1.625, -1.625), normalize(b[int(a_idx.x)].xxyx), 2.5); }\n";
  const NamedValues columns = {{"b", {1, -0.125f, 2.25f, -0.5f, -0.625f, 0.25f}}};
  const Vec4 want = {-3.26430080f, 3.92319920f, -4.16227490f, -3.26430080f};
  const struct {
    const char* name;
    const char* vertex;
    const char* fragment;
    NamedValues uniforms, attributes;
  } pairs[] = {
      {"fragment", kPassPosition, fragment, With(columns, {{"u_k", {0}}}), Position({})},
      {"vertex", vertex, kColourFromVarying, columns, Position({{"a_idx", {0, 0, 0, 0}}})},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    ForEachCodeOrigin(p.vertex, p.fragment, p.uniforms, p.attributes, [&](const MachineCodeRun& run) {
      ASSERT_TRUE(run.ok) << run.Describe();
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(run.Colour(0)[k], want[k], 2e-4) << k << "\n" << run.Describe();
    });
    const FinalILRun il = RunFinalIL(p.vertex, p.fragment, p.uniforms, p.attributes);
    ASSERT_TRUE(il.ok) << il.Describe();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(il.Colour(0)[k], want[k], 2e-4) << k << "\n" << il.Describe();
  }
}

}  // namespace
}  // namespace vxtest
