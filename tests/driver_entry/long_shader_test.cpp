// Shaders that are long but otherwise plain: a run of the same statement
// `x = x * 0.5 + 1.0;` on a uniform. Every statement brings two literals of
// its own, so a long run gives the translator hundreds of literal constants,
// which the link packs into the one register that holds 0.5 and 1.0.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/support/pair_link.h"

namespace {

std::string Run(int statements) {
  std::string body;
  for (int i = 0; i < statements; ++i) body += "  x = x * 0.5 + 1.0;\n";
  return body;
}

std::string Fragment(int statements) {
  return "precision mediump float;\nuniform float u;\nvoid main() {\n  float x = u;\n" +
         Run(statements) + "  gl_FragColor = vec4(x);\n}\n";
}

std::string Vertex(int statements) {
  return "attribute vec4 p;\nuniform float u;\nvoid main() {\n  float x = u;\n" + Run(statements) +
         "  gl_Position = p * x;\n}\n";
}

const char kPlainVertex[] = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
const char kPlainFragment[] =
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// The float constant registers an IL text reads or defines.
std::set<std::string> ConstantRegisters(const std::string& il) {
  std::set<std::string> seen;
  static const std::regex reg(R"(\bc[0-9]+\b)");
  for (auto it = std::sregex_iterator(il.begin(), il.end(), reg); it != std::sregex_iterator(); ++it)
    seen.insert(it->str());
  return seen;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct LongCase {
  uint32_t stage;  // 0 vertex, 1 fragment
  int statements;
};

class LongShaders : public ::testing::TestWithParam<LongCase> {};

// The uniform is c0 and the only literal register is c1 = (0.5, 1.0, 0, 0):
// every read of 0.5 or 1.0 in the stage must come from c1.
TEST_P(LongShaders, BuildWithTheOneLiteralRegisterTheyDefine) {
  const LongCase c = GetParam();
  const vxtest::PairLinkResult r =
      c.stage == 0 ? vxtest::LinkPair(Vertex(c.statements), kPlainFragment)
                   : vxtest::LinkPair(kPlainVertex, Fragment(c.statements));
  ASSERT_TRUE(r.compiled[0]) << r.compileLog[0];
  ASSERT_TRUE(r.compiled[1]) << r.compileLog[1];
  ASSERT_EQ(r.linkResult, 0) << r.linkLog;
  EXPECT_EQ(r.linkLog, "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n");

  const std::string& il = r.il[c.stage];
  EXPECT_EQ(Count(il, "def "), 1u) << il.substr(0, 400);
  EXPECT_NE(il.find("def c1, 0.500000(0x3f000000), 1.000000(0x3f800000), 0.000000(0x00000000), "
                    "0.000000(0x00000000)"),
            std::string::npos)
      << il.substr(0, 400);
  EXPECT_EQ(ConstantRegisters(il), (std::set<std::string>{"c0", "c1"}));
  // One multiply and one add per statement, each reading its literal from c1.
  EXPECT_EQ(Count(il, ", c1.x\n"), static_cast<size_t>(c.statements));
  EXPECT_EQ(Count(il, ", c1.y\n"), static_cast<size_t>(c.statements));

  const std::string& code = r.listing[c.stage];
  EXPECT_NE(code.find("EXEC_END"), std::string::npos);
  EXPECT_GT(r.codeBytes[c.stage], 0u);
  EXPECT_LE(r.codeBytes[c.stage], 18432u);
  // Medium precision lets every statement become one multiply-add.
  if (c.stage == 1) {
    EXPECT_EQ(Count(code, "MULADD"), static_cast<size_t>(c.statements)) << code;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, LongShaders,
                         ::testing::Values(LongCase{1, 115}, LongCase{1, 120}, LongCase{1, 206},
                                           LongCase{1, 300}, LongCase{1, 400}, LongCase{0, 120},
                                           LongCase{0, 200}),
                         [](const auto& info) {
                           return std::string(info.param.stage == 0 ? "Vertex" : "Fragment") +
                                  std::to_string(info.param.statements);
                         });

}  // namespace
