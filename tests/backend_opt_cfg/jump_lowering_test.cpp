// The lowering of return, break and continue on graphs built as the IL
// translation builds them.
#include <algorithm>
#include <functional>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct JumpLowering : CfgOptFixture {
  // The flag a lowered jump sets: the destination of the move that took its
  // place, the last instruction of its block.
  int FlagSetIn(Block* b) {
    IRInst* set = Last(b);
    EXPECT_NE(set, nullptr);
    if (set == nullptr) return 0;
    EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(OpTables::IrMovFloat));
    return TempOf(set, 0);
  }
  // The move that clears flag t from the false constant.
  IRInst* ClearOf(int t) {
    for (IRInst* i : InstsOf(OpTables::IrMovFloat)) {
      if (TempOf(i, 0) == t && i->GetOperand(1)->reg == falseReg) return i;
    }
    return nullptr;
  }
  // The two constants at the end of the entry block.
  void ExpectConstantsEndTheEntryBlock() {
    std::vector<IRInst*> e = Insts(entry);
    ASSERT_GE(e.size(), 2u);
    IRInst* f = e[e.size() - 2];
    IRInst* t = e[e.size() - 1];
    EXPECT_EQ(LiteralOf(f), 0.0f);
    EXPECT_EQ(LiteralOf(t), 1.0f);
    falseReg = f->operands[0].reg;
  }
  int Count(OpTables::Op op) { return static_cast<int>(InstsOf(op).size()); }
  // The exit test at the top of l's body: the if after l's first block.
  IfHeader* ExitTestOf(LoopHeader* l) {
    Block* s = SuccessorAt(l, 0);
    Block* h = s != nullptr ? SuccessorAt(s, 0) : nullptr;
    return h != nullptr && h->IsIfHeader() ? static_cast<IfHeader*>(h) : nullptr;
  }
  VRegInfo* falseReg = nullptr;
};

