// Move-collapse rules in the walk without use lists, on Zentho and on a
// target with the collapse feature bit that encodes every constant.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/collapse_rules.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

constexpr int kFlagWritePartition = 62;

const SwizzleOrMaskInfo kYonly(1, 0, 1, 1);
const SwizzleOrMaskInfo kWonly(1, 1, 1, 0);

struct MoveCollapse : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
  }
  void UseCollapsingTarget() { UseCapableTarget()->featureBits |= 1u << 8; }
  IRInst* Move(IRInst* v, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo sel) {
    IRInst* m = Put(O::IrMovFloat, {v});
    m->operands[0].swizzle = mask;
    m->GetOperand(1)->swizzle = sel;
    return m;
  }
  IRInst* Over(IRInst* i0, IRInst* i1) {
    i0->SetParm(2, i1, false, compiler);
    CountOneMoreUse(i1);
    i0->numInputs = 2;
    i0->flags |= kInstPartialWrite;
    return i0;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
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

TEST_F(MoveCollapse, OnZenthoNothingCollapses) {
  IRInst* i1 = Move(Value(), kYonly, SwizzleOrMaskInfo(4, 1, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  EXPECT_FALSE(Call([&] { return CollapseMovs(i0, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_EQ(i0->GetParm(2), i1);
}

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

TEST_F(MoveCollapse, AnAddNeedsAChannelTheSecondMoveSupplies) {
  UseCollapsingTarget();
  IRInst* i1 = Move(Value(), kX, SwizzleOrMaskInfo(1, 4, 4, 4));
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), i1);
  EXPECT_FALSE(Call([&] { return CollapseMovMovToAdd(i0, i1, cfg); }));
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_EQ(i0->GetParm(2), i1);
}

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
    UseCapableTarget()->makeConstant = [this](NumberRep*) { return constant; };
    constant = Lit(0.0f, 1.0f, 0.0f, 0.0f);
  }
  bool Collapse(IRInst* i0) {
    return Call([&] { return CollapseMovsIntoCmp(i0, cfg); });
  }
  // The selector constant handed out, or none.
  IRInst* constant = nullptr;
};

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
  EXPECT_EQ(i0->GetOperand(2)->swizzle[1], 2);
  EXPECT_EQ(i0->GetParm(3), a);
  EXPECT_EQ(i0->GetOperand(3)->swizzle[0], 3);
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(b), 1);
  EXPECT_EQ(Uses(a), 1);
}

TEST_F(MovesIntoCmp, ASharedInterpolatorPartnerIsReadDirectly) {
  IRInst* interp = Put(O::IrLoadInterp, {});
  interp->operands[0].swizzle = kYonly;
  Put(O::IrMovFloat, {interp});  // a second reader
  IRInst* i0 = Over(Move(Value(), kX, SwizzleOrMaskInfo(0, 4, 4, 4)), interp);
  ASSERT_TRUE(Collapse(i0));
  EXPECT_EQ(i0->GetParm(2), interp);
  EXPECT_EQ(i0->GetOperand(2)->swizzle[1], 1);
  EXPECT_TRUE(Alive(interp));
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
    constant = t.which == 3 ? nullptr : Lit(0.0f, 1.0f, 0.0f, 0.0f);
    IRInst* v = Value();
    IRInst* i1 = Move(t.which == 4 ? v : Value(), t.which == 1 ? SwizzleOrMaskInfo(1, 1, 0, 1) : kYonly,
                      SwizzleOrMaskInfo(0, 1, 2, 3));
    IRInst* i0 = nullptr;
    if (t.which == 2) {
      i0 = Put(O::IrLoadInterp, {});
      i0->operands[0].swizzle = kX;
      Over(i0, i1);
      i0->numInputs = 1;
      i0->SetParm(1, i1, false, compiler);
    } else {
      i0 = Over(Move(v, t.which == 1 ? kXY : kX, SwizzleOrMaskInfo(0, 1, 4, 4)), i1);
    }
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

constexpr uint32_t kNoValueMark = 0x7ffffffeu;

TEST_F(MovMovToMad, AVariableAndAConstantMoveBecomeAMultiplyAdd) {
  Build(9.0f, 2.0f, -0.0f, 0.5f);
  ASSERT_TRUE(Collapse());
  ASSERT_TRUE(IsOp(i0, O::IrMulAddFloat));
  EXPECT_EQ(i0->operands[0].swizzle, kXYZW);
  ASSERT_EQ(capable->asked.size(), 2u);
  // K1: 1.0 where v is moved, 0.0 elsewhere; K2: the constants, -0.0 read as 0.0.
  EXPECT_EQ(capable->asked[0], (std::vector<uint32_t>{Bits(1.0f), 0u, 0u, 0u}));
  EXPECT_EQ(capable->asked[1], (std::vector<uint32_t>{kNoValueMark, Bits(2.0f), 0u, Bits(0.5f)}));
  EXPECT_EQ(i0->GetParm(1), v);
  EXPECT_EQ(i0->GetOperand(1)->swizzle[0], 0);
  EXPECT_EQ(i0->resultShift, 0);
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(v), 1);
  EXPECT_EQ(Uses(lit), 0);
}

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

TEST_F(MovMovToMad, ReadersThatCanEncodeTheConstantKeepBothMoves) {
  capable->mixes = true;
  Build(9.0f, 2.0f, 3.0f, 0.5f);
  EXPECT_FALSE(Collapse());
  EXPECT_TRUE(IsOp(i0, O::IrMovFloat));
  EXPECT_TRUE(capable->asked.empty());
}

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
  IRInst* Enc(float v) {
    IRInst* l = Lit(v);
    l->operands[0].regType = O::kRegENC;
    return l;
  }
};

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
  EXPECT_EQ(i0->GetOperand(1)->swizzle, SwizzleOrMaskInfo(3, 0, 4, 4));
  EXPECT_FALSE(Alive(i1));
  EXPECT_EQ(Uses(v), 1);
  EXPECT_EQ(Uses(k), 1);
  EXPECT_EQ(Uses(mix), 1);
}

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
