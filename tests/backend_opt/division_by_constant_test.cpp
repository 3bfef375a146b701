// Integer division, unsigned modulo and low multiplies by constants: the
// sequences emitted for the divisors of the worked examples, and the
// emitted IR evaluated with the opcodes' own evaluation against reference
// division over generated dividends and divisors.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>

#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/fold.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

using Values = std::array<uint32_t, 4>;

struct DivisionByConstant : RuleFixture {
  // dst = op(r1, d) writing mask; the divisor known in every channel.
  KeyedValue* Divide(O::Op op, uint32_t d, SwizzleOrMaskInfo mask = kXYZW) {
    div = Make(op, op == O::IrUDivPreVn || op == O::IrUModPreVn ? 3 : 2, mask);
    KeyedValue* v = Record(div);
    KeyAll(v, 1, 20);
    KeyAll(v, 2, K(d));
    return v;
  }
  template <class F>
  bool Fire(F&& f) {
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = f(); }).jumped);
    return fired;
  }
  // The instructions emitted after the division.
  std::vector<IRInst*> Emitted() {
    std::vector<IRInst*> out;
    for (DListLink* p = div->next; p != b->exitInst; p = p->next) out.push_back(static_cast<IRInst*>(static_cast<DListNode*>(p)));
    return out;
  }
  static uint32_t Literal(IRInst* i) { return LiteralRead(i, 2, 0); }

  // Runs the emitted instructions with x in r[1]; what r[0] ends up holding.
  Values Evaluate(const Values& x) {
    std::map<VRegInfo*, Values> regs;
    regs[r[1]] = x;
    auto read = [&](IRInst* i, int k, int c) -> uint32_t {
      const IRInst::Operand* op = i->GetOperand(k);
      const int s = op->swizzle[c];
      const uint32_t lit = LiteralRead(i, k, c);
      if (op->reg != nullptr && op->reg->defs != nullptr && op->reg->defs->Count() > 0 &&
          Is((*op->reg->defs)[0], O::IrLoadConst)) {
        return lit;
      }
      return regs[op->reg][s >= 0 && s < 4 ? s : 0];
    };
    for (IRInst* i : Emitted()) {
      const int inputs = (i->flags & kInstPartialWrite) != 0 ? i->numInputs - 1 : i->numInputs;
      for (int c = 0; c < 4; ++c) {
        if (i->operands[0].swizzle[c] != 0) continue;
        // Operand k's value in entry k, as the opcodes' evaluation reads it.
        NumberRep in[4] = {};
        for (int k = 1; k <= inputs && k <= 3; ++k) in[k].u = read(i, k, c);
        NumberRep out;
        out.u = in[1].u;
        if (!Is(i, O::IrMovFloat)) {
          EXPECT_TRUE(i->opInfo->EvalBool(out, in, compiler)) << Op(i);
        }
        regs[i->operands[0].reg][c] = out.u;
      }
    }
    return regs[r[0]];
  }
  static bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

  IRInst* div = nullptr;
};

