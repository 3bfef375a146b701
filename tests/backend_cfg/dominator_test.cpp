// Depth-first numbering, immediate dominators, the dominator tree and the
// dominance frontiers, on small graphs worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/dominator.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

using cfgtest::CfgFixture;
using L = std::vector<Block*>;

struct DominatorTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
  }
  bool Dominate() { return !Run([&] { Dominator::Run(cfg); }).jumped; }
  // A new, empty pixel shader graph (the old one stays in the arena).
  void FreshShader() {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
    Shader(1);
  }
};

TEST_F(DominatorTest, AChain) {
  Block* b = AddBlock();
  Edge(entry, b);
  Edge(b, exit);
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(entry->dfsNumber, 1u);
  EXPECT_EQ(b->dfsNumber, 2u);
  EXPECT_EQ(exit->dfsNumber, 3u);
  EXPECT_EQ(entry->domParent, nullptr);
  EXPECT_EQ(b->domParent, entry);
  EXPECT_EQ(exit->domParent, b);
  EXPECT_EQ(List(entry->domChildren), L{b});
  for (Block* x : L{entry, b, exit}) EXPECT_FALSE(x->HasDomFrontier());
  // The orders of the walk go to the CFG.
  EXPECT_EQ(cfg->blockCount, 3u);
  EXPECT_EQ(Order(cfg->dfOrder, 3), (L{entry, b, exit}));
  EXPECT_EQ(Order(cfg->graphPostOrder, 3), (L{exit, b, entry}));
  EXPECT_EQ(Order(cfg->GetPostOrder(), 3), (L{exit, b, entry}));
}

TEST_F(DominatorTest, ADiamond) {
  Block* a = AddBlock();
  Block* b = AddBlock();
  Block* j = AddBlock();
  Edge(entry, a);
  Edge(entry, b);
  Edge(a, j);
  Edge(b, j);
  Edge(j, exit);
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(j->domParent, entry);
  EXPECT_EQ(a->domParent, entry);
  EXPECT_EQ(b->domParent, entry);
  EXPECT_EQ(exit->domParent, j);
  // Children in increasing depth-first number: a 2, j 3, b 5.
  EXPECT_EQ(List(entry->domChildren), (L{a, j, b}));
  EXPECT_EQ(List(a->domFrontier), L{j});
  EXPECT_EQ(List(b->domFrontier), L{j});
  EXPECT_FALSE(entry->HasDomFrontier());
  EXPECT_FALSE(j->HasDomFrontier());
}

TEST_F(DominatorTest, ALoopHeaderIsInItsOwnFrontier) {
  Block* h = AddBlock();
  Block* body = AddBlock();
  Edge(entry, h);
  Edge(h, body);
  Edge(body, h);
  Edge(h, exit);
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(body->domParent, h);
  EXPECT_EQ(exit->domParent, h);
  EXPECT_EQ(List(h->domFrontier), L{h});
  EXPECT_EQ(List(body->domFrontier), L{h});
  EXPECT_FALSE(entry->HasDomFrontier());
}

TEST_F(DominatorTest, ABlockInTheFrontiersOfTwoChildrenIsListedTwice) {
  // x's children z1 and z2 both reach y, which the entry dominates.
  Block* x = AddBlock();
  Block* z1 = AddBlock();
  Block* z2 = AddBlock();
  Block* y = AddBlock();
  Edge(entry, x);
  Edge(x, z1);
  Edge(x, z2);
  Edge(z1, y);
  Edge(z2, y);
  Edge(entry, y);
  Edge(y, exit);
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(y->domParent, entry);
  EXPECT_EQ(List(z1->domFrontier), L{y});
  EXPECT_EQ(List(z2->domFrontier), L{y});
  EXPECT_EQ(List(x->domFrontier), (L{y, y}));
}

