// Dot products with constant unit or power-of-two vectors, and maxima and
// minima decided by signs, equal operands and an operand with its negation.
#include <gtest/gtest.h>

#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

// Instructions are built by hand, the channels of their operands are given value numbers, one
// rewrite rule is called on the resulting KeyedValue, and the opcode, registers, swizzles and
// modifiers it left are compared with what was expected. Record makes the keyed record, Key and
// KeyAll fill it, and only then may the rule run, inside Fire, which tells whether it applied.
// Plain numbers such as 20 or 31 stand for unknown values, while those from K and KF name known
// constants. MinMaxRules extends DotRules with unknown values that carry a sign.
constexpr uint32_t kPos0 = 0x00000000u;
// As floats the two zeros compare equal, so constants are passed as raw bits to keep -0.0 apart
// from +0.0.
constexpr uint32_t kNeg0 = 0x80000000u;

struct DotRules : RuleFixture {
  template <class F>
  bool Fire(F&& f) {
    // Stays false if the rule jumps out before it returns, so the caller sees a rule that did not
    // apply besides the failed expectation on jumped.
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = f(); }).jumped);
    return fired;
  }
  // dot(a, constant) with a unknown.
  KeyedValue* Dot(O::Op op, std::array<uint32_t, 4> constant, IRInst** out, int constantOperand = 2) {
    IRInst* i = Make(op, 2);
    KeyedValue* v = Record(i);
    // 3 - constantOperand is the other operand of the pair: 3 - 2 = 1 and 3 - 1 = 2.
    KeyAll(v, 3 - constantOperand, 20);
    Key(v, constantOperand, {K(constant[0]), K(constant[1]), K(constant[2]), K(constant[3])});
    *out = i;
    return v;
  }
};

TEST_F(DotRules, AScaledUnitVectorPicksAChannel) {
  struct Case {
    const char* name;
    std::array<uint32_t, 4> constant;
    bool shifts;  // shifts -3..3 allowed
    bool fires;
    // The expected resultShift is a power of two, so 2.0 = 2^1 gives 1.
    int shift;
  } cases[] = {
      {"(0, 1, 0)", {kPos0, Bits(1.0f), kPos0, 0}, false, true, 0},
      {"(0, 2, 0) here", {kPos0, Bits(2.0f), kPos0, 0}, false, false, 0},
      {"(0, 2, 0) with shifts", {kPos0, Bits(2.0f), kPos0, 0}, true, true, 1},
      {"(0, -2, 0)", {kPos0, Bits(-2.0f), kPos0, 0}, true, false, 0},
      {"(-0.0, 1, 0)", {kNeg0, Bits(1.0f), kPos0, 0}, true, false, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Nothing in this loop takes the permission back, so the cases that need shifts refused have
    // to stand before those that allow them.
    if (t.shifts) AllowSplitsAndShifts();
    IRInst* i = nullptr;
    KeyedValue* v = Dot(O::IrDot3, t.constant, &i);
    i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);  // a read as wzyx
    // With shifts allowed, 2.0 passes as a unit vector times 2^1. The negative factor -2.0 is
    // still refused, and so is -0.0 in a channel that has to be zero.
    EXPECT_EQ(Fire([&] { return v->Dp3ToMov(); }), t.fires);
    if (!t.fires) {
      EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrDot3));
      continue;
    }
    // Channel y of the dot product reads a.z through wzyx.
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
    EXPECT_EQ(i->GetOperand(1)->swizzle, ScalarSwizzle[2]);
    EXPECT_EQ(i->resultShift, t.shift);
  }
}

