// The arctangent lowerings at the token level, and the selector clean-up,
// stack reversal and scalar non-zero test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ILStatementView;

// Calls the arctangent lowerings on hand-made operands and compares the opcodes decoded from the
// current function, in order, with a list built in the test. For a one-argument atan the source is
// pushed first and the destination last, and one result stays on the stack. The arctangent code
// also has to pass the reader check with 0. The remaining tests cover helpers that rewrite unused
// selectors, reverse the top of the stack and emit the scalar non-zero test.
class TranslatorLoweringAtan : public vxtest::TranslatorEmitTest {
 protected:
  // Decodes everything the function holds so far, so a test has to call it before it emits more.
  std::vector<uint32_t> Opcodes() {
    std::vector<ILStatementView> got;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(fn().code, got, error)) << error;
    std::vector<uint32_t> ops;
    for (const ILStatementView& s : got) ops.push_back(s.opcode);
    return ops;
  }
};

TEST_F(TranslatorLoweringAtan, OneArgumentAtanOfAVec4) {
  Symbol* x = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8300);
  Symbol* d = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8400);
  const size_t literals = fn().literalCode.size();
  tr().Push(Op(x));
  tr().Push(Op(d));
  tr().AddAtanOp();
  ASSERT_EQ(tr().StackDepth(), 1u);
  EXPECT_EQ(tr().Pop().symbol, d);
  // The steps up to cmp work on the whole vector. Reciprocal and atan take one component at a
  // time, so a vec4 gives 5 + 4 * 5 + 4 + 1 = 30 statements. Each reciprocal sits in an if block
  // of its own, because the condition can differ between components.
  std::vector<uint32_t> want = {IL_OP_MOV, IL_OP_SGN, IL_OP_ABS, IL_OP_SUB, IL_OP_CMP};
  for (int c = 0; c < 4; ++c) {
    for (uint32_t op : {IL_OP_IFC, IL_OP_RCP, IL_OP_MUL, IL_OP_MOV, IL_OP_ENDIF}) want.push_back(op);
  }
  for (int c = 0; c < 4; ++c) want.push_back(IL_OP_ATAN);
  want.push_back(IL_OP_MAD);
  EXPECT_EQ(Opcodes(), want);
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
  // Each call defines its own literal.
  const size_t once = fn().literalCode.size() - literals;
  // Without this, two calls that define no literal would satisfy the doubled size below as 0 = 2 *
  // 0.
  EXPECT_GT(once, 0u);
  tr().Push(Op(x));
  tr().Push(Op(d));
  tr().AddAtanOp();
  EXPECT_EQ(fn().literalCode.size() - literals, 2 * once);
}

TEST_F(TranslatorLoweringAtan, QuadrantSelectOfAVec2) {
  Symbol* x = Sym(Type(SD_VEC2, EbpHigh), SF_TEMP, 8300);
  Symbol* y = Sym(Type(SD_VEC2, EbpHigh), SF_TEMP, 8301);
  Symbol* r = Sym(Type(SD_VEC2, EbpHigh), SF_TEMP, 8302);
  // 0x11 is 1 | 2 << 3: three bits per selector, with 1 to 4 for x to w, so this picks x and y.
  tr().Push(Op(r, 0x11));
  tr().AddAtanQuadrantSelect(Op(x, 0x11), Op(y, 0x11), Op(r, 0x11));
  ASSERT_EQ(tr().StackDepth(), 1u);
  // Nine statements on the whole vector, then 16 for each of the two components, 41 in all.
  std::vector<uint32_t> want = {IL_OP_SGN, IL_OP_SGN, IL_OP_SUB, IL_OP_CMP, IL_OP_SUB,
                                IL_OP_CMP, IL_OP_SUB, IL_OP_CMP, IL_OP_MUL};
  for (int c = 0; c < 2; ++c) {
    // x = 0; else x < 0 and y = 0, where the reciprocal of y picks -pi or
    // pi; else the half-plane correction.
    for (uint32_t op : {IL_OP_IFC, IL_OP_MUL, IL_OP_ELSE, IL_OP_IFC, IL_OP_RCP, IL_OP_IFC, IL_OP_SUB, IL_OP_ELSE,
                        IL_OP_MOV, IL_OP_ENDIF, IL_OP_ELSE, IL_OP_SUB, IL_OP_MUL, IL_OP_SUB, IL_OP_ENDIF,
                        IL_OP_ENDIF}) {
      want.push_back(op);
    }
  }
  EXPECT_EQ(Opcodes(), want);
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
}

