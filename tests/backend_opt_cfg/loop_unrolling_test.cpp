// Loop unrolling: the decisions, the size policy, the removal of a loop that
// never runs and full unrolling before SSA form.
#include <climits>
#include <cstdint>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct LoopUnrolling : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    Numbering();
    compiler->retry.unrollBudget = 512;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  int Loops() { return CountKind("REP_HEADER") + CountKind("LOOP_HEADER"); }
  // REP count around writes of temporary 2, between a write of 1 and one of 3.
  LoopHeader* RepAround(int count, int writes, Block** before = nullptr) {
    LoopHeader* l = nullptr;
    Build([&] {
      if (before != nullptr) *before = g->current();
      g->Write(1);
      l = g->Rep(count);
      for (int i = 0; i < writes; ++i) g->Write(2, static_cast<float>(i));
      g->EndLoop();
      g->Write(3);
      g->EndMain();
    });
    return l;
  }
  bool Unroll() {
    bool r = false;
    Build([&] { r = cfg->UnrollLoops(); });
    return r;
  }
  // The blocks holding a live write of t, in block-list order.
  std::vector<Block*> WritersOf(int t) {
    std::vector<Block*> out;
    for (Block* b : ListedBlocks())
      for (IRInst* i : Insts(b))
        if (Alive(i) && i->numOutputs >= 1 && i->GetOperand(0)->reg == g->Temp(t)) out.push_back(b);
    return out;
  }
};

TEST_F(LoopUnrolling, BudgetBelowOneLeavesEveryLoop) {
  RepAround(3, 1);
  compiler->retry.unrollBudget = 0;
  EXPECT_FALSE(Unroll());
  EXPECT_EQ(Loops(), 1);
}

TEST_F(LoopUnrolling, FullUnrollingByTripCount) {
  struct Case {
    int count;
    int copies;  // writes of temporary 2 left
  };
  for (Case c : {Case{3, 3}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.count);
    TearDown();
    SetUp();
    Block* before;
    RepAround(c.count, 1, &before);
    EXPECT_TRUE(Unroll());
    EXPECT_EQ(Loops(), 0);
    EXPECT_EQ(CountKind("LOOP_FOOTER") + CountKind("POST_LOOP_FOOTER"), 0);
    EXPECT_EQ(Check(false), "");
    std::vector<Block*> writers = WritersOf(2);
    ASSERT_EQ(writers.size(), static_cast<size_t>(c.copies));
    EXPECT_EQ(g->Temp(2)->defs->Count(), static_cast<uint32_t>(c.copies));
    // The copies stand in a row between the code before and after the loop,
    // out of the loop level.
    Block* b = before;
    std::vector<Block*> path;
    for (int steps = 0; b != nullptr && b != cfg->exitBlock && steps < 20; ++steps) {
      path.push_back(b);
      b = SuccessorAt(b, 0);
    }
    ASSERT_EQ(b, cfg->exitBlock);
    size_t at = 0;
    for (Block* w : writers) {
      while (at < path.size() && path[at] != w) ++at;
      ASSERT_LT(at, path.size());
      EXPECT_EQ(w->loopDepth, 0);
    }
    ASSERT_EQ(WritersOf(3).size(), 1u);
    EXPECT_GT(Position(WritersOf(3)[0]), writers.empty() ? Position(before) : Position(writers.back()));
    EXPECT_EQ(compiler->currentCfg->preSsaUnrollCount, 1);
  }
}

// What the loop's exit path and its post-loop footer compute (after
// while-to-for conversion, the last pass of a loop whose test ends its body)
// runs once, behind the copies and in front of what followed the loop.
TEST_F(LoopUnrolling, ExitPathAndPostLoopFooterCodeFollowsTheCopies) {
  for (int count : {3, 1}) {
    SCOPED_TRACE(count);
    TearDown();
    SetUp();
    LoopHeader* l;
    Block* after;
    IRInst *onExit, *onFooter, *behind;
    Build([&] {
      g->Write(1);
      l = g->Rep(count);
      g->Write(2);
      g->EndLoop();
      after = g->current();
      onExit = g->Write(4);
      onFooter = g->Write(5);
      behind = g->Write(3);
      g->EndMain();
    });
    Block* exitPath = SuccessorAt(l, 1);
    PostLoopFooter* plf = l->postLoopFooter;
    ASSERT_NE(exitPath, static_cast<Block*>(plf));
    ASSERT_EQ(SuccessorAt(plf, 0), after);
    onExit->DListNode::Remove();
    exitPath->Append(*onExit);
    onFooter->DListNode::Remove();
    plf->Append(*onFooter);
    EXPECT_TRUE(Unroll());
    EXPECT_EQ(Loops(), 0);
    EXPECT_EQ(WritersOf(2).size(), static_cast<size_t>(count));
    ASSERT_TRUE(Alive(onExit));
    ASSERT_TRUE(Alive(onFooter));
    EXPECT_EQ(onExit->block, after);
    EXPECT_EQ(onFooter->block, after);
    EXPECT_EQ(Insts(after), (std::vector<IRInst*>{onExit, onFooter, behind}));
    EXPECT_GT(Position(after), Position(WritersOf(2).back()));
    EXPECT_EQ(Check(false), "");
  }
}

