// Useless phi folding and the phi copies that replace phis on incoming edges,
// on hand-built graphs in SSA form.
#include "tests/backend_ssa/reshape_fixture.h"

namespace {

using namespace reshapetest;

struct SsaReshapePhis : ReshapeFixture {
  IRInst* Val(Block* b) { return Def(b, O::IrAddFloat, kAll, {}); }
  // Use lists as dependence reduction leaves them.
  void KeepUses() {
    cfg->flags |= kCfgUseLists;
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
      for (IRInst* i : Insts(static_cast<Block*>(n))) {
        i->useList = Vector<IRInst*>::Create(compiler->arenas[Compiler::kScratchArena], 2);
      }
    }
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
      for (IRInst* i : Insts(static_cast<Block*>(n))) {
        for (int k = 1; k <= i->numInputs; ++k)
          if (IRInst* d = i->GetParm(k)) d->useList->Append(i);
      }
    }
  }
  vxtest::JumpResult Fold() { return Run([&] { cfg->FoldUselessPhis(); }); }
};

TEST_F(SsaReshapePhis, ParmQueriesOnOperandPatterns) {
  Block* b = Main();
  IRInst* x = Val(b);
  IRInst* y = Val(b);
  IRInst* p = Phi(b, kAll, {x, x});
  struct Case {
    const char* name;
    std::vector<IRInst*> ops;  // nullptr, or p itself
    IRInst* single;
    bool allSet;
    bool sameDef;
  };
  const Case cases[] = {
      {"x, self", {x, p}, x, true, false},
      {"x, null, x", {x, nullptr, x}, x, false, false},
      {"x, y", {x, y}, nullptr, true, false},
      {"self, null", {p, nullptr}, nullptr, false, false},
      {"x, x", {x, x}, x, true, true},
  };
  for (const Case& k : cases) {
    for (size_t i = 0; i < k.ops.size(); ++i) p->SetOperand(static_cast<int>(i) + 1, k.ops[i], compiler);
    p->numInputs = static_cast<int>(k.ops.size());
    EXPECT_EQ(p->ParmCmp(), k.single) << k.name;
    EXPECT_EQ(p->AllParmsSet(), k.allSet) << k.name;
    EXPECT_EQ(p->AllParmsSameDef(), k.sameDef) << k.name;
  }
}