TEST_F(TranslatorLoweringAtan, UnusedSelectorsAreZeroedOrCleared) {
  struct Case {
    uint32_t dim;
    SymbolFreq freq;
    uint32_t selectors;
    // An unused selector becomes 5, the constant zero, in this column and 0 in the next.
    uint32_t zeroed;
    uint32_t cleaned;
  } cases[] = {
      {SD_VEC2, SF_TEMP, 0x11, 0x11 | 5 << 6 | 5 << 9, 0x11},
      {SD_SCALAR, SF_TEMP, 1, 1 | 5 << 3 | 5 << 6 | 5 << 9, 1},
      {SD_VEC4, SF_TEMP, 0x8D1, 0x8D1, 0x8D1},
      // Block members read as a whole register keep their own components.
      {SD_VEC2, SF_UNIFORM_BUFFER, 0x8D1, 0x11 | 5 << 6 | 5 << 9, 0x11},
      {SD_VEC3, SF_UNIFORM_BUFFER, 0x8D1, 0xD1 | 5 << 9, 0xD1},
      {SD_VEC4, SF_UNIFORM_BUFFER, 0x8D1, 0x8D1, 0x8D1},
      // One used selector in y: the used ones are taken to start at x.
      {SD_VEC4, SF_TEMP, 2 << 3, 5 << 3 | 5 << 6 | 5 << 9, 0},
  };
  for (const Case& c : cases) {
    // Bit 13 lies above the twelve selector bits and has to survive both calls. They change their
    // operand in place, hence the copy below.
    Operand z = Op(Sym(Type(c.dim, EbpHigh), c.freq, 1), c.selectors | 1u << 13);
    Operand k = z;
    tr().ZeroUnusedCmp(z);
    tr().CleanUnusedCmp(k);
    EXPECT_EQ(z.swizzle, c.zeroed | 1u << 13) << std::hex << c.selectors;
    EXPECT_EQ(k.swizzle, c.cleaned | 1u << 13) << std::hex << c.selectors;
  }
}

TEST_F(TranslatorLoweringAtan, StackReverseAndIfnz) {
  Symbol* p = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 1);
  Symbol* q = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 2);
  Symbol* r = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 3);
  for (unsigned long n : {0ul, 1ul, 3ul}) {
    tr().Push(Op(p));
    tr().Push(Op(q));
    tr().Push(Op(r));
    // Reverses the top n entries. With 0 or 1 nothing moves; with 3 the first one pushed, p, ends
    // up on top.
    tr().StackReverse(n);
    const Symbol* top = tr().Pop().symbol;
    const Symbol* middle = tr().Pop().symbol;
    const Symbol* bottom = tr().Pop().symbol;
    EXPECT_EQ(top, n == 3 ? p : r) << n;
    EXPECT_EQ(middle, q) << n;
    EXPECT_EQ(bottom, n == 3 ? r : p) << n;
  }
  tr().AddIfNzConditionOpScalar(Op(Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 7)), IL_RELOP_NE);
  tr().AddIfNzConditionOpScalar(Op(Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 70000)), IL_RELOP_EQ);
  // The relation goes into the bits from 16 up, ne as 0 and eq as 1. The register word keeps the
  // low 16 bits of the number: 70000 - 65536 = 4464.
  EXPECT_EQ(fn().code, std::vector<uint32_t>({53, 7, 53 | 1u << 16, 4464}));
}

}  // namespace
