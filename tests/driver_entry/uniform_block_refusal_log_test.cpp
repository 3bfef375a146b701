// A uniform-block member read at an index known only at run time has no
// constant register of its own on a target that reads its blocks as float
// constants: the program is refused, and the link log names the stage and
// what the back end could not take.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

const char kRefusal[] =
    " shader failed: the back end failed with result 13 (unsupported operand: constant buffer (uniform "
    "block) read at a run-time index).\n";

TEST(UniformBlockRefusalLog, AMemberReadAtARunTimeIndexIsNamed) {
  const std::string plainFragment =
      "#version 300 es\nprecision mediump float; out vec4 o_colour; void main() { o_colour = vec4(1.0); }\n";
  const std::string plainVertex = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
  // Vertex stage: an array member indexed by a value from an attribute.
  {
    const vxtest::PairLinkResult r = vxtest::LinkPair(
        "#version 300 es\nuniform B { vec4 m[3]; };\nin vec4 a_pos;\n"
        "void main() { gl_Position = m[int(a_pos.x)]; }\n",
        plainFragment);
    EXPECT_FALSE(r.Built());
    EXPECT_EQ(r.linkLog, std::string("--From Vertex Shader:\nVertex") + kRefusal +
                             "--From Fragment Shader:\nLink failed.\n");
  }
  // Fragment stage: a block array indexed by a uniform.
  {
    const vxtest::PairLinkResult r = vxtest::LinkPair(
        plainVertex,
        "#version 300 es\nprecision mediump float; uniform int u_k; uniform B { vec4 c; } b[2];\n"
        "out vec4 o_colour; void main() { o_colour = b[u_k].c; }\n");
    EXPECT_FALSE(r.Built());
    EXPECT_EQ(r.linkLog, std::string("--From Vertex Shader:\n--From Fragment Shader:\nFragment") + kRefusal +
                             "Link failed.\n");
  }
}

}  // namespace
