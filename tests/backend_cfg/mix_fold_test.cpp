// Per-channel selects: creation, constant inputs, dropping unused inputs,
// folding a select into a select, pushing a select above the instruction it
// selects from, the one-channel bypass, presub reversal and copies, and the
// in-place overwrite. The expected channels are worked out by hand from what
// each select and operation computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "backend/ir/mix_folding.h"
#include "backend/ir/vreg_info.h"
#include "tests/backend_cfg/rewrite_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;
using L = std::vector<IRInst*>;

// Each byte is 4, the selector that means "this input supplies nothing here", so an operand
// holding this word feeds no channel of a select.
constexpr uint32_t kNone = 0x04040404u;
constexpr uint32_t kNegZero = 0x80000000u;

// Builds selects and reads them back channel by channel. In a select, operand 0 carries the write
// mask (0 writes the channel, 1 does not), and operand k carries one selector per channel: 0 to 3
// names a channel of input k, 4 leaves the channel to another input. The channel checks go through
// Supplier, so a test need not know which input a constant ended up in.
struct MixFoldTest : RewriteFixture {
  static NumberRep Num(float f) {
    NumberRep r;
    r.f = f;
    return r;
  }
  // Whether a defined channel of the literal d holds the bits.
  static bool Holds(const IRInst* d, uint32_t bits) {
    // The comparison below is on bits, so 0.0 and -0.0 count as different values. A null or
    // non-literal definition answers false before GetKonst is reached.
    if (d == nullptr || !IsLiteralLoad(d)) return false;
    for (int c = 0; c < 4; ++c) {
      if ((DefinedChannels(d) & (1u << c)) != 0 && GetKonst(d, c).value == bits) return true;
    }
    return false;
  }
  // A select placed at the end of the block with the mask; input 1 reads src
  // through the selectors, each further input is a float constant selected
  // where its swizzle (in channel space of the constant's value) says.
  IRInst* Mix(SwizzleOrMaskInfo mask, IRInst* src, SwizzleOrMaskInfo selectors,
              std::vector<std::pair<float, uint32_t>> constants = {}) {
    IRInst* m = Place(O::IrMix);
    m->operands[0].swizzle = mask;
    m->operands[0].regType = O::kRegMix;
    // Input 1 is src, so constants[k] becomes input k + 2; two constants make a select of three
    // inputs.
    m->numInputs = 1 + static_cast<int>(constants.size());
    m->SetParm(1, src, true, compiler);
    m->operands[1].swizzle = selectors;
    for (size_t k = 0; k < constants.size(); ++k) SelectConstant(m, static_cast<int>(k) + 2, constants[k]);
    return m;
  }
  // Input k reads a constant holding f, selected in the channels whose
  // `which` byte is 0 (4 elsewhere).
  void SelectConstant(IRInst* m, int k, std::pair<float, uint32_t> c) {
    m->operands[k].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    ConstF(m, k, c.first);
    // Read back after ConstF, because the value may share a pool literal with others and sit in
    // any channel of it. If it landed in the literal's y, selecting it for channel z must store 1,
    // not 2.
    const SwizzleOrMaskInfo where = m->operands[k].swizzle;
    const SwizzleOrMaskInfo which(c.second);
    SwizzleOrMaskInfo s(kNone);
    for (int ch = 0; ch < 4; ++ch) {
      // The lowest byte of `which` belongs to x. With 0x01010001 only the y byte is 0, so s
      // becomes 4, where[1], 4, 4.
      if (which[ch] == 0) s.Set(ch, where[ch]);
    }
    m->operands[k].swizzle = s;
  }
  // The input that supplies channel c of a select and its selector there.
  static std::pair<int, int> Supplier(const IRInst* m, int c) {
    // The lowest-numbered input with a selector wins, which is the whole answer as long as no two
    // inputs select the same channel. The pair {0, 4} means that no input supplies it.
    for (int k = 1; k <= m->numInputs; ++k) {
      const int s = m->GetOperand(k)->swizzle[c];
      if (s != 4) return {k, s};
    }
    return {0, 4};
  }
  // Channel c of the select is the constant f.
  void ExpectConstantChannel(const IRInst* m, int c, float f) {
    auto [k, s] = Supplier(m, c);
    ASSERT_GE(k, 1) << "channel " << c;
    const IRInst* d = m->GetParm(k);
    // s is a channel of the literal while c is a channel of the select, and the two may differ.
    // The check also keeps a selector of 4 from being used as a literal channel below.
    ASSERT_TRUE(d != nullptr && IsLiteralLoad(d) && s <= 3) << "channel " << c;
    EXPECT_EQ(GetKonst(d, s).value, Bits(f)) << "channel " << c;
  }
  // Channel c of the select is channel s of the computed value v.
  void ExpectValueChannel(const IRInst* m, int c, const IRInst* v, int s) {
    // Both the definition and its selector are compared, so a fold that keeps the right input but
    // forgets to compose the swizzles still fails.
    auto [k, sel] = Supplier(m, c);
    EXPECT_EQ(m->GetParm(k), v) << "channel " << c;
    EXPECT_EQ(sel, s) << "channel " << c;
  }
};

