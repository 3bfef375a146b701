// The compare folding the walk without use lists applies before the target's
// hook: a compare with zero of a 0/1 value computed from A - B becomes one
// compare of A and B, and 0 >= 1 - (P > Q) becomes P > Q. Each case is a
// small SSA fragment built by hand; use counts are checked after the fold.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;
using cfgtest::F;

// The Zentho target, able to encode any four float values when the test asks.
struct EncodingTarget : Zentho {
  EncodingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool EncodeConstantValue(NumberRep*, int& code, SwizzleOrMaskInfo, Compiler*) override {
    code = 7;
    return encodes;
  }
  bool encodes = false;
};

struct RewriteDriverCompareFold : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    real = compiler->target;
    target = new (storage) EncodingTarget(compiler, real);
    compiler->target = target;
    b = AddBlock();
    frag = b;
    Edge(entry, b);
    Edge(b, exit);
  }
  void TearDown() override {
    compiler->target = real;
    OptFixture::TearDown();
  }
  bool IsOp(const IRInst* i, O::Op op) const { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  void Fold(IRInst* inst) {
    ASSERT_FALSE(Run([&] { inst->AnyChipPreRewriteInstWithoutUseVector(cfg); }).jumped);
  }
  // A - B as an add of A and -B.
  IRInst* Difference(IRInst* a, IRInst* bb) {
    IRInst* d = Put(O::IrAddFloat, {a, bb});
    d->GetOperand(2)->flags |= kOperandNegate;
    return d;
  }

  HwLimits* real = nullptr;
  EncodingTarget* target = nullptr;
  alignas(EncodingTarget) unsigned char storage[sizeof(EncodingTarget)] = {};
  Block* b = nullptr;
};

