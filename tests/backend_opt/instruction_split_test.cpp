// Kills split per distinct comparison, dot products as multiply-add chains
// and the w channel split out of vector instructions.
#include <gtest/gtest.h>

#include "backend/opcodes/opcode_info.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

// A target that kills on single channel comparisons.
struct SingleChannelKills : Zentho {
  // The tables are borrowed from the real target, not copied, so that target must outlive this
  // one.
  SingleChannelKills(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool SupportSingleChannelKill() override { return true; }
};

struct InstructionSplit : RuleFixture {
  // Does nothing extra when UseKillTarget() was not called, as real is then null. Otherwise the
  // real target goes back first, and the borrowed opTable is cleared before the destructor runs,
  // so the destructor has no hold on a table the real target still uses.
  void TearDown() override {
    if (real != nullptr) {
      compiler->target = real;
      kills->opTable = nullptr;
      kills->~SingleChannelKills();
    }
    RuleFixture::TearDown();
  }
  // Call it at most once per test: a second call would save the replacement as the real target.
  // The object is built in storage, so TearDown() has to call its destructor by hand.
  void UseKillTarget() {
    real = compiler->target;
    kills = new (storage) SingleChannelKills(compiler, real);
    compiler->target = kills;
  }
  IRInst* Next(IRInst* i) { return static_cast<IRInst*>(static_cast<DListNode*>(i->next)); }

  alignas(SingleChannelKills) unsigned char storage[sizeof(SingleChannelKills)] = {};
  SingleChannelKills* kills = nullptr;
  HwLimits* real = nullptr;
};

TEST_F(InstructionSplit, KillsStayWholeHere) {
  IRInst* k = Make(O::IrKillGTFloat, 2);
  // Operand 1 reads two different channels, so a split would have work to do; on the fixture's own
  // target the kill still keeps its full mask.
  k->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  KeyedValue* v = Record(k);
  NumberRep n[4];
  for (NumberRep& x : n) x.u = kNoNumber;
  int code = -1;
  ASSERT_FALSE(Run([&] { code = compiler->Lookup(O::IrKillGTFloat)->Simplify(v, n, compiler); }).jumped);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(k->operands[0].swizzle, kXYZW);
}

TEST_F(InstructionSplit, AKillSplitsIntoItsDistinctComparisons) {
  UseKillTarget();
  IRInst* k = Make(O::IrKillGTFloat, 2);
  // Channels x and y both compare a.x with b.x, and z and w both compare a.y with b.y. Two
  // distinct comparisons remain, held by x and z.
  k->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  k->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  KeyedValue* v = Record(k);
  bool fired = false;
  ASSERT_FALSE(Run([&] { fired = v->SplitKill(); }).jumped);
  ASSERT_TRUE(fired);
  // The kill keeps x; z moves into a kill after it.
  EXPECT_EQ(k->operands[0].swizzle, kX);
  // In a mask 0 means written and 1 not written; in a swizzle, 4 fills the channels that are no
  // longer compared.
  EXPECT_EQ(k->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
  IRInst* z = Next(k);
  ASSERT_EQ(Op(z), static_cast<uint32_t>(O::IrKillGTFloat));
  EXPECT_EQ(z->operands[0].swizzle, SwizzleOrMaskInfo(1, 1, 0, 1));
  EXPECT_EQ(z->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 4, 1, 4));
  EXPECT_EQ(z->GetOperand(2)->swizzle, SwizzleOrMaskInfo(4, 4, 1, 4));
  // The new kill must also be entered in the use list of the register it reads.
  EXPECT_TRUE(Holds(r[1]->uses, z));

  // A comparison that only an unwritten channel repeats is kept.
  IRInst* j = Make(O::IrKillGTFloat, 2, SwizzleOrMaskInfo(1, 0, 1, 1));
  j->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 2, 3);
  j->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 2, 3);
  KeyedValue* w = Record(j);
  // fired is still true from the first split, so the false below comes from this call.
  ASSERT_FALSE(Run([&] { fired = w->SplitKill(); }).jumped);
  EXPECT_FALSE(fired);
  EXPECT_EQ(j->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
}

