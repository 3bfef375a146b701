// The structural walks over one graph holding an if with a loop in its else
// side, an if nested in the loop, the end of an inlined body and a trailing
// if; and landing pads.
#include <functional>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct CfgQueries : CfgOptFixture {
  // main: A; if H1 { T1 } else { E1: loop L { LB: if H2 { T2 } else { E2 }
  // F2 N2 } LF PL NL } F1 N1; end of inlined function 7; N3; if H3 {} F3 N4;
  // exit.
  void SetUp() override {
    CfgOptFixture::SetUp();
    Build([this] {
      A = g->current();
      g->Write(10);
      H1 = g->If();
      T1 = g->current();
      g->Write(11);
      g->Else();
      E1 = g->current();
      L = g->Loop();
      LB = g->current();
      H2 = g->If();
      T2 = g->current();
      g->Else();
      E2 = g->current();
      g->Write(12);
      F2 = g->EndIf();
      N2 = g->current();
      g->Write(13);
      PL = g->EndLoop();
      NL = g->current();
      F1 = g->EndIf();
      N1 = g->current();
      IFE = g->EndInlined(7);
      N3 = g->current();
      H3 = g->If();
      F3 = g->EndIf();
      N4 = g->current();
      g->EndMain();
    });
    loose = AddBlock();
    ASSERT_EQ(Check(false), "");
  }
  Block *A, *T1, *E1, *LB, *T2, *E2, *N2, *NL, *N1, *N3, *N4, *loose;
  IfHeader *H1, *H2, *H3;
  IfFooter *F2, *F1, *F3;
  LoopHeader* L;
  PostLoopFooter* PL;
  InlineFuncEndBlock* IFE;
};

