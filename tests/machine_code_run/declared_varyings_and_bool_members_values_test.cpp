// Two pairs that must link: a varying both stages declare, that the
// fragment stage reads and the vertex stage never writes (its value is
// undefined, so the programs read it only where it does not reach the
// colour), and a uniform structure with a bool member declared alike in
// both stages whose default float precisions differ (bools have no
// precision). Each links through the entry table and computes the colour
// worked out by hand in the final IL and in both machine codes.
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"
#include "tests/support/pair_link.h"

namespace vxtest {
namespace {

const NamedValues kPoint = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

TEST(DeclaredVaryings, AVaryingTheVertexStageNeverWritesLinks) {
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
    Vec4 colour;
  };
  const Case cases[] = {
      // The conformance form: read under a condition that is false.
      {"one varying",
       "attribute vec4 a_pos;\nvarying mediump float var;\nvoid main() { gl_Position = a_pos; }\n",
       "precision mediump float;\nvarying mediump float var;\nuniform bool u_false;\n"
       "void main() { float r = 0.25; if (u_false) r = var; gl_FragColor = vec4(r, 0.5, 0.75, 1.0); }\n",
       {0.25f, 0.5f, 0.75f, 1.0f}},
      // In a declarator list and as an array, beside one that is written.
      {"declarator list and array",
       "attribute vec4 a_pos;\nvarying mediump float a, b;\nvarying mediump vec2 c[2];\n"
       "void main() { a = 0.5; gl_Position = a_pos; }\n",
       "precision mediump float;\nvarying mediump float a, b;\nvarying mediump vec2 c[2];\nuniform bool u_false;\n"
       "void main() { vec4 r = vec4(a, 0.0, 0.0, 1.0); if (u_false) r = vec4(b, c[1], 0.0);\n"
       "  gl_FragColor = r; }\n",
       {0.5f, 0.0f, 0.0f, 1.0f}},
      // ES 3.00: the second of two declarations, and one of a list.
      {"version 300",
       "#version 300 es\nin vec4 a_pos;\nout mediump float a;\nout mediump float b;\nout mediump vec2 c, d;\n"
       "void main() { a = 0.75; c = vec2(0.25); gl_Position = a_pos; }\n",
       "#version 300 es\nprecision mediump float;\nin float a;\nin float b;\nin vec2 c, d;\nuniform bool u_false;\n"
       "out vec4 o_colour;\n"
       "void main() { vec4 r = vec4(a, c, 1.0); if (u_false) r = vec4(b, d, 0.0); o_colour = r; }\n",
       {0.75f, 0.25f, 0.25f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColourInBothRuns(c.vertex, c.fragment, {{"u_false", {0.0f}}}, kPoint, c.colour);
  }
}

// A varying the vertex stage does not declare at all is still refused.
TEST(DeclaredVaryings, AVaryingTheVertexStageDoesNotDeclareIsRefused) {
  const PairLinkResult r = LinkPair(
      "attribute vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n",
      "precision mediump float;\nvarying mediump float var;\nvoid main() { gl_FragColor = vec4(var); }\n");
  const std::string cause = "Error: Varying var read in fragment shader, but not written to in vertex shader.\n";
  EXPECT_EQ(r.linkLog, "--From Vertex Shader:\n" + cause + "Vertex shader failed: the pair did not link.\n" +
                           "--From Fragment Shader:\n" + cause +
                           "Fragment shader failed: the pair did not link.\nLink failed.\n");
}

// The vertex stage's default float precision is highp, the fragment
// stage's mediump; the float member is mediump in both.
const char kStructVertex[] =
    "precision highp float;\nstruct Struct { bvec2 a; mediump vec2 b; };\nuniform Struct val;\n"
    "attribute vec4 a_pos;\nvarying mediump vec4 v_c;\n"
    "void main() { v_c = vec4(val.a.x ? val.b.x : 0.0, val.a.y ? 1.0 : 0.0, 0.0, 1.0); gl_Position = a_pos; }\n";
const char kStructFragment[] =
    "precision mediump float;\nstruct Struct { bvec2 a; mediump vec2 b; };\nuniform Struct val;\n"
    "varying mediump vec4 v_c;\n"
    "void main() { gl_FragColor = vec4(v_c.x, v_c.y, val.a.y ? val.b.y : -1.0, val.a.x ? 1.0 : 0.5); }\n";

TEST(BoolStructureMembers, AStructureWithABoolMemberLinks) {
  struct Row {
    float a[2];
    Vec4 colour;
  };
  const Row rows[] = {
      {{1.0f, 1.0f}, {0.25f, 1.0f, 0.75f, 1.0f}},
      {{0.0f, 1.0f}, {0.0f, 1.0f, 0.75f, 0.5f}},
      {{1.0f, 0.0f}, {0.25f, 0.0f, -1.0f, 1.0f}},
      {{0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.5f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("val.a = (" + std::to_string(r.a[0]) + ", " + std::to_string(r.a[1]) + ")");
    ExpectColourInBothRuns(kStructVertex, kStructFragment, {{"val.a", {r.a[0], r.a[1]}}, {"val.b", {0.25f, 0.75f}}},
                           kPoint, r.colour);
  }
}

// A float member whose precision differs between the stages still does not
// link.
TEST(BoolStructureMembers, AFloatMemberOfAnotherPrecisionIsStillRefused) {
  std::string vertex = kStructVertex;
  vertex.replace(vertex.find("mediump vec2 b"), 14, "highp vec2 b");
  const PairLinkResult r = LinkPair(vertex, kStructFragment);
  const std::string cause = "Error: Symbol val defined with different precision in vertex and fragment shaders.\n";
  EXPECT_EQ(r.linkLog, "--From Vertex Shader:\n" + cause + "Vertex shader failed: the pair did not link.\n" +
                           "--From Fragment Shader:\n" + cause +
                           "Fragment shader failed: the pair did not link.\nLink failed.\n");
}

}  // namespace
}  // namespace vxtest
