// Integer bit operations have no form on a target that keeps integers in
// floats: the program is refused, and the link log names the stage and the
// IL operation the back end could not take.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

TEST(RefusedOperationLog, TheLinkLogNamesTheIlOperation) {
  struct Case {
    const char* expression;
    const char* operation;
  };
  const Case cases[] = {
      {"u_k << 2", "I_SHL"}, {"u_k >> 1", "I_SHR"}, {"u_k & 3", "AND"},
      {"u_k | 3", "I_OR"},   {"u_k ^ 3", "I_XOR"},
  };
  const std::string vertex = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string fragment = std::string(
        "#version 300 es\nprecision mediump float; uniform int u_k; out vec4 o_colour;\n"
        "void main() { int bits = ") + c.expression + "; o_colour = vec4(float(bits)); }\n";
    const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
    EXPECT_FALSE(r.Built());
    EXPECT_EQ(r.linkLog, std::string("--From Vertex Shader:\n--From Fragment Shader:\n"
                                     "Fragment shader failed: the back end failed with result 18 "
                                     "(unsupported IL opcode: IL operation ") +
                             c.operation + ").\nLink failed.\n");
  }
}

}  // namespace
