// A scalar move of 0.0 that shares an instruction word with a vector
// operation reading a constant is assembled as x - x of that constant. A
// constant's number fills its source field's eight bits; the move once took
// only the low six, so beside constant 66 it read constant 2. In these
// programs the uniforms fill c0-c62 and the literals start at c63: the fourth
// literal, acc's start (c66), is moved in the word that zeroes s, and c2 is
// the colour of the unread light u_l[1], which the driver never loads (an
// inactive uniform), so the old code computed from a value nothing gave.
//
// Inputs: u_k = 1, u_n = 2, u_l[0].colour = (0.5, 2, -1, 0.25),
// u_w[1] = (1, -0.5, 0.25, 2), u_w[2] = (0.5, 1.5, -2, -1); the tint is
// (0.25, 1, 0.5, 1), acc starts at (-0.5, 0.75, 1.25, 2.5) and s at 0.
//   pass 0: acc = acc * colour + u_w[1] = (-0.25 + 1, 1.5 - 0.5, -1.25 + 0.25, 0.625 + 2)
//             = (0.75, 1, -1, 2.625); s = 2.625
//   pass 1: acc = acc * colour + u_w[2] = (0.375 + 0.5, 2 + 1.5, 1 - 2, 0.65625 - 1)
//             = (0.875, 3.5, -1, -0.34375); s = 2.625 - 0.34375 = 2.28125
//   colour = (acc.xyz * tint.xyz, s) = (0.21875, 3.5, -0.5, 2.28125).
#include <gtest/gtest.h>

#include <string>

#include "support/colour_in_both_runs.h"

namespace vxtest {
namespace {

#define LIGHTS_AND_WEIGHTS                   \
  "struct Light { vec4 colour; vec4 dir; };\n" \
  "uniform Light u_l[2];\n"                  \
  "uniform vec4 u_w[58];\n"                  \
  "uniform int u_k;\n"                       \
  "uniform int u_n;\n"

// ES 3.00: the tint from a constant array, a loop to a uniform bound.
#define TINTED_SUM_300(out)                                                                        \
  "const vec4 tints[3] = vec4[3](vec4(1.0, 0.5, 0.25, 1.0), vec4(0.25, 1.0, 0.5, 1.0),\n"          \
  "                              vec4(0.5, 0.25, 1.0, 1.0));\n"                                    \
  "void main() {\n"                                                                                \
  "  vec4 tint = tints[u_k];\n"                                                                    \
  "  vec4 acc = vec4(-0.5, 0.75, 1.25, 2.5);\n"                                                    \
  "  float s = 0.0;\n"                                                                             \
  "  for (int i = 0; i < u_n; i++) {\n"                                                            \
  "    acc = acc * u_l[0].colour + u_w[u_k + i];\n"                                                \
  "    s += acc.w;\n"                                                                              \
  "  }\n"                                                                                          \
  "  " out " = vec4(acc.xyz * tint.xyz, s);\n"

// ES 1.00: the tint from a select, a loop to a constant bound that breaks
// at the uniform one.
#define TINTED_SUM_100(out)                                                                              \
  "void main() {\n"                                                                                      \
  "  vec4 tint = u_k == 0 ? vec4(1.0, 0.5, 0.25, 1.0)\n"                                                 \
  "                       : (u_k == 1 ? vec4(0.25, 1.0, 0.5, 1.0) : vec4(0.5, 0.25, 1.0, 1.0));\n"       \
  "  vec4 acc = vec4(-0.5, 0.75, 1.25, 2.5);\n"                                                          \
  "  float s = 0.0;\n"                                                                                   \
  "  for (int i = 0; i < 8; i++) {\n"                                                                    \
  "    if (i >= u_n) break;\n"                                                                           \
  "    acc = acc * u_l[0].colour + u_w[u_k + i];\n"                                                      \
  "    s += acc.w;\n"                                                                                    \
  "  }\n"                                                                                                \
  "  " out " = vec4(acc.xyz * tint.xyz, s);\n"

const char kVertex300[] = "#version 300 es\n" LIGHTS_AND_WEIGHTS "in vec4 p;\nout vec4 v;\n" TINTED_SUM_300(
    "v") "  gl_Position = p;\n}\n";
const char kPass300[] = "#version 300 es\nprecision highp float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n";
const char kPlain300[] = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kFragment300[] = "#version 300 es\nprecision highp float;\n" LIGHTS_AND_WEIGHTS
                            "out vec4 o;\n" TINTED_SUM_300("o") "}\n";

const char kVertex100[] = LIGHTS_AND_WEIGHTS "attribute vec4 p;\nvarying vec4 v;\n" TINTED_SUM_100(
    "v") "  gl_Position = p;\n}\n";
const char kPass100[] = "precision highp float;\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
const char kPlain100[] = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kFragment100[] = "precision highp float;\n" LIGHTS_AND_WEIGHTS TINTED_SUM_100("gl_FragColor") "}\n";

// u_w[0] is never read; elements 3 and up are left unset, so reading them fails.
const NamedValues kUniforms = {
    {"u_k", {1.0f}},
    {"u_n", {2.0f}},
    {"u_l[0].colour", {0.5f, 2.0f, -1.0f, 0.25f}},
    {"u_w", {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.25f, 2.0f, 0.5f, 1.5f, -2.0f, -1.0f}},
};
const Vec4 kColour = {0.21875f, 3.5f, -0.5f, 2.28125f};

const PairColourCase kCases[] = {
    {"Es300Vertex", kVertex300, kPass300, kUniforms, {}, kColour},
    {"Es300Fragment", kPlain300, kFragment300, kUniforms, {}, kColour},
    {"Es100Vertex", kVertex100, kPass100, kUniforms, {}, kColour},
    {"Es100Fragment", kPlain100, kFragment100, kUniforms, {}, kColour},
};

class ZeroFromAHighConstant : public ::testing::TestWithParam<PairColourCase> {};

TEST_P(ZeroFromAHighConstant, ColourIsWorkedOutValue) {
  const PairColourCase& c = GetParam();
  ExpectColourInBothRuns(c.vertex, c.fragment, c.uniforms, {{"p", {0.0f, 0.0f, 0.0f, 1.0f}}}, c.colour);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, ZeroFromAHighConstant, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairColourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
