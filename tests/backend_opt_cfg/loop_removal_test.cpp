// Removal of dead regions and the simplification of trivial loops.
#include <algorithm>
#include <functional>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

// Builds small graphs with loops and ifs, then runs region removal or loop simplification on them
// and checks what is left. Removal takes two calls in a fixed order: KillInstsInPath kills the
// instructions between a start and an end block, then KillGraph takes the blocks out and joins the
// surroundings. The simplification tests ask the loop header's predicates first and then run
// SimplifyLoops, which bypasses a loop, turns it into one pass or keeps it. Nearly every test ends
// with Check, where an empty string means that the graph is still consistent.
struct LoopRemovalFixture : CfgOptFixture {
  // Repeat and while loops take integer constants from the target.
  void SetUp() override {
    CfgOptFixture::SetUp();
    Numbering();
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  bool InRootSet(const IRInst* i) {
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k)
      if ((*cfg->rootSet)[k] == i) return true;
    return false;
  }
  // Counts both kinds of header, so that tests with Rep and tests with While can share it.
  int Loops() { return CountKind("REP_HEADER") + CountKind("LOOP_HEADER"); }
  // An IrCmp2 of temporary t with itself under the relation, not linked.
  IRInst* SelfCompare(int t, OpTables::RelOp relation) {
    IRInst* c = New(OpTables::IrCmp2);
    SetRelOp(c, relation);
    c->SetOperandWithVReg(1, g->Temp(t));
    c->SetOperandWithVReg(2, g->Temp(t));
    c->numInputs = 2;
    return c;
  }
  // Takes an id and not a block pointer, so a test can ask about a block that KillGraph has
  // already destroyed.
  bool ListedId(uint32_t id) {
    for (Block* b : ListedBlocks())
      if (b->id == id) return true;
    return false;
  }
};

using RegionRemoval = LoopRemovalFixture;

TEST_F(RegionRemoval, RemovingALoopJoinsItsPredecessorToTheBlockAfterIt) {
  Block* before;
  LoopHeader* l;
  IRInst* bodyWrite;
  PostLoopFooter* f;
  Build([&] {
    before = g->current();
    g->Write(1);
    l = g->Rep(3);
    bodyWrite = g->Write(2);
    f = g->EndLoop();
    g->Write(3);
    g->EndMain();
  });
  // Read before the removal, because the edge out of f goes away together with f.
  Block* after = SuccessorAt(f, 0);
  IRInst* loopStart = l->loopInst;
  std::vector<uint32_t> loopIds;
  // Follows the block list, not the edges, and tests for f only after the push, so both ends of
  // the region are counted.
  for (Block* b = l;; b = static_cast<Block*>(b->Next())) {
    loopIds.push_back(b->id);
    if (b == f) break;
  }
  ASSERT_EQ(loopIds.size(), 5u);  // header, body, loop footer, exit block, post-loop footer
  Build([&] {
    // The two Alive checks stand between the calls: the instructions must be dead before any block
    // is taken out.
    cfg->KillInstsInPath(l, f);
    EXPECT_FALSE(Alive(loopStart));
    EXPECT_FALSE(Alive(bodyWrite));
    cfg->KillGraph(l, f);
  });
  for (uint32_t id : loopIds) EXPECT_FALSE(ListedId(id)) << id;
  ASSERT_EQ(before->NumSuccessors(), 1u);
  EXPECT_EQ(SuccessorAt(before, 0), after);
  EXPECT_EQ(PredecessorAt(after, 0), before);
  // The dominator tree has to be joined as well as the edges; otherwise the block after the loop
  // would name a removed block as its parent.
  EXPECT_EQ(after->domParent, before);
  EXPECT_EQ(g->Temp(2)->defs->Count(), 0u);
  EXPECT_EQ(Check(false), "");
}