// A REP loop of zero trips in SSA form between a value entering it and a
// block after it, with a header phi of the entering value and the loop's.
struct ZeroTripLoop : LoopUnrolling {
  void Make() {
    entering = New(OpTables::IrMovFloat);
    inLoop = New(OpTables::IrMovFloat);
    Build([&] {
      before = g->current();
      before->Append(*entering);
      l = g->Rep(0);
      g->current()->Append(*inLoop);
      g->EndLoop();
      after = g->current();
      g->EndMain();
    });
    // In SSA form the loop constant is the loop start's linked definition.
    VRegInfo* k = l->loopInst->GetOperand(1)->reg;
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->defs->Count(), 1u);
    l->loopInst->GetOperand(1)->parm = (*k->defs)[0];
    cfg->flags |= kCfgSsaForm;
    phi = New(OpTables::IrPhi);
    phi->numInputs = 2;
    phi->GetOperand(1)->parm = entering;
    phi->GetOperand(2)->parm = inLoop;
    l->InsertAfterPhis(*phi);
    entering->useCount = 1;
    phi->useCount = 1;
  }
  // A move of def, appended to b.
  IRInst* Reader(IRInst* def, Block* b) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->numInputs = 1;
    m->GetOperand(1)->parm = def;
    b->Append(*m);
    return m;
  }
  LoopHeader* l = nullptr;
  Block *before = nullptr, *after = nullptr;
  IRInst *entering = nullptr, *inLoop = nullptr, *phi = nullptr;
};

// In SSA form a loop that never runs hands its readers the values from
// before the loop.
TEST_F(ZeroTripLoop, ReadersTakeTheEnteringValue) {
  Make();
  IRInst* user = Reader(phi, after);
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(user->GetParm(1), entering);
  EXPECT_FALSE(Alive(phi));
  EXPECT_FALSE(Alive(inLoop));
  EXPECT_EQ(Loops(), 0);
  EXPECT_EQ(SuccessorAt(before, 0), after);
}

// Code in the post-loop footer that is not a phi (the last pass of a
// do-while after while-to-for conversion) runs when the loop is left, also
// when it never runs: it stays, behind the loop, and reads what entered it.
TEST_F(ZeroTripLoop, PostLoopFooterCodeStays) {
  Make();
  IRInst* lastPass = Reader(phi, l->postLoopFooter);
  IRInst* user = Reader(lastPass, after);
  lastPass->useCount = 1;
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(Loops(), 0);
  ASSERT_TRUE(Alive(lastPass));
  EXPECT_EQ(user->GetParm(1), lastPass);
  EXPECT_EQ(lastPass->GetParm(1), entering);
  EXPECT_EQ(lastPass->block, after);
  EXPECT_EQ(Insts(after), (std::vector<IRInst*>{lastPass, user}));
}

TEST_F(LoopUnrolling, NestedLoopsUnrollInnerFirst) {
  Build([&] {
    g->Rep(2);
    g->Rep(3);
    g->Write(2);
    g->EndLoop();
    g->EndLoop();
    g->EndMain();
  });
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(Loops(), 0);
  EXPECT_EQ(WritersOf(2).size(), 6u);
  EXPECT_EQ(Check(false), "");
}

TEST_F(LoopUnrolling, LoopsThatStay) {
  // A loop with one break is never unrolled before SSA form.
  {
    compiler->SetOptFlag(57);
    Build([&] {
      g->Rep(3);
      g->Write(2);
      g->Break();
      g->EndLoop();
      g->EndMain();
    });
    EXPECT_FALSE(Unroll());
    EXPECT_EQ(Loops(), 1);
  }
  // A million copies of one add are refused whatever the flags.
  TearDown();
  SetUp();
  RepAround(1000000, 1);
  EXPECT_FALSE(Unroll());
  EXPECT_EQ(Loops(), 1);
  EXPECT_EQ(WritersOf(2).size(), 1u);
}

