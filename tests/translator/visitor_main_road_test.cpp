// Whole statements through the front-end interface: an attribute or a
// uniform into an output, and a matrix product, down to the IL tokens of main.
#include <gtest/gtest.h>

#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Pinned;

class TranslatorVisitorMainRoad : public vxtest::TranslatorTest {
 protected:
  const KyvFunction& Main() {
    const KyvFunction* f = Function("main(");
    EXPECT_NE(f, nullptr);
    static const KyvFunction empty;
    return f != nullptr ? *f : empty;
  }
  // The code between FUNC and RET.
  std::vector<uint32_t> Body() {
    const std::vector<uint32_t>& code = Main().code;
    if (code.size() < 3) return {};
    return std::vector<uint32_t>(code.begin() + 2, code.end() - 1);
  }
};

TEST_F(TranslatorVisitorMainRoad, AttributeIntoPositionIsOneMoveIntoItsShadow) {
  ASSERT_EQ(Compile("attribute vec4 p; void main(){ gl_Position = p; }", EShLangVertex), 1) << log;
  // mov r4608.xyzw, v0.xyzw: the destination and source tokens each carry a
  // modifier token (write mask, identity swizzle).
  const std::vector<uint32_t> expected = {50, 0, 71, 0x00841200, 0x55, 0x00850000, 0x3210, 83};
  EXPECT_EQ(Main().code, expected);
  // The real output is listed as written; the shadow is a global temporary.
  ASSERT_EQ(Main().outputs.size(), 1u);
  EXPECT_EQ(Main().outputs[0]->GetFreq(), SF_POS);
  ASSERT_EQ(Main().attributes.size(), 1u);
  EXPECT_EQ(Main().attributes[0]->GetILID(), 0u);
  bool shadowListed = false;
  for (const Symbol* g : Main().globals) shadowListed = shadowListed || g->GetILID() == 4608;
  EXPECT_TRUE(shadowListed);
  EXPECT_EQ(vxtest::ReadTranslatedIL(Main().literalCode, Main().code), 0);
}

TEST_F(TranslatorVisitorMainRoad, MediumUniformIntoFragColorUsesHalfRegisters) {
  ASSERT_EQ(Compile("precision mediump float; uniform vec4 c; void main(){ gl_FragColor = c; }"), 1) << log;
  const std::vector<uint32_t> expected = {71, 0x00BC1200, 0x55, 0x00BB8000, 0x3210};
  EXPECT_EQ(Body(), expected);
  EXPECT_EQ(vxtest::ReadTranslatedIL(Main().literalCode, Main().code), 0);
}

TEST_F(TranslatorVisitorMainRoad, MatrixTimesAttributeSumsColumnsFromTheLast) {
  ASSERT_EQ(Compile("attribute vec4 p; uniform mat4 m; void main(){ gl_Position = m * p; }", EShLangVertex), 1)
      << log;
  const auto t = Pinned(IL_REGTYPE_TEMP, 8192);
  const auto p = Pinned(IL_REGTYPE_VERTEX, 0);
  auto column = [](uint32_t i) { return Pinned(IL_REGTYPE_CONST_FLOAT, 0x8000 + i); };
  EXPECT_TRUE(MatchIL(Body(), {ExpectIL(IL_OP_MUL).Dst(t).Src(p, "wwww").Src(column(3)),
                               ExpectIL(IL_OP_MAD).Dst(t).Src(p, "zzzz").Src(column(2)).Src(t),
                               ExpectIL(IL_OP_MAD).Dst(t).Src(p, "yyyy").Src(column(1)).Src(t),
                               ExpectIL(IL_OP_MAD).Dst(t).Src(p, "xxxx").Src(column(0)).Src(t),
                               ExpectIL(IL_OP_MOV).Dst(Pinned(IL_REGTYPE_TEMP, 4608)).Src(t)}));
  EXPECT_EQ(vxtest::ReadTranslatedIL(Main().literalCode, Main().code), 0);
}

}  // namespace
