// Move-collapse rules in the walk without use lists, on Zentho and on a
// target with the collapse feature bit that encodes every constant.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/collapse_rules.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Checks the rules that merge an instruction i0 with the instruction i1 it partially overwrites,
// so that one instruction writes the channels of both. A test builds i1 first, lays i0 over it
// with Over or OverPW, runs one rule or the CollapseMovs entry through Call, and inspects opcode,
// masks, selectors, live bits and use counts. Derived fixtures choose the target and the constants
// it hands out, which decide whether a rule may fire. The multiply-add fixture also evaluates the
// fragment before and after, so a merge has to preserve values as well as shape.
constexpr int kFlagWritePartition = 62;

// In a mask, 0 writes the channel and 1 leaves it, so this writes y alone. In a source selector, 4
// marks a channel that is not read.
const SwizzleOrMaskInfo kYonly(1, 0, 1, 1);
const SwizzleOrMaskInfo kWonly(1, 1, 1, 0);

struct MoveCollapse : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
  }
  // Adds feature bit 8 to the capable target. The tests of the add, multiply and multiply-add
  // rules need it, while some constant-based fixtures below use the capable target without it.
  void UseCollapsingTarget() { UseCapableTarget()->featureBits |= 1u << 8; }
  IRInst* Move(IRInst* v, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo sel) {
    IRInst* m = Put(O::IrMovFloat, {v});
    m->operands[0].swizzle = mask;
    m->GetOperand(1)->swizzle = sel;
    return m;
  }
  // Wires i1 in as operand 2, so i0 must have exactly one source of its own; on a multiply this
  // would overwrite the second factor. numInputs includes the partial-write input, and i1's new
  // use is counted by hand.
  IRInst* Over(IRInst* i0, IRInst* i1) {
    i0->SetParm(2, i1, false, compiler);
    CountOneMoreUse(i1);
    i0->numInputs = 2;
    i0->flags |= kInstPartialWrite;
    return i0;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // Looks up the literal channel that operand k delivers in channel c, so the selector there must
  // name a channel and not be 4.
  static float ConstantOf(IRInst* mix, int k, int c) {
    return Float(GetKonst(mix->GetParm(k), mix->GetOperand(k)->swizzle[c]).value);
  }
  template <class F>
  bool Call(F&& f) {
    bool answer = false;
    EXPECT_FALSE(Run([&] { answer = f(); }).jumped);
    return answer;
  }

};