// With flags 170 and 57 a repeat loop of 16 whose full unrolling is too big
// (program above 1024) but whose 4-fold unrolling fits becomes a loop of 4
// trips holding the body four times; without 57 and 58 it stays as it is.
TEST_F(LoopUnrolling, PartialUnrollingWhenFullIsTooBig) {
  for (bool flag57 : {true, false}) {
    SCOPED_TRACE(flag57);
    TearDown();
    SetUp();
    compiler->SetOptFlag(170);
    if (flag57) compiler->SetOptFlag(57);
    // A body block of 98 writes and its markers: size 100; 16 copies add
    // 1500 entries, 4 copies 300.
    LoopHeader* l = RepAround(16, 98);
    bool r = Unroll();
    EXPECT_EQ(r, flag57);
    EXPECT_EQ(Loops(), 1);
    EXPECT_EQ(l->LoopIters(), flag57 ? 4 : 16);
    EXPECT_EQ(WritersOf(2).size(), flag57 ? 4u * 98u : 98u);
    EXPECT_EQ(Check(false), "");
  }
}

// Loops refused in SSA form: a while loop with an exit test from flag
// lowering, and loops beyond the SSA unroll limit, counted over every call.
TEST_F(LoopUnrolling, SsaFormLimits) {
  {
    compiler->SetOptFlag(58);
    LoopHeader* l;
    Build([&] {
      l = g->While();
      g->Write(2);
      g->EndLoop();
      g->EndMain();
    });
    cfg->flags |= kCfgSsaForm;
    l->exitTestBreak = new (ir) BreakBlock(l, 0, compiler);
    bool r = true;
    Build([&] { r = cfg->UnrollLoop(l); });
    EXPECT_FALSE(r);
  }
  TearDown();
  SetUp();
  LoopHeader *a, *b;
  Build([&] {
    a = g->Rep(2);
    g->Write(2);
    g->EndLoop();
    b = g->Rep(2);
    g->Write(3);
    g->EndLoop();
    g->EndMain();
  });
  for (LoopHeader* l : {a, b}) {
    VRegInfo* k = l->loopInst->GetOperand(1)->reg;
    l->loopInst->GetOperand(1)->parm = (*k->defs)[0];
  }
  cfg->flags |= kCfgSsaForm;
  compiler->unrolledLoopLimit = 1;
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(Loops(), 1);
  EXPECT_FALSE(Unroll());
  EXPECT_EQ(Loops(), 1);
  EXPECT_EQ(cfg->ssaUnrollCount, 1);
}

