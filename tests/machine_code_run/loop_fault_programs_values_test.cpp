// Programs that once lost or refused loop values: a do-while with a constant
// trip count of two or more (the code the link made kept none of what its
// body computed; loops sharing a counter were refused), a condition that
// increments the counter after testing it (one trip short), loops whose
// compile never came back (the initial value of a temporary built without
// end), and a continue under a condition that is never true, inside an if,
// inside a loop (refused as an internal error).
// Each runs through the final IL and both machine codes; the colours are
// worked out by hand.
#include <gtest/gtest.h>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

class LoopFaultPrograms : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(LoopFaultPrograms, ColourIsWorkedOutValue) {
  const PairColourCase& c = GetParam();
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, c.attributes, c.colour);
}

const char kPosition100[] = "attribute vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n";
const char kPosition300[] = "#version 300 es\nin vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n";
// Hands the attribute a_coords to the fragment stage as v_coords.
const char kCoords300[] =
    "#version 300 es\nin vec4 a_pos; in vec4 a_coords; out vec4 v_coords;\n"
    "void main() { gl_Position = a_pos; v_coords = a_coords; }\n";
// The colour of a vertex stage's v_k.
const char kShowK300[] =
    "#version 300 es\nprecision mediump float; in float v_k; out vec4 o;\nvoid main() { o = vec4(v_k, 1.0, 1.0, 1.0); }\n";
const char kShowK100[] = "precision mediump float; varying float v_k;\nvoid main() { gl_FragColor = vec4(v_k, 1.0, 1.0, 1.0); }\n";

const NamedValues kAtOrigin = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