TEST_F(DotRules, FourComponentUnitVectorsAndZeroW) {
  // dp4((0, 0, 1, 0), b): b.z.
  IRInst* i = nullptr;
  // The constant sits in operand 1 this time, so the move has to read operand 2 and its register
  // r[2].
  KeyedValue* v = Dot(O::IrDot4, {kPos0, kPos0, Bits(1.0f), kPos0}, &i, 1);
  ASSERT_TRUE(Fire([&] { return v->Dp4ToMov(); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(i->GetOperand(1)->reg, r[2]);
  EXPECT_EQ(i->GetOperand(1)->swizzle, ScalarSwizzle[2]);
  // (0.5, 0, 0, 0) is no unit vector.
  IRInst* j = nullptr;
  KeyedValue* w = Dot(O::IrDot4, {Bits(0.5f), kPos0, kPos0, kPos0}, &j);
  EXPECT_FALSE(Fire([&] { return w->Dp4ToMov(); }));
  // b.w = +0.0 with a.w unknown: a three-component product.
  IRInst* k = Make(O::IrDot4, 2);
  KeyedValue* x = Record(k);
  // Four different numbers keep the channels of a unrelated, which leaves b.w as the one known
  // channel.
  Key(x, 1, {20, 21, 22, 23});
  Key(x, 2, {30, 31, 32, K(kPos0)});
  ASSERT_TRUE(Fire([&] { return x->Dp4ToDp3(); }));
  EXPECT_EQ(Op(k), static_cast<uint32_t>(O::IrDot3));
  EXPECT_EQ(k->GetOperand(2)->reg, r[2]);
  Key(x, 2, {30, 31, 32, K(kNeg0)});
  // The rule that fired has replaced opInfo, so the four-component entry is put back. Otherwise
  // the second call would start from a dp3 and its refusal would say nothing about -0.0.
  k->opInfo = compiler->Lookup(O::IrDot4);
  EXPECT_FALSE(Fire([&] { return x->Dp4ToDp3(); }));
}

TEST_F(DotRules, AVectorOfOnePowerOfTwoBecomesOnesAndAShift) {
  AllowSplitsAndShifts();
  IRInst* i = nullptr;
  const uint32_t m4 = Bits(-4.0f);
  // -4.0 is -(2^2): the sign moves to a as a negation, the 2 becomes the result shift and ones
  // remain, since dot(a, -4) = 4 * dot(-a, 1).
  KeyedValue* v = Dot(O::IrDot4, {m4, m4, m4, m4}, &i);
  ASSERT_TRUE(Fire([&] { return v->DpToDpShift(); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrDot4));
  EXPECT_EQ(i->resultShift, 2);
  EXPECT_TRUE(Negated(i, 1));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(i, 2, c), Bits(1.0f)) << c;
  // Ones already: nothing to do.
  IRInst* j = nullptr;
  const uint32_t one = Bits(1.0f);
  KeyedValue* w = Dot(O::IrDot4, {one, one, one, one}, &j);
  // Ones are also what the rule leaves behind, so a refusal here means that it does not fire again
  // on its own result.
  EXPECT_FALSE(Fire([&] { return w->DpToDpShift(); }));
}

TEST_F(DotRules, OnesBecomeTwoAdds) {
  IRInst* i = nullptr;
  const uint32_t m1 = Bits(-1.0f);
  KeyedValue* v = Dot(O::IrDot4, {m1, m1, m1, m1}, &i);
  ASSERT_TRUE(Fire([&] { return v->DpToAdds(); }));
  // T.xy = (-a.x, -a.y) + (-a.z, -a.w); dest = T.x + T.y.
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrAddFloat));
  // In a destination 0 marks a written channel and 1 an untouched one, so this writes x and y. In
  // a source 4 selects nothing.
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
  EXPECT_EQ(i->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(i->GetOperand(2)->swizzle, SwizzleOrMaskInfo(2, 3, 4, 4));
  EXPECT_TRUE(Negated(i, 1));
  EXPECT_TRUE(Negated(i, 2));
  // The instruction itself turned into the first add, and the second one must follow it directly
  // because it reads the temporary. With a = (1, 2, 3, 4) the temporary is (-4, -6) and the final
  // sum is -10.
  IRInst* add = static_cast<IRInst*>(static_cast<DListNode*>(i->next));
  ASSERT_EQ(Op(add), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(add->operands[0].reg, r[0]);
  EXPECT_EQ(add->GetOperand(1)->reg, i->operands[0].reg);
  EXPECT_EQ(add->GetOperand(1)->swizzle, ScalarSwizzle[0]);
  EXPECT_EQ(add->GetOperand(2)->swizzle, ScalarSwizzle[1]);
}

struct MinMaxRules : DotRules {
  // An unknown value number whose record has the sign.
  int32_t Unknown(int32_t vn, uint32_t sign) {
    EXPECT_FALSE(Run([&] { compiler->FindOrCreateUnknownVN(vn)->sign = sign; }).jumped);
    return vn;
  }
};

TEST_F(MinMaxRules, SignsDecideWhichOperandIsLarger) {
  struct Case {
    const char* name;
    O::Op op;
    uint32_t xSign;
    bool abs;
    // A selector for the constant: 0 gives operand 2 the value 2.0 and 1 gives it +0.0.
    int32_t second;  // operand 2's value number
    // Otherwise the operand, 1 or 2, whose register the move must read.
    int moveOf;      // 0 unchanged
  } cases[] = {
      {"max(negative, 2.0)", O::IrMaxFloat, 1, false, 0, 2},
      {"min(negative, 2.0)", O::IrMinFloat, 1, false, 0, 1},
      {"max(unknown sign, 0.0)", O::IrMaxFloat, 0, false, 1, 0},
      {"max(|unknown|, 0.0)", O::IrMaxFloat, 0, true, 1, 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, 2);
    // |x| is at least 0 whatever the sign of x, so max(|x|, 0.0) can be decided although nothing
    // is known about x.
    if (t.abs) i->GetOperand(1)->flags |= kOperandAbs;
    KeyedValue* v = Record(i);
    // The number depends on the sign, 100 for unknown and 101 for negative, so a sign recorded by
    // one case does not spill into a case with the other sign.
    KeyAll(v, 1, Unknown(100 + static_cast<int32_t>(t.xSign), t.xSign));
    KeyAll(v, 2, t.second == 0 ? KF(2.0f) : K(kPos0));
    const bool fired = Fire([&] { return t.op == O::IrMaxFloat ? v->MaxToMov() : v->MinToMov(); });
    EXPECT_EQ(fired, t.moveOf != 0);
    EXPECT_EQ(Op(i), static_cast<uint32_t>(t.moveOf != 0 ? O::IrMovFloat : t.op));
    if (t.moveOf != 0) {
      EXPECT_EQ(i->GetOperand(1)->reg, r[t.moveOf]);
    }
  }
  // Channels that want different operands: nothing.
  IRInst* i = Make(O::IrMaxFloat, 2);
  KeyedValue* v = Record(i);
  // Against 0.0, channel y wants operand 2 because -1.0 is smaller, while the others want operand
  // 1. One move reads one register, so it cannot serve both.
  Key(v, 1, {KF(1.0f), KF(-1.0f), KF(1.0f), KF(1.0f)});
  KeyAll(v, 2, K(kPos0));
  EXPECT_FALSE(Fire([&] { return v->MaxToMov(); }));
}

TEST_F(MinMaxRules, AnOperandAndItsNegation) {
  struct Case {
    const char* name;
    bool isMax;
    // 0, 1 and 2 are codes for -3.0, 2.0 and -2.0, which the loop below translates. 20 stays as it
    // is, an unknown number.
    std::array<int32_t, 4> key;  // operand 1's value numbers; operand 2 is -operand 1
    bool absAfter, negAfter;
  } cases[] = {
      {"max(a, -a), a = -3.0", true, {0, 0, 0, 0}, false, true},
      {"max(x, -x), x unknown", true, {20, 20, 20, 20}, true, false},
      {"min(x, -x), x unknown", false, {20, 20, 20, 20}, true, true},
      {"max(x, -x), x = 2.0 and -2.0", true, {1, 2, 1, 1}, true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The min case uses a max instruction too; the rule learns the direction from its argument.
    IRInst* i = Make(O::IrMaxFloat, 2);
    i->SetOperandWithVReg(2, r[1]);
    i->GetOperand(2)->flags |= kOperandNegate;
    KeyedValue* v = Record(i);
    // Both read one register; known channels compare the held value.
    std::array<int32_t, 4> held = t.key, one = t.key, two = t.key;
    // held is the register's content, one is what operand 1 yields and two is what operand 2
    // yields after its negation. For a = -3.0 they are -3.0, -3.0 and 3.0.
    for (int c = 0; c < 4; ++c) {
      if (t.key[c] == 0) held[c] = KF(-3.0f), one[c] = KF(-3.0f), two[c] = KF(3.0f);
      if (t.key[c] == 1) held[c] = KF(2.0f), one[c] = KF(2.0f), two[c] = KF(-2.0f);
      if (t.key[c] == 2) held[c] = KF(-2.0f), one[c] = KF(-2.0f), two[c] = KF(2.0f);
    }
    IRInst* d = Held(held);
    v->definitions[1] = d;
    v->definitions[2] = d;
    Key(v, 1, one);
    Key(v, 2, two);
    ASSERT_TRUE(Fire([&] { return v->MaxMinXmXToMov(t.isMax); }));
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
    // max(x, -x) is |x| and min(x, -x) is -|x|. For a = -3.0 in all channels a plain negation
    // already gives 3.0, but a mix of 2.0 and -2.0 has no common sign and needs the absolute
    // value.
    EXPECT_EQ(Abs(i, 1), t.absAfter);
    EXPECT_EQ(Negated(i, 1), t.negAfter);
  }
}

TEST_F(MinMaxRules, EqualOperands) {
  IRInst* i = Make(O::IrMinFloat, 2);
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 20);
  KeyAll(v, 2, 20);
  ASSERT_TRUE(Fire([&] { return v->MinMaxXXToMov(); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  // min(x, |x|) stays.
  IRInst* j = Make(O::IrMinFloat, 2);
  // Both operands keep number 20, so the rule has to compare modifiers as well: for x = -1.0 they
  // yield -1.0 and 1.0.
  j->GetOperand(2)->flags |= kOperandAbs;
  KeyedValue* w = Record(j);
  KeyAll(w, 1, 20);
  KeyAll(w, 2, 20);
  EXPECT_FALSE(Fire([&] { return w->MinMaxXXToMov(); }));
  // Per channel on a negated x: true, nothing recorded.
  IRInst* k = Make(O::IrMaxFloat, 2);
  k->SetOperandWithVReg(2, r[1]);
  k->GetOperand(1)->flags |= kOperandNegate;
  k->GetOperand(2)->flags |= kOperandNegate;
  KeyedValue* x = Record(k);
  // The register holds -4.0 and both operands negate it, hence the 4.0 in the keys below.
  IRInst* d = Held({KF(-4.0f), KF(-4.0f), KF(-4.0f), KF(-4.0f)});
  x->definitions[1] = d;
  x->definitions[2] = d;
  KeyAll(x, 1, KF(4.0f));
  KeyAll(x, 2, KF(4.0f));
  EXPECT_TRUE(Fire([&] { return x->MinMaxXXToMovS(0); }));
  EXPECT_EQ(x->knownNumbers[0], nullptr);
}

}  // namespace
