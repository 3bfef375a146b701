// Multiplications and multiply-adds by zero, by plus or minus one, by powers
// of two and by known factors: which patterns fire and what the instruction
// becomes; the factor chains of integer multiplies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

// Both zeros are kept as bit patterns because they compare equal as floats; only the sign bit
// tells them apart, and several checks below depend on it.
constexpr uint32_t kPos0 = 0x00000000u;
constexpr uint32_t kNeg0 = 0x80000000u;

// Shared base for the multiply and multiply-add tests. Product builds one instruction with chosen
// value numbers, a test passes a rule on it to Fire, and the checks then read the instruction that
// was handed back through the out pointer.
struct MultiplyRules : RuleFixture {
  // op(r1, r2) with operand 1 unknown and operand 2 known per channel.
  KeyedValue* Product(O::Op op, std::array<uint32_t, 4> second, IRInst** out, int inputs = 2) {
    // The rules are driven by the value numbers recorded here, so no defining instructions are
    // needed: the plain number 20 stands for a value without a known constant, while K(bits) gives
    // a channel of operand 2 a known one.
    IRInst* i = Make(op, inputs);
    KeyedValue* v = Record(i);
    KeyAll(v, 1, 20);
    Key(v, 2, {K(second[0]), K(second[1]), K(second[2]), K(second[3])});
    // The addend gets a number different from operand 1's, so the two are not taken for the same
    // value.
    if (inputs == 3) KeyAll(v, 3, 30);
    *out = i;
    return v;
  }
  // Runs a rule under Run and returns its answer. The answer travels through a captured local
  // because Run returns its own outcome object.
  template <class F>
  bool Fire(F&& rule) {
    bool fired = false;
    // A non-fatal check is required here: the ASSERT macros return without a value and do not
    // compile in a function returning bool.
    EXPECT_FALSE(Run([&] { fired = rule(); }).jumped);
    return fired;
  }
};

TEST_F(MultiplyRules, ZeroFactors) {
  struct Case {
    const char* name;
    // Bit patterns in channel order x, y, z, w.
    std::array<uint32_t, 4> factor;
    // The whole-instruction rule wants the same bits in the four channels, so a mix of +0.0 and
    // -0.0 does not fire although both are zero.
    bool fires;
  } cases[] = {
      {"+0.0", {kPos0, kPos0, kPos0, kPos0}, true},
      {"-0.0", {kNeg0, kNeg0, kNeg0, kNeg0}, true},
      {"+0.0 in x, -0.0 in y", {kPos0, kNeg0, kPos0, kPos0}, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = nullptr;
    KeyedValue* v = Product(O::IrMulFloat, t.factor, &i);
    EXPECT_EQ(Fire([&] { return v->MulZeroToMov(); }), t.fires);
    // Checked in both directions: a rule that returns false must also have left the opcode alone.
    EXPECT_EQ(Op(i), static_cast<uint32_t>(t.fires ? O::IrMovFloat : O::IrMulFloat));
    // +0.0 whatever the sign of the zero.
    if (t.fires) {
      // In the -0.0 row the factor was 0x80000000 but the move must read 0x00000000. Comparing
      // bits is what makes this visible.
      for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(i, 1, c), kPos0);
    }
  }
  // Per channel without splitting: the zero that matched is recorded.
  IRInst* i = nullptr;
  // The 2.0 in x rules out the whole-instruction form, so only channel 1 is asked about. Unlike
  // the move above, which reads +0.0, the recorded value keeps the sign of the matched zero.
  KeyedValue* v = Product(O::IrMulFloat, {Bits(2.0f), kNeg0, kPos0, kPos0}, &i);
  EXPECT_TRUE(Fire([&] { return v->MulZeroToMovS(1); }));
  EXPECT_EQ(KnownBits(v, 1), kNeg0);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMulFloat));
}