TEST_F(RegionRemoval, ConditionsAndRootedInstructionsLeaveTheRootSet) {
  IfHeader* h;
  IRInst* rooted;
  Build([&] {
    h = g->If();
    rooted = g->Write(2);
    g->EndIf();
    g->EndMain();
    // The flag and the root set entry are set together by hand, once for a condition held by an if
    // header and once for a plain instruction in a block.
    h->condition->flags |= kInstRoot;
    cfg->AddToRootSet(h->condition);
    rooted->flags |= kInstRoot;
    cfg->AddToRootSet(rooted);
  });
  // Fetched now because h itself is part of the region and cannot be read once KillGraph has run.
  IRInst* cond = h->condition;
  Build([&] {
    cfg->KillInstsInPath(h, h->footer);
    cfg->KillGraph(h, h->footer);
  });
  EXPECT_FALSE(InRootSet(cond));
  EXPECT_FALSE(InRootSet(rooted));
  EXPECT_EQ(Check(false), "");
}

TEST_F(RegionRemoval, OneBlockRegionKillsOnlyThatBlock) {
  Block *a, *b;
  IRInst *x, *y;
  Build([&] {
    a = g->current();
    x = g->Write(1);
    g->If();
    g->EndIf();
    b = g->current();
    y = g->Write(2);
    g->EndMain();
  });
  // Start and end are the same block, so the walk must stop there and not run on into the if and
  // b.
  Build([&] { cfg->KillInstsInPath(a, a); });
  EXPECT_FALSE(Alive(x));
  EXPECT_TRUE(Alive(y));
  EXPECT_EQ(a->pathMark, 1);
  EXPECT_TRUE(Listed(b));
}

TEST_F(RegionRemoval, PhisKeepTheirInputsUseCounts) {
  LoopHeader* l;
  PostLoopFooter* f;
  IRInst* def = New(OpTables::IrMovFloat);
  Build([&] {
    // The definition goes in front of the loop, so it lies outside the region and must outlive the
    // phi that reads it.
    g->current()->Append(*def);
    l = g->Rep(2);
    g->Write(2);
    f = g->EndLoop();
    g->EndMain();
  });
  cfg->flags |= kCfgSsaForm;
  IRInst* phi = New(OpTables::IrPhi);
  phi->numInputs = 1;
  phi->GetOperand(1)->parm = def;
  // A count that the single phi input does not account for, so that any decrement made while
  // killing the phi shows up as a value other than 5.
  def->useCount = 5;
  l->InsertAfterPhis(*phi);
  Build([&] { cfg->KillInstsInPath(l, f); });
  EXPECT_FALSE(Alive(phi));
  EXPECT_EQ(def->useCount, 5);
}

// A block that follows a break and leads only to the loop footer is not
// reached from the header, yet belongs to the loop.
TEST_F(RegionRemoval, BlocksNotReachedFromTheStartAreDestroyedToo) {
  LoopHeader* l;
  PostLoopFooter* f;
  Block* stray;
  Build([&] {
    l = g->Rep(2);
    g->Write(2);
    g->Break();
    f = g->EndLoop();
    // The stray block gets a successor but no predecessor, so a walk along successor edges from
    // the header misses it. Leaving it listed would keep a block whose loop is gone.
    stray = NewBlock();
    stray->loopDepth = 1;
    cfg->InsertBefore(*l->loopFooter, *stray);
    Block::MakePredAndSuccEdge(stray, l->loopFooter);
    Block::MakePredAndSuccEdge(l->loopFooter, l);
    g->EndMain();
  });
  uint32_t strayId = stray->id;
  Build([&] {
    cfg->KillInstsInPath(l, f);
    cfg->KillGraph(l, f);
  });
  EXPECT_FALSE(ListedId(strayId));
  EXPECT_EQ(Loops(), 0);
  EXPECT_EQ(Check(false), "");
}

// --------------------------------------------------------- simplification

struct LoopSimplification : LoopRemovalFixture {};

// One row of the table: how to build the loop, what its two predicates answer before the pass, and
// what the pass returns and leaves behind.
struct SimplifyCase {
  const char* name;
  bool flag6Off;
  // Builds the loop (between the first block and the block after it).
  std::function<void(LoopSimplification&, LoopHeader*&)> build;
  bool isEmpty;
  bool atLeastOnce;
  bool result;
  int loopsLeft;
  // The temporary written in the loop's first pass stays alive (-1: none).
  int survivor;
  // Nesting depth expected of the block that holds the survivor: 1 while its loop stays, 0 once
  // the pass has moved out. Not read when survivor is -1.
  int survivorDepth;
};