// The same pair of moves becomes a multiply on the collapsing target in a later test, so the
// target alone makes the difference here.
TEST_F(MoveCollapse, OnZenthoNothingCollapses) {
  IRInst* i1 = Move(Value(), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  EXPECT_FALSE(Call([&] { return CollapseMovs(i0, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_EQ(i0->GetParm(2), i1);
}

// Before the flag is set, a w-only and an x-only write share a partition. With it set on both the
// compiler and the target they no longer do, though each still matches itself.
TEST_F(MoveCollapse, TheWritePartitionHoldsWhileFlag62TakesNoEffect) {
  IRInst* w = Move(Value(), kWonly, SwizzleOrMaskInfo(4, 4, 4, 3));
  IRInst* x = Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4));
  EXPECT_TRUE(HaveSameWritePartition(w, x, cfg));
  compiler->SetOptFlag(kFlagWritePartition);
  compiler->target->SetOptFlag(kFlagWritePartition);
  EXPECT_FALSE(HaveSameWritePartition(w, x, cfg));
  EXPECT_TRUE(HaveSameWritePartition(w, w, cfg));
  EXPECT_TRUE(HaveSameWritePartition(x, x, cfg));
}

// Adding 0.0 leaves a moved value as it is, so each select passes its move's value in that move's
// channel and 0.0 in the other. The moves read a.w into x and b.z into y, and those selectors must
// survive in the selects.
TEST_F(MoveCollapse, TwoMovesBecomeAnAddOfTwoSelectsWithZero) {
  UseCollapsingTarget();
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* i1 = Move(b, kYonly, SwizzleOrMaskInfo(4, 2, 4, 4));
  IRInst* i0 = Over(Move(a, kX, SwizzleOrMaskInfo(3, 4, 4, 4)), i1);
  ASSERT_TRUE(Call([&] { return CollapseMovMovToAdd(i0, i1, cfg); }));
  ASSERT_TRUE(IsOp(i0, O::IrAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXY);
  EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
  IRInst* ma = i0->GetParm(1);
  IRInst* mb = i0->GetParm(2);
  ASSERT_TRUE(IsOp(ma, O::IrMix));
  ASSERT_TRUE(IsOp(mb, O::IrMix));
  // The selects already place their values in the result's channels, so the add reads x and y
  // straight and marks z and w as unread.
  EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(i0->GetOperand(2)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  // x: a.w + 0.0; y: 0.0 + b.z.
  EXPECT_EQ(ma->GetParm(1), a);
  EXPECT_EQ(ma->GetOperand(1)->swizzle, SwizzleOrMaskInfo(3, 4, 4, 4));
  EXPECT_EQ(ConstantOf(ma, 2, 1), 0.0f);
  EXPECT_EQ(mb->GetParm(1), b);
  EXPECT_EQ(mb->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 2, 4, 4));
  EXPECT_EQ(ConstantOf(mb, 2, 0), 0.0f);
  EXPECT_EQ(ma->operands[0].swizzle, kXY);
  EXPECT_EQ(mb->operands[0].swizzle, kXY);
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(b), 1) << "the select took over the dead move's read";
  EXPECT_EQ(Uses(a), 1);
}

// Both moves write x, so i0 hides all that i1 writes and there is no second channel to merge.
TEST_F(MoveCollapse, AnAddNeedsAChannelTheSecondMoveSupplies) {
  UseCollapsingTarget();
  IRInst* i1 = Move(Value(), kX, SwizzleOrMaskInfo(1, 4, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  EXPECT_FALSE(Call([&] { return CollapseMovMovToAdd(i0, i1, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_EQ(i0->GetParm(2), i1);
}

// The product form uses 1.0 as the neutral value instead of 0.0. A write to w by either move makes
// the rule refuse, whichever of the two comes first.
TEST_F(MoveCollapse, TwoMovesBecomeAProductOfSelectsWithOneButNeverOverW) {
  UseCollapsingTarget();
  struct Case {
    const char* name;
    SwizzleOrMaskInfo m0, m1;
    bool collapses;
  } cases[] = {
      {"x and y", kX, kYonly, true},
      {"the second move writes w", kX, kWonly, false},
      {"the first move writes w", kWonly, kX, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a = Value();
    IRInst* b = Value();
    // The moves name all four channels here, yet the selects end up with (0, 4, 4, 4) and (4, 1,
    // 4, 4): the rule has to trim each selector to the channels its move writes.
    IRInst* i1 = Move(b, t.m1, SwizzleOrMaskInfo(0, 1, 2, 3));
    IRInst* i0 = Over(Move(a, t.m0, SwizzleOrMaskInfo(0, 1, 2, 3)), i1);
    ASSERT_EQ(Call([&] { return CollapseMovMovToMul(i0, i1, cfg); }), t.collapses);
    if (!t.collapses) {
      EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
      continue;
    }
    ASSERT_TRUE(IsOp(i0, O::IrMulFloat));
    EXPECT_EQ(i0->operands[0].swizzle, kXY);
    IRInst* m0 = i0->GetParm(1);
    IRInst* m1 = i0->GetParm(2);
    // x: a.x · 1.0; y: 1.0 · b.y.
    EXPECT_EQ(m0->GetParm(1), a);
    EXPECT_EQ(m0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
    EXPECT_EQ(ConstantOf(m0, 2, 1), 1.0f);
    EXPECT_EQ(m1->GetParm(1), b);
    EXPECT_EQ(m1->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 1, 4, 4));
    EXPECT_EQ(ConstantOf(m1, 2, 0), 1.0f);
    EXPECT_FALSE(Alive(i1));
  }
}

}  // namespace

namespace {

using namespace opttest;

// The x and y pair suits both the product and the sum rule, so getting a multiply shows which one
// is tried first.
TEST_F(MoveCollapse, TheEntryTriesTheProductBeforeTheSum) {
  UseCollapsingTarget();
  IRInst* i1 = Move(Value(), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  ASSERT_TRUE(Call([&] { return CollapseMovs(i0, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMulFloat));
  // With w in the second move the product is refused and the sum takes it.
  IRInst* j1 = Move(Value(), kWonly, SwizzleOrMaskInfo(4, 4, 4, 3));
  IRInst* j0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), j1);
  ASSERT_TRUE(Call([&] { return CollapseMovs(j0, cfg); }));
  EXPECT_TRUE(IsOp(j0, O::IrAddFloat));
  EXPECT_EQ(j0->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 0));
}

}  // namespace

namespace {

using namespace opttest;

struct MovesIntoCmp : MoveCollapse {
  void SetUp() override {
    MoveCollapse::SetUp();
    // The lambda captures the fixture and reads constant when it is called, so a test can swap the
    // literal or set it to null after SetUp. It returns that literal whatever values are asked
    // for; the request itself is checked through asked.
    UseCapableTarget()->makeConstant = [this](NumberRep*) { return constant; };
    constant = Lit(0.0f, 1.0f, 0.0f, 0.0f);
  }
  bool Collapse(IRInst* i0) {
    return Call([&] { return CollapseMovsIntoCmp(i0, cfg); });
  }
  // The selector constant handed out, or none.
  IRInst* constant = nullptr;
};

// The compare picks operand 2 where the selector is zero and operand 3 elsewhere, so one constant
// holding both 0.0 and 1.0 is enough to route every written channel.
TEST_F(MovesIntoCmp, AMovePartnerGoesAndTheSelectorPicksEachSide) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* i1 = Move(b, kYonly, SwizzleOrMaskInfo(4, 2, 4, 4));
  IRInst* i0 = Over(Move(a, kX, SwizzleOrMaskInfo(3, 4, 4, 4)), i1);
  ASSERT_TRUE(Collapse(i0));
  EXPECT_EQ(capable->asked, (std::vector<std::vector<uint32_t>>{{0u, Bits(1.0f), 0u, 0u}}));
  ASSERT_TRUE(IsOp(i0, O::IrCndEFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXY);
  EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
  // x reads the selector's 1.0 (not zero: operand 3), y a 0.0 (operand 2).
  EXPECT_EQ(i0->GetParm(1), constant);
  EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 2, 4, 4));
  EXPECT_EQ(i0->GetParm(2), b);
  // Only the channel each side supplies matters: b.z arrives in y through operand 2 and a.w in x
  // through operand 3.
  EXPECT_EQ(i0->GetOperand(2)->swizzle[1], 2);
  EXPECT_EQ(i0->GetParm(3), a);
  EXPECT_EQ(i0->GetOperand(3)->swizzle[0], 3);
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(b), 1);
  EXPECT_EQ(Uses(a), 1);
}

// An interpolator load is used as the operand itself, without looking through to a source. It
// stays alive, so a second reader does no harm, unlike with a move partner that has to die.
TEST_F(MovesIntoCmp, ASharedInterpolatorPartnerIsReadDirectly) {
  IRInst* interp = Put(O::IrLoadInterp, {});
  interp->operands[0].swizzle = kYonly;
  Put(O::IrMovFloat, {interp});  // a second reader
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), interp);
  ASSERT_TRUE(Collapse(i0));
  EXPECT_EQ(i0->GetParm(2), interp);
  EXPECT_EQ(i0->GetOperand(2)->swizzle[1], 1);
  EXPECT_TRUE(Alive(interp));
  // The extra move and i0 read it, the same number as before the rewrite.
  EXPECT_EQ(Uses(interp), 2);
}

TEST_F(MovesIntoCmp, WhatKeepsTheTwoWrites) {
  struct Case {
    const char* name;
    int which;
  } cases[] = {
      {"a move partner with a second reader", 0},
      {"the first write covers two channels", 1},
      {"the partial write is the move, the instruction an interpolator load", 2},
      {"no selector constant", 3},
      {"both read one definition", 4},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Every case gets a fresh selector literal except the one that tests its absence.
    constant = t.which == 3 ? nullptr : Lit(0.0f, 1.0f, 0.0f, 0.0f);
    IRInst* v = Value();
    IRInst* i1 = Move(t.which == 4 ? v : Value(), t.which == 1 ? SwizzleOrMaskInfo(1, 1, 0, 1) : kYonly,
                      SwizzleOrMaskInfo(0, 1, 2, 3));
    IRInst* i0 = nullptr;
    if (t.which == 2) {
      i0 = Put(O::IrLoadInterp, {});
      i0->operands[0].swizzle = kX;
      Over(i0, i1);
      // Over made i1 operand 2, but a load has no source of its own. The partial-write input
      // therefore becomes operand 1, and numInputs goes back to 1.
      i0->numInputs = 1;
      i0->SetParm(1, i1, false, compiler);
    } else {
      i0 = Over(Move(v, t.which == 1 ? kXY : kX, SwizzleOrMaskInfo(0, 1, 4, 4)), i1);
    }
    // Gives i1 a second reader, so it could not be removed after the merge.
    if (t.which == 0) Put(O::IrMovFloat, {i1});
    const uint32_t op = i0->opInfo->opcode;
    EXPECT_FALSE(Collapse(i0));
    EXPECT_EQ(i0->opInfo->opcode, op);
    EXPECT_TRUE(Alive(i1));
  }
}

}  // namespace

namespace {

using namespace opttest;

struct MovMovToMad : MoveCollapse {
  void SetUp() override {
    MoveCollapse::SetUp();
    // A literal of the values asked, or none for the request numbered
    // `refuse` (1 the first).
    UseCapableTarget()->makeConstant = [this](NumberRep* v) -> IRInst* {
      // The request being answered is already in asked, so its size is that request's number, and
      // a refuse of 0 matches none.
      if (static_cast<int>(capable->asked.size()) == refuse) return nullptr;
      return Lit(Float(v[0].u), Float(v[1].u), Float(v[2].u), Float(v[3].u));
    };
    // The constant's readers cannot take it encoded, so the rule has work.
    capable->mixes = false;
  }
  // i0 moves v.x into x over i1, which moves the literal (x, y, z, w) into y, z and w.
  void Build(float x, float y, float z, float w) {
    v = Value();
    lit = Lit(x, y, z, w);
    i1 = Move(lit, SwizzleOrMaskInfo(1, 0, 0, 0), SwizzleOrMaskInfo(4, 1, 2, 3));
    i0 = Over(Move(v, kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  }
  bool Collapse() {
    return Call([&] { return CollapseMovMovToMad(i0, i1, cfg); });
  }
  int refuse = 0;
  IRInst* v = nullptr;
  IRInst* lit = nullptr;
  IRInst* i0 = nullptr;
  IRInst* i1 = nullptr;
};

// Expected in the addend request for x, the one channel that the constant move does not supply.
constexpr uint32_t kNoValueMark = 0x7ffffffeu;

TEST_F(MovMovToMad, AVariableAndAConstantMoveBecomeAMultiplyAdd) {
  // The literal's x of 9.0 is never moved, as i1 selects nothing there, so it must not turn up in
  // either request.
  Build(9.0f, 2.0f, -0.0f, 0.5f);
  ASSERT_TRUE(Collapse());
  ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXYZW);
  // One request is for the multiplier, one for the addend. In x the sum is v.x * 1.0, and in y it
  // is v's term times 0.0 plus 2.0.
  ASSERT_EQ(capable->asked.size(), 2u);
  // K1: 1.0 where v is moved, 0.0 elsewhere; K2: the constants, -0.0 read as 0.0.
  EXPECT_EQ(capable->asked[0], (std::vector<uint32_t>{Bits(1.0f), 0u, 0u, 0u}));
  EXPECT_EQ(capable->asked[1], (std::vector<uint32_t>{kNoValueMark, Bits(2.0f), 0u, Bits(0.5f)}));
  EXPECT_EQ(i0->GetParm(1), v);
  EXPECT_EQ(i0->GetOperand(1)->swizzle[0], 0);
  EXPECT_EQ(i0->resultShift, 0);
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(v), 1);
  // The values now come from the new constants, so the old literal loses its last reader along
  // with i1.
  EXPECT_EQ(Uses(lit), 0);
}

// When the addend is refused, the multiplier has already been granted, so i0 may be changed only
// after both requests succeed. Mask, partial-write input and use counts must all be as they were
// built.
TEST_F(MovMovToMad, WhatLeavesBothMoves) {
  struct Case {
    const char* name;
    float y;
    int refuse;
  } cases[] = {
      {"a NaN constant", std::numeric_limits<float>::quiet_NaN(), 0},
      {"no register for the multiplier", 2.0f, 1},
      {"no register for the addend", 2.0f, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // refuse is compared with the number of recorded requests, so the list has to start empty in
    // each case.
    capable->asked.clear();
    refuse = t.refuse;
    Build(0.0f, t.y, 1.0f, 1.0f);
    EXPECT_FALSE(Collapse());
    EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
    EXPECT_EQ(i0->GetParm(2), i1);
    EXPECT_EQ(i0->operands[0].swizzle, kX);
    EXPECT_TRUE(Alive(i1));
    EXPECT_EQ(Uses(v), 1);
    EXPECT_EQ(Uses(lit), 1);
  }
}

// With mixes on, the rule must give up before it asks for any constant.
TEST_F(MovMovToMad, ReadersThatCanEncodeTheConstantKeepBothMoves) {
  capable->mixes = true;
  Build(9.0f, 2.0f, 3.0f, 0.5f);
  EXPECT_FALSE(Collapse());
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_TRUE(capable->asked.empty());
}

// Both moves read the same literal, so no arithmetic is needed: x takes channel z and y takes
// channel w, which one selector (2, 3, 4, 4) expresses.
TEST_F(MovMovToMad, TwoMovesOfOneConstantBecomeOneMove) {
  IRInst* l = Lit(1.0f, 2.0f, 3.0f, 4.0f);
  IRInst* j1 = Move(l, kYonly, SwizzleOrMaskInfo(4, 3, 4, 4));
  IRInst* j0 = Over(Move(l, kX, SwizzleOrMaskInfo(2, 4, 4, 4)), j1);
  ASSERT_TRUE(Call([&] { return CollapseMovMovToMad(j0, j1, cfg); }));
  EXPECT_TRUE(IsOp(j0, O::IrMovFloat));
  EXPECT_EQ(j0->operands[0].swizzle, kXY);
  EXPECT_EQ(j0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(2, 3, 4, 4));
  EXPECT_EQ(j0->flags & kInstPartialWrite, 0u);
  EXPECT_FALSE(Alive(j1));
  EXPECT_EQ(Uses(l), 1);
}

}  // namespace

namespace {

using namespace opttest;

struct MovMovToMix : MoveCollapse {
  void SetUp() override {
    MoveCollapse::SetUp();
    UseCapableTarget();
  }
  // Puts the literal in the ENC register type, the form in which these tests offer a constant to a
  // select.
  IRInst* Enc(float v) {
    IRInst* l = Lit(v);
    l->operands[0].regType = O::kRegENC;
    return l;
  }
};

// The select need not place values where i0 writes them, because i0's own selector can rearrange
// them afterwards.
TEST_F(MovMovToMix, AMoveAndAConstantMoveBecomeAMoveOfASelect) {
  IRInst* v = Value();
  IRInst* k = Enc(0.25f);
  IRInst* i1 = Move(k, kYonly, SwizzleOrMaskInfo(4, 2, 4, 4));
  IRInst* i0 = Over(Move(v, kX, SwizzleOrMaskInfo(3, 4, 4, 4)), i1);
  ASSERT_TRUE(Call([&] { return CollapseMovMovToMix(i0, i1, cfg); }));
  ASSERT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXY);
  EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
  IRInst* mix = i0->GetParm(1);
  ASSERT_TRUE(IsOp(mix, O::IrMix));
  // v keeps its channel w in place; the constant takes the lowest free one, x.
  EXPECT_EQ(mix->GetParm(1), v);
  EXPECT_EQ(mix->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 4, 4, 3));
  EXPECT_EQ(mix->GetParm(2), k);
  EXPECT_EQ(mix->GetOperand(2)->swizzle, SwizzleOrMaskInfo(2, 4, 4, 4));
  EXPECT_EQ(mix->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 0));
  // i0's x reads v from the select's w, and its y reads the constant from the select's x.
  EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(3, 0, 4, 4));
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(v), 1);
  EXPECT_EQ(Uses(k), 1);
  EXPECT_EQ(Uses(mix), 1);
}

// The merged move has one negate for both sides, so i1's differing sign cannot be kept. The rule
// accepts this for a constant of +0.0 alone and refuses -0.0 and 0.5.
TEST_F(MovMovToMix, DifferingNegatesNeedAConstantSideOfPositiveZero) {
  struct Case {
    const char* name;
    float constant;
    bool collapses;
  } cases[] = {
      {"+0.0", 0.0f, true},
      {"-0.0", -0.0f, false},
      {"another constant", 0.5f, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i1 = Move(Enc(t.constant), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
    i1->GetOperand(1)->flags |= kOperandNegate;
    IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
    EXPECT_EQ(Call([&] { return CollapseMovMovToMix(i0, i1, cfg); }), t.collapses);
    EXPECT_EQ(Alive(i1), !t.collapses);
    if (t.collapses) {
      EXPECT_EQ(i0->GetOperand(1)->flags & kOperandNegate, 0u) << "i0's sign, the zero has none";
    }
  }
}

// The first pair has no constant at all. The second has an encodable one but runs on the real
// target, which refuses it.
TEST_F(MovMovToMix, WithoutAMixableConstantNothingHappens) {
  IRInst* i1 = Move(Value(), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  EXPECT_FALSE(Call([&] { return CollapseMovMovToMix(i0, i1, cfg); }));
  compiler->target = capableReal;
  IRInst* j1 = Move(Enc(1.0f), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
  IRInst* j0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), j1);
  EXPECT_FALSE(Call([&] { return CollapseMovMovToMix(j0, j1, cfg); })) << "Zentho mixes no value";
}

}  // namespace

namespace {

using namespace opttest;

// The rules that turn a move and one or two more writes into a multiply-add,
// checked by evaluating i0 per channel before and after: leaves hold chosen
// vectors, selects pass the first input naming a channel, and an unwritten
// channel comes from the partial-write input.
struct MadCollapse : MoveCollapse {
  void SetUp() override {
    MoveCollapse::SetUp();
    UseCollapsingTarget();
  }
  // Records the leaf's four values by its address. Leaves must survive a rewrite, because Eval
  // ends its recursion at them.
  IRInst* Leaf(float x, float y, float z, float w) {
    IRInst* v = Value();
    leaves[v] = {x, y, z, w};
    return v;
  }
  IRInst* Enc(float v) {
    IRInst* l = Lit(v);
    l->operands[0].regType = O::kRegENC;
    return l;
  }
  // Computes channel c by walking the operands. Anything undefined, such as selector 4, a missing
  // input or an opcode not handled here, gives NaN, which equals nothing and so fails the
  // comparison in ExpectValues.
  float Eval(IRInst* i, int c) {
    if (c < 0 || c > 3 || i == nullptr) return std::numeric_limits<float>::quiet_NaN();
    if (auto it = leaves.find(i); it != leaves.end()) return it->second[static_cast<size_t>(c)];
    if (i->opInfo->opKind == kOpKindLoadConst) return Float(GetKonst(i, c).value);
    if (i->operands[0].swizzle[c] == 1) {
      // numInputs counts the partial-write input, which comes last, so this index finds the older
      // value.
      return (i->flags & kInstPartialWrite) != 0 ? Eval(i->GetParm(i->numInputs), c)
                                                 : std::numeric_limits<float>::quiet_NaN();
    }
    if (IsOp(i, O::IrMix)) {
      for (int k = 1; k <= i->numInputs; ++k) {
        const int t = i->GetOperand(k)->swizzle[c];
        if (t != 4) return Eval(i->GetParm(k), t);
      }
      return std::numeric_limits<float>::quiet_NaN();
    }
    auto src = [&](int k) {
      const IRInst::Operand* op = i->GetOperand(k);
      float v = Eval(op->parm, op->swizzle[c]);
      // Abs comes before negate, so an operand carrying both flags reads as -|v|.
      if ((op->flags & kOperandAbs) != 0) v = std::fabs(v);
      if ((op->flags & kOperandNegate) != 0) v = -v;
      return v;
    };
    float r = std::numeric_limits<float>::quiet_NaN();
    if (IsOp(i, O::IrMovFloat)) r = src(1);
    if (IsOp(i, O::IrAddFloat)) r = src(1) + src(2);
    if (IsOp(i, O::IrMulFloat)) r = src(1) * src(2);
    if (IsOp(i, O::IrMulAddFloat)) r = src(1) * src(2) + src(3);
    // The shift scales the result by a power of two, and the clamp to 0..1 comes after it.
    r = std::ldexp(r, i->resultShift);
    if (i->clamp) r = std::fmin(1.0f, std::fmax(0.0f, r));
    return r;
  }
  // i0's values in the channels of mask.
  void ExpectValues(IRInst* i0, SwizzleOrMaskInfo mask, std::array<float, 4> expected) {
    for (int c = 0; c < 4; ++c) {
      // Channels outside the mask are skipped, so the entries given for them are placeholders. The
      // comparison is exact, which works because the test values have exact float forms.
      if (mask[c] == 0) {
        EXPECT_EQ(Eval(i0, c), expected[static_cast<size_t>(c)]) << "channel " << c;
      }
    }
  }
  // i1 becomes the partial-write input of i0, after i0's own inputs.
  IRInst* OverPW(IRInst* i0, IRInst* i1) {
    // A multiply with two factors gets its partial-write input as operand 3, and a multiply-add as
    // operand 4.
    const int k = i0->numInputs + 1;
    i0->SetParm(k, i1, false, compiler);
    CountOneMoreUse(i1);
    i0->numInputs = k;
    i0->flags |= kInstPartialWrite;
    return i0;
  }
  std::map<const IRInst*, std::array<float, 4>> leaves;
};

const SwizzleOrMaskInfo kZonly(1, 1, 0, 1);
const SwizzleOrMaskInfo kXYZ(0, 0, 0, 1);

// i0 writes x = a.w over i1 writing y = b.z over i2 writing z: the result
// is (a.w, b.z, i2.z) from a.w·1.0 + 0.0, 1.0·b.z + 0.0 and 0.0·0.0 + i2.z.
TEST_F(MadCollapse, ThreeSingleChannelWritesBecomeOneMultiplyAdd) {
  IRInst* a = Leaf(1, 2, 3, 4);
  IRInst* b = Leaf(5, 6, 7, 8);
  IRInst* c = Leaf(9, 10, 11, 12);
  // c.z + c.z is 11 + 11, the 22 expected in z.
  IRInst* i2 = Put(O::IrAddFloat, {c, c});
  i2->operands[0].swizzle = kZonly;
  CountOneMoreUse(i2);  // a second reader, so the add is worth keeping
  IRInst* i1 = Over(Move(b, kYonly, SwizzleOrMaskInfo(4, 2, 4, 4)), i2);
  IRInst* i0 = Over(Move(a, kX, SwizzleOrMaskInfo(3, 4, 4, 4)), i1);
  // Evaluated before the rewrite too, which shows that the fragment itself is right before the
  // merged form is held to the same values.
  ExpectValues(i0, kXYZ, {4, 7, 22, 0});
  ASSERT_TRUE(Call([&] { return CollapseMovs(i0, cfg); }));
  ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXYZ);
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(IsOp(i0->GetParm(k), O::IrMix)) << k;
  ExpectValues(i0, kXYZ, {4, 7, 22, 0});
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(b), 1) << "the select took over the dead move's read";
}

// The rule needs three writes to separate channels among x, y and z, and one shared clamp and
// shift. If i0 and i1 clamp but i2 does not, a single instruction could not serve all three.
TEST_F(MadCollapse, WhatKeepsThreeWrites) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo m0, m1, m2;
    bool clamp2;
    int shift0;
    bool clamps;
  } cases[] = {
      {"i1 writes two channels", kX, SwizzleOrMaskInfo(1, 0, 1, 0), kZonly, false, 0, false},
      {"i2 writes w only", kX, kYonly, kWonly, false, 0, false},
      {"i0 writes i2's channel", kX, kYonly, kX, false, 0, false},
      {"i0 has a result shift", kX, kYonly, kZonly, false, 1, false},
      {"both clamp, i2 does not", kX, kYonly, kZonly, false, 0, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i2 = Put(O::IrAddFloat, {Value(), Value()});
    i2->operands[0].swizzle = t.m2;
    i2->clamp = t.clamp2;
    // Adds the second use of i2 that the collapsing test above also has, so that the use count is
    // not what causes the refusal.
    CountOneMoreUse(i2);
    IRInst* i1 = Over(Move(Value(), t.m1, SwizzleOrMaskInfo(0, 1, 2, 3)), i2);
    IRInst* i0 = Over(Move(Value(), t.m0, SwizzleOrMaskInfo(0, 1, 2, 3)), i1);
    i0->resultShift = t.shift0;
    i0->clamp = i1->clamp = t.clamps;
    EXPECT_FALSE(Call([&] { return CollapseMovMovMovToMad(i0, i1, cfg); }));
    EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
    EXPECT_TRUE(Alive(i1));
  }
}