TEST_F(JumpLowering, WithoutJumpsNothingChanges) {
  Build([this] {
    g->Write(1);
    g->Loop();
    g->If();
    g->Write(2);
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  uint32_t blocks = cfg->CountBlocks();
  int32_t insts = cfg->NumInstructions();
  int32_t temps = compiler->internalTempCounter;
  Build([this] {
    cfg->ProcessCRet();
    cfg->ProcessContinueBlock();
    cfg->ProcessBreakBlock();
  });
  EXPECT_EQ(cfg->CountBlocks(), blocks);
  EXPECT_EQ(cfg->NumInstructions(), insts);
  EXPECT_EQ(compiler->internalTempCounter, temps);
  // Lists that the translation never made are empty too.
  cfg->returnBlocks = nullptr;
  cfg->breakBlocks = nullptr;
  cfg->continueBlocks = nullptr;
  Build([this] {
    cfg->ProcessCRet();
    cfg->ProcessContinueBlock();
    cfg->ProcessBreakBlock();
  });
  EXPECT_EQ(cfg->NumInstructions(), insts);
}

TEST_F(JumpLowering, ReturnInAnIfInsideALoopLeavesTheLoopAndSkipsTheRest) {
  IRInst *before, *top, *inIf, *rest, *after;
  LoopHeader* l;
  Block* retBlock;
  Build([&] {
    before = g->Write(1);
    l = g->Loop();
    top = g->Write(2);
    g->If();
    inIf = g->Write(3);
    retBlock = g->current();
    g->Return(0);
    g->EndIf();
    rest = g->Write(4);
    g->EndLoop();
    after = g->Write(5);
    g->EndMain();
  });
  Build([this] { cfg->ProcessCRet(); });
  ExpectConstantsEndTheEntryBlock();
  EXPECT_EQ(Count(OpTables::IrDynamicReturn), 0);
  int t = FlagSetIn(retBlock);
  IRInst* clear = ClearOf(t);
  ASSERT_NE(clear, nullptr);
  // Cleared in front of the loop.
  EXPECT_EQ(clear->block, LoopEntryPredecessor(l));
  EXPECT_EQ(clear->block, before->block);
  // Guarded: the rest of the body and what follows the loop.
  EXPECT_EQ(GuardsOf(rest->block), std::vector<int>{t});
  EXPECT_EQ(GuardsOf(after->block), std::vector<int>{t});
  EXPECT_EQ(GuardsOf(top->block), std::vector<int>{});
  EXPECT_EQ(GuardsOf(inIf->block), std::vector<int>{});
  // The body starts with the exit test: its else side breaks.
  IfHeader* test = ExitTestOf(l);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(TempOf(test->condition, 1), t);
  EXPECT_EQ(test->condition->opInfo->opcode, static_cast<uint32_t>(OpTables::IrCmp1D));
  EXPECT_EQ(GetRelOp(test->condition), OpTables::RelOpIntEqual);
  ASSERT_NE(l->exitTestBreak, nullptr);
  EXPECT_EQ(test->elseBlock->GetSuccessor(0), l->exitTestBreak);
  EXPECT_EQ(l->exitTestBreak->GetSuccessor(0), l->postLoopFooter);
  EXPECT_EQ(l->exitTestBreak->loop, l);
  EXPECT_EQ(l->breakCount, 1);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, ReturnFromAnInlinedFunctionGuardsOnlyUpToItsEnd) {
  IRInst *inside, *outside;
  Block* retBlock;
  Build([&] {
    g->Write(1);
    g->If();
    retBlock = g->current();
    g->Return(3);
    g->EndIf();
    inside = g->Write(2);
    g->EndInlined(3);
    outside = g->Write(4);
    g->EndMain();
  });
  Build([this] { cfg->ProcessCRet(); });
  int t = FlagSetIn(retBlock);
  EXPECT_EQ(GuardsOf(inside->block), std::vector<int>{t});
  EXPECT_EQ(GuardsOf(outside->block), std::vector<int>{});
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, FlagsLeavingOneLoopShareOneExitTest) {
  for (int returns : {2, 3}) {
    SCOPED_TRACE(returns);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    LoopHeader* l;
    Build([&] {
      g->Start();
      l = g->Loop();
      for (int i = 0; i < returns; ++i) {
        g->If();
        g->Return(0);
        g->EndIf();
        g->Write(10 + i);
      }
      g->EndLoop();
      g->EndMain();
    });
    int addsBefore = Count(OpTables::IrAddFloat);
    Build([this] { cfg->ProcessCRet(); });
    // One test, one break; one move starts the sum, one add per further flag.
    EXPECT_EQ(l->breakCount, 1);
    EXPECT_EQ(CountKind("BREAK"), 1);
    ASSERT_NE(l->combiningMove, nullptr);
    EXPECT_EQ(Count(OpTables::IrAddFloat) - addsBefore, returns - 1);
    IfHeader* test = ExitTestOf(l);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(TempOf(test->condition, 1), l->exitFlagTemp);
    // The sum is made in the block in front of the test: the move first.
    Block* m = SuccessorAt(l, 0);
    std::vector<IRInst*> insts = Insts(m);
    ASSERT_EQ(insts.size(), static_cast<size_t>(returns));
    EXPECT_EQ(insts[0], l->combiningMove);
    for (int i = 1; i < returns; ++i) {
      EXPECT_EQ(insts[i]->opInfo->opcode, static_cast<uint32_t>(OpTables::IrAddFloat));
      EXPECT_EQ(TempOf(insts[i], 0), l->exitFlagTemp);
      EXPECT_EQ(TempOf(insts[i], 1), l->exitFlagTemp);
    }
    // The move copies the flag the test read first; the adds bring in the
    // others, each once.
    std::vector<int> flags = {TempOf(l->combiningMove, 1)};
    for (int i = 1; i < returns; ++i) flags.push_back(TempOf(insts[i], 2));
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(std::unique(flags.begin(), flags.end()), flags.end());
    EXPECT_EQ(Check(true), "");
  }
}

TEST_F(JumpLowering, FlagTestFollowsTheClosedConditionAndTheTarget) {
  struct Case {
    OpTables::RelOp closed;
    bool twoOperandTest;
    OpTables::Op test;
    OpTables::RelOp relation;
  };
  const Case cases[] = {
      {OpTables::RelOpIntNotEqual, false, OpTables::IrCmp1D, OpTables::RelOpIntEqual},
      {OpTables::RelOpIntEqual, false, OpTables::IrCmp1D, OpTables::RelOpIntEqual},
      {OpTables::RelOpGreater, false, OpTables::IrCmp1D, OpTables::RelOpEqual},
      {OpTables::RelOpIntNotEqual, true, OpTables::IrCmp2, OpTables::RelOpEqual},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.closed) * 10 + k.twoOperandTest);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    // A Zentho with the two-operand flag test, or without.
    cfgtest::NumberingTarget* target = Numbering();
    target->featureBits = k.twoOperandTest ? (realTarget->featureBits | (1u << 28)) : realTarget->featureBits;
    g.emplace(cfg);
    IRInst* rest;
    Build([&] {
      g->Start();
      g->If(g->Test(1, k.closed));
      g->Return(0);
      g->EndIf();
      rest = g->Write(2);
      g->EndMain();
    });
    Build([this] { cfg->ProcessCRet(); });
    bool side = false;
    IfHeader* guard = FindEnclosingIfHeaderAndPath(rest->block, &side);
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(side);
    IRInst* c = guard->condition;
    EXPECT_EQ(c->opInfo->opcode, static_cast<uint32_t>(k.test));
    EXPECT_EQ(GetRelOp(c), k.relation);
    EXPECT_EQ(c->GetOperand(1)->swizzle.Value(), 0u);  // channel x of the flag
    if (k.test == OpTables::IrCmp2) {
      // Against a literal 0.0 in every channel.
      auto* zero = static_cast<FixedValue*>(c->GetOperand(2)->reg);
      ASSERT_NE(zero, nullptr);
      for (int ch = 0; ch < 4; ++ch) {
        Konst v = GetKonst(zero->loadInst, c->GetOperand(2)->swizzle[ch]);
        EXPECT_EQ(v.kind, kKonstFloat);
        EXPECT_EQ(v.value, 0u);
      }
    }
    // Every condition is a root, and the test reads the flag register.
    EXPECT_TRUE(Holds(cfg->rootSet, c));
    EXPECT_TRUE(Holds(c->GetOperand(1)->reg->uses, c));
    compiler->target = realTarget;
  }
}