TEST_F(LoopSimplification, Table) {
  using S = LoopSimplification;
  const SimplifyCase cases[] = {
      {"flag 6 off", true, [](S& t, LoopHeader*& l) { l = t.g->Rep(0); t.g->Write(5); t.g->EndLoop(); },
       false, false, false, 1, 5, 1},
      {"rep 0 is bypassed", false, [](S& t, LoopHeader*& l) { l = t.g->Rep(0); t.g->Write(5); t.g->EndLoop(); },
       false, false, true, 0, -1, 0},
      {"rep 0 with a break is bypassed",
       false, [](S& t, LoopHeader*& l) { l = t.g->Rep(0); t.g->Write(5); t.g->Break(); t.g->EndLoop(); },
       false, false, true, 0, -1, 0},
      {"if then break becomes one pass", false,
       [](S& t, LoopHeader*& l) {
         // The write is conditional but the break is not, so the body runs exactly once and can
         // replace the loop, inner if included.
         l = t.g->While();
         t.g->If();
         t.g->Write(5);
         t.g->EndIf();
         t.g->Break();
         t.g->EndLoop();
       },
       false, true, true, 0, 5, 0},
      {"break only inside an if", false,
       [](S& t, LoopHeader*& l) {
         l = t.g->While();
         t.g->Write(5);
         t.g->If();
         t.g->Break();
         t.g->EndIf();
         t.g->EndLoop();
       },
       false, true, false, 1, 5, 1},
      {"continue on the first path", false,
       [](S& t, LoopHeader*& l) {
         // Being empty is not enough to be removed: the path from the header meets a continue
         // instead of a break, so the loop stays.
         l = t.g->While();
         t.g->Continue();
         t.g->EndLoop();
       },
       true, true, false, 1, -1, 0},
      {"rep 3 ending in a break", false,
       [](S& t, LoopHeader*& l) {
         l = t.g->Rep(3);
         t.g->Break();
         t.g->EndLoop();
       },
       true, true, true, 0, -1, 0},
      {"inner loop first, then the outer", false,
       [](S& t, LoopHeader*& l) {
         // l is the outer loop. Once the inner one is reduced to its single pass, the outer body
         // is a write followed by a break and can go too, which brings the write from depth 2 to
         // 0.
         l = t.g->While();
         t.g->While();
         t.g->Write(5);
         t.g->Break();
         t.g->EndLoop();
         t.g->Break();
         t.g->EndLoop();
       },
       false, true, true, 0, 5, 0},
  };
  for (const SimplifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh graph. The framework has already called SetUp once and will call
    // TearDown once more, so this order keeps the calls paired.
    TearDown();
    SetUp();
    LoopHeader* l = nullptr;
    Block* before;
    Build([&] {
      before = g->current();
      c.build(*this, l);
      g->Write(9);
      g->EndMain();
    });
    // Clears bit 6 alone (mask 0xBF); it must follow SetUp and precede SimplifyLoops.
    if (c.flag6Off) compiler->optFlags[0] &= static_cast<uint8_t>(~(1u << 6));
    // Both predicates are asked before the pass, since l may no longer exist after it.
    EXPECT_EQ(l->LoopIsEmpty(), c.isEmpty);
    EXPECT_EQ(l->LoopExecutesAtLeastOnce(), c.atLeastOnce);
    bool result = false;
    Build([&] { result = cfg->SimplifyLoops(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Loops(), c.loopsLeft);
    EXPECT_EQ(Check(false), "");
    if (c.survivor >= 0) {
      // Exactly one definition shows that the pass was moved out and not copied.
      ASSERT_EQ(g->Temp(c.survivor)->defs->Count(), 1u);
      IRInst* w = (*g->Temp(c.survivor)->defs)[0];
      EXPECT_TRUE(Alive(w));
      EXPECT_TRUE(Listed(w->block));
      EXPECT_EQ(w->block->loopDepth, c.survivorDepth);
    } else if (c.loopsLeft == 0) {
      EXPECT_EQ(g->Temp(5)->defs->Count(), 0u);
    }
    if (c.loopsLeft == 0) {
      // The code after the loop is still reached from the first block.
      Block* b = before;
      int steps = 0;
      // An if is crossed by going straight to its footer, so the walk does not depend on what its
      // sides hold. The limit of 50 steps ends the walk if a cycle was left behind, and the
      // comparison with the exit block then fails.
      while (b != nullptr && b->NumSuccessors() != 0 && steps++ < 50) {
        if (b->IsIfHeader()) b = static_cast<IfHeader*>(b)->footer;
        b = SuccessorAt(b, 0);
      }
      EXPECT_EQ(b, cfg->exitBlock);
    }
  }
}

// The displaced pass sits in front of the loop position in the block list and
// an inner loop of the pass now belongs to the enclosing loop.
TEST_F(LoopSimplification, InnerLoopOfTheDisplacedPassMovesOutOneLevel) {
  LoopHeader *outer, *middle, *inner;
  Build([&] {
    outer = g->Rep(4);
    middle = g->While();
    inner = g->Rep(5);
    g->Write(5);
    g->EndLoop();
    g->Break();
    g->EndLoop();
    g->EndLoop();
    g->EndMain();
  });
  bool result = false;
  Build([&] { result = cfg->SimplifyLoops(); });
  EXPECT_TRUE(result);
  EXPECT_FALSE(Listed(middle));
  ASSERT_TRUE(Listed(inner));
  EXPECT_EQ(inner->enclosingLoop, outer);
  // A header's depth counts the loops around it and not its own, so inner goes from 2 to 1 when
  // middle disappears.
  EXPECT_EQ(inner->loopDepth, 1);
  EXPECT_LT(Position(outer), Position(inner));
  EXPECT_LT(Position(inner), Position(outer->loopFooter));
  EXPECT_EQ(Check(false), "");
}

// A compare of a value with itself takes its then side only under a relation
// that holds for equal operands; under any other the loop runs its body.
TEST_F(LoopSimplification, SelfCompareBreakDoesNothingOnlyForReflexiveRelations) {
  struct Case {
    OpTables::RelOp relation;
    bool bypassed;
  };
  const Case cases[] = {
      {OpTables::RelOpEqual, true},       {OpTables::RelOpGreaterEqual, true}, {OpTables::RelOpLessEqual, true},
      {OpTables::RelOpIntEqual, true},    {OpTables::RelOpNotEqual, false},    {OpTables::RelOpGreater, false},
      {OpTables::RelOpLess, false},       {OpTables::RelOpIntNotEqual, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.relation));
    TearDown();
    SetUp();
    LoopHeader* l;
    Build([&] {
      l = g->While();
      g->If(SelfCompare(1, c.relation));
      g->Break();
      g->EndIf();
      g->Write(5);
      g->EndLoop();
      g->EndMain();
    });
    EXPECT_EQ(l->LoopDoesNothing(), c.bypassed);
    Build([&] { cfg->SimplifyLoops(); });
    // For example, t > t is false, so the break is never taken and the one loop stays, while t >=
    // t holds at once and leaves none.
    EXPECT_EQ(Loops(), c.bypassed ? 0 : 1);
    EXPECT_EQ(Check(false), "");
  }
}

// The then side runs before the break: such a loop has an effect.
TEST_F(LoopSimplification, WorkBeforeTheSelfCompareBreakKeepsTheLoop) {
  LoopHeader* l;
  Build([&] {
    l = g->While();
    g->If(SelfCompare(1, OpTables::RelOpEqual));
    // This write is on the side that the compare always takes, so bypassing the loop would lose
    // it.
    g->Write(5);
    g->Break();
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  EXPECT_FALSE(l->LoopDoesNothing());
}

}  // namespace
}  // namespace cfgopt
