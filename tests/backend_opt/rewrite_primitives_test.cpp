// The in-place rebuilds: what each conversion carries over (clamp, shift,
// keep and fixed-register flags, id, use count, partial-write input) and how
// its sources and the record's definitions come out.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/vreg_table.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Puts one instruction between two moves, lets a value record rewrite it in place, and checks that
// it keeps its position and identity while its opcode, sources and modifiers change. Make builds
// the instruction and fresh definitions, and Defs loads those into the record, so Defs has to
// follow the Make it belongs to. A conversion has to move sources and definitions together, which
// is why the tests compare registers and cv.definitions side by side. The later tests split one
// channel off a vector write through a record that runs the real split.
struct RewritePrimitives : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    b = AddBlock();
    ASSERT_FALSE(Run([&] {
      // r[0] serves as the destination and r[1] to r[3] as the sources.
      for (int n = 0; n < 4; ++n) r[n] = table()->FindOrCreate(O::kRegR, 10 + n, 0);
    }).jumped);
  }
  // dst = op(r1, r2) between two other instructions of b, its definitions
  // d1 and d2, with the given flags.
  IRInst* Make(O::Op op, int inputs = 2) {
    // Each call overwrites before, after and defs, so a test that makes two instructions sees the
    // neighbours and definitions of the later one.
    before = New(O::IrMovFloat);
    b->Append(*before);
    IRInst* i = New(op);
    i->SetOperandWithVReg(0, r[0]);
    for (int k = 1; k <= inputs; ++k) i->SetOperandWithVReg(k, r[k]);
    b->Append(*i);
    after = New(O::IrMovFloat);
    b->Append(*after);
    // The definitions are not appended to b, so the instruction's neighbours stay before and
    // after.
    for (IRInst*& d : defs) d = New(O::IrMovFloat);
    return i;
  }
  void Defs(CurrentValue& cv, int inputs) {
    // The arrays have to be reserved before they are filled. Definitions are numbered from 1 like
    // the inputs, so definitions[2] is defs[1].
    cv.ReserveOperandArrays(8);
    for (int k = 1; k <= inputs; ++k) cv.definitions[k] = defs[k - 1];
  }

  Block* b = nullptr;
  VRegInfo* r[4] = {};
  IRInst* before = nullptr;
  IRInst* after = nullptr;
  IRInst* defs[4] = {};
};

