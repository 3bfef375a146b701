// A float index into an indexable temporary is converted to an integer for
// each instruction that addresses through it. Converted in place, the index
// register would hold the integer afterwards, and the next instruction that
// addresses the same element (the read of a compound assignment, the
// write-back of an inout argument) would convert the integer's bits again. Every conversion of an index therefore writes a
// register other than the one it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

class TranslatorIndexConversion : public vxtest::TranslatorTest {};

bool ConvertsFloatIndex(const vxtest::ILStatementView& s) {
  if (s.opcode == IL_OP_FTOI) return true;
  return s.opcode == IL_OP_CVT && (s.control == 0x20 || s.control == 0x23 || s.control == 0x50 || s.control == 0x53);
}

TEST_F(TranslatorIndexConversion, AnIndexIsNeverConvertedInPlace) {
  const struct {
    const char* name;
    const char* source;
    int version;
    int addressing = 2;  // instructions that address the element at run time
  } cases[] = {
      {"compound assignment", "precision mediump float; uniform int k;\n"
                              "void main() { float a[3]; a[0] = 0.0; a[1] = 0.25; a[2] = 0.5; a[k] += 0.5;\n"
                              "  gl_FragColor = vec4(a[0], a[1], a[2], 1.0); }",
       100},
      {"compound assignment, highp", "#version 300 es\nprecision highp float; uniform int k; out vec4 c;\n"
                                     "void main() { float a[3] = float[](0.0, 0.25, 0.5); a[k + 1] *= 2.0;\n"
                                     "  c = vec4(a[0], a[1], a[2], 1.0); }",
       300},
      {"inout write-back", "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n"
                           "void bump(inout float x) { x += 0.5; }\n"
                           "void main() { float a[3] = float[](0.0, 0.25, 0.5); bump(a[k]);\n"
                           "  c = vec4(a[0], a[1], a[2], 1.0); }",
       300},
      {"matrix column write-back", "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n"
                                   "void twice(inout vec2 x) { x *= 2.0; }\n"
                                   "void main() { mat2 m = mat2(1.0); twice(m[k]); c = vec4(m[0], m[1]); }",
       300},
      {"modf whole part", "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n"
                          "void main() { vec2 w[2]; w[0] = vec2(0.0); w[1] = vec2(0.0);\n"
                          "  vec2 f = modf(vec2(1.5, 2.25), w[k]); c = vec4(w[0] + w[1], f); }",
       300, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Compile(c.source, EShLangFragment, c.version), 1) << log;
    const KyvFunction* fn = Function("main(");
    ASSERT_NE(fn, nullptr);
    std::vector<vxtest::ILStatementView> statements;
    std::string error;
    ASSERT_TRUE(vxtest::DecodeILStatements(fn->code, statements, error)) << error;
    int conversions = 0;
    for (const vxtest::ILStatementView& s : statements) {
      if (!ConvertsFloatIndex(s) || !s.hasDst || s.srcs.empty()) continue;
      ++conversions;
      EXPECT_FALSE(s.dst.type == s.srcs[0].type && s.dst.number == s.srcs[0].number)
          << "statement at token " << s.at << " converts register " << s.dst.number << " in place";
    }
    EXPECT_GE(conversions, c.addressing);
  }
}

}  // namespace
