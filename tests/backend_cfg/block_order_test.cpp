// The cached block orders, execution-frequency levels, the frequency order and
// the reordering of the block list.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/dominator.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

using cfgtest::CfgFixture;
using L = std::vector<Block*>;

struct BlockOrderTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
  }
  // entry -> {a, b} -> j -> exit.
  void Diamond() {
    a = AddBlock();
    b = AddBlock();
    j = AddBlock();
    Edge(entry, a);
    Edge(entry, b);
    Edge(a, j);
    Edge(b, j);
    Edge(j, exit);
  }
  L BlockList() {
    L v;
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) v.push_back(static_cast<Block*>(n));
    return v;
  }
  bool Ok(void (*f)(CFG*)) {
    CFG* g = cfg;
    return !Run([&] { f(g); }).jumped;
  }
  Block *a = nullptr, *b = nullptr, *j = nullptr;
};

TEST_F(BlockOrderTest, PostOrderIsTheReversedDepthFirstOrder) {
  Diamond();
  Block** df = nullptr;
  Block** post = nullptr;
  Block** graphPost = nullptr;
  ASSERT_FALSE(Run([&] {
                 df = cfg->GetDfOrder();
                 post = cfg->GetPostOrder();
                 graphPost = cfg->GetGraphPostOrder();
               }).jumped);
  // Preorder: entry 1, a 2, j 3, exit 4, b 5.
  EXPECT_EQ(cfg->blockCount, 5u);
  EXPECT_EQ(Order(df, 5), (L{entry, a, j, exit, b}));
  EXPECT_EQ(Order(post, 5), (L{b, exit, j, a, entry}));
  // The walk's own post order differs.
  EXPECT_EQ(Order(graphPost, 5), (L{exit, j, a, b, entry}));
  // Cached until the block list changes.
  EXPECT_EQ(cfg->GetDfOrder(), df);
  EXPECT_EQ(cfg->GetPostOrder(), post);
  AddBlock();
  EXPECT_EQ(cfg->dfOrder, nullptr);
  EXPECT_EQ(cfg->postOrder, nullptr);
}

TEST_F(BlockOrderTest, ANewDepthFirstOrderTakesThePostOrderWithIt) {
  Block* x = AddBlock();
  Edge(entry, x);
  Edge(x, exit);
  ASSERT_FALSE(Run([&] { cfg->GetPostOrder(); }).jumped);
  // An edge change does not touch the block list; the next dominator run
  // replaces the depth-first order, and the post order follows it.
  Block::RemovePredAndSuccEdge(entry, x);
  Edge(entry, exit);
  Block** post = nullptr;
  ASSERT_FALSE(Run([&] {
                 Dominator::Run(cfg);
                 post = cfg->GetPostOrder();
               }).jumped);
  EXPECT_EQ(cfg->blockCount, 2u);
  EXPECT_EQ(Order(post, 2), (L{exit, entry}));
}

TEST_F(BlockOrderTest, LevelsOfAnIf) {
  IfHeader* h = AddBlock(new (ir) IfHeader(compiler, false));
  Block* t = AddBlock();
  Block* e = AddBlock();
  IfFooter* f = AddBlock(new (ir) IfFooter(compiler));
  Block* after = AddBlock();
  Edge(entry, h);
  Edge(h, t);
  Edge(h, e);
  Edge(t, f);
  Edge(e, f);
  Edge(f, after);
  Edge(after, exit);
  cfg->MarkExecFrequencies();
  EXPECT_EQ(entry->execFrequency, 4);
  EXPECT_EQ(h->execFrequency, 4);
  EXPECT_EQ(t->execFrequency, 3);
  EXPECT_EQ(e->execFrequency, 3);
  EXPECT_EQ(f->execFrequency, 4);
  EXPECT_EQ(after->execFrequency, 4);
  EXPECT_EQ(exit->execFrequency, 4);
}

TEST_F(BlockOrderTest, LevelsOfALoop) {
  LoopHeader* lh = AddBlock(new (ir) LoopHeader(compiler));
  Block* body = AddBlock();
  LoopFooter* lf = AddBlock(new (ir) LoopFooter(compiler));
  PostLoopFooter* plf = AddBlock(new (ir) PostLoopFooter(compiler));
  plf->header = lh;
  lh->loopDepth = body->loopDepth = lf->loopDepth = 1;
  Edge(entry, lh);
  Edge(lh, body);
  Edge(lh, plf);
  Edge(body, lf);
  Edge(lf, lh);
  Edge(plf, exit);
  cfg->MarkExecFrequencies();
  EXPECT_EQ(lh->execFrequency, 6);
  EXPECT_EQ(body->execFrequency, 6);
  EXPECT_EQ(lf->execFrequency, 6);
  EXPECT_EQ(plf->execFrequency, 6);
}

