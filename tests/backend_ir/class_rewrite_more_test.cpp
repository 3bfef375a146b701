// The min/max, dot, integer, kill, set, select and compare classes' own
// rewrites on hand-built IR.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "backend/ir/inst_toolbox.h"
#include "tests/backend_ir/class_rewrite_fixture.h"

namespace {

namespace O = OpTables;
using classtest::ClassRewriteFixture;

// Reads each channel from the same channel of the source. In a source swizzle 0 to 3 pick x, y, z
// and w, and 4 marks a channel that is not read. In a destination, 0 writes the channel and 1
// leaves it alone.
constexpr SwizzleOrMaskInfo kXYZW(kIdentitySwizzle);
constexpr SwizzleOrMaskInfo kAny4(4, 4, 4, 4);

struct RewriteBase : ClassRewriteFixture {
  // Operand 0 is the destination, so source n is operands[n]. The helper sets the read swizzle on
  // operands[1] and leaves the destination swizzle to the caller.
  IRInst* Op1(O::Op op, IRInst* a, SwizzleOrMaskInfo s = kXYZW) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    i->operands[1].swizzle = s;
    return i;
  }
  // Builds a select between two constants: Op3K(IrCndGEFloat, a, 1, 0) is a >= 0 ? 1 : 0. The
  // compare tests feed this into a compare.
  IRInst* Op3K(O::Op op, IRInst* a, float b, float c) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    ConstF(i, 2, b);
    ConstF(i, 3, c);
    return i;
  }
  // Integer leaves: random 32-bit values in every channel.
  std::vector<std::map<IRInst*, Vec>> IntTrials(const std::vector<IRInst*>& leafs) {
    // The fixed seed gives the same 32 trials on each run, so a failure repeats. The values are
    // stored as raw bits through n.u, which covers the sign bit and sums that wrap around.
    std::mt19937 gen(777);
    std::vector<std::map<IRInst*, Vec>> out(32);
    for (auto& t : out) {
      for (IRInst* l : leafs) {
        Vec v(4);
        for (auto& n : v) n.u = gen();
        t[l] = v;
      }
    }
    return out;
  }
};

// ------------------------------------------------------ min, max, dot, int

using MinMaxDotIntRewriteTest = RewriteBase;

