// The operand-equality checks of multiply-add formation, called directly.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/mad_checks.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// The two single-channel reads that the pairs are built from: the multiply-add takes x of its
// factors, the product takes y.
const SwizzleOrMaskInfo kReadX(0, 4, 4, 4);
const SwizzleOrMaskInfo kReadY(1, 4, 4, 4);

// Zentho rejecting the combined swizzle x, y, 4, 4 (the mad-first order of
// the pairs below).
struct OrderTarget : Zentho {
  OrderTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  // Refuses exactly one order, so the check has to fall back on 1, 0, 4, 4, which is still
  // accepted.
  bool IsLegalAluSwizzle(SwizzleOrMaskInfo& s) override { return !(s == SwizzleOrMaskInfo(0, 1, 4, 4)); }
};

// Unlike a fixture that always swaps the target, this one keeps the real target unless a test
// replaces it. TearDown puts it back in either case, before the base class runs.
struct MadFormation : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    real = compiler->target;
  }
  void TearDown() override {
    compiler->target = real;
    OptFixture::TearDown();
  }
  // mad(a.x, b.x, m) with m = mul(first.y, second.y), all writing x.
  void Pair(bool crossed) {
    a = Value();
    b = Value();
    mul = Put(O::IrMulFloat, {crossed ? b : a, crossed ? a : b});
    mul->operands[0].swizzle = kX;
    mul->GetOperand(1)->swizzle = kReadY;
    mul->GetOperand(2)->swizzle = kReadY;
    mad = Put(O::IrMulAddFloat, {a, b, mul});
    mad->operands[0].swizzle = kX;
    mad->GetOperand(1)->swizzle = kReadX;
    mad->GetOperand(2)->swizzle = kReadX;
  }
  // straight goes in as well as out, so the caller has to set it before the call. s1 and s2
  // receive the combined swizzles of the two factors.
  bool Check(SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2, bool& straight) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = final_check(mad, mul, cfg, s1, s2, straight); }).jumped);
    return r;
  }

  IRInst* a = nullptr;
  IRInst* b = nullptr;
  IRInst* mul = nullptr;
  IRInst* mad = nullptr;
  HwLimits* real = nullptr;
  alignas(OrderTarget) unsigned char storage[sizeof(OrderTarget)] = {};
};