TEST_F(DivisionByConstant, TheWorkedDivisors) {
  struct Step {
    O::Op op;
    uint32_t literal;
  };
  struct Case {
    uint32_t d;
    std::vector<Step> steps;
  } cases[] = {
      {3, {{O::IrMulHiUInt, 0xAAAAAAABu}, {O::IrLshrInt, 1}}},
      {6, {{O::IrMulHiUInt, 0xAAAAAAABu}, {O::IrLshrInt, 2}}},
      {7, {{O::IrMulHiUInt, 0x24924925u}, {O::IrSubInt, 0}, {O::IrLshrInt, 1}, {O::IrAddInt, 0}, {O::IrLshrInt, 2}}},
      {14, {{O::IrLshrInt, 1}, {O::IrMulHiUInt, 0x92492493u}, {O::IrLshrInt, 2}}},
      {8, {{O::IrLshrInt, 3}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.d);
    KeyedValue* v = Divide(O::IrDivUInt, t.d, kX);
    ASSERT_TRUE(Fire([&] { return v->IntegerDivToMulAndShift(false, false); }));
    const std::vector<IRInst*> got = Emitted();
    ASSERT_EQ(got.size(), t.steps.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(Op(got[k]), static_cast<uint32_t>(t.steps[k].op)) << k;
      if (t.steps[k].literal != 0) {
        EXPECT_EQ(Literal(got[k]), t.steps[k].literal) << k;
      }
    }
    // The division writes nothing.
    EXPECT_EQ(div->operands[0].swizzle, kNone);
    // The next case starts in a block of its own.
    b = AddBlock();
  }
}

TEST_F(DivisionByConstant, MovesNegationAndWhatStays) {
  // x / 1, x / 0, signed x / -1.
  KeyedValue* v = Divide(O::IrDivUInt, 1);
  ASSERT_TRUE(Fire([&] { return v->IntegerDivToMov(false); }));
  EXPECT_EQ(Op(div), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(div->GetOperand(1)->reg, r[1]);
  v = Divide(O::IrDivUInt, 0);
  ASSERT_TRUE(Fire([&] { return v->IntegerDivToMov(false); }));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LiteralRead(div, 1, c), 0xFFFFFFFFu);
  v = Divide(O::IrDivSInt, 0xFFFFFFFFu);
  ASSERT_TRUE(Fire([&] { return v->IntegerDivToMov(true); }));
  EXPECT_EQ(Op(div), static_cast<uint32_t>(O::IrSubInt));
  EXPECT_EQ(LiteralRead(div, 1, 0), 0u);
  EXPECT_EQ(div->GetOperand(2)->reg, r[1]);
  // Unsigned -1 is no negation.
  v = Divide(O::IrDivUInt, 0xFFFFFFFFu);
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMov(false); }));

  // Signed / 6 stays; a signed divisor 0x80000000 is no power of two.
  v = Divide(O::IrDivSInt, 6);
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMulAndShift(true, false); }));
  v = Divide(O::IrDivSInt, 0x80000000u);
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMulAndShift(true, false); }));
  // The pre-numbering division leaves powers of two alone.
  v = Divide(O::IrUDivPreVn, 8);
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMulAndShift(false, true); }));
  EXPECT_TRUE(Emitted().empty());
  // Divisors that differ between channels defeat the all-channel rule.
  v = Divide(O::IrDivUInt, 3);
  Key(v, 2, {K(3), K(5), K(3), K(3)});
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMulAndShift(false, false); }));
  // Without option flag 19 nothing happens.
  compiler->ResetOptFlag(19);
  v = Divide(O::IrDivUInt, 1);
  EXPECT_FALSE(Fire([&] { return v->IntegerDivToMov(false); }));
}

TEST_F(DivisionByConstant, ModuloAndLowMultiply) {
  KeyedValue* v = Divide(O::IrModUInt, 8);
  ASSERT_TRUE(Fire([&] { return v->UModToAndInt(); }));
  EXPECT_EQ(Op(div), static_cast<uint32_t>(O::IrAndInt));
  EXPECT_EQ(LiteralRead(div, 2, 0), 7u);
  v = Divide(O::IrModUInt, 1);
  ASSERT_TRUE(Fire([&] { return v->UModToMov(); }));
  EXPECT_EQ(LiteralRead(div, 1, 0), 0u);
  v = Divide(O::IrModUInt, 0);
  ASSERT_TRUE(Fire([&] { return v->UModToMov(); }));
  EXPECT_EQ(LiteralRead(div, 1, 0), 0xFFFFFFFFu);

  for (bool flag : {true, false}) {
    if (!flag) compiler->ResetOptFlag(19);
    v = Divide(O::IrMulLowUInt, 16);
    ASSERT_TRUE(Fire([&] { return v->MulLoToLShift(); }));
    EXPECT_EQ(Op(div), static_cast<uint32_t>(O::IrLshlInt));
    EXPECT_EQ(LiteralRead(div, 2, 0), 4u);
  }
  for (uint32_t m : {0u, 6u}) {
    v = Divide(O::IrMulLowInt, m);
    EXPECT_FALSE(Fire([&] { return v->MulLoToLShift(); }));
  }
}

