// A link that fails says so: every failed stage gets one line naming the
// stage and what went wrong, and "Link failed." closes the log. Shaders go
// through the client entry table; where no small valid shader reaches a
// failure, the back end's compile is replaced for one stage by one that
// answers a chosen result code.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/kvask_stage_compile.h"
#include "tests/support/pair_link.h"

namespace {

const char kPlainVertex[] = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kPlainFragment[] =
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

std::string Statements(int statements) {
  std::string body;
  for (int i = 0; i < statements; ++i) body += "  x = x * 0.5 + 1.0;\n";
  return body;
}

// Stage logs of a pair where only the named stage failed.
std::string Failed(uint32_t stage, const std::string& line) {
  return stage == 0 ? "--From Vertex Shader:\n" + line + "--From Fragment Shader:\nLink failed.\n"
                    : "--From Vertex Shader:\n--From Fragment Shader:\n" + line + "Link failed.\n";
}

TEST(LinkFailureLog, AStageBeyondTheCodeSizeLimitSaysSo) {
  // Every statement of a high-precision vertex stage is a multiply and an
  // add: 300 statements are 600 instruction slots, more than the 512 the
  // driver gives the back end. A medium-precision fragment stage makes each
  // statement one multiply-add: 1,000 of them exceed it too.
  const std::string vertex = "attribute vec4 p;\nuniform float u;\nvoid main() {\n  float x = u;\n" +
                             Statements(300) + "  gl_Position = p * x;\n}\n";
  const std::string fragment =
      "precision mediump float;\nuniform float u;\nvoid main() {\n  float x = u;\n" + Statements(1000) +
      "  gl_FragColor = vec4(x);\n}\n";
  const vxtest::PairLinkResult v = vxtest::LinkPair(vertex, kPlainFragment);
  EXPECT_EQ(v.linkResult, -1);
  EXPECT_EQ(v.linkLog,
            Failed(0, "Vertex shader failed: the back end failed with result 4 (code size limit "
                      "exceeded: more than 512 instruction slots).\n"));
  const vxtest::PairLinkResult f = vxtest::LinkPair(kPlainVertex, fragment);
  EXPECT_EQ(f.linkResult, -1);
  EXPECT_EQ(f.linkLog,
            Failed(1, "Fragment shader failed: the back end failed with result 4 (code size limit "
                      "exceeded: more than 512 instruction slots).\n"));
}

// 1,000 different literals need 250 constant registers, more than a pixel
// shader has: the stage names the constant limit (the back end's, or the
// fragment patch's when the driver's registers are among those taken).
TEST(LinkFailureLog, AStageBeyondTheConstantLimitSaysSo) {
  std::string fragment = "precision highp float;\nuniform float u;\nvoid main() {\n  float x = u;\n";
  for (int i = 0; i < 500; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "  x = x * 1.%03d + 2.%03d;\n", i, i);
    fragment += line;
  }
  fragment += "  gl_FragColor = vec4(x);\n}\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(kPlainVertex, fragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]);
  EXPECT_EQ(r.linkResult, -1);
  EXPECT_TRUE(std::regex_search(
      r.linkLog, std::regex("--From Fragment Shader:\nFragment shader failed: .*(float constant limit "
                            "exceeded: register [0-9]+ of [0-9]+|SCL_NO_FREE_CONSTANT).*[.]\nLink "
                            "failed[.]\n$")))
      << r.linkLog;
}

TEST(LinkFailureLog, APairThatDoesNotLinkEndsWithLinkFailed) {
  const char vertex[] =
      "attribute vec4 p;\nvarying vec2 v;\nvoid main() { v = p.xy; gl_Position = p; }\n";
  const char fragment[] =
      "precision mediump float;\nvarying vec3 v;\nvoid main() { gl_FragColor = vec4(v, 1.0); }\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]);
  EXPECT_EQ(r.linkResult, -1);
  const std::string& log = r.linkLog;
  const size_t vertexLine = log.find("Vertex shader failed: the pair did not link.\n");
  const size_t fragmentHeading = log.find("--From Fragment Shader:\n");
  const size_t fragmentLine = log.find("Fragment shader failed: the pair did not link.\n");
  ASSERT_NE(vertexLine, std::string::npos) << log;
  ASSERT_NE(fragmentLine, std::string::npos) << log;
  EXPECT_LT(vertexLine, fragmentHeading) << log;
  EXPECT_LT(fragmentHeading, fragmentLine) << log;
  EXPECT_NE(log.find("Symbol v is defined with different types"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 13), "Link failed.\n") << log;
}

// The replaced back end: for `stage` it answers `code` and hands up
// `detail`; the other stage is compiled for real.
struct Refusal {
  uint32_t stage;  // 0 vertex, 1 fragment
  int code;
  const char* detail;
  const char* line;
};
Refusal g_refusal;

int RefusingCompile(CompilerExternal* handle, _SC_HWSHADER* record, const _SC_SRCSHADER* source) {
  const uint32_t stage = handle->hwShaders[kSlotPixel] == record ? 1u : 0u;
  if (stage != g_refusal.stage) return KvaskCompileWithBackEnd(handle, record, source);
  handle->compiler->resultDetail[0] = '\0';
  if (g_refusal.detail != nullptr) handle->compiler->NoteResultDetail("%s", g_refusal.detail);
  return g_refusal.code;
}