// The multiply-add's selector normally comes first and the product's second: a.x and a.y combine
// to 0, 1. When the target refuses that order, the product's selector goes first and the result is
// 1, 0.
TEST_F(MadFormation, TheTwoProductsPairUpWithTheirChannelsCombined) {
  struct Case {
    const char* name;
    bool crossed;
    bool rejectMadFirst;
    SwizzleOrMaskInfo combined;
  } cases[] = {
      {"straight", false, false, SwizzleOrMaskInfo(0, 1, 4, 4)},
      {"crossed", true, false, SwizzleOrMaskInfo(0, 1, 4, 4)},
      {"mad-first order rejected", false, true, SwizzleOrMaskInfo(1, 0, 4, 4)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Set again for each row, so that no row inherits the target of the one before.
    compiler->target = t.rejectMadFirst ? new (storage) OrderTarget(compiler, real) : real;
    Pair(t.crossed);
    SwizzleOrMaskInfo s1;
    SwizzleOrMaskInfo s2;
    bool straight = !t.crossed;
    ASSERT_TRUE(Check(s1, s2, straight));
    EXPECT_EQ(straight, !t.crossed);
    EXPECT_EQ(s1, t.combined);
    EXPECT_EQ(s2, t.combined);
    // The check only compares and combines; it must not add or drop a read.
    EXPECT_EQ(Uses(a), 2);
    EXPECT_EQ(Uses(b), 2);
  }
}

// The factors of the multiply-add stay plain in each row, so a change on the product's side alone
// is enough to part the two.
TEST_F(MadFormation, ProductsOfOtherValuesOrWithOtherModifiersDoNotPair) {
  struct Case {
    const char* name;
    bool otherFactor;
    uint32_t flags1;  // on the product's factor 1
    uint32_t flags2;  // on the product's factor 2
  } cases[] = {
      {"another factor", true, 0, 0},
      {"a negated factor", false, kOperandNegate, 0},
      {"an absolute factor", false, 0, kOperandAbs},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Pair(false);
    // The product now multiplies a by a new value, while the multiply-add still reads b.
    if (t.otherFactor) mul->SetOperand(2, Value(), compiler);
    mul->GetOperand(1)->flags |= t.flags1;
    mul->GetOperand(2)->flags |= t.flags2;
    SwizzleOrMaskInfo s1;
    SwizzleOrMaskInfo s2;
    bool straight = false;
    EXPECT_FALSE(Check(s1, s2, straight));
  }
}

// Presubtracts are compared by what they read, not by identity: p and q are separate instructions
// over x and y and count as equal, while r shares only its first input with them.
TEST_F(MadFormation, PresubtractEquality) {
  IRInst* x = Value();
  IRInst* y = Value();
  IRInst* z = Value();
  IRInst* p = Put(O::IrPresubSub, {x, y});
  IRInst* q = Put(O::IrPresubSub, {x, y});
  IRInst* r = Put(O::IrPresubSub, {x, z});
  EXPECT_TRUE(eq_psb(p, q));
  EXPECT_FALSE(eq_psb(p, r)) << "the second operands differ";
  // On Zentho no operand can become a presubtract: a presubtract never equals
  // a plain value.
  IRInst* u1 = Put(O::IrMovFloat, {p});
  IRInst* u2 = Put(O::IrMovFloat, {x});
  bool formed = false;
  // Asked in both directions, since the presubtract may stand on either side; formed must stay
  // false because nothing was converted.
  EXPECT_FALSE(eq(u1, 1, u2, 1, cfg, false, &formed));
  EXPECT_FALSE(eq(u2, 1, u1, 1, cfg, false, &formed));
  EXPECT_FALSE(formed);
  IRInst* u3 = Put(O::IrMovFloat, {q});
  EXPECT_TRUE(eq(u1, 1, u3, 1, cfg, false, &formed));
}

// d1 writes x and y and passes z through from d2, so z read from d1 and z read from d2 are the
// same value. Only with the commit argument set is u2 moved over to d1. Before that d2 has two
// uses, u2 and the partial write; afterwards the partial write remains.
TEST_F(MadFormation, ThroughAPartialWriteTheCommitMovesOneUse) {
  IRInst* d2 = Value();
  IRInst* d1 = Put(O::IrMovFloat, {Value()});
  d1->operands[0].swizzle = kXY;
  ASSERT_FALSE(Run([&] { d1->SetPWInput(d2, false, compiler); }).jumped);
  CountOneMoreUse(d2);
  // u1 reads z of d1, which d1 leaves to d2.
  IRInst* u1 = Put(O::IrMovFloat, {d1});
  u1->GetOperand(1)->swizzle = SwizzleOrMaskInfo(2, 4, 4, 4);
  IRInst* u2 = Put(O::IrMovFloat, {d2});
  u2->GetOperand(1)->swizzle = SwizzleOrMaskInfo(2, 4, 4, 4);
  EXPECT_TRUE(eq(u1, 1, u2, 1, cfg, false, nullptr));
  EXPECT_EQ(u2->GetParm(1), d2) << "no commit, no change";
  EXPECT_EQ(Uses(d1), 1);
  EXPECT_EQ(Uses(d2), 2);
  EXPECT_TRUE(eq(u1, 1, u2, 1, cfg, true, nullptr));
  EXPECT_EQ(u2->GetParm(1), d1);
  EXPECT_EQ(Uses(d1), 2);
  EXPECT_EQ(Uses(d2), 1);
  // Channel x is d1's own: not the same value as d2's x.
  IRInst* u3 = Put(O::IrMovFloat, {d1});
  u3->GetOperand(1)->swizzle = kReadX;
  IRInst* u4 = Put(O::IrMovFloat, {d2});
  u4->GetOperand(1)->swizzle = kReadX;
  EXPECT_FALSE(eq(u3, 1, u4, 1, cfg, false, nullptr));
}

// p takes over the channels that the other presubtract writes and it does not. Selectors p already
// has are kept, and its 4s are filled from the other: 0, 4, 4, 4 with 3, 1, 2, 3 gives 0, 1, 2, 3,
// so x stays 0 and does not become 3.
TEST_F(MadFormation, APresubtractWidensToServeTheOtherProduct) {
  IRInst* p = Put(O::IrPresubSub, {Value(), Value()});
  p->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 2, 1);
  p->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  p->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  IRInst* other = Put(O::IrPresubSub, {Value(), Value()});
  other->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 0, 1);
  other->GetOperand(1)->swizzle = SwizzleOrMaskInfo(3, 1, 2, 3);
  other->GetOperand(2)->swizzle = SwizzleOrMaskInfo(3, 0, 0, 3);
  fixup(p, other);
  // y is now written; z keeps its forced zero; w stays unwritten.
  EXPECT_EQ(p->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 2, 1));
  EXPECT_EQ(p->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
  EXPECT_EQ(p->GetOperand(2)->swizzle, SwizzleOrMaskInfo(0, 0, 0, 3));
  // Anything but a presubtract is left alone.
  IRInst* add = Put(O::IrAddFloat, {Value(), Value()});
  add->operands[0].swizzle = kX;
  fixup(add, other);
  EXPECT_EQ(add->operands[0].swizzle, kX);
}

// The product writes x and y, and the add reads it as its second operand. The test breaks one
// condition at a time and restores it before the next.
TEST_F(MadFormation, AnAddThatAMultiplyAddCouldAbsorb) {
  IRInst* m = Put(O::IrMulFloat, {Value(), Value()});
  m->operands[0].swizzle = kXY;
  IRInst* add = Put(O::IrAddFloat, {Value(), m});
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  EXPECT_TRUE(Recognize_CollapseAddAndMulToMad(add, cfg, true));
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 2, 4, 4);
  EXPECT_FALSE(Recognize_CollapseAddAndMulToMad(add, cfg, true)) << "channel z is not the product's";
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
  add->GetOperand(2)->flags |= kOperandAbs;
  EXPECT_FALSE(Recognize_CollapseAddAndMulToMad(add, cfg, true));
  // Clears the absolute value again, so that the refusal below is due to the second reader alone.
  add->GetOperand(2)->flags = 0;
  Put(O::IrMovFloat, {m});
  EXPECT_FALSE(Recognize_CollapseAddAndMulToMad(add, cfg, true)) << "a second reader";
  // The last argument asks for a single reader; with false the extra move no longer matters.
  EXPECT_TRUE(Recognize_CollapseAddAndMulToMad(add, cfg, false));

  IRInst* lit = Lit(1.0f, 2.0f, 3.0f, 4.0f);
  IRInst* mov = Put(O::IrMovFloat, {lit});
  EXPECT_TRUE(IsZero(mov)) << "only that the literal defines the channels is asked";
  EXPECT_FALSE(IsZero(Put(O::IrMovFloat, {Value()})));
}

}  // namespace