TEST_F(MixFoldTest, NewSelects) {
  // `third` is the constant that GenMix adds on its own as input 3: 1.0 beside a zero of either
  // sign, 0.0 beside 2.5. The -0.0 row also shows that the sign bit reaches input 2, since Holds
  // compares bits.
  const struct {
    float value;
    float third;
  } cases[] = {{0.0f, 1.0f}, {2.5f, 0.0f}, {-0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    IRInst* src = Leaf();
    // Set on the source before the call, so that the check on m's flags below shows the select
    // taking it over.
    src->flags |= kInstInvariant;
    const int32_t selects = cfg->selectCount;
    IRInst* m = nullptr;
    ASSERT_FALSE(Run([&] { m = GenMix(3, SwizzleOrMaskInfo(0, 0, 1, 1), src, cfg, compiler, c.value); }).jumped);
    EXPECT_EQ(cfg->selectCount, selects + 1);
    EXPECT_EQ(OpOf(m), static_cast<uint32_t>(O::IrMix));
    EXPECT_EQ(m->numInputs, 3);
    EXPECT_EQ(m->operands[0].regType, static_cast<uint32_t>(O::kRegMix));
    EXPECT_EQ(m->operands[0].regNum, static_cast<int32_t>(m->id));
    EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
    EXPECT_EQ(m->GetParm(1), src);
    // GenMix leaves every input unselected. The caller has to fill in the selectors before the
    // written channels get a value.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(m->operands[k].swizzle.Value(), kNone) << k;
    EXPECT_TRUE(Holds(m->GetParm(2), Bits(c.value)));
    EXPECT_TRUE(Holds(m->GetParm(3), Bits(c.third)));
    EXPECT_NE(m->flags & kInstInvariant, 0u);
    // A new select counts one use although nothing reads it yet, and it belongs to no block:
    // placing it is left to the caller. It is already entered as a reader of src.
    EXPECT_EQ(Uses(m), 1);
    EXPECT_EQ(m->block, nullptr);
    EXPECT_EQ(Readers(src), L{m});
  }
}

TEST_F(MixFoldTest, InputsThatSelectNothingAreDropped) {
  IRInst* v = Leaf();
  // Inputs 2 and 4 (1.0 and 3.0) select nothing, input 3 (2.0) feeds y and input 5 (4.0) feeds z.
  // The survivors close up in order: 3 becomes 2 and 5 becomes 3.
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 0, 1), v, SwizzleOrMaskInfo(0, 4, 4, 4),
                  {{1.0f, 0x01010101u}, {2.0f, 0x01010001u}, {3.0f, 0x01010101u}, {4.0f, 0x01000101u}});
  // Fetched before the call, because the input numbers change when the gaps close.
  IRInst* two = m->GetParm(3);
  IRInst* four = m->GetParm(5);
  const SwizzleOrMaskInfo twoSel = m->operands[3].swizzle;
  SimplifyMix(m, compiler);
  ASSERT_EQ(m->numInputs, 3);
  EXPECT_EQ(m->GetParm(1), v);
  EXPECT_EQ(m->GetParm(2), two);
  EXPECT_EQ(m->operands[2].swizzle, twoSel);
  EXPECT_EQ(m->GetParm(3), four);
  // The operands left over behind the new count must be reset too, not just hidden by the smaller
  // numInputs.
  for (int k = 4; k <= 5; ++k) {
    EXPECT_EQ(m->GetParm(k), nullptr);
    EXPECT_EQ(m->operands[k].regNum, -1);
    EXPECT_EQ(m->operands[k].regType, kNoRegType);
  }
  ExpectValueChannel(m, 0, v, 0);
  ExpectConstantChannel(m, 1, 2.0f);
  ExpectConstantChannel(m, 2, 4.0f);
  // The dropped inputs leave their constants' use lists.
  ExpectUsesMatchReaders();

  // The case of the Part: inputs 2 and 4 of four select nothing.
  IRInst* w = Leaf();
  // Here the last input is one of the empty ones, so it has to go without anything moving into its
  // place.
  IRInst* n = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), w, SwizzleOrMaskInfo(0, 4, 4, 4),
                  {{5.0f, 0x01010101u}, {6.0f, 0x01010001u}, {7.0f, 0x01010101u}});
  IRInst* six = n->GetParm(3);
  SimplifyMix(n, compiler);
  EXPECT_EQ(n->numInputs, 2);
  EXPECT_EQ(n->GetParm(1), w);
  EXPECT_EQ(n->GetParm(2), six);
}

