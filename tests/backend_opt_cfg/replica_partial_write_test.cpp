// A replica of an instruction that writes part of its register keeps its
// partial-write input as such: the replica's unwritten channels come from its
// own copy of the instruction that supplied them, and its operation inputs
// are the copies of its sources, none added or lost.
#include <vector>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

using O = OpTables::Op;

struct ReplicaPartialWrite : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    Answering();
    cfg->flags |= kCfgInSsaForm | kCfgSsaForm;
    for (auto*& l : cfg->replicaLists) l = Vector<IRInst*>::Create(ir);
    b = g->current();
  }
  Block* b = nullptr;
};

// p = 1 (xyzw); a = 2; o.x = a + a with its other channels from p.
TEST_F(ReplicaPartialWrite, TheReplicaReadsItsOwnCopyOfThePartialWriteInput) {
  IRInst *p = nullptr, *a = nullptr, *o = nullptr;
  Build([&] {
    p = Ssa(O::IrMovFloat, Lit(1.0f), nullptr, b);
    a = Ssa(O::IrMovFloat, Lit(2.0f), nullptr, b);
    o = Ssa(O::IrAddFloat, a, a, b);
    o->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);  // writes x
    o->SetPWInput(p, false, compiler);
    ++p->useCount;
  });
  ASSERT_EQ(o->numInputs, 3);
  IRInst* r = New(O::IrMovFloat);
  cfg->replicaLists[0]->Append(o);
  cfg->replicaLists[1]->Append(r);
  auto run = Run([this] { cfg->ReplicateSubgraphsForScenarioB(); });
  ASSERT_FALSE(run.jumped) << "code " << run.code;

  EXPECT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(r->numInputs, 3) << "two sources and the partial-write input";
  EXPECT_NE(r->flags & kInstPartialWrite, 0u);
  IRInst* a2 = r->GetParm(1);
  IRInst* p2 = r->GetParm(3);
  ASSERT_NE(a2, nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_NE(a2, a);
  EXPECT_EQ(r->GetParm(2), a2) << "one copy of a serves both sources";
  EXPECT_NE(p2, p);
  EXPECT_EQ(p2->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_NE(p2, a2);
  EXPECT_EQ(r->operands[0].swizzle, SwizzleOrMaskInfo(0x01010100u));
  // The original is untouched.
  EXPECT_EQ(o->GetParm(3), p);
  EXPECT_EQ(o->numInputs, 3);
  // Use counts: p by o; its copy by the replica; a twice by o, its copy
  // twice by the replica.
  EXPECT_EQ(p->useCount, 1);
  EXPECT_EQ(p2->useCount, 1);
  EXPECT_EQ(a2->useCount, 2);
}

}  // namespace
}  // namespace cfgopt
