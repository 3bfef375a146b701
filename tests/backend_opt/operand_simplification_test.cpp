// The read-only operand tests, and the operand simplifications value
// numbering runs around the rules: known indexes, swizzles, moves, clamps,
// modifiers, constant operands and constant export channels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "backend/opt/fold/fold.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

using OperandValue = RuleFixture;

// The key holds what each operand reads after its modifiers (2.0 and -2.0), while the definitions
// hold what the register contains. PairIsSameValue(0, 1, 2) is true only because it looks past the
// differing keys; MovSameValueS must still tell the two reads apart. In channel y the definitions
// agree on 20, so the last false comes from the 0 in the keys.
TEST_F(OperandValue, SameValueComparesTheRegistersValueBeforeModifiers) {
  // Both operands read x of one register that holds 2.0; one is negated.
  IRInst* i = Make(O::IrAddFloat, 2);
  i->SetOperandWithVReg(2, r[1]);
  i->GetOperand(2)->flags |= kOperandNegate;
  KeyedValue* v = Record(i);
  IRInst* held = Held({KF(2.0f), 20, 21, 22});
  v->definitions[1] = held;
  v->definitions[2] = held;
  Key(v, 1, {KF(2.0f), 0, 0, 0});
  Key(v, 2, {KF(-2.0f), 0, 0, 0});
  EXPECT_TRUE(v->PairIsSameValue(0, 1, 2));
  EXPECT_FALSE(v->MovSameValueS(1, 2, 0));
  // Channels holding no value number are never the same.
  EXPECT_FALSE(v->PairIsSameValue(1, 1, 2));
}

TEST_F(OperandValue, SharedValuesOverTheChannelsThatMatter) {
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  // Required x and w; x holds no number, so w is not compared.
  v->requiredChannels[1] = RequiredChannels(1, 0, 0, 1).bits;
  Key(v, 1, {0, 30, 31, 7});
  EXPECT_TRUE(v->ArgAllSameValue(1));
  // With x numbered, x and w are compared and 5 differs from 7. The next key makes both 7 and
  // passes although y and z still hold 30 and 31, since those channels are not required.
  Key(v, 1, {5, 30, 31, 7});
  EXPECT_FALSE(v->ArgAllSameValue(1));
  Key(v, 1, {7, 30, 31, 7});
  EXPECT_TRUE(v->ArgAllSameValue(1));

  // Writing nothing: no shared known value.
  IRInst* none = Make(O::IrAddFloat, 2, kNone);
  KeyedValue* w = Record(none);
  KeyAll(w, 1, KF(1.0f));
  EXPECT_EQ(w->ArgAllSameKnownValue(1), kNoNumber);
  // The key is the same as above but the mask writes channels, so the mask alone decides between
  // kNoNumber and the bits of 1.0.
  IRInst* all = Make(O::IrAddFloat, 2);
  KeyedValue* a = Record(all);
  KeyAll(a, 1, KF(1.0f));
  EXPECT_EQ(a->ArgAllSameKnownValue(1), Bits(1.0f));

  // The third operand of a two-channel dot product with add: z only.
  IRInst* dot = Make(O::IrDot2Add, 3);
  KeyedValue* d = Record(dot);
  // Four different numbers make the answer unambiguous: 3.0 can come from z alone. For operand 1
  // below, x and y agree on 1.0, and the differing z and w must not spoil the match.
  Key(d, 3, {KF(1.0f), KF(2.0f), KF(3.0f), KF(4.0f)});
  EXPECT_EQ(d->ArgCrossChannelAllSameKnownValue(3), Bits(3.0f));
  Key(d, 1, {KF(1.0f), KF(1.0f), KF(3.0f), KF(4.0f)});
  EXPECT_EQ(d->ArgCrossChannelAllSameKnownValue(1), Bits(1.0f));
}

TEST_F(OperandValue, TheChannelThatHoldsTheRequiredValue) {
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  // The producer writes x to w; y, z and w hold value 50.
  IRInst* producer = Held({49, 50, 50, 50});
  v->definitions[1] = producer;
  v->requiredChannels[1] = RequiredChannels(1, 1, 0, 0).bits;
  Key(v, 1, {50, 50, 0, 0});
  // The answer is a channel of the producer, not of the operand. Both required channels read 50,
  // which the producer holds first in y, hence 1. When the required channels disagree, as with 50
  // and 49 below, the answer is 4, one past the last channel.
  EXPECT_EQ(v->AllRequiredChannelsSameValue(1, v->Required(1)), 1);
  Key(v, 1, {50, 49, 0, 0});
  EXPECT_EQ(v->AllRequiredChannelsSameValue(1, v->Required(1)), 4);
}