TEST_F(RewriteDriverCompareFold, ACompareOfADifferenceBecomesACompareOfItsOperands) {
  struct Case {
    const char* name;
    O::Op inst;
    O::Op y;
    float y2, y3;  // Y's operands 2 and 3
    O::Op result;
    bool swapped;
  } cases[] = {
      {"0 >= cnde(A-B, 0, 1): A == B", O::IrSetGEFloat, O::IrCndEFloat, 0.0f, 1.0f, O::IrSetEFloat, false},
      {"0 >= cnde(A-B, 1, 0): A != B", O::IrSetGEFloat, O::IrCndEFloat, 1.0f, 0.0f, O::IrSetNEFloat, false},
      {"0 >= cndge(A-B, 0, 1): A >= B", O::IrSetGEFloat, O::IrCndGEFloat, 0.0f, 1.0f, O::IrSetGEFloat, false},
      {"0 >= cndgt(A-B, 1, 0): B >= A", O::IrSetGEFloat, O::IrCndGTFloat, 1.0f, 0.0f, O::IrSetGEFloat, true},
      {"cndge(A-B, 0, 1) != 0: B > A", O::IrSetNEFloat, O::IrCndGEFloat, 0.0f, 1.0f, O::IrSetGTFloat, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a = Value();
    IRInst* bb = Value();
    IRInst* d = Difference(a, bb);
    IRInst* y = Put(t.y, {d, Lit(t.y2), Lit(t.y3)});
    IRInst* zero = Lit(0.0f);
    IRInst* inst = t.inst == O::IrSetGEFloat ? Put(t.inst, {zero, y}) : Put(t.inst, {y, zero});
    // inst reads Y through yzxw, Y reads D through wzyx, D reads A through
    // yxzw.
    const int at = t.inst == O::IrSetGEFloat ? 2 : 1;
    inst->GetOperand(at)->swizzle = SwizzleOrMaskInfo(1, 2, 0, 3);
    y->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
    d->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
    Fold(inst);
    EXPECT_TRUE(IsOp(inst, t.result));
    const int toA = t.swapped ? 2 : 1;
    const int toB = t.swapped ? 1 : 2;
    EXPECT_EQ(inst->GetParm(toA), a);
    EXPECT_EQ(inst->GetParm(toB), bb);
    // x -> Y.y -> D.z -> A.z; y -> Y.z -> D.y -> A.x; z -> Y.x -> D.w -> A.w;
    // w -> Y.w -> D.x -> A.y. B is read through D's identity.
    EXPECT_EQ(inst->GetOperand(toA)->swizzle, SwizzleOrMaskInfo(2, 0, 3, 1));
    EXPECT_EQ(inst->GetOperand(toB)->swizzle, SwizzleOrMaskInfo(2, 1, 3, 0));
    EXPECT_EQ(inst->GetOperand(toA)->flags & kOperandNegate, 0u);
    EXPECT_EQ(inst->GetOperand(toB)->flags & kOperandNegate, 0u);
    // Y and D had one use each: A and B keep theirs, Y is gone.
    EXPECT_EQ(Uses(a), 1);
    EXPECT_EQ(Uses(bb), 1);
    EXPECT_EQ(y->flags & kInstAlive, 0u);
    EXPECT_EQ(Uses(d), 0);
  }
}

TEST_F(RewriteDriverCompareFold, AnAbsoluteDifferenceAboveZeroIsEquality) {
  for (bool featureBit18 : {false, true}) {
    SCOPED_TRACE(featureBit18);
    const uint32_t saved = target->featureBits;
    if (featureBit18) target->featureBits |= 1u << 18;
    IRInst* a = Value();
    IRInst* bb = Value();
    IRInst* d = Difference(a, bb);
    IRInst* y = Put(O::IrSetGTFloat, {d, Lit(0.0f)});
    y->GetOperand(1)->flags |= kOperandAbs;
    IRInst* inst = Put(O::IrSetGEFloat, {Lit(0.0f), y});
    Fold(inst);
    target->featureBits = saved;
    EXPECT_EQ(IsOp(inst, O::IrSetEFloat), !featureBit18);
    EXPECT_EQ(inst->GetParm(1) == a, !featureBit18);
  }
}

TEST_F(RewriteDriverCompareFold, WhatBlocksTheFold) {
  struct Case {
    const char* name;
    void (*spoil)(IRInst* inst, IRInst* y, IRInst* d);
  } cases[] = {
      // sat(A - B) is 0 for every A < B: A == B does not follow.
      {"a clamped difference", [](IRInst*, IRInst*, IRInst* d) { d->clamp = true; }},
      {"a shifted difference", [](IRInst*, IRInst*, IRInst* d) { d->resultShift = -3; }},
      {"a difference with a partial write", [](IRInst*, IRInst*, IRInst* d) { d->flags |= kInstPartialWrite; }},
      {"a negated first term", [](IRInst*, IRInst*, IRInst* d) { d->GetOperand(1)->flags |= kOperandNegate; }},
      {"Y with a partial write", [](IRInst*, IRInst* y, IRInst*) { y->flags |= kInstPartialWrite; }},
      {"Y reading its difference negated",
       [](IRInst*, IRInst* y, IRInst*) { y->GetOperand(1)->flags |= kOperandNegate; }},
      {"the compare reading Y negated",
       [](IRInst* inst, IRInst*, IRInst*) { inst->GetOperand(2)->flags |= kOperandNegate; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a = Value();
    IRInst* bb = Value();
    IRInst* d = Difference(a, bb);
    IRInst* y = Put(O::IrCndEFloat, {d, Lit(0.0f), Lit(1.0f)});
    IRInst* inst = Put(O::IrSetGEFloat, {Lit(0.0f), y});
    t.spoil(inst, y, d);
    Fold(inst);
    EXPECT_TRUE(IsOp(inst, O::IrSetGEFloat));
    EXPECT_EQ(inst->GetParm(2), y);
    EXPECT_EQ(Uses(y), 1);
    EXPECT_NE(y->flags & kInstAlive, 0u);
  }
}

TEST_F(RewriteDriverCompareFold, SharedValuesGiveTheirOperandsAUseEach) {
  IRInst* a = Value();
  IRInst* bb = Value();
  IRInst* d = Difference(a, bb);
  IRInst* y = Put(O::IrCndEFloat, {d, Lit(0.0f), Lit(1.0f)});
  IRInst* other = Put(O::IrMovFloat, {y});
  IRInst* inst = Put(O::IrSetGEFloat, {Lit(0.0f), y});
  Fold(inst);
  EXPECT_TRUE(IsOp(inst, O::IrSetEFloat));
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Uses(bb), 2);
  EXPECT_EQ(Uses(y), 1);
  EXPECT_NE(y->flags & kInstAlive, 0u);
  EXPECT_EQ(other->GetParm(1), y);
}

TEST_F(RewriteDriverCompareFold, ALiteralTermIsReadAsItsNegationWhenTheTargetEncodesIt) {
  for (bool encodes : {false, true}) {
    SCOPED_TRACE(encodes);
    target->encodes = encodes;
    IRInst* a = Value();
    IRInst* k = Lit(0.5f, 2.0f, 4.0f, 8.0f);
    IRInst* d = Put(O::IrAddFloat, {a, k});
    // The term reads the literal's w and y channels only.
    d->GetOperand(2)->swizzle = SwizzleOrMaskInfo(3, 1, 4, 4);
    IRInst* y = Put(O::IrCndEFloat, {d, Lit(0.0f), Lit(1.0f)});
    IRInst* inst = Put(O::IrSetGEFloat, {Lit(0.0f), y});
    Fold(inst);
    if (!encodes) {
      EXPECT_TRUE(IsOp(inst, O::IrSetGEFloat));
      EXPECT_EQ(d->GetParm(2), k);
      EXPECT_EQ(d->GetOperand(2)->flags & kOperandNegate, 0u);
      continue;
    }
    IRInst* e = d->GetParm(2);
    ASSERT_NE(e, k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->operands[0].regType, static_cast<uint32_t>(O::kRegENC));
    // -(-e) through the same swizzle reads 8.0 and 2.0 again.
    EXPECT_EQ(GetKonst(e, 3), F(-8.0f));
    EXPECT_EQ(GetKonst(e, 1), F(-2.0f));
    EXPECT_EQ(d->GetOperand(2)->flags & (kOperandNegate | kOperandAbs), kOperandNegate);
    EXPECT_EQ(d->GetOperand(2)->swizzle, SwizzleOrMaskInfo(3, 1, 4, 4));
    EXPECT_TRUE(IsOp(inst, O::IrSetEFloat));
    EXPECT_EQ(inst->GetParm(1), a);
    EXPECT_EQ(inst->GetParm(2), e);
    EXPECT_EQ(Uses(k), 0);
  }
}

TEST_F(RewriteDriverCompareFold, OneMinusACompareAtLeastOneIsTheCompare) {
  struct Case {
    const char* name;
    bool oneFirst;    // 1.0 in Y's operand 1, S negated in operand 2
    bool clampS;
    bool mixedChannels;  // S compares x with y in one channel, z with w in another
    bool folds;
  } cases[] = {
      {"1 + -S", false, false, false, true},
      {"-S + 1", true, false, false, true},
      {"a clamped S", false, true, false, false},
      {"S comparing two channel pairs", false, false, true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Value();
    IRInst* q = Value();
    IRInst* s = Put(O::IrSetGTFloat, {p, q});
    s->operands[0].swizzle = kXY;
    s->clamp = t.clampS;
    s->GetOperand(1)->swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
    s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, t.mixedChannels ? 3 : 1, 1, 1);
    IRInst* one = Lit(1.0f);
    IRInst* y = t.oneFirst ? Put(O::IrAddFloat, {one, s}) : Put(O::IrAddFloat, {s, one});
    y->GetOperand(t.oneFirst ? 2 : 1)->flags |= kOperandNegate;
    y->GetOperand(t.oneFirst ? 2 : 1)->swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
    IRInst* inst = Put(O::IrSetGEFloat, {Lit(0.0f), y});
    inst->operands[0].swizzle = kXZ;
    Fold(inst);
    EXPECT_EQ(IsOp(inst, O::IrSetGTFloat), t.folds);
    if (!t.folds) {
      EXPECT_EQ(inst->GetParm(2), y);
      continue;
    }
    EXPECT_EQ(inst->GetParm(1), p);
    EXPECT_EQ(inst->GetParm(2), q);
    EXPECT_EQ(inst->GetOperand(1)->swizzle, SwizzleOrMaskInfo(2, 4, 2, 4));
    EXPECT_EQ(inst->GetOperand(2)->swizzle, SwizzleOrMaskInfo(1, 4, 1, 4));
    // Y and S had one use each: nothing gains a use, and Y keeps its count
    // until the closing dead-code elimination.
    EXPECT_EQ(Uses(p), 1);
    EXPECT_EQ(Uses(q), 1);
    EXPECT_EQ(Uses(y), 1);
  }
}

TEST_F(RewriteDriverCompareFold, OtherComparesAreLeftAlone) {
  IRInst* a = Value();
  IRInst* bb = Value();
  IRInst* y = Put(O::IrCndEFloat, {Difference(a, bb), Lit(0.0f), Lit(1.0f)});
  // 0.5 >= Y, and Y >= 0.
  IRInst* half = Put(O::IrSetGEFloat, {Lit(0.5f), y});
  IRInst* reversed = Put(O::IrSetGEFloat, {y, Lit(0.0f)});
  Fold(half);
  Fold(reversed);
  EXPECT_TRUE(IsOp(half, O::IrSetGEFloat));
  EXPECT_TRUE(IsOp(reversed, O::IrSetGEFloat));
  EXPECT_EQ(half->GetParm(2), y);
  EXPECT_EQ(reversed->GetParm(1), y);
  EXPECT_EQ(Uses(y), 2);
}

}  // namespace
