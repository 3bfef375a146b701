// Selective inlining over call graphs built as the IL translation builds
// them: the main program up to the exit block, subroutine bodies behind it.
#include <functional>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct SelectiveInlining : CfgOptFixture {
  // Subroutine bodies, in the given order behind the exit block; body(i)
  // builds the body of subs[i].
  void Bodies(const std::vector<SubrEntryBlock*>& subs, const std::function<void(size_t)>& body) {
    Build([&] {
      for (size_t i = 0; i < subs.size(); ++i) {
        g->BeginSubroutine(subs[i]);
        body(i);
        g->EndSubroutine(subs[i]);
      }
    });
  }
  vxtest::JumpResult Inline() { return Run([this] { cfg->SelectiveInlining(); }); }
  // The subroutines in block-list order behind the exit block.
  std::vector<Block*> LaidOut() {
    std::vector<Block*> out;
    for (Block* b : ListedBlocks())
      if (b->IsSubrEntry()) out.push_back(b);
    return out;
  }
};

TEST_F(SelectiveInlining, WithoutSubroutinesNothingChanges) {
  Build([this] {
    g->Write(1);
    g->EndMain();
  });
  uint32_t blocks = cfg->CountBlocks();
  ASSERT_FALSE(Inline().jumped);
  EXPECT_EQ(cfg->CountBlocks(), blocks);
}

TEST_F(SelectiveInlining, SingleCallSiteIsInlinedAtTheCallsDepth) {
  // main: loop { call f (count 3) }; call g. f: write; call g; loop { write }.
  SubrEntryBlock *f, *gs;
  CallBlock *callF, *callG;
  LoopHeader* outer;
  Build([&] {
    f = g->Subroutine(1);
    gs = g->Subroutine(2);
    outer = g->Loop();
    callF = g->Call(f);
    callF->callCount = 3;
    g->EndLoop();
    g->Call(gs);
    g->EndMain();
  });
  IRInst *first, *inner;
  LoopHeader* fLoop;
  Bodies({f, gs}, [&](size_t i) {
    if (i == 0) {
      first = g->Write(2);
      callG = g->Call(gs);
      fLoop = g->Loop();
      inner = g->Write(3);
      g->EndLoop();
    } else {
      g->Write(4);
    }
  });
  ASSERT_EQ(Check(false), "");
  ASSERT_FALSE(Inline().jumped);
  // f is gone: its call, entry and exit; g, called twice, stays.
  EXPECT_FALSE(Listed(callF));
  EXPECT_FALSE(Listed(f));
  EXPECT_EQ(LaidOut(), std::vector<Block*>{gs});
  EXPECT_EQ(CountKind("SUBR_EXIT"), 1);
  EXPECT_EQ(CountKind("CALL_BLOCK"), 2);
  EXPECT_EQ(cfg->subroutineEntries->Count(), 1u);
  // f's body lies in the main program's loop, one level deeper than before.
  EXPECT_EQ(FindEnclosingLoopHeader(first->block), outer);
  EXPECT_EQ(first->block->loopDepth, 1);
  EXPECT_EQ(fLoop->loopDepth, 1);
  EXPECT_EQ(inner->block->loopDepth, 2);
  EXPECT_EQ(FindEnclosingLoopHeader(fLoop), outer);
  EXPECT_LT(Position(first->block), Position(exit));
  // The call that moved with the body carries the inlined call's count.
  EXPECT_TRUE(Listed(callG));
  EXPECT_EQ(callG->callCount, 4);
  EXPECT_EQ(gs->callers->Count(), 2u);
  EXPECT_EQ(Check(false), "");
}

TEST_F(SelectiveInlining, SubroutinesWithTwoCallSitesStayInCallersFirstOrder) {
  // main calls a twice, a calls b twice, b calls c twice; the bodies lie in
  // the order c, b, a.
  SubrEntryBlock *a, *b, *c;
  Build([&] {
    a = g->Subroutine(1);
    b = g->Subroutine(2);
    c = g->Subroutine(3);
    g->Call(a);
    g->Call(a);
    g->EndMain();
  });
  Bodies({c, b, a}, [&](size_t i) {
    SubrEntryBlock* callee = i == 1 ? c : i == 2 ? b : nullptr;
    g->Write(static_cast<int>(i));
    if (callee != nullptr) {
      g->Call(callee);
      g->Call(callee);
    }
  });
  ASSERT_FALSE(Inline().jumped);
  EXPECT_EQ(LaidOut(), (std::vector<Block*>{a, b, c}));
  // The chain follows the block list: exit -> a ... a's exit -> b ...
  EXPECT_EQ(List(exit->successors), std::vector<Block*>{a});
  EXPECT_EQ(List(a->exitBlock->successors), std::vector<Block*>{b});
  EXPECT_EQ(List(b->exitBlock->successors), std::vector<Block*>{c});
  EXPECT_EQ(c->exitBlock->NumSuccessors(), 0u);
  // Each body lies between its entry and exit.
  for (SubrEntryBlock* e : {a, b, c}) {
    EXPECT_LT(Position(e), Position(e->exitBlock));
    EXPECT_EQ(Position(SuccessorAt(e, 0)), Position(e) + 1);
  }
  EXPECT_EQ(Position(a), Position(exit) + 1);
  EXPECT_EQ(a->subrIndex, 0);  // its place in the subroutine list
  EXPECT_EQ(c->subrIndex, 2);
  EXPECT_EQ(Check(false), "");
}

