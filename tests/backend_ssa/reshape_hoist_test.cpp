// Hoisting out of a loop body on a hand-built graph with hand-set
// execution-frequency levels.
#include "backend/ir/dominator.h"
#include "backend/ir/inst_toolbox.h"
#include "tests/backend_ssa/reshape_fixture.h"

namespace {

using namespace reshapetest;

// entry -> pre -> h -> body -> h; h -> post -> exit.
struct SsaReshapeHoist : ReshapeFixture {
  void Loop() {
    pre = Main();
    h = AddBlock<LoopHeader>();
    body = Main();
    post = AddBlock<PostLoopFooter>();
    post->header = h;
    h->postLoopFooter = post;
    Edge(entry, pre);
    Edge(pre, h);
    Edge(h, body);
    Edge(body, h);
    Edge(h, post);
    Edge(post, exit);
    for (Block* b : {static_cast<Block*>(entry), pre, static_cast<Block*>(post), static_cast<Block*>(exit)}) {
      b->execFrequency = 4;
    }
    h->execFrequency = 8;
    body->execFrequency = 8;
  }
  vxtest::JumpResult Hoist() {
    return Run([&] {
      Dominator::Run(cfg);
      cfg->HoistInstructions();
    });
  }
  Block *pre = nullptr, *body = nullptr;
  LoopHeader* h = nullptr;
  PostLoopFooter* post = nullptr;
};

TEST_F(SsaReshapeHoist, LoopInvariantsLeaveTheLoopOthersStay) {
  Loop();
  IRInst* v = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* w = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* phi = Phi(h, kAll, {v, nullptr});
  IRInst* invariant = Def(body, O::IrMulFloat, kAll, {v, w});
  IRInst* readsPhi = Def(body, O::IrMulFloat, kAll, {phi, v});
  IRInst* carried = Def(body, O::IrAddFloat, kAll, {v, w});
  phi->SetOperand(2, carried, compiler);
  IRInst* fenced = Def(body, O::IrMulFloat, kAll, {v, w});
  fenced->flags |= kInstStepOver;
  ASSERT_FALSE(Hoist().jumped);
  EXPECT_EQ(invariant->block, pre);
  EXPECT_TRUE(Alive(invariant));
  EXPECT_EQ(readsPhi->block, body);
  EXPECT_EQ(carried->block, body);
  EXPECT_EQ(fenced->block, body);
  EXPECT_EQ(cfg->hoistedCount, 1u);
  std::vector<IRInst*> list = Insts(pre);
  EXPECT_EQ(list.back(), invariant);
}

TEST_F(SsaReshapeHoist, EqualLevelsKeepTheInstruction) {
  Loop();
  body->execFrequency = 4;
  h->execFrequency = 4;
  IRInst* v = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* i = Def(body, O::IrMulFloat, kAll, {v, v});
  ASSERT_FALSE(Hoist().jumped);
  EXPECT_EQ(i->block, body);
  EXPECT_EQ(cfg->hoistedCount, 0u);
}

// A subroutine chained after the exit block, as the IL translation chains
// bodies: entry -> pre -> call -> back -> exit -> sub -> first -> h -> body
// -> h; h -> post -> subExit. The call calls sub. Its dominator chain runs
// from the body through the subroutine's entry into the main program.
struct SsaReshapeHoistSubroutine : SsaReshapeHoist {
  void CalledLoop() {
    pre = Main();
    CallBlock* call = AddBlock<CallBlock>();
    back = Main();
    Edge(entry, pre);
    Edge(pre, call);
    Edge(call, back);
    Edge(back, exit);
    sub = new (ir) SubrEntryBlock(compiler);
    cfg->Append(*sub);
    first = Body<Block>();
    h = Body<LoopHeader>();
    body = Body<Block>();
    post = Body<PostLoopFooter>();
    post->header = h;
    h->postLoopFooter = post;
    SubrExitBlock* subExit = Body<SubrExitBlock>();
    sub->exitBlock = subExit;
    subExit->entryBlock = sub;
    call->calleeEntry = sub;
    sub->callers->Append(call);
    Edge(exit, sub);
    Edge(sub, first);
    Edge(first, h);
    Edge(h, body);
    Edge(body, h);
    Edge(h, post);
    Edge(post, subExit);
    for (Block* b : {static_cast<Block*>(entry), pre, static_cast<Block*>(call), back, static_cast<Block*>(exit),
                     static_cast<Block*>(sub), first, static_cast<Block*>(post), static_cast<Block*>(subExit)}) {
      b->execFrequency = 4;
    }
    h->execFrequency = 8;
    body->execFrequency = 8;
  }
  template <class B>
  B* Body() {
    B* b = new (ir) B(compiler);
    cfg->Append(*b);
    return b;
  }
  Block *back = nullptr, *first = nullptr;
  SubrEntryBlock* sub = nullptr;
};

// The values read are the main program's (made before the call); the
// product is still computed in the subroutine, before its loop: in the
// block after the call it would be made only once the call has returned.
TEST_F(SsaReshapeHoistSubroutine, AnInvariantOfASubroutineLoopStaysInTheSubroutine) {
  CalledLoop();
  IRInst* v = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* w = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* invariant = Def(body, O::IrMulFloat, kAll, {v, w});
  ASSERT_FALSE(Hoist().jumped);
  EXPECT_EQ(invariant->block, first);
  EXPECT_TRUE(Alive(invariant));
  EXPECT_EQ(cfg->hoistedCount, 1u);
  EXPECT_TRUE(Insts(back).empty());
  EXPECT_TRUE(Insts(sub).empty());
}

// A value of the body's first block read in the loop: the product moves up
// to that block, the nearest one that defines an input.
TEST_F(SsaReshapeHoistSubroutine, AnInvariantOfTheBodysOwnValueMovesToItsBlock) {
  CalledLoop();
  IRInst* v = Def(pre, O::IrAddFloat, kAll, {});
  IRInst* u = Def(first, O::IrAddFloat, kAll, {});
  IRInst* invariant = Def(body, O::IrMulFloat, kAll, {v, u});
  ASSERT_FALSE(Hoist().jumped);
  EXPECT_EQ(invariant->block, first);
  std::vector<IRInst*> list = Insts(first);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.back(), invariant);
}

