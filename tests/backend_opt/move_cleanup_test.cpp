// Move clean-up: a move's result and source modifiers pushed into the
// single-use producer of its source, on the Zentho target (result shift 0
// only).
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct MoveCleanup : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    b = AddBlock();
    frag = b;
  }
  void Optimize(IRInst* m) {
    bool changed = false;
    ASSERT_FALSE(Run([&] { OptimizeMov(m, cfg, changed); }).jumped);
  }
  static uint32_t Flags(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }

  Block* b = nullptr;
};

TEST_F(MoveCleanup, AShiftMovesOnlyWhereItCancels) {
  for (int producerShift : {-1, 0}) {
    SCOPED_TRACE(producerShift);
    IRInst* p = Put(O::IrAddFloat, {Value(), Value()});
    p->resultShift = producerShift;
    IRInst* m = Put(O::IrMovFloat, {p});
    m->resultShift = 1;
    Optimize(m);
    // Zentho takes shift 0 only: -1 + 1 lands there, 0 + 1 does not.
    EXPECT_EQ(p->resultShift, 0);
    EXPECT_EQ(m->resultShift, producerShift == -1 ? 0 : 1);
  }
}

TEST_F(MoveCleanup, ANegatedClampedMoveKeepsItsClampAndHandsOnItsNegate) {
  IRInst* x = Value();
  IRInst* p = Put(O::IrMovFloat, {x});
  IRInst* m = Put(O::IrMovFloat, {p});
  m->clamp = true;
  m->GetOperand(1)->flags = kOperandNegate;
  Optimize(m);
  EXPECT_TRUE(m->clamp);
  EXPECT_FALSE(p->clamp);
  EXPECT_EQ(Flags(m, 1), 0u);
  EXPECT_EQ(Flags(p, 1), kOperandNegate);

  // A plain clamped move gives its clamp away.
  IRInst* q = Put(O::IrAddFloat, {Value(), Value()});
  IRInst* n = Put(O::IrMovFloat, {q});
  n->clamp = true;
  Optimize(n);
  EXPECT_FALSE(n->clamp);
  EXPECT_TRUE(q->clamp);
}

TEST_F(MoveCleanup, ANegatedMoveOfAProductFlipsTheFirstFactorUnlessItIsZero) {
  for (bool zeroFactor : {false, true}) {
    SCOPED_TRACE(zeroFactor);
    IRInst* p = Put(O::IrMulFloat, {zeroFactor ? Lit(-0.0f) : Value(), Value()});
    IRInst* m = Put(O::IrMovFloat, {p});
    m->GetOperand(1)->flags = kOperandNegate;
    Optimize(m);
    EXPECT_EQ(Flags(m, 1), 0u);
    EXPECT_EQ(Flags(p, 1), zeroFactor ? 0u : kOperandNegate);
    EXPECT_EQ(Flags(p, 2), 0u);
  }
}

TEST_F(MoveCleanup, AProducerWithTwoUsesOrItsOwnClampReceivesNothing) {
  struct Case {
    const char* name;
    bool secondReader;
    bool producerClamps;
  } cases[] = {{"two uses", true, false}, {"own clamp", false, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Put(O::IrMulFloat, {Value(), Value()});
    p->clamp = t.producerClamps;
    IRInst* m = Put(O::IrMovFloat, {p});
    if (t.secondReader) Put(O::IrMovFloat, {p});
    m->GetOperand(1)->flags = kOperandNegate;
    m->clamp = !t.producerClamps;
    Optimize(m);
    EXPECT_EQ(Flags(m, 1), kOperandNegate);
    EXPECT_EQ(Flags(p, 1), 0u);
    EXPECT_EQ(p->clamp, t.producerClamps);
  }
}

TEST_F(MoveCleanup, AnAddOfAKnownZeroIsACombinationOfMoves) {
  struct Case {
    const char* name;
    float other;
    bool plainValue;  // the other input is an ordinary value, not a literal
    bool expected;
  } cases[] = {
      {"x + 0", 0.0f, false, true},
      {"x + -0", -0.0f, false, true},
      {"x + 1", 1.0f, false, false},
      {"x + y", 0.0f, true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* add = Put(O::IrAddFloat, {Value(), t.plainValue ? Value() : Lit(t.other)});
    EXPECT_EQ(InstIsCombinationOfMovs(add), t.expected);
  }
  // Per channel: x takes its zero from operand 1, y from operand 2; with y
  // non-zero in both, the add is a real sum there.
  IRInst* mixed = Put(O::IrAddFloat, {Lit(0.0f, 5.0f, 0.0f, 0.0f), Lit(5.0f, 0.0f, 0.0f, 0.0f)});
  EXPECT_TRUE(InstIsCombinationOfMovs(mixed));
  IRInst* sum = Put(O::IrAddFloat, {Lit(0.0f, 5.0f, 0.0f, 0.0f), Lit(5.0f, 5.0f, 0.0f, 0.0f)});
  EXPECT_FALSE(InstIsCombinationOfMovs(sum));
  // An unwritten channel does not count.
  sum->operands[0].swizzle = kX;
  EXPECT_TRUE(InstIsCombinationOfMovs(sum));
}

}  // namespace