TEST_F(BlockOrderTest, NestedLoopsStopAtTheTopLevel) {
  // Eleven loop headers nested in each other: 6, 8, ... 24, then 24 again.
  Block* prev = entry;
  std::vector<Block*> headers;
  for (int depth = 1; depth <= 11; ++depth) {
    Block* h = AddBlock(new (ir) LoopHeader(compiler));
    h->loopDepth = depth;
    Edge(prev, h);
    headers.push_back(h);
    prev = h;
  }
  Edge(prev, exit);
  cfg->MarkExecFrequencies();
  for (int k = 0; k < 11; ++k) {
    int want = k < 10 ? 6 + 2 * k : 24;
    EXPECT_EQ(headers[static_cast<size_t>(k)]->execFrequency, want) << k;
  }
}

TEST_F(BlockOrderTest, ALevelOfZeroCountsAsUnreached) {
  // Four ifs inside each other take the then sides down to 3, 2, 1 and 0
  // (eight steps from the entry). The innermost side t4 and w form a cycle at
  // level 0, which the walk leaves after one round. With a second path of
  // nine plain blocks from the entry, t4 is reached again and gets level 4,
  // and w through it.
  for (bool secondPath : {false, true}) {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
    Shader(1);
    Block* prev = entry;
    std::vector<Block*> sides;
    for (int k = 0; k < 4; ++k) {
      IfHeader* h = AddBlock(new (ir) IfHeader(compiler, false));
      Edge(prev, h);
      Block* t = AddBlock();
      Edge(h, t);
      sides.push_back(t);
      prev = t;
    }
    Block* t4 = prev;
    Block* w = AddBlock();
    Edge(t4, w);
    Edge(w, t4);
    if (secondPath) {
      Block* p = entry;
      for (int k = 0; k < 9; ++k) {
        Block* r = AddBlock();
        Edge(p, r);
        p = r;
      }
      Edge(p, t4);
    }
    cfg->MarkExecFrequencies();
    EXPECT_EQ(sides[0]->execFrequency, 3);
    EXPECT_EQ(sides[1]->execFrequency, 2);
    EXPECT_EQ(sides[2]->execFrequency, 1);
    EXPECT_EQ(t4->execFrequency, secondPath ? 4 : 0);
    EXPECT_EQ(w->execFrequency, secondPath ? 4 : 0);
  }
}

TEST_F(BlockOrderTest, FrequencyOrderHighestLevelFirst) {
  // Blocks K, L, M in list order at levels 4, 6, 4 (entry and exit at 0).
  Block* k = AddBlock();
  Block* l = AddBlock();
  Block* m = AddBlock();
  k->execFrequency = 4;
  l->execFrequency = 6;
  m->execFrequency = 4;
  Block** order = nullptr;
  ASSERT_FALSE(Run([&] { order = cfg->GetFrequencyOrder(); }).jumped);
  EXPECT_EQ(Order(order, 5), (L{l, m, k, exit, entry}));
  EXPECT_EQ(cfg->frequencyOrder, order);
}

TEST_F(BlockOrderTest, ReversedPostOrderDropsUnreachedBlocks) {
  Diamond();
  Block* u = AddBlock();
  Edge(u, j);
  ASSERT_TRUE(Ok([](CFG* g) { g->PlaceBlocksInReversedPostOrder(); }));
  EXPECT_EQ(BlockList(), (L{entry, a, b, j, exit}));
  EXPECT_EQ(u->cfg, cfg);  // left alone, not deleted
}

TEST_F(BlockOrderTest, TheReorderingMarksDoNotHideBlocksFromTheNextWalk) {
  ASSERT_EQ(cfg->visitStamp, 0u);
  Diamond();
  Block** df = nullptr;
  ASSERT_FALSE(Run([&] {
                 cfg->PlaceBlocksInReversedPostOrder();
                 df = cfg->GetDfOrder();
               }).jumped);
  EXPECT_EQ(cfg->blockCount, 5u);
  EXPECT_EQ(Order(df, 5), (L{entry, a, j, exit, b}));
}

TEST_F(BlockOrderTest, AlternativePostOrderIsBuiltOnce) {
  // The alternate graph entry -> a -> b, entry -> c, with the depth-first
  // order taken while the list held only entry and exit.
  ASSERT_FALSE(Run([&] { cfg->GetDfOrder(); }).jumped);
  ASSERT_EQ(cfg->blockCount, 1u);
  Block* a = AddBlock();
  Block* b = AddBlock();
  Block* c = AddBlock();
  entry->altSuccessors->Append(a);
  a->altSuccessors->Append(b);
  entry->altSuccessors->Append(c);
  Block** alt = nullptr;
  ASSERT_FALSE(Run([&] { alt = cfg->GetAltGraphPostOrder(); }).jumped);
  EXPECT_EQ(cfg->altPostOrderCount, 4u);
  EXPECT_EQ(Order(alt, 4), (L{b, a, c, entry}));
  // Kept: blocks added later change nothing.
  Block* d = AddBlock();
  c->altSuccessors->Append(d);
  EXPECT_EQ(cfg->GetAltGraphPostOrder(), alt);
  EXPECT_EQ(Order(alt, 4), (L{b, a, c, entry}));
}

TEST_F(BlockOrderTest, TopologicalOrderIsNotBuilt) { EXPECT_EQ(cfg->GetTopologicalOrder(), nullptr); }

}  // namespace
