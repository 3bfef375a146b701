// Partial unrolling of while loops before SSA form: four copies of the body
// in one iteration, each with its own breaks and continues.
#include <string>
#include <vector>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

// Builds small loops through the fixture's generator, runs the pre-SSA partial unroller on them
// and checks the block graph that comes out. Unroll hands one loop and a chosen factor to the
// unroller and returns its verdict; the last test runs the whole pass instead. Body copies are
// counted by their live writes of a temporary, and jumps are checked both by their edges and by
// their entry in the CFG's own lists. A test that needs another program calls TearDown and SetUp
// first, so that it starts from a fresh graph.
struct PartialUnroll : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    Numbering();
  }
  bool Unroll(LoopHeader* l, int factor) {
    bool r = false;
    Build([&] { r = cfg->PartialUnrollPreSSA(l, factor); });
    return r;
  }
  // Live moves writing temporary t.
  int WritesOf(int t) {
    int n = 0;
    // The tests in the condition run left to right, so operand 0 is read only for a live
    // instruction with an output. Each match adds 1.
    for (Block* b : ListedBlocks())
      for (IRInst* i : Insts(b))
        n += (i->flags & kInstAlive) != 0 && i->numOutputs >= 1 && i->GetOperand(0)->reg == g->Temp(t);
    return n;
  }
  static bool InList(Vector<Block*>* v, Block* b) {
    for (uint32_t i = 0; i < v->Count(); ++i)
      if ((*v)[i] == b) return true;
    return false;
  }
};