TEST_F(MixFoldTest, WhenASelectCanMoveUp) {
  // d computes x and y; the select takes d.y, d.x and the constant in z.
  struct Case {
    const char* name;
    O::Op op;
    // Moving the select up means that the operation itself must produce this constant in channel z
    // from constant sources. A zero survives cases in which 3.0 does not, such as a result shift,
    // since 0 * 2 is still 0.
    float constant;
    // Runs after d and the select are built, so it can override d's mask or flags. The fixture is
    // passed along for the shapes that place another reader or change the select limit.
    std::function<void(IRInst* d, MixFoldTest* t)> shape;
    bool answer;
  };
  auto negate = [](std::vector<int> sources) {
    // The list is captured by value because the returned function outlives the parameter.
    return [sources](IRInst* d, MixFoldTest*) {
      for (int k : sources) d->operands[k].flags |= kOperandNegate;
    };
  };
  auto none = [](IRInst*, MixFoldTest*) {};
  const float negZero = -0.0f;
  // An add needs one source without negation to carry 3.0 while the other holds zero: -(0) + 3.0.
  // A product needs signs that cancel, as in -3.0 * -1.0. A multiply-add uses its addend when that
  // is plain, so the product's signs do not matter; with the addend negated it needs 3.0 * 1.0 -
  // 0, and therefore sources 1 and 2 with like signs. The structural cases refuse because d is
  // rewritten in place: another reader, or a channel the select ignores, would see the change.
  const Case cases[] = {
      {"a dot product", O::IrDot3, 0.0f, none, false},
      {"an add negated twice with a zero", O::IrAddFloat, 0.0f, negate({1, 2}), true},
      {"an add negated twice with -0.0", O::IrAddFloat, negZero, negate({1, 2}), true},
      {"an add negated twice with a non-zero value", O::IrAddFloat, 3.0f, negate({1, 2}), false},
      {"an add negated once with a non-zero value", O::IrAddFloat, 3.0f, negate({1}), true},
      {"a multiply negated alike", O::IrMulFloat, 3.0f, negate({1, 2}), true},
      {"a multiply negated once", O::IrMulFloat, 3.0f, negate({2}), false},
      {"a multiply with a result shift", O::IrMulFloat, 3.0f, [](IRInst* d, MixFoldTest*) { d->resultShift = 1; },
       false},
      {"a multiply with a result shift and a zero", O::IrMulFloat, 0.0f,
       [](IRInst* d, MixFoldTest*) { d->resultShift = 1; }, true},
      {"a clamped add", O::IrAddFloat, 3.0f, [](IRInst* d, MixFoldTest*) { d->clamp = true; }, false},
      {"an absolute value", O::IrAddFloat, 3.0f, [](IRInst* d, MixFoldTest*) { d->operands[1].flags |= kOperandAbs; },
       false},
      {"a multiply-add with source 3 negated and 1, 2 unlike", O::IrMulAddFloat, 3.0f, negate({1, 3}), false},
      {"a multiply-add with source 3 negated and 1, 2 alike", O::IrMulAddFloat, 3.0f, negate({1, 2, 3}), true},
      {"a multiply-add with source 3 plain and 1, 2 unlike", O::IrMulAddFloat, 3.0f, negate({2}), true},
      {"a maximum with a non-zero value", O::IrMaxFloat, 3.0f, none, false},
      {"a maximum with a zero", O::IrMaxFloat, 0.0f, none, true},
      {"another reader of the input", O::IrAddFloat, 0.0f,
       [](IRInst* d, MixFoldTest* t) { t->Op2(O::IrAddFloat, d, t->Leaf()); }, false},
      {"a channel written but not selected", O::IrAddFloat, 0.0f,
       [](IRInst* d, MixFoldTest*) { d->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 1); }, false},
      {"the select count at the limit", O::IrAddFloat, 0.0f,
       [](IRInst*, MixFoldTest* t) { t->compiler->mixLimit = t->cfg->selectCount + 2; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case lowers this limit on the shared compiler, so each case starts from a limit
    // that cannot interfere.
    compiler->mixLimit = 0x7FFFFFFF;
    IRInst* d = c.op == O::IrMulAddFloat ? Op3(c.op, Leaf(), Leaf(), Leaf()) : Op2(c.op, Leaf(), Leaf());
    d->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    // x reads d.y and y reads d.x, so both channels that d writes are used; the constant fills z.
    IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 0, 1), d, SwizzleOrMaskInfo(1, 0, 4, 4), {{c.constant, 0x01000101u}});
    c.shape(d, this);
    bool answer = true;
    ASSERT_FALSE(Run([&] { answer = CanPushMixUp(m, compiler); }).jumped);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(MixFoldTest, APresubIsRevertedWhateverTheAnswer) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* p = Op2(O::IrPresubSub, a, b);
  p->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  p->operands[0].regType = O::kRegPSB;
  // The presub already subtracts b, so negating a as well gives two negated sources once it has
  // become an add.
  p->operands[1].flags |= kOperandNegate;
  p->flags |= kInstGrouped;
  // -a - b with a non-zero constant: both sources negated, so no push.
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 0, 1), p, SwizzleOrMaskInfo(1, 0, 4, 4), {{3.0f, 0x01000101u}});
  // The answer is false, yet p is changed: CanPushMixUp reverts the presub first and judges the
  // resulting add. A caller must not take a refusal to mean that the instructions are untouched.
  EXPECT_FALSE(CanPushMixUp(m, compiler));
  EXPECT_EQ(OpOf(p), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(p->operands[1].flags & kOperandNegate, kOperandNegate);
  EXPECT_EQ(p->operands[2].flags & kOperandNegate, kOperandNegate);
  // The whole word is compared, so the grouped flag must be gone and no other flag may have been
  // added.
  EXPECT_EQ(p->flags, kInstAlive);
  EXPECT_EQ(p->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_EQ(p->operands[0].regNum, static_cast<int32_t>(p->id));
  EXPECT_EQ(p->GetParm(1), a);
  EXPECT_EQ(p->GetParm(2), b);
}

TEST_F(MixFoldTest, PresubsRevertIntoTheOperationsTheyStandFor) {
  // 148: 1 - 2x = (-x * 1.0 + 0.5) * 2; 151: 1 - x.
  const struct {
    O::Op presub;
    O::Op op;
    bool negated1, negated2;
    float const2, const3;  // 0: none
    int shift;
  } rows[] = {
      {O::IrPresubBX2Neg, O::IrMulAddFloat, true, false, 1.0f, 0.5f, 1},
      {O::IrPresubSub, O::IrAddFloat, false, true, 0, 0, 0},
      {O::IrPresubAdd, O::IrAddFloat, false, false, 0, 0, 0},
      {O::IrPresubInvert, O::IrAddFloat, true, false, 1.0f, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.presub);
    // These two presubs read a single source. Their other operands come into being during the
    // revert, as the constants 1.0 and 0.5.
    const bool one = r.presub == O::IrPresubBX2Neg || r.presub == O::IrPresubInvert;
    IRInst* x = Leaf();
    IRInst* p = one ? Place(r.presub) : Op2(r.presub, x, Leaf());
    if (one) p->SetParm(1, x, true, compiler);
    ASSERT_FALSE(Run([&] { RevertPresub(p, compiler); }).jumped);
    EXPECT_EQ(OpOf(p), static_cast<uint32_t>(r.op));
    EXPECT_EQ(p->GetParm(1), x);
    EXPECT_EQ((p->operands[1].flags & kOperandNegate) != 0, r.negated1);
    EXPECT_EQ((p->operands[2].flags & kOperandNegate) != 0, r.negated2);
    uint32_t bits = 0;
    // Zero can mark "no constant" in the table because no row expects a constant of 0.0.
    if (r.const2 != 0) {
      EXPECT_TRUE(ReadsConstant(p, 2, 0, &bits));
      EXPECT_EQ(bits, Bits(r.const2));
    }
    if (r.const3 != 0) {
      EXPECT_TRUE(ReadsConstant(p, 3, 0, &bits));
      EXPECT_EQ(bits, Bits(r.const3));
    }
    EXPECT_EQ(p->resultShift, r.shift);
    EXPECT_EQ(p->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  }
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, ASelectMovesAboveTheAddItSelectsFrom) {
  // A literal holding 9.0 first, so that the pool packs later values into
  // other channels of it: the selectors must name the channel that holds each
  // value, not the channel being written.
  ConstF(Leaf(), 1, 9.0f);
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* d = Op2(O::IrAddFloat, a, b);
  d->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  // The select's selectors are composed with these. Its x reads d.y, whose entries here are 0 for
  // a and 3 for b, which gives a.x and b.w.
  d->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 3, 2);
  d->operands[2].swizzle = SwizzleOrMaskInfo(2, 3, 0, 1);
  d->operands[2].flags |= kOperandNegate;
  // x = d.y = a.x - b.w, y = d.x = a.y - b.z, z = 3.0.
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 0, 1), d, SwizzleOrMaskInfo(1, 0, 4, 4), {{3.0f, 0x01000101u}});
  IRInst* user = Op2(O::IrAddFloat, m, Leaf());
  const int32_t selects = cfg->selectCount;
  // Asked before PushMixUp, which rewrites the add; the question also turns a presub into the
  // plain operation that the push works on.
  ASSERT_TRUE(CanPushMixUp(m, compiler));
  IRInst* result = nullptr;
  ASSERT_FALSE(Run([&] { result = PushMixUp(m, compiler); }).jumped);
  EXPECT_EQ(result, d);
  // One new select per source of the add. The old select's removal does not lower the count.
  EXPECT_EQ(cfg->selectCount, selects + 2);
  EXPECT_FALSE(Alive(m));
  EXPECT_EQ(user->GetParm(1), d);
  EXPECT_EQ(Readers(d), L{user});

  // d = m1 + -m2 now writes the select's channels in place.
  EXPECT_EQ(d->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 1));
  IRInst* m1 = d->GetParm(1);
  IRInst* m2 = d->GetParm(2);
  // The new selects already put each value in its final channel, so d reads them straight through;
  // w is unwritten and gets 4.
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(d->operands[k].swizzle, SwizzleOrMaskInfo(0, 1, 2, 4)) << k;
  // The negation stays on the operand, so the select below it holds plain b channels and a plain
  // zero.
  EXPECT_EQ(d->operands[2].flags & kOperandNegate, kOperandNegate);
  for (IRInst* mk : {m1, m2}) {
    ASSERT_EQ(OpOf(mk), static_cast<uint32_t>(O::IrMix));
    EXPECT_EQ(mk->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 0, 1));
    EXPECT_EQ(mk->operands[0].regType, static_cast<uint32_t>(O::kRegMix));
    EXPECT_EQ(mk->operands[0].regNum, static_cast<int32_t>(mk->id));
    EXPECT_EQ(mk->kindData[0], 1u);
    EXPECT_EQ(mk->block, block);
  }
  ExpectValueChannel(m1, 0, a, 0);
  ExpectValueChannel(m1, 1, a, 1);
  // Source 1 is not negated and carries the value, source 2 gets zero: z = 3.0 - 0.0.
  ExpectConstantChannel(m1, 2, 3.0f);
  ExpectValueChannel(m2, 0, b, 3);
  ExpectValueChannel(m2, 1, b, 2);
  ExpectConstantChannel(m2, 2, 0.0f);
  ExpectUsesMatchReaders();
  // The new selects must stand in the block ahead of d, which now reads them.
  ExpectDefinitionsBeforeReaders();
}

