// Coalescing: which copies and partial writes are merged, what stays apart
// with or without a preference, the yield marks of removed copies, the
// iterations and their graphs, and the order of the blocks.
#include "tests/backend_regalloc/alloc_fixture.h"

namespace ratest {
namespace {

struct RaAllocCoalesce : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    Target();
  }
  // A shader of p physical and v virtual ranges, every range in group 0.
  Block* Shader(int p, int v) {
    Block* b = OneBlock();
    Ranges(p, v);
    Tables(64);
    Groups(p + v);
    return b;
  }
  // A consumer outside allocation reading def.
  IRInst* Sink(Block* b, IRInst* def, const char* swizzle = "xyzw") {
    IRInst* s = Value(b, O::IrAddFloat, 0);
    s->flags |= kInstOutputSlot;
    Read(s, 1, def, swizzle);
    return s;
  }
  // Live sets, a graph and one coalescing; the graph it leaves.
  Interference* Coalesce(bool conservative) {
    Interference* g = nullptr;
    auto r = Run([&] {
      compiler->target->BuildLiveSets(nullptr, cfg, false, compiler);
      g = new (compiler->arenas[Compiler::kScratchArena]) Interference(cfg, compiler);
      cfg->interference = g;
      Arena* scratch = compiler->arenas[Compiler::kScratchArena];
      stack<IRInst*>* s1 = stack<IRInst*>::Create(scratch);
      stack<IRInst*>* s2 = stack<IRInst*>::Create(scratch);
      compiler->target->Coalesce(g, cfg, conservative, *s1, *s2, cfg->GetFrequencyOrder(), compiler);
      EXPECT_TRUE(s1->Empty() && s2->Empty());
    });
    EXPECT_FALSE(r.jumped) << r.code;
    return r.jumped ? nullptr : g;
  }
  static std::vector<int> Preferences(Interference* g, int r) {
    std::vector<int> out;
    for (Range* p : Entries(g->GetRange(r)->preferences)) out.push_back(p->id);
    return out;
  }
};