// i0 = a * b in x over i1 moving m.z into y (either way round): a·b + 0.0
// in x, 0.0·0.0 + m.z in y.
TEST_F(MadCollapse, AMoveAndAMultiplyBecomeOneMultiplyAdd) {
  for (bool moveFirst : {false, true}) {
    SCOPED_TRACE(moveFirst ? "i0 the move" : "i0 the multiply");
    IRInst* a = Leaf(2, 3, 4, 5);
    IRInst* b = Leaf(-1, 10, 100, 1000);
    IRInst* m = Leaf(7, 8, 9, 6);
    IRInst* mul = Put(O::IrMulFloat, {a, b});
    // Negates b, so x is 2 * -(-1) = 2; losing the flag in the rewrite would show up as -2.
    mul->GetOperand(2)->flags |= kOperandNegate;
    IRInst* move = Move(m, kYonly, SwizzleOrMaskInfo(4, 2, 4, 4));
    IRInst* i0 = nullptr;
    IRInst* i1 = nullptr;
    if (moveFirst) {
      mul->operands[0].swizzle = kX;
      i1 = mul;
      // The move has a single source, so Over fits; the multiply in the other branch needs OverPW,
      // which appends after both factors.
      i0 = Over(move, mul);
      // i0 moves into y, the multiply supplies x.
    } else {
      mul->operands[0].swizzle = kX;
      i1 = move;
      i0 = OverPW(mul, move);
    }
    ExpectValues(i0, kXY, {2, 9, 0, 0});
    ASSERT_TRUE(Call([&] { return CollapseMovs(i0, cfg); }));
    ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
    EXPECT_EQ(i0->operands[0].swizzle, kXY);
    EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
    ExpectValues(i0, kXY, {2, 9, 0, 0});
    EXPECT_FALSE(Alive(i1));
    EXPECT_EQ(Uses(a), 1);
    EXPECT_EQ(Uses(b), 1);
    EXPECT_EQ(Uses(m), 1);
  }
}