TEST_F(RewritePrimitives, ConversionsKeepWhatTheirRowSays) {
  enum Kind { kMov, kMovShift, kBroadcast, kBinary };
  struct Case {
    const char* name;
    Kind kind;
    bool clamp;
    // The shift expected afterwards, starting from 1. A plain move and the binary form keep it,
    // while the other two put their own argument in its place, -2 and 3.
    int shift;
    // Whether flag bit 0x200000 survives: the three kinds of move keep it and the change to a
    // binary opcode drops it.
    bool canonicalSubtractKept;
  } cases[] = {
      {"move of an operand", kMov, true, 1, true},
      {"move with a shift", kMovShift, true, -2, true},
      {"broadcast", kBroadcast, true, 3, true},
      {"binary", kBinary, true, 1, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(O::IrAddFloat);
    i->operands[0].swizzle = kXY;
    i->clamp = true;
    i->resultShift = 1;
    i->flags |= kInstStepOver | kInstRoot | kInstFinalRegister | 0x200000u;
    i->GetOperand(2)->flags |= kOperandNegate;
    // Set so that the test can tell which conversions carry the operand's link along and which
    // clear it.
    i->GetOperand(2)->parm = defs[1];
    i->useCount = cfg->useCountBase + 3;
    const uint32_t id = i->id;
    RecordingValue cv(i, compiler);
    Defs(cv, 2);
    IRInst* out = i;
    ASSERT_FALSE(Run([&] {
      switch (t.kind) {
        case kMov: cv.ConvertToMov(2); break;
        case kMovShift: out = cv.ConvertToMovWithShift(2, -2); break;
        case kBroadcast: out = cv.ConvertToMovBroadcast(2, 0, 3); break;
        // The sources are named in their new order: old operand 2 becomes source 1 and old operand
        // 1 becomes source 2.
        case kBinary: out = cv.ConvertToBinary(O::IrMulFloat, 2, 1); break;
      }
    }).jumped);
    // The forms that return an instruction return the same one, so pointers held elsewhere stay
    // good.
    EXPECT_EQ(out, i);
    EXPECT_EQ(i->opInfo->opcode, static_cast<uint32_t>(t.kind == kBinary ? O::IrMulFloat : O::IrMovFloat));
    EXPECT_EQ(i->clamp, t.clamp);
    EXPECT_EQ(i->resultShift, t.shift);
    EXPECT_EQ(i->operands[0].swizzle, kXY);
    EXPECT_EQ(i->operands[0].reg, r[0]);
    EXPECT_EQ(i->id, id);
    EXPECT_EQ(i->useCount - cfg->useCountBase, 3);
    EXPECT_EQ(i->flags & (kInstStepOver | kInstRoot | kInstFinalRegister),
              kInstStepOver | kInstRoot | kInstFinalRegister);
    EXPECT_EQ((i->flags & 0x200000u) != 0, t.canonicalSubtractKept);
    // Source 1 is old operand 2 with its negate; its definition follows it.
    EXPECT_EQ(i->GetOperand(1)->reg, r[2]);
    EXPECT_NE(i->GetOperand(1)->flags & kOperandNegate, 0u);
    EXPECT_EQ(cv.definitions[1], defs[1]);
    // Only the plain move keeps the link in the operand. The others leave it null, and the
    // definition is then found in the record alone.
    EXPECT_EQ(i->GetOperand(1)->parm, t.kind == kMov ? defs[1] : nullptr);
    if (t.kind == kBinary) {
      EXPECT_EQ(i->GetOperand(2)->reg, r[1]);
      EXPECT_EQ(cv.definitions[2], defs[0]);
    }
    // Still in its place.
    EXPECT_EQ(i->block, b);
    EXPECT_EQ(i->prev, before);
    EXPECT_EQ(i->next, after);
    EXPECT_NE(i->flags & kInstAlive, 0u);
  }
}

TEST_F(RewritePrimitives, APartialWriteInputStaysLastWithItsDefinition) {
  IRInst* i = Make(O::IrAddFloat);
  // An add has two sources, so this input becomes number 3 and marks the instruction as a partial
  // write.
  ASSERT_FALSE(Run([&] { i->AddAnInput(r[0], compiler); }).jumped);
  ASSERT_EQ(i->numInputs, 3);
  ASSERT_NE(i->flags & kInstPartialWrite, 0u);
  RecordingValue cv(i, compiler);
  Defs(cv, 3);
  ASSERT_FALSE(Run([&] { cv.ConvertToMov(1); }).jumped);
  // One source and the partial-write input are left: the input moves from slot 3 to slot 2 and
  // brings defs[2] with it.
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->GetOperand(2)->reg, r[0]);
  EXPECT_NE(i->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(cv.definitions[2], defs[2]);

  IRInst* j = Make(O::IrMulAddFloat, 3);
  ASSERT_FALSE(Run([&] { j->AddAnInput(r[0], compiler); }).jumped);
  RecordingValue cj(j, compiler);
  Defs(cj, 4);
  // Inputs 1 to 4 become old 3, old 1 and the partial-write input, old 4. The definitions follow
  // as defs[2], defs[0] and defs[3].
  ASSERT_FALSE(Run([&] { cj.ConvertToBinary(O::IrAddFloat, 3, 1); }).jumped);
  EXPECT_EQ(j->numInputs, 3);
  EXPECT_EQ(j->GetOperand(3)->reg, r[0]);
  EXPECT_EQ(cj.definitions[1], defs[2]);
  EXPECT_EQ(cj.definitions[2], defs[0]);
  EXPECT_EQ(cj.definitions[3], defs[3]);
}

TEST_F(RewritePrimitives, BroadcastTakesTheChannelTheSwizzleSelects) {
  IRInst* i = Make(O::IrAddFloat);
  i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);  // wzyx
  RecordingValue cv(i, compiler);
  Defs(cv, 2);
  // Channel 1 is looked up in the operand's swizzle and not used as it is: position y of wzyx
  // selects z, so z is what gets broadcast.
  ASSERT_FALSE(Run([&] { cv.ConvertToMovBroadcast(1, 1, 0); }).jumped);
  EXPECT_EQ(i->GetOperand(1)->swizzle, ScalarSwizzle[2]);  // zzzz
}

TEST_F(RewritePrimitives, AvoidMovUnwritesWrittenChannelsOnly) {
  IRInst* i = Make(O::IrAddFloat);
  i->operands[0].swizzle = SwizzleOrMaskInfo(0, 3, 1, 1);  // x written, y forced one
  RecordingValue cv(i, compiler);
  ASSERT_FALSE(Run([&] { cv.AvoidMov(); }).jumped);
  // In a mask 0 is written, 1 is unwritten and 3 is a forced one. x goes from 0 to 1, and y stays
  // 3 because its value does not come from the sources.
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(1, 3, 1, 1));
  EXPECT_EQ(i->numInputs, 3);
  // The unwritten x has to keep its old value, so the destination register comes in as an extra
  // input after the two sources.
  EXPECT_EQ(i->GetOperand(3)->reg, r[0]);
}

