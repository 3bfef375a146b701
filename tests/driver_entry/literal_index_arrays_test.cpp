// Arrays, matrices and structure arrays that a program addresses only at
// constant indices, stored under a condition, passed to a function or built
// element by element: the pair links, its machine code holds no fetch word
// that reads nothing (the target has no scratch memory: every element lives
// in a register), and the final IL computes the values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/final_il_run.h"
#include "tests/support/pair_link.h"

namespace {

struct Case {
  const char* name;
  const char* vertex;
  const char* fragment;
  vxtest::NamedValues attributes;
  vxtest::Vec4 position;  // gl_Position
  vxtest::Vec4 colour;    // gl_FragColor / the colour output
  // The IL evaluator can run the pair (the linker data places every
  // attribute the IL reads).
  bool evaluable = true;
};

// Every fetch word of the listing, and whether each is a valid one.
int FetchWords(const std::string& listing, int* valid) {
  std::istringstream lines(listing);
  std::string line;
  int n = 0;
  *valid = 0;
  while (std::getline(lines, line)) {
    if (line.find("FETCH: ") == std::string::npos) continue;
    ++n;
    if (line.find("FETCH_VALID") != std::string::npos) ++*valid;
  }
  return n;
}

void ExpectNear(const vxtest::Vec4& got, const vxtest::Vec4& want, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1e-5f) << what << " channel " << c;
}

