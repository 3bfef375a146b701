// The min/max and dot-product rewrites on hand-built IR: clamp formation,
// moves of |x|, and the broadcast factor pushed out of a dot product.
#include <gtest/gtest.h>

#include "backend/opcodes/opcode_info.h"
#include "tests/backend_cfg/capable_target.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;
using cfgtest::WithCapableTarget;

// The swizzle of an operand left in its own channel order. The dot tests never set V's swizzle, so
// V must still read through this one after it has moved to another instruction.
constexpr SwizzleOrMaskInfo kXYZW(kIdentitySwizzle);

// Each helper hands one instruction to one rewrite and returns the rewrite's verdict. The tests
// then compare operands, flags and counters with what they built.
struct MinMaxDotTest : WithCapableTarget<RewriteFixture> {
  void SetUp() override {
    WithCapableTarget<RewriteFixture>::SetUp();
    target = Capable();
    // The flags are read back after being set. A fatal failure in SetUp keeps the test body from
    // running, so a rewrite that is switched off shows up here and not as a puzzling refusal
    // later.
    for (int f : {74, 126, 129}) {
      compiler->SetOptFlag(f);
      ASSERT_TRUE(compiler->OptFlagIsOn(f)) << f;
    }
  }
  OpcodeInfo* Info(O::Op op) { return compiler->Lookup(op); }
  // The lookup goes by the opcode the instruction has at this moment. A successful rewrite changes
  // that opcode, so a second call on the same instruction would ask another OpcodeInfo.
  bool Clamp(IRInst* i) { return Info(static_cast<O::Op>(OpOf(i)))->ReWriteMinMaxToClamp(i, compiler); }
  bool MovAbs(IRInst* i) { return Info(static_cast<O::Op>(OpOf(i)))->ReWriteMinMaxXmXToMovAbs(i, compiler); }
  // Runs inside Run, so a jump out of the compile counts as a test failure. The result then stays
  // false and also reads as a refusal.
  bool PushOff(IRInst* i) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = Info(static_cast<O::Op>(OpOf(i)))->ReWriteDP3CommutativityPushOff(i, compiler); }).jumped);
    return r;
  }
  // op(a, k): k a float literal in every channel.
  IRInst* WithConst(O::Op op, IRInst* a, float k) {
    // The value becomes source 1 and the literal source 2. Tests set swizzles and modifiers on
    // operands[1] and rely on this order.
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    ConstF(i, 2, k);
    return i;
  }

  cfgtest::CapableTarget* target = nullptr;
};

TEST_F(MinMaxDotTest, MinMaxAgainstZeroAndOneBecomesAClampedMove) {
  // outer(inner(x, innerK), outerK) with inner read through (y, x, w, z) and
  // x read through (y, z, w, x): the move reads x through
  // (z, y, x, w) (outer entry k picks inner entry s[k]).
  struct Case {
    const char* what;
    O::Op outer, inner;
    float outerK, innerK;
    // The move applies only when the pair bounds x to 0..1. With 0.5 the upper bound is wrong,
    // max(max(x, 1), 0) has no upper bound at all, and min(max(x, 0), 0) has 0 on both sides.
    bool applies;
  } cases[] = {
      {"max(min(x, 1), 0)", O::IrMaxFloat, O::IrMinFloat, 0.0f, 1.0f, true},
      {"min(max(x, 0), 1)", O::IrMinFloat, O::IrMaxFloat, 1.0f, 0.0f, true},
      {"max(min(x, 0.5), 0)", O::IrMaxFloat, O::IrMinFloat, 0.0f, 0.5f, false},
      {"max(max(x, 1), 0)", O::IrMaxFloat, O::IrMaxFloat, 0.0f, 1.0f, false},
      {"min(max(x, 0), 0)", O::IrMinFloat, O::IrMaxFloat, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Leaf();
    IRInst* inner = WithConst(c.inner, x, c.innerK);
    inner->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 3, 0);
    IRInst* outer = WithConst(c.outer, inner, c.outerK);
    outer->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 3, 2);
    // A copy of the whole record, so that a refusal can be shown to leave every compared field of
    // outer as it was.
    const IRInstRecord before = *outer;
    const uint32_t clamps = cfg->minMaxClampCount;
    ASSERT_EQ(Clamp(outer), c.applies);
    if (!c.applies) {
      ExpectSameRecord(*outer, before, "unchanged");
      EXPECT_TRUE(Alive(inner));
      continue;
    }
    EXPECT_EQ(OpOf(outer), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_TRUE(outer->clamp);
    EXPECT_EQ(outer->GetParm(1), x);
    // Outer (1, 0, 3, 2) over inner (1, 2, 3, 0): entry 0 takes inner[1] = 2, entry 1 takes
    // inner[0] = 1, entry 2 takes inner[3] = 0 and entry 3 takes inner[2] = 3. Composing in the
    // wrong order would give (2, 1, 0, 3) only by accident of the values.
    EXPECT_EQ(outer->operands[1].swizzle, SwizzleOrMaskInfo(2, 1, 0, 3));
    EXPECT_FALSE(Alive(inner));
    EXPECT_EQ(cfg->minMaxClampCount, clamps + 1);
    // The inner min or max is dead by now, having lost its only reader to the move.
    ExpectUsesMatchReaders({inner});
  }
}

