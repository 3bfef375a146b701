// The float add, multiply and multiply-add classes' own rewrites on
// hand-built IR: what each pattern builds, when it is refused, and that the
// rewritten IR computes the value the original computed.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "backend/opt/peephole/peephole_hooks.h"
#include "tests/backend_ir/class_rewrite_fixture.h"

namespace {

namespace O = OpTables;
using classtest::ClassRewriteFixture;

// Entries 0 to 3 of a source swizzle pick x, y, z and w, and 4 marks a channel whose value does
// not matter. On operand 0 the same type is a write mask in which 0 means written and 1 means not
// written: with the mask (0, 1, 0, 1) an instruction writes x and z, and a source swizzle of (0,
// 4, 0, 4) is enough for it.
constexpr SwizzleOrMaskInfo kXYZW(kIdentitySwizzle);

using AddMulMadRewriteTest = ClassRewriteFixture;

// A compare that yields all ones or zero, ANDed with the bits of 0.25, gives 0.25 or 0. The
// rewrite turns the compares into ones that yield 1.0 or 0.0 and spreads the factor of a quarter
// over two shifts of -1, one on the compares and one on the add. With both compares true, 0.25 +
// 0.25 = 0.5 becomes (0.5 + 0.5) / 2 = 0.5, and the two ANDs lose their last reader.
TEST_F(AddMulMadRewriteTest, HalvedCompareSumKeepsItsValue) {
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* c = Reg();
  IRInst* d = Reg();
  IRInst* s1 = Op2(O::IrSetGTDx10, a, b);
  IRInst* s2 = Op2(O::IrSetGE_Dx10, c, d);
  IRInst* m1 = OpKI(O::IrAndInt, s1, 0x3E800000);
  IRInst* m2 = OpKI(O::IrAndInt, s2, 0x3E800000);
  IRInst* add = Op2(O::IrAddFloat, m1, m2);
  IRInst* r = Reader(add);
  auto trials = Trials({a, b, c, d});
  // Equal inputs, so that the compares also hold.
  trials[0][c] = trials[0][d];
  // Values have to be taken before the rewrite, because the add is changed in place: the same
  // pointer stands for the old computation here and for the new one afterwards.
  const auto before = Values(add, trials);

  ASSERT_EQ(RewriteOnce(r, 1, add), 1);
  EXPECT_EQ(OpOf(s1), static_cast<uint32_t>(O::IrSetGTFloat));
  EXPECT_EQ(OpOf(s2), static_cast<uint32_t>(O::IrSetGEFloat));
  EXPECT_EQ(s1->resultShift, -1);
  EXPECT_EQ(add->GetParm(1), s1);
  EXPECT_EQ(add->GetParm(2), s2);
  EXPECT_EQ(add->resultShift, -1);
  EXPECT_FALSE(Alive(m1));
  EXPECT_FALSE(Alive(m2));
  ExpectUsesMatchReaders();
  ExpectSameValues(add, before, Values(add, trials), 0);
  // 0, 0.25 and 0.5 are the values a sum of two halved compares can take.
  for (const auto& v : Values(add, trials)) {
    EXPECT_TRUE(v[0].f == 0.0f || v[0].f == 0.25f || v[0].f == 0.5f) << v[0].f;
  }
}

TEST_F(AddMulMadRewriteTest, HalvedCompareSumLeavesIntegerComparesAlone) {
  // set_gt_int(0, -1) holds, but 0 > NaN (the bits of -1 as a float) does not.
  for (O::Op op : {O::IrSetGTInt, O::IrSetGEUint, O::IrSetEInt}) {
    SCOPED_TRACE(op);
    IRInst* s1 = Op2(op, Reg(), Reg());
    // The second compare is one the rewrite would accept, so a single integer compare has to be
    // enough to refuse the pair. The check on s2 further down also catches a rewrite that converts
    // one compare before it has looked at the other.
    IRInst* s2 = Op2(O::IrSetGTDx10, Reg(), Reg());
    IRInst* m1 = OpKI(O::IrAndInt, s1, 0x3E800000);
    IRInst* m2 = OpKI(O::IrAndInt, s2, 0x3E800000);
    IRInst* add = Op2(O::IrAddFloat, m1, m2);
    RewriteOnce(Reader(add), 1, add);
    EXPECT_EQ(OpOf(s1), static_cast<uint32_t>(op));
    EXPECT_EQ(OpOf(s2), static_cast<uint32_t>(O::IrSetGTDx10));
    EXPECT_EQ(add->GetParm(1), m1);
    EXPECT_EQ(add->GetParm(2), m2);
    EXPECT_EQ(add->resultShift, 0);
  }
}

// With the flag off, a product read by an add is left alone, while a sum of two halved compares is
// still rewritten. Here the halves come from moves with a shift of -1 instead of an AND. Taking
// the shift out of both terms and putting it on the sum keeps the value: with both compares true,
// 0.5 + 0.5 = 1 becomes (1 + 1) / 2 = 1.
TEST_F(AddMulMadRewriteTest, WithFlag36OffOnlyTheHalvedCompareSumRuns) {
  compiler->ResetOptFlag(36);
  IRInst* p = Op2(O::IrMulFloat, Reg(), Reg());
  IRInst* add = Op2(O::IrAddFloat, p, Reg());
  EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 0);
  EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_TRUE(Alive(p));