// Both the loop kind and the number of breaks decide: other tests here unroll while loops with no
// break and with two, but one break is refused.
TEST_F(PartialUnroll, OnlyWhileLoopsWithoutASingleBreak) {
  struct Case {
    const char* name;
    int kind;  // 0 LOOP, 1 REP, 2 while
    int breaks;
  };
  for (const Case& c : {Case{"LOOP", 0, 0}, Case{"REP", 1, 0}, Case{"while, one break", 2, 1}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LoopHeader* l = nullptr;
    Build([&] {
      l = c.kind == 0 ? g->Loop() : c.kind == 1 ? g->Rep(8) : g->While();
      g->Write(2);
      for (int k = 0; k < c.breaks; ++k) {
        g->If();
        g->Break();
        g->EndIf();
      }
      g->EndLoop();
      g->EndMain();
    });
    // Taken after building and before the attempt, so a refusal that had already added blocks
    // would show up.
    const size_t blocks = ListedBlocks().size();
    EXPECT_FALSE(Unroll(l, 4));
    EXPECT_EQ(ListedBlocks().size(), blocks);
    EXPECT_EQ(WritesOf(2), 1);
  }
}

// while (...) { w2; if (a) break; if (b) continue; if (c) break; w3 }
TEST_F(PartialUnroll, FourCopiesWithTheirOwnJumps) {
  compiler->SetOptFlag(56);
  LoopHeader* l = nullptr;
  Build([&] {
    l = g->While();
    g->Write(2);
    g->If();
    g->Break();
    g->EndIf();
    g->If();
    g->Continue();
    g->EndIf();
    g->If();
    g->Break();
    g->EndIf();
    g->Write(3);
    g->EndLoop();
    g->EndMain();
  });
  ASSERT_EQ(l->breakCount, 2);
  ASSERT_EQ(l->continueCount, 1);
  EXPECT_TRUE(Unroll(l, 4));
  EXPECT_EQ(WritesOf(2), 4);
  EXPECT_EQ(WritesOf(3), 4);
  // Three copies join the original body, each with its own jumps: 3 x 2 breaks and 3 x 1 continue
  // are added, giving 8 and 4.
  EXPECT_EQ(l->breakCount, 2 + 6);
  EXPECT_EQ(l->continueCount, 1 + 3);
  int breaks = 0, continues = 0;
  for (Block* b : ListedBlocks()) {
    if (b->IsBreak()) {
      ++breaks;
      ASSERT_EQ(b->NumSuccessors(), 1u);
      EXPECT_EQ(b->GetSuccessor(0), l->postLoopFooter);
      EXPECT_EQ(static_cast<BreakBlock*>(b)->loop, l);
      EXPECT_TRUE(InList(cfg->breakBlocks, b));
    }
    if (b->IsContinue()) {
      ++continues;
      ASSERT_EQ(b->NumSuccessors(), 1u);
      // A continue in any copy goes to the one shared footer, skipping the copies still to come in
      // that iteration.
      EXPECT_EQ(b->GetSuccessor(0), l->loopFooter);
      EXPECT_TRUE(InList(cfg->continueBlocks, b));
    }
  }
  EXPECT_EQ(breaks, 8);
  EXPECT_EQ(continues, 4);
  // The copies follow each other: the back edge leaves from the last copy,
  // and the first successor of the header still starts the body.
  ASSERT_EQ(l->loopFooter->NumPredecessors(), 5u);  // four continues, one body end
  // Indices start at 0 and the body's edge comes after the four continues, so index 4 is the end
  // of the last copy.
  Block* end = l->loopFooter->GetPredecessor(4);
  EXPECT_EQ(end->Next(), l->loopFooter);
  EXPECT_EQ(Check(false), "");
}

TEST_F(PartialUnroll, EachCopyOfAnIfNamesItsOwnParts) {
  LoopHeader* l = nullptr;
  Build([&] {
    l = g->While();
    g->If();
    g->Write(2);
    g->Else();
    g->Write(3);
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  EXPECT_TRUE(Unroll(l, 4));
  std::vector<IfHeader*> ifs;
  for (Block* b : ListedBlocks())
    if (b->IsIfHeader()) ifs.push_back(static_cast<IfHeader*>(b));
  ASSERT_EQ(ifs.size(), 4u);
  for (size_t i = 0; i < ifs.size(); ++i) {
    IfHeader* h = ifs[i];
    ASSERT_NE(h->condition, nullptr);
    // A copied header must test its own copy of the condition, not the instruction left in the
    // original block.
    EXPECT_EQ(h->condition->block, h);
    EXPECT_EQ(h->footer->header, h);
    ASSERT_EQ(h->NumSuccessors(), 2u);
    EXPECT_EQ(h->GetSuccessor(0), h->thenBlock);
    EXPECT_EQ(h->GetSuccessor(1), h->elseBlock);
    // Comparing with every earlier header covers all 6 pairs of the 4, so parts shared between two
    // copies are caught as well as parts shared with the original.
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(h->thenBlock, ifs[j]->thenBlock);
      EXPECT_NE(h->elseBlock, ifs[j]->elseBlock);
      EXPECT_NE(h->footer, ifs[j]->footer);
      EXPECT_NE(h->condition, ifs[j]->condition);
    }
  }
  EXPECT_EQ(Check(false), "");
}

TEST_F(PartialUnroll, FactorOneReaddsTheBackEdge) {
  LoopHeader* l = nullptr;
  Block* last = nullptr;
  Build([&] {
    l = g->While();
    g->If();
    g->Continue();
    g->EndIf();
    // Read after EndIf, so this is the block that ends the body and holds the write below.
    last = g->current();
    g->Write(2);
    g->EndLoop();
    g->EndMain();
  });
  // The continue reached the footer first.
  ASSERT_EQ(l->loopFooter->NumPredecessors(), 2u);
  ASSERT_EQ(l->loopFooter->GetPredecessor(1), last);
  const size_t blocks = ListedBlocks().size();
  EXPECT_TRUE(Unroll(l, 1));
  EXPECT_EQ(ListedBlocks().size(), blocks);
  EXPECT_EQ(WritesOf(2), 1);
  // No copy; the body's edge, removed and added again, still comes after the
  // continue's.
  ASSERT_EQ(l->loopFooter->NumPredecessors(), 2u);
  EXPECT_TRUE(l->loopFooter->GetPredecessor(0)->IsContinue());
  EXPECT_EQ(l->loopFooter->GetPredecessor(1), last);
}

TEST_F(PartialUnroll, RefusedLoopsStayAsTheyWere) {
  // Over the size limits.
  LoopHeader* l = nullptr;
  Build([&] {
    l = g->While();
    g->Write(2);
    g->EndLoop();
    g->EndMain();
  });
  // This limit belongs to the target, so it is saved and put back right after the one call that
  // should see it.
  const int budget = compiler->target->unrollBudget;
  compiler->target->unrollBudget = 1;
  EXPECT_FALSE(Unroll(l, 4));
  compiler->target->unrollBudget = budget;
  EXPECT_EQ(WritesOf(2), 1);

  // No body block: the header leads straight to its footer.
  TearDown();
  SetUp();
  Build([&] {
    l = g->While();
    g->EndLoop();
    g->EndMain();
  });
  Block* b = SuccessorAt(l, 0);
  LoopFooter* lf = l->loopFooter;
  // Both edges are cut before the block is destroyed, so neither neighbour still refers to it.
  Block::RemovePredAndSuccEdge(b, lf);
  Block::RemovePredAndSuccEdge(l, b);
  // Slot 0 is where the body starts. Inserting there keeps any remaining successor behind the
  // footer.
  l->successors->Insert(0);
  (*l->successors)[0] = lf;
  // The successor slot is filled by hand, so the footer's matching predecessor entry has to be
  // added separately.
  lf->AddPredecessor(l);
  cfg->DestroyBlock(b);
  // Comparing the whole list checks the order of the blocks as well as their number.
  const std::vector<Block*> before = ListedBlocks();
  EXPECT_FALSE(Unroll(l, 4));
  EXPECT_EQ(ListedBlocks(), before);
  EXPECT_EQ(SuccessorAt(l, 0), lf);
}

TEST_F(PartialUnroll, ThePassCountsWhatItUnrolled) {
  Build([&] {
    g->While();
    g->Write(2);
    g->EndLoop();
    g->Rep(4);
    g->Write(3);
    g->EndLoop();
    g->EndMain();
  });
  bool r = false;
  Build([&] { r = cfg->PartialUnrollLoops(); });
  EXPECT_TRUE(r);
  // The counter goes up per loop, not per copy: the while loop gives 1 although its body now
  // stands four times, and the REP loop adds nothing.
  EXPECT_EQ(cfg->preSsaUnrollCount, 1);
  EXPECT_EQ(WritesOf(2), 4);
  EXPECT_EQ(WritesOf(3), 1);
}

}  // namespace
}  // namespace cfgopt