TEST_F(MixFoldTest, TheAddendTakesTheConstantUnderANegatedFirstSource) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* d = Op2(O::IrAddFloat, a, b);
  d->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  // With source 1 negated, the value has to move to source 2, the opposite of the test above.
  d->operands[1].flags |= kOperandNegate;
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), d, SwizzleOrMaskInfo(0, 4, 4, 4), {{-2.0f, 0x01010001u}});
  Op2(O::IrAddFloat, m, Leaf());
  ASSERT_TRUE(CanPushMixUp(m, compiler));
  ASSERT_FALSE(Run([&] { PushMixUp(m, compiler); }).jumped);
  // y = -(0) + (-2.0).
  ExpectConstantChannel(d->GetParm(1), 1, 0.0f);
  ExpectConstantChannel(d->GetParm(2), 1, -2.0f);
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, ASelectFoldsIntoTheSelectReadingIt) {
  IRInst* v = Leaf();
  // inner: x = v.z, y = 5.0.
  IRInst* inner = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), v, SwizzleOrMaskInfo(2, 4, 4, 4), {{5.0f, 0x01010001u}});
  // outer: x = inner.y, y = inner.x, z = 7.0.
  IRInst* outer = Mix(SwizzleOrMaskInfo(0, 0, 0, 1), inner, SwizzleOrMaskInfo(1, 0, 4, 4), {{7.0f, 0x01000101u}});
  IRInst* user = Op2(O::IrAddFloat, outer, Leaf());
  // Each selector of outer is looked up again in inner. Outer's x selects channel 1, which inner
  // fills from 5.0, so x now takes the constant directly; y selects channel 0 and becomes v.z.
  ASSERT_FALSE(Run([&] { FoldMixIntoMix(inner, outer, compiler); }).jumped);
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(outer->GetParm(1), v);
  ExpectConstantChannel(outer, 0, 5.0f);
  ExpectValueChannel(outer, 1, v, 2);
  ExpectConstantChannel(outer, 2, 7.0f);
  EXPECT_EQ(Readers(outer), L{user});
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, APresubUnderAFoldedSelectGetsACopy) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* p = Op2(O::IrPresubAdd, a, b);
  p->operands[0].regType = O::kRegPSB;
  // Swaps the presub's channels, so that a correct fold has to compose the two swizzles instead of
  // copying either one.
  IRInst* inner = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), p, SwizzleOrMaskInfo(1, 0, 4, 4));
  IRInst* outer = Mix(SwizzleOrMaskInfo(0, 1, 1, 1), inner, SwizzleOrMaskInfo(1, 4, 4, 4));
  Op2(O::IrAddFloat, outer, Leaf());
  ASSERT_FALSE(Run([&] { FoldMixIntoMix(inner, outer, compiler); }).jumped);
  IRInst* copy = outer->GetParm(1);
  // The outer select must not read the presub itself; it gets an instruction of its own with the
  // same inputs.
  ASSERT_NE(copy, p);
  EXPECT_EQ(OpOf(copy), static_cast<uint32_t>(O::IrPresubAdd));
  EXPECT_EQ(copy->operands[0].regType, static_cast<uint32_t>(O::kRegPSB));
  // The copy names its own register. Keeping p's number would give two instructions the same
  // destination.
  EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
  EXPECT_EQ(copy->GetParm(1), a);
  EXPECT_EQ(copy->GetParm(2), b);
  // x = inner.y = p.x.
  EXPECT_EQ(outer->operands[1].swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
  // The original presub went with the select that was its only reader.
  EXPECT_FALSE(Alive(inner));
  EXPECT_FALSE(Alive(p));
  ExpectUsesMatchReaders();
  ExpectDefinitionsBeforeReaders();
}