// The base pair would merge. Each case changes one thing: an extra use of the multiply, its
// invariant flag, a move that reads one of the factors, or a move of an encodable constant.
TEST_F(MadCollapse, WhatKeepsAMoveAndAMultiply) {
  struct Case {
    const char* name;
    bool extraUse, invariant, sameSource, constantMove;
  } cases[] = {
      {"i1 has a second use", true, false, false, false},
      {"i1 is invariant", false, true, false, false},
      {"the move reads a factor", false, false, true, false},
      {"the move reads a mixable constant", false, false, false, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a = Value();
    IRInst* mul = Put(O::IrMulFloat, {a, Value()});
    mul->operands[0].swizzle = kYonly;
    if (t.extraUse) CountOneMoreUse(mul);
    if (t.invariant) mul->flags |= kInstInvariant;
    IRInst* src = t.sameSource ? a : (t.constantMove ? Enc(0.5f) : Value());
    IRInst* i0 = Over(Move(src, kX, SwizzleOrMaskInfo(0, 4, 4, 4)), mul);
    EXPECT_FALSE(Call([&] { return CollapsePWMovsMulsToMad(i0, mul, cfg); }));
    EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
    EXPECT_TRUE(Alive(mul));
  }
}

// i1 = sel(a in x, 0.0 in y) + sel(0.0 in x, b in y), a sum of two moves,
// under i0 moving m.w into z: the factors read a·1.0 in x and 1.0·b in y,
// and the move's channel is 0.0·0.0 + m.w.
TEST_F(MadCollapse, AMoveAndASumOfMovesBecomeOneMultiplyAdd) {
  IRInst* a = Leaf(3, 4, 5, 6);
  IRInst* b = Leaf(-7, -8, -9, -10);
  IRInst* m = Leaf(11, 12, 13, 14);
  IRInst* zero = Enc(0.0f);
  // Builds a select that passes v's channel from in valueChannel and the zero in the other. The 1
  // - valueChannel step limits it to x and y.
  auto sel = [&](IRInst* v, int valueChannel, int from) {
    IRInst* s = Put(O::IrMix, {v, zero});
    s->numInputs = 2;
    s->operands[0].regType = O::kRegMix;
    s->operands[0].swizzle = kXY;
    // Both selectors start with every channel unread, and each then gets the one channel it
    // supplies.
    s->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 4, 4, 4);
    s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 4, 4, 4);
    s->GetOperand(1)->swizzle.Set(valueChannel, from);
    s->GetOperand(2)->swizzle.Set(1 - valueChannel, 0);
    return s;
  };
  IRInst* add = Put(O::IrAddFloat, {sel(a, 0, 1), sel(b, 1, 3)});
  add->operands[0].swizzle = kXY;
  add->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  IRInst* i0 = Over(Move(m, kZonly, SwizzleOrMaskInfo(4, 4, 3, 4)), add);
  // x is a.y + 0.0 = 4, y is 0.0 + b.w = -10, and z is m.w = 14.
  ExpectValues(i0, kXYZ, {4, -10, 14, 0});
  ASSERT_TRUE(Call([&] { return CollapseMovs(i0, cfg); }));
  ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXYZ);
  ExpectValues(i0, kXYZ, {4, -10, 14, 0});
  EXPECT_FALSE(Alive(add));
  EXPECT_EQ(Uses(m), 1);
}