TEST_F(MultiplyRules, PlusAndMinusOne) {
  struct Case {
    const char* name;
    uint32_t factor;
    bool firstNegated;
    // Multiplying by -1 flips the negate already on the operand: a plain x ends up negated, and -x
    // * -1 ends up as plain x.
    bool negatedAfter;
  } cases[] = {
      {"x * 1", Bits(1.0f), false, false},
      {"x * -1", Bits(-1.0f), false, true},
      {"-x * -1", Bits(-1.0f), true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = nullptr;
    KeyedValue* v = Product(O::IrMulFloat, {t.factor, t.factor, t.factor, t.factor}, &i);
    // The negate is set on the operand after its value numbers were recorded, so the rule has to
    // look at the flag as well as the keys.
    if (t.firstNegated) i->GetOperand(1)->flags |= kOperandNegate;
    ASSERT_TRUE(Fire([&] { return v->MulIdentityToMov(); }));
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
    EXPECT_EQ(Negated(i, 1), t.negatedAfter);
  }
  // -1.0 is not taken per channel; 1.0 records the other operand (unknown
  // here: nothing).
  IRInst* i = nullptr;
  KeyedValue* v = Product(O::IrMulFloat, {Bits(-1.0f), Bits(1.0f), 0, 0}, &i);
  EXPECT_FALSE(Fire([&] { return v->MulIdentityToMovS(0); }));
  EXPECT_TRUE(Fire([&] { return v->MulIdentityToMovS(1); }));
  // A true result does not promise a known number: operand 1 has number 20, which has no constant
  // behind it, so the slot stays null.
  EXPECT_EQ(v->knownNumbers[1], nullptr);
}

TEST_F(MultiplyRules, PowersOfTwoNeedALegalShift) {
  struct Case {
    float factor;
    bool firesHere;     // only shift 0 is legal
    // The shift is the exponent of the factor's magnitude: 8 = 2^3 gives 3, and -0.25 = -(2^-2)
    // gives -2 plus a negate. 16 would need 4, beyond the range, and 3 is no power of two. 99 lies
    // outside the range, so it cannot be mistaken for a real shift.
    int shiftAllowed;   // the shift with -3..3 allowed; 99 none
  } cases[] = {
      {1.0f, true, 0}, {-1.0f, true, 0}, {2.0f, false, 1}, {-0.25f, false, -2},
      {8.0f, false, 3}, {16.0f, false, 99}, {3.0f, false, 99},
  };
  // The restricted pass has to come first, since nothing in the loop turns the shifts off again
  // once they are allowed.
  for (bool allowed : {false, true}) {
    if (allowed) AllowSplitsAndShifts();
    for (const Case& t : cases) {
      SCOPED_TRACE(testing::Message() << t.factor << (allowed ? " shifts allowed" : ""));
      IRInst* i = nullptr;
      const uint32_t f = Bits(t.factor);
      KeyedValue* v = Product(O::IrMulFloat, {f, f, f, f}, &i);
      const bool fires = allowed ? t.shiftAllowed != 99 : t.firesHere;
      EXPECT_EQ(Fire([&] { return v->MulNToMovWithShift(); }), fires);
      // The remaining checks describe the rewritten move and would not hold for an untouched
      // multiply.
      if (!fires) continue;
      EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
      EXPECT_EQ(i->resultShift, allowed ? t.shiftAllowed : 0);
      // The sign travels in the operand's negate, because a shift can only scale the magnitude.
      EXPECT_EQ(Negated(i, 1), t.factor < 0);
    }
  }
}

TEST_F(MultiplyRules, IEEEProductsKeepTheirZeroFactors) {
  // Through the dispatcher: on an IEEE target a zero factor of the IEEE
  // multiply stays, while a factor of one still leaves a move.
  UseIEEETarget();
  IRInst* i = nullptr;
  KeyedValue* v = Product(O::IrMulIEEE, {kPos0, kPos0, kPos0, kPos0}, &i);
  ASSERT_FALSE(Run([&] { v->Transform(); }).jumped);
  // Under IEEE rules infinity or NaN times zero is NaN, so folding to zero would change results. A
  // factor of one has no such case, which is why the second product may become a move.
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMulIEEE));
  IRInst* j = nullptr;
  KeyedValue* w = Product(O::IrMulIEEE, {Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f)}, &j);
  ASSERT_FALSE(Run([&] { w->Transform(); }).jumped);
  EXPECT_EQ(Op(j), static_cast<uint32_t>(O::IrMovFloat));
}

