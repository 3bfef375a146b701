// Repair of selects read as a partial-write input or by a phi, in the walk
// without use lists, on a target that encodes every constant.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

const SwizzleOrMaskInfo kAny(4, 4, 4, 4);

// The tests build the same three-step chain: Select makes a select m, Over makes an instruction i
// that reads m as its partial-write input, and a user u reads i. Repair then runs on operand k of
// u, and the checks look at how i and its inputs were rewritten. In a source swizzle 4 means that
// the channel is not read; in a destination mask 0 means written and 1 means not written.
struct MixRepair : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    UseCapableTarget();
  }
  // An encoded constant holding v in every channel.
  IRInst* Enc(float v) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegENC;
    for (int c = 0; c < 4; ++c) SetKonst(l, c, cfgtest::F(v));
    // One bit per channel: 0xF marks all four as defined, matching the loop that set them.
    SetDefinedChannels(l, 0xF);
    frag->Append(*l);
    return l;
  }
  // A select writing mask whose input k reads inputs[k-1] through sels[k-1].
  IRInst* Select(std::initializer_list<IRInst*> inputs, std::initializer_list<SwizzleOrMaskInfo> sels,
                 SwizzleOrMaskInfo mask = kXYZW) {
    IRInst* m = Put(O::IrMix, inputs);
    m->numInputs = static_cast<int>(inputs.size());
    m->operands[0].regType = O::kRegMix;
    m->operands[0].swizzle = mask;
    int k = 1;
    for (SwizzleOrMaskInfo s : sels) m->GetOperand(k++)->swizzle = s;
    return m;
  }
  // op writing mask from sources read through sel, over the partial write m.
  IRInst* Over(O::Op op, std::initializer_list<IRInst*> reads, IRInst* m, SwizzleOrMaskInfo mask,
               SwizzleOrMaskInfo sel) {
    IRInst* i = Put(op, reads);
    const int n = static_cast<int>(reads.size());
    for (int k = 1; k <= n; ++k) i->GetOperand(k)->swizzle = sel;
    // The partial-write input goes in after the sources, at index n + 1. With numInputs raised to
    // match, ExpectCopy can find it as the last input whatever the opcode's source count.
    i->SetParm(n + 1, m, false, compiler);
    i->GetOperand(n + 1)->swizzle = SwizzleOrMaskInfo(0, 1, 2, 3);
    // This read of m has to be in its use count, because the tests compare that count after the
    // repair: m is then either dead or read once by a copy.
    CountOneMoreUse(m);
    i->numInputs = n + 1;
    i->flags |= kInstPartialWrite;
    i->operands[0].swizzle = mask;
    return i;
  }
  // Returns what the repair answered and fails the test if it jumped out. The answer alone does
  // not tell a fold from a copy, so callers also inspect i.
  bool Repair(IRInst* u, int k, IRInst* i) {
    bool answer = false;
    EXPECT_FALSE(Run([&] { answer = CorrectMixAsPWInput(u, k, i, cfg); }).jumped);
    return answer;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // The value the constant input k of select mix gives in channel c.
  static float ConstantOf(IRInst* mix, int k, int c) {
    // Two lookups: channel c of the select maps to channel s of the constant. The input must
    // supply c, since a 4 here names no channel of the constant.
    const int s = mix->GetOperand(k)->swizzle[c];
    return Float(GetKonst(mix->GetParm(k), s).value);
  }
  // Source j of i reads a source select over def: the channels it passes
  // through and the constant each channel c of cs holds.
  void ExpectSourceMix(IRInst* i, int j, IRInst* def, SwizzleOrMaskInfo through,
                       std::initializer_list<std::pair<int, float>> constants) {
    SCOPED_TRACE("source " + std::to_string(j));
    IRInst* mix = i->GetParm(j);
    ASSERT_TRUE(IsOp(mix, O::IrMix));
    // Input 1 of a source select is the register the instruction read before, so the constants can
    // only come from input 2 onward.
    EXPECT_EQ(mix->GetParm(1), def);
    EXPECT_EQ(mix->GetOperand(1)->swizzle, through);
    for (auto [ch, v] : constants) {
      // The source reads channel ch of its select, which takes it from a constant input.
      const int slot = i->GetOperand(j)->swizzle[ch];
      // A 4 would mean that the source reads nothing in ch, and slot is used as an index below.
      ASSERT_LT(slot, 4);
      int from = 0;
      // Finds the first input that names slot. If none does, from stays 0 and the check after the
      // loop fails.
      for (int k = 1; k <= mix->numInputs && from == 0; ++k) {
        if (mix->GetOperand(k)->swizzle[slot] != 4) from = k;
      }
      ASSERT_GE(from, 2) << "channel " << ch << " is read from a constant";
      EXPECT_EQ(ConstantOf(mix, from, slot), v) << "channel " << ch;
      // A mask entry of 1 would leave the slot unwritten, so the constant would never reach the
      // source.
      EXPECT_NE(mix->operands[0].swizzle[slot], 1);
    }
  }
  // I reads a copy move of m as its partial-write input.
  void ExpectCopy(IRInst* i, IRInst* m, int64_t mUses) {
    ASSERT_TRUE((i->flags & kInstPartialWrite) != 0);
    // The copy takes the place of the select as the last input, and the partial-write flag stays
    // set because i still leaves channels to it.
    IRInst* copy = i->GetParm(i->numInputs);
    ASSERT_TRUE(IsOp(copy, O::IrMovFloat));
    EXPECT_EQ(copy->GetParm(1), m);
    EXPECT_EQ(copy->prev, static_cast<DListLink*>(m)) << "placed right after the select";
    EXPECT_NE(copy->flags & kInstKeepMove, 0u);
    EXPECT_EQ(copy->operands[0].swizzle, m->operands[0].swizzle);
    EXPECT_EQ(copy->operands[0].regType, static_cast<uint32_t>(O::kRegR));
    // The copy gets an R register numbered by its own id, so i no longer reads a Mix register
    // there.
    EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
    EXPECT_EQ(Uses(copy), 1);
    // The copy takes over the read that i had, so the use count of the select does not change.
    EXPECT_EQ(Uses(m), mUses);
    EXPECT_EQ(i->GetOperand(i->numInputs)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
  }

};

const SwizzleOrMaskInfo kXYsel(0, 1, 4, 4);
const SwizzleOrMaskInfo kXsel(0, 4, 4, 4);

TEST_F(MixRepair, AMultiplyOverOnesWritesEveryChannelFromTwoSourceSelects) {
  IRInst* v = Value();
  IRInst* one = Enc(1.0f);
  // The select takes x and y from v and z and w from the constant. The multiply overwrites x and
  // y, so only the two ones still matter, and 1.0 * 1.0 yields them.
  IRInst* m = Select({v, one}, {kXYsel, SwizzleOrMaskInfo(4, 4, 2, 3)});
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* i = Over(O::IrMulFloat, {a, b}, m, kXY, kXYsel);
  IRInst* u = Put(O::IrMovFloat, {i});
  ASSERT_TRUE(Repair(u, 1, i));
  EXPECT_EQ(u->GetParm(1), i);
  EXPECT_EQ(i->operands[0].swizzle, kXYZW);
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->flags & kInstPartialWrite, 0u) << "no channel is left to a partial write";
  for (int j = 1; j <= 2; ++j) {
    IRInst* mix = i->GetParm(j);
    ASSERT_TRUE(IsOp(mix, O::IrMix));
    EXPECT_EQ(mix->numInputs, 2) << "a two-input select: a multiply needs no zero here";
    // 1.0 sits in the first spare channel, z; z and w read it.
    EXPECT_EQ(i->GetOperand(j)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 2));
    EXPECT_EQ(mix->GetOperand(1)->swizzle, kXYsel);
    EXPECT_EQ(ConstantOf(mix, 2, 2), 1.0f);
    // Channel w of the source select stays unwritten: z and w of the multiply both read the 1.0 in
    // slot z.
    EXPECT_EQ(mix->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 1));
    EXPECT_EQ(mix->block, i->block);
  }
  EXPECT_EQ(i->GetParm(1)->GetParm(1), a);
  EXPECT_EQ(i->GetParm(2)->GetParm(1), b);
  // Both source selects must come before the multiply that reads them; the one for source 2 is
  // directly in front of it.
  EXPECT_EQ(i->prev, static_cast<DListLink*>(i->GetParm(2)));
  EXPECT_FALSE(Alive(m)) << "nothing reads the partial-write select any more";
  // Only the new source select reads a now; the multiply's own read of it is gone.
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(v), 0);
}