  IRInst* s1 = Op2(O::IrSetGTFloat, Reg(), Reg());
  IRInst* s2 = Op2(O::IrSetEFloat, Reg(), Reg());
  IRInst* h1 = Place(O::IrMovFloat);
  h1->SetParm(1, s1, true, compiler);
  h1->resultShift = -1;
  IRInst* h2 = Place(O::IrMovFloat);
  h2->SetParm(1, s2, true, compiler);
  h2->resultShift = -1;
  IRInst* sum = Op2(O::IrAddFloat, h1, h2);
  EXPECT_EQ(RewriteOnce(Reader(sum), 1, sum), 1);
  EXPECT_EQ(sum->GetParm(1), s1);
  EXPECT_EQ(sum->GetParm(2), s2);
  EXPECT_EQ(sum->resultShift, -1);
}

TEST_F(AddMulMadRewriteTest, AProductWithASecondReaderFusesOnlyWhereTheAddCannotBeShared) {
  // The second row is the one in which a shared product stays a separate multiply: the add has one
  // reader, is not invariant and takes its addend from a register. The three rows after it each
  // change one of these conditions, and each then fuses. The last row has an add read twice, as
  // the third does, but its other reader is a move and the product carries the mark, and it is
  // refused.
  struct Case {
    const char* what;
    bool secondReaderIsAdd;  // the product's second reader; none when the product has one
    bool secondReader;
    int addUses;
    bool invariant;
    bool plainAddend;
    bool otherUserMark;
    bool fused;
  } cases[] = {
      {"product read once", false, false, 1, false, true, false, true},
      {"shared product, add read once, plain addend", true, true, 1, false, true, false, false},
      {"shared product, add read twice", true, true, 2, false, true, false, true},
      {"shared product, invariant add", true, true, 1, true, true, false, true},
      {"shared product, addend not in a register", true, true, 1, false, false, false, true},
      {"product also read by a move, marked", false, true, 2, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* x = c.plainAddend ? Reg() : Leaf();
    IRInst* p = Op2(O::IrMulFloat, a, b);
    if (c.otherUserMark) p->flags |= 0x20000;
    IRInst* add = Op2(O::IrAddFloat, p, x);
    if (c.invariant) add->flags |= kInstInvariant;
    IRInst* other = nullptr;
    if (c.secondReader) other = c.secondReaderIsAdd ? Op2(O::IrAddFloat, p, Reg()) : Reader(p);
    IRInst* r = Reader(add);
    // The reader made just above is the first use, so one more gives the count of two.
    if (c.addUses == 2) Reader(add);
    auto trials = Trials({a, b, x});
    const auto before = Values(add, trials);

    // The answer is not a sign of whether anything changed: it is 0 for the fused and the refused
    // rows alike. The opcode and the operands tell the two apart.
    EXPECT_EQ(RewriteOnce(r, 1, add), 0);
    ExpectUsesMatchReaders();
    if (!c.fused) {
      EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
      EXPECT_EQ(add->GetParm(1), p);
      continue;
    }
    ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrMulAddFloat));
    EXPECT_EQ(add->GetParm(1), a);
    EXPECT_EQ(add->GetParm(2), b);
    EXPECT_EQ(add->GetParm(3), x);
    // The add takes over the product's operands, so the product may go only if nobody else reads
    // it. With a second reader it has to survive, or that reader would be left without a
    // definition.
    EXPECT_EQ(Alive(p), other != nullptr);
    ExpectSameValues(add, before, Values(add, trials), 2);
  }
}

TEST_F(AddMulMadRewriteTest, AProductReadInFewerChannelsFusesInPlace) {
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* x = Reg();
  IRInst* p = Op2S(O::IrMulFloat, a, SwizzleOrMaskInfo(3, 2, 1, 0), b, kXYZW);
  // Fusing composes the swizzles: each entry of the add's read selects an entry of the product's
  // own read. (1, 0, 1, 0) applied to (3, 2, 1, 0) gives (2, 3, 2, 3) for the first factor, and
  // applied to the identity it gives (1, 0, 1, 0) for the second. Copying the product's swizzles
  // unchanged would multiply the wrong channels.
  IRInst* add = Op2S(O::IrAddFloat, p, SwizzleOrMaskInfo(1, 0, 1, 0), x, kXYZW);
  auto trials = Trials({a, b, x});
  const auto before = Values(add, trials);
  EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 0);
  ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrMulAddFloat));
  // x of the add read y of the product, which read w of a.
  EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(2, 3, 2, 3));
  EXPECT_EQ(add->operands[2].swizzle, SwizzleOrMaskInfo(1, 0, 1, 0));
  EXPECT_FALSE(Alive(p));
  ExpectUsesMatchReaders();
  ExpectSameValues(add, before, Values(add, trials), 2);
}

