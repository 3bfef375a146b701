// Common-factor extraction and channel copies on hand-built fragments with use
// lists; after every rewrite each list and count is checked against the
// operands that really read each value.
#include <gtest/gtest.h>

#include <map>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/common_factor.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Builds small SSA fragments in one block, runs a rewrite on them through Run, and checks the
// operands, modifiers and use lists it leaves. Op and V append instructions in call order, so a
// value stands before its readers. Take drives TakeOutCommonFactor on one factor, while the
// channel tests call CreateCopy on a move. SetUp turns on the SSA and use-list flags before any
// operand is linked, since ExpectListsExact compares those lists with the operands.
struct CommonFactorFixture : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    frag = AddBlock();
  }
  // Operand 0 is the result and reads start at 1, so with two reads k ends at 3 and numInputs
  // becomes 2. Calls can be nested in the list: C++ evaluates a braced list from left to right
  // before the outer call appends its own instruction.
  IRInst* Op(O::Op op, std::initializer_list<IRInst*> reads) {
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, true, compiler);
    i->numInputs = k - 1;
    frag->Append(*i);
    return i;
  }
  IRInst* V() {
    IRInst* v = New(O::IrMovFloat);
    v->operands[0].regType = O::kRegR;
    frag->Append(*v);
    return v;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static bool Negated(const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandNegate) != 0; }
  static void Negate(IRInst* i, int k, bool on) { i->GetOperand(k)->CopyFlag(kOperandNegate, on); }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
  // Every live instruction's use list names each reading operand once and
  // its count matches the list.
  void ExpectListsExact() {
    // Counts operands rather than instructions: a product x·x would add two to x's entry.
    std::map<const IRInst*, int> reads;
    std::vector<IRInst*> live = Insts(frag);
    for (IRInst* i : live) {
      for (int k = 1; k <= i->numInputs; ++k) {
        if (IRInst* d = i->GetParm(k)) ++reads[d];
      }
    }
    for (IRInst* d : live) {
      SCOPED_TRACE("instruction " + std::to_string(d->id));
      // A value without readers may have no list at all, which counts as empty; reads[d] likewise
      // yields 0 for a value that is not in the map.
      const int listed = d->useList != nullptr ? static_cast<int>(d->useList->Count()) : 0;
      EXPECT_EQ(listed, reads[d]);
      EXPECT_EQ(Uses(d), reads[d]);
      // A stale entry of a removed reader could hide a missing one, because the totals would still
      // agree. Looking at the alive flag of each listed reader exposes it.
      for (int k = 0; k < listed; ++k) EXPECT_TRUE(Alive((*d->useList)[static_cast<uint32_t>(k)]));
    }
  }
  // Returns what the rewrite reported. EXPECT is used here because gtest's ASSERT macros return
  // without a value and so cannot stand in a bool function; after a jump, taken keeps its false.
  bool Take(IRInst* x) {
    bool taken = false;
    EXPECT_FALSE(Run([&] { taken = TakeOutCommonFactor(x, cfg); }).jumped);
    return taken;
  }
};

using CommonFactor = CommonFactorFixture;

// The sum's other term is a plain value, so x has one product to offer and there is nothing to
// share it with.
TEST_F(CommonFactor, ASingleQualifyingUseIsLeftAlone) {
  IRInst* x = V();
  IRInst* sum = Op(O::IrAddFloat, {Op(O::IrMulFloat, {x, V()}), V()});
  Op(O::IrMovFloat, {sum});
  EXPECT_FALSE(Take(x));
  ExpectListsExact();
}

TEST_F(CommonFactor, ASumOfTwoProductsBecomesOneProductOfTheSum) {
  IRInst* x = V();
  IRInst* a = V();
  IRInst* b = V();
  IRInst* xa = Op(O::IrMulFloat, {x, a});
  // x is the second factor here and the first one in xa, so the factor has to be found in either
  // position.
  IRInst* xb = Op(O::IrMulFloat, {b, x});
  IRInst* sum = Op(O::IrAddFloat, {xa, xb});
  sum->clamp = true;
  sum->resultShift = 1;
  IRInst* r = Op(O::IrMovFloat, {sum});
  ASSERT_TRUE(Take(x));
  EXPECT_FALSE(Alive(xa));
  EXPECT_FALSE(Alive(xb));
  IRInst* m = r->GetParm(1);
  ASSERT_TRUE(IsOp(m, O::IrMulFloat));
  EXPECT_EQ(m->GetParm(1), x);
  EXPECT_EQ(m->GetParm(2), sum);
  // Clamp and shift belong to the final result, so they move from the sum to the product. With x =
  // 0.5, a = 1 and b = 2 the clamped sum is 1.5 cut to 1; a clamp left on a + b would cut 3 to 1
  // and give 0.5.
  EXPECT_TRUE(m->clamp);
  EXPECT_EQ(m->resultShift, 1);
  EXPECT_FALSE(sum->clamp);
  EXPECT_EQ(sum->resultShift, 0);
  // The old sum instruction is reused: its operands now read the other factors directly, in the
  // order of the terms.
  EXPECT_EQ(sum->GetParm(1), a);
  EXPECT_EQ(sum->GetParm(2), b);
  EXPECT_EQ(m->prev, static_cast<DListLink*>(sum)) << "the product follows the sum";
  ExpectListsExact();
}