TEST_F(MultiplyRules, NegatedFactorsCancel) {
  // No value numbers are keyed in this test; the negate flags are the whole input.
  IRInst* i = Make(O::IrMulFloat, 2);
  i->GetOperand(1)->flags |= kOperandNegate;
  i->GetOperand(2)->flags |= kOperandNegate;
  KeyedValue* v = Record(i);
  ASSERT_TRUE(Fire([&] { return v->SimplifyNegatesFromProducts(); }));
  EXPECT_FALSE(Negated(i, 1));
  EXPECT_FALSE(Negated(i, 2));
  // Only a positive count is required, so the test does not fix how many rebuilds one rewrite
  // takes.
  EXPECT_GT(v->rebuilds, 0);
  // One negate stays.
  IRInst* j = Make(O::IrMulFloat, 2);
  j->GetOperand(2)->flags |= kOperandNegate;
  KeyedValue* w = Record(j);
  // A single negate carries the sign of the product, and dropping it would flip the result.
  EXPECT_FALSE(Fire([&] { return w->SimplifyNegatesFromProducts(); }));
  EXPECT_TRUE(Negated(j, 2));
}

TEST_F(MultiplyRules, IntegerMultiplyByOne) {
  IRInst* i = nullptr;
  // These are integer ones, bit pattern 1, not the bits of 1.0f.
  KeyedValue* v = Product(O::IrMulLowInt, {1, 1, 1, 1}, &i);
  EXPECT_TRUE(Fire([&] { return v->MulLoOneToMov(); }));
  // The integer multiply turns into the same move opcode as the float one.
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  // 1 in x and 2 in y is not a move.
  IRInst* j = nullptr;
  KeyedValue* w = Product(O::IrMulLowInt, {1, 2, 1, 1}, &j);
  EXPECT_FALSE(Fire([&] { return w->MulLoOneToMov(); }));
}