// Shapes the copies cannot be joined into stay loops: a continue of the
// loop itself in full mode.
TEST_F(LoopUnrolling, ShapesThatStay) {
  compiler->SetOptFlag(57);
  Build([&] {
    g->Rep(3);
    g->Write(2);
    g->If();
    g->Continue();
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  EXPECT_FALSE(Unroll());
  EXPECT_EQ(Loops(), 1);
}

// A post-loop phi for which a copy has no value ends the compile with 1.
TEST_F(LoopUnrolling, PostLoopPhiWithoutValueFails) {
  compiler->SetOptFlag(58);
  LoopHeader* l;
  Block* before;
  Build([&] {
    before = g->current();
    l = g->Rep(8);
    g->Write(2);
    g->If();
    g->Break();
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  VRegInfo* k = l->loopInst->GetOperand(1)->reg;
  l->loopInst->GetOperand(1)->parm = (*k->defs)[0];
  cfg->flags |= kCfgSsaForm;
  // Its inputs are a value from before the loop, which no copy has.
  IRInst* outside = New(OpTables::IrMovFloat);
  before->Append(*outside);
  IRInst* phi = New(OpTables::IrPhi);
  phi->numOutputs = 1;
  phi->numInputs = 2;
  phi->GetOperand(1)->parm = outside;
  phi->GetOperand(2)->parm = outside;
  l->postLoopFooter->Append(*phi);
  auto r = Run([&] { cfg->UnrollLoops(); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

// ------------------------------------------------------------ size policy

TEST_F(LoopUnrolling, TooBigLimits) {
  struct Case {
    const char* name;
    bool ssa;
    int retries;
    int budget;
    int64_t unrolled, program, body;
    bool tooBig;
  };
  const Case cases[] = {
      {"pre-SSA body 4096", false, 0, 512, 0, 0, 4096, false},
      {"pre-SSA body 4097", false, 0, 512, 0, 0, 4097, true},
      {"pre-SSA program 1024", false, 0, 512, 0, 1024, 1, false},
      {"pre-SSA program 1025", false, 0, 512, 0, 1025, 1, true},
      {"SSA body 256", true, 0, 512, 0, 0, 256, false},
      {"SSA body 257", true, 0, 512, 0, 0, 257, true},
      {"SSA program 513", true, 0, 512, 0, 513, 1, true},
      {"unrolled above the budget before a retry", false, 0, 100, 101, 10, 1, false},
      {"unrolled above the budget after a retry", false, 1, 100, 101, 10, 1, true},
      {"unrolled at the budget after a retry", false, 1, 100, 100, 10, 1, false},
      {"sizes past INT_MAX", false, 0, 512, int64_t{INT_MAX} * 8, int64_t{INT_MAX} * 8, 10, true},
  };
  LoopHeader* l = RepAround(4, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg->flags = c.ssa ? (cfg->flags | kCfgSsaForm) : (cfg->flags & ~kCfgSsaForm);
    compiler->retry.retries = c.retries;
    compiler->retry.unrollBudget = c.budget;
    EXPECT_EQ(compiler->UnrolledLoopTooBig(l, c.unrolled, c.program, c.body), c.tooBig);
  }
}

TEST_F(LoopUnrolling, IndexAddressedLoopLastIndex) {
  for (auto [count, tooBig] : {std::pair{256, false}, std::pair{300, true}}) {
    SCOPED_TRACE(count);
    TearDown();
    SetUp();
    LoopHeader* l = RepAround(count, 1);
    l->usesLoopIndex = 1;
    EXPECT_EQ(compiler->UnrolledLoopTooBig(l, 1, 1, 1), tooBig);
  }
}

// UnrollFactor against 64-bit reference arithmetic: before SSA form and
// without flags 57 and 58, a loop is refused when the body is above 4096 or
// the program after unrolling above 1024; the largest unrolled size is
// body times count.
TEST_F(LoopUnrolling, FactorMatchesReferenceArithmetic) {
  LoopHeader* l = RepAround(4, 1);
  int64_t program = 0;
  for (Block* b : ListedBlocks()) program += static_cast<int64_t>(b->insts.Length());
  const int bodies[] = {1, 7, 100, 1000, 4096, 4097, INT_MAX / 2, INT_MAX};
  const int counts[] = {2, 3, 8, 100, 1000, 65536, INT_MAX};
  for (int body : bodies) {
    for (int count : counts) {
      SCOPED_TRACE(std::to_string(body) + " x " + std::to_string(count));
      compiler->retry.largestUnrollFactor = 0;
      bool full = true;
      int got = 0;
      Build([&] { got = cfg->UnrollFactor(l, body, count, full); });
      int64_t after = program + int64_t{body} * (count - 1);
      bool tooBig = body > 4096 || after > 1024;
      EXPECT_EQ(got, tooBig ? -1 : count);
      EXPECT_TRUE(full);
      if (!tooBig) {
        int64_t size = int64_t{body} * count;
        EXPECT_EQ(compiler->retry.largestUnrollFactor, size > INT_MAX ? INT_MAX : size);
      }
    }
  }
}

TEST_F(LoopUnrolling, Flag170RecordsTheLargestUnrolledSize) {
  compiler->SetOptFlag(170);
  // A body block of 8 writes and its two markers: size 10.
  RepAround(8, 8);
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(compiler->retry.largestUnrollFactor, 80);
  EXPECT_EQ(WritersOf(2).size(), 64u);
}

TEST_F(LoopUnrolling, IterationNumbers) {
  struct Case {
    int value, count, start, step;
    bool is;
  };
  const Case cases[] = {
      {4, 3, 0, 2, true},          // pass 2
      {6, 3, 0, 2, false},         // pass 3 of 3
      {3, 3, 0, 2, false},         // between passes
      {-2, 3, 0, -1, true},        // counting down
      {10, 5, 10, 0, true},        // a step of 0 stays at the start
      {INT_MIN + 1, 3, INT_MAX, 2, false},  // the distance does not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IsLoopIterationNum(c.value, c.count, c.start, c.step), c.is);
  }
}

}  // namespace
}  // namespace cfgopt