// Ranges are named in the comments: "rN = op reads".
TEST_F(RaAllocCoalesce, CopiesAndPartialWrites) {
  struct Case {
    const char* name;
    int physical, virtuals;
    bool conservative;
    int tempLimit;
    // Builds the block; returns the instruction whose fate the row checks.
    IRInst* (*build)(RaAllocCoalesce& t, Block* b);
    bool removed;              // the copy is gone
    std::pair<int, int> root;  // Find(first) == second after coalescing
    std::vector<int> preferencesOf1;
  };
  const Case cases[] = {
      // r0 = add; r0 = mov r0; sink r0.
      {"CopyWithinOneRangeIsRemoved", 0, 1, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* c = t.Move(b, 0, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         return c;
       },
       true, {0, 0}, {}},
      // r0 = add; r1 = mov r0; sink r1.
      {"CopyOfAFreeSourceIsMerged", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         return c;
       },
       true, {1, 0}, {}},
      // The same with r1 in group 1.
      {"CopyBetweenGroupsStaysWithoutAPreference", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         (*t.cfg->rangeGroup)[1] = 1;
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         return c;
       },
       false, {1, 1}, {}},
      // r1 = add; r0 = add (physical, while r1 lives); r0 = mov r1;
      // sink r0; sink r1.
      {"CopyIntoAnInterferingPhysicalRangeStays", 1, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* v1 = t.Value(b, O::IrAddFloat, 1);
         t.Value(b, O::IrAddFloat, 0)->flags |= kInstFinalRegister;
         IRInst* c = t.Move(b, 0, v1);
         t.Sink(b, c);
         t.Sink(b, v1);
         return c;
       },
       false, {1, 1}, {}},
      // r0 = add; r1 = add; sink r0; sink r1; r1 = mov r0; sink r1.
      {"FailedVirtualMergeLeavesAPreference", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* v0 = t.Value(b, O::IrAddFloat, 0);
         IRInst* v1 = t.Value(b, O::IrAddFloat, 1);
         t.Sink(b, v0);
         t.Sink(b, v1);
         IRInst* c = t.Move(b, 1, v0);
         t.Sink(b, c);
         return c;
       },
       false, {1, 1}, {0}},
      // r2 = add; r3 = add; r0 = add; r1 = mov r0; sink r1, r2, r3: r0 and
      // r1 have two neighbours each, and 2 + 2 is not below a limit of 4.
      {"ConservativeRefusesNeighboursAddingUpToTheLimit", 0, 4, true, 4,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* v2 = t.Value(b, O::IrAddFloat, 2);
         IRInst* v3 = t.Value(b, O::IrAddFloat, 3);
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         t.Sink(b, v2);
         t.Sink(b, v3);
         return c;
       },
       false, {1, 1}, {0}},
      // The same without r3: 1 + 1 is below 4.
      {"ConservativeMergesBelowTheLimit", 0, 3, true, 4,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* v2 = t.Value(b, O::IrAddFloat, 2);
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         t.Sink(b, v2);
         return c;
       },
       true, {1, 0}, {}},
      // The first form, not conservative: merged whatever the degrees.
      {"NotConservativeIgnoresTheDegrees", 0, 4, false, 4,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* v2 = t.Value(b, O::IrAddFloat, 2);
         IRInst* v3 = t.Value(b, O::IrAddFloat, 3);
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         t.Sink(b, c);
         t.Sink(b, v2);
         t.Sink(b, v3);
         return c;
       },
       true, {1, 0}, {}},
      // A copy the allocator made is never merged.
      {"AllocatorCopyStays", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* c = t.Move(b, 1, t.Value(b, O::IrAddFloat, 0));
         c->flags |= kInstKeepMove;
         t.Sink(b, c);
         return c;
       },
       false, {1, 1}, {}},
      // r0 = add; r1 = add writing x, its other channels from r0; sink r1.
      {"PartialWriteJoinsItsInput", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         IRInst* pw = t.Value(b, O::IrAddFloat, 0);
         IRInst* m = t.Value(b, O::IrAddFloat, 1, "x");
         t.PartialWrite(m, pw);
         t.Sink(b, m);
         return m;
       },
       false, {1, 0}, {}},
      // The same with r1 in group 1.
      {"PartialWriteAcrossGroupsStaysApart", 0, 2, false, 64,
       [](RaAllocCoalesce& t, Block* b) {
         (*t.cfg->rangeGroup)[1] = 1;
         IRInst* pw = t.Value(b, O::IrAddFloat, 0);
         IRInst* m = t.Value(b, O::IrAddFloat, 1, "x");
         t.PartialWrite(m, pw);
         t.Sink(b, m);
         return m;
       },
       false, {1, 1}, {}},
  };
  for (const Case& k : cases) {
    Block* b = Shader(k.physical, k.virtuals);
    alloc->tempLimit = k.tempLimit;
    const int copiesBefore = cfg->coalescedCopies;
    IRInst* checked = k.build(*this, b);
    Interference* g = Coalesce(k.conservative);
    ASSERT_NE(g, nullptr) << k.name;
    EXPECT_EQ(!Alive(checked), k.removed) << k.name;
    EXPECT_EQ(cfg->coalescedCopies - copiesBefore, k.removed ? 1 : 0) << k.name;
    EXPECT_EQ(g->Find(k.root.first, true), k.root.second) << k.name;
    if (k.physical + k.virtuals > 1) {
      EXPECT_EQ(Preferences(g, 1), k.preferencesOf1) << k.name;
    }
    // Range 0 is never a virtual copy destination here: a physical range
    // gets no preference.
    EXPECT_EQ(Preferences(g, 0), std::vector<int>{}) << k.name;
    EXPECT_EQ(cfg->allocPhase, 5) << k.name;
  }
}

TEST_F(RaAllocCoalesce, PhysicalPartialWriteGetsACopyThatIsNeverMergedWithItsSource) {
  // r0 = add (physical); r1 = add (physical) writing x, other channels from
  // r0; sink r1.
  Block* b = Shader(2, 0);
  IRInst* pw = Value(b, O::IrAddFloat, 0);
  IRInst* m = Value(b, O::IrAddFloat, 1, "x");
  pw->flags |= kInstFinalRegister;
  m->flags |= kInstFinalRegister;
  PartialWrite(m, pw);
  Sink(b, m);
  Interference* g = Coalesce(false);
  ASSERT_NE(g, nullptr);
  IRInst* copy = PartialWriteInput(m);
  ASSERT_NE(copy, pw);
  EXPECT_EQ(copy->opInfo->opcode, O::IrMovFloat);
  EXPECT_EQ(copy->GetParm(1), pw);
  EXPECT_NE(copy->flags & kInstKeepMove, 0u);
  EXPECT_TRUE(Alive(copy));
  EXPECT_EQ(Insts(b)[1], copy);
  // The copy's range (the third) joins the partial write's register, never
  // its source's.
  EXPECT_EQ(copy->operands[0].regNum, 2);
  EXPECT_EQ(g->Find(2, true), 1);
  EXPECT_NE(g->Find(2, true), g->Find(0, true));
  EXPECT_EQ(cfg->coalescedCopies, 0);
  // The new range interferes only with what its block keeps live, so the
  // iteration that made it is followed by a full build; the next one merges
  // the copy into the partial write's range, the last merges nothing.
  EXPECT_EQ(cfg->coalesceIterations, 3);
  EXPECT_EQ(alloc->builds, 3);
}