TEST_F(MultiplyRules, ReciprocalsAreNotKnownYet) {
  // Without recorded reciprocal relations no product is 1.0.
  IRInst* i = Make(O::IrMulFloat, 2);
  KeyedValue* v = Record(i);
  // Two different numbers with no constants, so nothing says that one operand is the inverse of
  // the other.
  KeyAll(v, 1, 20);
  KeyAll(v, 2, 21);
  EXPECT_FALSE(Fire([&] { return v->MulInverseToMov(); }));
  EXPECT_FALSE(Fire([&] { return v->MulInverseToMovS(0); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMulFloat));
}

// t = B + K2, u = t * K1 as value numbering records them.
struct FactorChain : MultiplyRules {
  // Creates base (writes r[4]), then t (writes r[1]), then u, which multiplies t by k1, and fills
  // in by hand the records MulFactor reads. k1 is the factor and k2 the added constant. Passing
  // another producer changes only the opcode of t; the recorded relations stay the same.
  void Build(uint32_t k1, uint32_t k2, O::Op producer = O::IrAddInt) {
    base = Make(O::IrMovFloat, 1);
    base->SetOperandWithVReg(0, r[4]);
    t = Make(producer, 2);
    t->SetOperandWithVReg(0, r[1]);
    // The value data of t is fetched below with GetValueData, so this setup has to run first.
    ASSERT_FALSE(Run([&] { t->SetupForValueNumbering(compiler); }).jumped);
    u = Make(O::IrMulLowInt, 2);
    v = Record(u);
    // Links operand 1 of u to the instruction that defines it; after a successful rewrite this
    // slot must name base instead.
    v->definitions[1] = t;
    KeyAll(v, 1, 40);
    KeyAll(v, 2, K(k1));
    ValueData* tv = t->GetValueData(0);
    for (int c = 0; c < 4; ++c) {
      // Together these four fields say that channel c of t equals channel c of base plus k2.
      tv->result.offsetFlag[c] = 1;
      tv->result.offsetConst[c] = static_cast<int32_t>(k2);
      tv->result.baseChannel[c] = static_cast<uint32_t>(c);
      tv->result.baseInst[c] = base;
      // Placement new into arena memory: the arena owns the storage, so nothing here deletes the
      // record.
      auto* un = ::new (compiler->MakeAp(Compiler::kScratchArena)->Malloc(sizeof(UnknownNumber))) UnknownNumber{};
      un->factorFlag = 1;
      // The cast keeps the 32 bits and only changes how they are read, so 0xFFFFFFFF is stored as
      // -1.
      un->factorConst = static_cast<int32_t>(k1);
      un->baseInst = t;
      v->unknownNumbers[c] = un;
    }
  }
  // Set by Build and replaced on the next call, so a test that builds in a loop must fetch them
  // again after each call.
  IRInst* base = nullptr;
  IRInst* t = nullptr;
  IRInst* u = nullptr;
  KeyedValue* v = nullptr;
};

TEST_F(FactorChain, AFactorDistributesOverAnAddedConstant) {
  // With k1 = 4 and k2 = 3, (B + 3) * 4 becomes B * 4 + 12.
  Build(4, 3);
  ASSERT_TRUE(Fire([&] { return v->MulFactor(); }));
  // u = B * 4, then u = u + 12.
  EXPECT_EQ(Op(u), static_cast<uint32_t>(O::IrMulLowInt));
  EXPECT_EQ(u->GetOperand(1)->reg, r[4]);
  EXPECT_EQ(v->definitions[1], base);
  // The add has to come directly after u, since it both reads and overwrites u's destination r[0].
  IRInst* add = static_cast<IRInst*>(static_cast<DListNode*>(u->next));
  ASSERT_EQ(Op(add), static_cast<uint32_t>(O::IrAddInt));
  EXPECT_EQ(add->operands[0].reg, r[0]);
  EXPECT_EQ(add->GetOperand(1)->reg, r[0]);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(add, 2, c), 12u) << c;
}

TEST_F(FactorChain, AnInterpolatorLoadIsNoBase) {
  // Same constants and recorded relations as in the previous test; the opcode that produces t is
  // the only difference, so it alone must stop the rule.
  Build(4, 3, O::IrLoadInterp);
  EXPECT_FALSE(Fire([&] { return v->MulFactor(); }));
  EXPECT_EQ(u->GetOperand(1)->reg, r[1]);
}

// Products keep their low 32 bits, over extremes and generated pairs.
TEST_F(FactorChain, ProductsWrapAt32Bits) {
  // Low halves worked out: 0xFFFFFFFF squared leaves 1, 0x80000000 * 2 and 0x10000 * 0x10000 leave
  // 0, and 0x7FFFFFFF * 3 leaves 0x7FFFFFFD. A constant of zero still has to fire and still leaves
  // an add.
  std::vector<std::pair<uint32_t, uint32_t>> pairs = {
      {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000000u, 2u}, {0x7FFFFFFFu, 3u}, {0x10000u, 0x10000u}, {5u, 0u}};
  // The fixed seed yields the same pairs on each run, so a failure can be repeated.
  std::mt19937 gen(11);
  for (int n = 0; n < 30; ++n) pairs.push_back({gen(), gen()});
  for (auto [k1, k2] : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << k1 << " * " << k2);
    Build(k1, k2);
    ASSERT_TRUE(Fire([&] { return v->MulFactor(); }));
    IRInst* add = static_cast<IRInst*>(static_cast<DListNode*>(u->next));
    // Both sides are widened before multiplying, so the expected value comes from the full 64-bit
    // product.
    EXPECT_EQ(LiteralRead(add, 2, 0), static_cast<uint32_t>((uint64_t{k1} * uint64_t{k2}) & 0xFFFFFFFFu));
  }
}