TEST_F(SelectiveInlining, DeadSubroutineGoesWithWhatOnlyItCalls) {
  // main calls g once; d, which nothing calls, calls g and h.
  SubrEntryBlock *gs, *d, *h;
  IRInst *inD, *inH;
  Build([&] {
    gs = g->Subroutine(1);
    d = g->Subroutine(2);
    h = g->Subroutine(3);
    g->Call(gs);
    g->EndMain();
  });
  Bodies({gs, d, h}, [&](size_t i) {
    if (i == 0) g->Write(1);
    if (i == 1) {
      inD = g->Copy(20, 1);
      g->Call(gs);
      g->Call(h);
    }
    if (i == 2) inH = g->Copy(21, 1);
  });
  ASSERT_EQ(gs->callers->Count(), 2u);
  VRegInfo* read = inD->GetOperand(1)->reg;
  ASSERT_TRUE(Holds(read->uses, inD));
  ASSERT_FALSE(Inline().jumped);
  // d and h are gone; g, left with one call, is inlined.
  EXPECT_EQ(CountKind("SUBR_ENTRY"), 0);
  EXPECT_EQ(CountKind("SUBR_EXIT"), 0);
  EXPECT_EQ(CountKind("CALL_BLOCK"), 0);
  EXPECT_EQ(cfg->subroutineEntries->Count(), 0u);
  EXPECT_EQ(exit->NumSuccessors(), 0u);
  // The deleted bodies' instructions read and write no register any more.
  EXPECT_FALSE(Holds(read->uses, inD));
  EXPECT_FALSE(Holds(read->uses, inH));
  EXPECT_FALSE(Holds(inD->operands[0].reg->defs, inD));
  EXPECT_EQ(inD->flags & kInstAlive, 0u);
  EXPECT_EQ(Check(false), "");
}

TEST_F(SelectiveInlining, CallChainsUpTo32DeepAreInlinedDeeperOnesFail) {
  for (int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    std::vector<SubrEntryBlock*> subs;
    Build([&] {
      g->Start();
      for (int i = 0; i < depth; ++i) subs.push_back(g->Subroutine(i + 1));
      g->Call(subs[0]);
      g->EndMain();
    });
    Bodies(subs, [&](size_t i) {
      g->Write(static_cast<int>(i));
      if (i + 1 < subs.size()) g->Call(subs[i + 1]);
    });
    compiler->retry.retryRequested = 1;
    auto r = Inline();
    if (depth == 32) {
      ASSERT_FALSE(r.jumped);
      EXPECT_EQ(CountKind("SUBR_ENTRY"), 0);
      EXPECT_EQ(CountKind("CALL_BLOCK"), 0);
      EXPECT_EQ(static_cast<int>(InstsOf(OpTables::IrMovFloat).size()), 32);
      EXPECT_EQ(Check(false), "");
    } else {
      // The 33rd call cannot be made and must not be dropped: the program
      // is refused by the call-depth limit, as when the IL reader inlines.
      EXPECT_TRUE(r.jumped);
      EXPECT_EQ(r.code, kResultILRejected);
      EXPECT_STREQ(compiler->resultDetail, "calls nested deeper than 32");
      EXPECT_EQ(compiler->retry.retryRequested, 0);
    }
  }
}

TEST_F(SelectiveInlining, LiveCallCycleFailsDeadOneStays) {
  struct Case {
    const char* what;
    bool live;
  };
  for (Case k : {Case{"f calls itself and main calls f", true}, Case{"h and k call each other only", false}}) {
    SCOPED_TRACE(k.what);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    SubrEntryBlock *f, *h, *kk;
    Build([&] {
      g->Start();
      f = g->Subroutine(1);
      h = g->Subroutine(2);
      kk = g->Subroutine(3);
      if (k.live) g->Call(f);
      g->EndMain();
    });
    Bodies({f, h, kk}, [&](size_t i) {
      if (i == 0 && k.live) g->Call(f);
      if (i == 1) g->Call(kk);
      if (i == 2) g->Call(h);
    });
    uint32_t blocks = cfg->CountBlocks();
    auto r = Inline();
    if (k.live) {
      EXPECT_TRUE(r.jumped);
      EXPECT_EQ(r.code, kResultInternal);
      continue;
    }
    ASSERT_FALSE(r.jumped);
    // f, called by nothing, is deleted; the cycle stays as it was.
    EXPECT_FALSE(Listed(f));
    EXPECT_EQ(LaidOut(), (std::vector<Block*>{h, kk}));
    EXPECT_EQ(h->callers->Count(), 1u);
    EXPECT_EQ(kk->callers->Count(), 1u);
    EXPECT_LT(cfg->CountBlocks(), blocks);
    EXPECT_EQ(Check(false), "");
  }
}

}  // namespace
}  // namespace cfgopt
