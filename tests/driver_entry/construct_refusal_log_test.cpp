// Constructs the Zentho target cannot compute are refused when the stage
// compiles, and the compile log the driver shows names the construct the
// author wrote, on its line, and what the target lacks: the integer bit
// operators and their assignments, `~` on uint, the pack and unpack
// built-ins, the bit reinterpretations and the bit tests isnan and isinf.
// No log line names an IL operation. What the front end folds, and `~` on
// int, still builds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

const char kBits[] = "its integers are kept in float lanes, which have no bit operations.";
const char kFields[] = "it has no 32-bit integer lanes to hold two 16-bit fields.";
const char kFloatBits[] = "it has no 32-bit integer lanes to hold the bits of a float.";

const char kVertex300[] = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
const char kFragment300[] =
    "#version 300 es\nprecision mediump float; in vec4 v_value; out vec4 o_colour;\n"
    "void main() { o_colour = v_value; }\n";

struct Refusal {
  const char* statements;  // on line 5 of the stage
  const char* line;        // the log line, without "Line 5: " and what the target lacks
  const char* gap;
};

// Each case as the stage's only statement line; `uniform int u_k; uniform
// uint u_w; uniform ivec3 u_i; uniform uvec2 u_u; uniform vec2 u_v;` are
// declared.
const Refusal kRefusals[] = {
    {"int r = u_k << 2;", "'<<' is not supported on this target: ", kBits},
    {"int r = u_k >> 1;", "'>>' is not supported on this target: ", kBits},
    {"uint r = u_w & 3u;", "'&' is not supported on this target: ", kBits},
    {"ivec3 r = u_i | 3;", "'|' is not supported on this target: ", kBits},
    {"uint r = u_w ^ u_w;", "'^' is not supported on this target: ", kBits},
    {"int r = u_k; r <<= 1;", "'<<=' is not supported on this target: ", kBits},
    {"uint r = u_w; r >>= 2u;", "'>>=' is not supported on this target: ", kBits},
    {"ivec3 r = u_i; r &= ivec3(1);", "'&=' is not supported on this target: ", kBits},
    {"int r = u_k; r |= 4;", "'|=' is not supported on this target: ", kBits},
    {"uint r = u_w; r ^= 1u;", "'^=' is not supported on this target: ", kBits},
    {"uint r = ~u_w;", "'~' is not supported for uint on this target: ", kBits},
    {"uvec2 r = ~u_u;", "'~' is not supported for uvec2 on this target: ", kBits},
    {"uint r = packSnorm2x16(u_v);", "'packSnorm2x16' is not supported on this target: ", kFields},
    {"uint r = packUnorm2x16(u_v);", "'packUnorm2x16' is not supported on this target: ", kFields},
    {"uint r = packHalf2x16(u_v);", "'packHalf2x16' is not supported on this target: ", kFields},
    {"vec2 r = unpackSnorm2x16(u_w);", "'unpackSnorm2x16' is not supported on this target: ", kFields},
    {"vec2 r = unpackUnorm2x16(u_w);", "'unpackUnorm2x16' is not supported on this target: ", kFields},
    {"vec2 r = unpackHalf2x16(u_w);", "'unpackHalf2x16' is not supported on this target: ", kFields},
    {"int r = floatBitsToInt(u_v.x);", "'floatBitsToInt' is not supported on this target: ", kFloatBits},
    {"uvec2 r = floatBitsToUint(u_v);", "'floatBitsToUint' is not supported on this target: ", kFloatBits},
    {"float r = intBitsToFloat(u_k);", "'intBitsToFloat' is not supported on this target: ", kFloatBits},
    {"float r = uintBitsToFloat(u_w);", "'uintBitsToFloat' is not supported on this target: ", kFloatBits},
    {"bvec2 r = isnan(u_v);", "'isnan' is not supported on this target: ", kFloatBits},
    {"bool r = isinf(u_v.y);", "'isinf' is not supported on this target: ", kFloatBits},
};

// The compile log of a refused stage: its heading, then the lines.
std::string RefusedLog(const char* stage, const std::string& lines) {
  return std::string(stage) + " shader compilation failed.\n" + lines;
}

