// The kill, select and set rewrites on hand-built IR, and the whole-shader
// answer of the sets' value-numbering rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "tests/backend_cfg/capable_target.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;
using cfgtest::WithCapableTarget;

// NaN serves two ends here. As a table entry it is a literal on which a select is left alone, and
// as the answer of Value it means that no literal was found. It compares unequal to every number,
// itself included, so an EXPECT_EQ on Value fails rather than passes when the literal is missing.
constexpr float kNaN = __builtin_nanf("");
// No opcode: the kill is left as it was.
constexpr O::Op kLeft = static_cast<O::Op>(0);

// The base SetUp has to run first, since the compiler it prepares is used right after. The flags
// are read back because setting a bit need not make it take effect: the target must support it
// too. A failed assertion here ends SetUp, and gtest then skips the test body.
struct KillSetSelectTest : WithCapableTarget<RewriteFixture> {
  void SetUp() override {
    WithCapableTarget<RewriteFixture>::SetUp();
    Capable();
    for (int f : {123, 125, 130, 132}) {
      compiler->SetOptFlag(f);
      ASSERT_TRUE(compiler->OptFlagIsOn(f)) << f;
    }
  }
  // The opcode is read anew on each call, so after a rewrite has changed the instruction this
  // gives the entry of the new opcode, not of the one the test placed.
  OpcodeInfo* Info(const IRInst* i) { return compiler->Lookup(static_cast<O::Op>(OpOf(i))); }
  template <class F>
  bool Call(F f) {
    // Starting from false makes a rewrite that jumps out count as one that did not apply, besides
    // failing the check on the jump. That check is an EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    bool r = false;
    EXPECT_FALSE(Run([&] { r = f(); }).jumped);
    return r;
  }
  // op reading the values (each a float literal in every channel, or an
  // instruction).
  IRInst* Consts(O::Op op, std::vector<float> values) {
    // Operand 0 is the destination, so values[k] goes to source k + 1: {1, 2} puts 1 in source 1
    // and 2 in source 2.
    IRInst* i = Place(op);
    for (size_t k = 0; k < values.size(); ++k) ConstF(i, static_cast<int>(k) + 1, values[k]);
    return i;
  }
  // select(cond, a, b) with constants a and b.
  IRInst* Select(O::Op op, IRInst* cond, float a, float b) {
    // The condition is attached without modifiers. Tests that need a swizzle, a negation or an
    // absolute value on it change operands[1] of the returned select before they run the rewrite.
    IRInst* s = Place(op);
    s->SetParm(1, cond, true, compiler);
    ConstF(s, 2, a);
    ConstF(s, 3, b);
    return s;
  }
  // The float value source k reads in channel c; NaN when it reads no
  // literal there.
  static float Value(const IRInst* i, int k, int c = 0) {
    // The literal arrives as raw bits and is copied into a float, which keeps the bit pattern and
    // avoids aliasing trouble. Comparing the result as a float does not tell -0.0 from 0.0, so a
    // test that cares about the sign of zero must look at the bits.
    uint32_t bits = 0;
    if (!ReadsConstant(i, k, c, &bits)) return kNaN;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  static uint32_t Mods(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }
};

// With both sources literal the comparison is decided in advance. 2 > 2 is false, so that kill is
// useless, while 2 >= 2 is true and that kill must stay alive. The return value and the alive flag
// have to agree in each row.
TEST_F(KillSetSelectTest, KillsThatCanNeverFireLoseTheirAliveFlag) {
  struct Case {
    O::Op op;
    float a, b;
    bool useless;
  } cases[] = {
      {O::IrKillGTFloat, 1.0f, 2.0f, true},  {O::IrKillGTFloat, 2.0f, 1.0f, false},
      {O::IrKillGTFloat, 2.0f, 2.0f, true},  {O::IrKillEFloat, 3.0f, 3.0f, false},
      {O::IrKillEFloat, 3.0f, 4.0f, true},   {O::IrKillGEFloat, 1.0f, 2.0f, true},
      {O::IrKillGEFloat, 2.0f, 2.0f, false}, {O::IrKillNEFloat, 2.0f, 2.0f, true},
      {O::IrKillNEFloat, 1.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    IRInst* kill = Consts(c.op, {c.a, c.b});
    EXPECT_EQ(Info(kill)->ReWriteUselessKill(kill, compiler), c.useless);
    EXPECT_EQ(Alive(kill), !c.useless);
    // The kill stays in its list either way.
    EXPECT_EQ(Insts(block).back(), kill);
  }
  // A source that is no constant leaves the kill alone.
  IRInst* kill = Op2(O::IrKillGTFloat, Leaf(), Leaf());
  EXPECT_FALSE(Info(kill)->ReWriteUselessKill(kill, compiler));
  EXPECT_TRUE(Alive(kill));
}

// The rewrite needs a select whose first constant fires the kill and whose second does not. For
// select_e(c, 5, 0) == 5 the first gives 5 == 5 and the second 0 == 5, so the kill fires exactly
// when c equals 0. It then takes the select's relation, not its own: select_e(c, 1, 2) != 2 ends
// as an equality kill. When only the second constant fires, or both do as with 1 and 2 against
// 0.5, the kill must stay untouched.
TEST_F(KillSetSelectTest, KillOfASelectOfConstantsKillsOnTheSelectsCondition) {
  struct Case {
    const char* what;
    O::Op kill, select;
    float a, b, k;
    uint32_t killMods;  // on the kill's source 1
    O::Op becomes;      // the kill's opcode after; the kill itself when left
  } cases[] = {
      {"kill(select_e(c, 5, 0) == 5)", O::IrKillEFloat, O::IrCndEFloat, 5.0f, 0.0f, 5.0f, 0, O::IrKillEFloat},
      {"kill(select_e(c, 0, 5) == 5)", O::IrKillEFloat, O::IrCndEFloat, 0.0f, 5.0f, 5.0f, 0, kLeft},
      {"kill(select_gt(c, 1, 0) > 0.5)", O::IrKillGTFloat, O::IrCndGTFloat, 1.0f, 0.0f, 0.5f, 0, O::IrKillGTFloat},
      {"kill(select_ge(c, 3, 1) >= 2)", O::IrKillGEFloat, O::IrCndGEFloat, 3.0f, 1.0f, 2.0f, 0, O::IrKillGEFloat},
      {"kill(select_e(c, 1, 2) != 2)", O::IrKillNEFloat, O::IrCndEFloat, 1.0f, 2.0f, 2.0f, 0, O::IrKillEFloat},
      // -select(c, -1, 0) > 0.5: -(-1) = 1 fires, -0 does not.
      {"kill(-select_ge(c, -1, 0) > 0.5)", O::IrKillGTFloat, O::IrCndGEFloat, -1.0f, 0.0f, 0.5f, kOperandNegate,
       O::IrKillGEFloat},
      {"kill(select_gt(c, 1, 2) > 0.5)", O::IrKillGTFloat, O::IrCndGTFloat, 1.0f, 2.0f, 0.5f, 0, kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* cond = Leaf();
    IRInst* s = Select(c.select, cond, c.a, c.b);
    s->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
    s->operands[1].flags |= kOperandAbs;
    IRInst* kill = Place(c.kill);
    kill->SetParm(1, s, true, compiler);
    kill->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    kill->operands[1].flags |= c.killMods;
    ConstF(kill, 2, c.k);
    // A copy by value, taken once the operands are complete, so that a refused rewrite can be
    // shown to have changed nothing in the record.
    const IRInstRecord before = *kill;
    const bool applies = c.becomes != kLeft;
    ASSERT_EQ(Call([&] { return Info(kill)->ReWriteCndKillToKill(kill, compiler); }), applies);
    if (!applies) {
      ExpectSameRecord(*kill, before, "kill");
      continue;
    }
    EXPECT_EQ(OpOf(kill), static_cast<uint32_t>(c.becomes));
    EXPECT_EQ(kill->GetParm(1), cond);
    // y of the select reads its condition's z; the condition's modifiers come along.
    EXPECT_EQ(kill->operands[1].swizzle, SwizzleOrMaskInfo(2, 2, 2, 2));
    // Only the absolute value from the select's condition may remain. A negation on the kill's own
    // source applied to the select's result and is used up in judging the constants; carried over
    // to the condition it would reverse the new comparison.
    EXPECT_EQ(Mods(kill, 1), kOperandAbs);
    // The select compares its condition with zero, so the kill's old literal, 0.5 or 5 for
    // example, has to give way to 0.0.
    EXPECT_EQ(Value(kill, 2), 0.0f);
    EXPECT_FALSE(Alive(s));
    ExpectUsesMatchReaders({s});
  }
}

// In these rows a ends up as source 1 and the relation stays "greater than", even when the zero
// came first. Only signs move: 0 > a + b becomes -a > b. With a = -3 and b = 1 both hold, as 0 >
// -2 and 3 > 1; with a = 3 both fail.
TEST_F(KillSetSelectTest, KillOfASumComparesOneAddendWithTheOther) {
  // Sources of the kill after: a or -a, b or -b.
  struct Case {
    const char* what;
    bool zeroFirst;        // kill(0 REL a + b)
    uint32_t sumMods;      // on the kill's source reading the sum
    uint32_t bMods;        // on the sum's source 2
    bool negA, negB;
  } cases[] = {
      {"kill(a + b > 0) is kill(a > -b)", false, 0, 0, false, true},
      {"kill(-(a + b) > 0) is kill(-a > b)", false, kOperandNegate, 0, true, false},
      {"kill(0 > a + b) is kill(-a > b)", true, 0, 0, true, false},
      {"kill(a + -b > 0) is kill(a > b)", false, 0, kOperandNegate, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* sum = Op2(O::IrAddFloat, a, b);
    sum->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 3, 0);
    sum->operands[2].flags |= c.bMods;
    IRInst* kill = Place(O::IrKillGTFloat);
    // The sum sits in source 2 when the zero comes first, otherwise in source 1. As the two source
    // numbers add up to 3, 3 - viaSum names the other one.
    const int viaSum = c.zeroFirst ? 2 : 1;
    kill->SetParm(viaSum, sum, true, compiler);
    kill->operands[viaSum].swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
    kill->operands[viaSum].flags |= c.sumMods;
    ConstF(kill, 3 - viaSum, 0.0f);
    ASSERT_TRUE(Call([&] { return Info(kill)->ReWriteAddKill1ToKill2(kill, compiler); }));
    EXPECT_EQ(OpOf(kill), static_cast<uint32_t>(O::IrKillGTFloat));
    EXPECT_EQ(kill->GetParm(1), a);
    EXPECT_EQ(kill->GetParm(2), b);
    // The kill reads z of the sum, and each addend's own swizzle is applied to that channel. Entry
    // 2 of (1, 2, 3, 0) is 3, so a is read in w, while b, whose swizzle was not changed, is still
    // read in z.
    EXPECT_EQ(kill->operands[1].swizzle, SwizzleOrMaskInfo(3, 3, 3, 3));
    EXPECT_EQ(kill->operands[2].swizzle, SwizzleOrMaskInfo(2, 2, 2, 2));
    EXPECT_EQ(Mods(kill, 1), c.negA ? kOperandNegate : 0u);
    EXPECT_EQ(Mods(kill, 2), c.negB ? kOperandNegate : 0u);
    EXPECT_FALSE(Alive(sum));
    ExpectUsesMatchReaders({sum});
  }
}

// The rule accepts positive zero alone. -0.0 is refused although it compares equal to 0.0, so the
// test is on more than the numeric value.
TEST_F(KillSetSelectTest, KillOfASumIsLeftWhenTheOtherSideIsNoZero) {
  for (float k : {1.0f, -0.0f}) {
    IRInst* sum = Op2(O::IrAddFloat, Leaf(), Leaf());
    IRInst* kill = Place(O::IrKillGTFloat);
    kill->SetParm(1, sum, true, compiler);
    ConstF(kill, 2, k);
    const IRInstRecord before = *kill;
    EXPECT_FALSE(Call([&] { return Info(kill)->ReWriteAddKill1ToKill2(kill, compiler); })) << k;
    ExpectSameRecord(*kill, before, "kill");
  }
  IRInst* sum = Op2(O::IrAddFloat, Leaf(), Leaf());
  IRInst* kill = Place(O::IrKillGTFloat);
  kill->SetParm(1, sum, true, compiler);
  // An absolute value cannot be split over the addends. With a = 1 and b = -3, |a + b| > 0 holds,
  // yet a > -b would be 1 > 3, which does not.
  kill->operands[1].flags |= kOperandAbs;
  ConstF(kill, 2, 0.0f);
  EXPECT_FALSE(Call([&] { return Info(kill)->ReWriteAddKill1ToKill2(kill, compiler); }));
}

// The modifiers are applied to the literal before it is compared with zero: |-1| >= 0 holds and
// picks source 2, while -(2) > 0 fails and picks source 3. A NaN condition leaves the select as it
// is, even for the equality form, where "not equal" might seem to decide it.
TEST_F(KillSetSelectTest, SelectOnAConstantBecomesAMoveOfTheChosenSource) {
  struct Case {
    const char* what;
    O::Op op;
    float cond;
    uint32_t condMods;
    int chosen;  // 0: left
  } cases[] = {
      {"select_e(0, x, y)", O::IrCndEFloat, 0.0f, 0, 2},
      {"select_e(1, x, y)", O::IrCndEFloat, 1.0f, 0, 3},
      {"select_gt(0, x, y)", O::IrCndGTFloat, 0.0f, 0, 3},
      {"select_ge(0, x, y)", O::IrCndGEFloat, 0.0f, 0, 2},
      {"select_ge(-1, x, y)", O::IrCndGEFloat, -1.0f, 0, 3},
      {"select_ge(|-1|, x, y)", O::IrCndGEFloat, -1.0f, kOperandAbs, 2},
      {"select_gt(-(2), x, y)", O::IrCndGTFloat, 2.0f, kOperandNegate, 3},
      // The generic select takes source 2 when its condition is greater than 0.
      {"generic select_gt(1, x, y)", O::IrCndGT, 1.0f, 0, 2},
      {"generic select_gt(0, x, y)", O::IrCndGT, 0.0f, 0, 3},
      {"select on NaN", O::IrCndEFloat, kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Leaf();
    IRInst* y = Leaf();
    IRInst* s = Place(c.op);
    ConstF(s, 1, c.cond);
    s->operands[1].flags |= c.condMods;
    s->SetParm(2, x, true, compiler);
    s->SetParm(3, y, true, compiler);
    const IRInstRecord before = *s;
    const uint32_t count = cfg->cndToMovCount;
    ASSERT_EQ(Call([&] { return Info(s)->ReWriteCndToMov(s, compiler); }), c.chosen != 0);
    if (c.chosen == 0) {
      ExpectSameRecord(*s, before, "select");
      continue;
    }
    EXPECT_EQ(OpOf(s), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(s->GetParm(1), c.chosen == 2 ? x : y);
    EXPECT_EQ(cfg->cndToMovCount, count + 1);
    ExpectUsesMatchReaders();
  }
}

TEST_F(KillSetSelectTest, SelectOnAMixOfConstantsDecidesPerChannel) {
  // The mix's x comes from a literal 0.0, its y from a literal 2.0.
  auto mixOf = [&](float xValue, float yValue) {
    // In a destination swizzle 0 marks a written channel and 1 an unwritten one, so this mix
    // supplies x and y. In a source swizzle 4 reads nothing, which is how each input is confined
    // to its one channel below.
    IRInst* m = Place(O::IrMix);
    m->numInputs = 2;
    m->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    m->operands[2].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    ConstF(m, 1, xValue);
    ConstF(m, 2, yValue);
    // These must be read after ConstF, which may have changed the swizzle to point at the channel
    // holding the literal, and before the two assignments below overwrite it.
    const int cx = m->operands[1].swizzle[0];
    const int cy = m->operands[2].swizzle[1];
    m->operands[1].swizzle = SwizzleOrMaskInfo(cx, 4, 4, 4);
    m->operands[2].swizzle = SwizzleOrMaskInfo(4, cy, 4, 4);
    return m;
  };
  for (float y : {2.0f, 0.0f}) {
    SCOPED_TRACE(y);
    IRInst* mix = mixOf(0.0f, y);
    IRInst* s = Place(O::IrCndEFloat);
    // The select writes just the channels that the mix supplies. Each channel to be decided
    // therefore has a known condition, and z and w have no say.
    s->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    s->SetParm(1, mix, true, compiler);
    IRInst* a = Leaf();
    s->SetParm(2, a, true, compiler);
    s->SetParm(3, Leaf(), true, compiler);
    // x chooses source 2; y source 3 for 2.0, source 2 for 0.0.
    const bool same = y == 0.0f;
    EXPECT_EQ(Call([&] { return Info(s)->ReWriteCndToMov(s, compiler); }), same);
    EXPECT_EQ(OpOf(s), static_cast<uint32_t>(same ? O::IrMovFloat : O::IrCndEFloat));
    if (same) {
      EXPECT_EQ(s->GetParm(1), a);
    }
  }
}

// The outer test is tried on both inner constants. If only the first passes, the outer select
// takes over the inner relation and condition; if only the second passes, x and y are exchanged as
// well, so select_gt(select_e(c, -1, 1), x, y) becomes select_e(c, y, x). If both pass the result
// is x, and if neither does it is y, so c no longer matters and a move is enough.
TEST_F(KillSetSelectTest, SelectOnASelectOfConstantsSelectsOnItsCondition) {
  struct Case {
    const char* what;
    O::Op inner;
    float p, q;
    bool innerClamp;
    // 'e': select on c as it stands, 'x': the same with x and y exchanged,
    // '2' or '3': a move of x or y.
    char result;
  } cases[] = {
      {"select_gt(select_e(c, 1, -1), x, y)", O::IrCndEFloat, 1.0f, -1.0f, false, 'e'},
      {"select_gt(select_e(c, -1, 1), x, y)", O::IrCndEFloat, -1.0f, 1.0f, false, 'x'},
      {"select_gt(select_ge(c, 1, 2), x, y)", O::IrCndGEFloat, 1.0f, 2.0f, false, '2'},
      {"select_gt(select_ge(c, -1, 0), x, y)", O::IrCndGEFloat, -1.0f, 0.0f, false, '3'},
      // Clamped, -1 becomes 0 and 2 becomes 1: select_gt holds on 1 only.
      {"select_gt(sat(select_gt(c, 2, -1)), x, y)", O::IrCndGTFloat, 2.0f, -1.0f, true, 'e'},
      {"select_gt(sat(select_gt(c, -1, -2)), x, y)", O::IrCndGTFloat, -1.0f, -2.0f, true, '3'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* cond = Leaf();
    IRInst* d = Select(c.inner, cond, c.p, c.q);
    d->clamp = c.innerClamp;
    d->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
    d->operands[1].flags |= kOperandNegate;
    IRInst* x = Leaf();
    IRInst* y = Leaf();
    IRInst* s = Place(O::IrCndGTFloat);
    s->SetParm(1, d, true, compiler);
    s->operands[1].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    s->SetParm(2, x, true, compiler);
    s->SetParm(3, y, true, compiler);
    const uint32_t count = cfg->cndInputCount;
    ASSERT_TRUE(Call([&] { return Info(s)->RewriteSimplifyCndInput(s, compiler); }));
    // The counter goes up for the rows that end as a move too, not just for those that remain
    // selects.
    EXPECT_EQ(cfg->cndInputCount, count + 1);
    EXPECT_FALSE(Alive(d));
    ExpectUsesMatchReaders({d});
    if (c.result == '2' || c.result == '3') {
      EXPECT_EQ(OpOf(s), static_cast<uint32_t>(O::IrMovFloat));
      EXPECT_EQ(s->GetParm(1), c.result == '2' ? x : y);
      continue;
    }
    EXPECT_EQ(OpOf(s), static_cast<uint32_t>(c.inner));
    EXPECT_EQ(s->GetParm(1), cond);
    // The outer swizzle indexes the inner one: (0, 0, 1, 1) looked up in (3, 2, 1, 0) gives (3, 3,
    // 2, 2). Keeping either swizzle alone would test the wrong channels of the condition.
    EXPECT_EQ(s->operands[1].swizzle, SwizzleOrMaskInfo(3, 3, 2, 2));
    EXPECT_EQ(Mods(s, 1), kOperandNegate);
    EXPECT_EQ(s->GetParm(2), c.result == 'e' ? x : y);
    EXPECT_EQ(s->GetParm(3), c.result == 'e' ? y : x);
  }
}

TEST_F(KillSetSelectTest, SelectOnASelectIsLeftAtTheLimitOrOnNaN) {
  auto build = [&](float p) {
    IRInst* d = Select(O::IrCndEFloat, Leaf(), p, -1.0f);
    IRInst* s = Place(O::IrCndGTFloat);
    s->SetParm(1, d, true, compiler);
    s->SetParm(2, Leaf(), true, compiler);
    s->SetParm(3, Leaf(), true, compiler);
    return s;
  };
  IRInst* nan = build(kNaN);
  EXPECT_FALSE(Call([&] { return Info(nan)->RewriteSimplifyCndInput(nan, compiler); }));
  // The compare's own count and this one's share the limit.
  compiler->condInputLimit = 3;
  // The counts add up to 2 + 1 = 3, which reaches the limit, so the rewrite is refused. With the
  // compare's count lowered to 1 below, the sum is 2 and the same select is rewritten.
  cfg->cmpOperandCount = 2;
  cfg->cndInputCount = 1;
  IRInst* s = build(1.0f);
  const IRInstRecord before = *s;
  EXPECT_FALSE(Call([&] { return Info(s)->RewriteSimplifyCndInput(s, compiler); }));
  ExpectSameRecord(*s, before, "select");
  cfg->cmpOperandCount = 1;
  EXPECT_TRUE(Call([&] { return Info(s)->RewriteSimplifyCndInput(s, compiler); }));
}

TEST_F(KillSetSelectTest, SelectOnASelectOfAPresubtractReadsACopyOfIt) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* presub = Op2(O::IrPresubSub, a, b);
  IRInst* d = Select(O::IrCndEFloat, presub, 1.0f, -1.0f);
  IRInst* x = Leaf();
  IRInst* y = Leaf();
  IRInst* s = Op3(O::IrCndGTFloat, d, x, y);
  ASSERT_TRUE(Call([&] { return Info(s)->RewriteSimplifyCndInput(s, compiler); }));
  IRInst* copy = s->GetParm(1);
  ASSERT_NE(copy, presub);
  EXPECT_EQ(OpOf(copy), static_cast<uint32_t>(O::IrPresubSub));
  EXPECT_EQ(copy->GetParm(1), a);
  EXPECT_EQ(copy->GetParm(2), b);
  // The copy writes a temporary numbered by its own id, so it does not share a destination with
  // the instruction it was copied from.
  EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
  // It stands where the original stood, which went with the inner select
  // once nothing read that any more.
  EXPECT_EQ(copy->prev, b);
  EXPECT_FALSE(Alive(presub));
  ExpectUsesMatchReaders({d, presub});
  ExpectDefinitionsBeforeReaders();
}

// A set yields 0.0 or 1.0, and the move is right only if the select maps each of these to itself.
// select_e(set, 0, 1) gives 0 for 0 and 1 for 1. select_e(set, 1, 0) gives the opposite,
// select_ge(set, 1, 0) gives 1 for both, and select_gt(-set, 1, 0) gives 0 for both. With -0 as a
// constant the result would differ from the set's 0.0 in its sign bit.
TEST_F(KillSetSelectTest, SelectOfASetBetweenZeroAndOneBecomesAMoveOfTheSet) {
  struct Case {
    const char* what;
    O::Op op;
    float two, three;
    uint32_t condMods;
    bool applies;
  } cases[] = {
      {"select_e(set, 0, 1)", O::IrCndEFloat, 0.0f, 1.0f, 0, true},
      {"select_gt(set, 1, 0)", O::IrCndGTFloat, 1.0f, 0.0f, 0, true},
      {"select_gt(|set|, 1, 0)", O::IrCndGTFloat, 1.0f, 0.0f, kOperandAbs, true},
      // select_ge holds for 0.0 and 1.0 alike.
      {"select_ge(set, 1, 0)", O::IrCndGEFloat, 1.0f, 0.0f, 0, false},
      {"select_e(set, 1, 0)", O::IrCndEFloat, 1.0f, 0.0f, 0, false},
      {"select_e(set, -0, 1)", O::IrCndEFloat, -0.0f, 1.0f, 0, false},
      {"select_gt(-set, 1, 0)", O::IrCndGTFloat, 1.0f, 0.0f, kOperandNegate, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* set = Op2(O::IrSetGTFloat, Leaf(), Leaf());
    IRInst* s = Place(c.op);
    s->SetParm(1, set, true, compiler);
    s->operands[1].flags |= c.condMods;
    ConstF(s, 2, c.two);
    ConstF(s, 3, c.three);
    const IRInstRecord before = *s;
    ASSERT_EQ(Call([&] { return Info(s)->ReWriteSetCndToMov(s, compiler); }), c.applies);
    if (!c.applies) {
      ExpectSameRecord(*s, before, "select");
      continue;
    }
    EXPECT_EQ(OpOf(s), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(s->GetParm(1), set);
    ExpectUsesMatchReaders();
  }
  // A condition that is no set.
  IRInst* s = Place(O::IrCndEFloat);
  // An arbitrary condition is not limited to 0 and 1: for 5 the select gives 1, while a move would
  // give 5.
  s->SetParm(1, Leaf(), true, compiler);
  ConstF(s, 2, 0.0f);
  ConstF(s, 3, 1.0f);
  EXPECT_FALSE(Call([&] { return Info(s)->ReWriteSetCndToMov(s, compiler); }));
}

// Each relation is expressed through "N >= 0". For a > b, N is b - a and the constants are
// exchanged: a = 3, b = 1 gives N = -2, which is below zero, so source 3 supplies 1. Equality uses
// -|N|, which reaches zero only when N is zero. The set itself turns into the select, and the new
// add is placed directly before it.
TEST_F(KillSetSelectTest, FloatSetBecomesADifferenceAndAGreaterOrEqualSelect) {
  struct Case {
    O::Op op;
    bool swapped;    // N = b - a
    bool negAbs;     // the select reads -|N|
    float two, three;
  } cases[] = {
      {O::IrSetGEFloat, false, false, 1.0f, 0.0f},
      {O::IrSetGTFloat, true, false, 0.0f, 1.0f},
      {O::IrSetEFloat, false, true, 1.0f, 0.0f},
      {O::IrSetNEFloat, false, true, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* set = Op2(c.op, a, b);
    set->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
    set->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
    set->operands[2].flags |= kOperandNegate;
    // Set on the original so that the check on N below can show that the added instruction
    // inherits it.
    set->flags |= kInstInvariant;
    ASSERT_TRUE(Call([&] { return Info(set)->ReWriteSetToSubAndCndge(set, compiler); }));
    IRInst* n = set->GetParm(1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(OpOf(n), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(n->next, set);
    EXPECT_EQ(n->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
    EXPECT_EQ(n->operands[0].regNum, static_cast<int32_t>(n->id));
    EXPECT_NE(n->flags & kInstInvariant, 0u);
    // N = a - b reads a as it stood and b (negated in the set) negated again.
    IRInst* first = c.swapped ? b : a;
    IRInst* second = c.swapped ? a : b;
    EXPECT_EQ(n->GetParm(1), first);
    EXPECT_EQ(n->GetParm(2), second);
    // In the swapped form the negated b comes first and keeps its sign, and a is negated for the
    // subtraction, so both sources carry a negation. In the other form b's two negations cancel
    // and neither source has one.
    EXPECT_EQ(Mods(n, 1), c.swapped ? kOperandNegate : 0u);
    EXPECT_EQ(Mods(n, 2), c.swapped ? kOperandNegate : 0u);
    EXPECT_EQ(n->operands[c.swapped ? 2 : 1].swizzle, SwizzleOrMaskInfo(3, 2, 1, 0));
    EXPECT_EQ(OpOf(set), static_cast<uint32_t>(O::IrCndGEFloat));
    EXPECT_EQ(Mods(set, 1), c.negAbs ? (kOperandNegate | kOperandAbs) : 0u);
    // The two literals are looked up in x and z, the channels that the set writes under its (0, 1,
    // 0, 1) mask.
    EXPECT_EQ(Value(set, 2, 0), c.two);
    EXPECT_EQ(Value(set, 3, 2), c.three);
    // Channels the set does not write read nothing.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(set->GetOperand(k)->swizzle[1], 4) << k;
    ExpectUsesMatchReaders();
  }
}

TEST_F(KillSetSelectTest, GenericSetsAreNotSplit) {
  // They compare one operand with zero: there is no second operand to
  // subtract.
  for (O::Op op : {O::IrSetE, O::IrSetGT, O::IrSetGE, O::IrSetNE}) {
    IRInst* set = Place(op);
    if (set->numInputs >= 1) set->SetParm(1, Leaf(), true, compiler);
    const IRInstRecord before = *set;
    EXPECT_FALSE(Call([&] { return Info(set)->ReWriteSetToSubAndCndge(set, compiler); })) << op;
    ExpectSameRecord(*set, before, "set");
  }
}

// A value record whose rules never apply and which notes what it is asked.
struct NotingValue : CurrentValue {
  using CurrentValue::CurrentValue;
  bool SetToMov() override { return Note("SetToMov"); }
  bool SetXXToMov() override { return Note("SetXXToMov"); }
  bool SetToMovS(int c) override { return Note("SetToMovS" + std::to_string(c)); }
  bool SetXXToMovS(int c) override { return Note("SetXXToMovS" + std::to_string(c)); }
  // Answering false tells the caller that the rule did not apply, so it goes on to the next one
  // and the list records the whole sequence of questions in order.
  bool Note(const std::string& s) {
    asked.push_back(s);
    return false;
  }
  std::vector<std::string> asked;
};

// The rules for the whole instruction are asked first, then the per-channel rules, and those only
// for channels without a known number. The return value is 3 in both calls, so it is the list of
// questions that tells them apart.
TEST_F(KillSetSelectTest, SetWhoseChannelsAreAllKnownIsNotSimplified) {
  IRInst* set = Op2(O::IrSetGTFloat, Leaf(), Leaf());
  NotingValue cv(set, compiler);
  NumberRep known[4];
  for (NumberRep& k : known) k.f = 1.0f;
  EXPECT_EQ(SimplifyForSet(&cv, known, compiler), 3);
  EXPECT_EQ(cv.asked, (std::vector<std::string>{"SetToMov", "SetXXToMov"}));
  // One channel unknown: its rules are asked too.
  known[2].u = kNoNumber;
  // The same record is used twice, so the first call's entries have to go before the second list
  // is compared.
  cv.asked.clear();
  EXPECT_EQ(SimplifyForSet(&cv, known, compiler), 3);
  EXPECT_EQ(cv.asked, (std::vector<std::string>{"SetToMov", "SetXXToMov", "SetToMovS2", "SetXXToMovS2"}));
}

}  // namespace