// One source gives 1.0 and the others 0.0, and the 1.0 must sit where no negate reaches it. With
// source 2 of an add negated, 1.0 + -(0.0) is 1.0, while 0.0 + -(1.0) would be -1.0. In the
// multiply-add the product of zeros adds nothing, so source 3 supplies the 1.0.
TEST_F(MixRepair, TheSourceThatGivesOneFollowsTheNegates) {
  struct Case {
    const char* name;
    O::Op op;
    std::vector<bool> negated;
    int oneSource;
  } cases[] = {
      {"an add with source 2 negated: source 1", O::IrAddFloat, {false, true}, 1},
      {"an add: source 2", O::IrAddFloat, {false, false}, 2},
      {"a multiply-add whose factors differ: source 3", O::IrMulAddFloat, {true, false, false}, 3},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* one = Enc(1.0f);
    // y holds 1.0; x is computed by i.
    IRInst* m = Select({Value(), one}, {kXsel, SwizzleOrMaskInfo(4, 1, 4, 4)}, kXY);
    std::vector<IRInst*> src;
    for (size_t k = 0; k < t.negated.size(); ++k) src.push_back(Value());
    IRInst* i = t.negated.size() == 2 ? Over(t.op, {src[0], src[1]}, m, kX, kXsel)
                                      : Over(t.op, {src[0], src[1], src[2]}, m, kX, kXsel);
    for (size_t k = 0; k < t.negated.size(); ++k) {
      if (t.negated[k]) i->GetOperand(static_cast<int>(k) + 1)->flags |= kOperandNegate;
    }
    ASSERT_TRUE(Repair(Put(O::IrMovFloat, {i}), 1, i));
    EXPECT_EQ(i->operands[0].swizzle, kXY);
    EXPECT_EQ(i->flags & kInstPartialWrite, 0u);
    for (int j = 1; j <= static_cast<int>(t.negated.size()); ++j) {
      ExpectSourceMix(i, j, src[static_cast<size_t>(j - 1)], kXsel, {{1, j == t.oneSource ? 1.0f : 0.0f}});
    }
  }
}

