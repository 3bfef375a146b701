// Subgraph replication on hand-filled replica lists over an SSA block: the
// replicas, their private operand trees, the shared inputs, the root-set
// step of the first replica and the marks on copied loads.
#include <vector>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

using O = OpTables::Op;

struct SubgraphReplication : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    Answering();  // every literal may take the same constant register
    cfg->flags |= kCfgInSsaForm | kCfgSsaForm;
    for (auto*& l : cfg->replicaLists) l = Vector<IRInst*>::Create(ir);
    b = g->current();
  }
  // Entry i of list k.
  void Put(int k, IRInst* inst) { cfg->replicaLists[k]->Append(inst); }
  // An unlinked instruction to become a replica.
  IRInst* Blank() { return New(O::IrMovFloat); }
  void Replicate() {
    auto r = Run([this] { cfg->ReplicateSubgraphsForScenarioB(); });
    ASSERT_FALSE(r.jumped) << "code " << r.code;
  }
  static IRInst* NextOf(IRInst* i) { return static_cast<IRInst*>(static_cast<DListNode*>(i->next)); }
  Block* b = nullptr;
};

// s (a fixed register, shared), a, b1 = a + s, b2 = a * 3, o = b1 * b2: a
// feeds o along two paths.
TEST_F(SubgraphReplication, EachFeedingInstructionIsCopiedOncePerReplica) {
  IRInst *s = nullptr, *a = nullptr, *b1 = nullptr, *b2 = nullptr, *o = nullptr;
  IRInst* r1 = Blank();
  IRInst* r3 = Blank();
  Build([&] {
    s = Ssa(O::IrMovFloat, Lit(2.0f), nullptr, b);
    s->flags |= kInstFinalRegister;
    a = Ssa(O::IrMovFloat, Lit(1.0f), nullptr, b);
    b1 = Ssa(O::IrAddFloat, a, s, b);
    b2 = Ssa(O::IrMulFloat, a, Lit(3.0f), b);
    o = Ssa(O::IrMulFloat, b1, b2, b);
    // r1 stands at the end of b first: it is taken out of the list.
    b->Append(*r1);
  });
  Put(0, o);
  Put(1, r1);
  Put(2, nullptr);
  Put(3, r3);
  const int before = static_cast<int>(Insts(b).size());
  Replicate();
  for (IRInst* r : {r1, r3}) {
    SCOPED_TRACE(r == r1 ? "replica 1" : "replica 3");
    EXPECT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrMulFloat));
    EXPECT_EQ(r->block, b);
    EXPECT_EQ(r->operands[0].regNum, static_cast<int32_t>(r->id));
    IRInst* c1 = r->GetParm(1);
    IRInst* c2 = r->GetParm(2);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_NE(c1, b1);
    EXPECT_NE(c2, b2);
    EXPECT_EQ(c1->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
    EXPECT_EQ(c1->GetParm(2), s);  // shared
    EXPECT_NE(c1->GetParm(1), a);
    EXPECT_EQ(c1->GetParm(1), c2->GetParm(1));  // one copy of a serves both paths
    EXPECT_EQ(c1->operands[0].regNum, static_cast<int32_t>(c1->id));
  }
  EXPECT_NE(r1->GetParm(1), r3->GetParm(1));
  // The replicas follow o, the last one made first.
  EXPECT_EQ(NextOf(o), r3);
  EXPECT_EQ(NextOf(r3), r1);
  // The originals still read the originals.
  EXPECT_EQ(o->GetParm(1), b1);
  EXPECT_EQ(b1->GetParm(1), a);
  // In b, per replica one copy each of a, b1 and b2 (s is shared; the
  // literals' copies join the entry block); r1 was in b already, r3 joins.
  EXPECT_EQ(static_cast<int>(Insts(b).size()) - before, 2 * 3 + 1);
  EXPECT_EQ(s->useCount, 3);  // b1 and both copies of b1
}

