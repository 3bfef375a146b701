// A link that fails on a limit of one stage fails that stage alone: its
// cause and its failure line stand under that stage's heading, and the
// other stage's section stays empty. A failure of the pair (a varying the
// stages declare differently) stays under both.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

// n vec4 uniforms named p0 .. p(n-1) for a prefix p, and their sum.
std::string Uniforms(int n, const std::string& prefix = "u") {
  std::string text;
  for (int i = 0; i < n; ++i) text += "uniform vec4 " + prefix + std::to_string(i) + ";";
  return text + "\n";
}
std::string SumOf(int n, const std::string& prefix = "u") {
  std::string text = prefix + "0";
  for (int i = 1; i < n; ++i) text += " + " + prefix + std::to_string(i);
  return text;
}

const char kVertex100[] = "attribute vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n";
const char kFragment100[] = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

TEST(StageFailureAttributionLog, AFragmentUniformOverflowFailsTheFragmentStage) {
  // 65 vectors where the fragment stage has 64, in both versions.
  const std::string es100 =
      "precision mediump float;\n" + Uniforms(65) + "void main() { gl_FragColor = " + SumOf(65) + "; }\n";
  const std::string es300 = "#version 300 es\nprecision mediump float;\n" + Uniforms(65) +
                            "out vec4 o_colour;\nvoid main() { o_colour = " + SumOf(65) + "; }\n";
  const std::string want =
      "--From Vertex Shader:\n--From Fragment Shader:\n"
      "Error: uniform variables in fragment shader do not fit in 64 vectors.\n"
      "Fragment shader failed: the pair did not link.\nLink failed.\n";
  EXPECT_EQ(vxtest::LinkPair(kVertex100, es100).linkLog, want);
  EXPECT_EQ(vxtest::LinkPair("#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n", es300).linkLog,
            want);
}

TEST(StageFailureAttributionLog, AVertexUniformOverflowFailsTheVertexStage) {
  const std::string vertex =
      "attribute vec4 a_pos;\n" + Uniforms(129) + "void main() { gl_Position = a_pos + " + SumOf(129) + "; }\n";
  EXPECT_EQ(vxtest::LinkPair(vertex, kFragment100).linkLog,
            "--From Vertex Shader:\n"
            "Error: uniform variables in vertex shader do not fit in 128 vectors.\n"
            "Vertex shader failed: the pair did not link.\n"
            "--From Fragment Shader:\nLink failed.\n");
}

// The default device's chip model has no depth output.
TEST(StageFailureAttributionLog, ADepthOutputTheChipLacksFailsTheFragmentStage) {
  const char fragment[] =
      "#version 300 es\nprecision mediump float; out vec4 o_colour;\n"
      "void main() { o_colour = vec4(1.0); gl_FragDepth = 0.5; }\n";
  EXPECT_EQ(vxtest::LinkPair("#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n", fragment)
                .linkLog,
            "--From Vertex Shader:\n--From Fragment Shader:\n"
            "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth.\n"
            "Fragment shader failed: the pair did not link.\nLink failed.\n");
}

// Selector 0 offers one draw buffer: a second colour output fails the
// fragment stage; 17 vertex inputs where the device has 16 fail the vertex
// stage.
TEST(StageFailureAttributionLog, OutputsAndInputsBeyondTheDeviceFailTheirStage) {
  const char vertex300[] = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
  const char twoOutputs[] =
      "#version 300 es\nprecision mediump float;\nlayout(location = 0) out vec4 o_colour;\n"
      "layout(location = 1) out vec4 o_normal;\nvoid main() { o_colour = vec4(1.0); o_normal = vec4(0.5); }\n";
  EXPECT_EQ(vxtest::LinkPair(vertex300, twoOutputs).linkLog,
            "--From Vertex Shader:\n--From Fragment Shader:\n"
            "color buffer location exceeds max allowed draw buffers \n"
            "Fragment shader failed: the pair did not link.\nLink failed.\n");

  std::string inputs = "#version 300 es\n";
  std::string sum = "a0";
  for (int i = 0; i < 17; ++i) inputs += "in vec4 a" + std::to_string(i) + ";";
  for (int i = 1; i < 17; ++i) sum += " + a" + std::to_string(i);
  inputs += "\nvoid main() { gl_Position = " + sum + "; }\n";
  EXPECT_EQ(vxtest::LinkPair(inputs,
                             "#version 300 es\nprecision mediump float; out vec4 o_colour;\n"
                             "void main() { o_colour = vec4(1.0); }\n")
                .linkLog,
            "--From Vertex Shader:\nlinker error: not enough room for attribute \n"
            "Vertex shader failed: the pair did not link.\n--From Fragment Shader:\nLink failed.\n");
}

// Both stages over their limits: each fails, under both headings.
TEST(StageFailureAttributionLog, TwoStagesOverTheirLimitsBothFail) {
  const std::string vertex =
      "attribute vec4 a_pos;\n" + Uniforms(129) + "void main() { gl_Position = a_pos + " + SumOf(129) + "; }\n";
  const std::string fragment = "precision mediump float;\n" + Uniforms(65, "f") +
                               "void main() { gl_FragColor = " + SumOf(65, "f") + "; }\n";
  const std::string causes =
      "Error: uniform variables in vertex shader do not fit in 128 vectors.\n"
      "Error: uniform variables in fragment shader do not fit in 64 vectors.\n";
  EXPECT_EQ(vxtest::LinkPair(vertex, fragment).linkLog,
            "--From Vertex Shader:\n" + causes + "Vertex shader failed: the pair did not link.\n" +
                "--From Fragment Shader:\n" + causes + "Fragment shader failed: the pair did not link.\nLink failed.\n");
}

}  // namespace