// An absolute value of a product distributes over both factors, but a negation may go to only one
// of them, since two would cancel. The factor's own negation disappears under the absolute value.
// With a = 2 and b = 3 the product is 2 * -3 = -6 and the add reads -|-6| = -6; the multiply-add
// computes -|2| * |3| = -6.
TEST_F(AddMulMadRewriteTest, ANegatedAbsoluteProductSplitsItsModifiers) {
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* x = Reg();
  IRInst* p = Op2(O::IrMulFloat, a, b);
  Neg(p, 2);
  IRInst* add = Op2(O::IrAddFloat, p, x);
  add->operands[1].flags |= kOperandNegate | kOperandAbs;
  auto trials = Trials({a, b, x});
  const auto before = Values(add, trials);
  RewriteOnce(Reader(add), 1, add);
  ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrMulAddFloat));
  EXPECT_EQ(Mods(add, 1), kOperandNegate | kOperandAbs);
  EXPECT_EQ(Mods(add, 2), kOperandAbs);
  EXPECT_EQ(Mods(add, 3), 0u);
  ExpectSameValues(add, before, Values(add, trials), 2);
}

// A shift of 2 on the move multiplies by 4, so the move can act as a product whose second factor
// is the literal 4. With x = 1.5 and y = 1, both forms give 1.5 * 4 + 1 = 7. The literal is
// defined before the rewrite runs, and the rewritten source 2 is expected to read that very
// definition.
TEST_F(AddMulMadRewriteTest, AMoveWithAShiftBecomesAFactorOfAMultiplyAdd) {
  IRInst* four = DefinedLiteral(cfgtest::F(4.0f));
  IRInst* x = Reg();
  IRInst* y = Reg();
  IRInst* v = Place(O::IrMovFloat);
  v->SetParm(1, x, true, compiler);
  v->resultShift = 2;
  IRInst* add = Op2(O::IrAddFloat, v, y);
  add->operands[0].swizzle = ScalarMask[0];
  auto trials = Trials({x, y});
  const auto before = Values(add, trials);
  EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 0);
  ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrMulAddFloat));
  EXPECT_EQ(add->GetParm(1), x);
  EXPECT_EQ(add->GetParm(2), four);
  uint32_t bits = 0;
  ASSERT_TRUE(ReadsConstant(add, 2, 0, &bits));
  EXPECT_EQ(bits, Bits(4.0f));
  EXPECT_EQ(add->GetParm(3), y);
  EXPECT_FALSE(Alive(v));
  ExpectSameValues(add, before, Values(add, trials), 0);
}

TEST_F(AddMulMadRewriteTest, AProductOfASumWithOneIsDistributed) {
  // Only a term of 1 or -1 distributes without a further multiply: the product with y is then y or
  // -y, which fits the addend with at most a negation. A term of 2 would need 2y there. A negation
  // of the sum reaches both parts: for x = 3 and y = 5, -(3 - 1) * 5 = -10 and -3 * 5 + 5 = -10.
  // An absolute value cannot be split over a sum, so that row stays.
  struct Case {
    const char* what;
    float one;
    bool negateSum;
    bool absSum;
    bool applies;
    uint32_t xMods, yMods;  // of the multiply-add's sources 1 and 3
  } cases[] = {
      {"(x + 1) y = x y + y", 1.0f, false, false, true, 0, 0},
      {"(x - 1) y = x y - y", -1.0f, false, false, true, 0, kOperandNegate},
      {"-(x - 1) y = -x y + y", -1.0f, true, false, true, kOperandNegate, 0},
      {"(x + 2) y stays", 2.0f, false, false, false, 0, 0},
      {"|x + 1| y stays", 1.0f, false, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Reg();
    IRInst* y = Reg();
    IRInst* d = OpK(O::IrAddFloat, x, c.one);
    IRInst* mul = Op2(O::IrMulFloat, d, y);
    if (c.negateSum) Neg(mul, 1);
    if (c.absSum) Abs(mul, 1);
    auto trials = Trials({x, y});
    const auto before = Values(mul, trials);
    const int r = RewriteOnce(Reader(mul), 1, mul);
    // Checked for the refused rows too. When the rewrite applies, y goes from one reading operand
    // to two and the sum loses a reader, so the counts have to move in both directions.
    ExpectUsesMatchReaders();
    if (!c.applies) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulFloat));
      EXPECT_EQ(mul->GetParm(1), d);
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulAddFloat));
    EXPECT_EQ(mul->GetParm(1), x);
    EXPECT_EQ(mul->GetParm(2), y);
    EXPECT_EQ(mul->GetParm(3), y);
    EXPECT_EQ(Mods(mul, 1), c.xMods);
    EXPECT_EQ(Mods(mul, 3), c.yMods);
    EXPECT_FALSE(Alive(d));
    ExpectSameValues(mul, before, Values(mul, trials), 2);
  }
}