TEST_F(CfgQueries, WalksAnswerByTheShapeOfTheGraph) {
  struct Case {
    const char* what;
    std::function<Block*(bool*)> query;
    Block* expected;
    int out;  // the side flag, where the query has one (0 or 1); -1 none
  };
  auto end = [](bool mode, int id, Block* start) {
    return [=](bool* out) { return FindNextEnd(mode, id, start, out); };
  };
  auto enclosing = [](Block* b) {
    return [=](bool* out) -> Block* { return FindEnclosingIfHeaderAndPath(b, out); };
  };
  const Case cases[] = {
      {"a path that starts on a footer ends there", end(false, 0, F1), F1, 1},
      {"from the else side the footer is reached from elsewhere", end(false, 0, E2), F2, 0},
      {"from the then side", end(false, 0, T2), F2, 1},
      {"a nested if is stepped over up to the loop footer", end(false, 0, LB), L->loopFooter, 1},
      {"mode false stops at the end of the walked function", end(false, 7, N1), IFE, 1},
      {"mode false passes the end of another function", end(false, 5, N1), exit, 1},
      {"mode true passes every function end", end(true, 7, N1), exit, 1},
      {"a missing first successor ends the walk with null", end(false, 0, loose), nullptr, 1},
      {"path dominator with -1 inside a loop: in front of the loop",
       [this](bool*) { return FindPathDominator(-1, N2); }, E1, -1},
      {"path dominator of a function: in front of the outermost construct",
       [this](bool*) { return FindPathDominator(7, N2); }, A, -1},
      {"path dominator of a start inside no construct: its first predecessor",
       [this](bool*) { return FindPathDominator(0, N3); }, IFE, -1},
      {"the if around a loop in an else side, side false", enclosing(N2), H1, 0},
      {"the if of a then side", enclosing(T2), H2, 1},
      {"a loop header's if is looked for outside the loop", enclosing(L), H1, 0},
      {"no if around a block of the main program", enclosing(N1), nullptr, 0},
      {"enclosing if without a side", [this](bool*) { return FindEnclosingIfHeader(E2); }, H2, -1},
      {"the loop around a block after a nested if", [this](bool*) { return FindEnclosingLoopHeader(N2); }, L,
       -1},
      {"a loop footer's own loop", [this](bool*) { return FindEnclosingLoopHeader(L->loopFooter); }, L, -1},
      {"no loop around a loop header at top level", [this](bool*) { return FindEnclosingLoopHeader(L); },
       nullptr, -1},
      {"no loop around the main program", [this](bool*) { return FindEnclosingLoopHeader(N1); }, nullptr, -1},
      {"the dominating header of the block after a nested if is the loop",
       [this](bool*) { return cfg->FindDominatingHeaderOrEntry(N2); }, L, -1},
      {"after a loop, the if around it", [this](bool*) { return cfg->FindDominatingHeaderOrEntry(NL); }, H1, -1},
      {"a loop footer: the header that dominates its loop",
       [this](bool*) { return cfg->FindDominatingHeaderOrEntry(L->loopFooter); }, H1, -1},
      {"at top level, the entry block", [this](bool*) { return cfg->FindDominatingHeaderOrEntry(N4); }, entry,
       -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    bool out = k.out != 1;  // the opposite of the answer expected
    Block* got = nullptr;
    ASSERT_FALSE(Run([&] { got = k.query(&out); }).jumped);
    EXPECT_EQ(got, k.expected);
    if (k.out >= 0) {
      EXPECT_EQ(out, k.out == 1);
    }
  }
  // The block from which an end is entered: a stepped-over if counts as its
  // footer; a start that is an end is its own.
  Block* last = nullptr;
  EXPECT_EQ(FindNextEndWithPred(false, 0, LB, &last), L->loopFooter);
  EXPECT_EQ(last, N2);
  EXPECT_EQ(FindNextEndWithPred(false, 0, H3, &last), exit);
  EXPECT_EQ(last, N4);
  EXPECT_EQ(FindNextEndWithPred(false, 0, PL, &last), PL);
  EXPECT_EQ(last, PL);
}

TEST_F(CfgQueries, DominatingHeaderWalkThatRunsOutFailsWith1) {
  struct Case {
    const char* what;
    std::function<void()> cut;
    Block* start;
  };
  const Case cases[] = {
      {"a block without predecessors", [this] { Block::RemovePredAndSuccEdge(F2, N2); }, N2},
      {"a loop without an entry predecessor", [this] { Block::RemovePredAndSuccEdge(E1, L); }, NL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.cut();
    compiler->retry.retryRequested = 1;
    auto r = Run([&] { cfg->FindDominatingHeaderOrEntry(k.start); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultInternal);
    EXPECT_EQ(compiler->retry.retryRequested, 0);
  }
}

TEST_F(CfgQueries, LandingPadIsReusedOnlyWhenEmptyAndPlain) {
  // PL is followed by the empty NL, F2 by N2 and F3 by N4 (both holding a
  // write), N3 by the if header H3.
  struct Case {
    const char* what;
    Block* b;
    bool reused;
  };
  Build([this] { g->Write(20); });  // N4 is no longer empty
  const Case cases[] = {
      {"an empty plain successor", PL, true},
      {"a plain successor holding an instruction", F2, false},
      {"a plain successor holding an instruction (end of main)", F3, false},
      {"an if header", N3, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Block* s = SuccessorAt(k.b, 0);
    int slot = s->WhichPredecessor(k.b);
    uint32_t before = cfg->CountBlocks();
    Block* pad = nullptr;
    ASSERT_FALSE(Run([&] { pad = cfg->CheckOrInsertLandingPadBlock(k.b); }).jumped);
    if (k.reused) {
      EXPECT_EQ(pad, s);
      EXPECT_EQ(cfg->CountBlocks(), before);
      continue;
    }
    EXPECT_NE(pad, s);
    EXPECT_EQ(cfg->CountBlocks(), before + 1);
    EXPECT_STREQ(pad->TypeName(), "SIMPLE");
    EXPECT_EQ(Insts(pad).size(), 0u);
    EXPECT_EQ(pad->loopDepth, k.b->loopDepth);
    EXPECT_EQ(Position(pad), Position(k.b) + 1);
    EXPECT_EQ(SuccessorAt(k.b, 0), pad);
    EXPECT_EQ(List(pad->successors), std::vector<Block*>{s});
    EXPECT_EQ(PredecessorAt(s, slot), pad);
    EXPECT_EQ(s->WhichPredecessor(k.b), -1);
  }
  EXPECT_EQ(Check(false), "");
}

}  // namespace
}  // namespace cfgopt