using MultiplyAddRules = MultiplyRules;

TEST_F(MultiplyAddRules, ZeroFactorsAddendsAndUnitFactors) {
  // a * 0 + c: a move of c.
  IRInst* i = nullptr;
  KeyedValue* v = Product(O::IrMulAddFloat, {kPos0, kPos0, kPos0, kPos0}, &i, 3);
  ASSERT_TRUE(Fire([&] { return v->MadZeroToMov(); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  // The addend was operand 3 and has to move down to operand 1, the only source of a move.
  EXPECT_EQ(i->GetOperand(1)->reg, r[3]);

  // a * b + (-0.0): the multiplication of the opcode's kind.
  for (O::Op op : {O::IrMulAddFloat, O::IrMulAddIEEE}) {
    IRInst* j = Make(op, 3);
    KeyedValue* w = Record(j);
    KeyAll(w, 1, 20);
    KeyAll(w, 2, 21);
    // -0.0 is the exact neutral addend: x + (-0.0) is x for either zero, whereas -0.0 + (+0.0)
    // would give +0.0.
    KeyAll(w, 3, K(kNeg0));
    ASSERT_TRUE(Fire([&] { return w->MadIdentityToMul(); }));
    EXPECT_EQ(Op(j), static_cast<uint32_t>(op == O::IrMulAddIEEE ? O::IrMulIEEE : O::IrMulFloat));
    EXPECT_EQ(j->GetOperand(1)->reg, r[1]);
    EXPECT_EQ(j->GetOperand(2)->reg, r[2]);
  }

  // (-1) * b + c gives -b + c; (-1) * (-b) + c gives b + c.
  for (bool bNegated : {false, true}) {
    IRInst* j = Make(O::IrMulAddFloat, 3);
    if (bNegated) j->GetOperand(2)->flags |= kOperandNegate;
    KeyedValue* w = Record(j);
    KeyAll(w, 1, KF(-1.0f));
    KeyAll(w, 2, 21);
    KeyAll(w, 3, 22);
    ASSERT_TRUE(Fire([&] { return w->MadIdentityToAdd(); }));
    EXPECT_EQ(Op(j), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(j->GetOperand(1)->reg, r[2]);
    // The factor -1 toggles b's own negate, so the add shows the opposite of what b started with.
    EXPECT_EQ(Negated(j, 1), !bNegated);
    EXPECT_EQ(j->GetOperand(2)->reg, r[3]);
  }
}

TEST_F(MultiplyAddRules, KnownFactorsNeedAnExistingProduct) {
  struct Case {
    const char* name;
    // Zero doubles as the marker for defining no literal in this row.
    float literal;  // the literal the program defines; 0 none
    bool fires;
    bool negated;
  } cases[] = {
      {"6.0 exists", 6.0f, true, false},
      {"-6.0 exists", -6.0f, true, true},
      {"no literal", 0.0f, false, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // A fresh shader per row, or a 6.0 left by an earlier row could satisfy the row that expects
    // no literal.
    NewShader(1);
    b = AddBlock();
    ASSERT_FALSE(Run([&] {
      // The registers are looked up again because those in r came from the previous shader's
      // table.
      for (int n = 0; n < 6; ++n) r[n] = table()->FindOrCreate(O::kRegR, 10 + n, 0);
    }).jumped);
    IRInst* lit = t.literal != 0.0f ? Defined(t.literal, t.literal, t.literal, t.literal) : nullptr;
    IRInst* i = Make(O::IrMulAddFloat, 3);
    KeyedValue* v = Record(i);
    // 2.0 * 3.0 = 6.0 is the product the rule looks for. A literal of -6.0 serves too, read
    // through a negate.
    KeyAll(v, 1, KF(2.0f));
    KeyAll(v, 2, KF(3.0f));
    KeyAll(v, 3, 30);
    EXPECT_EQ(Fire([&] { return v->MadToAdd(); }), t.fires);
    if (!t.fires) {
      EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMulAddFloat));
      continue;
    }
    EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrAddFloat));
    // The add reads the register the literal already writes; no new literal is made for the
    // product.
    EXPECT_EQ(i->GetOperand(1)->reg, lit->operands[0].reg);
    EXPECT_EQ(Negated(i, 1), t.negated);
    EXPECT_EQ(i->GetOperand(2)->reg, r[3]);
    EXPECT_EQ(v->definitions[1], lit);
  }
  // Factors known only in some channels: nothing.
  IRInst* i = Make(O::IrMulAddFloat, 3);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(2.0f), KF(2.0f), 20, KF(2.0f)});
  KeyAll(v, 2, KF(3.0f));
  EXPECT_FALSE(Fire([&] { return v->MadToAdd(); }));
}

