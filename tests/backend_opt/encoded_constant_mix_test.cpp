// Mixes of encoded constants in the walk without use lists, on a target that
// lets option flag 72 take effect and can mix every constant but 0.5. The two
// shapes are called directly; the gates are passed through the target's
// per-edge rewrite hook.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// MixEncodedConstant is given an instruction that writes some channels over an older value, with a
// constant on one side, and should turn it in place into an IrMix whose inputs supply separate
// channels. Over builds the partial write, Move and Lit the constant, and Reader the user whose
// operand 1 leads to the instruction. Without use lists the use counts are the record of who reads
// what, so the tests check them next to the selectors. The last test enters through the target's
// RewriteInstWithoutUseVector, where the option flag and the mix limit decide.
constexpr int kFlagMixEncodedConstants = 72;

// As a destination mask 0 means written and 1 untouched, so this covers y, z and w and leaves x to
// the instruction on top.
const SwizzleOrMaskInfo kYZW(1, 0, 0, 0);
const SwizzleOrMaskInfo kStraight(0, 1, 2, 3);

struct EncodedConstantMix : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    target = UseCapableTarget();
    target->encodes = false;
    target->RefuseMix(0.5f);
    // The flag is set on the target and on the compiler. The hook test later toggles the target's
    // copy alone and expects that to switch the mixing off.
    target->SetOptFlag(kFlagMixEncodedConstants);
    compiler->SetOptFlag(kFlagMixEncodedConstants);
  }
  // op writing mask over the partial-write input w.
  IRInst* Over(O::Op op, std::initializer_list<IRInst*> reads, IRInst* w, SwizzleOrMaskInfo mask) {
    IRInst* i = Put(op, reads);
    // The partial-write input comes after the ordinary reads: an add with two reads has it in slot
    // 3, a move in slot 2.
    const int n = static_cast<int>(reads.size()) + 1;
    i->SetParm(n, w, false, compiler);
    // This read is counted by hand to match the input just set, since there are no use lists in
    // this walk.
    CountOneMoreUse(w);
    // numInputs includes the partial-write input, so a mix or copy that drops it must lower the
    // number again.
    i->numInputs = n;
    i->flags |= kInstPartialWrite;
    i->operands[0].swizzle = mask;
    return i;
  }
  IRInst* Move(IRInst* v, SwizzleOrMaskInfo mask) {
    IRInst* m = Put(O::IrMovFloat, {v});
    m->operands[0].swizzle = mask;
    return m;
  }
  IRInst* Reader(IRInst* d) { return Put(O::IrMovFloat, {d}); }
  bool Mix(IRInst* u, IRInst* i) {
    bool made = false;
    // The 1 is the operand of u that reads i, so u has to be built with i as its first input.
    EXPECT_FALSE(Run([&] { made = MixEncodedConstant(u, 1, i, cfg); }).jumped);
    return made;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // Input k of mix reads def through sel.
  static void ExpectInput(IRInst* mix, int k, IRInst* def, SwizzleOrMaskInfo sel) {
    SCOPED_TRACE("input " + std::to_string(k));
    EXPECT_EQ(mix->GetParm(k), def);
    EXPECT_EQ(mix->GetOperand(k)->swizzle, sel);
  }

  CapableTarget* target = nullptr;
};

TEST_F(EncodedConstantMix, AComputedChannelOverAConstantBecomesASelectOfACopyAndTheConstant) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* one = Lit(1.0f);
  IRInst* w = Move(one, kYZW);
  // Selector 4 reads nothing, which fits the x channel that the move does not write.
  w->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 1, 2, 3);
  IRInst* i = Over(O::IrAddFloat, {a, b}, w, kX);
  // Set here to see that the rewrite carries it over to the select.
  i->flags |= kInstInvariant;
  IRInst* u = Reader(i);
  // The instruction is changed in place and keeps its id, so u goes on reading the same object and
  // needs no new operand.
  const uint32_t id = i->id;
  ASSERT_TRUE(Mix(u, i));
  ASSERT_TRUE(IsOp(i, O::IrMix));
  EXPECT_EQ(i->id, id);
  EXPECT_EQ(i->operands[0].regType, static_cast<uint32_t>(O::kRegMix));
  EXPECT_EQ(i->operands[0].regNum, static_cast<int32_t>(id));
  EXPECT_EQ(i->operands[0].swizzle, kXYZW);
  EXPECT_NE(i->flags & kInstInvariant, 0u);
  EXPECT_EQ(cfg->encodedConstantMixes, 1);
  ASSERT_EQ(i->numInputs, 2);
  // The add itself moves to a new instruction, because i can no longer compute anything once it is
  // a select.
  IRInst* q = i->GetParm(1);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(IsOp(q, O::IrAddFloat));
  EXPECT_EQ(i->prev, static_cast<DListLink*>(q)) << "the copy takes i's place, i right after it";
  // Two inputs instead of three: the copy writes x alone and no longer lies over w.
  EXPECT_EQ(q->numInputs, 2);
  EXPECT_EQ(q->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(q->GetParm(1), a);
  EXPECT_EQ(q->GetParm(2), b);
  EXPECT_EQ(q->operands[0].swizzle, kX);
  EXPECT_EQ(Uses(q), 1);
  // Together the two selectors cover all four channels once. If a + b is 5.0, the result is (5.0,
  // 1.0, 1.0, 1.0).
  ExpectInput(i, 1, q, SwizzleOrMaskInfo(0, 4, 4, 4));
  ExpectInput(i, 2, one, SwizzleOrMaskInfo(4, 1, 2, 3));
  EXPECT_FALSE(Alive(w)) << "the move of the constant lost its only reader";
  // The select adds a read of the constant and the dead move gives one up, so the count ends where
  // it began.
  EXPECT_EQ(Uses(one), 1);
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(b), 1);
}

