// Similar-instruction shaping: two partial writes of one operation on the same
// inputs become one instruction.
#include <gtest/gtest.h>

#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// In a write mask, 0 marks a channel that is written and 1 a channel that is not, so this one
// writes z and w. In a source operand the same type holds selectors instead, with 0 to 3 picking x
// to w.
const SwizzleOrMaskInfo kZW(1, 1, 0, 0);
const SwizzleOrMaskInfo kY(1, 0, 1, 1);

struct SimilarInstructions : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
  }
  // The peephole runs inside Run, which reports a jump out of the compiler. After a jump r is
  // still false, so the caller sees a failed expectation and no merge.
  bool Merge(IRInst* i) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = MakeSimilarInstructions(i, false, cfg); }).jumped);
    return r;
  }
  // i writes mask and reads p as its partial-write input, with selector 4 in
  // the channels i writes.
  void Over(IRInst* i, SwizzleOrMaskInfo mask, IRInst* p) {
    i->operands[0].swizzle = mask;
    // SetPWInput has to come before the swizzle below is set: it makes p the last input, which is
    // the operand that numInputs then indexes.
    ASSERT_FALSE(Run([&] { i->SetPWInput(p, false, compiler); }).jumped);
    SwizzleOrMaskInfo pw(0, 1, 2, 3);
    for (int c = 0; c < 4; ++c) {
      // Channels that the mask leaves unwritten keep their own selector, because their old value
      // comes through p. With kY, (1, 0, 1, 1), the result is (0, 4, 2, 3).
      if (mask[c] != 1) pw.Set(c, 4);
    }
    i->GetOperand(i->numInputs)->swizzle = pw;
    // SetPWInput as called above does not count the new read, so it is counted here. The use
    // counts checked in the tests depend on it.
    CountOneMoreUse(p);
  }
  static SwizzleOrMaskInfo Sw(const IRInst* i, int k) { return i->GetOperand(k)->swizzle; }
  static bool HasPW(const IRInst* i) { return (i->flags & kInstPartialWrite) != 0; }
};

TEST_F(SimilarInstructions, AnAddWithExchangedSourcesJoinsItsPartner) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* p = Put(O::IrAddFloat, {b, a});
  p->operands[0].swizzle = kZW;
  p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 0, 0);  // b
  p->GetOperand(2)->swizzle = SwizzleOrMaskInfo(2, 2, 3, 3);  // a
  IRInst* i = Put(O::IrAddFloat, {a, b});
  Over(i, kXY, p);
  ASSERT_TRUE(Merge(i));
  EXPECT_EQ(i->operands[0].swizzle, kXYZW);
  // Sources pair crosswise: a keeps x, y and takes P's a selectors for z, w.
  EXPECT_EQ(Sw(i, 1), SwizzleOrMaskInfo(0, 1, 3, 3));
  // b keeps 0, 1 and takes 0, 0 from P's first operand. Pairing the sources by position would have
  // put these selectors on a and P's 3, 3 on b.
  EXPECT_EQ(Sw(i, 2), SwizzleOrMaskInfo(0, 1, 0, 0));
  EXPECT_FALSE(HasPW(i)) << "P had no partial-write input";
  // The partial-write input was the third input. With all four channels written there is no old
  // value left to read, so the count is back to the two sources.
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->GetParm(1), a);
  EXPECT_EQ(i->GetParm(2), b);
  // P is not touched: the caller drops I's use of it.
  EXPECT_EQ(Uses(p), 1);
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Uses(b), 2);
}

TEST_F(SimilarInstructions, TheMergedWriteInheritsThePartnersPartialWriteInput) {
  IRInst* a = Value();
  IRInst* q = Value();
  // This builds a chain of partial writes: p writes y over q, and i writes x over p. After the
  // merge i writes both channels and has to read z and w from q directly.
  IRInst* p = Put(O::IrMovFloat, {a});
  Over(p, kY, q);
  IRInst* i = Put(O::IrMovFloat, {a});
  Over(i, kX, p);
  ASSERT_TRUE(Merge(i));
  EXPECT_EQ(i->operands[0].swizzle, kXY);
  ASSERT_TRUE(HasPW(i));
  EXPECT_EQ(i->GetParm(i->numInputs), q);
  // Only the channels neither instruction writes read the old value.
  EXPECT_EQ(Sw(i, i->numInputs), SwizzleOrMaskInfo(4, 4, 2, 3));
  EXPECT_EQ(Sw(i, 1), SwizzleOrMaskInfo(0, 1, 2, 3));
  EXPECT_EQ(Uses(q), 2);
  EXPECT_EQ(Uses(p), 1);
  EXPECT_EQ(Uses(a), 2);
}

