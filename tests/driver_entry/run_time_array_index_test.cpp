// An array, matrix or structure array that the translator keeps in an
// indexable temporary and that is read or written at an index known only at
// run time cannot be held by this target: its registers are addressed by the
// loop counter only, never by a computed value. Such a program is refused,
// and the link log names the stage and the access; it never links into code
// that computes from registers nothing wrote.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

constexpr const char* kVertex100 = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n";
constexpr const char* kVertex300 = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";

struct Case {
  const char* name;
  const char* vertex;
  const char* fragment;
  bool inVertexStage;
  const char* access;  // "read" or "written"
};

std::string ExpectedLog(const Case& c) {
  const std::string line = std::string(c.inVertexStage ? "Vertex" : "Fragment") +
                           " shader failed: the back end failed with result 13 (unsupported operand: "
                           "indexed temporary array " + c.access + " at a run-time index).\n";
  return "--From Vertex Shader:\n" + (c.inVertexStage ? line : "") + "--From Fragment Shader:\n" +
         (c.inVertexStage ? "" : line) + "Link failed.\n";
}

TEST(RunTimeArrayIndex, TheLinkLogNamesTheStageAndTheAccess) {
  const Case cases[] = {
      {"ES 1.00 vertex: a local array read at a uniform index",
       "attribute vec4 a_in; uniform int u_k; varying vec3 v_out; void main() { float arr[3];"
       " arr[0] = a_in.z; arr[1] = a_in.x; arr[2] = a_in.y; v_out = vec3(arr[u_k], arr[1], arr[2]);"
       " gl_Position = a_in; }\n",
       "precision mediump float; varying vec3 v_out; void main() { gl_FragColor = vec4(v_out, 1.0); }\n",
       true, "read"},
      {"ES 3.00 fragment: a local array read at a loop index with a uniform bound", kVertex300,
       "#version 300 es\nprecision mediump float; uniform float u_s; uniform int u_n; out vec4 o;"
       " void main() { float arr[4]; for (int i = 0; i < 4; i++) arr[i] = float(i) * u_s; float s = 0.0;"
       " for (int i = 0; i < u_n; i++) s += arr[i]; o = vec4(s); }\n",
       false, "read"},
      {"ES 1.00 fragment: an array passed to a function that indexes it", kVertex100,
       "precision mediump float; uniform int u_k; uniform vec3 u_v; float pick(float xs[3], int k) {"
       " return xs[k]; } void main() { float xs[3]; xs[0] = u_v.x; xs[1] = u_v.y; xs[2] = u_v.z;"
       " gl_FragColor = vec4(pick(xs, u_k)); }\n",
       false, "read"},
      {"ES 1.00 fragment: an array of structures at a uniform index", kVertex100,
       "precision mediump float; struct Light { vec3 colour; float weight; }; uniform int u_k; uniform vec3 u_c;"
       " void main() { Light ls[2]; ls[0] = Light(u_c, 0.5); ls[1] = Light(u_c * 2.0, 0.25);"
       " gl_FragColor = vec4(ls[u_k].colour * ls[u_k].weight, 1.0); }\n",
       false, "read"},
      {"ES 1.00 fragment: a varying array at a uniform index",
       "attribute vec4 a_pos; varying vec4 v_arr[3]; void main() { v_arr[0] = a_pos; v_arr[1] = a_pos * 2.0;"
       " v_arr[2] = a_pos * 3.0; gl_Position = a_pos; }\n",
       "precision mediump float; uniform int u_k; varying vec4 v_arr[3]; void main() {"
       " gl_FragColor = v_arr[u_k]; }\n",
       false, "read"},
      {"ES 1.00 fragment: a matrix column at a uniform index", kVertex100,
       "precision mediump float; uniform int u_k; uniform vec4 u_v; void main() {"
       " mat2 m = mat2(u_v.x, u_v.y, u_v.z, u_v.w); gl_FragColor = vec4(m[u_k], 0.0, 1.0); }\n",
       false, "read"},
      {"ES 3.00 vertex: a matrix indexed twice by a uniform",
       "#version 300 es\nuniform int u_k; in vec4 a_pos; out float v_pick; void main() {"
       " mat2 m = mat2(1.0, 2.0, 3.0, 4.0); v_pick = m[u_k][u_k + 1 - 1]; gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in float v_pick; out vec4 o; void main() { o = vec4(v_pick); }\n",
       true, "read"},
      {"ES 3.00 vertex: an array constructor at an index from an attribute",
       "#version 300 es\nin vec4 a_pos; in vec4 a_idx; out float v_x; void main() { int k = int(a_idx.x);"
       " v_x = float[3](a_pos.x, a_pos.y, a_pos.z)[k]; gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in float v_x; out vec4 o; void main() { o = vec4(v_x); }\n",
       true, "read"},
      {"ES 3.00 vertex: an element written at a uniform index",
       "#version 300 es\nuniform int u_k; in vec4 a_pos; out vec3 v_out; void main() { float xs[3];"
       " xs[0] = 0.0; xs[1] = 0.0; xs[2] = 0.0; xs[u_k] = a_pos.x; v_out = vec3(xs[0], xs[1], xs[2]);"
       " gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float; in vec3 v_out; out vec4 o; void main() { o = vec4(v_out, 1.0); }\n",
       true, "written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vxtest::PairLinkResult r = vxtest::LinkPair(c.vertex, c.fragment);
    EXPECT_TRUE(r.compiled[0] && r.compiled[1]) << r.compileLog[0] << r.compileLog[1];
    EXPECT_FALSE(r.Built());
    EXPECT_EQ(r.linkLog, ExpectedLog(c));
  }
}

}  // namespace