TEST_F(RaAllocCoalesce, IterationsAndTheirGraphs) {
  struct Case {
    const char* name;
    bool copy;  // a mergeable copy (else nothing to merge)
    int iterationLimit;
    int iterations, builds;
  };
  const Case cases[] = {
      // Nothing merged: the first graph stands.
      {"NothingToMerge", false, kNoFiringLimit, 1, 1},
      // A merge is followed by a rebuild that merges nothing.
      {"OneMerge", true, kNoFiringLimit, 2, 2},
      // The limit stops after the merging iteration: one more build.
      {"LimitAfterAMerge", true, 1, 1, 2},
  };
  for (const Case& k : cases) {
    // r0 = add; r1 = mov r0 (or add reading r0); sink r1.
    Block* b = Shader(0, 2);
    alloc->builds = 0;
    cfg->coalesceIterations = 0;
    compiler->coalesceLimits[0] = k.iterationLimit;
    IRInst* v0 = Value(b, O::IrAddFloat, 0);
    IRInst* v1 = k.copy ? Move(b, 1, v0) : Value(b, O::IrAddFloat, 1);
    if (!k.copy) Read(v1, 1, v0, "xyzw");
    Sink(b, v1);
    Interference* g = Coalesce(false);
    ASSERT_NE(g, nullptr) << k.name;
    EXPECT_EQ(cfg->coalesceIterations, k.iterations) << k.name;
    EXPECT_EQ(alloc->builds, k.builds) << k.name;
    // The graph that stands belongs to the merged ranges: no edge between
    // r0 and r1 either way, and both name one node after a merge.
    EXPECT_EQ(Edges(g), EdgeSet{}) << k.name;
    EXPECT_EQ(g->Find(1, true), k.copy ? 0 : 1) << k.name;
  }
}

TEST_F(RaAllocCoalesce, GraphOfTheLastIterationHasTheMergedEdges) {
  // r2 = add; r0 = add; r1 = mov r0; r3 = add reading r1; sink r2, r3:
  // after the merge r2 meets the merged r0 and r3 only.
  Block* b = Shader(0, 4);
  IRInst* v2 = Value(b, O::IrAddFloat, 2);
  IRInst* c = Move(b, 1, Value(b, O::IrAddFloat, 0));
  IRInst* v3 = Value(b, O::IrAddFloat, 3);
  Read(v3, 1, c, "xyzw");
  Sink(b, v2);
  Sink(b, v3);
  Interference* g = Coalesce(false);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(Alive(c));
  EXPECT_EQ(Edges(g), (EdgeSet{{0, 2}, {2, 3}}));
}

TEST_F(RaAllocCoalesce, LowerNumberSurvives) {
  // 0 - 3 and 2 - 4; merging 5 into 2 either way round.
  for (bool swapped : {false, true}) {
    Shader(0, 6);
    Interference* g = NewGraph();
    g->AddEdge(0, 3);
    g->AddEdge(5, 3);
    g->AddEdge(2, 4);
    EXPECT_TRUE(swapped ? g->Coalesce(2, 5) : g->Coalesce(5, 2));
    EXPECT_EQ(g->parent[5], 2);
    EXPECT_EQ(g->parent[2], 2);
    // 2 took over 5's neighbour 3.
    EXPECT_TRUE(g->Interfere(2, 3));
    EXPECT_EQ(Neighbors(g, 2), (std::vector<int>{4, 3}));
    EXPECT_EQ(g->GetRange(5)->numNeighbors, 0);
    // Interfering nodes stay apart; a node with itself is one already.
    EXPECT_FALSE(g->Coalesce(3, 2));
    EXPECT_TRUE(g->Coalesce(4, 4));
    EXPECT_EQ(g->parent[3], 3);
  }
}