// entry -> pred -> h -> {then, else} -> footer -> exit, h testing t against
// zero with relation r; a kill that always fires (1 != 2) on one side. With
// loopOnThen the then side goes on into a loop (then -> loop -> body -> loop;
// loop -> after -> footer).
struct SsaReshapeKill : SsaReshapeHoist {
  void If(O::RelOp r, bool conditionInHeader = false, bool loopOnThen = false) {
    pred = Main();
    ifh = AddBlock(new (ir) IfHeader(compiler, false));
    thenSide = Main();
    elseSide = Main();
    footer = AddBlock<IfFooter>();
    footer->header = ifh;
    ifh->thenBlock = thenSide;
    ifh->elseBlock = elseSide;
    ifh->footer = footer;
    Edge(entry, pred);
    Edge(pred, ifh);
    Edge(ifh, thenSide);
    Edge(ifh, elseSide);
    if (loopOnThen) {
      loop = AddBlock<LoopHeader>();
      body = Main();
      PostLoopFooter* after = AddBlock<PostLoopFooter>();
      after->header = loop;
      loop->postLoopFooter = after;
      Edge(thenSide, loop);
      Edge(loop, body);
      Edge(body, loop);
      Edge(loop, after);
      Edge(after, footer);
    } else {
      Edge(thenSide, footer);
    }
    Edge(elseSide, footer);
    Edge(footer, exit);
    t = Def(conditionInHeader ? static_cast<Block*>(ifh) : pred, O::IrAddFloat, kAll, {});
    IRInst* z = Def(ifh, O::IrCmp1D, kX, {t});
    SetRelOp(z, r);
    ifh->condition = z;
  }
  IRInst* Kill(Block* b) {
    IRInst* k = Def(b, O::IrKillNEInt, kAll, {}, O::kRegKN);
    k->SetConstArg(cfg, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    k->SetConstArg(cfg, 2, 2.0f, 2.0f, 2.0f, 2.0f);
    k->numInputs = 2;
    return k;
  }
  Block *pred = nullptr, *thenSide = nullptr, *elseSide = nullptr;
  IfHeader* ifh = nullptr;
  IfFooter* footer = nullptr;
  LoopHeader* loop = nullptr;
  IRInst* t = nullptr;
};

TEST_F(SsaReshapeKill, AnAlwaysFiringKillBecomesAConditionalKillBeforeTheIf) {
  const struct {
    const char* name;
    O::RelOp relation;
    bool onThen;
    O::Op converted;  // 0: the kill stays
  } cases[] = {
      {"t > 0, then", O::RelOpGreater, true, O::IrKillGTFloat},
      {"t == 0, else", O::RelOpEqual, false, O::IrKillNEFloat},
      {"t == 0, then", O::RelOpEqual, true, O::IrKillEFloat},
      {"t >= 0, then", O::RelOpGreaterEqual, true, O::IrKillGEFloat},
      {"t < 0, then", O::RelOpLess, true, O::Op{0}},
      {"t <= 0, then", O::RelOpLessEqual, true, O::Op{0}},
      {"t > 0, else (<=)", O::RelOpGreater, false, O::Op{0}},
      {"t >= 0, else (<)", O::RelOpGreaterEqual, false, O::Op{0}},
  };
  for (const auto& k : cases) {
    SetUp();
    If(k.relation);
    IRInst* kill = Kill(k.onThen ? thenSide : elseSide);
    ASSERT_FALSE(Hoist().jumped) << k.name;
    if (k.converted == O::Op{0}) {
      EXPECT_EQ(kill->opInfo->opcode, O::IrKillNEInt) << k.name;
      EXPECT_EQ(kill->block, k.onThen ? thenSide : elseSide) << k.name;
    } else {
      EXPECT_EQ(kill->opInfo->opcode, k.converted) << k.name;
      EXPECT_EQ(kill->block, pred) << k.name;
      EXPECT_EQ(Insts(pred).back(), kill) << k.name;
      EXPECT_EQ(kill->GetParm(1), t) << k.name;
      EXPECT_EQ(Sw(kill, 1), kIdent) << k.name;
      Konst zero;
      EXPECT_TRUE(kill->SrcIsDuplicatedConst(2, SwizzleOrMaskInfo(0u), zero)) << k.name;
      EXPECT_EQ(zero, cfgtest::F(0.0f)) << k.name;
    }
    TearDown();
  }
  SetUp();
}

// The kill stays where it is when it may not run whenever its side does, or
// when the value the header tests is computed in the header itself.
TEST_F(SsaReshapeKill, KillsThatMustStay) {
  {
    // Inside a loop on the then side: the loop may run no trip.
    If(O::RelOpGreater, false, true);
    IRInst* kill = Kill(body);
    ASSERT_FALSE(Hoist().jumped);
    EXPECT_EQ(kill->opInfo->opcode, O::IrKillNEInt);
    EXPECT_EQ(kill->block, body);
  }
  TearDown();
  SetUp();
  {
    If(O::RelOpGreater, true);
    IRInst* kill = Kill(thenSide);
    ASSERT_FALSE(Hoist().jumped);
    EXPECT_EQ(kill->opInfo->opcode, O::IrKillNEInt);
    EXPECT_EQ(kill->block, thenSide);
  }
}

}  // namespace