// The products are single-precision and bit-exact, rounding included.
TEST_F(MultiplyAddRules, ProductsAreSinglePrecision) {
  // Beyond ordinary rounding, 1e30 * 1e10 overflows to infinity, 1e-30 * 1e-20 and half the
  // smallest denormal round to zero, -0.0 * 5 keeps its sign, and 16777217 is itself rounded to
  // 2^24 as a float.
  std::vector<std::pair<float, float>> pairs = {
      {1.0f / 3.0f, 3.0f}, {1e30f, 1e10f}, {1e-30f, 1e-20f}, {-0.0f, 5.0f}, {0.1f, 0.2f},
      {std::numeric_limits<float>::denorm_min(), 0.5f}, {16777217.0f, 1.0000001f}};
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
  for (int n = 0; n < 30; ++n) pairs.push_back({d(gen), d(gen)});
  for (auto [a, c] : pairs) {
    // The reference: the product rounded to single precision.
    const volatile float product = a * c;
    // Reading the volatile back gives a value stored as a float, without extra precision that an
    // expression might carry.
    const float p = product;
    SCOPED_TRACE(testing::Message() << a << " * " << c);
    NewShader(1);
    b = AddBlock();
    ASSERT_FALSE(Run([&] {
      for (int n = 0; n < 6; ++n) r[n] = table()->FindOrCreate(O::kRegR, 10 + n, 0);
    }).jumped);
    if (std::isnan(p)) continue;
    // The expected product is planted as a literal beforehand, so the rule can only fire if its
    // own product matches it.
    IRInst* lit = Defined(p, p, p, p);
    ASSERT_NE(lit, nullptr);
    IRInst* i = Make(O::IrMulAddFloat, 3);
    KeyedValue* v = Record(i);
    KeyAll(v, 1, KF(a));
    KeyAll(v, 2, KF(c));
    KeyAll(v, 3, 30);
    bool fired = false;
    // Run is called directly rather than through Fire so that the jump code can be printed and the
    // test stops at once.
    const auto run = Run([&] { fired = v->MadToAdd(); });
    ASSERT_FALSE(run.jumped) << run.code;
    ASSERT_TRUE(fired);
    EXPECT_EQ(v->definitions[1], lit);
    // Found as it stands unless the program's literal reads as its negation.
    const uint32_t read = GetKonst(lit, i->GetOperand(1)->swizzle[0]).value;
    // Flipping the sign bit undoes the operand's negate: a literal read as 0x80000000 through a
    // negate stands for +0.0.
    EXPECT_EQ(read ^ (Negated(i, 1) ? 0x80000000u : 0u), Bits(p));
  }
}

