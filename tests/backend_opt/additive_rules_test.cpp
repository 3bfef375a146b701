// Additions of zero and of a value's negation, doubling as a shift, or and
// shift by zero, and integer offset chains: which patterns fire and what the
// instruction becomes.
#include <gtest/gtest.h>

#include <random>

#include "backend/opcodes/opcode_info.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

constexpr uint32_t kPos0 = 0x00000000u;
constexpr uint32_t kNeg0 = 0x80000000u;

struct AdditiveRules : RuleFixture {
  // The opcode class's own simplification, as value numbering calls it.
  int Simplify(KeyedValue* v) {
    NumberRep n[4];
    for (NumberRep& x : n) x.u = kNoNumber;
    // The tests see 0 when a rule rewrote the instruction and 3 when none applied; -1 is neither,
    // so it shows up if the call jumped out before returning.
    int code = -1;
    EXPECT_FALSE(Run([&] { code = compiler->Lookup(static_cast<O::Op>(Op(v->inst)))->Simplify(v, n, compiler); }).jumped);
    return code;
  }
};

// All four channels must hold the same zero, because the whole instruction becomes one move. Mixed
// signs and a single 1.0 in w both keep the add.
TEST_F(AdditiveRules, AZeroInEveryWrittenChannelLeavesTheOtherOperand) {
  struct Case {
    const char* name;
    std::array<uint32_t, 4> zero;  // operand 2's known channels
    bool fires;
  } cases[] = {
      {"-0.0 everywhere", {kNeg0, kNeg0, kNeg0, kNeg0}, true},
      {"+0.0 everywhere", {kPos0, kPos0, kPos0, kPos0}, true},
      {"+0.0 in x, -0.0 in y", {kPos0, kNeg0, kPos0, kPos0}, false},
      {"1.0 in w", {kPos0, kPos0, kPos0, Bits(1.0f)}, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(O::IrAddFloat, 2);
    KeyedValue* v = Record(i);
    KeyAll(v, 1, 20);
    Key(v, 2, {K(t.zero[0]), K(t.zero[1]), K(t.zero[2]), K(t.zero[3])});
    bool fired = false;
    ASSERT_FALSE(Run([&] { fired = v->AddIdentityToMov(); }).jumped);
    EXPECT_EQ(fired, t.fires);
    EXPECT_EQ(Op(i), static_cast<uint32_t>(t.fires ? O::IrMovFloat : O::IrAddFloat));
    if (t.fires) {
      EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
      EXPECT_GT(v->rebuilds, 0);
    } else {
      // A rule that declines must leave the record alone.
      EXPECT_EQ(v->rebuilds, 0);
    }
  }
}

// With IEEE math x + +0.0 is not x when x is -0.0, so the pattern that fired above on the default
// target must be refused.
TEST_F(AdditiveRules, IEEEMathLeavesAnAddOfPlusZeroToNoRule) {
  UseIEEETarget();
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 20);
  KeyAll(v, 2, K(kPos0));
  EXPECT_EQ(Simplify(v), 3);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrAddFloat));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v->knownNumbers[c], nullptr);
}

TEST_F(AdditiveRules, AValuePlusItsNegationIsZero) {
  // (-x) + x in every channel: a move of the literal 0.0.
  IRInst* i = Make(O::IrAddFloat, 2);
  // Both operands carry number 20, so the negate flag is the only difference between them.
  i->GetOperand(1)->flags |= kOperandNegate;
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 20);
  KeyAll(v, 2, 20);
  ASSERT_EQ(Simplify(v), 0);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(i, 1, c), kPos0) << c;

  // x + |x|: neither the inverse nor the doubling.
  IRInst* j = Make(O::IrAddFloat, 2);
  // x + |x| is 0 for a negative x but 2x for a positive one, so neither rewrite is right.
  j->GetOperand(2)->flags |= kOperandAbs;
  KeyedValue* w = Record(j);
  KeyAll(w, 1, 21);
  KeyAll(w, 2, 21);
  bool inverse = true, doubled = true;
  // Shifts are allowed here so that the doubling is refused for the abs flag and not for the
  // target.
  AllowSplitsAndShifts();
  ASSERT_FALSE(Run([&] {
    inverse = w->AddInverseToMov();
    doubled = w->AddXPlusXToMovWithShift();
  }).jumped);
  EXPECT_FALSE(inverse);
  EXPECT_FALSE(doubled);
  EXPECT_EQ(Op(j), static_cast<uint32_t>(O::IrAddFloat));
}

TEST_F(AdditiveRules, XPlusXBecomesAShiftOnlyWhereTheShiftIsLegal) {
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  KeyAll(v, 1, 22);
  KeyAll(v, 2, 22);
  bool fired = true;
  ASSERT_FALSE(Run([&] { fired = v->AddXPlusXToMovWithShift(); }).jumped);
  EXPECT_FALSE(fired);  // only shift 0 on this target
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrAddFloat));

  AllowSplitsAndShifts();
  i->clamp = true;
  ASSERT_FALSE(Run([&] { fired = v->AddXPlusXToMovWithShift(); }).jumped);
  EXPECT_TRUE(fired);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  // A result shift of 1 multiplies by two, so the move yields 2x.
  EXPECT_EQ(i->resultShift, 1);
  EXPECT_TRUE(i->clamp);
}