// x·c + x·d becomes x·(c + d): with x = 2, c = 3 and d = 4, 6 + 8 and 2·7 both give 14. Unlike a
// plain sum, the multiply-add is not reused; it dies together with the product it read, and a new
// add takes over.
TEST_F(CommonFactor, AMultiplyAddWithTheFactorBecomesAProductOfANewAdd) {
  IRInst* x = V();
  IRInst* c = V();
  IRInst* d = V();
  IRInst* xd = Op(O::IrMulFloat, {x, d});
  IRInst* mad = Op(O::IrMulAddFloat, {x, c, xd});
  IRInst* r = Op(O::IrMovFloat, {mad});
  ASSERT_TRUE(Take(x));
  EXPECT_FALSE(Alive(mad));
  EXPECT_FALSE(Alive(xd));
  IRInst* m = r->GetParm(1);
  ASSERT_TRUE(IsOp(m, O::IrMulFloat));
  EXPECT_EQ(m->GetParm(1), x);
  IRInst* add = m->GetParm(2);
  ASSERT_TRUE(IsOp(add, O::IrAddFloat));
  EXPECT_EQ(add->GetParm(1), c);
  EXPECT_EQ(add->GetParm(2), d);
  // The product reads the new add, so the add has to come first in the block.
  EXPECT_EQ(m->prev, static_cast<DListLink*>(add));
  ExpectListsExact();
}

// Folding the inner sum yields x·(a + b), again a product of x, which lets the outer sum fold with
// x·c. One call must carry this through and end with x·((a + b) + c), both sums being reused.
TEST_F(CommonFactor, ThreeProductsFoldOneAfterTheOther) {
  IRInst* x = V();
  IRInst* a = V();
  IRInst* b = V();
  IRInst* c = V();
  IRInst* inner = Op(O::IrAddFloat, {Op(O::IrMulFloat, {x, a}), Op(O::IrMulFloat, {x, b})});
  IRInst* outer = Op(O::IrAddFloat, {inner, Op(O::IrMulFloat, {x, c})});
  IRInst* r = Op(O::IrMovFloat, {outer});
  ASSERT_TRUE(Take(x));
  IRInst* m = r->GetParm(1);
  ASSERT_TRUE(IsOp(m, O::IrMulFloat));
  EXPECT_EQ(m->GetParm(1), x);
  EXPECT_EQ(m->GetParm(2), outer);
  EXPECT_EQ(outer->GetParm(1), inner);
  EXPECT_EQ(outer->GetParm(2), c);
  EXPECT_EQ(inner->GetParm(1), a);
  EXPECT_EQ(inner->GetParm(2), b);
  // Three reads of x have shrunk to the one in the final product.
  EXPECT_EQ(Uses(x), 1);
  ExpectListsExact();
}

TEST_F(CommonFactor, WhatDisqualifiesAUse) {
  struct Case {
    const char* name;
    bool bothFactorsOfOneMad;
    // Changes how the sum reads its products just before the rewrite runs; null leaves the sum as
    // built. In the multiply-add case x occurs in both factors of one term, (x·u)·(x·v) + w, so it
    // is no factor of the whole. An absolute value breaks the identity too: for x = -2 and u = 3
    // the term is 6, while x·u is -6.
    void (*spoil)(IRInst* sum);
  } cases[] = {
      {"both products are the factors of one multiply-add", true, nullptr},
      {"a product read through another swizzle", false,
       [](IRInst* s) { s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 0, 2, 3); }},
      {"a product read with an absolute value", false, [](IRInst* s) { s->GetOperand(1)->flags |= kOperandAbs; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* x = V();
    IRInst* p1 = Op(O::IrMulFloat, {x, V()});
    IRInst* p2 = Op(O::IrMulFloat, {x, V()});
    IRInst* sum = t.bothFactorsOfOneMad ? Op(O::IrMulAddFloat, {p1, p2, V()}) : Op(O::IrAddFloat, {p1, p2});
    if (t.spoil != nullptr) t.spoil(sum);
    Op(O::IrMovFloat, {sum});
    EXPECT_FALSE(Take(x));
    // A refusal must come before anything is changed: both products stay alive and the lists still
    // match.
    EXPECT_TRUE(Alive(p1));
    EXPECT_TRUE(Alive(p2));
    ExpectListsExact();
  }
}

using ChannelCopy = CommonFactorFixture;

// In a result mask a 0 byte marks a written channel and a 1 an unwritten one. In a source swizzle,
// bytes 0 to 3 pick a channel and 4 marks one that is not read.
const SwizzleOrMaskInfo kYonly(1, 0, 1, 1);

// d computes only y, as p.z + q.w, and m moves that y into x. After the copy d computes the same
// sum in x as well: byte 2 of the first operand and byte 3 of the second are repeated in the x
// position, and m reads d.x in place of d.y.
TEST_F(ChannelCopy, TheSourceComputesTheMovedChannelInTheMovesOwnChannel) {
  IRInst* p = V();
  IRInst* q = V();
  IRInst* d = Op(O::IrAddFloat, {p, q});
  d->operands[0].swizzle = kYonly;
  d->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
  d->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 3, 4, 4);
  IRInst* m = Op(O::IrMovFloat, {d});
  m->operands[0].swizzle = kX;
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
  IRInst* other = Op(O::IrMovFloat, {d});
  other->operands[0].swizzle = kYonly;
  other->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 1, 4, 4);
  ASSERT_FALSE(Run([&] { CreateCopy(m, cfg); }).jumped);
  EXPECT_EQ(d->operands[0].swizzle, kXY);
  EXPECT_EQ(d->GetOperand(1)->swizzle, SwizzleOrMaskInfo(2, 2, 4, 4));
  EXPECT_EQ(d->GetOperand(2)->swizzle, SwizzleOrMaskInfo(3, 3, 4, 4));
  EXPECT_EQ(m->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 4, 4, 4));
  // This reader still takes y, so d has to keep computing y beside the new x.
  EXPECT_EQ(other->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 1, 4, 4)) << "bytes of 4 stay 4";
  ExpectListsExact();
}