class LinkFailureBackEndResults : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    g_refusal = GetParam();
    g_kvaskBackEndCompile = RefusingCompile;
  }
  void TearDown() override { g_kvaskBackEndCompile = KvaskCompileWithBackEnd; }
};

TEST_P(LinkFailureBackEndResults, TheFailedStageNamesTheResult) {
  const Refusal c = GetParam();
  const vxtest::PairLinkResult r = vxtest::LinkPair(kPlainVertex, kPlainFragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]);
  EXPECT_EQ(r.linkResult, -1);
  EXPECT_EQ(r.linkLog, Failed(c.stage, c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LinkFailureBackEndResults,
    ::testing::Values(
        Refusal{1, 8, nullptr,
                "Fragment shader failed: the back end failed with result 8 (float constant limit "
                "exceeded).\n"},
        Refusal{1, 18, "IL opcode 139",
                "Fragment shader failed: the back end failed with result 18 (unsupported IL "
                "opcode: IL opcode 139).\n"},
        Refusal{0, 13, nullptr,
                "Vertex shader failed: the back end failed with result 13 (unsupported "
                "operand).\n"},
        Refusal{0, 1, "",
                "Vertex shader failed: the back end failed with result 1 (internal error).\n"},
        Refusal{0, 10, nullptr,
                "Vertex shader failed: the back end failed with result 10 (no free constant "
                "register).\n"},
        Refusal{1, 30, nullptr,
                "Fragment shader failed: the back end failed with result 30 (unknown "
                "result).\n"}));

// Every varying slot taken and the window coordinate read: the fragment
// patch finds no interpolator for the position and the vertex stage no slot
// to deliver it in. Both stages say so.
TEST(LinkFailureLog, NoVaryingSlotForTheWindowCoordinate) {
  std::string vertex = "attribute vec4 p;\n";
  std::string fragment = "precision mediump float;\n";
  std::string writes, sum;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "v" + std::to_string(i);
    vertex += "varying vec4 " + name + ";\n";
    fragment += "varying vec4 " + name + ";\n";
    writes += "  " + name + " = p;\n";
    sum += " + " + name;
  }
  vertex += "void main() {\n" + writes + "  gl_Position = p;\n}\n";
  fragment += "void main() { gl_FragColor = gl_FragCoord" + sum + "; }\n";
  const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
  ASSERT_TRUE(r.compiled[0] && r.compiled[1]);
  EXPECT_EQ(r.linkResult, -1);
  EXPECT_EQ(r.linkLog,
            "--From Vertex Shader:\n"
            "Vertex shader failed: the vertex IL could not be processed (its attribute or varying "
            "usage).\n"
            "--From Fragment Shader:\n"
            "Internal error.\n"
            "Fragment shader failed: the IL patch failed (SCL_NO_FREE_INTERP_FOR_POSITION): no free varying slot "
            "for the fragment position.\n"
            "Link failed.\n");
}

}  // namespace

namespace {

// A fragment stage of 17 uniform registers (u_k in 0, u_extra in 1-16) and a
// constant table read at a run-time index, which keeps one register per
// element after them. The window coordinate needs the top two of the 224
// fragment constants (222 and 223), which the driver fills: 205 elements end
// at register 221 and the pair links; 206 take register 222 and the stage is
// refused in words.
std::string TableFragment(int elements) {
  std::string s =
      "#version 300 es\nprecision highp float;\nuniform int u_k;\nuniform vec4 u_extra[16];\nout vec4 o;\n";
  s += "const vec4 k_table[" + std::to_string(elements) + "] = vec4[" + std::to_string(elements) + "](";
  for (int i = 1; i <= elements; ++i) s += (i > 1 ? ", vec4(" : "vec4(") + std::to_string(i) + ".0)";
  s += ");\nvoid main() { o = k_table[u_k] + u_extra[u_k] + gl_FragCoord; }\n";
  return s;
}

TEST(LinkFailureLog, AFragmentStageWhoseConstantsReachTheDriversRegistersSaysSo) {
  const char vertex[] = "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
  const vxtest::PairLinkResult fits = vxtest::LinkPair(vertex, TableFragment(205));
  ASSERT_TRUE(fits.compiled[0] && fits.compiled[1]);
  EXPECT_EQ(fits.linkResult, 0) << fits.linkLog;
  const vxtest::PairLinkResult full = vxtest::LinkPair(vertex, TableFragment(206));
  ASSERT_TRUE(full.compiled[0] && full.compiled[1]);
  EXPECT_EQ(full.linkResult, -1);
  EXPECT_EQ(full.linkLog,
            "--From Vertex Shader:\n--From Fragment Shader:\nInternal error.\n"
            "Fragment shader failed: the IL patch failed (SCL_NO_FREE_CONSTANT): no free constant register: the "
            "uniforms and constants of the stage take the registers the driver fills.\n"
            "Link failed.\n");
}

}  // namespace