const PairColourCase kCases[] = {
    // ---- a do-while with a constant trip count of two or more, no break:
    // the body's last trip computes the value (u_x = 1.5).
    {"DoWhileTwoTrips100", kPosition100,
     "precision mediump float; uniform float u_x;\n"
     "void main() { int i = 0; float v = 0.0;\n"
     "  do { i++; v = u_x * 2.0; } while (i < 2);\n"
     "  gl_FragColor = vec4(v, 1.0, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {3, 1, 1, 1}},
    {"DoWhileThreeTripsSum100", kPosition100,
     "precision mediump float; uniform float u_x;\n"
     "void main() { int i = 0; float v = 0.0;\n"
     "  do { i++; v += u_x; } while (i < 3);\n"
     "  gl_FragColor = vec4(v, 1.0, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {4.5f, 1, 1, 1}},
    {"DoWhileIncrementLast100", kPosition100,
     "precision mediump float; uniform float u_x;\n"
     "void main() { int i = 0; float v = 0.0;\n"
     "  do { v = u_x * 2.0; i++; } while (i < 2);\n"
     "  gl_FragColor = vec4(v, 1.0, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {3, 1, 1, 1}},
    {"DoWhileFloatCounter100", kPosition100,
     "precision mediump float; uniform float u_x;\n"
     "void main() { float k = 0.0; float v = 0.0;\n"
     "  do { k += 1.0; v = u_x * 2.0; } while (k < 2.0);\n"
     "  gl_FragColor = vec4(v, k, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {3, 2, 1, 1}},
    {"DoWhileVec2Value100", kPosition100,
     "precision mediump float; uniform float u_x;\n"
     "void main() { int i = 0; vec2 w = vec2(0.0);\n"
     "  do { i++; w = vec2(u_x, -u_x) * 2.0; } while (i < 2);\n"
     "  gl_FragColor = vec4(w, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {3, -3, 1, 1}},
    {"DoWhileTwoTrips300", kPosition300,
     "#version 300 es\nprecision mediump float; uniform float u_x; out vec4 o;\n"
     "void main() { int i = 0; float v = 0.0;\n"
     "  do { i++; v = u_x * 2.0; } while (i < 2);\n"
     "  o = vec4(v, 1.0, 1.0, 1.0); }\n",
     {{"u_x", {1.5f}}}, kAtOrigin, {3, 1, 1, 1}},
    {"DoWhileVertexAttribute100",
     "attribute vec4 a_pos; attribute float a_x; varying float v_k;\n"
     "void main() { gl_Position = a_pos; int i = 0; float v = 0.0;\n"
     "  do { i++; v = a_x * 2.0; } while (i < 2);\n"
     "  v_k = v; }\n",
     kShowK100, {}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_x", {1.5f}}}, {3, 1, 1, 1}},

    // ---- a post-increment in the condition: the test sees the counter
    // before the increment.
    {"WhilePostIncrementRotates300", kCoords300,
     "#version 300 es\nprecision mediump float; in vec4 v_coords; out vec4 o;\n"
     "void main() { vec4 res = v_coords; int i = 0;\n"
     "  while (i++ < 1) res = res.yzwx;\n"
     "  o = vec4(res.rgb, 1.0); }\n",
     {}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_coords", {0.25f, 0.5f, -0.75f, 1.0f}}}, {0.5f, -0.75f, 1, 1}},
    {"WhilePostIncrementCounts300", kPosition300,
     "#version 300 es\nprecision mediump float; out vec4 o;\n"
     "void main() { int i = 0; float f = 0.0;\n"
     "  while (i++ < 3) f += 1.0;\n"
     "  o = vec4(f, float(i), 1.0, 1.0); }\n",
     {}, kAtOrigin, {3, 4, 1, 1}},
    {"DoWhilePostIncrementCounts300", kPosition300,
     "#version 300 es\nprecision mediump float; out vec4 o;\n"
     "void main() { int i = 0; float f = 0.0;\n"
     "  do f += 1.0; while (i++ < 3);\n"
     "  o = vec4(f, float(i), 1.0, 1.0); }\n",
     {}, kAtOrigin, {4, 4, 1, 1}},

    // ---- loops sharing one counter, and a do-while inside a do-while with
    // constant bounds, once refused as internal errors (what the converted
    // loops computed in their last pass was lost). A rotation by 4 is none.
    {"DoWhilesSharingACounter300", kCoords300,
     "#version 300 es\nprecision mediump float; in vec4 v_coords; out vec4 o;\n"
     "void main() { vec4 res = v_coords; int i = 0;\n"
     "  do res = res.yzwx; while (++i < 2); do res = res.yzwx; while (++i < 5);\n"
     "  o = res; }\n",
     {}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_coords", {0.25f, 0.5f, -0.75f, 1.0f}}}, {0.5f, -0.75f, 1, 0.25f}},
    {"WhilesSharingACounter300", kCoords300,
     "#version 300 es\nprecision mediump float; in vec4 v_coords; out vec4 o;\n"
     "void main() { vec4 res = v_coords; int i = 0;\n"
     "  while (++i < 2) res = res.yzwx; while (++i < 6) res = res.yzwx;\n"
     "  o = res; }\n",
     {}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_coords", {0.25f, 0.5f, -0.75f, 1.0f}}}, {0.25f, 0.5f, -0.75f, 1}},
    {"DoWhileInDoWhile300", kCoords300,
     "#version 300 es\nprecision mediump float; in vec4 v_coords; out vec4 o;\n"
     "void main() { vec4 res = v_coords; int i = 0;\n"
     "  do { int j = 0; do res = res.yzwx; while (++j < 3); } while (++i < 2);\n"
     "  o = res; }\n",
     {}, {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a_coords", {0.25f, 0.5f, -0.75f, 1.0f}}}, {-0.75f, 1, 0.25f, 0.5f}},

    // ---- compiles that never came back. The first pass of the do-while
    // breaks (i1 = 1); the continue of the for loop is never taken.
    {"DoWhileContinueThenKnownBreakVertex300",
     "#version 300 es\nin vec4 a_pos; uniform int uv_n; uniform float uv_4; out float v_k;\n"
     "void main() { gl_Position = a_pos; int i1 = 0;\n"
     "  do { i1++; if (i1 == 0) continue; if ((uv_4 >= uv_4)) break; } while (i1 < uv_n);\n"
     "  v_k = float(i1); }\n",
     kShowK300, {{"uv_n", {3}}, {"uv_4", {0.5f}}}, kAtOrigin, {1, 1, 1, 1}},
    {"ForKnownFalseContinueInElse300", kPosition300,
     "#version 300 es\nprecision mediump float; uniform bool u_b; out vec4 o;\n"
     "void main() {\n"
     "  for (int i47 = 0; i47 < 4; i47++) { if (u_b) { } else { if ((bvec2(false, true)).x) continue; } }\n"
     "  o = vec4(1.0); }\n",
     {{"u_b", {0}}}, kAtOrigin, {1, 1, 1, 1}},
    {"ForKnownFalseContinueInElseCounts300", kPosition300,
     "#version 300 es\nprecision mediump float; uniform bool u_b; out vec4 o;\n"
     "void main() { float k = 0.0;\n"
     "  for (int i47 = 0; i47 < 4; i47++) { if (u_b) { } else { if ((bvec2(false, true)).x) continue; } k += 1.0; }\n"
     "  o = vec4(k, 1.0, 1.0, 1.0); }\n",
     {{"u_b", {0}}}, kAtOrigin, {4, 1, 1, 1}},

    // ---- a continue under a condition that is never true, inside an if,
    // inside a loop; every pass counts.
    {"ForContinueUnderNeverTrue100", kPosition100,
     "precision mediump float; uniform vec2 uf_8; uniform float uf_10; uniform float uf_9;\n"
     "void main() { float k = 0.0;\n"
     "  for (int i = 0; i < 2; i++) { if (!(uf_8.y != uf_10)) { if (uf_9 < uf_9) continue; } k += 1.0; }\n"
     "  gl_FragColor = vec4(k, 1.0, 1.0, 1.0); }\n",
     {{"uf_8", {0.0f, 1.0f}}, {"uf_10", {1.0f}}, {"uf_9", {2.0f}}}, kAtOrigin, {2, 1, 1, 1}},
    {"WhileContinueUnderFalse300",
     "#version 300 es\nin vec4 a_pos; out vec4 v_r;\n"
     "void main() { gl_Position = a_pos; v_r = vec4(0.25, 0.5, 0.75, 1.0); }\n",
     "#version 300 es\nprecision mediump float; uniform int uf_n; in vec4 v_r; out vec4 o;\n"
     "void main() { int i = 0;\n"
     "  while (i < uf_n) { i++; if (v_r.x <= v_r.z) { if (false) continue; } }\n"
     "  o = vec4(float(i), 1.0, 1.0, 1.0); }\n",
     {{"uf_n", {3}}}, kAtOrigin, {3, 1, 1, 1}},
    {"NestedContinueUnderNeverTrue300", kPosition300,
     "#version 300 es\nprecision mediump float; uniform int uf_n; uniform bvec2 uf_20; out vec4 o;\n"
     "void main() { float k = 0.0;\n"
     "  for (int a = 0; a < 4; a++) for (int b = 0; b < uf_n; b++) { if (!uf_20.x) { if (a > a) continue; } k += 1.0; }\n"
     "  o = vec4(k, 1.0, 1.0, 1.0); }\n",
     {{"uf_n", {2}}, {"uf_20", {0, 1}}}, kAtOrigin, {8, 1, 1, 1}},
    // Both sides of the first pass's if leave the loop once the known
    // conditions fold (the then side breaks, the else side continues): the
    // code behind it goes. The first pass breaks: s and t keep their values.
    {"DoWhileBothSidesLeaveOnceFolded100", kPosition100,
     "precision mediump float; uniform int u_n; uniform float u_x;\n"
     "void main() { float s = 0.25; float t = 0.0; int i0 = 0;\n"
     "  do { i0++; if (i0 == 1) { if (u_x < u_x) continue; if (true) break; }\n"
     "       else { s = s * 0.5 + 1.0; if (u_x >= u_x) continue; t += 1.0; } t += 1.0; t += 1.0; } while (i0 < u_n);\n"
     "  gl_FragColor = vec4(s, t, 1.0, 1.0); }\n",
     {{"u_n", {3}}, {"u_x", {1.5f}}}, kAtOrigin, {0.25f, 0, 1, 1}},
    {"WhileContinueUnderFalseVertex300",
     "#version 300 es\nin vec4 a_pos; uniform bool uv_15; out float v_k;\n"
     "void main() { gl_Position = a_pos; int i = 0;\n"
     "  while (i < 2) { i++; if (uv_15) { if (false) continue; } }\n"
     "  v_k = float(i); }\n",
     kShowK300, {{"uv_15", {1}}}, kAtOrigin, {2, 1, 1, 1}},

    // ---- an inner loop ending in a continue, followed by an assignment in
    // the outer body: the assignment of the last outer pass is what shows.
    // log2(1.25 + 0.5) is not exact, but it is overwritten in the only pass.
    {"InnerLoopEndsInContinue100", kPosition100,
     "precision mediump float; uniform float uf_3; uniform float uf_7;\n"
     "void main() { float v4 = log2(abs(uf_3) + 0.5);\n"
     "  for (int i8 = 0; i8 < 1; i8++) {\n"
     "    for (int i9 = 0; i9 < 4; i9++) { if (i9 == 1) continue; }\n"
     "    v4 = clamp(uf_7, -4.0, 4.0);\n"
     "  }\n"
     "  gl_FragColor = vec4(v4, 1.0, 1.0, 1.0); }\n",
     {{"uf_3", {1.25f}}, {"uf_7", {-1.0f}}}, kAtOrigin, {-1, 1, 1, 1}},
    {"InnerLoopEndsInUniformContinue100", kPosition100,
     "precision mediump float; uniform vec2 uf_30; uniform bool uf_34;\n"
     "void main() { vec2 v31 = vec2(4.0, 2.0);\n"
     "  for (int i32 = 0; i32 < 2; i32++) {\n"
     "    for (int i33 = 0; i33 < 3; i33++) { if (!uf_34) continue; }\n"
     "    v31 = clamp(uf_30, -4.0, 4.0);\n"
     "  }\n"
     "  gl_FragColor = vec4(v31, 1.0, 1.0); }\n",
     {{"uf_30", {0.375f, -5.0f}}, {"uf_34", {0}}}, kAtOrigin, {0.375f, -4, 1, 1}},
    // The outer loop never runs: nothing of the inner body may show.
    {"ZeroTripOuterInnerContinue100", kPosition100,
     "precision mediump float; uniform int u_n;\n"
     "void main() { float s = 0.25;\n"
     "  for (int j = 0; j < 0; j++) { for (int k = 0; k < 4; k++) { if (k == 1) continue; s = s * 0.5 + 1.0; } }\n"
     "  for (int j = 0; j < u_n; j++) { for (int k = 0; k < 4; k++) { if (k == 1) continue; s = s * 0.5 + 1.0; } }\n"
     "  gl_FragColor = vec4(s, 1.0, 1.0, 1.0); }\n",
     {{"u_n", {0}}}, kAtOrigin, {0.25f, 1, 1, 1}},
    // A loop with a continue under a condition, on the else side of an if
    // that differs from pixel to pixel's point of view (a uniform here).
    {"ContinueLoopInElseTaken100", kPosition100,
     "precision mediump float; uniform float u_a; uniform int u_n;\n"
     "void main() { float r = 0.0;\n"
     "  if (u_a > 0.0) r = 2.0; else for (int i = 0; i < 8; i++) { if (i == u_n) continue; r += 1.0; }\n"
     "  gl_FragColor = vec4(r, 1.0, 1.0, 1.0); }\n",
     {{"u_a", {-1.0f}}, {"u_n", {3}}}, kAtOrigin, {7, 1, 1, 1}},
    {"ContinueLoopInElseNotTaken100", kPosition100,
     "precision mediump float; uniform float u_a; uniform int u_n;\n"
     "void main() { float r = 0.0;\n"
     "  if (u_a > 0.0) r = 2.0; else for (int i = 0; i < 8; i++) { if (i == u_n) continue; r += 1.0; }\n"
     "  gl_FragColor = vec4(r, 1.0, 1.0, 1.0); }\n",
     {{"u_a", {1.0f}}, {"u_n", {3}}}, kAtOrigin, {2, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, LoopFaultPrograms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