// A second reader of the sum does not stop the distribution, because the multiply no longer needs
// the sum afterwards. The sum stays for its other reader, and its use count drops from two to one.
TEST_F(AddMulMadRewriteTest, ADistributionKeepsASharedSumAndYieldsToTheTarget) {
  IRInst* x = Reg();
  IRInst* y = Reg();
  IRInst* d = OpK(O::IrAddFloat, x, 1.0f);
  Reader(d);
  IRInst* mul = Op2(O::IrMulFloat, d, y);
  EXPECT_EQ(RewriteOnce(Reader(mul), 1, mul), 1);
  EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulAddFloat));
  EXPECT_TRUE(Alive(d));
  EXPECT_EQ(Uses(d), 1);
  ExpectUsesMatchReaders();

  // A refused operand leaves the multiply as it was.
  Capable()->legal = false;
  IRInst* d2 = OpK(O::IrAddFloat, Reg(), 1.0f);
  IRInst* mul2 = Op2(O::IrMulFloat, d2, Reg());
  // This copy of the instruction record shows whether a refusal leaves traces. A multiply-add has
  // one source more than a multiply, so an attempt that was not taken back completely would show
  // in the number of inputs or in the second operand. The count of questions put to the target
  // shows that the pattern did match and that it was the target that refused.
  const IRInstRecord before = *mul2;
  EXPECT_EQ(RewriteOnce(Reader(mul2), 1, mul2), 0);
  EXPECT_GT(capable->legalQuestions, 0);
  EXPECT_EQ(OpOf(mul2), static_cast<uint32_t>(O::IrMulFloat));
  EXPECT_EQ(mul2->GetParm(1), d2);
  EXPECT_EQ(mul2->numInputs, before.numInputs);
  EXPECT_EQ(mul2->operands[2].parm, before.operands[2].parm);
  ExpectUsesMatchReaders();
}

// A dot product with ones is the sum of the channels, and scaling that sum by one scalar equals a
// dot product with the scalar in every channel. For v = (1, 2, 3, 4) and a scalar of 2, 10 * 2 =
// 20 and 2 + 4 + 6 + 8 = 20. The multiply reads the scalar only for x and z, the channels it
// writes, but a four-term dot product reads all four channels, so the swizzle has to be widened to
// a full replication of x.
TEST_F(AddMulMadRewriteTest, ADotWithOnesTakesTheScalarAndExponentialsMultiplyAsASum) {
  Capable();
  IRInst* v = Reg();
  IRInst* s = Reg();
  IRInst* dot = OpK(O::IrDot4, v, 1.0f);
  IRInst* mul = Op2S(O::IrMulFloat, dot, kXYZW, s, SwizzleOrMaskInfo(0, 4, 0, 4));
  mul->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
  auto trials = Trials({v, s});
  auto before = Values(mul, trials);
  EXPECT_EQ(RewriteOnce(Reader(mul), 1, mul), 1);
  EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrDot4));
  EXPECT_EQ(mul->GetParm(1), v);
  EXPECT_EQ(mul->GetParm(2), s);
  EXPECT_EQ(mul->operands[2].swizzle, ScalarSwizzle[0]);
  EXPECT_FALSE(Alive(dot));
  ExpectUsesMatchReaders();
  ExpectSameValues(mul, before, Values(mul, trials), 4);

  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* ea = Place(O::IrExp);
  ea->SetParm(1, a, true, compiler);
  IRInst* eb = Place(O::IrExp);
  eb->SetParm(1, b, true, compiler);
  IRInst* prod = Op2(O::IrMulFloat, ea, eb);
  // The negation cannot move into the exponent, since exp(a) * -exp(b) = -exp(a + b). It ends up
  // on the move that the multiply turns into.
  Neg(prod, 2);
  trials = Trials({a, b}, 32, -2.0f, 2.0f);
  before = Values(prod, trials);
  EXPECT_EQ(RewriteOnce(Reader(prod), 1, prod), 1);
  ASSERT_EQ(OpOf(prod), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(Mods(prod, 1), kOperandNegate);
  IRInst* e = prod->GetParm(1);
  ASSERT_TRUE(e != nullptr && OpOf(e) == O::IrExp);
  IRInst* sum = e->GetParm(1);
  ASSERT_TRUE(sum != nullptr && OpOf(sum) == O::IrAddFloat);
  EXPECT_EQ(sum->GetParm(1), a);
  EXPECT_EQ(sum->GetParm(2), b);
  EXPECT_FALSE(Alive(ea));
  EXPECT_FALSE(Alive(eb));
  ExpectUsesMatchReaders();
  // This rewrite creates an addition and an exponential that were not in the block before, so
  // their position matters: the sum has to come before the exponential, and that before the move
  // which reads it.
  ExpectDefinitionsBeforeReaders();
  ExpectSameValues(prod, before, Values(prod, trials), 4);
}

