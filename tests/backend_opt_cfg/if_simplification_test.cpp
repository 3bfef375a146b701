// If inversion, path ends, the collapse of an if with a known outcome and the
// removal of unreachable blocks.
#include <functional>

#include "backend/ir/dominator.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct IfSimplification : CfgOptFixture {
  // A phi of b with the given sources (register numbers), linked into b.
  IRInst* Phi(Block* b, std::vector<int> sources) {
    IRInst* phi = New(OpTables::IrPhi);
    phi->numInputs = static_cast<int>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) phi->GetOperand(static_cast<int>(i) + 1)->regNum = sources[i];
    b->Append(*phi);
    return phi;
  }
  static std::vector<int> Sources(IRInst* phi) {
    std::vector<int> out;
    for (int i = 1; i <= phi->numInputs; ++i) out.push_back(phi->GetOperand(i)->regNum);
    return out;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
};

// ------------------------------------------------------------------ inversion

TEST_F(IfSimplification, InversionSwapsTheSidesAndComplementsTheCondition) {
  IfHeader* h;
  Block *thenB, *elseB;
  IRInst* def = New(OpTables::IrSetGTFloat);
  def->flags |= kInstSetsPredicate;
  def->predSense = OpTables::RelOpGreater;
  IRInst* phi;
  Build([&] {
    IRInst* cond = New(OpTables::IrCmp2);
    SetRelOp(cond, OpTables::RelOpGreater);
    cond->SetOperandWithVReg(1, g->Temp(1));
    cond->SetParm(1, def, false, compiler);
    h = g->If(cond);
    thenB = g->current();
    g->Write(2);
    g->Else();
    elseB = g->current();
    g->Write(3);
    g->EndIf();
    g->EndMain();
    phi = Phi(h->footer, {20, 30});
  });
  IfFooter* f = h->footer;
  struct State {
    Block *thenBlock, *elseBlock, *firstSucc, *firstPred;
    bool thenFirstInList;
    OpTables::RelOp relation;
    uint32_t predicate;
    std::vector<int> phi;
  };
  auto state = [&] {
    return State{h->thenBlock, h->elseBlock, SuccessorAt(h, 0), PredecessorAt(f, 0),
                 Position(thenB) < Position(elseB), GetRelOp(h->condition), def->predSense, Sources(phi)};
  };
  Block* answer = nullptr;
  Build([&] { answer = cfg->IfInvertCondition(h); });
  EXPECT_EQ(answer, h);  // the walk of the target goes on from the header
  State once = state();
  EXPECT_EQ(once.thenBlock, elseB);
  EXPECT_EQ(once.elseBlock, thenB);
  EXPECT_EQ(once.firstSucc, elseB);   // the new then side is the first successor
  EXPECT_EQ(once.firstPred, elseB);   // and ends in the footer's first predecessor
  EXPECT_FALSE(once.thenFirstInList);  // the new then side comes first in the list
  EXPECT_EQ(Position(h) + 1, Position(elseB));
  EXPECT_EQ(Position(thenB) + 1, Position(f));
  EXPECT_EQ(once.relation, OpTables::RelOpLessEqual);
  EXPECT_EQ(once.predicate, static_cast<uint32_t>(OpTables::RelOpLessEqual));
  EXPECT_EQ(once.phi, (std::vector<int>{30, 20}));  // inputs follow their predecessors
  EXPECT_EQ(Check(false), "");
  Build([&] { cfg->IfInvertCondition(h); });
  State twice = state();
  EXPECT_EQ(twice.thenBlock, thenB);
  EXPECT_EQ(twice.elseBlock, elseB);
  EXPECT_EQ(twice.firstSucc, thenB);
  EXPECT_EQ(twice.firstPred, thenB);
  EXPECT_TRUE(twice.thenFirstInList);
  EXPECT_EQ(twice.relation, OpTables::RelOpGreater);
  EXPECT_EQ(twice.predicate, static_cast<uint32_t>(OpTables::RelOpGreater));
  EXPECT_EQ(twice.phi, (std::vector<int>{20, 30}));
  EXPECT_EQ(Position(h) + 1, Position(thenB));
}

// ------------------------------------------------------------------ path end