TEST_F(SsaReshapePhis, UselessPhisFoldAndTheirReadersReadTheValue) {
  Block* pre = Main();
  Block* loop = Main();
  IRInst* x = Val(pre);
  IRInst* p = Phi(loop, kAll, {x, nullptr});
  p->SetOperand(2, p, compiler);  // phi(x, self)
  IRInst* q = Phi(loop, kAll, {p, x});  // useless once p is folded
  IRInst* y = Val(pre);
  IRInst* keep = Phi(loop, kAll, {x, y});
  IRInst* reader = Def(loop, O::IrAddFloat, kAll, {q, keep});
  IRInst* partial = Def(loop, O::IrMovFloat, kX, {y});
  PW(partial, p);
  KeepUses();
  compiler->uselessPhiLimit = 0x7fffffff;
  ASSERT_FALSE(Fold().jumped);
  EXPECT_FALSE(Alive(p));
  EXPECT_FALSE(Alive(q));
  EXPECT_TRUE(Alive(keep));
  EXPECT_EQ(cfg->foldedPhiCount, 2u);
  EXPECT_EQ(reader->GetParm(1), x);
  EXPECT_EQ(reader->GetParm(2), keep);
  EXPECT_EQ(partial->GetParm(partial->numInputs), x);
  EXPECT_NE(partial->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(Uses(p).size(), 0u);
}

TEST_F(SsaReshapePhis, ThePhiFoldLimitCountsOverAllCalls) {
  Block* b = Main();
  IRInst* x = Val(b);
  IRInst* p1 = Phi(b, kAll, {x, x});
  IRInst* p2 = Phi(b, kAll, {x, x});
  IRInst* p3 = Phi(b, kAll, {x, x});
  Def(b, O::IrAddFloat, kAll, {p1, p2});
  Def(b, O::IrAddFloat, kAll, {p3, x});
  KeepUses();
  compiler->uselessPhiLimit = 2;
  ASSERT_FALSE(Fold().jumped);
  EXPECT_EQ(cfg->foldedPhiCount, 2u);
  ASSERT_FALSE(Fold().jumped);  // the count is never reset
  EXPECT_EQ(cfg->foldedPhiCount, 2u);
  EXPECT_EQ(int{Alive(p1)} + int{Alive(p2)} + int{Alive(p3)}, 1);
}

TEST_F(SsaReshapePhis, AStaleUseEntryDoesNotStopTheFold) {
  Block* b = Main();
  IRInst* x = Val(b);
  IRInst* p = Phi(b, kAll, {x, x});
  IRInst* reader = Def(b, O::IrAddFloat, kAll, {p, x});
  IRInst* stranger = Val(b);
  KeepUses();
  p->useList->Append(stranger);  // lists a reader that reads p nowhere
  compiler->uselessPhiLimit = 0x7fffffff;
  ASSERT_FALSE(Fold().jumped);
  EXPECT_FALSE(Alive(p));
  EXPECT_EQ(reader->GetParm(1), x);
#ifndef NDEBUG
  EXPECT_EQ(cfg->staleUseEntries, 1u);
#endif
}

TEST_F(SsaReshapePhis, FindAndUnionOnHandMadeParents) {
  int parent[] = {0, 0, 1, 2, 4};
  EXPECT_EQ(Find(4, parent), 4);
  EXPECT_EQ(Find(3, parent), 0);
  // 3's former parent (2) and 3 itself now point at the root; 1 is untouched.
  EXPECT_EQ(parent[3], 0);
  EXPECT_EQ(parent[2], 0);
  EXPECT_EQ(parent[1], 0);
  Union(4, 0, parent);
  EXPECT_EQ(parent[0], 4);
  EXPECT_EQ(Find(2, parent), 4);
}

TEST_F(SsaReshapePhis, EdgesAreSplitUnlessAJoinHasABranchingPredecessor) {
  Block* a = Main();
  Block* t = Main();
  Block* f = Main();
  Block* j = Main();
  Edge(entry, a);
  Edge(a, t);
  Edge(a, f);
  Edge(t, j);
  Edge(f, j);
  EXPECT_TRUE(cfg->EdgesAreSplit());
  Edge(a, j);  // a branches and j joins: a critical edge
  EXPECT_FALSE(cfg->EdgesAreSplit());
}

// A join block j with predecessors a and b; the phis' copies on the edge
// from a.
struct SsaReshapeCopies : SsaReshapePhis {
  void Diamond() {
    top = Main();
    a = Main();
    b = Main();
    j = Main();
    Edge(entry, top);
    Edge(top, a);
    Edge(top, b);
    Edge(a, j);
    Edge(b, j);
    Edge(j, exit);
  }
  vxtest::JumpResult Replace() { return Run([&] { cfg->ReplacePhiNodesWithCopies(); }); }
  std::vector<IRInst*> Copies(Block* x) {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(x))
      if (i->flags & kInstPhiCopy) out.push_back(i);
    return out;
  }
  Block *top = nullptr, *a = nullptr, *b = nullptr, *j = nullptr;
};

TEST_F(SsaReshapeCopies, SwappingPhisTakeOneTemporary) {
  Diamond();
  IRInst* x = Val(top);
  IRInst* y = Val(top);
  IRInst* p1 = Phi(j, kAll, {nullptr, x});
  IRInst* p2 = Phi(j, kAll, {p1, y});
  p1->SetOperand(1, p2, compiler);  // on the edge from a: p1 <- p2, p2 <- p1
  compiler->virtualRegCounter = 1000;
  ASSERT_FALSE(Replace().jumped);
  std::vector<IRInst*> c = Copies(a);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(cfg->phiCopyCycles, 1);
  // The temporary saves one phi first; the second copy reads it.
  EXPECT_EQ(c[0]->operands[0].regNum, 1001);
  IRInst* saved = c[0]->GetParm(1);
  EXPECT_TRUE(saved == p1 || saved == p2);
  IRInst* other = saved == p1 ? p2 : p1;
  EXPECT_EQ(c[1]->operands[0].regNum, saved->operands[0].regNum);
  EXPECT_EQ(c[1]->GetParm(1), other);
  EXPECT_EQ(c[2]->operands[0].regNum, other->operands[0].regNum);
  EXPECT_EQ(c[2]->GetParm(1), c[0]);
  EXPECT_EQ(saved->GetParm(1), c[1]);
  EXPECT_EQ(other->GetParm(1), c[2]);
  EXPECT_EQ(cfg->flags & kCfgInSsaForm, 0u);
  EXPECT_NE(cfg->flags & kCfgPhisReplaced, 0u);
  for (IRInst* m : c) {
    EXPECT_EQ(m->opInfo->opcode, O::IrMovFloat);
    EXPECT_EQ(m->flags & kInstGrouped, 0u);
    EXPECT_GE(m->id, cfg->copyIdBase);
  }
}