TEST_F(AdditiveRules, PerChannelFormsRecordInsteadOfSplittingHere) {
  // x + (-x) in channel y only: +0.0 recorded for y, the add stays.
  IRInst* i = Make(O::IrAddFloat, 2);
  i->GetOperand(2)->flags |= kOperandNegate;
  KeyedValue* v = Record(i);
  Key(v, 1, {20, 21, 22, 23});
  // Only y has the same number, 21, in both operands; with operand 2 negated, that channel alone
  // is x + (-x).
  Key(v, 2, {30, 21, 32, 33});
  bool fired = false;
  ASSERT_FALSE(Run([&] { fired = v->AddInverseToMovS(1); }).jumped);
  EXPECT_TRUE(fired);
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(KnownBits(v, 1), kPos0);
  EXPECT_EQ(v->knownNumbers[0], nullptr);

  // A zero in channel z of a clamped add: true, nothing recorded.
  IRInst* j = Make(O::IrAddFloat, 2);
  // The clamp may change the value, so operand 1's 5.0 cannot be recorded as the result; the rule
  // still returns true.
  j->clamp = true;
  KeyedValue* w = Record(j);
  Key(w, 1, {20, 21, KF(5.0f), 23});
  Key(w, 2, {30, 31, K(kNeg0), 33});
  ASSERT_FALSE(Run([&] { fired = w->AddIdentityToMovS(2); }).jumped);
  EXPECT_TRUE(fired);
  EXPECT_EQ(w->knownNumbers[2], nullptr);
  // Unclamped, the other operand's number is recorded.
  j->clamp = false;
  ASSERT_FALSE(Run([&] { fired = w->AddIdentityToMovS(2); }).jumped);
  EXPECT_EQ(KnownBits(w, 2), Bits(5.0f));
  EXPECT_EQ(Op(j), static_cast<uint32_t>(O::IrAddFloat));
}

TEST_F(AdditiveRules, WithSplittingAChannelIsSplitOutAndMoved) {
  AllowSplitsAndShifts();
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  Key(v, 1, {20, 21, 22, 23});
  Key(v, 2, {30, K(kPos0), 32, 33});
  bool fired = false;
  ASSERT_FALSE(Run([&] { fired = v->AddIdentityToMovS(1); }).jumped);
  EXPECT_TRUE(fired);
  // The instruction writes only y (of a new temporary) and is a move of
  // operand 1; a copy after it keeps the other channels as an add.
  EXPECT_EQ(Op(i), static_cast<uint32_t>(O::IrMovFloat));
  // In this mask 0 marks the written channel and 1 the ones left alone, so only y is written.
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
  EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
  IRInst* copy = static_cast<IRInst*>(static_cast<DListNode*>(i->next));
  EXPECT_EQ(Op(copy), static_cast<uint32_t>(O::IrAddFloat));
  // The copy takes over the original destination, so readers of r[0] still find their result
  // there.
  EXPECT_EQ(copy->operands[0].reg, r[0]);
}

TEST_F(AdditiveRules, OrAndShiftByZero) {
  // Integer rules compare bits, so 0x80000000 is no zero for the add although it is -0.0 as a
  // float. A shift by 0 in x but 1 in y must stay, and an SR destination blocks the rewrite even
  // with a true zero.
  struct Case {
    const char* name;
    O::Op op;
    uint32_t type;
    std::array<uint32_t, 4> second;
    bool fires;
  } cases[] = {
      {"or 0", O::IrOrInt, O::kRegR, {0, 0, 0, 0}, true},
      {"xor 0", O::IrXorInt, O::kRegR, {0, 0, 0, 0}, true},
      {"add 0", O::IrAddInt, O::kRegR, {0, 0, 0, 0}, true},
      {"add 0 into SR", O::IrAddInt, O::kRegSR, {0, 0, 0, 0}, false},
      {"add 0x80000000", O::IrAddInt, O::kRegR, {kNeg0, kNeg0, kNeg0, kNeg0}, false},
      {"shift by 0", O::IrLshlInt, O::kRegR, {0, 0, 0, 0}, true},
      {"shift by 0 in x, 1 in y", O::IrAshrInt, O::kRegR, {0, 1, 0, 0}, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, 2);
    i->operands[0].regType = t.type;
    KeyedValue* v = Record(i);
    KeyAll(v, 1, 20);
    Key(v, 2, {K(t.second[0]), K(t.second[1]), K(t.second[2]), K(t.second[3])});
    EXPECT_EQ(Simplify(v), t.fires ? 0 : 3);
    EXPECT_EQ(Op(i), static_cast<uint32_t>(t.fires ? O::IrMovFloat : t.op));
    if (t.fires) {
      EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
    }
  }
}