// A move of an operand of a multiply-add and the multiply-add, either way
// round: x = s.x * b.x + c.x from the multiply-add, y from the move. The
// operand the move reads keeps its value there and the others read 1.0 and
// 0.0, so y is s.z * 1.0 + 0.0 (or 1.0 * 0.0 + c.w when the move reads the
// addend).
TEST_F(MadCollapse, AMoveOfAnOperandAndAMultiplyAddBecomeOneMultiplyAdd) {
  struct Case {
    const char* name;
    bool moveIsI0;
    int movedOperand;  // 1 the first factor, 3 the addend
    bool negateOther;  // the other factor negated, the move negated too
  } cases[] = {
      {"i0 moves a factor", true, 1, false},
      {"i0 moves the addend", true, 3, false},
      {"i0 is the multiply-add, the move reads a factor", false, 1, false},
      {"a negated other factor needs a negated move", true, 1, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* s = Leaf(2, 3, 4, 5);
    IRInst* b = Leaf(10, 20, 30, 40);
    IRInst* cc = Leaf(0.5f, 0.25f, 0.125f, 8);
    IRInst* moved = t.movedOperand == 3 ? cc : s;
    const SwizzleOrMaskInfo movedSel = t.movedOperand == 3 ? SwizzleOrMaskInfo(4, 3, 4, 4) : SwizzleOrMaskInfo(4, 2, 4, 4);
    IRInst* mad = Put(O::IrMulAddFloat, {s, b, cc});
    if (t.negateOther) mad->GetOperand(2)->flags |= kOperandNegate;
    IRInst* move = Move(moved, kYonly, movedSel);
    // In y the other factor reads 1.0 but keeps its negate, so the product there is s.z * -1.0 =
    // -4. Only a negated move has that value.
    if (t.negateOther) move->GetOperand(1)->flags |= kOperandNegate;
    IRInst* i0 = nullptr;
    IRInst* p = nullptr;
    if (t.moveIsI0) {
      mad->operands[0].swizzle = kX;
      p = mad;
      i0 = Over(move, mad);
    } else {
      mad->operands[0].swizzle = kX;
      p = move;
      i0 = OverPW(mad, move);
    }
    // x is 2 * 10 + 0.5 = 20.5, or -19.5 with the negated factor. y is s.z = 4, or -4 when
    // negated, and cc.w = 8 when the addend is moved.
    const float x = 2 * (t.negateOther ? -10 : 10) + 0.5f;
    const float y = t.movedOperand == 3 ? 8 : (t.negateOther ? -4 : 4);
    ExpectValues(i0, kXY, {x, y, 0, 0});
    ASSERT_TRUE(Call([&] { return CollapsePWMovsAndMads(i0, cfg); }));
    ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
    EXPECT_EQ(i0->operands[0].swizzle, kXY);
    EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
    EXPECT_EQ(i0->numInputs, 3);
    ExpectValues(i0, kXY, {x, y, 0, 0});
    EXPECT_FALSE(Alive(p));
    // The moved operand had two readers, the move and the multiply-add, and must be down to one.
    EXPECT_EQ(Uses(s), 1);
    EXPECT_EQ(Uses(b), 1);
    EXPECT_EQ(Uses(cc), 1);
  }
}

// With the wrong sign the multiply-add could only give s.y * 1.0 while the move asks for -s.y. A
// second use would need the old multiply-add to stay, so nothing is gained by merging.
TEST_F(MadCollapse, WhatKeepsAMoveAndAMultiplyAdd) {
  struct Case {
    const char* name;
    bool secondUse, otherSource, wrongSign;
  } cases[] = {
      {"the multiply-add has a second use", true, false, false},
      {"the move reads no operand", false, true, false},
      {"the move's sign differs", false, false, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* s = Value();
    IRInst* mad = Put(O::IrMulAddFloat, {s, Value(), Value()});
    mad->operands[0].swizzle = kX;
    if (t.secondUse) CountOneMoreUse(mad);
    IRInst* move = Move(t.otherSource ? Value() : s, kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
    if (t.wrongSign) move->GetOperand(1)->flags |= kOperandNegate;
    IRInst* i0 = Over(move, mad);
    EXPECT_FALSE(Call([&] { return CollapsePWMovsAndMads(i0, cfg); }));
    EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
    EXPECT_TRUE(Alive(mad));
  }
}

// An add of a factor and the addend of a multiply-add, either way round:
// x = s.x * b.x + c.x, y = s.w + c.z from the add, so the other factor
// reads 1.0 in y.
TEST_F(MadCollapse, AnAddOfAFactorAndTheAddendAndTheMultiplyAddBecomeOne) {
  for (bool addIsI0 : {true, false}) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(addIsI0 ? "i0 the add" : "i0 the multiply-add") + (swapped ? ", addend first" : ""));
      IRInst* s = Leaf(2, 3, 4, 5);
      IRInst* b = Leaf(10, 20, 30, 40);
      IRInst* cc = Leaf(0.5f, 0.25f, 0.125f, 8);
      IRInst* mad = Put(O::IrMulAddFloat, {s, b, cc});
      mad->operands[0].swizzle = kX;
      IRInst* add = swapped ? Put(O::IrAddFloat, {cc, s}) : Put(O::IrAddFloat, {s, cc});
      add->operands[0].swizzle = kYonly;
      // The factor's selector follows the factor to whichever position it has in the add, so both
      // orders compute the same sum.
      add->GetOperand(swapped ? 2 : 1)->swizzle = SwizzleOrMaskInfo(4, 3, 4, 4);
      add->GetOperand(swapped ? 1 : 2)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
      // Both instructions have more than one source, so OverPW is needed either way round.
      IRInst* i0 = addIsI0 ? OverPW(add, mad) : OverPW(mad, add);
      IRInst* p = addIsI0 ? mad : add;
      // x is 2 * 10 + 0.5 = 20.5 and y is s.w + cc.z = 5 + 0.125 = 5.125.
      ExpectValues(i0, kXY, {20.5f, 5.125f, 0, 0});
      ASSERT_TRUE(Call([&] { return CollapsePWAddsAndMads(i0, cfg); }));
      ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
      EXPECT_EQ(i0->operands[0].swizzle, kXY);
      EXPECT_EQ(i0->flags & kInstPartialWrite, 0u);
      ExpectValues(i0, kXY, {20.5f, 5.125f, 0, 0});
      EXPECT_FALSE(Alive(p));
      EXPECT_EQ(Uses(s), 1);
      EXPECT_EQ(Uses(b), 1);
      EXPECT_EQ(Uses(cc), 1);
    }
  }
}