TEST_F(MixFoldTest, AConstantSelectTheTargetMixesFoldsIntoConstants) {
  cfgtest::NumberingTarget* t = Numbering();
  t->encodes = true;
  t->mixing = true;
  t->mixable = Bits(5.0f);
  // inner: x = the encoded constant 5.0, read through its own x.
  IRInst* holder = Leaf();
  ConstF(holder, 1, 5.0f);
  IRInst* five = holder->GetParm(1);
  // Makes sure of the premise: the constant is an encoded register here, not a pool literal like
  // the ones in the other tests.
  ASSERT_EQ(five->operands[0].regType, static_cast<uint32_t>(O::kRegENC));
  IRInst* inner = Mix(SwizzleOrMaskInfo(0, 1, 1, 1), five, SwizzleOrMaskInfo(0, 4, 4, 4));
  // y reads inner.x, which is 5.0, and x takes 7.0. After the fold, input 1 no longer has a job,
  // because inner contributed nothing but a constant.
  IRInst* outer = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), inner, SwizzleOrMaskInfo(4, 0, 4, 4), {{7.0f, 0x01010100u}});
  Op2(O::IrAddFloat, outer, Leaf());
  ASSERT_FALSE(Run([&] { FoldMixIntoMix(inner, outer, compiler); }).jumped);
  EXPECT_FALSE(Alive(inner));
  EXPECT_EQ(outer->numInputs, 2);
  ExpectConstantChannel(outer, 0, 7.0f);
  ExpectConstantChannel(outer, 1, 5.0f);
  int channel = -1;
  // Dropping inner moves 7.0 from input 2 to input 1, and 5.0 is added behind it. The channels
  // reported are the ones outer writes: x for 7.0 and y for 5.0. A result of 0 means not found,
  // which cannot be confused with an input since those start at 1.
  EXPECT_EQ(FindConstantInputInMix(outer, Num(7.0f), channel), 1);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(FindConstantInputInMix(outer, Num(5.0f), channel), 2);
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(FindConstantInputInMix(outer, Num(6.0f), channel), 0);
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, ConstantInputsAddedToASelect) {
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), Leaf(), SwizzleOrMaskInfo(0, 4, 4, 4));
  // The 2 is the number of the new input. As with GenMix, the constant is attached without being
  // selected.
  ASSERT_FALSE(Run([&] { AddInputToMix(m, Num(2.5f), 2, compiler); }).jumped);
  EXPECT_EQ(m->numInputs, 2);
  EXPECT_EQ(m->operands[2].swizzle.Value(), kNone);
  EXPECT_TRUE(Holds(m->GetParm(2), Bits(2.5f)));
  // A pool literal is no encoded constant: it is not found.
  m->operands[2].swizzle = SwizzleOrMaskInfo(4, 0, 4, 4);
  int channel = -1;
  EXPECT_EQ(FindConstantInputInMix(m, Num(2.5f), channel), 0);
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, BeforeSsaAConstantInputReadsTheRegistersDefinition) {
  // The input reads the register's first definition, which gets its value on
  // the register's name stack.
  cfg->flags &= ~kCfgSsaForm;
  // This select is built with the SSA flag cleared, so the new input is reached through its
  // virtual register and that register's list of definitions.
  IRInst* n = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), Leaf(), SwizzleOrMaskInfo(0, 4, 4, 4));
  ASSERT_FALSE(Run([&] { AddInputToMix(n, Num(6.5f), 2, compiler); }).jumped);
  VRegInfo* r = n->operands[2].reg;
  ASSERT_NE(r, nullptr);
  ASSERT_GT(r->defs->Count(), 0u);
  EXPECT_EQ(n->GetParm(2), (*r->defs)[0]);
  ASSERT_NE(r->nameStack, nullptr);
  EXPECT_EQ(r->nameStack->Count(), 1u);
}