TEST_F(ChannelCopy, WhatLeavesEverythingAsItIs) {
  struct Case {
    const char* name;
    SwizzleOrMaskInfo dmask;
    bool pwReader;
  } cases[] = {
      // d's x already holds a value of its own.
      {"the source writes the move's channel", kXY, false},
      // d never computes y.
      {"the source does not compute the moved channel", kX, false},
      {"a reader takes the source as its partial write", kYonly, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* d = Op(O::IrAddFloat, {V(), V()});
    d->operands[0].swizzle = t.dmask;
    // The x and y bytes differ on purpose: a copy made by mistake would turn (0, 1, 4, 4) into (1,
    // 1, 4, 4).
    d->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 1, 4, 4);
    IRInst* m = Op(O::IrMovFloat, {d});
    m->operands[0].swizzle = kX;
    m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 4, 4, 4);
    if (t.pwReader) {
      // d goes in as the last operand, and the flag then makes that read the partial write;
      // without it d would be an ordinary second read.
      IRInst* w = Op(O::IrMovFloat, {V(), d});
      w->flags |= kInstPartialWrite;
    }
    ASSERT_FALSE(Run([&] { CreateCopy(m, cfg); }).jumped);
    EXPECT_EQ(d->operands[0].swizzle, t.dmask);
    EXPECT_EQ(d->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
    EXPECT_EQ(m->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  }
}

// Taking a common factor out of a sum keeps each term's sign: in
// x·a - x·b the sum reads x·b negated, and the sum that x then multiplies
// is a - b. The sign of a term is the product of three negates: its other
// factor's, x's in that product, and the sum's own on the product.
TEST_F(CommonFactorFixture, EachTermKeepsItsSign) {
  const struct {
    const char* name;
    bool bNegated;    // x·(-b)
    bool xNegated;    // (-x)·b
    bool sumNegates;  // the sum reads -(x·b)
    // True when an odd number of the three flags is set. In x·a - (-x)·b two negates cancel and
    // the sum reads +b; in the last case all three are set and it reads -b.
    bool expected;    // the new sum reads -b
  } cases[] = {
      {"x·a - x·b", false, false, true, true},
      {"x·a - x·(-b)", true, false, true, false},
      {"x·a - (-x)·b", false, true, true, false},
      {"x·a + x·(-b)", true, false, false, true},
      {"x·a + (-x)·(-b)", true, true, false, false},
      {"x·a - (-x)·(-b)", true, true, true, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // New values in each round keep the products of earlier rounds, which stay in the same block,
    // from counting as uses of this x.
    IRInst* x = V();
    IRInst* a = V();
    IRInst* b = V();
    IRInst* xa = Op(O::IrMulFloat, {x, a});
    IRInst* xb = Op(O::IrMulFloat, {x, b});
    Negate(xb, 1, t.xNegated);
    Negate(xb, 2, t.bNegated);
    IRInst* sum = Op(O::IrAddFloat, {xa, xb});
    Negate(sum, 2, t.sumNegates);
    IRInst* r = Op(O::IrMovFloat, {sum});
    bool taken = false;
    ASSERT_FALSE(Run([&] { taken = TakeOutCommonFactor(x, cfg); }).jumped);
    ASSERT_TRUE(taken);
    IRInst* m = r->GetParm(1);
    ASSERT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMulFloat));
    EXPECT_EQ(m->GetParm(1), x);
    // x is read plain in the new product, so any negate it had in xb must have moved into the
    // sum's second operand.
    EXPECT_FALSE(Negated(m, 1));
    ASSERT_EQ(m->GetParm(2), sum);
    EXPECT_EQ(sum->GetParm(1), a);
    EXPECT_FALSE(Negated(sum, 1));
    EXPECT_EQ(sum->GetParm(2), b);
    EXPECT_EQ(Negated(sum, 2), t.expected);
  }
}

}  // namespace
