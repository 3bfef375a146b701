// Verdicts of the GLSL ES languages on shader pairs, as the GL ES driver sees
// them through the client entry table: a refused construct fails its stage's
// compile and the compile log names the cause; a mismatch between the stages
// fails the link and the link log names the symbol.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pair_link.h"

namespace {

const char kEs100Vertex[] = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kEs100Fragment[] = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
const char kEs300Vertex[] = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kEs300Fragment[] =
    "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bias form of a texture lookup belongs to the fragment stage: in a vertex
// shader it fails that stage's compile, in a fragment shader it builds.
TEST(LanguageVerdictsThroughTheDriver, TextureBiasOnlyInTheFragmentStage) {
  const std::string vertex =
      "attribute vec2 uv;\nuniform sampler2D s;\nvoid main() { gl_Position = texture2D(s, uv, 1.0); }\n";
  const vxtest::PairLinkResult refused = vxtest::LinkPair(vertex, kEs100Fragment);
  EXPECT_FALSE(refused.compiled[0]);
  EXPECT_TRUE(Holds(refused.compileLog[0],
                    "Texture lookup functions containing bias parameter only available in FS, not VS"))
      << refused.compileLog[0];

  const std::string fragment =
      "precision mediump float;\nuniform sampler2D s;\nvarying vec2 uv;\n"
      "void main() { gl_FragColor = texture2D(s, uv, 1.0); }\n";
  const std::string feeding =
      "attribute vec4 p;\nvarying vec2 uv;\nvoid main() { uv = p.xy; gl_Position = p; }\n";
  const vxtest::PairLinkResult built = vxtest::LinkPair(feeding, fragment);
  EXPECT_TRUE(built.Built()) << built.compileLog[1] << built.linkLog;
}

// A structure defined inside a uniform block is refused by the compile of the
// stage that holds it, in either stage.
TEST(LanguageVerdictsThroughTheDriver, StructureDefinedInsideAUniformBlock) {
  const std::string vertex =
      "#version 300 es\nin vec4 p;\nuniform U { struct T { float a; } t; };\n"
      "void main() { gl_Position = p * t.a; }\n";
  const vxtest::PairLinkResult v = vxtest::LinkPair(vertex, kEs300Fragment);
  EXPECT_FALSE(v.compiled[0]);
  EXPECT_TRUE(Holds(v.compileLog[0], "'T' : structure definition not allowed inside a uniform block"))
      << v.compileLog[0];

  const std::string fragment =
      "#version 300 es\nprecision mediump float;\nout vec4 o;\n"
      "uniform U { float b; struct T { float a; } t; } u;\nvoid main() { o = vec4(u.b); }\n";
  const vxtest::PairLinkResult f = vxtest::LinkPair(kEs300Vertex, fragment);
  EXPECT_FALSE(f.compiled[1]);
  EXPECT_TRUE(Holds(f.compileLog[1], "'T' : structure definition not allowed inside a uniform block"))
      << f.compileLog[1];
}

// ES 3.00 keeps lowp and mediump apart: a uniform structure whose member is
// mediump in one stage and lowp in the other does not link.
TEST(LanguageVerdictsThroughTheDriver, Es300UniformStructureMemberPrecisionsMustAgree) {
  const std::string vertex =
      "#version 300 es\nin vec4 p;\nstruct S { mediump float a; };\nuniform S s;\n"
      "void main() { gl_Position = p * s.a; }\n";
  const std::string fragment =
      "#version 300 es\nprecision mediump float;\nout vec4 o;\nstruct S { lowp float a; };\nuniform S s;\n"
      "void main() { o = vec4(s.a); }\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]) << r.compileLog[0] << r.compileLog[1];
  EXPECT_EQ(r.linkResult, -1);
  EXPECT_TRUE(Holds(r.linkLog, "Error: Symbol s defined with different precision in vertex and fragment shaders."))
      << r.linkLog;
}

}  // namespace