const char kDeclarations[] = "uniform int u_k; uniform uint u_w; uniform ivec3 u_i; uniform uvec2 u_u; uniform vec2 u_v;";

TEST(ConstructRefusalLog, TheFragmentCompileLogNamesTheConstruct) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.statements);
    const std::string fragment = std::string("#version 300 es\nprecision highp float; precision highp int;\n") +
                                 kDeclarations + " out vec4 o_colour;\nvoid main() {\n  " + c.statements +
                                 "\n  o_colour = vec4(1.0); }\n";
    const vxtest::PairLinkResult r = vxtest::LinkPair(kVertex300, fragment);
    EXPECT_TRUE(r.compiled[0]);
    EXPECT_FALSE(r.compiled[1]);
    EXPECT_EQ(r.compileLog[1], RefusedLog("Fragment", "Line 5: " + std::string(c.line) + c.gap + "\n"));
    EXPECT_FALSE(r.Built());
  }
}

TEST(ConstructRefusalLog, TheVertexCompileLogNamesTheConstruct) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.statements);
    const std::string vertex = std::string("#version 300 es\nin vec4 a_pos; out vec4 v_value;\n") + kDeclarations +
                               "\nvoid main() {\n  " + c.statements +
                               "\n  v_value = vec4(1.0); gl_Position = a_pos; }\n";
    const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, kFragment300);
    EXPECT_FALSE(r.compiled[0]);
    EXPECT_EQ(r.compileLog[0], RefusedLog("Vertex", "Line 5: " + std::string(c.line) + c.gap + "\n"));
    EXPECT_FALSE(r.Built());
  }
}

// Every refused construct of a stage is named, each on its own line, also
// one inside another; and the ES 1.00 front end, which declares the bit
// tests and reinterpretations in both versions, gets the same lines.
TEST(ConstructRefusalLog, EveryRefusedConstructOfAStageIsNamed) {
  const std::string fragment =
      "#version 300 es\nprecision highp float; uniform uvec2 u; out vec4 o_colour;\nvoid main() {\n"
      "  uint a = u.x << 2u;\n"
      "  o_colour = vec4(float(floatBitsToUint(o_colour.x) | a), unpackHalf2x16(u.y), 1.0);\n}\n";
  EXPECT_EQ(vxtest::LinkPair(kVertex300, fragment).compileLog[1],
            RefusedLog("Fragment", std::string("Line 4: '<<' is not supported on this target: ") + kBits + "\n" +
                                       "Line 5: '|' is not supported on this target: " + kBits + "\n" +
                                       "Line 5: 'floatBitsToUint' is not supported on this target: " + kFloatBits +
                                       "\nLine 5: 'unpackHalf2x16' is not supported on this target: " + kFields +
                                       "\n"));

  const char vertex100[] = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }\n";
  const char fragment100[] =
      "precision mediump float; uniform vec4 u_v;\nvoid main() {\n"
      "  gl_FragColor = vec4(isnan(u_v.x) ? 1.0 : 0.0, float(floatBitsToInt(u_v.y)), 0.0, 1.0);\n}\n";
  EXPECT_EQ(vxtest::LinkPair(vertex100, fragment100).compileLog[1],
            RefusedLog("Fragment", std::string("Line 3: 'isnan' is not supported on this target: ") + kFloatBits +
                                       "\nLine 3: 'floatBitsToInt' is not supported on this target: " + kFloatBits +
                                       "\n"));
}

// Bit operations the front end folds never reach the target, and `~` on int
// is -x - 1 in a float lane: these build.
TEST(ConstructRefusalLog, FoldedBitOperationsAndIntegerNotBuild) {
  const std::string fragment =
      "#version 300 es\nprecision highp float; uniform int u_k; out vec4 o_colour;\n"
      "const uint kMask = (1u << 4) - 1u;\n"
      "void main() { int k = ~u_k; o_colour = vec4(float(kMask & 0xFFu), float(3 ^ 1), float(k), float(8 >> 2)); }\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(kVertex300, fragment);
  EXPECT_TRUE(r.Built()) << r.compileLog[1] << r.linkLog;
}

}  // namespace