// t = B + K2 recorded on t's value, u = t + K1 recorded on u's record.
struct OffsetChain : AdditiveRules {
  void SetUp() override {
    AdditiveRules::SetUp();
    base = Make(O::IrMovFloat, 1);
    base->SetOperandWithVReg(0, r[4]);
    t = Make(O::IrAddInt, 2);
    t->SetOperandWithVReg(0, r[1]);
    // Gives t the value data that Offsets later fills in through GetValueData.
    ASSERT_FALSE(Run([&] { t->SetupForValueNumbering(compiler); }).jumped);
    u = Make(O::IrAddInt, 2);
    v = Record(u);
    // The record links u's operand 1 to t, so the rule can walk from u to t and on to base.
    v->definitions[1] = t;
    v->variableOperand = 1;
    v->constantOperand = 2;
    KeyAll(v, 1, 40);
  }
  // Writes the chain into the records: k2 is t's offset from base and k1 is u's offset from t.
  // Passing otherBaseInY gives channel y a different base from the rest.
  void Offsets(uint32_t k1, uint32_t k2, IRInst* otherBaseInY = nullptr) {
    ValueData* tv = t->GetValueData(0);
    for (int c = 0; c < 4; ++c) {
      tv->result.offsetFlag[c] = 1;
      tv->result.offsetConst[c] = static_cast<int32_t>(k2);
      // Channel c of t comes from channel 3 - c of the base, so a correct fold has to reverse the
      // swizzle: x reads w, y reads z.
      tv->result.baseChannel[c] = static_cast<uint32_t>(3 - c);
      tv->result.baseInst[c] = c == 1 && otherBaseInY != nullptr ? otherBaseInY : base;
      auto* un = ::new (compiler->MakeAp(Compiler::kScratchArena)->Malloc(sizeof(UnknownNumber))) UnknownNumber{};
      un->offsetFlag = 1;
      un->offsetConst = static_cast<int32_t>(k1);
      un->baseInst = t;
      v->unknownNumbers[c] = un;
    }
  }
  IRInst* base = nullptr;
  IRInst* t = nullptr;
  IRInst* u = nullptr;
  KeyedValue* v = nullptr;
};

TEST_F(OffsetChain, AnOffsetOfAnOffsetAddsTheConstants) {
  Offsets(3, 5);
  bool fired = false;
  ASSERT_FALSE(Run([&] { fired = v->AddOffset(); }).jumped);
  ASSERT_TRUE(fired);
  // u = B.wzyx + 8
  EXPECT_EQ(Op(u), static_cast<uint32_t>(O::IrAddInt));
  EXPECT_EQ(u->GetOperand(1)->reg, r[4]);
  EXPECT_EQ(u->GetOperand(1)->swizzle, SwizzleOrMaskInfo(3, 2, 1, 0));
  EXPECT_EQ(v->definitions[1], base);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(u, 2, c), 8u) << c;
  // The old entries described offsets from t, which u no longer reads.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v->unknownNumbers[c], nullptr);
}

TEST_F(OffsetChain, TwoBasesLeaveTheAdd) {
  IRInst* other = Make(O::IrMovFloat, 1);
  // Operand 1 names a single register, so a channel with another base rules out the fold for the
  // whole instruction.
  Offsets(3, 5, other);
  bool fired = true;
  ASSERT_FALSE(Run([&] { fired = v->AddOffset(); }).jumped);
  EXPECT_FALSE(fired);
  EXPECT_EQ(u->GetOperand(1)->reg, r[1]);
  EXPECT_EQ(v->rebuilds, 0);
}

// The sums wrap as 32-bit integers, over extremes and generated pairs.
TEST_F(OffsetChain, SumsWrapAt32Bits) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs = {
      {0x7FFFFFFFu, 1u}, {0xFFFFFFFFu, 1u}, {0x80000000u, 0x80000000u}, {0u, 0u}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  std::mt19937 gen(7);
  for (int n = 0; n < 40; ++n) pairs.push_back({gen(), gen()});
  for (auto [k1, k2] : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << k1 << " + " << k2);
    // A fired rule leaves u reading base with a reversed swizzle, so operand 1, its swizzle and
    // its definition are put back before the next pair.
    u->SetOperandWithVReg(1, r[1]);
    u->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    v->definitions[1] = t;
    Offsets(k1, k2);
    bool fired = false;
    ASSERT_FALSE(Run([&] { fired = v->AddOffset(); }).jumped);
    ASSERT_TRUE(fired);
    // Summed in 64 bits and then cut to 32, so the expectation does not depend on signed overflow:
    // 0xFFFFFFFF + 1 gives 0x100000000 and then 0.
    const uint64_t expected = (uint64_t{k1} + uint64_t{k2}) & 0xFFFFFFFFu;
    EXPECT_EQ(LiteralRead(u, 2, 0), static_cast<uint32_t>(expected));
  }
}

}  // namespace
