// The target runs loops nested at most four deep, and a function's loops
// count inside the loops around its call. A program beyond that is refused,
// and the link log names the stage, the limit and how deep the loops go;
// four deep builds (the values of such programs are checked with the
// machine-code tests).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/pair_link.h"

namespace {

struct NestingCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  int failedStage;  // 0 vertex, 1 fragment, -1 none
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

// Two loops to a uniform bound in main around a call of a function whose
// body nests three more: five in all.
#define FIVE_DEEP_BODY                                                                   \
  "float f(float x) {\n"                                                                 \
  "  for (int a = 0; a < u_n; a++) { int b = 0; do { int c = 0; while (c < u_n) {\n"     \
  "    x += 1.0; c++; } b++; } while (b < u_n); }\n"                                     \
  "  return x;\n"                                                                        \
  "}\n"                                                                                  \
  "float g() {\n"                                                                        \
  "  float s = 0.0;\n"                                                                   \
  "  for (int i = 0; i < u_n; i++) { for (int j = 0; j < u_n; j++) { s += f(0.5); } }\n" \
  "  return s;\n"                                                                        \
  "}\n"

const NestingCase kCases[] = {
    {"FiveDeepThroughACallInTheVertexStage100",
     "attribute vec4 pos; uniform int u_n; varying float v;\n" FIVE_DEEP_BODY
     "void main() { v = g(); gl_Position = pos; }\n",
     "precision mediump float; varying float v; void main() { gl_FragColor = vec4(v); }\n", 0},
    {"FiveDeepThroughACallInTheFragmentStage300", "#version 300 es\nin vec4 pos; void main() { gl_Position = pos; }\n",
     "#version 300 es\nprecision mediump float; uniform int u_n; out vec4 c;\n" FIVE_DEEP_BODY
     "void main() { c = vec4(g()); }\n",
     1},
    // Five loops in main alone.
    {"FiveDeepInMainInTheFragmentStage100", "attribute vec4 pos; void main() { gl_Position = pos; }\n",
     "precision mediump float; uniform int u_n;\n"
     "void main() { float s = 0.0;\n"
     "  for (int a = 0; a < u_n; a++) for (int b = 0; b < u_n; b++) for (int c = 0; c < u_n; c++)\n"
     "    for (int d = 0; d < u_n; d++) for (int e = 0; e < u_n; e++) s += 1.0;\n"
     "  gl_FragColor = vec4(s); }\n",
     1},
    // Four: two in main, two in the function.
    {"FourDeepBuilds", "attribute vec4 pos; void main() { gl_Position = pos; }\n",
     "precision mediump float; uniform int u_n;\n"
     "float f(float x) { for (int a = 0; a < u_n; a++) for (int b = 0; b < u_n; b++) x += 1.0; return x; }\n"
     "void main() { float s = 0.0;\n"
     "  for (int i = 0; i < u_n; i++) for (int j = 0; j < u_n; j++) s += f(0.0);\n"
     "  gl_FragColor = vec4(s); }\n",
     -1},
};

class LoopNestingLimit : public ::testing::TestWithParam<NestingCase> {};

TEST_P(LoopNestingLimit, TheLogNamesTheLimit) {
  const NestingCase& c = GetParam();
  const vxtest::PairLinkResult r = vxtest::LinkPair(c.vertex, c.fragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]) << r.compileLog[0] << r.compileLog[1];
  if (c.failedStage < 0) {
    EXPECT_TRUE(r.Built()) << r.linkLog;
    return;
  }
  const std::string line = std::string(c.failedStage == 0 ? "Vertex" : "Fragment") +
                           " shader failed: the back end failed with result 6 (loops nested too deeply: loops nested "
                           "5 deep, more than the target's 4).\n";
  const std::string expected = c.failedStage == 0
                                   ? "--From Vertex Shader:\n" + line + "--From Fragment Shader:\nLink failed.\n"
                                   : "--From Vertex Shader:\n--From Fragment Shader:\n" + line + "Link failed.\n";
  EXPECT_EQ(r.linkResult, -1);
  EXPECT_EQ(r.linkLog, expected);
}

INSTANTIATE_TEST_SUITE_P(DriverEntry, LoopNestingLimit, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NestingCase>& info) { return info.param.name; });

}  // namespace