TEST_F(DivisionByConstant, APartialWriteInputSurvives) {
  KeyedValue* v = Divide(O::IrDivUInt, 3, kXY);
  ASSERT_FALSE(Run([&] { div->AddAnInput(r[0], compiler); }).jumped);
  ASSERT_NE(div->flags & kInstPartialWrite, 0u);
  ASSERT_TRUE(Fire([&] { return v->IntegerDivToMulAndShift(false, false); }));
  IRInst* mov = Emitted().back();
  ASSERT_EQ(Op(mov), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(mov->operands[0].reg, r[0]);
  EXPECT_EQ(mov->operands[0].swizzle, kXY);
  EXPECT_NE(mov->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(mov->GetOperand(mov->numInputs)->reg, r[0]);
}

// The emitted sequences against reference division, bit for bit.
TEST_F(DivisionByConstant, EmittedSequencesDivideExactly) {
  std::vector<uint32_t> dividends = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu,
                                     0xFFFFFFF7u /* -9 */, 9u, 100u, 12345678u};
  std::mt19937 gen(13);
  for (int n = 0; n < 13; ++n) dividends.push_back(gen());
  while (dividends.size() % 4 != 0) dividends.push_back(gen());
  std::vector<uint32_t> divisors;
  for (uint32_t d = 2; d <= 64; ++d) divisors.push_back(d);
  for (int k = 1; k < 32; ++k) divisors.push_back(1u << k);
  for (int n = 0; n < 20; ++n) divisors.push_back(gen() | 1u);
  for (int n = 0; n < 20; ++n) divisors.push_back(gen() & ~1u);
  for (uint32_t d : {0x80000000u, 0x80000001u, 0xC0000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) divisors.push_back(d);

  for (uint32_t d : divisors) {
    if (d < 2) continue;
    for (size_t g = 0; g < dividends.size(); g += 4) {
      const Values x = {dividends[g], dividends[g + 1], dividends[g + 2], dividends[g + 3]};
      b = AddBlock();
      KeyedValue* v = Divide(O::IrDivUInt, d);
      ASSERT_TRUE(Fire([&] { return v->IntegerDivToMulAndShift(false, false); })) << d;
      const Values got = Evaluate(x);
      for (int c = 0; c < 4; ++c) EXPECT_EQ(got[c], x[c] / d) << x[c] << " / " << d;
    }
  }
  // Signed division by 2^k truncates toward zero as C does.
  for (int k = 1; k < 31; ++k) {
    const int32_t d = 1 << k;
    for (size_t g = 0; g < dividends.size(); g += 4) {
      const Values x = {dividends[g], dividends[g + 1], dividends[g + 2], dividends[g + 3]};
      b = AddBlock();
      KeyedValue* v = Divide(O::IrDivSInt, static_cast<uint32_t>(d));
      ASSERT_TRUE(Fire([&] { return v->IntegerDivToMulAndShift(true, false); })) << d;
      const Values got = Evaluate(x);
      for (int c = 0; c < 4; ++c) {
        const int32_t a = static_cast<int32_t>(x[c]);
        EXPECT_EQ(static_cast<int32_t>(got[c]), a / d) << a << " / " << d;
      }
    }
  }
}

TEST_F(DivisionByConstant, MultiplierChoice) {
  unsigned long long m = 0;
  unsigned shPost = 0, l = 0;
  bool power = false;
  ChooseMultiplier(7, 32, m, shPost, l, power);
  EXPECT_FALSE(power);
  EXPECT_EQ(m, 0x124924925ull);  // above 2^32: the add-back form
  ChooseMultiplier(7, 31, m, shPost, l, power);
  EXPECT_EQ(m, 0x92492493ull);
  EXPECT_EQ(shPost, 2u);
  ChooseMultiplier(16, 32, m, shPost, l, power);
  EXPECT_TRUE(power);
  EXPECT_EQ(l, 4u);
  EXPECT_EQ(GetCeilingLog2(0x40000001u), 31u);
  EXPECT_EQ(GetCeilingLog2(0x80000001u), 32u);
  EXPECT_EQ(GetCeilingLog2(1u), 0u);
}

}  // namespace
