// An array, matrix or structure array that the translator keeps in an
// indexable temporary and that is read or written at an index known only at
// run time builds: the target keeps the elements in ordinary registers and
// selects among them by comparing the index with each element's number (its
// registers are addressed relatively only through the loop counter). Each
// program links with an empty log and computes, in its final IL and in its
// machine code, the values worked out by hand for several indices. An array
// too long to select among is refused, and the link log names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/colour_in_both_runs.h"
#include "tests/support/pair_link.h"

namespace {

using vxtest::NamedValues;

constexpr const char* kVertex100 = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n";
constexpr const char* kVertex300 = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
const NamedValues kOrigin = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

struct Case {
  const char* name;
  const char* vertex;
  const char* fragment;
  std::vector<vxtest::ColourRun> runs;
};

TEST(RunTimeArrayIndex, ProgramsBuildAndComputeTheElementTheIndexNames) {
  const Case cases[] = {
      // arr = (a.z, a.x, a.y) = (0.5, 3, -2.5).
      {"ES 1.00 vertex: a local array read at a uniform index",
       "attribute vec4 a_in; uniform int u_k; varying vec3 v_out; void main() { float arr[3];"
       " arr[0] = a_in.z; arr[1] = a_in.x; arr[2] = a_in.y; v_out = vec3(arr[u_k], arr[1], arr[2]);"
       " gl_Position = a_in; }\n",
       "precision mediump float; varying vec3 v_out; void main() { gl_FragColor = vec4(v_out, 1.0); }\n",
       {{{{"u_k", {0.0f}}}, {{"a_in", {3.0f, -2.5f, 0.5f, 1.0f}}}, {0.5f, 3.0f, -2.5f, 1.0f}},
        {{{"u_k", {2.0f}}}, {{"a_in", {3.0f, -2.5f, 0.5f, 1.0f}}}, {-2.5f, 3.0f, -2.5f, 1.0f}}}},
      // arr = (0, 0.5, 1, 1.5); the sum of the first u_n elements.
      {"ES 3.00 fragment: a local array read at a loop index with a uniform bound", kVertex300,
       "#version 300 es\nprecision mediump float; uniform float u_s; uniform int u_n; out vec4 o;"
       " void main() { float arr[4]; for (int i = 0; i < 4; i++) arr[i] = float(i) * u_s; float s = 0.0;"
       " for (int i = 0; i < u_n; i++) s += arr[i]; o = vec4(s); }\n",
       {{{{"u_s", {0.5f}}, {"u_n", {0.0f}}}, kOrigin, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{{"u_s", {0.5f}}, {"u_n", {3.0f}}}, kOrigin, {1.5f, 1.5f, 1.5f, 1.5f}},
        {{{"u_s", {0.5f}}, {"u_n", {4.0f}}}, kOrigin, {3.0f, 3.0f, 3.0f, 3.0f}}}},
      {"ES 1.00 fragment: an array passed to a function that indexes it", kVertex100,
       "precision mediump float; uniform int u_k; uniform vec3 u_v; float pick(float xs[3], int k) {"
       " return xs[k]; } void main() { float xs[3]; xs[0] = u_v.x; xs[1] = u_v.y; xs[2] = u_v.z;"
       " gl_FragColor = vec4(pick(xs, u_k)); }\n",
       {{{{"u_k", {1.0f}}, {"u_v", {0.25f, 0.5f, 0.75f}}}, kOrigin, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{{"u_k", {2.0f}}, {"u_v", {0.25f, 0.5f, 0.75f}}}, kOrigin, {0.75f, 0.75f, 0.75f, 0.75f}}}},
      // ls[0] = ((1, 2, 4), 0.5), ls[1] = ((2, 4, 8), 0.125).
      {"ES 1.00 fragment: an array of structures at a uniform index", kVertex100,
       "precision mediump float; struct Light { vec3 colour; float weight; }; uniform int u_k; uniform vec3 u_c;"
       " void main() { Light ls[2]; ls[0] = Light(u_c, 0.5); ls[1] = Light(u_c * 2.0, 0.125);"
       " gl_FragColor = vec4(ls[u_k].colour * ls[u_k].weight, 1.0); }\n",
       {{{{"u_k", {0.0f}}, {"u_c", {1.0f, 2.0f, 4.0f}}}, kOrigin, {0.5f, 1.0f, 2.0f, 1.0f}},
        {{{"u_k", {1.0f}}, {"u_c", {1.0f, 2.0f, 4.0f}}}, kOrigin, {0.25f, 0.5f, 1.0f, 1.0f}}}},
      // v_arr = (p, 2p, 3p) with p = (1, 2, 3, 4).
      {"ES 1.00 fragment: a varying array at a uniform index",
       "attribute vec4 a_pos; varying vec4 v_arr[3]; void main() { v_arr[0] = a_pos; v_arr[1] = a_pos * 2.0;"
       " v_arr[2] = a_pos * 3.0; gl_Position = a_pos; }\n",
       "precision mediump float; uniform int u_k; varying vec4 v_arr[3]; void main() {"
       " gl_FragColor = v_arr[u_k]; }\n",
       {{{{"u_k", {0.0f}}}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}}, {1.0f, 2.0f, 3.0f, 4.0f}},
        {{{"u_k", {2.0f}}}, {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}}, {3.0f, 6.0f, 9.0f, 12.0f}}}},
      // Columns (1, 2) and (3, 4).
      {"ES 1.00 fragment: a matrix column at a uniform index", kVertex100,
       "precision mediump float; uniform int u_k; uniform vec4 u_v; void main() {"
       " mat2 m = mat2(u_v.x, u_v.y, u_v.z, u_v.w); gl_FragColor = vec4(m[u_k], 0.0, 1.0); }\n",
       {{{{"u_k", {0.0f}}, {"u_v", {1.0f, 2.0f, 3.0f, 4.0f}}}, kOrigin, {1.0f, 2.0f, 0.0f, 1.0f}},
        {{{"u_k", {1.0f}}, {"u_v", {1.0f, 2.0f, 3.0f, 4.0f}}}, kOrigin, {3.0f, 4.0f, 0.0f, 1.0f}}}},
      // m[0][0] = 1, m[1][1] = 4.
      {"ES 3.00 vertex: a matrix indexed twice by a uniform",
       "#version 300 es\nuniform int u_k; in vec4 a_pos; out float v_pick; void main() {"
       " mat2 m = mat2(1.0, 2.0, 3.0, 4.0); v_pick = m[u_k][u_k + 1 - 1]; gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in float v_pick; out vec4 o; void main() { o = vec4(v_pick); }\n",
       {{{{"u_k", {0.0f}}}, kOrigin, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{{"u_k", {1.0f}}}, kOrigin, {4.0f, 4.0f, 4.0f, 4.0f}}}},
      // The constructor's elements are (0.5, -1.5, 2.25).
      {"ES 3.00 vertex: an array constructor at an index from an attribute",
       "#version 300 es\nin vec4 a_pos; in vec4 a_idx; out float v_x; void main() { int k = int(a_idx.x);"
       " v_x = float[3](a_pos.x, a_pos.y, a_pos.z)[k]; gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in float v_x; out vec4 o; void main() { o = vec4(v_x); }\n",
       {{{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {1.0f}}}, {-1.5f, -1.5f, -1.5f, -1.5f}},
        {{}, {{"a_pos", {0.5f, -1.5f, 2.25f, 1.0f}}, {"a_idx", {2.0f}}}, {2.25f, 2.25f, 2.25f, 2.25f}}}},
      {"ES 3.00 vertex: an element written at a uniform index",
       "#version 300 es\nuniform int u_k; in vec4 a_pos; out vec3 v_out; void main() { float xs[3];"
       " xs[0] = 0.0; xs[1] = 0.0; xs[2] = 0.0; xs[u_k] = a_pos.x; v_out = vec3(xs[0], xs[1], xs[2]);"
       " gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in vec3 v_out; out vec4 o; void main() { o = vec4(v_out, 1.0); }\n",
       {{{{"u_k", {1.0f}}}, {{"a_pos", {0.75f, 0.0f, 0.0f, 1.0f}}}, {0.0f, 0.75f, 0.0f, 1.0f}},
        {{{"u_k", {2.0f}}}, {{"a_pos", {0.75f, 0.0f, 0.0f, 1.0f}}}, {0.0f, 0.0f, 0.75f, 1.0f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vxtest::PairLinkResult r = vxtest::LinkPair(c.vertex, c.fragment);
    EXPECT_TRUE(r.compiled[0] && r.compiled[1]) << r.compileLog[0] << r.compileLog[1];
    EXPECT_TRUE(r.Built());
    EXPECT_EQ(r.linkLog, "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n");
    vxtest::ExpectColoursInBothRuns(c.vertex, c.fragment, c.runs);
  }
}

// Each access at a run-time index costs a select per element and every element
// holds a register of its own: an array of more elements than the target
// selects among is refused by name, in the stage that indexes it; one of that
// many builds.
TEST(RunTimeArrayIndex, AnArrayTooLongToSelectAmongIsRefusedByName) {
  const auto fragment = [](int n) {
    return "#version 300 es\nprecision mediump float; uniform int u_k; uniform float u_s; out vec4 o;"
           " void main() { float big[" + std::to_string(n) + "]; for (int i = 0; i < " + std::to_string(n) +
           "; i++) big[i] = u_s; o = vec4(big[u_k]); }\n";
  };
  const vxtest::PairLinkResult refused = vxtest::LinkPair(kVertex300, fragment(33));
  EXPECT_FALSE(refused.Built());
  EXPECT_EQ(refused.linkLog,
            "--From Vertex Shader:\n--From Fragment Shader:\nFragment shader failed: the back end failed with "
            "result 13 (unsupported operand: indexed temporary array of 33 elements read at a run-time index "
            "(selects among at most 32)).\nLink failed.\n");
  const vxtest::PairLinkResult built = vxtest::LinkPair(kVertex300, fragment(32));
  EXPECT_TRUE(built.Built()) << built.linkLog;
}

}  // namespace