TEST_F(IfSimplification, PathEndStopsBeforeFootersAndAtJumpsAndTheExit) {
  Block *start, *beforeFooter, *jumpStart, *afterLoop;
  BreakBlock* brk;
  IfHeader* outer;
  Build([&] {
    g->Loop();
    outer = g->If();
    start = g->current();
    g->If();  // a nested if and loop are stepped over
    g->EndIf();
    g->Loop();
    g->EndLoop();
    beforeFooter = g->current();
    g->Else();
    jumpStart = g->current();
    g->Write(1);
    brk = g->Break();
    g->EndIf();
    g->EndLoop();
    afterLoop = g->current();
    g->EndMain();
  });
  struct Case {
    const char* what;
    Block* start;
    Block* end;
    bool jumps;
  };
  const Case cases[] = {
      {"a side ends before its footer", start, beforeFooter, false},
      {"a side that ends in a break", jumpStart, brk, true},
      {"the exit block ends there", exit, exit, false},
      {"a path that reaches the exit", afterLoop, exit, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    bool jumps = false;
    EXPECT_EQ(FindPathEnd(k.start, jumps), k.end);
    EXPECT_EQ(jumps, k.jumps);
    // The flag is only ever set.
    jumps = true;
    FindPathEnd(k.start, jumps);
    EXPECT_TRUE(jumps);
  }
  EXPECT_EQ(SuccessorAt(beforeFooter, 0), outer->footer);
}

// ----------------------------------------------------------------- live path

TEST_F(IfSimplification, KnownOutcomeKeepsTheLiveSide) {
  for (int liveSide : {1, 2}) {
    SCOPED_TRACE(liveSide);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    IfHeader* h;
    Block *before, *thenB, *elseB, *after;
    IRInst *inThen, *inElse;
    Build([&] {
      g->Start();
      g->Loop();
      g->Write(1);
      before = g->current();
      h = g->If();
      thenB = g->current();
      inThen = g->Copy(2, 9);
      g->Else();
      elseB = g->current();
      inElse = g->Copy(3, 9);
      g->EndIf();
      after = g->current();
      g->Write(4);
      g->EndLoop();
      g->EndMain();
    });
    IRInst* cond = h->condition;
    ASSERT_TRUE(Holds(cfg->rootSet, cond));
    IfFooter* f = h->footer;
    h->liveSide = liveSide;
    Build([&] { cfg->SimplifyIfToLivePath(h, f); });
    Block* live = liveSide == 1 ? thenB : elseB;
    IRInst* dead = liveSide == 1 ? inElse : inThen;
    EXPECT_TRUE(Listed(live));
    EXPECT_FALSE(Listed(liveSide == 1 ? elseB : thenB));
    EXPECT_FALSE(Listed(h));
    EXPECT_FALSE(Listed(f));
    EXPECT_EQ(List(before->successors), std::vector<Block*>{live});
    EXPECT_EQ(List(live->predecessors), std::vector<Block*>{before});
    EXPECT_EQ(List(live->successors), std::vector<Block*>{after});
    EXPECT_EQ(List(after->predecessors), std::vector<Block*>{live});
    EXPECT_EQ(live->domParent, before);
    EXPECT_EQ(after->domParent, live);
    EXPECT_TRUE(Holds(live->domChildren, after));
    // The condition and the dead side's instruction are gone from the root
    // set and from their registers' lists.
    EXPECT_FALSE(Holds(cfg->rootSet, cond));
    EXPECT_FALSE(Alive(cond));
    EXPECT_FALSE(Alive(dead));
    EXPECT_FALSE(Holds(dead->GetOperand(1)->reg->uses, dead));
    EXPECT_FALSE(Holds(dead->operands[0].reg->defs, dead));
    EXPECT_EQ(cfg->dfOrder, nullptr);
    EXPECT_EQ(Check(false), "");
  }
}

// The header runs before either side: an instruction it holds besides the
// condition survives the collapse at the start of the live side.
TEST_F(IfSimplification, HeaderInstructionsMoveToTheLiveSide) {
  IfHeader* h;
  Block *before, *thenB;
  IRInst *inHeader, *inThen;
  Build([&] {
    g->Start();
    before = g->current();
    inHeader = g->Copy(5, 9);
    h = g->If();
    thenB = g->current();
    inThen = g->Copy(2, 5);
    g->Else();
    g->Copy(3, 9);
    g->EndIf();
    g->Write(5);
    g->EndMain();
  });
  inHeader->DListNode::Remove();
  h->InsertBefore(*h->condition, *inHeader);
  h->liveSide = 1;
  Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
  EXPECT_FALSE(Listed(h));
  ASSERT_TRUE(Alive(inHeader));
  EXPECT_EQ(inHeader->block, thenB);
  std::vector<IRInst*> body = Insts(thenB);
  ASSERT_GE(body.size(), 2u);
  EXPECT_EQ(body[0], inHeader);
  EXPECT_EQ(body[1], inThen);
  EXPECT_TRUE(Holds(inHeader->operands[0].reg->defs, inHeader));
  EXPECT_EQ(List(before->successors), std::vector<Block*>{thenB});
  EXPECT_EQ(Check(false), "");
}

TEST_F(IfSimplification, NestedIfsOfTheLiveSideTakeTheEnclosingIf) {
  IfHeader *outer, *h, *nested, *deep;
  Build([&] {
    outer = g->If();
    h = g->If();
    nested = g->If();
    g->EndIf();
    g->Loop();
    deep = g->If();  // inside a loop of the live side
    g->EndIf();
    g->EndLoop();
    g->Else();
    g->EndIf();
    g->EndIf();
    g->EndMain();
  });
  ASSERT_EQ(nested->enclosingIf, h);
  ASSERT_EQ(deep->enclosingIf, h);
  h->simplifyMark = 1;
  nested->simplifyMark = 0;
  deep->simplifyMark = 0;
  h->liveSide = 1;
  Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
  EXPECT_EQ(nested->enclosingIf, outer);
  EXPECT_EQ(deep->enclosingIf, outer);
  EXPECT_EQ(nested->simplifyMark, 1);  // on the live path's own level
  EXPECT_EQ(deep->simplifyMark, 0);
  EXPECT_EQ(Check(false), "");
}

TEST_F(IfSimplification, LiveSideThatBreaksTakesTheCodeAfterTheFooterAlong) {
  LoopHeader* l;
  IfHeader* h;
  IRInst *afterIf, *inThen;
  BreakBlock* brk;
  Build([&] {
    l = g->Loop();
    h = g->If();
    inThen = g->Write(1);
    brk = g->Break();
    g->Else();
    g->Write(2);
    g->EndIf();
    afterIf = g->Write(3);
    g->EndLoop();
    g->EndMain();
  });
  LoopFooter* lf = l->loopFooter;
  ASSERT_EQ(lf->NumPredecessors(), 1u);
  h->liveSide = 1;
  Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
  EXPECT_TRUE(Alive(inThen));
  EXPECT_TRUE(Listed(brk));
  EXPECT_FALSE(Alive(afterIf));
  EXPECT_FALSE(Listed(afterIf->block));
  // Nothing reaches the loop footer: no back edge.
  EXPECT_EQ(lf->NumPredecessors(), 0u);
  EXPECT_EQ(lf->NumSuccessors(), 0u);
  EXPECT_FALSE(Holds(l->predecessors, lf));
  EXPECT_EQ(lf->domParent, nullptr);
  EXPECT_EQ(l->breakCount, 1);
  EXPECT_EQ(Check(false), "");
}

// The loop footer that loses the dead side's continue. A dominator it had
// outside the if still dominates it and stays (the renaming walk that folds
// the if keeps it waiting there); when the if itself dominated it, the
// remaining way in does. Either way one block of the tree holds it.
TEST_F(IfSimplification, LoopFooterLosingADeadContinueKeepsADominatorOutsideTheIf) {
  struct Case {
    const char* what;
    bool insideAnotherIf;
  };
  for (Case k : {Case{"the known if inside another if", true}, Case{"the known if on the body's level", false}}) {
    SCOPED_TRACE(k.what);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    LoopHeader* l;
    IfHeader* outer = nullptr;
    IfHeader* h;
    Block* last;
    Build([&] {
      g->Start();
      l = g->Loop();
      if (k.insideAnotherIf) outer = g->If();
      h = g->If();
      g->Continue();
      g->Else();
      g->Write(2);
      g->EndIf();
      if (k.insideAnotherIf) g->EndIf();
      g->Write(3);
      last = g->current();
      g->EndLoop();
      g->EndMain();
    });
    Build([&] { Dominator::Run(cfg); });
    LoopFooter* lf = l->loopFooter;
    ASSERT_EQ(lf->NumPredecessors(), 2u);
    Block* before = lf->domParent;
    ASSERT_EQ(before, k.insideAnotherIf ? static_cast<Block*>(outer) : static_cast<Block*>(h));
    h->liveSide = 2;
    Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
    EXPECT_EQ(List(lf->predecessors), std::vector<Block*>{last});
    EXPECT_EQ(l->continueCount, 0);
    Block* want = k.insideAnotherIf ? before : last;
    EXPECT_EQ(lf->domParent, want);
    int holders = 0;
    for (Block* b : ListedBlocks()) holders += Holds(b->domChildren, lf) ? 1 : 0;
    EXPECT_EQ(holders, 1);
    EXPECT_TRUE(Holds(want->domChildren, lf));
    EXPECT_EQ(Check(false), "");
  }
}

TEST_F(IfSimplification, DeadBreakLeavesItsLoopsCountAndPhis) {
  struct Case {
    const char* what;
    bool breakFirstInSide;  // the dead side is the break block itself
  };
  for (Case k : {Case{"a break behind other code", false}, Case{"a side that is only a break", true}}) {
    SCOPED_TRACE(k.what);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    LoopHeader* l;
    IfHeader* h;
    BreakBlock *dead, *other;
    Build([&] {
      g->Start();
      l = g->Loop();
      h = g->If();
      g->Write(1);
      g->Else();
      if (!k.breakFirstInSide) g->Write(2);
      dead = g->Break();
      g->EndIf();
      g->If();
      other = g->Break();
      g->EndIf();
      g->EndLoop();
      g->EndMain();
    });
    if (k.breakFirstInSide) {
      // The translation always starts a side with a plain block; here the
      // header leads to the break directly.
      Block* e = h->elseBlock;
      Build([&] {
        h->ReplaceSuccessorInPlace(e, dead);
        dead->ReplacePredecessorInPlace(e, h);
        cfg->DestroyBlock(e);
      });
      h->elseBlock = dead;
    }
    PostLoopFooter* pl = l->postLoopFooter;
    ASSERT_EQ(List(pl->predecessors), (std::vector<Block*>{dead, other, SuccessorAt(l, 1)}));
    IRInst* phi = Phi(pl, {10, 11, 12});
    ASSERT_EQ(l->breakCount, 2);
    h->liveSide = 1;
    Build([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
    EXPECT_FALSE(Listed(dead));
    EXPECT_EQ(l->breakCount, 1);
    EXPECT_EQ(List(pl->predecessors), (std::vector<Block*>{other, SuccessorAt(l, 1)}));
    EXPECT_EQ(Sources(phi), (std::vector<int>{11, 12}));
    EXPECT_EQ(Check(false), "");
  }
}

TEST_F(IfSimplification, HeaderWithoutPlainPredecessorFailsWith1) {
  IfHeader* h;
  Build([&] {
    g->Write(1);
    h = g->If();
    g->EndIf();
    g->EndMain();
  });
  Block::RemovePredAndSuccEdge(PredecessorAt(h, 0), h);
  h->liveSide = 1;
  compiler->retry.retryRequested = 1;
  auto r = Run([&] { cfg->SimplifyIfToLivePath(h, h->footer); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
  EXPECT_EQ(compiler->retry.retryRequested, 0);
}

// -------------------------------------------------------- unreachable blocks

TEST_F(IfSimplification, CodeBehindAnIfWhoseSidesBothBreakIsRemoved) {
  // for (...) { if (a) break; else break; x = 1.0; if (b) { y = 2.0; } }
  LoopHeader* l;
  IfHeader *h1, *h2;
  IRInst *x, *y;
  Build([&] {
    l = g->Loop();
    h1 = g->If();
    g->Break();
    g->Else();
    g->Break();
    g->EndIf();
    x = g->Write(5, 1.0f);
    h2 = g->If();
    y = g->Write(6, 2.0f);
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  // x is a root, as an export would be.
  x->flags |= kInstRoot;
  cfg->AddToRootSet(x);
  VRegInfo* xr = x->operands[0].reg;
  VRegInfo* k = x->GetOperand(1)->reg;
  ASSERT_TRUE(Holds(k->uses, x));
  IfFooter* f1 = h1->footer;
  IfFooter* f2 = h2->footer;
  int32_t removed = cfg->removedUnreachableBlocks;
  uint32_t blocks = cfg->CountBlocks();
  Build([this] { cfg->RemoveUnreachableBlocks(); });
  // x's block and the whole second if are gone, with their instructions off
  // every list; the first if's footer stays with its header, and the loop
  // footer with its loop.
  EXPECT_FALSE(Listed(h2));
  EXPECT_FALSE(Listed(f2));
  EXPECT_FALSE(Alive(x));
  EXPECT_FALSE(Alive(y));
  EXPECT_FALSE(Holds(cfg->rootSet, x));
  EXPECT_FALSE(Holds(k->uses, x));
  EXPECT_FALSE(Holds(xr->defs, x));
  EXPECT_TRUE(Listed(f1));
  EXPECT_EQ(f1->header, h1);
  EXPECT_EQ(f1->NumSuccessors(), 0u);
  EXPECT_TRUE(Listed(l->loopFooter));
  EXPECT_EQ(cfg->removedUnreachableBlocks - removed, static_cast<int32_t>(blocks - cfg->CountBlocks()));
  EXPECT_GE(cfg->removedUnreachableBlocks - removed, 4);  // x's block, h2, its sides and footer
  EXPECT_EQ(Check(false), "");
}

// After SSA renaming has placed phis (a fold that left an if both of whose
// sides jump): the loop footer that stays loses the way in from the code
// behind the if together with its phis' inputs for it.
TEST_F(IfSimplification, UnreachableCodeTakesItsPhiInputsAlong) {
  LoopHeader* l;
  ContinueBlock* cont;
  Block* behind;
  Build([&] {
    l = g->Loop();
    g->If();
    cont = g->Continue();
    g->Else();
    g->Break();
    g->EndIf();
    g->Write(5, 1.0f);
    behind = g->current();
    g->EndLoop();
    g->EndMain();
  });
  LoopFooter* lf = l->loopFooter;
  // The fold leaves the code behind the if joined to the loop footer.
  if (!Block::EdgeAlreadyExists(behind, lf)) Block::MakePredAndSuccEdge(behind, lf);
  ASSERT_EQ(lf->NumPredecessors(), 2u);
  const int fromContinue = lf->GetPredecessor(0) == cont ? 0 : 1;
  std::vector<int> sources = {20, 20};
  sources[static_cast<size_t>(fromContinue)] = 10;
  IRInst* phi = Phi(lf, sources);
  Build([this] { cfg->RemoveUnreachableBlocks(); });
  EXPECT_EQ(List(lf->predecessors), std::vector<Block*>{cont});
  EXPECT_EQ(Sources(phi), std::vector<int>{10});
  EXPECT_EQ(Check(false), "");
}

TEST_F(IfSimplification, UnreachableLoopAndChainsGoInOneCall) {
  Block *a, *n, *orphan1, *orphan2, *orphan3;
  LoopHeader* l;
  Build([&] {
    a = g->current();
    l = g->Loop();
    g->Write(1);
    g->EndLoop();
    n = g->current();
    g->EndMain();
  });
  // The loop is bypassed: it keeps its back edge but nothing enters it.
  Block::RemovePredAndSuccEdge(a, l);
  Block::RemovePredAndSuccEdge(l->postLoopFooter, n);
  Block::MakePredAndSuccEdge(a, n);
  // A chain of blocks that only the first of them leads into.
  orphan1 = AddBlock();
  orphan2 = AddBlock();
  orphan3 = AddBlock();
  Edge(orphan1, orphan2);
  Edge(orphan2, orphan3);
  Edge(orphan3, exit);
  Build([this] { cfg->RemoveUnreachableBlocks(); });
  for (Block* b : ListedBlocks()) {
    EXPECT_FALSE(b->IsLoopHeader() || b->IsLoopFooter() || b->IsPostLoopFooter()) << b->TypeName();
  }
  EXPECT_FALSE(Listed(orphan3));
  EXPECT_EQ(List(exit->predecessors), std::vector<Block*>{n});
  EXPECT_EQ(cfg->CountBlocks(), 4u);  // entry, a, n, exit
  EXPECT_EQ(Check(false), "");
}

// ------------------------------------------------------------ target forward

struct ControlFlowTarget : Zentho {
  ControlFlowTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) { opTable = real->opTable; }
  void OptimizeControlFlow(CFG* cfg) override {
    ++calls;
    seen = cfg;
  }
  int calls = 0;
  CFG* seen = nullptr;
};

TEST_F(IfSimplification, OptimizeControlFlowAsksTheTarget) {
  HwLimits* real = compiler->target;
  ControlFlowTarget t(compiler, real);
  compiler->target = &t;
  cfg->OptimizeControlFlow();
  compiler->target = real;
  EXPECT_EQ(t.calls, 1);
  EXPECT_EQ(t.seen, cfg);
  t.opTable = nullptr;
}

}  // namespace
}  // namespace cfgopt
