// Set-on-compare and conditional-select rules: outcomes decided by signs and
// by equal operands, per-channel records, and selects that are absolute
// values.
#include <gtest/gtest.h>

#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

struct SetSelectRules : RuleFixture {
  template <class F>
  bool Fire(F&& f) {
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = f(); }).jumped);
    return fired;
  }
  int32_t Unknown(int32_t vn, uint32_t sign) {
    EXPECT_FALSE(Run([&] { compiler->FindOrCreateUnknownVN(vn)->sign = sign; }).jumped);
    return vn;
  }
};

TEST_F(SetSelectRules, SetsDecidedBySigns) {
  struct Case {
    const char* name;
    O::Op op;
    uint32_t sign1, sign2;  // unknown values of these signs
    bool fires;
    uint32_t result;
  } cases[] = {
      {"GT float (positive, zero)", O::IrSetGTFloat, 6, 3, true, Bits(1.0f)},
      {"GT int (positive, zero)", O::IrSetGTInt, 6, 3, true, 0xFFFFFFFFu},
      {"GE float (positive, negative)", O::IrSetGEFloat, 6, 1, true, Bits(1.0f)},
      {"GE float (positive, positive)", O::IrSetGEFloat, 6, 6, false, 0},
      // 0x80000000 and the like read as negative: an unsigned set decides
      // only between values without their top bit.
      {"GT uint (negative, zero)", O::IrSetGTUint, 1, 3, false, 0},
      {"GT uint (positive, zero)", O::IrSetGTUint, 6, 3, true, 0xFFFFFFFFu},
  };
  // The results the moves read are existing literals.
  Defined(1.0f, 1.0f, 1.0f, 1.0f);
  NumberRep ones;
  ones.u = 0xFFFFFFFFu;
  Defined(ones.f, ones.f, ones.f, ones.f);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, 2);
    KeyedValue* v = Record(i);
    KeyAll(v, 1, Unknown(200 + static_cast<int32_t>(t.sign1), t.sign1));
    KeyAll(v, 2, Unknown(300 + static_cast<int32_t>(t.sign2), t.sign2));
    EXPECT_EQ(Fire([&] { return v->SetToMov(); }), t.fires);
    if (!t.fires) {
      EXPECT_EQ(Op(i), static_cast<uint32_t>(t.op));
      continue;
    }
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    ASSERT_NE(v->definitions[1], nullptr);
    EXPECT_EQ(GetKonst(v->definitions[1], i->GetOperand(1)->swizzle[0]).value, t.result);
  }
}

TEST_F(SetSelectRules, AKnownIntegerMinimumIsNoZero) {
  // 0x80000000 compared equal with 0 as integers: false (as a float it
  // would read as -0.0, which equals zero).
  Defined(0.0f, 0.0f, 0.0f, 0.0f);
  IRInst* i = Make(O::IrSetEInt, 2);
  KeyedValue* v = Record(i);
  KeyAll(v, 1, K(0x80000000u));
  KeyAll(v, 2, Unknown(303, 3));
  ASSERT_TRUE(Fire([&] { return v->SetToMov(); }));
  EXPECT_EQ(GetKonst(v->definitions[1], i->GetOperand(1)->swizzle[0]).value, 0u);
}

TEST_F(SetSelectRules, SetsOfAValueWithItself) {
  struct Case {
    const char* name;
    O::Op op;
    bool ieee;
    bool fires;
    uint32_t result;
  } cases[] = {
      {"E float", O::IrSetEFloat, false, true, Bits(1.0f)},
      {"NE int", O::IrSetNEInt, false, true, 0u},
      {"GE int", O::IrSetGEInt, false, true, 0xFFFFFFFFu},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, 2);
    KeyedValue* v = Record(i);
    KeyAll(v, 1, 20);
    KeyAll(v, 2, 20);
    ASSERT_EQ(Fire([&] { return v->SetXXToMov(); }), t.fires);
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(LiteralRead(i, 1, 0), t.result);
  }
  // Under IEEE math a float set is left to folding: the hook does not call
  // the rules.
  UseIEEETarget();
  IRInst* i = Make(O::IrSetEFloat, 2);
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 20);
  KeyAll(v, 2, 20);
  NumberRep n[4];
  for (NumberRep& x : n) x.u = kNoNumber;
  int code = -1;
  ASSERT_FALSE(Run([&] { code = compiler->Lookup(O::IrSetEFloat)->Simplify(v, n, compiler); }).jumped);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrSetEFloat));
}