TEST_F(MixFoldTest, AOneChannelReaderBypassesTheSelect) {
  IRInst* v = Leaf();
  // y = v.w, x = 4.0.
  IRInst* m = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), v, SwizzleOrMaskInfo(4, 3, 4, 4), {{4.0f, 0x01010100u}});
  IRInst* reader = Op2(O::IrAddFloat, m, Leaf());
  reader->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  // The reader writes x alone and takes it from the select's y, which is v.w. The select can
  // therefore be skipped by reading v with selector 3.
  reader->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  SwizzleOrMaskInfo s = RemoveMixIfOnlyOneChannel(reader, 1, cfg);
  EXPECT_EQ(s, SwizzleOrMaskInfo(3, 3, 3, 3));
  EXPECT_EQ(reader->GetParm(1), v);
  EXPECT_FALSE(Alive(m));
  // RemoveMixIfOnlyOneChannel replaces the definition but hands back the swizzle; the caller has
  // to store it, or the reader would go on selecting y of v.
  reader->operands[1].swizzle = s;
  ExpectUsesMatchReaders();

  // Channel x comes from the constant input.
  IRInst* w = Leaf();
  IRInst* n = Mix(SwizzleOrMaskInfo(0, 0, 1, 1), w, SwizzleOrMaskInfo(4, 3, 4, 4), {{4.0f, 0x01010100u}});
  IRInst* xReader = Op2(O::IrAddFloat, n, Leaf());
  // A second reader, so that bypassing the select for xReader must not delete it.
  IRInst* other = Op2(O::IrAddFloat, n, Leaf());
  xReader->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  xReader->operands[1].swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
  xReader->operands[1].swizzle = RemoveMixIfOnlyOneChannel(xReader, 1, cfg);
  uint32_t bits = 0;
  EXPECT_TRUE(ReadsConstant(xReader, 1, 0, &bits));
  EXPECT_EQ(bits, Bits(4.0f));
  EXPECT_TRUE(Alive(n));  // still read by the other instruction
  EXPECT_EQ(Readers(n), L{other});

  // Two channels written: nothing changes.
  IRInst* both = Op2(O::IrAddFloat, n, Leaf());
  // One swizzle has to serve all written channels of the reader, and x and y may come from
  // different inputs of the select. The function returns the old swizzle unchanged.
  both->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  both->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
  EXPECT_EQ(RemoveMixIfOnlyOneChannel(both, 1, cfg), SwizzleOrMaskInfo(1, 0, 2, 3));
  EXPECT_EQ(both->GetParm(1), n);
  ExpectUsesMatchReaders();
}