struct OperandSimplification : RuleFixture {
  // A call that leaves Run by a jump never assigns fired, so it fails the expectation here and
  // also reports that nothing was simplified.
  template <class F>
  bool Fire(F&& f) {
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = f(); }).jumped);
    return fired;
  }
  // An add reading c[index] through the address register, whose index
  // projection holds the known number in its first source.
  IRInst* IndexedRead(uint32_t indexBits, int32_t offset, KeyedValue** out) {
    VRegInfo* set = nullptr;
    EXPECT_FALSE(Run([&] { set = table()->FindOrCreate(O::kRegCBI, 1, 0); }).jumped);
    IRInst* projection = Make(O::IrProjection, 1);
    projection->SetOperandWithVReg(0, set);
    // The constant part of the index travels on the projection, not on the add. The field is
    // unsigned, so a negative offset is stored in its wrapped form.
    projection->destRelOffset = static_cast<uint32_t>(offset);
    KeyedValue* x = Record(projection);
    KeyAll(x, 1, K(indexBits));
    // The projection is tied to the register in two ways: its record goes on the register's name
    // stack for block b, and the add's record below names it as the definition of operand 1.
    set->SSA_NameStackPush(b, x);
    IRInst* i = Make(O::IrAddFloat, 2);
    i->SetOperandWithVReg(1, set);
    KeyedValue* v = Record(i);
    v->definitions[1] = projection;
    *out = v;
    return i;
  }
};

// A known index turns the relative read into a plain kRegC read: 2.6 rounds down to 2, and 2 + 4
// gives register 6. An unusable index must fire as well: 3 + 254 = 257 is replaced by register 0
// instead of leaving the relative read in place.
TEST_F(OperandSimplification, AKnownIndexReadsTheRegisterDirectly) {
  struct Case {
    const char* name;
    uint32_t index;
    int32_t offset;
    int32_t number;
  } cases[] = {
      {"2.6 rounded down plus 4", Bits(2.6f), 4, 6},
      {"3 plus 254 is past the bound", Bits(3.0f), 254, 0},
      // A negative register, a NaN or a number beyond the int range names
      // no register: register 0, as past the bound.
      {"-1.0", Bits(-1.0f), 0, 0},
      {"NaN", 0x7FC00000u, 0, 0},
      {"3e9", Bits(3e9f), 0, 0},
      {"-infinity", 0xFF800000u, 5, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    KeyedValue* v = nullptr;
    IRInst* i = IndexedRead(t.index, t.offset, &v);
    ASSERT_TRUE(Fire([&] { return v->ReduceArg(); }));
    EXPECT_EQ(i->GetOperand(1)->regType, static_cast<uint32_t>(O::kRegC));
    ASSERT_NE(i->GetOperand(1)->reg, nullptr);
    EXPECT_EQ(i->GetOperand(1)->reg->number, t.number);
  }
}

// The index computation against reference arithmetic: the float rounded
// down (after +0.5, exactly, when rounding to nearest), plus the offset,
// inside [0, bound) or else 0.
TEST_F(OperandSimplification, KnownIndexesAgreeWithReferenceArithmetic) {
  // Working in double keeps the sum of any 32-bit index and offset exact, so offset 2147483647
  // plus index 200 is seen as too large instead of wrapping to a negative number.
  auto reference = [](uint32_t bits, bool integer, bool round, int64_t offset, int64_t bound) -> int64_t {
    double index;
    if (integer) {
      index = static_cast<double>(static_cast<int32_t>(bits));
    } else {
      float f;
      std::memcpy(&f, &bits, 4);
      // A NaN would fail both comparisons of the range test below and reach the cast to int64_t,
      // which is undefined for it.
      if (std::isnan(f) || std::isinf(f)) return 0;
      // For 255.9 and offset 0, rounding down gives register 255, while rounding to nearest gives
      // floor(256.4) = 256, which is out of range and becomes 0.
      index = std::floor(static_cast<double>(f) + (round ? 0.5 : 0.0));
    }
    const double sum = static_cast<double>(offset) + index;
    // The range is tested before the cast because a value such as 1e30 does not fit in int64_t.
    return sum < 0.0 || sum >= static_cast<double>(bound) ? 0 : static_cast<int64_t>(sum);
  };
  std::vector<uint32_t> values = {Bits(0.0f), Bits(-0.0f), Bits(0.5f), Bits(-0.5f), Bits(2.5f), Bits(255.9f),
                                  Bits(256.0f), Bits(-1.0f), 0x7FC00000u, 0x7F800000u, 0xFF800000u,
                                  Bits(2147483648.0f), Bits(-2147483648.0f), Bits(3e9f), Bits(1e30f),
                                  0x00000001u, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 200u};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(-300.0f, 600.0f);
  for (int n = 0; n < 200; ++n) values.push_back(Bits(d(gen)));
  const int64_t offsets[] = {0, 4, 255, 256, -3, 2147483647};
  for (uint32_t bits : values) {
    for (int64_t offset : offsets) {
      // Mode 0 rounds a float down, mode 1 rounds it to nearest, and mode 2 takes the same bits as
      // a signed integer, so the NaN and infinity patterns are ordinary integers there.
      for (int mode = 0; mode < 3; ++mode) {
        const bool integer = mode == 2;
        const bool round = mode == 1;
        EXPECT_EQ(KnownIndexRegister(bits, integer, round, offset, 256), reference(bits, integer, round, offset, 256))
            << std::hex << bits << std::dec << " offset " << offset << " mode " << mode;
      }
    }
  }
}

// One channel known to be negative is enough to kill, so y (-1.0) makes the test of w (-3.0)
// redundant, and x and z, being positive, can never kill. In the mask 0 marks the kept channel; in
// the source swizzle 4 marks a channel that is not read.
TEST_F(OperandSimplification, ATextureKillKeepsOnlyItsFirstKillingChannel) {
  IRInst* i = Make(O::IrFetchTextureMapKill, 1);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(1.0f), KF(-1.0f), KF(2.0f), KF(-3.0f)});
  ASSERT_TRUE(Fire([&] { return v->SimplifySwizzle(); }));
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
  EXPECT_EQ(i->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 1, 4, 4));
}

