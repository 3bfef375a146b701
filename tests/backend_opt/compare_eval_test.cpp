// Control-flow compares decided from known numbers and signs: the canonical
// "literal EQ zero" form, and an if whose condition is decided losing its
// dead side's instructions.
#include <gtest/gtest.h>

#include "backend/ir/inst_toolbox.h"
#include "tests/backend_opt/rule_fixture.h"
#include "tests/support/cfg_builder.h"

namespace {

using namespace ruletest;

// Checks that compares with known operand values or signs are rewritten as a literal EQ zero,
// where 0.0 stands for a compare that holds and 1.0 for one that fails. Compare builds an
// instruction and its KeyedValue, Key or KeyAll gives the operands their value numbers, and Fire
// runs one evaluation method and tells whether it rewrote anything. The later tests do the same
// with the condition of a real if and look at which side's instructions survive.
constexpr uint32_t kHolds = 0x00000000u;
// The bits of 1.0f: 1.0 EQ 0 is false.
constexpr uint32_t kFails = 0x3F800000u;

struct CompareEval : RuleFixture {
  template <class F>
  bool Fire(F&& f) {
    // A jump would leave this false and look like a rule that did not apply, so the jump is
    // checked separately.
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = f(); }).jumped);
    return fired;
  }
  // Gives a value number a sign code but no value, and returns the number so that the call can
  // stand inside a Key list. The entry is found again by number, so one number must keep one sign
  // within a test: a later call with another code would change the earlier uses too.
  int32_t Unknown(int32_t vn, uint32_t sign) {
    EXPECT_FALSE(Run([&] { compiler->FindOrCreateUnknownVN(vn)->sign = sign; }).jumped);
    return vn;
  }
  // The operator is set before Record, so the recorded value describes the finished compare. The
  // instruction comes back through out because the tests inspect its operands after the rewrite.
  KeyedValue* Compare(O::Op op, O::RelOp rel, SwizzleOrMaskInfo mask, IRInst** out) {
    IRInst* i = Make(op, op == O::IrCmp2 ? 2 : 1, mask);
    SetRelOp(i, rel);
    *out = i;
    return Record(i);
  }
  // The literal values operand k reads, channel by channel.
  static std::array<uint32_t, 4> Read(IRInst* i, int k) {
    return {LiteralRead(i, k, 0), LiteralRead(i, k, 1), LiteralRead(i, k, 2), LiteralRead(i, k, 3)};
  }
};

TEST_F(CompareEval, OneOperandComparesWithZero) {
  IRInst* i = nullptr;
  // LT, x negative and y positive.
  KeyedValue* v = Compare(O::IrCmp1D, O::RelOpLess, kXY, &i);
  // Each written channel is decided by itself: -1 < 0 holds and gives 0.0 in x, 2 < 0 fails and
  // gives 1.0 in y. The unwritten z and w are filled with 0.0.
  Key(v, 1, {KF(-1.0f), KF(2.0f), 0, 0});
  ASSERT_TRUE(Fire([&] { return v->Cmp1DEval(); }));
  EXPECT_EQ(Read(i, 1), (std::array<uint32_t, 4>{kHolds, kFails, kHolds, kHolds}));
  // The outcome now sits in the literal, so LT must give way to EQ; 0.0 LT 0 would turn the true x
  // channel false.
  EXPECT_EQ(GetRelOp(i), O::RelOpEqual);
  // EQ of -0.0 holds.
  v = Compare(O::IrCmp1D, O::RelOpEqual, kX, &i);
  // The bits of -0.0 are not zero, so this has to be compared as a float and not as a bit pattern.
  Key(v, 1, {K(0x80000000u), 0, 0, 0});
  ASSERT_TRUE(Fire([&] { return v->Cmp1DEval(); }));
  EXPECT_EQ(LiteralRead(i, 1, 0), kHolds);
  // A NaN decides nothing; neither does an unknown sign.
  v = Compare(O::IrCmp1D, O::RelOpEqual, kX, &i);
  Key(v, 1, {K(0x7FC00000u), 0, 0, 0});
  EXPECT_FALSE(Fire([&] { return v->Cmp1DEval(); }));
  EXPECT_EQ(GetRelOp(i), O::RelOpEqual);
  v = Compare(O::IrCmp1D, O::RelOpGreater, kX, &i);
  Key(v, 1, {Unknown(400, 0), 0, 0, 0});
  EXPECT_FALSE(Fire([&] { return v->Cmp1DEval(); }));
  EXPECT_EQ(GetRelOp(i), O::RelOpGreater);
  // A value that may be zero under EQ (code 8 against zero) decides nothing.
  v = Compare(O::IrCmp1D, O::RelOpEqual, kX, &i);
  Key(v, 1, {Unknown(408, 8), 0, 0, 0});
  EXPECT_FALSE(Fire([&] { return v->Cmp1DEval(); }));
  // A compare writing no channel is left alone.
  v = Compare(O::IrCmp1D, O::RelOpGreater, kNone, &i);
  // Known values in all four channels do not help when the mask writes none of them.
  Key(v, 1, {KF(1.0f), KF(1.0f), KF(1.0f), KF(1.0f)});
  EXPECT_FALSE(Fire([&] { return v->Cmp1DEval(); }));
}