TEST_F(AddMulMadRewriteTest, ASumOfThreeChannelsBecomesADotProductWithOnes) {
  // The three terms end up in one source of the dot product, which has a single set of modifiers
  // and reads a single value. Negating all three terms can therefore be expressed, -x - y - z
  // being dot3(-v, 1), while an absolute value on just one term, or a term taken from another
  // register, cannot.
  struct Case {
    const char* name;
    uint32_t negate;    // on all three reads
    uint32_t spoil;     // 1: abs on a read of the inner sum, 2: another value
    bool rewrites;
  } cases[] = {
      {"plain", 0, 0, true},
      {"all negated", kOperandNegate, 0, true},
      {"an absolute value", 0, 1, false},
      {"two values", 0, 2, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Capable();
    IRInst* v = Reg();
    IRInst* w = t.spoil == 2 ? Reg() : v;
    IRInst* sum = Op2S(O::IrAddFloat, v, SwizzleOrMaskInfo(0, 4, 4, 4), w, SwizzleOrMaskInfo(1, 4, 4, 4));
    sum->operands[0].swizzle = ScalarMask[0];
    sum->operands[1].flags |= t.negate | (t.spoil == 1 ? kOperandAbs : 0u);
    sum->operands[2].flags |= t.negate;
    // An unrelated definition placed between the two adds. It makes visible whether the rewritten
    // instruction stays at the outer add's position or moves up to that of the inner sum.
    IRInst* between = Reg();
    IRInst* add = Op2S(O::IrAddFloat, sum, SwizzleOrMaskInfo(0, 4, 4, 4), v, SwizzleOrMaskInfo(2, 4, 4, 4));
    add->operands[0].swizzle = ScalarMask[0];
    add->operands[2].flags |= t.negate;
    auto trials = Trials({v, w, between});
    auto before = Values(add, trials);
    EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 0);
    ExpectUsesMatchReaders();
    if (!t.rewrites) {
      EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
      EXPECT_TRUE(Alive(sum));
      continue;
    }
    ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrDot3));
    EXPECT_EQ(add->GetParm(1), v);
    EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(0, 1, 2, 4));
    EXPECT_EQ(Mods(add, 1), t.negate);
    uint32_t bits = 0;
    ASSERT_TRUE(ReadsConstant(add, 2, 0, &bits));
    EXPECT_EQ(bits, Bits(1.0f));
    EXPECT_FALSE(Alive(sum));
    // It now stands where the inner sum stood.
    std::vector<IRInst*> in = Insts(block);
    auto at = std::find(in.begin(), in.end(), add);
    ASSERT_NE(at, in.end());
    ASSERT_NE(at, in.begin());
    EXPECT_EQ(*(at + 1), between);
    ExpectSameValues(add, before, Values(add, trials), 4);
  }
}

TEST_F(AddMulMadRewriteTest, ADotProductPlusAScalarBecomesADotProductAdd) {
  // The combined instruction adds one scalar to one dot product, so the add has to read the same
  // scalar channel wherever it writes. With x and y written, (1, 1, 4, 4) reads y both times and
  // is accepted, but (0, 1, 0, 1) would add s.x in one channel and s.y in the other. The dot
  // product may be either operand of the add, and a negation on the add's read of it refuses the
  // rewrite.
  struct Case {
    const char* name;
    bool dotFirst;
    uint32_t dotMods;          // on the add's read of the dot product
    SwizzleOrMaskInfo scalar;  // the add's read of the scalar
    bool rewrites;
  } cases[] = {
      {"dot first", true, 0, SwizzleOrMaskInfo(1, 1, 4, 4), true},
      {"dot second", false, 0, ScalarSwizzle[2], true},
      {"a negated dot product", true, kOperandNegate, ScalarSwizzle[1], false},
      {"a scalar that is no replicated channel", true, 0, SwizzleOrMaskInfo(0, 1, 0, 1), false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Capable();
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* s = Reg();
    IRInst* dot = Op2S(O::IrDot3, a, SwizzleOrMaskInfo(2, 1, 0, 3), b, kXYZW);
    // This negation belongs to the dot product's own source, unlike the one in the table, which is
    // on the add's read of the result. It does not prevent the rewrite and has to arrive on source
    // 2 of the combined instruction, just as the swizzle of a has to arrive on source 1.
    Neg(dot, 2);
    IRInst* add = t.dotFirst ? Op2S(O::IrAddFloat, dot, ScalarSwizzle[0], s, t.scalar)
                             : Op2S(O::IrAddFloat, s, t.scalar, dot, ScalarSwizzle[0]);
    add->operands[t.dotFirst ? 1 : 2].flags |= t.dotMods;
    add->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
    EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 0);
    ExpectUsesMatchReaders();
    if (!t.rewrites) {
      EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
      EXPECT_TRUE(Alive(dot));
      continue;
    }
    ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrDp3Add));
    EXPECT_EQ(add->GetParm(1), a);
    EXPECT_EQ(add->GetParm(2), b);
    EXPECT_EQ(add->GetParm(3), s);
    EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(2, 1, 0, 3));
    EXPECT_EQ(Mods(add, 2), kOperandNegate);
    // The scalar's any entries read its replicated channel.
    EXPECT_EQ(add->operands[3].swizzle, ScalarSwizzle[FindBroadcastSwizzle(t.scalar)]);
    EXPECT_EQ(Mods(add, 3), 0u);
    EXPECT_FALSE(Alive(dot));
  }
  // The Zentho target leaves the flag off.
  compiler->target = realTarget;
  IRInst* dot = Op2(O::IrDot3, Reg(), Reg());
  IRInst* add = Op2S(O::IrAddFloat, dot, ScalarSwizzle[0], Reg(), ScalarSwizzle[0]);
  RewriteOnce(Reader(add), 1, add);
  EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddFloat));
}

