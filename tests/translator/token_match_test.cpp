// The token matcher the translator tests compare IL with.
#include <gtest/gtest.h>

#include "il_opcodes.h"
#include "support/il_token_match.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

// Feeds hand-encoded token streams to MatchIL and checks both its verdict and its failure text.
// The first two tests share one three-statement stream, matched once in full and then against
// expectations that differ from it; the last uses a stream cut off inside a statement.
constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
// The number sits in the low bits, the type starts at bit 16, and bit 23 announces a modifier word
// after the register token. In kTokens the first mov therefore takes five tokens and the second,
// without modifiers, three.
constexpr uint32_t Reg(uint32_t number, uint32_t type, bool mod) { return number | type << 16 | (mod ? 1u << 23 : 0); }

// mov r8192.x_z_, -r8193.yyyy (negated x); mov r8194, r8192; ret
const std::vector<uint32_t> kTokens = {
    IL_OP_MOV, Reg(8192, kTemp, true), 0x11, Reg(8193, kTemp, true), 0x1119,
    IL_OP_MOV, Reg(8194, kTemp, false), Reg(8192, kTemp, false),
    IL_OP_RET,
};

// The name t binds to 8192 as the first destination and must meet 8192 again as the second mov's
// source; u binds freshly to 8194.
TEST(TranslatorCoreTokenMatch, NamesBindOnFirstUse) {
  EXPECT_TRUE(MatchIL(kTokens, {
                                   ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t"), "x_z_").Src(Pinned(kTemp, 8193), "yyyy").Neg("x___"),
                                   ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "u")).Src(Named(kTemp, "t")),
                                   ExpectIL(IL_OP_RET),
                               }));
}

// In the first row s binds to 8193, then meets 8192 in the second mov. Several rows also list
// fewer statements than the stream has, yet their specific message must still appear.
TEST(TranslatorCoreTokenMatch, MismatchesAreReported) {
  struct Case {
    const char* what;
    std::vector<ExpectIL> expected;
    const char* message;
  } cases[] = {
      {"two names for one register",
       {ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t"), "x_z_").Src(Named(kTemp, "s"), "yyyy").Neg("x___"),
        ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "u")).Src(Named(kTemp, "s")),
        ExpectIL(IL_OP_RET)},
       "bound to"},
      {"mask",
       {ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t")).Src(Named(kTemp, "s"), "yyyy").Neg("x___")},
       "mask x_z_, expected xyzw"},
      {"negate",
       {ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t"), "x_z_").Src(Named(kTemp, "s"), "yyyy")},
       "negate x___"},
      {"pinned number",
       {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, 8193), "x_z_").Src(Named(kTemp, "s"), "yyyy").Neg("x___")},
       "register number 8192, expected 8193"},
      {"statement count",
       {ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "t"), "x_z_").Src(Named(kTemp, "s"), "yyyy").Neg("x___")},
       "3 statements, expected 1"},
  };
  for (const Case& c : cases) {
    const testing::AssertionResult r = MatchIL(kTokens, c.expected);
    EXPECT_FALSE(r) << c.what;
    const std::string message = r.message();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // The listing of the tokens comes with every failure.
    EXPECT_NE(message.find("mov"), std::string::npos) << message;
  }
}

TEST(TranslatorCoreTokenMatch, TruncatedStatementFails) {
  // Bit 23 of the destination promises a modifier word, but the stream ends there, before that
  // word and the source.
  const std::vector<uint32_t> cut = {IL_OP_MOV, Reg(8192, kTemp, true)};
  const testing::AssertionResult r = MatchIL(cut, {ExpectIL(IL_OP_MOV)});
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("runs past the end"), std::string::npos) << r.message();
}

}  // namespace