TEST_F(SetSelectRules, SelectsBySignOfTheCondition) {
  // Known positive in x, negative in y: no all-channel move; per channel x
  // records operand 2's number and y operand 3's.
  IRInst* i = Make(O::IrCndGEFloat, 3);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(2.0f), KF(-2.0f), KF(2.0f), KF(2.0f)});
  KeyAll(v, 2, KF(5.0f));
  KeyAll(v, 3, KF(7.0f));
  EXPECT_FALSE(Fire([&] { return v->CndToMov(-1); }));
  EXPECT_TRUE(Fire([&] { return v->CndToMov(0); }));
  EXPECT_TRUE(Fire([&] { return v->CndToMov(1); }));
  EXPECT_EQ(KnownBits(v, 0), Bits(5.0f));
  EXPECT_EQ(KnownBits(v, 1), Bits(7.0f));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrCndGEFloat));
  // Positive everywhere: a move of operand 2.
  Key(v, 1, {KF(2.0f), KF(3.0f), KF(2.0f), KF(2.0f)});
  ASSERT_TRUE(Fire([&] { return v->CndToMov(-1); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(i->GetOperand(1)->reg, r[2]);
}

TEST_F(SetSelectRules, SelectsOfAValueAndItsNegation) {
  struct Case {
    const char* name;
    O::Op op;
    bool n1, n2, n3;
    bool fires;
    bool negAfter;
  } cases[] = {
      {"cnd_ge(x, x, -x)", O::IrCndGEFloat, false, false, true, true, false},
      {"cnd_ge(-x, -x, x)", O::IrCndGEFloat, true, true, false, true, false},
      {"cnd_gt(-x, x, -x)", O::IrCndGTFloat, true, false, true, true, true},
      {"cnd_e(x, x, -x)", O::IrCndEFloat, false, false, true, false, false},
      {"cnd_ge(x, -x, x)", O::IrCndGEFloat, false, true, false, false, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, 3);
    i->SetOperandWithVReg(2, r[1]);
    i->SetOperandWithVReg(3, r[1]);
    i->GetOperand(1)->CopyFlag(kOperandNegate, t.n1);
    i->GetOperand(2)->CopyFlag(kOperandNegate, t.n2);
    i->GetOperand(3)->CopyFlag(kOperandNegate, t.n3);
    KeyedValue* v = Record(i);
    for (int k = 1; k <= 3; ++k) KeyAll(v, k, 20);
    EXPECT_EQ(Fire([&] { return v->CndXXXToMovWithAbs(); }), t.fires);
    if (!t.fires) continue;
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_TRUE(Abs(i, 1));
    EXPECT_EQ(Negated(i, 1), t.negAfter);
  }
  // Operands 2 and 3 the same value but one negated: no move of operand 2.
  IRInst* j = Make(O::IrCndGEFloat, 3);
  j->GetOperand(3)->flags |= kOperandNegate;
  KeyedValue* w = Record(j);
  for (int k = 1; k <= 3; ++k) KeyAll(w, k, 20 + (k == 1));
  EXPECT_FALSE(Fire([&] { return w->CndXXToMov(); }));
  j->GetOperand(3)->flags &= ~kOperandNegate;
  EXPECT_TRUE(Fire([&] { return w->CndXXToMov(); }));
}

}  // namespace