TEST_F(CompareEval, TwoOperandCompares) {
  struct Case {
    const char* name;
    O::RelOp rel;
    int32_t a, b;
    bool fires;
    // Expected literal in operand 1; it has no meaning when fires is false.
    uint32_t value;
  };
  // Signs alone can decide: a negative number is below 3.0 and below any positive one, whatever
  // their values. Against an unknown sign the answer stays open. The whole table is built before
  // the first case runs, so the repeated Unknown(401, 1) has to carry the same sign each time.
  const Case cases[] = {
      {"GE(2, 2)", O::RelOpGreaterEqual, KF(2.0f), KF(2.0f), true, kHolds},
      {"GE(1, 2)", O::RelOpGreaterEqual, KF(1.0f), KF(2.0f), true, kFails},
      {"LT(negative, 3.0)", O::RelOpLess, Unknown(401, 1), KF(3.0f), true, kHolds},
      {"LT(negative, positive)", O::RelOpLess, Unknown(401, 1), Unknown(406, 6), true, kHolds},
      {"LT(negative, unknown)", O::RelOpLess, Unknown(401, 1), Unknown(400, 0), false, 0},
      // Two known integers compare as signed values (-1 is no NaN here).
      {"EQ-int(-1, -1)", O::RelOpIntEqual, K(0xFFFFFFFFu), K(0xFFFFFFFFu), true, kHolds},
      {"NE-int(-1, 1)", O::RelOpIntNotEqual, K(0xFFFFFFFFu), K(1u), true, kHolds},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = nullptr;
    KeyedValue* v = Compare(O::IrCmp2, t.rel, kX, &i);
    Key(v, 1, {t.a, 0, 0, 0});
    Key(v, 2, {t.b, 0, 0, 0});
    EXPECT_EQ(Fire([&] { return v->Cmp2Eval(); }), t.fires);
    if (!t.fires) {
      // A rule that does not fire must leave the operator as it was.
      EXPECT_EQ(GetRelOp(i), t.rel);
      continue;
    }
    EXPECT_EQ(LiteralRead(i, 1, 0), t.value);
    // The second operand becomes the zero side, so both original operands are gone from the
    // compare.
    EXPECT_EQ(LiteralRead(i, 2, 0), 0u);
    EXPECT_EQ(GetRelOp(i), O::RelOpEqual);
  }
  // NE of a value with itself: 1.0 EQ 0.
  IRInst* i = nullptr;
  KeyedValue* v = Compare(O::IrCmp2, O::RelOpNotEqual, kX, &i);
  // Both operands get the same value number, with no literal behind it: this rule rests on the
  // operands being equal, not on knowing what they are.
  KeyAll(v, 1, 50);
  KeyAll(v, 2, 50);
  ASSERT_TRUE(Fire([&] { return v->Cmp2XX(); }));
  EXPECT_EQ(LiteralRead(i, 1, 0), kFails);
  EXPECT_EQ(GetRelOp(i), O::RelOpEqual);
}

// A target that refuses GT and replaces it, for a known sign, by NE.
struct RefusingTarget : Zentho {
  // Borrows the tables of the target in use, so opcode lookups give the same results and only the
  // two overrides below differ.
  RefusingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool RelOpIsSupported(OpTables::RelOp r) override { return r != OpTables::RelOpGreater; }
  OpTables::RelOp ConvertRelOp(OpTables::RelOp, NumberSign) override { return OpTables::RelOpNotEqual; }
};

