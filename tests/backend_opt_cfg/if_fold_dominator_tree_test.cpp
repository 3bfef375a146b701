// The dominator tree after an if with a known outcome collapses to its live
// side: SSA renaming folds such ifs while it walks the tree and goes on over
// what is left, so no block that the collapse destroyed may still be named
// as a child or parent there.
#include <set>

#include "backend/ir/dominator.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct IfFoldDominatorTree : CfgOptFixture {
  // Every block reached from the entry through dominator children, each
  // checked to be in the block list before it is read.
  std::string TreeProblems() {
    const std::vector<Block*> listed = ListedBlocks();
    const std::set<const Block*> live(listed.begin(), listed.end());
    std::string problems;
    std::set<const Block*> seen;
    std::vector<Block*> work{cfg->entryBlock};
    while (!work.empty()) {
      Block* b = work.back();
      work.pop_back();
      if (live.count(b) == 0) {
        problems += "a destroyed block in the tree; ";
        continue;
      }
      if (!seen.insert(b).second) {
        problems += "block " + std::to_string(b->id) + " reached twice; ";
        continue;
      }
      for (uint32_t k = 0; k < b->domChildren->Count(); ++k) {
        Block* child = (*b->domChildren)[k];
        if (live.count(child) != 0 && child->domParent != b) {
          problems += "block " + std::to_string(child->id) + " is a child of a block that is not its parent; ";
        }
        work.push_back(child);
      }
    }
    return problems;
  }
};

// for (...) { if (known) { continue; } else { ... } ... }: with the continue
// side dead, the footer had the else side as its only predecessor and was
// that side's dominator child.
TEST_F(IfFoldDominatorTree, FooterBehindAContinueLeavesTheTree) {
  struct Case {
    const char* what;
    bool workInDeadSide;  // the continue stands behind other code
  };
  for (Case k : {Case{"a side that is only a continue", false}, Case{"a continue behind other code", true}}) {
    SCOPED_TRACE(k.what);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    IfHeader* h;
    Block *elseB, *after;
    Build([&] {
      g->Start();
      g->Loop();
      h = g->If();
      if (k.workInDeadSide) g->Write(1);
      g->Continue();
      g->Else();
      elseB = g->current();
      g->Write(2);
      g->EndIf();
      after = g->current();
      g->Write(3);
      g->EndLoop();
      g->EndMain();
    });
    Build([&] { Dominator::Run(cfg); });
    IfFooter* f = h->footer;
    ASSERT_EQ(f->NumPredecessors(), 1u);
    ASSERT_EQ(f->domParent, elseB);
    ASSERT_EQ(after->domParent, f);
    ASSERT_EQ(TreeProblems(), "");
    h->liveSide = 2;
    Build([&] { cfg->SimplifyIfToLivePath(h, f); });
    EXPECT_FALSE(Listed(f));
    EXPECT_EQ(after->domParent, elseB);
    EXPECT_EQ(List(elseB->domChildren), std::vector<Block*>{after});
    EXPECT_EQ(TreeProblems(), "");
    EXPECT_EQ(Check(false), "");
  }
}

// Both sides reach the footer: it was the header's child and goes with it.
TEST_F(IfFoldDominatorTree, FooterOfBothSidesLeavesTheTree) {
  for (int liveSide : {1, 2}) {
    SCOPED_TRACE(liveSide);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    IfHeader* h;
    Block *thenB, *elseB, *after;
    Build([&] {
      g->Start();
      h = g->If();
      thenB = g->current();
      g->Write(1);
      g->Else();
      elseB = g->current();
      g->Write(2);
      g->EndIf();
      after = g->current();
      g->Write(3);
      g->EndMain();
    });
    Build([&] { Dominator::Run(cfg); });
    IfFooter* f = h->footer;
    ASSERT_EQ(f->domParent, h);
    h->liveSide = liveSide;
    Build([&] { cfg->SimplifyIfToLivePath(h, f); });
    Block* live = liveSide == 1 ? thenB : elseB;
    EXPECT_EQ(after->domParent, live);
    EXPECT_EQ(List(live->domChildren), std::vector<Block*>{after});
    EXPECT_EQ(TreeProblems(), "");
  }
}

// for (...) { if (c) { if (known) continue; else { ... } ... } else break; ... }:
// the live continue leaves the rest of the outer if's then side dead, and
// with it its footer, whose other side breaks. The code after that footer
// still leads to the loop footer but is never reached: the loop footer's
// dominator comes from the continue alone, and the unreached footer stays
// out of the tree.
TEST_F(IfFoldDominatorTree, UnreachedCodeAfterTheIfDoesNotPlaceTheLoopFooter) {
  NewShader(0);
  cfg->flags |= kCfgILTranslated;
  g.emplace(cfg);
  LoopHeader* loop;
  IfHeader *outer, *h;
  Block* jump;
  Build([&] {
    g->Start();
    loop = g->Loop();
    outer = g->If();
    h = g->If();
    jump = g->Continue();
    g->Else();
    g->Write(2);
    g->EndIf();
    g->Write(3);
    g->Else();
    g->Break();
    g->EndIf();
    g->Write(4);
    g->EndLoop();
    g->EndMain();
  });
  Build([&] { Dominator::Run(cfg); });
  LoopFooter* footer = loop->loopFooter;
  IfFooter* outerFooter = outer->footer;
  // Both ways to the loop footer (the continue, and the outer footer after
  // the then side's end) pass through h.
  ASSERT_EQ(footer->domParent, h);
  ASSERT_EQ(outerFooter->NumPredecessors(), 1u);
  h->liveSide = 1;
  Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
  ASSERT_TRUE(Listed(outerFooter));
  EXPECT_EQ(outerFooter->NumPredecessors(), 0u);
  EXPECT_EQ(outerFooter->domParent, nullptr);
  EXPECT_EQ(footer->domParent, jump);
  EXPECT_EQ(TreeProblems(), "");
}

}  // namespace
}  // namespace cfgopt