TEST_F(JumpLowering, IfWhoseSidesBothBreakGetsOneSharedBreak) {
  compiler->SetOptFlag(56);
  LoopHeader* l;
  IfHeader* h;
  Build([&] {
    g->Write(1);
    l = g->Loop();
    g->Write(2);
    h = g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    g->Write(3);  // reached by nothing
    g->EndLoop();
    g->EndMain();
  });
  ASSERT_EQ(cfg->breakBlocks->Count(), 2u);
  ASSERT_EQ(l->breakCount, 2);
  Build([this] { cfg->ProcessBreakBlock(); });
  EXPECT_EQ(l->breakCount, 1);
  EXPECT_EQ(CountKind("BREAK"), 1);
  EXPECT_EQ(cfg->breakBlocks->Count(), 0u);
  // Both sides lead into the footer; below it the one break leaves the loop.
  IfFooter* f = h->footer;
  EXPECT_EQ(f->NumPredecessors(), 2u);
  Block* below = SuccessorAt(f, 0);
  while (below != nullptr && below->IsSimple()) below = SuccessorAt(below, 0);
  ASSERT_NE(below, nullptr);
  ASSERT_TRUE(below->IsBreak());
  EXPECT_EQ(List(below->successors), std::vector<Block*>{l->postLoopFooter});
  EXPECT_EQ(static_cast<BreakBlock*>(below)->level, 0);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BreakInsideAnIfLeavesThroughTheExitTest) {
  compiler->SetOptFlag(56);
  LoopHeader* l;
  IRInst *rest, *after;
  Block* breakSide;
  BreakBlock* k;
  Build([&] {
    g->Write(1);
    l = g->Loop();
    g->If();
    g->Write(2);
    breakSide = g->current();
    k = g->Break();
    g->EndIf();
    rest = g->Write(3);
    g->EndLoop();
    after = g->Write(4);
    g->EndMain();
  });
  // The translation takes a loop's only break off the list (loop
  // simplification handles that shape); it is listed here to be lowered.
  ASSERT_EQ(cfg->breakBlocks->Count(), 0u);
  cfg->breakBlocks->Append(k);
  Build([this] { cfg->ProcessBreakBlock(); });
  int t = FlagSetIn(breakSide);
  IRInst* clear = nullptr;
  for (IRInst* i : InstsOf(OpTables::IrMovFloat))
    if (TempOf(i, 0) == t && i != Last(breakSide)) clear = i;
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->block, LoopEntryPredecessor(l));
  EXPECT_EQ(GuardsOf(rest->block), std::vector<int>{t});
  // The loop is left through the exit test; what follows it runs.
  EXPECT_EQ(GuardsOf(after->block), std::vector<int>{});
  ASSERT_NE(ExitTestOf(l), nullptr);
  EXPECT_EQ(TempOf(ExitTestOf(l)->condition, 1), t);
  // One break lowered, one made for the test.
  EXPECT_EQ(l->breakCount, 1);
  EXPECT_EQ(CountKind("BREAK"), 1);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, ContinueFlagIsClearedInTheBodysFirstBlock) {
  compiler->SetOptFlag(56);
  LoopHeader* l;
  IRInst *first, *rest;
  Block* side;
  Build([&] {
    l = g->Loop();
    first = g->Write(1);
    g->If();
    side = g->current();
    g->Continue();
    g->EndIf();
    rest = g->Write(2);
    g->EndLoop();
    g->EndMain();
  });
  ASSERT_EQ(l->continueCount, 1);
  Build([this] { cfg->ProcessContinueBlock(); });
  int t = FlagSetIn(side);
  IRInst* clear = Last(first->block);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(TempOf(clear, 0), t);
  EXPECT_EQ(first->block, SuccessorAt(l, 0));
  EXPECT_EQ(GuardsOf(rest->block), std::vector<int>{t});
  // A continue does not leave the loop: no exit test.
  EXPECT_EQ(l->exitTestBreak, nullptr);
  EXPECT_EQ(l->breakCount, 0);
  EXPECT_EQ(l->continueCount, 0);
  EXPECT_EQ(CountKind("CONTINUE"), 0);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BreakOutOfASwitchIsClearedInItsArm) {
  IfHeader* arm;
  IRInst *inArm, *afterArm;
  Build([&] {
    arm = g->If();
    arm->RecordAsSwitch(nullptr);
    g->If();
    g->Return(-1, true);
    g->EndIf();
    inArm = g->Write(2);
    g->EndIf();
    afterArm = g->Write(3);
    g->EndMain();
  });
  Build([this] { cfg->ProcessCRet(); });
  ASSERT_EQ(GuardsOf(inArm->block).size(), 1u);
  int t = GuardsOf(inArm->block)[0];
  EXPECT_EQ(GuardsOf(afterArm->block), std::vector<int>{});
  // Cleared at the end of the arm's then block, in front of the inner if.
  IRInst* clear = Last(arm->thenBlock);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(TempOf(clear, 0), t);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BrokenStructuresFailWith1) {
  struct Case {
    const char* what;
    std::function<void()> build;
    std::function<void()> pass;
  };
  const Case cases[] = {
      {"a switch break outside any switch",
       [this] {
         g->If();
         g->Return(-1, true);
         g->EndIf();
         g->EndMain();
       },
       [this] { cfg->ProcessCRet(); }},
      {"a listed continue that no if encloses",
       [this] {
         g->Loop();
         cfg->continueBlocks->Append(g->Continue());
         g->EndLoop();
         g->EndMain();
       },
       [this] { cfg->ProcessContinueBlock(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] {
      g->Start();
      k.build();
    });
    auto r = Run(k.pass);
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultInternal);
  }
}