TEST_F(CompareEval, ARefusedOperatorIsReplacedForAKnownSign) {
  IRInst* i = nullptr;
  KeyedValue* v = Compare(O::IrCmp2, O::RelOpGreater, kX, &i);
  Key(v, 1, {Unknown(405, 5), 0, 0, 0});
  Key(v, 2, {K(0u), 0, 0, 0});
  EXPECT_FALSE(Fire([&] { return v->Cmp2ChangeRelOp(); }));  // every operator is supported here
  HwLimits* real = compiler->target;
  alignas(RefusingTarget) unsigned char storage[sizeof(RefusingTarget)];
  auto* refusing = new (storage) RefusingTarget(compiler, real);
  // The same compare is tried again, which works because the first attempt changed nothing; the
  // target is the only difference between the two runs.
  compiler->target = refusing;
  EXPECT_TRUE(Fire([&] { return v->Cmp2ChangeRelOp(); }));
  EXPECT_EQ(GetRelOp(i), O::RelOpNotEqual);
  compiler->target = real;
  refusing->opTable = nullptr;
  refusing->~RefusingTarget();
}

struct IfEval : CompareEval {
  // if (t1 > 0) { t2 = 1 } else { t3 = 2 }; t4 = 3 after it.
  void Build(bool withElse) {
    vxtest::CfgBuilder g(cfg);
    ASSERT_FALSE(Run([&] {
      g.Start();
      IRInst* cond = g.Test(1, O::RelOpGreater);
      h = g.If(cond);
      thenInst = g.Write(2, 1.0f);
      if (withElse) {
        g.Else();
        elseInst = g.Write(3, 2.0f);
      }
      g.EndIf();
      after = g.Write(4, 3.0f);
      g.EndMain();
    }).jumped);
    // Taken from the header once the graph is complete, so the tests evaluate the instruction the
    // if itself refers to.
    condition = h->condition;
  }
  IfHeader* h = nullptr;
  IRInst* condition = nullptr;
  IRInst* thenInst = nullptr;
  // Stays null when Build is called without an else.
  IRInst* elseInst = nullptr;
  IRInst* after = nullptr;
};

TEST_F(IfEval, ADecidedIfLosesItsDeadSide) {
  Build(true);
  ASSERT_NE(condition, nullptr);
  // The evaluated compare has to be the header's own instruction for its outcome to decide the if.
  ASSERT_EQ(condition->block, h);
  KeyedValue* v = Record(condition);
  KeyAll(v, 1, KF(2.0f));
  ASSERT_TRUE(Fire([&] { return v->Cmp1DEval(); }));
  // 2 > 0 holds, so the then side is the live one. The else write dies, while the write after the
  // if runs on either path and must stay.
  EXPECT_EQ(h->liveSide, 1);
  EXPECT_EQ(elseInst->flags & kInstAlive, 0u);
  EXPECT_NE(thenInst->flags & kInstAlive, 0u);
  EXPECT_NE(after->flags & kInstAlive, 0u);
}

TEST_F(IfEval, WithoutAnElseBlockNothingIsDeadOnTheElseSide) {
  Build(false);
  KeyedValue* v = Record(condition);
  KeyAll(v, 1, KF(2.0f));
  ASSERT_TRUE(Fire([&] { return v->Cmp1DEval(); }));
  // The side is decided as before, but there is no else block to empty; the code after the if must
  // not be taken for one.
  EXPECT_EQ(h->liveSide, 1);
  EXPECT_NE(thenInst->flags & kInstAlive, 0u);
  EXPECT_NE(after->flags & kInstAlive, 0u);
}

TEST_F(IfEval, WithoutOptionFlag17TheCompareIsOnlyRewritten) {
  Build(true);
  compiler->ResetOptFlag(17);
  KeyedValue* v = Record(condition);
  KeyAll(v, 1, KF(2.0f));
  ASSERT_TRUE(Fire([&] { return v->Cmp1DEval(); }));
  // With the flag off no side is chosen and the else write survives, yet the condition still
  // becomes 0.0 EQ 0.
  EXPECT_EQ(h->liveSide, 0);
  EXPECT_NE(elseInst->flags & kInstAlive, 0u);
  EXPECT_EQ(GetRelOp(condition), O::RelOpEqual);
  EXPECT_EQ(LiteralRead(condition, 1, 0), kHolds);
}

}  // namespace