// The unspoiled pair is the form the previous test shows to be accepted, so each refusal comes
// from the one condition changed.
TEST_F(MinMaxDotTest, ClampFormationIsRefused) {
  // Each case spoils one condition of max(min(x, 1), 0).
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas can't capture. They reach the fixture through the
    // first argument instead.
    void (*spoil)(MinMaxDotTest*, IRInst* outer, IRInst* inner, IRInst* x);
  } cases[] = {
      {"inner result shift", [](MinMaxDotTest*, IRInst*, IRInst* in, IRInst*) { in->resultShift = 1; }},
      {"inner clamp", [](MinMaxDotTest*, IRInst*, IRInst* in, IRInst*) { in->clamp = true; }},
      {"outer result shift", [](MinMaxDotTest*, IRInst* out, IRInst*, IRInst*) { out->resultShift = -1; }},
      {"outer source negated", [](MinMaxDotTest*, IRInst* out, IRInst*, IRInst*) { out->operands[1].flags |= kOperandNegate; }},
      {"inner source abs", [](MinMaxDotTest*, IRInst*, IRInst* in, IRInst*) { in->operands[1].flags |= kOperandAbs; }},
      {"x writes partially", [](MinMaxDotTest* t, IRInst*, IRInst*, IRInst* x) { x->SetPWInput(t->Leaf(), true, t->compiler); }},
      {"no result clamp", [](MinMaxDotTest* t, IRInst*, IRInst*, IRInst*) { t->target->resultClamp = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target outlives one pass of the loop and a case may turn this off, so it is set again
    // before every build.
    target->resultClamp = true;
    IRInst* x = Leaf();
    IRInst* inner = WithConst(O::IrMinFloat, x, 1.0f);
    IRInst* outer = WithConst(O::IrMaxFloat, inner, 0.0f);
    c.spoil(this, outer, inner, x);
    // Taken after the spoiling, or the case's own change would be reported as one made by the
    // rewrite.
    const IRInstRecord before = *outer;
    EXPECT_FALSE(Clamp(outer));
    ExpectSameRecord(*outer, before, "outer");
    EXPECT_TRUE(Alive(inner));
  }
}

// One of x and -x is |x| and the other is -|x|, so max picks |x| and min picks -|x|. For x = -3,
// max(-3, 3) = 3 and min(-3, 3) = -3.
TEST_F(MinMaxDotTest, MaxOfValueAndItsNegationBecomesAMoveOfItsAbsoluteValue) {
  struct Case {
    const char* what;
    O::Op op;
    bool negateFirst;
    bool wantNegate;  // -|x| rather than |x|
  } cases[] = {
      {"max(x, -x)", O::IrMaxFloat, false, false},
      {"max(-x, x)", O::IrMaxFloat, true, false},
      {"min(-x, x)", O::IrMinFloat, true, true},
      {"min(x, -x)", O::IrMinFloat, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Leaf();
    IRInst* m = Op2(c.op, x, x);
    // Both sources need the same swizzle, or they would not be one value and its negation. It is
    // not the identity, so the check below notices a move that loses it.
    for (int k = 1; k <= 2; ++k) m->operands[k].swizzle = SwizzleOrMaskInfo(1, 1, 2, 0);
    m->operands[c.negateFirst ? 1 : 2].flags |= kOperandNegate;
    const uint32_t count = cfg->movAbsCount;
    ASSERT_TRUE(MovAbs(m));
    EXPECT_EQ(OpOf(m), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(m->GetParm(1), x);
    EXPECT_EQ(m->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 2, 0));
    EXPECT_NE(m->operands[1].flags & kOperandAbs, 0u);
    // The sign depends on min or max and not on where the negation stood: max(-x, x) must drop the
    // flag source 1 already has, while min(x, -x) must gain one there.
    EXPECT_EQ((m->operands[1].flags & kOperandNegate) != 0, c.wantNegate);
    EXPECT_EQ(cfg->movAbsCount, count + 1);
    ExpectUsesMatchReaders();
  }
}

// p and q are separate instructions with the same opcode and sources, so the match has to compare
// what they compute and not just their pointers.
TEST_F(MinMaxDotTest, EqualPresubtractsCountAsOneValue) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* p = Op2(O::IrPresubSub, a, b);
  IRInst* q = Op2(O::IrPresubSub, a, b);
  IRInst* m = Op2(O::IrMaxFloat, p, q);
  m->operands[2].flags |= kOperandNegate;
  ASSERT_TRUE(MovAbs(m));
  EXPECT_EQ(m->GetParm(1), p);
  EXPECT_NE(m->operands[1].flags & kOperandAbs, 0u);
  EXPECT_EQ(m->operands[1].flags & kOperandNegate, 0u);
  // The second presubtract lost its only reader.
  EXPECT_FALSE(Alive(q));
  ExpectUsesMatchReaders({q});
}

TEST_F(MinMaxDotTest, MoveOfAbsoluteValueIsRefused) {
  struct Case {
    const char* what;
    void (*build)(MinMaxDotTest*, IRInst*& m);
  } cases[] = {
      {"different swizzles",
       [](MinMaxDotTest* t, IRInst*& m) {
         IRInst* x = t->Leaf();
         m = t->Op2(O::IrMaxFloat, x, x);
         // Channel x would be max(x.x, -x.y), which is no absolute value.
         m->operands[2].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
         m->operands[2].flags |= kOperandNegate;
       }},
      {"presubtracts of different swizzles",
       [](MinMaxDotTest* t, IRInst*& m) {
         IRInst* a = t->Leaf();
         IRInst* b = t->Leaf();
         IRInst* p = t->Op2(O::IrPresubSub, a, b);
         IRInst* q = t->Op2(O::IrPresubSub, a, b);
         // Same opcode and same sources, but a is read in reverse order here, so p and q differ in
         // value.
         q->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
         m = t->Op2(O::IrMaxFloat, p, q);
         m->operands[2].flags |= kOperandNegate;
       }},
      {"two different values",
       [](MinMaxDotTest* t, IRInst*& m) {
         m = t->Op2(O::IrMaxFloat, t->Leaf(), t->Leaf());
         m->operands[2].flags |= kOperandNegate;
       }},
      {"no negation",
       [](MinMaxDotTest* t, IRInst*& m) {
         // max(x, x) is x itself: for x = -3 it gives -3, not 3.
         IRInst* x = t->Leaf();
         m = t->Op2(O::IrMaxFloat, x, x);
       }},
      {"abs on one side only",
       [](MinMaxDotTest* t, IRInst*& m) {
         IRInst* x = t->Leaf();
         m = t->Op2(O::IrMaxFloat, x, x);
         // The second source is -|x|, so the result is x: for x = -3, max(-3, -3) = -3, where |x|
         // would be 3.
         m->operands[2].flags |= kOperandNegate | kOperandAbs;
       }},
      {"result shift",
       [](MinMaxDotTest* t, IRInst*& m) {
         IRInst* x = t->Leaf();
         m = t->Op2(O::IrMaxFloat, x, x);
         m->operands[2].flags |= kOperandNegate;
         m->resultShift = 1;
       }},
      {"no abs modifier",
       [](MinMaxDotTest* t, IRInst*& m) {
         IRInst* x = t->Leaf();
         m = t->Op2(O::IrMaxFloat, x, x);
         m->operands[2].flags |= kOperandNegate;
         // The move needs an abs modifier on its source, which the target now denies.
         t->target->argAbs = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the case that switches the modifier off, whatever the order of the table.
    target->argAbs = true;
    IRInst* m = nullptr;
    c.build(this, m);
    const IRInstRecord before = *m;
    EXPECT_FALSE(MovAbs(m));
    ExpectSameRecord(*m, before, "max");
  }
}

// dot(M, Z) or dot(Z, M) with M = V x s, s read as yyyy: the factor leaves
// the dot product, whatever side of it or of the multiply it stands on.
TEST_F(MinMaxDotTest, BroadcastFactorLeavesTheDotProduct) {
  struct Case {
    const char* what;
    O::Op dot;
    int mulSource;     // the dot product's source reading M
    int vectorSource;  // M's source reading V
    // Expected: the sources of the dot product M becomes and of the multiply
    // inst becomes, as 'V', 'Z', 's' or 'M'.
    char dotSources[2];
    // V takes the side M had in the dot product, and M takes the side V had in the multiply. For
    // dot3(Z, s x V), M was source 2 and V was source 2, giving dot3(Z, V) and s x M.
    char mulSources[2];
  } cases[] = {
      {"dot3(V x s, Z)", O::IrDot3, 1, 1, {'V', 'Z'}, {'M', 's'}},
      {"dot4(V x s, Z)", O::IrDot4, 1, 1, {'V', 'Z'}, {'M', 's'}},
      {"dot3(s x V, Z)", O::IrDot3, 1, 2, {'V', 'Z'}, {'s', 'M'}},
      // The vector stands on the other side in the multiply than the multiply
      // in the dot product: both instructions exchange their sources.
      {"dot3(Z, V x s)", O::IrDot3, 2, 1, {'Z', 'V'}, {'M', 's'}},
      {"dot3(Z, s x V)", O::IrDot3, 2, 2, {'Z', 'V'}, {'s', 'M'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* v = Leaf();
    IRInst* s = Leaf();
    IRInst* z = Leaf();
    IRInst* m = c.vectorSource == 1 ? Op2(O::IrMulFloat, v, s) : Op2(O::IrMulFloat, s, v);
    // 3 - n names the other of sources 1 and 2. With s.y in every channel the factor is common to
    // all terms of the sum: for V = (1, 2, 3), Z = (4, 5, 6) and s.y = 2, 8 + 20 + 36 = 2 * 32.
    m->operands[3 - c.vectorSource].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    IRInst* other = Leaf();  // M is placed right before the dot product, after this
    (void)other;
    IRInst* dot = c.mulSource == 1 ? Op2(c.dot, m, z) : Op2(c.dot, z, m);
    dot->operands[0].swizzle = ScalarMask[0];
    // A swizzle only Z has, which lets the checks tell it from V's after the sources have moved.
    dot->operands[3 - c.mulSource].swizzle = SwizzleOrMaskInfo(2, 1, 0, 3);
    const uint32_t count = cfg->dotPushOffCount;
    ASSERT_TRUE(PushOff(dot));
    // Turns a source pointer into its letter in the table. An instruction that is none of the four
    // gives '?', which no case expects.
    auto name = [&](const IRInst* d) { return d == v ? 'V' : d == z ? 'Z' : d == s ? 's' : d == m ? 'M' : '?'; };
    // The two instructions trade opcodes in place. The last one still yields the final value, so
    // its readers need no change.
    EXPECT_EQ(OpOf(m), static_cast<uint32_t>(c.dot));
    EXPECT_EQ(OpOf(dot), static_cast<uint32_t>(O::IrMulFloat));
    EXPECT_EQ(name(m->GetParm(1)), c.dotSources[0]);
    EXPECT_EQ(name(m->GetParm(2)), c.dotSources[1]);
    EXPECT_EQ(name(dot->GetParm(1)), c.mulSources[0]);
    EXPECT_EQ(name(dot->GetParm(2)), c.mulSources[1]);
    // M' writes the dot product's channel x; inst reads M'.x and s.y in x.
    EXPECT_EQ(m->operands[0].swizzle, ScalarMask[0]);
    const int mSide = name(dot->GetParm(1)) == 'M' ? 1 : 2;
    // Entry 4 reads nothing. Only channel x is written, so the other three entries are masked off
    // in both sources.
    EXPECT_EQ(dot->operands[mSide].swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
    EXPECT_EQ(dot->operands[3 - mSide].swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
    // Z keeps its swizzle, V keeps its own through the dot's source.
    const int zSide = name(m->GetParm(1)) == 'Z' ? 1 : 2;
    EXPECT_EQ(m->operands[zSide].swizzle, SwizzleOrMaskInfo(2, 1, 0, 3));
    EXPECT_EQ(m->operands[3 - zSide].swizzle, kXYZW);
    // M now reads Z as well, so it has to stand below Z's definition and above the multiply that
    // reads it.
    EXPECT_EQ(m->next, dot);
    EXPECT_EQ(cfg->dotPushOffCount, count + 1);
    ExpectUsesMatchReaders();
    ExpectDefinitionsBeforeReaders();
  }
}

TEST_F(MinMaxDotTest, ModifiersOfTheMultiplyMoveOntoItsParts) {
  // -(V x s) . Z = (V x s) . (-Z); |V x s| . Z = (|V| x |s|) . Z.
  for (uint32_t mod : {kOperandNegate, kOperandAbs}) {
    SCOPED_TRACE(mod == kOperandNegate ? "negate" : "abs");
    IRInst* v = Leaf();
    IRInst* s = Leaf();
    IRInst* z = Leaf();
    IRInst* m = Op2(O::IrMulFloat, v, s);
    m->operands[2].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    // With V = 2, s = 3, Z = 5 in one channel, negate gives -(-2 * 3) * 5 = 30 = ((-2) * (-5)) *
    // 3, and abs gives |-2 * 3| * 5 = 30 = (|-2| * 5) * |3|.
    m->operands[1].flags |= kOperandNegate;  // abs replaces it
    IRInst* dot = Op2(O::IrDot3, m, z);
    dot->operands[0].swizzle = ScalarMask[0];
    dot->operands[1].flags |= mod;
    ASSERT_TRUE(PushOff(dot));
    // The modifier has moved to the parts. Left here too, it would be applied a second time.
    EXPECT_EQ(dot->operands[1].flags & (kOperandNegate | kOperandAbs), 0u);
    if (mod == kOperandNegate) {
      EXPECT_NE(m->operands[2].flags & kOperandNegate, 0u);  // Z's source in M'
      EXPECT_NE(m->operands[1].flags & kOperandNegate, 0u);  // V keeps its own
      EXPECT_EQ(dot->operands[2].flags & (kOperandNegate | kOperandAbs), 0u);
    } else {
      EXPECT_EQ(m->operands[1].flags & (kOperandNegate | kOperandAbs), kOperandAbs);  // |V|
      EXPECT_EQ(dot->operands[2].flags & (kOperandNegate | kOperandAbs), kOperandAbs);  // |s|
      EXPECT_EQ(m->operands[2].flags & (kOperandNegate | kOperandAbs), 0u);  // Z untouched
    }
  }
}

// Another reader of the multiply would find a dot product in its place, a clamp acts on each
// product before the sum, and without a broadcast each channel has a factor of its own, so nothing
// common can leave the sum.
TEST_F(MinMaxDotTest, PushOffIsRefused) {
  struct Case {
    const char* what;
    void (*spoil)(MinMaxDotTest*, IRInst* dot, IRInst* m);
  } cases[] = {
      {"two channels written", [](MinMaxDotTest*, IRInst* d, IRInst*) { d->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1); }},
      {"multiply has another reader", [](MinMaxDotTest* t, IRInst*, IRInst* m) { t->Op2(O::IrAddFloat, m, m); }},
      {"multiply clamps", [](MinMaxDotTest*, IRInst*, IRInst* m) { m->clamp = true; }},
      {"multiply invariant", [](MinMaxDotTest*, IRInst*, IRInst* m) { m->flags |= kInstInvariant; }},
      {"no broadcast factor", [](MinMaxDotTest*, IRInst*, IRInst* m) { m->operands[2].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle); }},
      {"factor reads nothing", [](MinMaxDotTest*, IRInst*, IRInst* m) { m->operands[2].swizzle = SwizzleOrMaskInfo(4, 4, 4, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* m = Op2(O::IrMulFloat, Leaf(), Leaf());
    m->operands[2].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
    IRInst* dot = Op2(O::IrDot3, m, Leaf());
    dot->operands[0].swizzle = ScalarMask[0];
    c.spoil(this, dot, m);
    const IRInstRecord beforeDot = *dot;
    // The multiply is recorded too, since an accepted rewrite changes both instructions and a
    // refusal must leave neither half done.
    const IRInstRecord beforeM = *m;
    EXPECT_FALSE(PushOff(dot));
    ExpectSameRecord(*dot, beforeDot, "dot");
    ExpectSameRecord(*m, beforeM, "multiply");
  }
}

}  // namespace