TEST_F(SubgraphReplication, FirstReplicaTakesSourcesOutOfTheRootSetExceptExports) {
  IRInst *plain = nullptr, *exp = nullptr;
  Build([&] {
    plain = Ssa(O::IrMovFloat, Lit(1.0f), nullptr, b);
    exp = Ssa(O::IrExport, plain, nullptr, b);
  });
  ASSERT_TRUE(exp->opInfo->opKind == 14 || exp->opInfo->opKind == 18) << exp->opInfo->opKind;
  for (IRInst* i : {plain, exp}) {
    Root(i);
    i->flags |= kInstStepOver;
  }
  Put(0, plain);
  Put(0, exp);
  Put(1, nullptr);  // no replica of plain, but its root step runs
  Put(1, nullptr);
  Replicate();
  EXPECT_FALSE(Holds(cfg->rootSet, plain));
  EXPECT_EQ(plain->flags & (kInstStepOver | kInstRoot), 0u);
  EXPECT_TRUE(Holds(cfg->rootSet, exp));
  EXPECT_EQ(exp->flags & (kInstStepOver | kInstRoot), kInstStepOver | kInstRoot);
  EXPECT_EQ(NextOf(plain), exp);  // nothing was placed after plain
}

TEST_F(SubgraphReplication, OnlyTheFirstReplicaTouchesTheRootSet) {
  IRInst* o = nullptr;
  Build([&] { o = Ssa(O::IrMovFloat, Lit(1.0f), nullptr, b); });
  Root(o);
  Put(0, o);
  Put(2, Blank());
  Replicate();
  EXPECT_TRUE(Holds(cfg->rootSet, o));
  EXPECT_NE(o->flags & kInstRoot, 0u);
}

TEST_F(SubgraphReplication, CopiedLoadsCarryTheReplicaNumber) {
  IRInst *load = nullptr, *o = nullptr;
  Build([&] {
    load = Ssa(O::IrLoad, Lit(0.0f), nullptr, b);
    o = Ssa(O::IrMulFloat, load, load, b);
  });
  ASSERT_EQ(load->opInfo->opKind, 34u);
  IRInst* r2 = Blank();
  Put(0, o);
  Put(2, r2);
  Replicate();
  IRInst* copy = r2->GetParm(1);
  ASSERT_NE(copy, load);
  EXPECT_EQ(copy, r2->GetParm(2));
  EXPECT_EQ(copy->replicaNumber, 2);
  EXPECT_EQ(copy->replicaFlag, 1);
  EXPECT_EQ(load->replicaFlag, 0);
}

// A loop-carried phi p = phi(a, inc) with inc = p + 1 and o = inc * 2: the
// walk ends, and the cycle is copied once as a cycle.
TEST_F(SubgraphReplication, PhiCycleIsCopiedOnceAsACycle) {
  IRInst *a = nullptr, *phi = nullptr, *inc = nullptr, *o = nullptr;
  Build([&] {
    a = Ssa(O::IrMovFloat, Lit(0.0f), nullptr, b);
    phi = Phi(b, a, a);
    inc = Ssa(O::IrAddFloat, phi, Lit(1.0f), b);
    phi->GetOperand(2)->parm = inc;
    --a->useCount;
    ++inc->useCount;
    o = Ssa(O::IrMulFloat, inc, Lit(2.0f), b);
  });
  IRInst* r1 = Blank();
  Put(0, o);
  Put(1, r1);
  Replicate();
  IRInst* inc2 = r1->GetParm(1);
  ASSERT_NE(inc2, inc);
  IRInst* phi2 = inc2->GetParm(1);
  ASSERT_NE(phi2, phi);
  EXPECT_EQ(phi2->opInfo->opcode, static_cast<uint32_t>(O::IrPhi));
  EXPECT_EQ(phi2->GetParm(2), inc2);
  EXPECT_NE(phi2->GetParm(1), a);
  EXPECT_EQ(InstsOf(O::IrPhi).size(), 2u);
  EXPECT_EQ(InstsOf(O::IrAddFloat).size(), 2u);
}

}  // namespace
}  // namespace cfgopt