TEST_F(SsaReshapeCopies, WhatGetsACopy) {
  Diamond();
  IRInst* x = Val(top);
  IRInst* self = Phi(j, kAll, {nullptr, x});
  self->SetOperand(1, self, compiler);
  IRInst* mix = Def(top, O::IrMix, kAll, {x}, O::kRegKN);
  IRInst* memMix = Def(top, O::IrMix, kAll, {x}, O::kRegMEM);
  IRInst* fromMix = Phi(j, kAll, {mix, x});
  IRInst* fromMem = Phi(j, kAll, {memMix, x});
  IRInst* fetch = Def(top, O::IrFetchVertex, kAll, {});
  IRInst* fromFetch = Phi(j, kAll, {fetch, x});
  fromFetch->flags |= kInstFinalRegister;
  ASSERT_FALSE(Replace().jumped);
  EXPECT_EQ(self->GetParm(1), self);
  EXPECT_NE(fromMix->GetParm(1), mix);
  EXPECT_EQ(fromMem->GetParm(1), memMix);
  IRInst* m = fromFetch->GetParm(1);
  ASSERT_NE(m, fetch);
  EXPECT_EQ(m->block, a);
  EXPECT_NE(m->flags & kInstYieldMark, 0u);
  EXPECT_NE(m->flags & kInstFinalRegister, 0u);
  EXPECT_NE(m->flags & kInstPhiCopy, 0u);
  EXPECT_EQ(fromMix->GetParm(1)->flags & kInstYieldMark, 0u);
  EXPECT_EQ(Copies(a).size(), 2u);
  // The edge from b copies x into every phi.
  EXPECT_EQ(Copies(b).size(), 4u);
}

TEST_F(SsaReshapeCopies, AFullCopyMovesItsSourceAPartialOneDoesNot) {
  for (bool full : {true, false}) {
    SetUp();
    Diamond();
    IRInst* x = Val(top);
    IRInst* y = Val(top);
    // On the edge from a: pa <- x, then pb <- x (the ready copies are taken
    // from the last, and were collected from the last pending one).
    IRInst* pa = Phi(j, full ? kAll : kX, {x, y});
    IRInst* pb = Phi(j, kAll, {x, y});
    ASSERT_FALSE(Replace().jumped);
    std::vector<IRInst*> c = Copies(a);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]->operands[0].regNum, pa->operands[0].regNum);
    EXPECT_EQ(c[0]->GetParm(1), x);
    EXPECT_EQ(c[1]->operands[0].regNum, pb->operands[0].regNum);
    EXPECT_EQ(c[1]->GetParm(1), full ? pa : x);
    if (!full) {
      EXPECT_EQ(c[0]->operands[0].swizzle.Value(), kX);
      EXPECT_EQ(c[0]->GetOperand(1)->swizzle.Value(), 0x04040400u);
    }
    TearDown();
  }
  SetUp();
}

// Copy into a source whose value a partial copy still has to read: the copy
// into p waits until q has read p's old value.
TEST_F(SsaReshapeCopies, ACopyIntoASourceWaitsForItsLastReader) {
  Diamond();
  IRInst* x = Val(top);
  IRInst* y = Val(top);
  // Edge from a: r <- p (r writes x only), q <- p, p <- q.
  IRInst* p = Phi(j, kAll, {nullptr, y});
  IRInst* q = Phi(j, kAll, {p, y});
  IRInst* r = Phi(j, kX, {p, y});
  p->SetOperand(1, q, compiler);
  (void)x;
  compiler->virtualRegCounter = 1000;
  ASSERT_FALSE(Replace().jumped);
  // Whatever the order, q must end up with p's old value: the copy into q
  // reads p itself or a register that holds p's old value.
  std::vector<IRInst*> c = Copies(a);
  int intoP = -1, intoQ = -1;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i]->operands[0].regNum == p->operands[0].regNum) intoP = static_cast<int>(i);
    if (c[i]->operands[0].regNum == q->operands[0].regNum) intoQ = static_cast<int>(i);
  }
  ASSERT_GE(intoP, 0);
  ASSERT_GE(intoQ, 0);
  IRInst* qSrc = c[static_cast<size_t>(intoQ)]->GetParm(1);
  if (qSrc == p) {
    EXPECT_LT(intoQ, intoP);
  } else {
    ASSERT_NE(qSrc, nullptr);
    EXPECT_EQ(qSrc->GetParm(1), p);  // a temporary saved p
    EXPECT_EQ(qSrc->operands[0].regNum, 1001);
  }
  EXPECT_EQ(r->GetParm(1)->GetParm(1), p);
}