TEST_F(MixRepair, ValueChannelsStayUnwrittenAndComeFromTheValue) {
  IRInst* v = Value();
  IRInst* zero = Enc(0.0f);
  // The select passes y and z of v through and takes w from the zero; its mask leaves x out, which
  // the add computes.
  IRInst* m = Select({v, zero}, {SwizzleOrMaskInfo(4, 1, 2, 4), SwizzleOrMaskInfo(4, 4, 4, 3)},
                     SwizzleOrMaskInfo(1, 0, 0, 0));
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* i = Over(O::IrAddFloat, {a, b}, m, kX, kXsel);
  ASSERT_TRUE(Repair(Put(O::IrMovFloat, {i}), 1, i));
  // The add now writes x and w, where w is 0.0 + 0.0. Channels y and z hold no constant, so they
  // stay masked and are read from v directly.
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 0));
  ASSERT_NE(i->flags & kInstPartialWrite, 0u);
  ASSERT_EQ(i->numInputs, 3);
  EXPECT_EQ(i->GetParm(3), v);
  EXPECT_EQ(i->GetOperand(3)->swizzle, SwizzleOrMaskInfo(4, 1, 2, 4));
  EXPECT_EQ(Uses(v), 1) << "the select died and the add reads v";
  ExpectSourceMix(i, 1, a, kXsel, {{3, 0.0f}});
  ExpectSourceMix(i, 2, b, kXsel, {{3, 0.0f}});
}