TEST_F(JumpLowering, ReturnInALoopWhoseBodyEndsInBreaksOnBothSides) {
  // for (...) { if (a) return; x; if (b) break; else break; } y: the path
  // behind the return never reaches the loop footer; the flag still leaves
  // the loop through the footer and the exit test.
  LoopHeader* l;
  IRInst *x, *y;
  Block* retBlock;
  Build([&] {
    g->Write(1);
    l = g->Loop();
    g->If();
    retBlock = g->current();
    g->Return(0);
    g->EndIf();
    x = g->Write(2);
    g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    g->EndLoop();
    y = g->Write(3);
    g->EndMain();
  });
  ASSERT_EQ(l->loopFooter->NumSuccessors(), 0u);  // nothing reached the footer
  Build([this] { cfg->ProcessCRet(); });
  ExpectConstantsEndTheEntryBlock();
  int t = FlagSetIn(retBlock);
  IRInst* clear = ClearOf(t);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->block, LoopEntryPredecessor(l));
  EXPECT_EQ(GuardsOf(x->block), std::vector<int>{t});
  EXPECT_EQ(GuardsOf(y->block), std::vector<int>{t});
  ASSERT_NE(ExitTestOf(l), nullptr);
  EXPECT_EQ(TempOf(ExitTestOf(l)->condition, 1), t);
  EXPECT_EQ(List(l->loopFooter->successors), std::vector<Block*>{l});
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BreakWhosePathMeetsAnIfWhoseSidesBothBreak) {
  // for (...) { if (a) break; else { if (b) { if (c) break; else break; } break; } }
  compiler->SetOptFlag(56);
  LoopHeader* l;
  IfHeader* a;
  Build([&] {
    l = g->Loop();
    a = g->If();
    g->Break();
    g->Else();
    g->If();
    g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    g->EndIf();
    g->Break();
    g->EndIf();
    g->EndLoop();
    g->Write(1);
    g->EndMain();
  });
  ASSERT_EQ(cfg->breakBlocks->Count(), 4u);
  Build([this] { cfg->ProcessBreakBlock(); });
  EXPECT_EQ(cfg->breakBlocks->Count(), 0u);
  // Both sides of the outer if still leave the loop: below its footer one
  // break is shared by them.
  Block* below = SuccessorAt(a->footer, 0);
  while (below != nullptr && below->IsSimple()) below = SuccessorAt(below, 0);
  ASSERT_NE(below, nullptr);
  EXPECT_TRUE(below->IsBreak());
  EXPECT_EQ(a->footer->NumPredecessors(), 2u);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BreakStaysABreakWhenTheOtherSideWasGuardedForAContinue) {
  // for (...) for (...) { if (a) { if (b) { if (c) break; else break; } break; }
  //                       else { if (d) continue; break; } }
  // The continue's guard takes in the else side's break; the then side's
  // break then has no partner below the footer, and must still leave.
  compiler->SetOptFlag(56);
  LoopHeader* inner;
  IfHeader* a;
  Build([&] {
    g->Loop();
    inner = g->Loop();
    a = g->If();
    g->If();
    g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    g->EndIf();
    g->Break();
    g->Else();
    g->If();
    g->Continue();
    g->EndIf();
    g->Break();
    g->EndIf();
    g->EndLoop();
    g->EndLoop();
    g->EndMain();
  });
  Build([this] {
    cfg->ProcessContinueBlock();
    cfg->ProcessBreakBlock();
  });
  Block* below = SuccessorAt(a->footer, 0);
  while (below != nullptr && below->IsSimple()) below = SuccessorAt(below, 0);
  ASSERT_NE(below, nullptr);
  ASSERT_TRUE(below->IsBreak());
  EXPECT_EQ(static_cast<BreakBlock*>(below)->loop, inner);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, ReturnThatNothingReachesGoes) {
  // for (...) { if (a) break; else break; return; }: the return lies in a
  // block without predecessors and so leads back to no header.
  IRInst* r;
  LoopHeader* l;
  Build([&] {
    l = g->Loop();
    g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    r = g->Return(0);
    g->EndLoop();
    g->EndMain();
  });
  uint32_t blocks = cfg->CountBlocks();
  Build([this] { cfg->ProcessCRet(); });
  EXPECT_EQ((r->flags & kInstAlive), 0u);
  EXPECT_EQ(cfg->returnBlocks->Count(), 0u);
  EXPECT_EQ(Count(OpTables::IrDynamicReturn), 0);
  EXPECT_EQ(l->exitTestBreak, nullptr);
  EXPECT_LE(cfg->CountBlocks(), blocks + 1);
  EXPECT_EQ(Check(true), "");
}