TEST_F(RaAllocCoalesce, HottestBlocksFirst) {
  // Two blocks, each with one mergeable copy; one copy may go.
  for (bool firstIsHot : {false, true}) {
    NewShader(1);
    Block* b1 = AddBlock();
    Block* b2 = AddBlock();
    Edge(entry, b1);
    Edge(b1, b2);
    Edge(b2, exit);
    Ranges(0, 4);
    Tables(64);
    Groups(4);
    compiler->coalesceLimits[1] = 1;
    cfg->coalescedCopies = 0;
    b1->execFrequency = firstIsHot ? 12 : 4;
    b2->execFrequency = firstIsHot ? 4 : 12;
    IRInst* c1 = Move(b1, 1, Value(b1, O::IrAddFloat, 0));
    Sink(b1, c1);
    IRInst* c2 = Move(b2, 3, Value(b2, O::IrAddFloat, 2));
    Sink(b2, c2);
    Interference* g = Coalesce(false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cfg->coalescedCopies, 1);
    EXPECT_EQ(Alive(c1), !firstIsHot) << firstIsHot;
    EXPECT_EQ(Alive(c2), firstIsHot) << firstIsHot;
    // The copy left over gets a preference in each of the two iterations.
    const int source = firstIsHot ? 2 : 0;
    EXPECT_EQ(Preferences(g, firstIsHot ? 3 : 1), (std::vector<int>{source, source}));
  }
}

TEST_F(RaAllocCoalesce, YieldMarksOfRemovedCopies) {
  // Blocks b -> next (through a loop footer when the row says so). In b:
  // r0 = add, then the copy r1 = mov r0 with the yield mark, placed as the
  // row says; r2 = add reading r1 follows, in b or in next.
  struct Shape {
    bool userInNext;     // r2 lies in the successor
    bool throughFooter;  // b's successor is a loop footer
    bool headBefore;     // an add r3 in the copy's group before it
    bool memberAfter;    // an add r3 in the copy's group after it
    bool innerIfBefore;  // the add before carries flag bit 16
  };
  struct Case {
    const char* name;
    Shape shape;
    const char* gets;  // "r2", "r3", "next" or "header"
  };
  const Case cases[] = {
      {"AloneInItsGroupGoesToTheNextGroup", {false, false, false, false, false}, "r2"},
      {"AfterTheHeadGoesToTheHead", {false, false, true, false, false}, "r3"},
      {"HeadOfItsGroupGoesToTheNextMember", {false, false, false, true, false}, "r3"},
      {"AnInnerIfMemberIsNoHead", {false, false, true, false, true}, "r2"},
      {"LastOfItsBlockGoesToTheSuccessors", {true, false, false, false, false}, "next"},
      {"ALoopFooterPassesItToItsHeader", {true, true, false, false, false}, "header"},
  };
  for (const Case& k : cases) {
    const Shape& s = k.shape;
    NewShader(1);
    Block* b = AddBlock();
    Block* next = AddBlock();
    LoopHeader* header = AddBlock(new (ir) LoopHeader(compiler));
    LoopFooter* footer = AddBlock(new (ir) LoopFooter(compiler));
    footer->header = header;
    Edge(entry, b);
    if (s.throughFooter) {
      Edge(b, footer);
      Edge(footer, next);
    } else {
      Edge(b, next);
    }
    Edge(next, exit);
    Ranges(0, 4);
    Tables(64);
    Groups(4);
    IRInst* v0 = Value(b, O::IrAddFloat, 0);
    IRInst* r3 = s.headBefore ? Value(b, O::IrAddFloat, 3) : nullptr;
    if (r3 != nullptr && s.innerIfBefore) r3->flags |= kInstNoSpill;
    IRInst* c = Move(b, 1, v0);
    c->flags |= kInstYieldMark;
    if (s.memberAfter) r3 = Value(b, O::IrAddFloat, 3);
    if (r3 != nullptr) Group(s.headBefore ? std::initializer_list<IRInst*>{r3, c} : std::initializer_list<IRInst*>{c, r3});
    Block* user = s.userInNext ? next : b;
    IRInst* r2 = Value(user, O::IrAddFloat, 2);
    Read(r2, 1, c, "xyzw");
    Sink(user, r2);
    if (r3 != nullptr) Sink(b, r3);
    ASSERT_NE(Coalesce(false), nullptr) << k.name;
    ASSERT_FALSE(Alive(c)) << k.name;
    const std::string gets = k.gets;
    EXPECT_EQ((r2->flags & kInstYieldMark) != 0, gets == "r2") << k.name;
    if (r3 != nullptr) {
      EXPECT_EQ((r3->flags & kInstYieldMark) != 0, gets == "r3") << k.name;
    }
    EXPECT_EQ((next->flags & kBlockAssembleFlag) != 0, gets == "next") << k.name;
    EXPECT_EQ((header->flags & kBlockAssembleFlag) != 0, gets == "header") << k.name;
    EXPECT_EQ(footer->flags & kBlockAssembleFlag, 0u) << k.name;
  }
}