// A loop left through its header: pre -> h -> out -> post, and
// h -> body -> {brk -> post, cont -> h}.
TEST_F(SsaReshapeCopies, AnExitThroughTheHeaderCopiesBeforeTheLoopAfterThePhiCopies) {
  Block* pre = Main();
  LoopHeader* h = AddBlock<LoopHeader>();
  Block* body = Main();
  Block* brk = AddBlock<BreakBlock>();
  Block* cont = Main();
  Block* out = Main();
  PostLoopFooter* post = AddBlock<PostLoopFooter>();
  post->header = h;
  Edge(entry, pre);
  Edge(pre, h);
  Edge(h, out);
  Edge(out, post);
  Edge(h, body);
  Edge(body, brk);
  Edge(brk, post);
  Edge(body, cont);
  Edge(cont, h);
  Edge(post, exit);
  IRInst* zero = Val(pre);
  IRInst* counter = Phi(h, kAll, {zero, nullptr});
  IRInst* next = Def(body, O::IrAddFloat, kAll, {counter});
  counter->SetOperand(2, next, compiler);
  IRInst* after = Phi(post, kAll, {counter, next});
  EXPECT_TRUE(cfg->EdgesAreSplit());
  ASSERT_FALSE(Replace().jumped);
  // On both header predecessors: the copy into the counter, then the exit copy
  // reading the counter's register.
  for (Block* p : {pre, cont}) {
    std::vector<IRInst*> c = Copies(p);
    ASSERT_EQ(c.size(), 2u) << p->id;
    EXPECT_EQ(c[0]->operands[0].regNum, counter->operands[0].regNum) << p->id;
    EXPECT_EQ(c[1]->operands[0].regNum, after->operands[0].regNum) << p->id;
    EXPECT_EQ(c[1]->GetParm(1), counter) << p->id;
  }
  EXPECT_EQ(Copies(out).size(), 0u);
  // The break edge's copy goes to the break block's predecessor.
  std::vector<IRInst*> c = Copies(body);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->GetParm(1), next);
  EXPECT_EQ(c[0]->operands[0].regNum, after->operands[0].regNum);
  EXPECT_EQ(after->GetParm(2), c[0]);
}

TEST_F(SsaReshapeCopies, ABlockMissingFromItsSuccessorsPredecessorsFails) {
  Diamond();
  IRInst* x = Val(top);
  Phi(j, kAll, {x, x});
  (*j->predecessors)[0] = top;  // a is no longer listed
  EXPECT_EQ(Replace().code, kResultInternal);
}

TEST_F(SsaReshapeCopies, StrayStampsAreNotNodes) {
  Diamond();
  IRInst* x = Val(top);
  IRInst* y = Val(top);
  IRInst* p = Phi(j, kAll, {x, y});
  x->walkStamp = 7;  // another pass's position, above the walk number
  y->walkStamp = 100000;
  cfg->walkNumber = 0;
  ASSERT_FALSE(Replace().jumped);
  EXPECT_EQ(p->GetParm(1)->GetParm(1), x);
  EXPECT_EQ(p->GetParm(2)->GetParm(1), y);
  EXPECT_EQ(cfg->phiCopyCount, 2u);
}

TEST_F(SsaReshapeCopies, NoJoinSuccessorNothingPlaced) {
  Block* a = Main();
  Edge(entry, a);
  Edge(a, exit);
  Val(a);
  ASSERT_FALSE(Replace().jumped);
  EXPECT_EQ(cfg->phiCopyCount, 0u);
}

}  // namespace