// ---------------------------------------------------------- multiply-add

struct ShiftSeam {
  // The hook lambdas capture nothing, so they leave their record in these static members. The
  // shift and the channels are those of the latest question; the move count is set back to 0
  // before each case.
  static inline int asked = 0;
  static inline int moved = 0;
  static inline int shift = 0;
  static inline RequiredChannels channels;
};

// Multiplying by a power of two can be done by a result shift on the instruction that defines the
// other factor, which leaves a plain addition. 0.25 asks for a shift of -2 and 8 for a shift of 3.
// A shift cannot express a sign, so for -0.25 the shift is still -2 and the addition reads x
// negated.
TEST_F(AddMulMadRewriteTest, APowerOfTwoFactorMovesIntoTheShiftOfItsDefinition) {
  ShiftPairingHooks table = DefaultShiftPairingHooks();
  table.canShiftMoveUp = [](IRInst*, int s, RequiredChannels r, CFG*) {
    ++ShiftSeam::asked;
    ShiftSeam::shift = s;
    ShiftSeam::channels = r;
    return true;
  };
  table.moveShiftUp = [](IRInst*, int, RequiredChannels, CFG*) { ++ShiftSeam::moved; };
  SetShiftPairingHooks(&table);
  struct Case {
    float k;
    int shift;
    bool negated;
  } cases[] = {{0.25f, -2, false}, {-0.25f, -2, true}, {8.0f, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    ShiftSeam::moved = 0;
    IRInst* x = Reg();
    IRInst* y = Reg();
    IRInst* mad = Place(O::IrMulAddFloat);
    mad->SetParm(1, x, true, compiler);
    mad->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 2, 2);
    ConstF(mad, 2, c.k);
    mad->SetParm(3, y, true, compiler);
    EXPECT_EQ(RewriteOnce(Reader(mad), 1, mad), 3);
    EXPECT_EQ(ShiftSeam::shift, c.shift);
    // The swizzle (1, 1, 2, 2) reads y and z only, so these are the channels in which the
    // definition has to be able to take the shift.
    EXPECT_EQ(ShiftSeam::channels, RequiredChannels(0, 1, 1, 0));
    EXPECT_EQ(ShiftSeam::moved, 1);
    ASSERT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(mad->GetParm(1), x);
    EXPECT_EQ(mad->GetParm(2), y);
    EXPECT_EQ(Mods(mad, 1), c.negated ? kOperandNegate : 0u);
    ExpectUsesMatchReaders();
  }
  SetShiftPairingHooks(nullptr);
  // Without the definition taking the shift nothing changes.
  IRInst* mad = Place(O::IrMulAddFloat);
  mad->SetParm(1, Reg(), true, compiler);
  ConstF(mad, 2, 0.25f);
  mad->SetParm(3, Reg(), true, compiler);
  EXPECT_EQ(RewriteOnce(Reader(mad), 1, mad), 0);
  EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMulAddFloat));
  ExpectUsesMatchReaders();
}

// A factor of 1 or -1 leaves x or -x, so the multiply-add is really an addition. The last two rows
// differ only in the result shift: with a constant addend, a shift of 1 keeps the multiply-add and
// no shift lets it go.
TEST_F(AddMulMadRewriteTest, AFactorOfOneLeavesAnAddition) {
  struct Case {
    const char* what;
    float k;
    int shift;
    float addend;  // NaN: a register
    bool applies;
  } cases[] = {
      {"mad(x, 1, y)", 1.0f, 0, __builtin_nanf(""), true},
      {"mad(x, -1, y)", -1.0f, 0, __builtin_nanf(""), true},
      {"mad(x, 1, 0.5) with shift 1", 1.0f, 1, 0.5f, false},
      {"mad(x, 1, 0.5) without shift", 1.0f, 0, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Reg();
    IRInst* y = Reg();
    IRInst* mad = Place(O::IrMulAddFloat);
    mad->SetParm(1, x, true, compiler);
    ConstF(mad, 2, c.k);
    // NaN is the one value that differs from itself, so this picks the rows whose addend is a
    // register.
    if (c.addend != c.addend) {
      mad->SetParm(3, y, true, compiler);
    } else {
      ConstF(mad, 3, c.addend);
    }
    mad->resultShift = c.shift;
    auto trials = Trials({x, y});
    const auto before = Values(mad, trials);
    const int r = RewriteOnce(Reader(mad), 1, mad);
    ExpectUsesMatchReaders();
    if (!c.applies) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMulAddFloat));
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(mad->GetParm(1), x);
    EXPECT_EQ(Mods(mad, 1), c.k < 0.0f ? kOperandNegate : 0u);
    ExpectSameValues(mad, before, Values(mad, trials), 0);
  }
}

