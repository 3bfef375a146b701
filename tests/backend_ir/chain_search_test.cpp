// The tree-rearrangement candidate search: which definitions join a chain, the
// longest chain of one opcode and of mixed integer adds and subtracts, and the
// path marks along the chain found.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backend/opcodes/chain_search.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;

struct ChainSearchTest : OpcodeFixture {
  void SetUp() override {
    OpcodeFixture::SetUp();
    block = NewBlock();
  }
  // A leaf value (of another opcode) in the block.
  IRInst* Leaf() { return In(block, O::IrMovFloat); }
  // op(a, b) in the block; each operand's definition gains one use.
  IRInst* Node(O::Op op, IRInst* a, IRInst* b, Block* where = nullptr) {
    IRInst* i = In(where != nullptr ? where : block, op);
    i->SetParm(1, a, false, compiler);
    i->SetParm(2, b, false, compiler);
    for (IRInst* d : {a, b}) d->useCount = (d->useCount > cfg->useCountBase ? d->useCount : cfg->useCountBase) + 1;
    return i;
  }
  IRInst* Add(IRInst* a, IRInst* b) { return Node(O::IrAddInt, a, b); }
  IRInst* Sub(IRInst* a, IRInst* b) { return Node(O::IrSubInt, a, b); }
  static bool Marked(const IRInst* i) { return (i->flags & kInstPathMark) != 0; }

  int Deepest(IRInst* top, IRInst** deepest) {
    int n = 0;
    EXPECT_FALSE(Run([&] { n = FindDeepest(top, cfg, deepest); }).jumped);
    return n;
  }
  int DeepestAddSub(IRInst* top, IRInst** deepest) {
    int n = 0;
    int depth = 0;
    *deepest = nullptr;
    EXPECT_FALSE(Run([&] { n = FindDeepestAddSubInt(top, 0, cfg, deepest, &depth); }).jumped);
    EXPECT_EQ(depth, n);
    return n;
  }

  Block* block = nullptr;
};

TEST_F(ChainSearchTest, XPlusXIsAChainOfOne) {
  IRInst* x = Add(Leaf(), Leaf());
  IRInst* top = Add(x, x);
  top->flags |= kInstPathMark;
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(top, &deepest), 1);
  EXPECT_EQ(deepest, top);
  EXPECT_EQ(DeepestAddSub(top, &deepest), 1);
  EXPECT_EQ(deepest, top);
  EXPECT_FALSE(Marked(top));
}

// top = child + leaf, where child = leaf + leaf would continue the chain unless
// the named property of the child or of the edge to it ends it.
TEST_F(ChainSearchTest, WhatEndsAChain) {
  const struct {
    const char* what;
    std::function<void(IRInst* top, IRInst* child, ChainSearchTest* t)> apply;
  } cases[] = {
      {"nothing", [](IRInst*, IRInst*, ChainSearchTest*) {}},
      {"a second use", [](IRInst*, IRInst* c, ChainSearchTest*) { c->useCount += 1; }},
      {"a clamp", [](IRInst*, IRInst* c, ChainSearchTest*) { c->clamp = true; }},
      {"an output shift", [](IRInst*, IRInst* c, ChainSearchTest*) { c->resultShift = -1; }},
      {"a negated edge", [](IRInst* t, IRInst*, ChainSearchTest*) { t->operands[1].flags |= kOperandNegate; }},
      {"an absolute edge", [](IRInst* t, IRInst*, ChainSearchTest*) { t->operands[1].flags |= kOperandAbs; }},
      {"a partial-write input", [](IRInst*, IRInst* c, ChainSearchTest*) { c->flags |= kInstPartialWrite; }},
      {"a relative destination", [](IRInst*, IRInst* c, ChainSearchTest*) { c->destRelOffset = 2; }},
      {"feeding an invariant output", [](IRInst*, IRInst* c, ChainSearchTest*) { c->flags |= kInstInvariant; }},
      {"another block",
       [](IRInst*, IRInst* c, ChainSearchTest* t) {
         c->RemoveFromBlock();
         t->NewBlock()->Append(*c);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* child = Add(Leaf(), Leaf());
    IRInst* top = Add(child, Leaf());
    c.apply(top, child, this);
    int expected = std::string(c.what) == "nothing" ? 2 : 1;
    IRInst* deepest = nullptr;
    EXPECT_EQ(Deepest(top, &deepest), expected);
    EXPECT_EQ(deepest, expected == 2 ? child : top);
    EXPECT_EQ(DeepestAddSub(top, &deepest), expected);
    EXPECT_EQ(deepest, expected == 2 ? child : top);
    EXPECT_EQ(IsInstRearrangeCandidate(top, 1, cfg), expected == 2);
  }
}

TEST_F(ChainSearchTest, UseCountsAreReadAgainstTheBase) {
  cfg->useCountBase = 40;
  IRInst* child = Add(Leaf(), Leaf());
  IRInst* top = Add(child, Leaf());
  EXPECT_EQ(child->useCount, 41);
  EXPECT_TRUE(CleanInst(top, 1, child, cfg));
  child->useCount = 42;
  EXPECT_FALSE(CleanInst(top, 1, child, cfg));
}

TEST_F(ChainSearchTest, APhiParentsEdgeModifiersDoNotCount) {
  IRInst* child = Add(Leaf(), Leaf());
  IRInst* phi = In(block, O::IrPhi);
  phi->numInputs = 1;
  phi->SetParm(1, child, false, compiler);
  child->useCount = cfg->useCountBase + 1;
  phi->operands[1].flags |= kOperandNegate | kOperandAbs;
  EXPECT_TRUE(CleanInst(phi, 1, child, cfg));
  child->flags |= kInstPartialWrite;
  EXPECT_FALSE(CleanInst(phi, 1, child, cfg));
}

TEST_F(ChainSearchTest, OnlyTheSameOpcodeContinuesAOneOpcodeChain) {
  IRInst* sub = Sub(Leaf(), Leaf());
  IRInst* top = Add(sub, Leaf());
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(top, &deepest), 1);
  // The integer search takes subtractions and adds alike.
  EXPECT_EQ(DeepestAddSub(top, &deepest), 2);
  EXPECT_EQ(deepest, sub);
  // But nothing else.
  IRInst* mul = Node(O::IrMulLowInt, Leaf(), Leaf());
  EXPECT_EQ(DeepestAddSub(Add(mul, Leaf()), &deepest), 1);
}

TEST_F(ChainSearchTest, SubtractionsAreFollowedThroughTheMinuendOnly) {
  // a - (b + c), with a one add deep and (b + c) two adds deep.
  IRInst* a = Add(Leaf(), Leaf());
  IRInst* bcInner = Add(Leaf(), Leaf());
  IRInst* bc = Add(bcInner, Leaf());
  IRInst* top = Sub(a, bc);
  top->flags |= kInstPathMark;
  IRInst* deepest = nullptr;
  EXPECT_EQ(DeepestAddSub(top, &deepest), 2);
  EXPECT_EQ(deepest, a);
  EXPECT_FALSE(Marked(top));

  // (a - b) + (c + d), with c itself an add: both sides are followed and the
  // deeper right side is marked.
  IRInst* ab = Sub(Leaf(), Leaf());
  IRInst* c = Add(Leaf(), Leaf());
  IRInst* cd = Add(c, Leaf());
  IRInst* sum = Add(ab, cd);
  EXPECT_EQ(DeepestAddSub(sum, &deepest), 3);
  EXPECT_EQ(deepest, c);
  EXPECT_TRUE(Marked(sum));
  EXPECT_FALSE(Marked(cd));
}

TEST_F(ChainSearchTest, EqualLengthsGoToOperandOne) {
  IRInst* p = Add(Leaf(), Leaf());
  IRInst* q = Add(Leaf(), Leaf());
  IRInst* top = Add(p, q);
  top->flags |= kInstPathMark;
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(top, &deepest), 2);
  EXPECT_EQ(deepest, p);
  EXPECT_FALSE(Marked(top));
  top->flags |= kInstPathMark;
  EXPECT_EQ(DeepestAddSub(top, &deepest), 2);
  EXPECT_EQ(deepest, p);
  EXPECT_FALSE(Marked(top));
}

