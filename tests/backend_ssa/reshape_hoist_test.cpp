// Hoisting out of a loop body on a hand-built graph with hand-set
// execution-frequency levels.
#include "backend/ir/dominator.h"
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

}  // namespace
