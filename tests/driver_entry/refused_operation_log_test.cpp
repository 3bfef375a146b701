// Integer bit operations have no form on a target that keeps integers in
// floats: the program is refused when its stage compiles, and no log the
// driver shows names the IL operation the operator would have become; the
// compile log names the operator.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

TEST(RefusedOperationLog, NoLogNamesTheIlOperation) {
  struct Case {
    const char* expression;
    const char* operation;
  };
  const Case cases[] = {
      {"u_k << 2", "<<"}, {"u_k >> 1", ">>"}, {"u_k & 3", "&"}, {"u_k | 3", "|"}, {"u_k ^ 3", "^"},
  };
  const std::string vertex = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string fragment = std::string(
        "#version 300 es\nprecision mediump float; uniform int u_k; out vec4 o_colour;\n"
        "void main() { int bits = ") + c.expression + "; o_colour = vec4(float(bits)); }\n";
    const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
    EXPECT_FALSE(r.Built());
    EXPECT_NE(r.compileLog[1].find(std::string("Line 3: '") + c.operation + "' is not supported on this target"),
              std::string::npos)
        << r.compileLog[1];
    for (const std::string& log : {r.compileLog[0], r.compileLog[1], r.linkLog}) {
      EXPECT_EQ(log.find("IL operation"), std::string::npos) << log;
    }
  }
}

}  // namespace