TEST_F(ChainSearchTest, TheLongerChainThroughOperandTwoIsMarked) {
  // top = p + q; p = l + l; q = r + l; r = l + l: the chain top, q, r.
  IRInst* p = Add(Leaf(), Leaf());
  IRInst* r = Add(Leaf(), Leaf());
  IRInst* q = Add(r, Leaf());
  IRInst* top = Add(p, q);
  q->flags |= kInstPathMark;
  r->flags |= kInstPathMark;  // the last node's mark is not written
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(top, &deepest), 3);
  EXPECT_EQ(deepest, r);
  EXPECT_TRUE(Marked(top));
  EXPECT_FALSE(Marked(q));
  EXPECT_TRUE(Marked(r));
  EXPECT_FALSE(Marked(p));
  // The same for the integer search, which marks the leaf it records clear.
  EXPECT_EQ(DeepestAddSub(top, &deepest), 3);
  EXPECT_EQ(deepest, r);
  EXPECT_TRUE(Marked(top));
  EXPECT_FALSE(Marked(q));
  EXPECT_FALSE(Marked(r));
}

TEST_F(ChainSearchTest, ABranchyTreeReportsItsFirstLongestPath) {
  // Two paths of length 4 under the top: through operand 1, then operand 2 at
  // the second node (found first), and one through operand 2 at the top.
  IRInst* a3 = Add(Leaf(), Leaf());
  IRInst* a2 = Add(Leaf(), a3);
  IRInst* a1 = Add(Add(Leaf(), Leaf()), a2);
  IRInst* b2 = Add(Add(Leaf(), Leaf()), Leaf());
  IRInst* b1 = Add(b2, Leaf());
  IRInst* top = Add(a1, b1);
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(top, &deepest), 4);
  EXPECT_EQ(deepest, a3);
  EXPECT_FALSE(Marked(top));
  EXPECT_TRUE(Marked(a1));
  EXPECT_TRUE(Marked(a2));
}

TEST_F(ChainSearchTest, LongChainsNeedNoRecursion) {
  constexpr int kLength = 20000;
  IRInst* node = Add(Leaf(), Leaf());
  IRInst* bottom = node;
  for (int k = 1; k < kLength; ++k) node = (k % 2 == 0) ? Add(node, Leaf()) : Add(Leaf(), node);
  IRInst* deepest = nullptr;
  EXPECT_EQ(Deepest(node, &deepest), kLength);
  EXPECT_EQ(deepest, bottom);
  EXPECT_EQ(DeepestAddSub(node, &deepest), kLength);
  EXPECT_EQ(deepest, bottom);
  // The top continued through operand 2 (k = 19999 is odd).
  EXPECT_TRUE(Marked(node));
}

}  // namespace