TEST_F(EncodedConstantMix, AMoveOfAComputedValueOverAConstantSelectsTheValueAndTheConstant) {
  // Computed by an add: a move here would be bypassed through the new select.
  IRInst* p = Put(O::IrAddFloat, {Value(), Value()});
  IRInst* one = Lit(1.0f);
  IRInst* w = Move(one, kYZW);
  w->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 1, 2, 3);
  IRInst* i = Over(O::IrMovFloat, {p}, w, kX);
  // The former swizzle reads y into x; the channels i does not write select nothing.
  i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  IRInst* u = Reader(i);
  ASSERT_TRUE(Mix(u, i));
  ASSERT_TRUE(IsOp(i, O::IrMix));
  ASSERT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->operands[0].swizzle, kXYZW);
  // No copy is made for a move: its source p becomes the input directly, with selector y kept for
  // channel x.
  ExpectInput(i, 1, p, SwizzleOrMaskInfo(1, 4, 4, 4));
  ExpectInput(i, 2, one, SwizzleOrMaskInfo(4, 1, 2, 3));
  EXPECT_FALSE(Alive(w));
  EXPECT_EQ(Uses(one), 1);
  // The read by the former move has become the read by the select, so p still has one use.
  EXPECT_EQ(Uses(p), 1);
}

TEST_F(EncodedConstantMix, AMoveOfAnEncodableConstantOverAComputedValueSelectsBoth) {
  IRInst* v = Put(O::IrAddFloat, {Value(), Value()});
  // v supplies y, z and w, and the move puts 0.0 into x, so the constant is now on top instead of
  // underneath.
  v->operands[0].swizzle = kYZW;
  IRInst* zero = Lit(0.0f);
  IRInst* i = Over(O::IrMovFloat, {zero}, v, kX);
  i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  IRInst* u = Reader(i);
  ASSERT_TRUE(Mix(u, i));
  ASSERT_TRUE(IsOp(i, O::IrMix));
  ASSERT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->operands[0].swizzle, kXYZW);
  // The older value comes first and the constant second, although the constant was operand 1 of
  // the move. The selectors for v follow from its write mask.
  ExpectInput(i, 1, v, SwizzleOrMaskInfo(4, 1, 2, 3));
  ExpectInput(i, 2, zero, SwizzleOrMaskInfo(0, 4, 4, 4));
  EXPECT_TRUE(Alive(v));
  EXPECT_EQ(Uses(v), 1) << "the select reads v in place of the partial write";
  EXPECT_EQ(Uses(zero), 1);
}

TEST_F(EncodedConstantMix, OverASelectEveryInputItPassesOnIsCounted) {
  for (bool otherReader : {false, true}) {
    SCOPED_TRACE(otherReader ? "the select has another reader" : "the select dies");
    IRInst* a = Value();
    IRInst* one = Lit(1.0f);
    IRInst* w = Put(O::IrMix, {a, one});
    w->numInputs = 2;
    w->operands[0].regType = O::kRegMix;
    w->operands[0].swizzle = kYZW;
    // The old select takes y from a, and z and w from the constant 1.0.
    w->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 1, 4, 4);
    w->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 4, 2, 3);
    // A second reader lets the old select outlive the rewrite, which then must leave its reads of
    // a and one counted.
    if (otherReader) Reader(w);
    IRInst* zero = Lit(0.0f);
    IRInst* i = Over(O::IrMovFloat, {zero}, w, kX);
    i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
    IRInst* u = Reader(i);
    ASSERT_TRUE(Mix(u, i));
    ASSERT_TRUE(IsOp(i, O::IrMix));
    // The old select is not nested but flattened: its two inputs are passed on with their
    // selectors and 0.0 is added for x, giving (0.0, a.y, 1.0, 1.0).
    ASSERT_EQ(i->numInputs, 3);
    EXPECT_EQ(i->operands[0].swizzle, kXYZW);
    ExpectInput(i, 1, a, SwizzleOrMaskInfo(4, 1, 4, 4));
    ExpectInput(i, 2, one, SwizzleOrMaskInfo(4, 4, 2, 3));
    ExpectInput(i, 3, zero, SwizzleOrMaskInfo(0, 4, 4, 4));
    EXPECT_EQ(Alive(w), otherReader);
    // One use for the new select's read, one more while the old select lives.
    EXPECT_EQ(Uses(a), otherReader ? 2 : 1);
    EXPECT_EQ(Uses(one), otherReader ? 2 : 1);
    EXPECT_EQ(Uses(zero), 1);
  }
}

