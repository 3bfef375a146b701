// IF instructions written from a condition Operand.
#include <gtest/gtest.h>

#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/translator_fixture.h"

namespace {

using Tokens = std::vector<uint32_t>;
// Set on a register token that is followed by a modifier token.
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t Reg(uint32_t number, uint32_t type) { return number | type << 16 | kMod; }

// An IF block closed, for the reader.
Tokens Closed(Tokens t) {
  // Works on a copy, since the parameter is taken by value. The function's own code stays unclosed
  // and can still be compared or extended.
  t.push_back(IL_OP_ENDIF);
  return t;
}

class TranslatorEmitIf : public vxtest::TranslatorEmitTest {
 protected:
  // Clears the code first so that successive calls in one test each yield a single IF. The
  // condition travels over the operand stack, and the depth check shows that AddIfConditionOp
  // consumed it. Constant selectors 5 and 6 stand for 0.0 and 1.0.
  Tokens If(const Operand& condition, ILRelOp relation, TPrecision p, Swiz constant) {
    fn().code.clear();
    tr().Push(condition);
    tr().AddIfConditionOp(relation, p, constant);
    EXPECT_EQ(tr().StackDepth(), 0u);
    return fn().code;
  }
};

TEST_F(TranslatorEmitIf, FloatConditionComparesWithAConstant) {
  Symbol* x = Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 8192);
  // NE is relation 0, so the first token is the bare opcode 0x34. The constant 0.0 comes from
  // selector 4 in each lane and not from a register's contents, which is why the reader needs no
  // literal definitions.
  EXPECT_EQ(If(Op(x, 1), IL_RELOP_NE, EbpHigh, 5), Tokens({0x34, Reg(8192, IL_REGTYPE_TEMP), 0x0000, 0x840000, 0x4444}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, Closed(fn().code)), 0);
  struct Case {
    uint32_t selectors;
    uint32_t modifier;
  } cases[] = {
      {2, 0x1111},             // .y
      {1 | 3 << 6, 0x2200},    // x, z: x, x, z, z
      {0x8D1 | 1u << 13, 0xBA98},  // negated
      {0x8D1 | 1u << 12, 0x13210},  // inverted
  };
  Symbol* v = Sym(Type(SD_VEC4, EbpMedium), SF_TEMP, 300);
  for (const Case& c : cases) {
    // GT is 3 above the opcode bits, and constant 6 becomes 0x5555, which is 1.0. Empty selectors
    // repeat the one before them: x, empty, z, empty reads x, x, z, z.
    const Tokens t = If(Op(v, c.selectors), IL_RELOP_GT, EbpMedium, 6);
    EXPECT_EQ(t, Tokens({0x30034, Reg(300, IL_REGTYPE_HALF_TEMP), c.modifier, 0x3C0000 | kMod, 0x5555}))
        << std::hex << c.selectors;
  }
}

TEST_F(TranslatorEmitIf, IntegerConditionTestsZero) {
  Make(EShLangFragment, 0, true);
  Symbol* i = Sym(Type(SD_SCALAR, EbpHigh, EbtInt), SF_TEMP, 8193);
  // The relation is folded into the opcode, EQ to the zero test and GT to the nonzero test, and
  // the constant operand disappears, leaving three tokens.
  EXPECT_EQ(If(Op(i, 1), IL_RELOP_EQ, EbpHigh, 5), Tokens({IL_OP_IF_LOGICALZ, Reg(8193, IL_REGTYPE_TEMP), 0}));
  EXPECT_EQ(If(Op(i, 1), IL_RELOP_GT, EbpHigh, 5), Tokens({IL_OP_IF_LOGICALNZ, Reg(8193, IL_REGTYPE_TEMP), 0}));
  EXPECT_EQ(vxtest::ReadTranslatedIL({}, Closed(fn().code), true), 0);
  // A float condition keeps the compare form.
  Symbol* f = Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 8194);
  // The type of the condition decides, not the integer setting alone.
  EXPECT_EQ(If(Op(f, 1), IL_RELOP_EQ, EbpHigh, 5)[0], 0x10034u);
}

TEST_F(TranslatorEmitIf, IndexableTemporaryConditionReadsThroughItsOffset) {
  Symbol* e = Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 8203);
  // Array 2 starts at 8200 and the Symbol is register 8203, so the token names the array and bit
  // 27 announces the offset 8203 - 8200 = 3, written after the modifier.
  e->SetITempAssociation(2, 8200, 8200, 4);
  EXPECT_EQ(If(Op(e, 1), IL_RELOP_NE, EbpHigh, 5),
            Tokens({0x34, 2 | IL_REGTYPE_ITEMP << 16 | kMod | 1u << 27, 0x0000, 3, 0x840000, 0x4444}));
}

}  // namespace