TEST_F(JumpLowering, BreakDirectlyInItsLoopStays) {
  // The translation never lists such a break; listed all the same, it is
  // dropped from the list and left as it is.
  LoopHeader* l;
  BreakBlock* k;
  Build([&] {
    l = g->Loop();
    g->Write(1);
    k = g->Break();
    g->EndLoop();
    g->EndMain();
  });
  cfg->breakBlocks->Append(k);
  uint32_t blocks = cfg->CountBlocks();
  Build([this] { cfg->ProcessBreakBlock(); });
  EXPECT_EQ(cfg->breakBlocks->Count(), 0u);
  EXPECT_TRUE(Listed(k));
  EXPECT_EQ(l->breakCount, 1);
  EXPECT_EQ(List(k->successors), std::vector<Block*>{l->postLoopFooter});
  EXPECT_LE(cfg->CountBlocks(), blocks);
  EXPECT_EQ(l->exitTestBreak, nullptr);
}

TEST_F(JumpLowering, InitVarFromCmpMovesTheSourceIntoTheTemporary) {
  IRInst* source;
  Build([&] { source = g->Write(7, 2.0f); });
  IRInst* mov = nullptr;
  Build([&] { mov = InitVarFromCmp(source, g->current(), -40, cfg); });
  EXPECT_EQ(Last(g->current()), mov);
  EXPECT_EQ(TempOf(mov, 0), -40);
  EXPECT_EQ(mov->GetOperand(1)->reg, source->operands[0].reg);
  EXPECT_TRUE(Holds(source->operands[0].reg->uses, mov));
  EXPECT_TRUE(Holds(mov->operands[0].reg->defs, mov));
}

}  // namespace
}  // namespace cfgopt