// Each case breaks one condition of the fold. For example, a multiply with one negated source
// turns 1.0 * 1.0 into -1.0. The instruction then keeps its mask and sources, and only its
// partial-write input changes to a copy of the select.
TEST_F(MixRepair, WhatTheFoldCannotExpressGetsACopy) {
  struct Case {
    const char* name;
    O::Op op;
    float constant;
    // Changes i after it is built, to add the modifier, shift or swizzle under test; null leaves
    // it as built.
    void (*spoil)(IRInst* i);
  } cases[] = {
      {"a constant -1.0", O::IrAddFloat, -1.0f, nullptr},
      {"a constant 0.5", O::IrAddFloat, 0.5f, nullptr},
      {"a maximum", O::IrMaxFloat, 1.0f, nullptr},
      {"a move", O::IrMovFloat, 1.0f, nullptr},
      {"a multiply with one negated source", O::IrMulFloat, 1.0f,
       [](IRInst* i) { i->GetOperand(2)->flags |= kOperandNegate; }},
      {"an add with both sources negated", O::IrAddFloat, 1.0f,
       [](IRInst* i) {
         i->GetOperand(1)->flags |= kOperandNegate;
         i->GetOperand(2)->flags |= kOperandNegate;
       }},
      // With a result shift the folded 1.0 would come out as 2.0.
      {"a result shift", O::IrAddFloat, 1.0f, [](IRInst* i) { i->resultShift = 1; }},
      // The sources read every channel the add leaves unwritten: no spare slot.
      {"no spare channel", O::IrAddFloat, 1.0f,
       [](IRInst* i) { i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 0, 0); }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* m = Select({Value(), Enc(t.constant)}, {kXsel, SwizzleOrMaskInfo(4, 1, 4, 4)}, kXY);
    IRInst* a = Value();
    // A move has one source, so its partial-write input is operand 2 rather than 3.
    IRInst* i = t.op == O::IrMovFloat ? Over(t.op, {a}, m, kX, kXsel) : Over(t.op, {a, Value()}, m, kX, kXsel);
    if (t.spoil != nullptr) t.spoil(i);
    // The answer is true for a copy as well as for a fold.
    ASSERT_TRUE(Repair(Put(O::IrMovFloat, {i}), 1, i));
    EXPECT_EQ(i->operands[0].swizzle, kX);
    EXPECT_EQ(i->GetParm(1), a) << "the sources are untouched";
    ExpectCopy(i, m, 1);
  }
}

TEST_F(MixRepair, APhiReadingASelectReadsACopyMove) {
  IRInst* m = Select({Value(), Enc(1.0f)}, {kXsel, SwizzleOrMaskInfo(4, 1, 4, 4)}, kXY);
  Block* join = AddBlock();
  IRInst* phi = Put(O::IrPhi, {m, Value()}, join);
  phi->numInputs = 2;
  // The answer is false although the phi's operand was replaced: here the select is itself the
  // instruction read by the user, not a partial-write input of it.
  EXPECT_FALSE(Repair(phi, 1, m));
  IRInst* copy = phi->GetParm(1);
  ASSERT_TRUE(IsOp(copy, O::IrMovFloat));
  EXPECT_EQ(copy->GetParm(1), m);
  EXPECT_EQ(copy->prev, static_cast<DListLink*>(m));
  // The select writes only x and y, so the copy reads just those and leaves z and w unread.
  EXPECT_EQ(copy->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(Uses(copy), 1);
}

TEST_F(MixRepair, NothingHappensWithoutAPartialWriteSelect) {
  IRInst* v = Value();
  IRInst* plain = Put(O::IrAddFloat, {v, Value()});
  // This one does have a partial-write input, but it is a plain value rather than a select, so
  // there is nothing to repair.
  IRInst* over = Over(O::IrAddFloat, {Value(), Value()}, v, kX, kXsel);
  for (IRInst* i : {plain, over}) {
    IRInst* u = Put(O::IrMovFloat, {i});
    EXPECT_FALSE(Repair(u, 1, i));
    EXPECT_EQ(u->GetParm(1), i);
  }
  EXPECT_EQ(over->GetParm(3), v);
  // A null user and instruction are accepted and answer false.
  EXPECT_FALSE(Repair(nullptr, 1, nullptr));
}

TEST_F(MixRepair, OnZenthoTheHookNeverRepairs) {
  compiler->target = capableReal;
  IRInst* m = Select({Value(), Enc(1.0f)}, {kXsel, SwizzleOrMaskInfo(4, 1, 4, 4)}, kXY);
  // The same shape as the plain add that folds in the test of the negates, so an unchanged mask
  // and input 3 show that the hook left it alone.
  IRInst* i = Over(O::IrAddFloat, {Value(), Value()}, m, kX, kXsel);
  IRInst* u = Put(O::IrMulFloat, {i, Value()});
  // Goes through the target's hook instead of Repair, because the decision under test is made by
  // the target.
  ASSERT_FALSE(Run([&] { compiler->target->RewriteInstWithoutUseVector(u, 1, i, cfg); }).jumped);
  EXPECT_EQ(i->GetParm(3), m);
  EXPECT_EQ(i->operands[0].swizzle, kX);
}

}  // namespace