TEST_F(RewritePrimitives, AKeptFixedRegisterDotProductSurvivesAsABroadcastMove) {
  IRInst* i = Make(O::IrDot3);
  i->flags |= kInstRoot | kInstFinalRegister;
  RecordingValue cv(i, compiler);
  Defs(cv, 2);
  ASSERT_FALSE(Run([&] { cv.ConvertToMovBroadcast(1, 0, 0); }).jumped);
  while (cfg->rootSet->Count() > 0) cfg->rootSet->Remove(cfg->rootSet->Count() - 1);
  // The root set was emptied just before, so i cannot survive by being listed there; the root and
  // fixed-register flags must have come through the conversion.
  ASSERT_FALSE(Run([&] { cfg->EliminateDeadCode(false); }).jumped);
  EXPECT_NE(i->flags & kInstAlive, 0u);
  EXPECT_NE(i->flags & kInstRoot, 0u);
  EXPECT_NE(i->flags & kInstFinalRegister, 0u);
}

TEST_F(RewritePrimitives, SameValueTestsCompareTheKeysNumbers) {
  IRInst* i = Make(O::IrAddFloat);
  i->operands[0].swizzle = kXY;
  RecordingValue cv(i, compiler);
  // The first index is the operand and the second the channel. x agrees at 11 while y differs, 12
  // against 13, so the one-channel test holds and the test over the written channels fails.
  cv.vn[1][0] = cv.vn[2][0] = 11;
  cv.vn[1][1] = 12;
  cv.vn[2][1] = 13;
  EXPECT_TRUE(cv.MovSameValueS(1, 2, 0));
  EXPECT_FALSE(cv.MovSameValue(1, 2));
  cv.vn[2][1] = 12;
  EXPECT_TRUE(cv.MovSameValue(1, 2));
  cv.Know(1, 0, Bits(1.0f));
  // y is known as -1.0, so comparing with 1.0 holds for x alone and fails for the whole operand.
  cv.Know(1, 1, Bits(-1.0f));
  EXPECT_TRUE(cv.MovSameValueS(1, 1.0f, 0));
  EXPECT_FALSE(cv.MovSameValue(1, 1.0f));
}

}  // namespace

namespace {

using namespace opttest;

TEST_F(RewritePrimitives, AMoveOfAnotherResultDropsClampAndShiftButKeepsTheValueRecord) {
  IRInst* d = Make(O::IrMovFloat, 1);
  // A destination of its own lets the test tell d's result from the sources of i.
  d->SetOperandWithVReg(0, r[3]);
  IRInst* i = Make(O::IrAddFloat);
  i->clamp = true;
  i->resultShift = 1;
  i->flags |= kInstRoot | kInstFinalRegister;
  i->flags2 |= 0x100u;  // compare mark
  RecordingValue cv(i, compiler);
  Defs(cv, 2);
  ASSERT_FALSE(Run([&] { i->SetupForValueNumbering(compiler); }).jumped);
  // The pointer is kept to show that the conversion leaves the same record in place and does not
  // make a new one.
  Vector<ValueData*>* record = i->valueData;
  IRInst* out = nullptr;
  ASSERT_FALSE(Run([&] { out = cv.ConvertToMov(d, ScalarSwizzle[1], true); }).jumped);
  ASSERT_EQ(out, i);
  // i now takes over the finished result of d, so the clamp and shift of its old add no longer
  // apply. The form that takes an operand number keeps both.
  EXPECT_FALSE(i->clamp);
  EXPECT_EQ(i->resultShift, 0);
  EXPECT_EQ(i->valueData, record);
  EXPECT_NE(i->flags2 & 0x100u, 0u);
  EXPECT_EQ(i->flags & (kInstRoot | kInstFinalRegister), kInstRoot | kInstFinalRegister);
  EXPECT_EQ(i->GetOperand(1)->reg, r[3]);
  EXPECT_EQ(i->GetOperand(1)->swizzle, ScalarSwizzle[1]);
  EXPECT_NE(i->GetOperand(1)->flags & kOperandNegate, 0u);
  EXPECT_EQ(cv.definitions[1], d);
}

}  // namespace