// max(x, -x) is |x|: for x = -3 it picks 3. The rewrite into a mov that reads |x| happens only for
// the instruction that is offered together with a reader.
TEST_F(MinMaxDotIntRewriteTest, MaxOfAValueAndItsNegationNeedsAConsumer) {
  Capable();
  IRInst* x = Reg();
  IRInst* root = Op2(O::IrMaxFloat, x, x);
  Neg(root, 2);
  // The first two arguments are the consumer and the number of its source that reads the
  // instruction. A null consumer with 0 offers the instruction on its own.
  EXPECT_EQ(RewriteOnce(nullptr, 0, root), 0);
  EXPECT_EQ(OpOf(root), static_cast<uint32_t>(O::IrMaxFloat));
  IRInst* read = Op2(O::IrMaxFloat, x, x);
  Neg(read, 2);
  EXPECT_EQ(RewriteOnce(Reader(read), 1, read), 1);
  EXPECT_EQ(OpOf(read), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(Mods(read, 1), kOperandAbs);
  ExpectUsesMatchReaders();
}

// Six leaves give five nodes, min(min(min(min(min(l0, l1), l2), l3), l4), l5). An inner node
// offered with the min that reads it is left alone, so the whole chain is handled once, from the
// top.
TEST_F(MinMaxDotIntRewriteTest, AChainOfMinimaIsRebalancedFromItsTop) {
  std::vector<IRInst*> leaves;
  for (int k = 0; k < 6; ++k) leaves.push_back(Reg());
  IRInst* node = Op2(O::IrMinFloat, leaves[0], leaves[1]);
  std::vector<IRInst*> chain{node};
  for (int k = 2; k < 6; ++k) chain.push_back(node = Op2(O::IrMinFloat, node, leaves[k]));
  IRInst* top = chain.back();
  IRInst* inner = chain[chain.size() - 2];
  // Records both sources of each node in chain order. Comparing two such lists shows any
  // relinking, even where opcodes and answers stay the same.
  auto parms = [&] {
    std::vector<IRInst*> v;
    for (IRInst* n : chain) v.push_back(n->GetParm(1)), v.push_back(n->GetParm(2));
    return v;
  };
  const auto before = parms();
  EXPECT_EQ(RewriteOnce(top, 1, inner), 0);
  EXPECT_EQ(parms(), before);
  auto trials = Trials(leaves);
  // The rewrite edits the nodes in place, so the expected values have to be computed before it
  // runs.
  const auto values = Values(top, trials);
  RewriteOnce(nullptr, 0, top);
  EXPECT_NE(parms(), before);
  ExpectUsesMatchReaders();
  // A minimum picks one of its inputs and does no rounding, so the regrouped chain is held to a
  // tolerance of 0.
  ExpectSameValues(top, values, Values(top, trials), 0);
}

// v, the inner dot v.v written to .x, the rsq of it to .z, their product with
// v, and the outer dot written to .y.
struct Length {
  // The three scalar results sit in different channels, x for inner, z for rsq and y for outer. A
  // rewrite that mixed up two of them would show in the swizzles.
  IRInst *v, *inner, *rsq, *mul, *outer;
};

// With d = v.v and r = 1/sqrt(d), the outer dot (v * r).v equals d * r, which is the length of v.
// For v = (1, 2, 2), d is 9, r is 1/3 and the product is 3. The rewrite therefore multiplies inner
// by rsq and drops the vector product.
TEST_F(MinMaxDotIntRewriteTest, TheLengthIdiomBecomesOneProduct) {
  // The two swaps only exchange commutative inputs and must still match. Each value from kClamp on
  // breaks one condition of the pattern, and the rewrite must then decline.
  enum Spoil { kNone, kSwapMul, kSwapOuter, kClamp, kShift, kNegated, kPartialWrite, kOtherVector, kTwoChannels };
  struct Case {
    const char* what;
    Spoil spoil;
  } cases[] = {
      {"as written", kNone},          {"product swapped", kSwapMul},     {"outer dot swapped", kSwapOuter},
      {"clamped product", kClamp},    {"shifted rsq", kShift},           {"negated inner input", kNegated},
      {"partial write", kPartialWrite}, {"inner dot with w", kOtherVector}, {"rsq writes xz", kTwoChannels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Length l;
    l.v = Reg();
    IRInst* w = Reg();
    // With w the inner dot is v.w, whose reciprocal root says nothing about the length of v.
    l.inner = Op2(O::IrDot3, l.v, c.spoil == kOtherVector ? w : l.v);
    l.inner->operands[0].swizzle = ScalarMask[0];
    if (c.spoil == kNegated) Neg(l.inner, 2);
    l.rsq = Op1(O::IrRecipSqrtClamp, l.inner, ScalarSwizzle[0]);
    // As a destination (0, 1, 0, 1) writes x and z. The plain case writes z alone, the channel the
    // product reads.
    l.rsq->operands[0].swizzle = c.spoil == kTwoChannels ? SwizzleOrMaskInfo(0, 1, 0, 1) : ScalarMask[2];
    if (c.spoil == kShift) l.rsq->resultShift = 1;
    l.mul = c.spoil == kSwapMul ? Op2S(O::IrMulFloat, l.rsq, ScalarSwizzle[2], l.v, kXYZW)
                                : Op2S(O::IrMulFloat, l.v, kXYZW, l.rsq, ScalarSwizzle[2]);
    if (c.spoil == kClamp) l.mul->clamp = true;
    if (c.spoil == kPartialWrite) {
      l.mul->SetPWInput(Reg(), true, compiler);
    }
    l.outer = c.spoil == kSwapOuter ? Op2(O::IrDot3, l.v, l.mul) : Op2(O::IrDot3, l.mul, l.v);
    l.outer->operands[0].swizzle = ScalarMask[1];
    // The bounds 0.5 and 3.0 keep v away from the zero vector, so the reciprocal root is taken of
    // a positive number.
    auto trials = Trials({l.v, w}, 32, 0.5f, 3.0f);
    const bool applies = c.spoil == kNone || c.spoil == kSwapMul || c.spoil == kSwapOuter;
    // Values are needed only where the outer dot is going to change. The other cases compare the
    // instruction's whole record instead.
    const auto before = applies ? Values(l.outer, trials) : std::vector<Vec>{};
    IRInst* reader = Reader(l.outer);
    // A copy of the record, not a pointer to it, because the rewrite works on l.outer itself.
    const IRInstRecord rec = *l.outer;
    const int r = RewriteOnce(reader, 1, l.outer);
    ExpectUsesMatchReaders();
    if (!applies) {
      EXPECT_EQ(r, 0);
      // An answer of 0 has to mean that nothing was touched, so the full record is compared and
      // not just the opcode.
      ExpectSameRecord(*l.outer, rec, "outer dot");
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(l.outer), static_cast<uint32_t>(O::IrMulFloat));
    EXPECT_EQ(l.outer->GetParm(1), l.inner);
    EXPECT_EQ(l.outer->GetParm(2), l.rsq);
    // The outer instruction writes y only, so only the second entry of each source swizzle is
    // used. It reads x of inner (0) and z of rsq (2), the channels those two wrote.
    EXPECT_EQ(l.outer->operands[1].swizzle, SwizzleOrMaskInfo(4, 0, 4, 4));
    EXPECT_EQ(l.outer->operands[2].swizzle, SwizzleOrMaskInfo(4, 2, 4, 4));
    // The outer dot was the only reader of the product. inner and rsq live on as the sources of
    // the new multiply.
    EXPECT_FALSE(Alive(l.mul));
    // d * r rounds differently from three scaled products summed, so this comparison gets a
    // tolerance of 4 where the exact rewrites use 0.
    ExpectSameValues(l.outer, before, Values(l.outer, trials), 4);
  }
}

// Integer arithmetic wraps modulo 2^32, so these identities hold for any bit pattern and the
// values must match exactly. With y = 2 and z = 5, -2 + -5 and -5 - 2 are both -7.
TEST_F(MinMaxDotIntRewriteTest, IntegerNegationsAsSubtractionsFromZero) {
  IRInst* y = Reg();
  IRInst* z = Reg();
  IRInst* ny = OpKI(O::IrSubInt, y, 0);
  // OpKI puts the constant in input 2, which builds y - 0. Exchanging the inputs turns that into
  // the negation.
  ny->ExchangeSourceOperands(1, 2, compiler);  // 0 - y
  IRInst* nz = OpKI(O::IrSubInt, z, 0);
  nz->ExchangeSourceOperands(1, 2, compiler);
  IRInst* add = Op2(O::IrAddInt, ny, nz);
  auto trials = IntTrials({y, z});
  const auto before = Values(add, trials);
  EXPECT_EQ(RewriteOnce(Reader(add), 1, add), 3);
  // neg(y) + neg(z) = neg(z) - y.
  ASSERT_EQ(OpOf(add), static_cast<uint32_t>(O::IrSubInt));
  EXPECT_EQ(add->GetParm(1), nz);
  EXPECT_EQ(add->GetParm(2), y);
  // The new subtraction reads y directly, so ny has no reader left. nz is still in use as its
  // first source.
  EXPECT_FALSE(Alive(ny));
  ExpectUsesMatchReaders();
  ExpectSameValues(add, before, Values(add, trials), 0);

  // The subtraction's own patterns.
  struct Case {
    const char* what;
    // When set, the outer subtraction takes the constant 0 as its first input; otherwise it takes
    // register a.
    bool zeroA;
    bool negB;  // B is 0 - y; else x - y
    uint32_t becomes;
  } cases[] = {
      {"0 - (0 - y) = y", true, true, O::IrMovFloat},
      {"a - (0 - y) = a + y", false, true, O::IrAddInt},
      {"0 - (x - y) = y - x", true, false, O::IrSubInt},
  };
  // In numbers: 0 - (0 - 5) is 5; 7 - (0 - 5) is 12, the same as 7 + 5; and 0 - (9 - 4) is -5, the
  // same as 4 - 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Reg();
    IRInst* x = Reg();
    IRInst* yy = Reg();
    IRInst* d = c.negB ? OpKI(O::IrSubInt, yy, 0) : Op2(O::IrSubInt, x, yy);
    if (c.negB) d->ExchangeSourceOperands(1, 2, compiler);
    IRInst* sub = c.zeroA ? OpKI(O::IrSubInt, d, 0) : Op2(O::IrSubInt, a, d);
    if (c.zeroA) sub->ExchangeSourceOperands(1, 2, compiler);
    // All three registers get values although no case reads all of them, so one list serves the
    // whole table.
    auto t = IntTrials({a, x, yy});
    const auto b = Values(sub, t);
    EXPECT_EQ(RewriteOnce(Reader(sub), 1, sub), 3);
    EXPECT_EQ(OpOf(sub), c.becomes);
    // In each pattern the outer instruction takes over the inputs of d, which leaves d without a
    // reader.
    EXPECT_FALSE(Alive(d));
    ExpectUsesMatchReaders();
    if (c.becomes != O::IrMovFloat) ExpectSameValues(sub, b, Values(sub, t), 0);
  }
}

TEST_F(MinMaxDotIntRewriteTest, NotZeroOrNotFullyWrittenNegationsStay) {
  // 0x80000000 in one channel: not zero for the integer tests.
  IRInst* y = Reg();
  // As a float, 0x80000000 is -0.0 and compares equal to zero, but as an integer it is INT_MIN. n
  // is therefore no negation in its second channel, and turning the add into a subtraction of y
  // would lose that constant.
  IRInst* n = Place(O::IrSubInt);
  // Run reports whether the call jumped out. The assert stops the test in that case, since n would
  // not have its first input.
  ASSERT_FALSE(Run([&] { n->SetConstArg(cfg, 1, 0, INT_MIN, 0, 0); }).jumped);
  n->SetParm(2, y, true, compiler);
  IRInst* add = Op2(O::IrAddInt, n, Reg());
  RewriteOnce(Reader(add), 1, add);
  EXPECT_EQ(OpOf(add), static_cast<uint32_t>(O::IrAddInt));
  EXPECT_EQ(add->GetParm(1), n);

  // A negation writing x only, read in x and y.
  IRInst* narrow = OpKI(O::IrSubInt, Reg(), 0);
  narrow->ExchangeSourceOperands(1, 2, compiler);
  // The add reads narrow as (x, y, x, y), but narrow computes only x. Reading past it to its
  // source would put a negated y into the result that narrow never produced.
  narrow->operands[0].swizzle = ScalarMask[0];
  IRInst* add2 = Op2S(O::IrAddInt, narrow, SwizzleOrMaskInfo(0, 1, 0, 1), Reg(), kXYZW);
  EXPECT_EQ(RewriteOnce(Reader(add2), 1, add2), 0);
  EXPECT_EQ(OpOf(add2), static_cast<uint32_t>(O::IrAddInt));
  EXPECT_EQ(add2->GetParm(1), narrow);
  ExpectUsesMatchReaders();
}

// ------------------------------------------------------ kill, set, select

using KillSetSelectRewriteTest = RewriteBase;

// Each kill here reads a set and the constant 0, the shape that the next test folds for
// IrKillNEInt. With flag 123 off, the answer is 0 and the record stays as it was for all six
// opcodes.
TEST_F(KillSetSelectRewriteTest, WithFlag123OffEveryKillAnswersZero) {
  compiler->ResetOptFlag(123);
  for (O::Op op : {O::IrKillEFloat, O::IrKillGTFloat, O::IrKillGEFloat, O::IrKillNEFloat, O::IrKillEInt,
                   O::IrKillNEInt}) {
    SCOPED_TRACE(op);
    IRInst* s = Op2(O::IrSetGTUint, Reg(), Reg());
    IRInst* kill = OpKI(op, s, 0);
    const IRInstRecord before = *kill;
    EXPECT_EQ(RewriteOnce(nullptr, 0, kill), 0);
    ExpectSameRecord(*kill, before, "kill");
  }
}

// Killing where (a > b) != 0 is killing where a > b, so the kill can take over the relation and
// both operands of the set.
TEST_F(KillSetSelectRewriteTest, AKillOfASetBecomesTheTwoInputKill) {
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* s = Op2S(O::IrSetGTUint, a, SwizzleOrMaskInfo(1, 0, 3, 2), b, kXYZW);
  IRInst* kill = Place(O::IrKillNEInt);
  kill->SetParm(1, s, true, compiler);
  // The kill reads y of the set in all channels. In that channel the set read a through entry 1 of
  // (1, 0, 3, 2), which is x, and b through entry 1 of the identity, which is y. The folded kill
  // must therefore read a.x and b.y.
  kill->operands[1].swizzle = ScalarSwizzle[1];
  ConstI(kill, 2, 0);
  EXPECT_EQ(RewriteOnce(nullptr, 0, kill), 1);
  EXPECT_EQ(OpOf(kill), static_cast<uint32_t>(O::IrKillGTUint));
  EXPECT_EQ(kill->GetParm(1), a);
  EXPECT_EQ(kill->GetParm(2), b);
  EXPECT_EQ(kill->operands[1].swizzle, ScalarSwizzle[0]);
  EXPECT_EQ(kill->operands[2].swizzle, ScalarSwizzle[1]);
  EXPECT_FALSE(Alive(s));
  ExpectUsesMatchReaders();

  // With 1 in place of 0, or a set that writes only y read in x, it stays.
  for (bool one : {true, false}) {
    SCOPED_TRACE(one ? "constant 1" : "set writes y");
    IRInst* s2 = Op2(one ? O::IrSetGTUint : O::IrSetE_Dx10, Reg(), Reg());
    if (!one) s2->operands[0].swizzle = ScalarMask[1];
    IRInst* k2 = Place(O::IrKillNEInt);
    k2->SetParm(1, s2, true, compiler);
    k2->operands[1].swizzle = ScalarSwizzle[0];
    // A result that differs from 1 is another condition than a result that differs from 0, so the
    // set's own relation cannot stand in for it.
    ConstI(k2, 2, one ? 1 : 0);
    EXPECT_EQ(RewriteOnce(nullptr, 0, k2), 0);
    EXPECT_EQ(OpOf(k2), static_cast<uint32_t>(O::IrKillNEInt));
    EXPECT_EQ(k2->GetParm(1), s2);
  }
}

// IrSetGTInt gives -1 for true and 0 for false. Testing that for equality with -1 returns the same
// value: with a = 5 and b = 3, x is -1 and so is the outcome. Any other constant makes it a
// different test.
TEST_F(KillSetSelectRewriteTest, AnEqualityTestOfACompareResultWithMinusOneIsTheResult) {
  struct Case {
    const char* what;
    bool constantFirst;
    int constant;
    // Negating -1 makes the compared value 1, so the match has to look at the modifier as well as
    // at the stored constant.
    bool negateConstant;
    bool applies;
  } cases[] = {
      {"set_e_int(x, -1)", false, -1, false, true},
      {"set_e_int(-1, x)", true, -1, false, true},
      {"set_e_int(x, -(-1))", false, -1, true, false},
      {"set_e_int(x, 1)", false, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* x = Op2(O::IrSetGTInt, a, b);
    IRInst* eq = OpKI(O::IrSetEInt, x, c.constant);
    if (c.constantFirst) eq->ExchangeSourceOperands(1, 2, compiler);
    // After the exchange the constant is input 1, and the modifier has to go on the input that
    // holds it.
    const int k = c.constantFirst ? 1 : 2;
    if (c.negateConstant) Neg(eq, k);
    auto trials = IntTrials({a, b});
    const auto before = Values(eq, trials);
    const int r = RewriteOnce(Reader(eq), 1, eq);
    ExpectUsesMatchReaders();
    if (!c.applies) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(OpOf(eq), static_cast<uint32_t>(O::IrSetEInt));
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(eq), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(eq->GetParm(1), x);
    ExpectSameValues(eq, before, Values(eq, trials), 0);
  }
}

// cnd_ge(c, p, q) is c >= 0 ? p : q. For x = -2, cnd_ge(-x, -x, x) tests 2 and picks 2, which is
// |x|, while cnd_ge(x, -x, x) tests -2 and picks x, which is -|x|.
TEST_F(KillSetSelectRewriteTest, SelectsOfAValueAndItsNegationAreAbsoluteValues) {
  Capable();
  struct Case {
    const char* what;
    // Whether input 1, 2 or 3 of the select carries a negate modifier. All three read the same
    // register.
    bool n1, n2, n3;
    bool applies;
    uint32_t mods;
  } cases[] = {
      {"cnd_ge(x, x, -x) = |x|", false, false, true, true, kOperandAbs},
      {"cnd_ge(x, -x, x) = -|x|", false, true, false, true, kOperandAbs | kOperandNegate},
      {"cnd_ge(-x, -x, x) = |x|", true, true, false, true, kOperandAbs},
      {"cnd_ge(x, x, x) stays", false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* x = Reg();
    IRInst* s = Op3(O::IrCndGEFloat, x, x, x);
    if (c.n1) Neg(s, 1);
    if (c.n2) Neg(s, 2);
    if (c.n3) Neg(s, 3);
    auto trials = Trials({x});
    const auto before = Values(s, trials);
    const int r = RewriteOnce(Reader(s), 1, s);
    ExpectUsesMatchReaders();
    // This check runs for each row, also the one that does not apply, so whatever was done to the
    // select must keep its values.
    ExpectSameValues(s, before, Values(s, trials), 0);
    if (!c.applies) continue;
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(s), static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(Mods(s, 1), c.mods);
  }
  // cnd_ge(x, x, -y) stays.
  IRInst* x = Reg();
  IRInst* s = Op3(O::IrCndGEFloat, x, x, Reg());
  // The third input is the negation of another register, so the two outcomes are not a value and
  // its own negation.
  Neg(s, 3);
  RewriteOnce(Reader(s), 1, s);
  EXPECT_EQ(OpOf(s), static_cast<uint32_t>(O::IrCndGEFloat));
}

// cnd_ge(0.5 - x, b, c) picks b while x <= 0.5, and IrCnd05 picks its second input when its first
// is above 0.5. Hence b and c change places: for x = 0.75 the difference is -0.25, and both forms
// pick c.
TEST_F(KillSetSelectRewriteTest, HalfThresholdAndNormalFormOfSelects) {
  Capable();
  compiler->condInputLimit = 100;
  for (float half : {0.5f, 0.25f}) {
    SCOPED_TRACE(half);
    IRInst* x = Reg();
    IRInst* b = Reg();
    IRInst* c = Reg();
    IRInst* a = OpK(O::IrAddFloat, x, half);
    Neg(a, 1);  // half - x
    IRInst* s = Op3(O::IrCndGEFloat, a, b, c);
    RewriteOnce(Reader(s), 1, s);
    ExpectUsesMatchReaders();
    // The threshold 0.5 is built into IrCnd05, so with 0.25 the select keeps reading the
    // subtraction.
    if (half != 0.5f) {
      EXPECT_EQ(OpOf(s), static_cast<uint32_t>(O::IrCndGEFloat));
      EXPECT_EQ(s->GetParm(1), a);
      continue;
    }
    ASSERT_EQ(OpOf(s), static_cast<uint32_t>(O::IrCnd05));
    EXPECT_EQ(s->GetParm(1), x);
    // The negation belonged to the subtraction. Once the select reads x itself, no modifier may
    // remain.
    EXPECT_EQ(Mods(s, 1), 0u);
    EXPECT_EQ(s->GetParm(2), c);
    EXPECT_EQ(s->GetParm(3), b);
    EXPECT_FALSE(Alive(a));
  }
  // cnd_gt(a, b, c) = cnd_ge(-a, c, b); the call asks to be made again.
  IRInst* a = Reg();
  IRInst* b = Reg();
  IRInst* c = Reg();
  IRInst* s = Op3(O::IrCndGTFloat, a, b, c);
  auto trials = Trials({a, b, c});
  // Both zeros are forced into the first trial because they are the boundary. For a = 0, a > 0 is
  // false and picks c; -a >= 0 is true and picks the second input, which is now c as well.
  trials[0][a] = F4(0.0f, -0.0f, 1.0f, -1.0f);
  const auto before = Values(s, trials);
  EXPECT_EQ(RewriteOnce(Reader(s), 1, s), 1);
  ASSERT_EQ(OpOf(s), static_cast<uint32_t>(O::IrCndGEFloat));
  EXPECT_EQ(Mods(s, 1), kOperandNegate);
  EXPECT_EQ(s->GetParm(2), c);
  EXPECT_EQ(s->GetParm(3), b);
  ExpectSameValues(s, before, Values(s, trials), 0);
}

TEST_F(KillSetSelectRewriteTest, AGenericSetAnswersOneOnlyWhenItChanged) {
  Capable();
  // IrSetGE compares one operand with zero: the subtraction-and-select form
  // does not apply, and an answer of 1 would have the loop call it forever.
  IRInst* s = Op1(O::IrSetGE, Reg());
  IRInst* r = Reader(s);
  const IRInstRecord before = *s;
  EXPECT_EQ(RewriteOnce(r, 1, s), 0);
  ExpectSameRecord(*s, before, "set");
  EXPECT_FALSE(Offer(nullptr, 0, s));
  // The float set does change, and answers 1.
  IRInst* f = Op2(O::IrSetGTFloat, Reg(), Reg());
  EXPECT_EQ(RewriteOnce(Reader(f), 1, f), 1);
  EXPECT_EQ(OpOf(f), static_cast<uint32_t>(O::IrCndGEFloat));
}

// ------------------------------------------------------------- compares

struct CompareRewriteTest : RewriteBase {
  // The predicate rewrites add an instruction at the end of the block before the compare, so there
  // must be such a block with an edge to it. Leaving block at compareBlock makes it the default
  // place for new instructions.
  void SetUp() override {
    RewriteBase::SetUp();
    pred = AddBlock();
    compareBlock = AddBlock();
    Edge(pred, compareBlock);
    block = compareBlock;
  }
  IRInst* Cmp2(IRInst* a, IRInst* b, O::RelOp r) {
    IRInst* c = Op2(O::IrCmp2, a, b);
    SetRelOp(c, r);
    return c;
  }
  Block* pred = nullptr;
  Block* compareBlock = nullptr;
};

// The select yields 1.0 where a >= 0 and 0.0 elsewhere. Only 1.0 is greater than 0.5, so the
// compare holds exactly where a >= 0 and can test a against 0.
TEST_F(CompareRewriteTest, ACompareOfASelectOfConstantsTestsItsCondition) {
  Capable();
  IRInst* a = Reg();
  IRInst* s = Op3K(O::IrCndGEFloat, a, 1.0f, 0.0f);
  IRInst* cmp = Place(O::IrCmp2);
  cmp->SetParm(1, s, true, compiler);
  ConstF(cmp, 2, 0.5f);
  SetRelOp(cmp, O::RelOpGreater);
  RewriteOnce(nullptr, 0, cmp);
  EXPECT_EQ(cmp->GetParm(1), a);
  EXPECT_EQ(GetRelOp(cmp), O::RelOpGreaterEqual);
  // Starts at 1 so that the check for 0 below cannot pass on a value that was never written.
  uint32_t bits = 1;
  ASSERT_TRUE(ReadsConstant(cmp, 2, 0, &bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_FALSE(Alive(s));

  // Against 2.0 neither outcome holds: a compare of constants.
  IRInst* s2 = Op3K(O::IrCndGEFloat, Reg(), 1.0f, 0.0f);
  IRInst* cmp2 = Place(O::IrCmp2);
  cmp2->SetParm(1, s2, true, compiler);
  ConstF(cmp2, 2, 2.0f);
  SetRelOp(cmp2, O::RelOpGreater);
  // The flag stays off for the third compare of this test too.
  compiler->ResetOptFlag(134);
  RewriteOnce(nullptr, 0, cmp2);
  ASSERT_TRUE(ReadsConstant(cmp2, 1, 0, &bits));
  // 1.0 is one of the select's outcomes. 1.0 > 2.0 is false, just as 0.0 > 2.0 is, so one constant
  // can stand for both.
  EXPECT_EQ(bits, Bits(1.0f));
  ASSERT_TRUE(ReadsConstant(cmp2, 2, 0, &bits));
  EXPECT_EQ(bits, Bits(2.0f));
  EXPECT_EQ(GetRelOp(cmp2), O::RelOpGreater);
  EXPECT_FALSE(Alive(s2));

  // cmp2(3.0, x, less) = cmp2(x, 3.0, greater).
  IRInst* x = Reg();
  IRInst* cmp3 = Place(O::IrCmp2);
  ConstF(cmp3, 1, 3.0f);
  cmp3->SetParm(2, x, true, compiler);
  SetRelOp(cmp3, O::RelOpLess);
  RewriteOnce(nullptr, 0, cmp3);
  EXPECT_EQ(cmp3->GetParm(1), x);
  // Exchanging the operands mirrors the relation and does not negate it: 3 < x is x > 3, not x >=
  // 3.
  EXPECT_EQ(GetRelOp(cmp3), O::RelOpGreater);
  ExpectUsesMatchReaders();
}

// IrCmp1D tests its one operand against zero. (a > b) == 0 means a <= b, written as b >= a, hence
// the swapped operands. (a > b) != 0 is simply a > b and keeps their order.
TEST_F(CompareRewriteTest, ACompareOfASetWithZeroComparesTheSetsOperands) {
  Capable();
  struct Case {
    O::RelOp r;
    bool swapped;
    O::RelOp becomes;
  } cases[] = {{O::RelOpEqual, true, O::RelOpGreaterEqual}, {O::RelOpNotEqual, false, O::RelOpGreater}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* s = Op2(O::IrSetGTFloat, a, b);
    IRInst* cmp = Op1(O::IrCmp1D, s);
    SetRelOp(cmp, c.r);
    compiler->ResetOptFlag(133);
    compiler->ResetOptFlag(134);
    EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 1);
    ASSERT_EQ(OpOf(cmp), static_cast<uint32_t>(O::IrCmp2));
    EXPECT_EQ(cmp->GetParm(1), c.swapped ? b : a);
    EXPECT_EQ(cmp->GetParm(2), c.swapped ? a : b);
    EXPECT_EQ(GetRelOp(cmp), c.becomes);
    EXPECT_FALSE(Alive(s));
    ExpectUsesMatchReaders();
  }
  // With flag 83 on, the same pair as in the first row is left alone.
  compiler->SetOptFlag(83);
  IRInst* s = Op2(O::IrSetGTFloat, Reg(), Reg());
  IRInst* cmp = Op1(O::IrCmp1D, s);
  SetRelOp(cmp, O::RelOpEqual);
  EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 0);
  EXPECT_EQ(OpOf(cmp), static_cast<uint32_t>(O::IrCmp1D));
}

// x.y > 0 is the same test as -x.y < 0. The rewrite puts a mov of -x.y at the end of the preceding
// block, lets it set a predicate with the relation less, and makes the compare read that mov.
TEST_F(CompareRewriteTest, ACompareWithZeroReadsAPredicateSetBeforeIt) {
  Capable();
  // x is defined in the earlier block, so its value is available where the new mov goes.
  block = pred;
  IRInst* x = Reg();
  block = compareBlock;
  IRInst* cmp = Place(O::IrCmp2);
  cmp->SetParm(1, x, true, compiler);
  cmp->operands[1].swizzle = ScalarSwizzle[1];
  ConstF(cmp, 2, 0.0f);
  SetRelOp(cmp, O::RelOpGreater);
  EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 2);
  IRInst* n = cmp->GetParm(1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(OpOf(n), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(n->block, pred);
  EXPECT_EQ(Insts(pred).back(), n);
  EXPECT_EQ(n->GetParm(1), x);
  EXPECT_EQ(Mods(n, 1), kOperandNegate);
  // The mov writes only w, and the w entry of its source swizzle picks y, the channel the compare
  // used to read.
  EXPECT_EQ(n->operands[1].swizzle, SwizzleOrMaskInfo(4, 4, 4, 1));
  EXPECT_EQ(n->operands[0].swizzle, ScalarMask[3]);
  EXPECT_NE(n->flags & kInstSetsPredicate, 0u);
  EXPECT_EQ(n->predicateRelation, static_cast<uint32_t>(O::RelOpLess));
  EXPECT_EQ(cmp->operands[1].swizzle, ScalarSwizzle[3]);
  // The compare has to carry the same relation as the predicate, since it now reads the negated
  // value.
  EXPECT_EQ(GetRelOp(cmp), O::RelOpLess);
  ExpectUsesMatchReaders();
}

// Both rows turn a compare of two values into a difference tested against zero. With x.y = 5 and
// z.x = 2, 2 - 5 is -3 and below 0, so x.y > z.x holds. With x.x = 3.5, 3.5 - 3.0 is 0.5 and not
// below 0.
TEST_F(CompareRewriteTest, ACompareOfTwoValuesReadsAPredicateOfTheirDifference) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo first, second;
    bool constantSecond;
    O::RelOp r;
    int channel;                 // the predicate channel
    SwizzleOrMaskInfo nFirst;    // what the difference reads
    SwizzleOrMaskInfo nSecond;
    uint32_t negated;            // the input of the difference that is negated
    O::RelOp becomes;
    SwizzleOrMaskInfo reads;     // the compare's read of the difference
  } cases[] = {
      // x.y > z.x: z.x - x.y < 0, through w since y is neither x nor w.
      {"y against x", ScalarSwizzle[1], ScalarSwizzle[0], false, O::RelOpGreater, 3,
       SwizzleOrMaskInfo(4, 4, 4, 1), SwizzleOrMaskInfo(4, 4, 4, 0), 1, O::RelOpLess, ScalarSwizzle[3]},
      // x.x >= 3.0: x.x - 3.0 >= 0 in x itself.
      {"x against a constant", ScalarSwizzle[0], ScalarSwizzle[0], true, O::RelOpGreaterEqual, 0,
       SwizzleOrMaskInfo(0, 4, 4, 4), ScalarSwizzle[0], 2, O::RelOpGreaterEqual, ScalarSwizzle[0]},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Capable();
    block = pred;
    IRInst* x = Reg();
    IRInst* z = Reg();
    block = compareBlock;
    IRInst* cmp = Place(O::IrCmp2);
    cmp->SetParm(1, x, true, compiler);
    cmp->operands[1].swizzle = t.first;
    if (t.constantSecond) {
      ConstF(cmp, 2, 3.0f);
    } else {
      cmp->SetParm(2, z, true, compiler);
      cmp->operands[2].swizzle = t.second;
    }
    // Kept from before the rewrite, because afterwards input 2 of the compare is the constant 0
    // and its old source feeds the difference.
    IRInst* second = cmp->GetParm(2);
    SetRelOp(cmp, t.r);
    EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 2);
    IRInst* n = cmp->GetParm(1);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(OpOf(n), static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(Insts(pred).back(), n);
    EXPECT_EQ(n->GetParm(1), x);
    EXPECT_EQ(n->GetParm(2), second);
    EXPECT_EQ(n->operands[1].swizzle, t.nFirst);
    EXPECT_EQ(n->operands[2].swizzle, t.nSecond);
    EXPECT_EQ(Mods(n, t.negated), kOperandNegate);
    // 3 - negated is the other one of inputs 1 and 2, which must stay unnegated or the difference
    // would become a sum.
    EXPECT_EQ(Mods(n, 3 - t.negated), 0u);
    EXPECT_EQ(n->operands[0].swizzle, ScalarMask[t.channel]);
    EXPECT_EQ(n->numOutputs, 0);
    EXPECT_NE(n->flags & kInstSetsPredicate, 0u);
    EXPECT_EQ(n->predicateRelation, static_cast<uint32_t>(t.becomes));
    EXPECT_EQ(GetRelOp(cmp), t.becomes);
    EXPECT_EQ(cmp->operands[1].swizzle, t.reads);
    uint32_t bits = 1;
    ASSERT_TRUE(ReadsConstant(cmp, 2, 0, &bits));
    EXPECT_EQ(bits, 0u);
    ExpectUsesMatchReaders();
  }
}

// A target that encodes every float constant.
struct EncodingTarget : classtest::EveryCapability {
  using EveryCapability::EveryCapability;
  // The code is 7 whatever the value, so the test below checks the stored constant through
  // GetKonst and not by its code.
  bool EncodeConstantValue(NumberRep*, int& code, SwizzleOrMaskInfo, Compiler*) override {
    code = 7;
    return true;
  }
};

TEST_F(CompareRewriteTest, TwoConstantsAreComparedThroughEncodedConstants) {
  Capable();
  // The target is built in local storage. compiler->target must point back to the previous one
  // before this function returns.
  alignas(EncodingTarget) unsigned char storage[sizeof(EncodingTarget)];
  HwLimits* before = compiler->target;
  auto* t = new (storage) EncodingTarget(compiler, realTarget);
  compiler->target = t;
  // 0.0 > 2.0 becomes 2.0 < 0.0: the zero stands second, the 2.0 is read
  // through w of an encoded constant, and the compare with zero then reads
  // a predicate made from it.
  IRInst* cmp = Place(O::IrCmp2);
  ConstF(cmp, 1, 0.0f);
  ConstF(cmp, 2, 2.0f);
  // Read through y, which the predicate cannot use.
  cmp->operands[2].swizzle = ScalarSwizzle[1];
  SetRelOp(cmp, O::RelOpGreater);
  EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 2);
  IRInst* n = cmp->GetParm(1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->block, pred);
  IRInst* e = n->GetParm(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->operands[0].regType, static_cast<uint32_t>(O::kRegENC));
  // Entry 3 is the w channel, which reads w of the encoded constant, where the 2.0 was put.
  EXPECT_EQ(n->operands[1].swizzle[3], 3);
  EXPECT_EQ(GetKonst(e, 3).value, Bits(2.0f));
  // 2.0 < 0 is already normal: the predicate tests the value as it is.
  EXPECT_EQ(Mods(n, 1), 0u);
  EXPECT_EQ(GetRelOp(cmp), O::RelOpLess);
  compiler->target = before;
}

// The test does not call Capable, so the compares meet the fixture's own target. Both inputs are
// shapes that the tests above see folded.
TEST_F(CompareRewriteTest, NoCompareRewriteTakesEffectOnZentho) {
  // Turning on each flag rules out that a rewrite declines merely because its flag is off. Flag 83
  // is cleared again since it is one that stops the fold of a set when on.
  for (int f = 0; f < kNumOptFlagBytes * 8; ++f) compiler->SetOptFlag(f);
  compiler->ResetOptFlag(83);
  IRInst* s = Op3K(O::IrCndGEFloat, Reg(), 1.0f, 0.0f);
  IRInst* cmp = Place(O::IrCmp2);
  cmp->SetParm(1, s, true, compiler);
  ConstF(cmp, 2, 0.0f);
  SetRelOp(cmp, O::RelOpGreater);
  const IRInstRecord before = *cmp;
  EXPECT_EQ(RewriteOnce(nullptr, 0, cmp), 0);
  ExpectSameRecord(*cmp, before, "compare");
  IRInst* set = Op2(O::IrSetGTFloat, Reg(), Reg());
  IRInst* c1 = Op1(O::IrCmp1D, set);
  SetRelOp(c1, O::RelOpEqual);
  EXPECT_EQ(RewriteOnce(nullptr, 0, c1), 0);
  EXPECT_EQ(OpOf(c1), static_cast<uint32_t>(O::IrCmp1D));
}

}  // namespace