TEST_F(EncodedConstantMix, WhatLeavesThePartialWriteAlone) {
  struct Case {
    const char* name;
    float constant;
    // Changes one property of the move or of the constant's move after both are built. Null leaves
    // them alone, as the first case differs by its constant.
    void (*spoil)(IRInst* i, IRInst* w);
  } cases[] = {
      {"a constant the target cannot mix", 0.5f, nullptr},
      {"a negated constant source", 1.0f, [](IRInst*, IRInst* w) { w->GetOperand(1)->flags |= kOperandNegate; }},
      {"a clamped constant move", 1.0f, [](IRInst*, IRInst* w) { w->clamp = true; }},
      {"a shifted move", 1.0f, [](IRInst* i, IRInst*) { i->resultShift = 1; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* k = Lit(t.constant);
    IRInst* w = Move(k, kYZW);
    IRInst* i = Over(O::IrMovFloat, {Value()}, w, kX);
    if (t.spoil != nullptr) t.spoil(i, w);
    IRInst* u = Reader(i);
    EXPECT_FALSE(Mix(u, i));
    EXPECT_TRUE(IsOp(i, O::IrMovFloat));
    // A refusal must leave the partial-write input linked, or the y, z and w channels would lose
    // their source.
    EXPECT_EQ(i->GetParm(2), w);
  }
  // Checked after the loop, so a mix counted in any of the cases would show.
  EXPECT_EQ(cfg->encodedConstantMixes, 0);
}

TEST_F(EncodedConstantMix, AChannelNeitherWritesMustNotComeFromAnOlderPartialWrite) {
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "w over an older value" : "w alone");
    IRInst* v = Put(O::IrAddFloat, {Value(), Value()});
    // v writes y and z and the move on top writes x, so neither writes w.
    v->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 0, 1);
    // With an older value below v, channel w still has a meaning that a select of v and the
    // constant would lose. Without one, w is undefined and may select nothing.
    if (older) {
      v->SetParm(3, Value(), false, compiler);
      v->numInputs = 3;
      v->flags |= kInstPartialWrite;
    }
    IRInst* i = Over(O::IrMovFloat, {Lit(0.0f)}, v, kX);
    IRInst* u = Reader(i);
    EXPECT_EQ(Mix(u, i), !older);
    EXPECT_EQ(IsOp(i, O::IrMix), !older);
  }
}

TEST_F(EncodedConstantMix, ThePerEdgeHookMixesOnlyWhileTheFlagHoldsAndTheCountIsBelowTheLimit) {
  struct Case {
    const char* name;
    bool flag;
    // Compared with encodedConstantMixes: a limit of 0 is reached before the first mix, while
    // 0x7fffffff is the largest int32_t and does not get in the way.
    int32_t limit;
    bool mixes;
  } cases[] = {
      {"flag on, no limit", true, 0x7fffffff, true},
      {"flag off", false, 0x7fffffff, false},
      {"count at the limit", true, 0, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    if (t.flag) target->SetOptFlag(kFlagMixEncodedConstants);
    else target->ResetOptFlag(kFlagMixEncodedConstants);
    compiler->mixLimit = t.limit;
    // The graph is shared by all cases, so the count of the previous one has to be cleared before
    // it is held against the limit.
    cfg->encodedConstantMixes = 0;
    IRInst* a = Value();
    IRInst* one = Lit(1.0f);
    IRInst* w = Move(one, kYZW);
    IRInst* i = Over(O::IrAddFloat, {a, Value()}, w, kX);
    IRInst* u = Put(O::IrMulFloat, {i, Value()});
    ASSERT_FALSE(Run([&] { compiler->target->RewriteInstWithoutUseVector(u, 1, i, cfg); }).jumped);
    EXPECT_EQ(IsOp(i, O::IrMix), t.mixes);
    EXPECT_EQ(cfg->encodedConstantMixes, t.mixes ? 1 : 0);
  }
}

}  // namespace