TEST_F(RaAllocCoalesce, ChannelMergingTests) {
  // r0 = add writing x; r1 = add writing y; r2 = mov (x from r0, y from r1
  // through a partial write); r3 reads r2.xy; r4 = add.
  struct Case {
    const char* name;
    std::pair<int, int> edge;  // an edge of the graph, {0, 0} none
    int groupOf1;
    bool inputs;   // CanCoalesceInputs(r3, 1)
    bool withDef;  // CanCoalesceInputsWithDef(r3), r3 in group 0
  };
  const Case cases[] = {
      {"FreeRangesOfOneGroup", {0, 0}, 0, true, true},
      {"InterferingWriters", {0, 1}, 0, false, true},
      {"WriterInterferingWithTheDefinition", {1, 3}, 0, true, false},
      {"WritersInTwoGroups", {0, 0}, 1, false, false},
  };
  for (const Case& k : cases) {
    Block* b = Shader(0, 5);
    (*cfg->rangeGroup)[1] = k.groupOf1;
    IRInst* v0 = Value(b, O::IrAddFloat, 0, "x");
    IRInst* v1 = Value(b, O::IrAddFloat, 1, "y");
    PartialWrite(v1, v0);
    IRInst* v3 = Value(b, O::IrAddFloat, 3);
    Read(v3, 1, v1, "xy__");
    Interference* g = NewGraph();
    if (k.edge.first != k.edge.second) g->AddEdge(k.edge.first, k.edge.second);
    EXPECT_EQ(g->CanCoalesceInputs(v3, 1, false, false), k.inputs) << k.name;
    EXPECT_EQ(g->CanCoalesceInputsWithDef(v3, false, false), k.withDef) << k.name;
  }
  // The conservative forms: a spilled writer differs from its partner.
  Block* b = Shader(0, 5);
  IRInst* v0 = Value(b, O::IrAddFloat, 0, "x");
  IRInst* v1 = Value(b, O::IrAddFloat, 1, "y");
  PartialWrite(v1, v0);
  IRInst* v3 = Value(b, O::IrAddFloat, 3);
  Read(v3, 1, v1, "xy__");
  Interference* g = NewGraph();
  EXPECT_TRUE(g->CanCoalesceInputs(v3, 1, true, true));
  g->GetRange(1)->spilled = true;
  EXPECT_FALSE(g->CanCoalesceInputs(v3, 1, true, true));
  EXPECT_TRUE(g->CanCoalesceInputs(v3, 1, false, true));
  // A writer that is an export cannot share at all.
  v0->flags |= kInstOutputSlot;
  EXPECT_FALSE(g->CanCoalesceInputs(v3, 1, false, true));
}

TEST_F(RaAllocCoalesce, ExtendRangeCopiesInterferences) {
  Shader(0, 5);
  Interference* g = NewGraph();
  g->AddEdge(1, 2);
  g->AddEdge(1, 3);
  g->AddEdge(0, 3);
  // 4 was merged into 2: an entry naming 4 maps to 2.
  g->AddEdge(1, 4);
  g->parent[4] = 2;
  EXPECT_TRUE(g->ExtendRange(0, 1));
  EXPECT_TRUE(g->Interfere(0, 2));
  EXPECT_FALSE(g->Interfere(0, 4));
  EXPECT_EQ(Neighbors(g, 0), (std::vector<int>{3, 2}));
  // Nothing more to add.
  EXPECT_FALSE(g->ExtendRange(0, 1));
}

}  // namespace
}  // namespace ratest