// Two products of the same pair of registers are two terms of one dot product. With a = (1, 2, 3)
// and b = (4, 5, 6), 1 * 4 + 2 * 5 = 14 becomes a two-term dot product with an addend of 0, and
// adding 3 * 6 gives the three-term result 32.
TEST_F(AddMulMadRewriteTest, ProductsOfOnePairOfValuesBecomeDotProducts) {
  const SwizzleOrMaskInfo x(0, 4, 4, 4);
  const SwizzleOrMaskInfo y(1, 4, 4, 4);
  const SwizzleOrMaskInfo z(2, 4, 4, 4);
  Capable();
  // a.x * b.x + a.y * b.y: dot2add(a.xy, b.xy, 0).
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* mul = Op2S(O::IrMulFloat, a, y, b, y);
  mul->operands[0].swizzle = ScalarMask[0];
  IRInst* mad = Op3(O::IrMulAddFloat, a, b, mul);
  mad->operands[1].swizzle = x;
  mad->operands[2].swizzle = x;
  mad->operands[3].swizzle = x;
  mad->operands[0].swizzle = ScalarMask[0];
  EXPECT_EQ(RewriteOnce(Reader(mad), 1, mad), 1);
  ASSERT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrDot2Add));
  EXPECT_EQ(mad->GetParm(1), a);
  EXPECT_EQ(mad->GetParm(2), b);
  EXPECT_EQ(mad->operands[1].swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(mad->operands[2].swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  // Starts at 1 so that the zero expected below must have come from the constant that was read.
  uint32_t bits = 1;
  ASSERT_TRUE(ReadsConstant(mad, 3, 0, &bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_FALSE(Alive(mul));
  ExpectUsesMatchReaders();

  // a.z * b.z + dot2add(a.xy, b.xy, 0): dot3(a.zxy, b.zxy).
  IRInst* mad2 = Op3(O::IrMulAddFloat, a, b, mad);
  mad2->operands[1].swizzle = z;
  mad2->operands[2].swizzle = z;
  mad2->operands[3].swizzle = x;
  mad2->operands[0].swizzle = ScalarMask[0];
  // The second step works because the two-term dot product adds zero; any other addend would have
  // no place in a three-term dot product. The new term comes first, giving the order z, x, y. That
  // order does not affect the sum as long as both sources use it.
  EXPECT_EQ(RewriteOnce(Reader(mad2), 1, mad2), 1);
  ASSERT_EQ(OpOf(mad2), static_cast<uint32_t>(O::IrDot3));
  EXPECT_EQ(mad2->GetParm(1), a);
  EXPECT_EQ(mad2->GetParm(2), b);
  EXPECT_EQ(mad2->operands[1].swizzle, SwizzleOrMaskInfo(2, 0, 1, 4));
  EXPECT_EQ(mad2->operands[2].swizzle, SwizzleOrMaskInfo(2, 0, 1, 4));
  // The two-term dot keeps only the reader the first rewrite was offered by.
  EXPECT_EQ(Readers(mad).size(), 1u);
  ExpectUsesMatchReaders();

  // Products of different values stay, and so does everything on Zentho.
  IRInst* other = Op2S(O::IrMulFloat, Reg(), y, b, y);
  other->operands[0].swizzle = ScalarMask[0];
  IRInst* kept = Op3(O::IrMulAddFloat, a, b, other);
  kept->operands[1].swizzle = x;
  kept->operands[2].swizzle = x;
  kept->operands[0].swizzle = ScalarMask[0];
  RewriteOnce(Reader(kept), 1, kept);
  EXPECT_EQ(OpOf(kept), static_cast<uint32_t>(O::IrMulAddFloat));
  compiler->target = realTarget;
  IRInst* m = Op2S(O::IrMulFloat, a, y, b, y);
  m->operands[0].swizzle = ScalarMask[0];
  IRInst* z2 = Op3(O::IrMulAddFloat, a, b, m);
  z2->operands[1].swizzle = x;
  z2->operands[2].swizzle = x;
  z2->operands[0].swizzle = ScalarMask[0];
  RewriteOnce(Reader(z2), 1, z2);
  EXPECT_EQ(OpOf(z2), static_cast<uint32_t>(O::IrMulAddFloat));
}

// The rewrite needs the repeated term to enter the sum and the addend with opposite signs: 0.5 (a
// + b) - a = 0.5 (b - a), one addition with a shift of -1. For a = 2 and b = 6 that is 4 - 2 = 2
// and (6 - 2) / 2 = 2. With equal signs the result is 1.5 a + 0.5 b, and with a factor of 2 it is
// a + 2 b, and neither is a halved sum of the two terms.
TEST_F(AddMulMadRewriteTest, AHalvedSumWithARepeatedTermBecomesOneAddition) {
  enum Sum { kAdd, kPresubSub };
  struct Case {
    const char* what;
    Sum sum;
    bool negSum, negA, negB;  // the multiply-add's source to the sum, the sum's terms
    float half;
    bool negAddend;  // the addend is a
    bool applies;
    // In the rows that apply, a comes first only where it ends up positive and b negative;
    // otherwise b is source 1. The two flags after this one give the final signs of a and b
    // wherever they stand, so the checks pick the operand index from this flag.
    bool aFirst;  // source 1 of the addition reads a
    bool aNeg, bNeg;
  } cases[] = {
      {"mad(a + b, 0.5, -a) = 0.5 (b - a)", kAdd, false, false, false, 0.5f, true, true, false, true, false},
      {"mad(-(a + b), -0.5, -a) = 0.5 (b - a)", kAdd, true, false, false, -0.5f, true, true, false, true, false},
      {"mad(-(-a - b), -0.5, a) = 0.5 (a - b)", kAdd, true, true, true, -0.5f, false, true, true, false, true},
      {"mad(a - b, 0.5, -a) = 0.5 (-b - a)", kPresubSub, false, false, false, 0.5f, true, true, false, true, true},
      {"mad(a + b, 0.5, a) stays", kAdd, false, false, false, 0.5f, false, false, false, false, false},
      {"mad(a + b, 2.0, -a) stays", kAdd, false, false, false, 2.0f, true, false, false, false, false},
  };
  Capable();
  // 0.5 is also a power of two: with the sum's producer refusing the shift,
  // the factor is not turned into one and the halved sum is reached.
  ShiftPairingHooks noShift = DefaultShiftPairingHooks();
  noShift.canShiftMoveUp = [](IRInst*, int, RequiredChannels, CFG*) { return false; };
  SetShiftPairingHooks(&noShift);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* d = Op2(c.sum == kAdd ? O::IrAddFloat : O::IrPresubSub, a, b);
    if (c.negA) Neg(d, 1);
    if (c.negB) Neg(d, 2);
    IRInst* mad = Place(O::IrMulAddFloat);
    mad->SetParm(1, d, true, compiler);
    if (c.negSum) Neg(mad, 1);
    ConstF(mad, 2, c.half);
    mad->SetParm(3, a, true, compiler);
    if (c.negAddend) Neg(mad, 3);
    auto trials = Trials({a, b});
    // Values are compared only for the ordinary addition. The row built on the other opcode is
    // checked by its operands, modifiers and shift alone.
    const bool evaluable = c.sum == kAdd;
    const auto before = evaluable ? Values(mad, trials) : std::vector<Vec>{};
    const int r = RewriteOnce(Reader(mad), 1, mad);
    ExpectUsesMatchReaders();
    if (!c.applies) {
      EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMulAddFloat));
      EXPECT_TRUE(Alive(d));
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(mad->resultShift, -1);
    EXPECT_EQ(mad->GetParm(1), c.aFirst ? a : b);
    EXPECT_EQ(mad->GetParm(2), c.aFirst ? b : a);
    EXPECT_EQ(Mods(mad, c.aFirst ? 1 : 2), c.aNeg ? kOperandNegate : 0u);
    EXPECT_EQ(Mods(mad, c.aFirst ? 2 : 1), c.bNeg ? kOperandNegate : 0u);
    EXPECT_FALSE(Alive(d));
    if (evaluable) ExpectSameValues(mad, before, Values(mad, trials), 2);
  }
  // A target that does not take the lowered shift keeps the multiply-add:
  // the Zentho target takes no shift but 0.
  for (bool zentho : {false, true}) {
    SCOPED_TRACE(zentho ? "Zentho" : "refusing target");
    // The factor of a half survives only as the result shift of the new addition, so a target that
    // refuses the shift has to keep the multiply-add. The hook that refuses to move shifts up is
    // still installed, which closes the other way of removing the factor. The real target comes
    // second because it stays in place once it is set.
    capable->shiftsLegal = false;
    if (zentho) compiler->target = realTarget;
    IRInst* a = Reg();
    IRInst* d = Op2(O::IrAddFloat, a, Reg());
    IRInst* mad = Place(O::IrMulAddFloat);
    mad->SetParm(1, d, true, compiler);
    ConstF(mad, 2, 0.5f);
    mad->SetParm(3, a, true, compiler);
    Neg(mad, 3);
    RewriteOnce(Reader(mad), 1, mad);
    EXPECT_EQ(OpOf(mad), static_cast<uint32_t>(O::IrMulAddFloat));
    EXPECT_TRUE(Alive(d));
  }
  SetShiftPairingHooks(nullptr);
}

TEST_F(AddMulMadRewriteTest, TheLoopOfTheTargetsHookReachesTheOverrides) {
  // mul(add(x, 1), y) answers 1, and the loop goes on to the multiply-add's
  // own rewrite of what it became.
  IRInst* x = Reg();
  IRInst* y = Reg();
  IRInst* d = OpK(O::IrAddFloat, x, 1.0f);
  IRInst* mul = Op2(O::IrMulFloat, d, y);
  // Unlike the single steps of the other tests, this runs the loop, so the multiply-add made from
  // the multiply is itself offered for rewriting. It is x * y + y with no constant factor, and it
  // has to come out as it went in.
  Offer(Reader(mul), 1, mul);
  EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulAddFloat));
  bool changed = false;
  // Here the target's hook is called directly on the finished multiply-add. It has to return
  // normally and leave the opcode as it is, so the result is stable under another visit.
  ASSERT_FALSE(Run([&] { changed = compiler->target->RewriteInstWithoutUseVector(nullptr, 0, mul, cfg); }).jumped);
  EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulAddFloat));
  ExpectUsesMatchReaders();
}

}  // namespace