// One operand of the add matches a factor in both cases. The other is either a select of the
// addend, which does not count as the addend itself, or an unrelated value.
TEST_F(MadCollapse, AnAddReadingASelectOrAnotherValueKeepsBoth) {
  for (bool select : {true, false}) {
    SCOPED_TRACE(select ? "an operand of the add is a select" : "the add reads no addend");
    IRInst* s = Value();
    IRInst* cc = Value();
    IRInst* mad = Put(O::IrMulAddFloat, {s, Value(), cc});
    mad->operands[0].swizzle = kX;
    IRInst* second = cc;
    if (select) {
      second = Put(O::IrMix, {cc});
      second->numInputs = 1;
      second->operands[0].regType = O::kRegMix;
    } else {
      second = Value();
    }
    IRInst* add = Put(O::IrAddFloat, {s, second});
    add->operands[0].swizzle = kYonly;
    IRInst* i0 = OverPW(add, mad);
    EXPECT_FALSE(Call([&] { return CollapsePWAddsAndMads(i0, cfg); }));
    EXPECT_TRUE(IsOp(i0, O::IrAddFloat));
    EXPECT_TRUE(Alive(mad));
  }
}

// Neither input of the add is known to be zero, so y and x are real sums. The multiply-add needs
// its product for one value and its addend for another, and a sum of two plain values does not fit
// the pattern of merged moves.
TEST_F(MadCollapse, ASumThatIsNoCombinationOfMovesStays) {
  IRInst* add = Put(O::IrAddFloat, {Value(), Value()});
  add->operands[0].swizzle = kXY;
  IRInst* i0 = Over(Move(Value(), kZonly, SwizzleOrMaskInfo(4, 4, 2, 4)), add);
  EXPECT_FALSE(Call([&] { return CollapsePWMovsAddsToMad(i0, add, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_TRUE(Alive(add));
}

}  // namespace