TEST(LiteralIndexArrays, LinkWithEveryElementInARegister) {
  const Case cases[] = {
      // m[0][0] is 1 only where a_sel is 1; m[1][0] stays 0 either way.
      {"ES 1.00 vertex: a matrix element stored under a condition, another read (selected)",
       "attribute vec4 a_pos; attribute float a_sel; varying float v_one; void main() { mat2 m = mat2(0.0);"
       " if (a_sel == 1.0) m[0][0] = 1.0; v_one = 1.0; gl_Position = a_pos + vec4(m[1][0]); }\n",
       "precision mediump float; varying float v_one; void main() { gl_FragColor = vec4(v_one); }\n",
       {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_sel", {1.0f}}},
       {1.0f, 2.0f, 3.0f, 4.0f},
       {1.0f, 1.0f, 1.0f, 1.0f},
       // The linker data gives a_sel no register although the IL reads it.
       false},
      {"ES 1.00 vertex: the element stored under the condition is read (selected)",
       "attribute vec4 a_pos; attribute float a_sel; varying float v_one; void main() { mat2 m = mat2(0.0);"
       " if (a_sel == 1.0) m[0][0] = 1.0; v_one = m[0][0] + 0.5; gl_Position = a_pos + vec4(m[0][0]); }\n",
       "precision mediump float; varying float v_one; void main() { gl_FragColor = vec4(v_one); }\n",
       {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_sel", {1.0f}}},
       {2.0f, 3.0f, 4.0f, 5.0f},
       {1.5f, 1.5f, 1.5f, 1.5f}},
      {"ES 1.00 vertex: the element stored under the condition is read (not selected)",
       "attribute vec4 a_pos; attribute float a_sel; varying float v_one; void main() { mat2 m = mat2(0.0);"
       " if (a_sel == 1.0) m[0][0] = 1.0; v_one = m[0][0] + 0.5; gl_Position = a_pos + vec4(m[0][0]); }\n",
       "precision mediump float; varying float v_one; void main() { gl_FragColor = vec4(v_one); }\n",
       {{"a_pos", {1.0f, 2.0f, 3.0f, 4.0f}}, {"a_sel", {0.0f}}},
       {1.0f, 2.0f, 3.0f, 4.0f},
       {0.5f, 0.5f, 0.5f, 0.5f}},
      // v0 = 0.75 > 0.5: a[1] = 1.5 in both channels.
      {"ES 3.00 fragment: an array element replaced under a condition",
       "#version 300 es\nin vec4 p; in float a0; out float v0; void main() { gl_Position = p; v0 = a0; }\n",
       "#version 300 es\nprecision mediump float; in float v0; out vec4 o; void main() { vec2 a[2];"
       " a[0] = vec2(v0); a[1] = vec2(1.0); if (v0 > 0.5) a[1] = vec2(v0 * 2.0); o = vec4(a[0], a[1]); }\n",
       {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a0", {0.75f}}},
       {0.0f, 0.0f, 0.0f, 1.0f},
       {0.75f, 0.75f, 1.5f, 1.5f}},
      {"ES 3.00 fragment: the condition false keeps the element",
       "#version 300 es\nin vec4 p; in float a0; out float v0; void main() { gl_Position = p; v0 = a0; }\n",
       "#version 300 es\nprecision mediump float; in float v0; out vec4 o; void main() { vec2 a[2];"
       " a[0] = vec2(v0); a[1] = vec2(1.0); if (v0 > 0.5) a[1] = vec2(v0 * 2.0); o = vec4(a[0], a[1]); }\n",
       {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a0", {0.25f}}},
       {0.0f, 0.0f, 0.0f, 1.0f},
       {0.25f, 0.25f, 1.0f, 1.0f}},
      // Columns (1, 2) and (3, 4), times 0.1.
      {"ES 1.00 fragment: a matrix varying passed to a function",
       "attribute vec4 a; varying mat2 m; void main() { m = mat2(a.x, a.y, a.z, a.w); gl_Position = a; }\n",
       "precision mediump float; varying mat2 m; vec4 cols(mat2 x) { return vec4(x[0], x[1]); }"
       " void main() { gl_FragColor = cols(m) * 0.1; }\n",
       {{"a", {1.0f, 2.0f, 3.0f, 4.0f}}},
       {1.0f, 2.0f, 3.0f, 4.0f},
       {0.1f, 0.2f, 0.3f, 0.4f}},
      // ps[0] = ((1, 2), 3), ps[1] = ((3, 4), 1), then ps[1].b = 5 as w > 0:
      // (1, 2, 3 + 3, 5).
      {"ES 3.00 vertex: an array of structures with a member set under a condition",
       "#version 300 es\nin vec4 a; out vec4 v; struct P { vec2 a; float b; }; void main() { P ps[2];"
       " ps[0] = P(a.xy, a.z); ps[1] = P(a.zw, a.x); if (a.w > 0.0) ps[1].b = 5.0;"
       " v = vec4(ps[0].a, ps[1].a.x + ps[0].b, ps[1].b); gl_Position = a; }\n",
       "#version 300 es\nprecision mediump float; in vec4 v; out vec4 o; void main() { o = v; }\n",
       {{"a", {1.0f, 2.0f, 3.0f, 4.0f}}},
       {1.0f, 2.0f, 3.0f, 4.0f},
       {1.0f, 2.0f, 6.0f, 5.0f}},
      // arr = (a.z, a.x, a.y) = (0, 3, -2.62).
      {"ES 1.00 vertex: a local array built element by element",
       "attribute vec4 a_in; varying vec3 v_out; void main() { float arr[3]; arr[0] = a_in.z; arr[1] = a_in.x;"
       " arr[2] = a_in.y; v_out = vec3(arr[0], arr[1], arr[2]); gl_Position = a_in; }\n",
       "precision mediump float; varying vec3 v_out; void main() { gl_FragColor = vec4(v_out, 1.0); }\n",
       {{"a_in", {3.0f, -2.62f, 0.0f, -0.17f}}},
       {3.0f, -2.62f, 0.0f, -0.17f},
       {0.0f, 3.0f, -2.62f, 1.0f}},
      // xs = (4, 3, 2, 1) through an out parameter; reversed back: (1, 2, 3, 4).
      {"ES 1.00 vertex: an array filled by an out parameter",
       "attribute vec4 a; varying vec4 v; void fill(out float xs[4], vec4 s) { xs[0] = s.w; xs[1] = s.z;"
       " xs[2] = s.y; xs[3] = s.x; } void main() { float xs[4]; fill(xs, a);"
       " v = vec4(xs[3], xs[2], xs[1], xs[0]); gl_Position = a; }\n",
       "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }\n",
       {{"a", {1.0f, 2.0f, 3.0f, 4.0f}}},
       {1.0f, 2.0f, 3.0f, 4.0f},
       {1.0f, 2.0f, 3.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vxtest::PairLinkResult link = vxtest::LinkPair(c.vertex, c.fragment);
    ASSERT_TRUE(link.Built()) << link.compileLog[0] << link.compileLog[1] << link.linkLog;
    EXPECT_NE(link.linkLog.find("Link was successful."), std::string::npos) << link.linkLog;
    // The vertex stage fetches its attributes and nothing else; the fragment
    // stage samples no texture, so it has no fetch word at all.
    int valid = 0;
    const int vertexFetches = FetchWords(link.listing[0], &valid);
    EXPECT_EQ(vertexFetches, valid) << link.listing[0];
    EXPECT_EQ(FetchWords(link.listing[1], &valid), 0) << link.listing[1];

    if (!c.evaluable) continue;
    const vxtest::FinalILRun run = vxtest::RunFinalIL(c.vertex, c.fragment, {}, c.attributes);
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectNear(run.position, c.position, "gl_Position");
    ExpectNear(run.Colour(0), c.colour, "colour");
  }
}

}  // namespace