TEST_F(InstructionSplit, ADotProductBecomesAMultiplyAddChain) {
  IRInst* d = Make(O::IrDot3, 2, kXY);
  d->clamp = true;
  d->resultShift = 1;
  d->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);  // a read as wzyx
  // The xy mask leaves z and w of r[0] as they were, so the old r[0] is added as a further input.
  // It must end up on the last instruction of the chain, the one that writes r[0].
  ASSERT_FALSE(Run([&] { d->AddAnInput(r[0], compiler); }).jumped);
  KeyedValue* v = Record(d);
  ASSERT_FALSE(Run([&] { v->SplitDotProductIntoMuladds(); }).jumped);
  // T.w = a.z * b.z; T.w = a.y * b.y + T.w; D.xy = a.x * b.x + T.w.
  IRInst* m1 = d;
  IRInst* m2 = Next(m1);
  IRInst* m3 = Next(m2);
  ASSERT_EQ(Op(m1), static_cast<uint32_t>(O::IrMulFloat));
  ASSERT_EQ(Op(m2), static_cast<uint32_t>(O::IrMulAddFloat));
  ASSERT_EQ(Op(m3), static_cast<uint32_t>(O::IrMulAddFloat));
  VRegInfo* t = m1->operands[0].reg;
  // The running sum needs its own register: writing it to r[0] would destroy the old value that
  // the last step merges in.
  EXPECT_NE(t, r[0]);
  EXPECT_EQ(m1->operands[0].swizzle, ScalarMask[3]);
  EXPECT_EQ(m1->GetOperand(1)->swizzle, ScalarSwizzle[1]);  // a.z through wzyx is y
  EXPECT_EQ(m1->GetOperand(2)->swizzle, ScalarSwizzle[2]);
  // Clamp and shift belong to the full sum. With terms 2, -1 and -0.5 the sum is 0.5, but limiting
  // the first term to 1 would give -0.5.
  EXPECT_FALSE(m1->clamp);
  EXPECT_EQ(m2->GetOperand(3)->reg, t);
  EXPECT_EQ(m2->GetOperand(3)->swizzle, ScalarSwizzle[3]);
  EXPECT_EQ(m3->operands[0].reg, r[0]);
  EXPECT_EQ(m3->operands[0].swizzle, kXY);
  EXPECT_EQ(m3->GetOperand(1)->swizzle, ScalarSwizzle[3]);  // a.x through wzyx is w
  EXPECT_TRUE(m3->clamp);
  EXPECT_EQ(m3->resultShift, 1);
  EXPECT_NE(m3->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(m3->GetOperand(m3->numInputs)->reg, r[0]);
}

TEST_F(InstructionSplit, TheWChannelOfAVectorOperationGoesAlone) {
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  ASSERT_FALSE(Run([&] { v->SplitPreSSAInst(); }).jumped);
  // The original instruction keeps w, and a new one after it takes x, y and z.
  EXPECT_EQ(i->operands[0].swizzle, ScalarMask[3]);
  IRInst* rest = Next(i);
  EXPECT_EQ(rest->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 1));
  // Only w, or no w: nothing.
  IRInst* j = Make(O::IrAddFloat, 2, ScalarMask[3]);
  KeyedValue* w = Record(j);
  ASSERT_FALSE(Run([&] { w->SplitPreSSAInst(); }).jumped);
  // The block's exit follows j directly, so no second instruction was inserted.
  EXPECT_EQ(Next(j), static_cast<IRInst*>(static_cast<DListNode*>(b->exitInst)));
  IRInst* k = Make(O::IrAddFloat, 2, kXY);
  KeyedValue* x = Record(k);
  ASSERT_FALSE(Run([&] { x->SplitPreSSAInst(); }).jumped);
  EXPECT_EQ(k->operands[0].swizzle, kXY);
}

}  // namespace