TEST_F(MultiplyAddRules, OnThisTargetPerChannelFormsNeverSplit) {
  IRInst* i = Make(O::IrMulAddFloat, 3);
  KeyedValue* v = Record(i);
  // Channel x offers both a unit factor and a zero addend, yet the two per-channel forms must
  // decline; this test does not call AllowSplitsAndShifts.
  Key(v, 1, {KF(1.0f), 20, 20, 20});
  Key(v, 2, {21, 21, 21, 21});
  Key(v, 3, {K(kPos0), KF(4.0f), 22, 22});
  EXPECT_FALSE(Fire([&] { return v->MadIdentityToAddS(0); }));
  EXPECT_FALSE(Fire([&] { return v->MadIdentityToMulS(0); }));
  // a is 0.0 in y: c's known 4.0 is recorded.
  Key(v, 1, {KF(1.0f), K(kPos0), 20, 20});
  EXPECT_TRUE(Fire([&] { return v->MadZeroToMovS(1); }));
  // 0 * b + 4 is 4 in channel y, whatever b is.
  EXPECT_EQ(KnownBits(v, 1), Bits(4.0f));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMulAddFloat));
}

TEST_F(MultiplyAddRules, TheUnselectedRebuilds) {
  // a * 2 + c with shifts allowed: a shifted move into a temporary and an
  // add of it and c after it into the old destination.
  AllowSplitsAndShifts();
  IRInst* i = Make(O::IrMulAddFloat, 3);
  // Clamping belongs to the final sum. Left on the move it would cut the product before c is
  // added, so it has to pass to the add.
  i->clamp = true;
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 20);
  // -2 splits into a shift of 1 and a negate on the source.
  KeyAll(v, 2, KF(-2.0f));
  KeyAll(v, 3, 30);
  ASSERT_TRUE(Fire([&] { return v->MadNToMovWithShiftAndAdd(); }));
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(i->resultShift, 1);
  EXPECT_TRUE(Negated(i, 1));
  EXPECT_FALSE(i->clamp);
  // r[0] now belongs to the add, so the move needs a destination of its own.
  EXPECT_NE(i->operands[0].reg, r[0]);
  IRInst* add = static_cast<IRInst*>(static_cast<DListNode*>(i->next));
  ASSERT_EQ(Op(add), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(add->operands[0].reg, r[0]);
  EXPECT_TRUE(add->clamp);
  EXPECT_EQ(add->GetOperand(1)->reg, i->operands[0].reg);
  EXPECT_EQ(add->GetOperand(2)->reg, r[3]);

  // Any multiply-add as a product into a temporary and an add.
  IRInst* j = Make(O::IrMulAddFloat, 3);
  // The result shift scales the sum, 2 * (a * b + c), so it has to leave the product and go to the
  // add.
  j->resultShift = 1;
  KeyedValue* w = Record(j);
  ASSERT_TRUE(Fire([&] { return w->ConvertMadToMulAndAdd(); }));
  EXPECT_EQ(Op(j), static_cast<uint32_t>(O::IrMulFloat));
  EXPECT_EQ(j->resultShift, 0);
  IRInst* add2 = static_cast<IRInst*>(static_cast<DListNode*>(j->next));
  ASSERT_EQ(Op(add2), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(add2->resultShift, 1);
  EXPECT_EQ(add2->operands[0].reg, r[0]);
  EXPECT_EQ(add2->GetOperand(1)->reg, j->operands[0].reg);

  // One channel's known product, split out.
  NewShader(1);
  b = AddBlock();
  ASSERT_FALSE(Run([&] {
    for (int n = 0; n < 6; ++n) r[n] = table()->FindOrCreate(O::kRegR, 10 + n, 0);
  }).jumped);
  IRInst* lit = Defined(6.0f, 6.0f, 6.0f, 6.0f);
  IRInst* k = Make(O::IrMulAddFloat, 3);
  KeyedValue* x = Record(k);
  // Only y has constants in both factors, 2 and 3, so channel 1 is the one whose product matches
  // the 6.0 literal.
  Key(x, 1, {20, KF(2.0f), 20, 20});
  Key(x, 2, {21, KF(3.0f), 21, 21});
  KeyAll(x, 3, 30);
  ASSERT_TRUE(Fire([&] { return x->MadToAddS(1); }));
  // The original instruction itself ends up as the add, and it reads the product from the
  // literal's register.
  EXPECT_EQ(Op(k), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(k->GetOperand(1)->reg, lit->operands[0].reg);
}

}  // namespace