TEST_F(OperandSimplification, MovesReadEqualChannelsInPlaceAndDropUselessClamps) {
  // The source holds one value number in x and y; read as yyzw it becomes
  // xyzw.
  IRInst* i = Make(O::IrMovFloat, 1);
  i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 1, 2, 3);
  KeyedValue* v = Record(i);
  v->definitions[1] = Held({60, 60, 61, 62});
  ASSERT_TRUE(Fire([&] { return v->SimplifyMov(); }));
  EXPECT_EQ(i->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));

  // A clamp of a value known to lie in [0, 1] goes, unless a shift applies.
  for (int shift : {0, 1}) {
    IRInst* m = Make(O::IrMovFloat, 1);
    m->clamp = true;
    m->resultShift = shift;
    KeyedValue* w = Record(m);
    w->definitions[1] = Held({63, 64, 65, 66}, {}, {4, 4, 4, 4});
    // The known range describes the source, not the shifted result, so with a shift of 1 the clamp
    // has to stay and the call has to report no change.
    EXPECT_EQ(Fire([&] { return w->SimplifyMov(); }), shift == 0);
    EXPECT_EQ(m->clamp, shift != 0);
  }
}

TEST_F(OperandSimplification, ModifiersOfKnownOperands) {
  struct Case {
    const char* name;
    float held;  // the value the register holds
    bool abs, neg;
    bool ieee;
    bool absAfter, negAfter;
  } cases[] = {
      {"|c| of -2.0 is -c", -2.0f, true, false, false, false, true},
      {"-|c| of -2.0 is c", -2.0f, true, true, false, false, false},
      {"-c of +0.0 loses the negate", 0.0f, false, true, false, false, false},
      {"-c of +0.0 keeps it under IEEE math", 0.0f, false, true, true, false, true},
      {"|c| of 3.0 is c", 3.0f, true, false, false, false, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    if (t.ieee) UseIEEETarget();
    IRInst* i = Make(O::IrAddFloat, 2);
    IRInst::Operand* op = i->GetOperand(1);
    op->CopyFlag(kOperandAbs, t.abs);
    op->CopyFlag(kOperandNegate, t.neg);
    KeyedValue* v = Record(i);
    v->definitions[1] = Held({KF(t.held), KF(t.held), KF(t.held), KF(t.held)});
    // The absolute value is applied before the negate, as the operand does it: -|c| of -2.0 reads
    // -2.0. That equals the held value, so both modifiers can go.
    float read = t.abs ? std::fabs(t.held) : t.held;
    if (t.neg) read = -read;
    KeyAll(v, 1, KF(read));
    // Operand 2 gets an ordinary number rather than a known constant, so that only operand 1
    // offers something to simplify.
    KeyAll(v, 2, 70);
    Fire([&] { return v->SimplifyArg(); });
    EXPECT_EQ(Abs(i, 1), t.absAfter);
    EXPECT_EQ(Negated(i, 1), t.negAfter);
    if (t.ieee) {
      // UseIEEETarget replaced the target, so it is put back here for the cases that follow.
      // Clearing ieee records that no replacement is active any longer.
      compiler->target = ieeeReal;
      ieee = nullptr;
    }
  }
}

// Here only the sign is known, not the value. A non-negative x makes |x| equal x, so just the abs
// goes and a negate stays. For a negative x, -|x| is x and loses both, but |x| would merely trade
// abs for negate and is left alone, unlike the known constant -2.0 above.
TEST_F(OperandSimplification, AbsoluteValuesOfValuesOfKnownSign) {
  struct Case {
    const char* name;
    uint32_t sign;
    bool neg;
    bool absAfter, negAfter;
  } cases[] = {
      {"positive", 6, false, false, false},
      {"zero", 3, true, false, true},
      {"negative, -|x| is x", 1, true, false, false},
      {"negative, |x| stays", 1, false, true, false},
      {"unknown", 0, false, true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(O::IrAddFloat, 2);
    i->GetOperand(1)->flags |= kOperandAbs;
    i->GetOperand(1)->CopyFlag(kOperandNegate, t.neg);
    KeyedValue* v = Record(i);
    v->definitions[1] = Held({71, 72, 73, 74}, {t.sign, t.sign, t.sign, t.sign});
    KeyAll(v, 1, 71);
    Fire([&] { return v->SimplifyArg(); });
    EXPECT_EQ(Abs(i, 1), t.absAfter);
    EXPECT_EQ(Negated(i, 1), t.negAfter);
  }
}

// In the export mask 0 writes the channel from the source, 2 forces 0.0 and 3 forces 1.0. A
// channel holding 2.0 has no code, so it keeps 0 and is still read from the register.
TEST_F(OperandSimplification, ConstantExportChannelsBecomeMaskCodes) {
  struct Case {
    const char* name;
    std::array<uint32_t, 4> held;
    SwizzleOrMaskInfo mask;
    bool literalZero;
  } cases[] = {
      // An integer output may hold 0x80000000: it is no forced zero. (First,
      // while no literal 0.0 exists that it could read negated.)
      {"0x80000000", {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}, SwizzleOrMaskInfo(0, 0, 0, 0), false},
      {"0, 1, 1, 0", {Bits(0.0f), Bits(1.0f), Bits(1.0f), Bits(0.0f)}, SwizzleOrMaskInfo(2, 3, 3, 2), true},
      {"1.0 and 2.0", {Bits(1.0f), Bits(2.0f), Bits(1.0f), Bits(1.0f)}, SwizzleOrMaskInfo(3, 0, 3, 3), false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* e = Make(O::IrExportFloat, 1);
    KeyedValue* v = Record(e);
    v->definitions[1] = Held({K(t.held[0]), K(t.held[1]), K(t.held[2]), K(t.held[3])});
    Key(v, 1, {K(t.held[0]), K(t.held[1]), K(t.held[2]), K(t.held[3])});
    Fire([&] { return v->SimplifyArg(); });
    EXPECT_EQ(e->operands[0].swizzle, t.mask);
    // Once all four channels are forced, the operand no longer needs r[1] and reads a literal 0.0
    // instead. A single channel still written from the source, like y in the last case, means the
    // register must stay.
    if (t.literalZero) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(e, 1, c), 0u) << c;
    } else {
      EXPECT_EQ(e->GetOperand(1)->reg, r[1]);
    }
  }
}

// Each of the three set-ups is of a kind that fires in the tests above, so the limit alone
// explains the refusal. The operand or clamp is checked as well as the answer, because a refused
// simplification must leave the instruction untouched.
TEST_F(OperandSimplification, AFoldLimitOfZeroStopsThem) {
  compiler->foldLimit = 0;
  KeyedValue* v = nullptr;
  IRInst* i = IndexedRead(Bits(2.0f), 0, &v);
  EXPECT_FALSE(Fire([&] { return v->ReduceArg(); }));
  EXPECT_EQ(i->GetOperand(1)->regType, static_cast<uint32_t>(O::kRegCBI));

  IRInst* m = Make(O::IrMovFloat, 1);
  m->clamp = true;
  KeyedValue* w = Record(m);
  w->definitions[1] = Held({63, 64, 65, 66}, {}, {4, 4, 4, 4});
  EXPECT_FALSE(Fire([&] { return w->SimplifyMov(); }));
  EXPECT_TRUE(m->clamp);

  IRInst* a = Make(O::IrAddFloat, 2);
  a->GetOperand(1)->flags |= kOperandAbs;
  KeyedValue* x = Record(a);
  x->definitions[1] = Held({71, 72, 73, 74}, {6, 6, 6, 6});
  EXPECT_FALSE(Fire([&] { return x->SimplifyArg(); }));
  EXPECT_TRUE(Abs(a, 1));
}

}  // namespace