TEST_F(MixFoldTest, APresubGetsAPrivateCopy) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* add = Op2(O::IrAddFloat, a, b);
  // An instruction that is not a presub comes back as it is, so a caller may pass any source and
  // must compare before assuming a copy.
  EXPECT_EQ(CloneParmIfNecessary(add, cfg, true), add);
  for (bool keepUses : {true, false}) {
    SCOPED_TRACE(keepUses);
    IRInst* p = Op2(O::IrPresubSub, a, b);
    p->operands[1].flags |= kOperandNegate;
    // Taken after p is built, so that the difference below belongs to the copy alone.
    const int64_t aUses = Uses(a);
    IRInst* copy = nullptr;
    ASSERT_FALSE(Run([&] { copy = CloneParmIfNecessary(p, cfg, keepUses); }).jumped);
    ASSERT_NE(copy, p);
    EXPECT_NE(copy->id, p->id);
    EXPECT_EQ(OpOf(copy), static_cast<uint32_t>(O::IrPresubSub));
    EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
    // The copy stands directly before the original, where the sources p reads are already defined.
    EXPECT_EQ(copy->next, static_cast<DListLink*>(p));
    EXPECT_EQ(copy->GetParm(1), a);
    EXPECT_EQ(copy->operands[1].flags & kOperandNegate, kOperandNegate);
    EXPECT_EQ(Uses(copy), 0);
    // The source's use count rises whether or not uses are kept; keepUses decides only about the
    // lists. With false, a counts one more use than it has listed readers.
    EXPECT_EQ(Uses(a), aUses + 1);
    EXPECT_NE(copy->useList, p->useList);
    EXPECT_EQ(copy->useList != nullptr, keepUses);
    std::vector<IRInst*> readers = Readers(a);
    EXPECT_EQ(std::count(readers.begin(), readers.end(), copy), keepUses ? 1 : 0);
  }
}