namespace {

using namespace opttest;

// The record with the real split (the fixture's records only note it).
struct SplittingValue : RecordingValue {
  using RecordingValue::RecordingValue;
  // The qualified call goes past the recording override and runs the base class's split.
  void SplitScalarFromVector(int c) override { CurrentValue::SplitScalarFromVector(c); }
};

TEST_F(RewritePrimitives, SplittingAChannelMovesItIntoATemporaryTheCopyReads) {
  for (bool hadPartialWrite : {false, true}) {
    SCOPED_TRACE(hadPartialWrite);
    IRInst* i = Make(O::IrAddFloat);
    i->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 1);  // xyz
    if (hadPartialWrite) {
      ASSERT_FALSE(Run([&] { i->AddAnInput(r[0], compiler); }).jumped);
    }
    i->useCount = cfg->useCountBase + 2;
    const uint32_t id = i->id;
    const int inputs = i->numInputs;
    SplittingValue cv(i, compiler);
    // Channel 2 is z, one of the three written channels, so x and y are left for the copy.
    ASSERT_FALSE(Run([&] { cv.SplitScalarFromVector(2); }).jumped);

    // The instruction writes z of a new temporary.
    VRegInfo* temp = i->operands[0].reg;
    ASSERT_NE(temp, r[0]);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->IsTemp());
    EXPECT_EQ(i->operands[0].swizzle, ScalarMask[2]);
    // The instruction narrowed to z keeps the id and the use count; the copy gets a new id and a
    // count of 0.
    EXPECT_EQ(i->id, id);
    EXPECT_EQ(i->useCount - cfg->useCountBase, 2);
    ASSERT_EQ(temp->defs->Count(), 1u);
    EXPECT_EQ((*temp->defs)[0], i);

    // The copy right after it writes x and y of the old destination and takes
    // z from the temporary through its partial-write input.
    IRInst* copy = static_cast<IRInst*>(static_cast<DListNode*>(i->next));
    ASSERT_NE(copy, after);
    EXPECT_EQ(copy->next, after);
    EXPECT_EQ(copy->block, b);
    EXPECT_NE(copy->flags & kInstAlive, 0u);
    EXPECT_EQ(copy->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_NE(copy->id, id);
    EXPECT_EQ(copy->useCount - cfg->useCountBase, 0);
    EXPECT_EQ(copy->valueData, nullptr);
    EXPECT_EQ(copy->operands[0].reg, r[0]);
    // The old mask (0, 0, 0, 1) without z: x and y stay written and z becomes 1, unwritten.
    EXPECT_EQ(copy->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
    // Three in both rounds. Without a partial write the temporary is added as the third input;
    // with one it takes the place of r[0] there.
    EXPECT_EQ(copy->numInputs, 3);
    EXPECT_NE(copy->flags & kInstPartialWrite, 0u);
    EXPECT_EQ(copy->GetOperand(3)->reg, temp);
    EXPECT_EQ(copy->GetOperand(1)->reg, r[1]);
    EXPECT_EQ(copy->GetOperand(2)->reg, r[2]);
    EXPECT_EQ(i->numInputs, inputs);

    // Register lists: the copy defines the old destination in place of the
    // instruction and reads each of its registers once.
    EXPECT_EQ(r[0]->defs->Count(), 1u);
    // If the list still named i, the old destination would seem to be written by an instruction
    // that now writes the temporary.
    EXPECT_EQ((*r[0]->defs)[0], copy);
    uint32_t readsOfTemp = 0;
    for (uint32_t k = 0; k < temp->uses->Count(); ++k) readsOfTemp += (*temp->uses)[k] == copy;
    EXPECT_EQ(readsOfTemp, 1u);
    uint32_t readsOfR1 = 0;
    for (uint32_t k = 0; k < r[1]->uses->Count(); ++k) readsOfR1 += (*r[1]->uses)[k] == copy;
    EXPECT_EQ(readsOfR1, 1u);
    while (r[0]->defs->Count() > 0) r[0]->defs->Remove(r[0]->defs->Count() - 1);
  }
}

TEST_F(RewritePrimitives, WhatIsNeverSplit) {
  struct Case {
    const char* name;
    O::Op op;
    // The split is asked for z. In the first row z is the only written channel and nothing would
    // be left for a copy; in the second z is not written at all.
    SwizzleOrMaskInfo mask;
    O::RegType type;
  } cases[] = {
      {"one written channel", O::IrAddFloat, SwizzleOrMaskInfo(1, 1, 0, 1), O::kRegR},
      {"another single channel", O::IrAddFloat, SwizzleOrMaskInfo(0, 1, 1, 1), O::kRegR},
      {"an SR destination", O::IrAddFloat, SwizzleOrMaskInfo(0, 0, 0, 1), O::kRegSR},
      {"a move into SBI", O::IrMovFloat, SwizzleOrMaskInfo(0, 0, 0, 1), O::kRegSBI},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, t.op == O::IrMovFloat ? 1 : 2);
    i->operands[0].swizzle = t.mask;
    i->operands[0].regType = static_cast<uint32_t>(t.type);
    SplittingValue cv(i, compiler);
    ASSERT_FALSE(Run([&] { cv.SplitScalarFromVector(2); }).jumped);
    EXPECT_EQ(i->operands[0].reg, r[0]);
    EXPECT_EQ(i->operands[0].swizzle, t.mask);
    // after still follows directly, so no copy was inserted.
    EXPECT_EQ(i->next, after);
  }
}

}  // namespace