TEST_F(DominatorTest, SuccessorOrderChangesNumbersNotDominators) {
  // entry -> {a, b}, a -> c, b -> c, c -> exit, and a -> d -> c.
  struct Numbers {
    uint32_t a, b;
  };
  const Numbers want[2] = {{2, 6}, {5, 2}};
  for (int swap = 0; swap < 2; ++swap) {
    FreshShader();
    Block* a = AddBlock();
    Block* b = AddBlock();
    Block* c = AddBlock();
    Block* d = AddBlock();
    if (swap) {
      Edge(entry, b);
      Edge(entry, a);
    } else {
      Edge(entry, a);
      Edge(entry, b);
    }
    Edge(a, d);
    Edge(d, c);
    Edge(a, c);
    Edge(b, c);
    Edge(c, exit);
    ASSERT_TRUE(Dominate());
    EXPECT_EQ(a->dfsNumber, want[swap].a) << swap;
    EXPECT_EQ(b->dfsNumber, want[swap].b) << swap;
    EXPECT_EQ(a->domParent, entry) << swap;
    EXPECT_EQ(b->domParent, entry) << swap;
    EXPECT_EQ(d->domParent, a) << swap;
    EXPECT_EQ(c->domParent, entry) << swap;
    EXPECT_EQ(exit->domParent, c) << swap;
  }
}

TEST_F(DominatorTest, APredecessorTheWalkDidNotReachIsLeftOut) {
  // entry -> a -> b -> c -> exit (numbers 1-5) and an unreached u -> c. u
  // either has no number or keeps one of an earlier walk: 2 names a, which
  // would make a the semidominator of c; 6 is within the arrays but numbers no
  // block of this walk; 100 lies beyond the arrays.
  for (uint32_t stale : {kNotReached, 2u, 6u, 100u}) {
    FreshShader();
    Block* a = AddBlock();
    Block* b = AddBlock();
    Block* c = AddBlock();
    Block* u = AddBlock();
    Edge(entry, a);
    Edge(a, b);
    Edge(b, c);
    Edge(c, exit);
    Edge(u, c);
    u->dfsNumber = stale;
    ASSERT_TRUE(Dominate()) << stale;
    EXPECT_EQ(c->dfsNumber, 4u);
    EXPECT_EQ(c->domParent, b) << stale;
    EXPECT_EQ(b->domParent, a) << stale;
    EXPECT_EQ(exit->domParent, c) << stale;
    EXPECT_EQ(u->dfsNumber, stale);
    EXPECT_EQ(u->domParent, nullptr);
    for (Block* x : L{entry, a, b, c, exit}) EXPECT_FALSE(x->HasDomFrontier()) << stale;
  }
}

TEST_F(DominatorTest, AnEdgeToABlockOutsideTheListFails) {
  // The records hold one entry per block of the list; the walk would number
  // a third block.
  Block* stray = NewBlock();
  Edge(entry, stray);
  Edge(stray, exit);
  vxtest::JumpResult r = Run([&] { Dominator::Run(cfg); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

}  // namespace

namespace {

// A second run starts from an empty tree: children and frontiers are listed
// once, and a block the new graph no longer reaches keeps no dominator.
TEST_F(DominatorTest, ASecondRunGivesTheSameTreeOnce) {
  Block* a = AddBlock();
  Block* b = AddBlock();
  Block* j = AddBlock();
  Edge(entry, a);
  Edge(entry, b);
  Edge(a, j);
  Edge(b, j);
  Edge(j, exit);
  ASSERT_TRUE(Dominate());
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(List(entry->domChildren), (L{a, j, b}));
  EXPECT_EQ(List(a->domFrontier), L{j});
  EXPECT_EQ(List(b->domFrontier), L{j});
  // b leaves the graph: j's dominator becomes a, and b has none.
  Block::RemovePredAndSuccEdge(entry, b);
  Block::RemovePredAndSuccEdge(b, j);
  ASSERT_TRUE(Dominate());
  EXPECT_EQ(j->domParent, a);
  EXPECT_EQ(b->domParent, nullptr);
  EXPECT_EQ(List(entry->domChildren), L{a});
  EXPECT_TRUE(List(a->domFrontier).empty());
}

}  // namespace