TEST_F(MixFoldTest, OverwriteKeepsTheInstructionsPlaceAndReaders) {
  // Runs with a plain and a root source: Overwrite removes a source that is no longer needed, but
  // must leave a root in the block.
  for (bool root : {false, true}) {
    SCOPED_TRACE(root);
    IRInst* p = Leaf();
    IRInst* before = Leaf();
    IRInst* dst = Place(O::IrMovFloat);
    dst->SetParm(1, p, true, compiler);
    IRInst* after = Leaf();
    IRInst* user = Op2(O::IrAddFloat, dst, Leaf());
    IRInst* a = Leaf();
    IRInst* b = Leaf();
    IRInst* src = Op2(O::IrMulFloat, a, b);
    src->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
    // The source's register type must not travel to dst, which keeps kRegR, while its mask must.
    // Both are set to values that dst does not have.
    src->operands[0].regType = O::kRegPSB;
    if (root) src->flags |= kInstRoot;
    const uint32_t id = dst->id;
    ASSERT_FALSE(Run([&] { Overwrite(dst, src, cfg); }).jumped);
    EXPECT_EQ(dst->id, id);
    EXPECT_EQ(OpOf(dst), static_cast<uint32_t>(O::IrMulFloat));
    // dst is rewritten in place, so its neighbours, its id and its register number stay valid for
    // everything that refers to them.
    EXPECT_EQ(dst->prev, static_cast<DListLink*>(before));
    EXPECT_EQ(dst->next, static_cast<DListLink*>(after));
    EXPECT_EQ(dst->block, block);
    EXPECT_EQ(dst->operands[0].regNum, static_cast<int32_t>(id));
    EXPECT_EQ(dst->operands[0].regType, static_cast<uint32_t>(O::kRegR));
    EXPECT_EQ(dst->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
    EXPECT_EQ(dst->GetParm(1), a);
    EXPECT_EQ(dst->GetParm(2), b);
    EXPECT_EQ(Readers(dst), L{user});
    EXPECT_EQ(Uses(dst), 1);
    EXPECT_EQ(Alive(src), root);
    // The move's former input loses its reader; otherwise p would keep a use by an instruction
    // that no longer reads it.
    EXPECT_EQ(Readers(p), L{});
    ExpectUsesMatchReaders();
  }
}

TEST_F(MixFoldTest, ConstantsThatKeepAValue) {
  IRInst* add = Op2(O::IrAddFloat, Leaf(), Leaf());
  IRInst* mad = Op3(O::IrMulAddFloat, Leaf(), Leaf(), Leaf());
  IRInst* dot = Op2(O::IrDot3, Leaf(), Leaf());
  const NumberRep v = Num(6.0f);
  // Each call looks at the operand flags as they are at that moment, so the negations set between
  // the checks change the answers. Results are compared as bits, so 0u means +0.0.
  auto at = [&](IRInst* d, int k) { return ComputeFromConstants(d, k, v, compiler).u; };
  // A plain add keeps 6.0 as 6.0 + 0.0, with source 1 carrying it. Once source 1 is negated, the
  // pair becomes -(0.0) + 6.0.
  EXPECT_EQ(at(add, 1), Bits(6.0f));
  EXPECT_EQ(at(add, 2), 0u);
  add->operands[1].flags |= kOperandNegate;
  EXPECT_EQ(at(add, 1), 0u);
  EXPECT_EQ(at(add, 2), Bits(6.0f));
  EXPECT_EQ(at(mad, 3), Bits(6.0f));
  EXPECT_EQ(at(mad, 1), 0u);
  mad->operands[3].flags |= kOperandNegate;
  // The negated addend cannot carry the value, so the product does: 6.0 * 1.0 - 0.0.
  EXPECT_EQ(at(mad, 1), Bits(6.0f));
  EXPECT_EQ(at(mad, 2), Bits(1.0f));
  EXPECT_EQ(at(mad, 3), 0u);
  EXPECT_EQ(at(dot, 1), 0x7FFFFFFDu);
}

}  // namespace