// Each row breaks one condition for merging, and a refused merge has to leave I's mask, inputs and
// selectors as they were.
TEST_F(SimilarInstructions, WhatNeverMerges) {
  struct Case {
    const char* name;
    O::Op op;
    bool exchanged;
    void (*spoil)(IRInst* i, IRInst* p);
  } cases[] = {
      {"a compare that does not commute, sources exchanged", O::IrSetGTFloat, true, nullptr},
      {"a channel both write", O::IrAddFloat, false, [](IRInst*, IRInst* p) { p->operands[0].swizzle.Set(1, 2); }},
      {"one negated source", O::IrAddFloat, false, [](IRInst* i, IRInst*) { i->GetOperand(2)->flags |= kOperandNegate; }},
      {"one absolute source", O::IrAddFloat, false, [](IRInst*, IRInst* p) { p->GetOperand(1)->flags |= kOperandAbs; }},
      {"one clamp", O::IrAddFloat, false, [](IRInst* i, IRInst*) { i->clamp = true; }},
      {"another shift", O::IrAddFloat, false, [](IRInst*, IRInst* p) { p->resultShift = 1; }},
      {"another input", O::IrAddFloat, false, nullptr},
      {"the untyped move", O::IrMov, false, nullptr},
      {"a cross-channel operation", O::IrDot3, false, nullptr},
      {"an opcode past the op table", O::IrMaxDx10, false, nullptr},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a = Value();
    IRInst* b = Value();
    const bool unary = t.op == O::IrMov;
    IRInst* p = unary ? Put(t.op, {a}) : Put(t.op, {t.exchanged ? b : a, t.exchanged ? a : b});
    p->operands[0].swizzle = kZW;
    IRInst* i = unary ? Put(t.op, {a}) : Put(t.op, {a, b});
    Over(i, kXY, p);
    if (t.spoil != nullptr) t.spoil(i, p);
    // This row is handled here because the spoil entries are plain function pointers: a lambda
    // without captures cannot reach the fixture to create a value.
    if (std::string(t.name) == "another input") {
      IRInst* c = Value();
      i->SetParm(2, c, false, compiler);
    }
    // The state is recorded after the spoiling, so the checks below see only what the merge
    // attempt itself changes.
    const SwizzleOrMaskInfo mask = i->operands[0].swizzle;
    const int inputs = i->numInputs;
    const SwizzleOrMaskInfo read = Sw(i, 1);
    EXPECT_FALSE(Merge(i));
    EXPECT_EQ(i->operands[0].swizzle, mask);
    EXPECT_EQ(i->numInputs, inputs);
    EXPECT_EQ(i->GetParm(i->numInputs), p);
    EXPECT_EQ(Sw(i, 1), read);
  }
}

TEST_F(SimilarInstructions, TheHookDropsTheMergedPartnerWhenNothingElseReadsIt) {
  for (bool otherReader : {false, true}) {
    SCOPED_TRACE(otherReader ? "P has another reader" : "I is P's only reader");
    IRInst* a = Value();
    IRInst* b = Value();
    IRInst* p = Put(O::IrMulFloat, {a, b});
    p->operands[0].swizzle = kZW;
    IRInst* keep = otherReader ? Put(O::IrMovFloat, {p}) : nullptr;
    IRInst* i = Put(O::IrMulFloat, {a, b});
    Over(i, kXY, p);
    IRInst* user = Put(O::IrMovFloat, {i});
    // This goes through the target's hook rather than the peephole alone, so it also covers the
    // caller's part: dropping I's use of P once the merge has succeeded.
    ASSERT_FALSE(Run([&] { compiler->target->RewriteInstWithoutUseVector(user, 1, i, cfg); }).jumped);
    EXPECT_EQ(i->operands[0].swizzle, kXYZW);
    EXPECT_FALSE(HasPW(i));
    EXPECT_EQ((p->flags & kInstAlive) != 0, otherReader);
    if (otherReader) {
      // P had two readers, keep and I, and loses just the one.
      EXPECT_EQ(Uses(p), 1);
      EXPECT_EQ(keep->GetParm(1), p);
      EXPECT_EQ(Uses(a), 2);
    } else {
      EXPECT_EQ(Uses(a), 1) << "the dead partner's reads are released";
      EXPECT_EQ(Uses(b), 1);
    }
  }
}

}  // namespace
