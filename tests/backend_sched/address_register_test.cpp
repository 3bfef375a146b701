// Address-register projections mapped onto MOVA components: sharing,
// widening, new MOVAs and the spare one a full cycle leaves, slots sized by
// the target's component count, the deadlock break and the projections made
// again after a yield.
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/hw_limits.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Takes everything, unless told to refuse address loads.
struct MovaModel : ResourceModel {
  explicit MovaModel(Compiler* c) : ResourceModel(c) {}
  // Refuses just the two MOVA opcodes, and those only while refuseMova is set. A test can thus
  // make the issue of a new MOVA fail while any other instruction still fits in the cycle.
  bool Check(const IRInst* i) override {
    const uint32_t op = i->opInfo->opcode;
    return !(refuseMova && (op == static_cast<uint32_t>(O::IrMovaFlr) ||
                            op == static_cast<uint32_t>(O::IrMovaRoundFloat)));
  }
  int Apply(const IRInst*) override { return 0; }
  bool refuseMova = false;
};

// Each test makes its projections first, then calls Start to build the graph and set the cycle,
// and only then Map, because Map looks up the projection's node. Tests may change the component
// count on the target itself, so SetUp saves it and TearDown puts it back.
struct SchedServiceAddress : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
    components = compiler->target->addressRegComponents;
    // The fixture builds the compiler after the model.
    model.compiler = compiler;
  }
  void TearDown() override {
    // Goes before the base TearDown, while the compiler and its target can still be reached.
    compiler->target->addressRegComponents = components;
    SchedFixture::TearDown();
  }
  // A projection of channel `selector` of value into an address register,
  // and an add reading it.
  IRInst* Projection(IRInst* value, int selector = 0, uint32_t rounding = 0) {
    // In these masks 0 marks a written channel, so the projection writes x alone. The selector is
    // the channel read from the value, and the rounding kept in kindData[0] later picks the MOVA
    // opcode: 0 gives IrMovaFlr, 1 gives IrMovaRoundFloat.
    IRInst* p = Op(b, O::IrProjection, {value}, Mask(0, 1, 1, 1), O::kRegAR, 0);
    p->GetOperand(1)->swizzle = ScalarSwizzle[selector];
    p->kindData[0] = rounding;
    // The projection is operand 2 of its reader and the literal operand 1. Start depends on this
    // order to tell readers from plain values. Readers are stored in the order of the Projection
    // calls, so readers[0] belongs to the first one.
    readers.push_back(Op(b, O::IrAddFloat, {Lit(), p}));
    return p;
  }
  // The graph, the values issued at cycle 1, the cycle at 3.
  void Start() {
    ASSERT_FALSE(Begin(b, &model, 3).jumped);
    // No thread-phase yields: a yield point loses the address register.
    s.threadModel = nullptr;
    // An add whose second input is a constant load counts as a plain value and is marked issued at
    // cycle 1. The readers are adds too, but their second input is a projection, so they stay
    // unissued and keep the address register in use.
    for (uint32_t k = 0; k < s.nodes->Count(); ++k) {
      SchedNode* n = (*s.nodes)[k];
      if (n->inst->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat) && n->inst->GetParm(2) != nullptr &&
          n->inst->GetParm(2)->opInfo->opcode == static_cast<uint32_t>(O::IrLoadConst))
        n->issueCycle = 1;
    }
  }
  // Returns the answer of ScheduleMOVA, where false means that the projection has to wait. Waiting
  // is an ordinary result and must not end the compile, hence the check for a jump on each call.
  bool Map(IRInst* p, bool reuseOnly = false) {
    bool ok = false;
    EXPECT_FALSE(Run([&] { ok = s.ScheduleMOVA(N(p), reuseOnly); }).jumped);
    return ok;
  }
  SchedEdge* EdgeBetween(SchedNode* from, SchedNode* to) const {
    for (uint32_t k = 0; k < from->succEdges->Count(); ++k)
      if ((*from->succEdges)[k]->to == to) return (*from->succEdges)[k];
    return nullptr;
  }
  Block* b = nullptr;
  MovaModel model{nullptr};
  int32_t components = 0;
  std::vector<IRInst*> readers;
};

TEST_F(SchedServiceAddress, ProjectionsOfOneValueShareAComponentAndANewMovaIssuesAtOnce) {
  IRInst* v = Value(b);
  IRInst* p1 = Projection(v);
  IRInst* p2 = Projection(v);
  Start();
  // The count is taken before any mapping. One more node after p1 is the new MOVA, and the same
  // total after p2 shows that p2 took the existing one.
  const uint32_t nodesBefore = s.nodes->Count();
  ASSERT_TRUE(Map(p1));
  SchedNode* m = s.addrSlots[0];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(s.nodes->Count(), nodesBefore + 1);
  IRInst* mova = m->inst;
  EXPECT_EQ(mova->opInfo->opcode, static_cast<uint32_t>(O::IrMovaFlr));
  EXPECT_EQ(mova->operands[0].regType, static_cast<uint32_t>(O::kRegA));
  EXPECT_EQ(mova->operands[0].regNum, 0);
  EXPECT_EQ(mova->operands[0].swizzle, ScalarMask[0]);
  EXPECT_EQ(mova->GetParm(1), v);
  EXPECT_EQ(m->issueCycle, 3);
  EXPECT_EQ(p1->GetParm(1), mova);
  EXPECT_EQ(p1->GetOperand(1)->swizzle, ScalarSwizzle[0]);
  // The consumer of the projection also reads the MOVA's x.
  SchedEdge* e = EdgeBetween(m, N(readers[0]));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->channels, RequiredChannels(1, 0, 0, 0));
  EXPECT_EQ(e->operand, 2u);

  const int pending = N(readers[1])->pendingPreds;
  ASSERT_TRUE(Map(p2));
  EXPECT_EQ(s.nodes->Count(), nodesBefore + 1);
  EXPECT_EQ(p2->GetParm(1), mova);
  // The chain of projections served by a MOVA grows at its head: after p1 and then p2, the MOVA
  // points to p2 and p2 points to p1.
  EXPECT_EQ(m->movaChain, N(p2));
  EXPECT_EQ(N(p2)->movaChain, N(p1));
  // The MOVA has issued: the second consumer does not wait for it.
  EXPECT_NE(EdgeBetween(m, N(readers[1])), nullptr);
  EXPECT_EQ(N(readers[1])->pendingPreds, pending);
  EXPECT_EQ(m->channelUses[0], 2);
}

TEST_F(SchedServiceAddress, WithOneComponentAnotherValueWaitsThenTheDeadlockBreakMakesATemporary) {
  IRInst* v = Value(b);
  IRInst* w = Value(b);
  IRInst* p1 = Projection(v);
  IRInst* p2 = Projection(w);
  Start();
  ASSERT_EQ(s.compiler->target->addressRegComponents, 1);
  ASSERT_TRUE(Map(p1));
  SchedNode* m = s.addrSlots[0];
  // The cycle loop does not run here, so the test dates the projection and its MOVA itself. The
  // reader of p1 has still not issued, so the only component stays occupied and p2 must be left
  // reading w directly.
  N(p1)->issueCycle = 1;
  m->issueCycle = 1;
  EXPECT_FALSE(Map(p2));
  EXPECT_EQ(s.addrSlots[0], m);
  EXPECT_EQ(p2->GetParm(1), w);

  SchedNode* t = nullptr;
  ASSERT_FALSE(Run([&] { t = s.ResolveAddrRegDeadlock(); }).jumped);
  // The projection's value went into a temporary that its consumer reads,
  // with the consumer's dependence on the MOVA.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->inst->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(t->inst->GetParm(1), p1);
  EXPECT_EQ(readers[0]->GetParm(2), t->inst);
  EXPECT_NE(EdgeBetween(t, N(readers[0])), nullptr);
  EXPECT_NE(EdgeBetween(N(p1), t), nullptr);
  bool movaEdgeMoved = false;
  for (uint32_t k = 0; k < t->predEdges->Count(); ++k) movaEdgeMoved |= (*t->predEdges)[k]->from == m;
  EXPECT_TRUE(movaEdgeMoved);
  EXPECT_EQ(N(p1)->channelUses[0], 1);  // the temporary's read

  // Once the MOVA's channel has no readers left, the slot takes w.
  m->channelUses[0] = 0;
  // Clearing the use count by hand stands for the last reader having issued. The slot is then free
  // to be replaced, so p2 gets a different node whose MOVA reads w.
  EXPECT_TRUE(Map(p2));
  EXPECT_NE(s.addrSlots[0], m);
  EXPECT_EQ(s.addrSlots[0]->inst->GetParm(1), w);
}

TEST_F(SchedServiceAddress, ARefusedMovaIsKeptAndReusedSoOneInstructionIsMade) {
  IRInst* v = Value(b);
  IRInst* p = Projection(v);
  Start();
  model.refuseMova = true;
  const uint32_t nodes = s.nodes->Count();
  // The MOVA is built before the model refuses it. It is kept in spareMova without a node, so the
  // node count stays the same, and the second refusal must find the same instruction instead of
  // building another. Once accepted, it moves into the slot, the spare is cleared and one node is
  // added.
  EXPECT_FALSE(Map(p));
  IRInst* spare = s.spareMova;
  ASSERT_NE(spare, nullptr);
  EXPECT_FALSE(Map(p));
  EXPECT_EQ(s.spareMova, spare);
  EXPECT_EQ(s.nodes->Count(), nodes);
  model.refuseMova = false;
  EXPECT_TRUE(Map(p));
  EXPECT_EQ(s.addrSlots[0]->inst, spare);
  EXPECT_EQ(s.spareMova, nullptr);
  EXPECT_EQ(s.nodes->Count(), nodes + 1);
}

TEST_F(SchedServiceAddress, TwoComponentsTakeDifferentRoundingApartAndWidenForAnotherSelector) {
  compiler->target->addressRegComponents = 2;
  struct Case {
    const char* name;
    int selector;
    uint32_t rounding;
    bool widened;     // the first MOVA also writes y
    uint32_t opcode;  // of the MOVA in slot 1
  } cases[] = {
      {"other rounding: a second MOVA", 0, 1, false, static_cast<uint32_t>(O::IrMovaRoundFloat)},
      {"other selector: the first MOVA widens", 2, 0, true, static_cast<uint32_t>(O::IrMovaFlr)},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    readers.clear();
    IRInst* v = Value(b);
    IRInst* p1 = Projection(v);
    IRInst* p2 = Projection(v, t.selector, t.rounding);
    Start();
    ASSERT_TRUE(Map(p1)) << t.name;
    // Dates the first MOVA before the current cycle 3, so the widening case covers a MOVA that
    // issued in an earlier cycle.
    s.addrSlots[0]->issueCycle = 1;
    const uint32_t nodes = s.nodes->Count();
    ASSERT_TRUE(Map(p2)) << t.name;
    SchedNode* first = s.addrSlots[0];
    SchedNode* second = s.addrSlots[1];
    ASSERT_NE(second, nullptr) << t.name;
    EXPECT_EQ(second->inst->opInfo->opcode, t.opcode) << t.name;
    // After widening, one node fills both slots. For selector 2 its mask becomes x and y, its
    // source swizzle keeps 0 for x and takes 2 for y, and the second projection reads y. With
    // other rounding the opcode differs, so a second node must write y and the first keeps only x.
    EXPECT_EQ(second == first, t.widened) << t.name;
    EXPECT_EQ(s.nodes->Count(), nodes + (t.widened ? 0 : 1)) << t.name;
    EXPECT_EQ(p2->GetParm(1), second->inst) << t.name;
    EXPECT_EQ(p2->GetOperand(1)->swizzle, ScalarSwizzle[1]) << t.name;
    EXPECT_EQ(second->inst->operands[0].regNum, 0) << t.name;
    if (t.widened) {
      EXPECT_EQ(first->inst->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1)) << t.name;
      EXPECT_EQ(first->inst->GetOperand(1)->swizzle[1], t.selector) << t.name;
      EXPECT_EQ(first->inst->GetOperand(1)->swizzle[0], 0) << t.name;
    } else {
      EXPECT_EQ(second->inst->operands[0].swizzle, ScalarMask[1]) << t.name;
      EXPECT_EQ(first->inst->operands[0].swizzle, ScalarMask[0]) << t.name;
    }
  }
}

TEST_F(SchedServiceAddress, EightComponentsGetEightSlotsAndTheSixthLivesInRegisterOne) {
  compiler->target->addressRegComponents = 8;
  std::vector<IRInst*> ps;
  // Each projection reads its own value, so none can share a component and six slots must fill.
  for (int i = 0; i < 6; ++i) ps.push_back(Projection(Value(b)));
  Start();
  for (IRInst* p : ps) ASSERT_TRUE(Map(p));
  EXPECT_EQ(s.addrComponents, 8);
  EXPECT_GE(s.addrSlotCount, 8);
  for (int k = 0; k < 6; ++k) {
    ASSERT_NE(s.addrSlots[k], nullptr) << k;
    // Four components make up one register: slot 3 is w of register 0, slot 4 is x of register 1,
    // and slot 5, the sixth, is y of register 1.
    EXPECT_EQ(s.addrSlots[k]->inst->operands[0].regNum, k / 4) << k;
    EXPECT_EQ(s.addrSlots[k]->inst->operands[0].swizzle, ScalarMask[k % 4]) << k;
    EXPECT_EQ(ps[k]->GetOperand(1)->swizzle, ScalarSwizzle[k % 4]) << k;
  }
  EXPECT_EQ(s.addrSlots[6], nullptr);
}

TEST_F(SchedServiceAddress, AYieldPointMakesTheWaitingProjectionAgainAndEmptiesTheHoles) {
  IRInst* v = Value(b);
  IRInst* p = Projection(v);
  IRInst* yieldPoint = Op(b, O::IrMulFloat, {Lit(), Lit()});
  Start();
  ASSERT_TRUE(Map(p));
  SchedNode* m = s.addrSlots[0];
  // The MOVA and the projection have both issued while the reader has not. That leaves a reader
  // whose address value is lost at the yield, which is the case that forces a new projection.
  m->issueCycle = N(p)->issueCycle = 2;
  s.holeList.Append(*new (compiler->MakeAp(Compiler::kIRArena)) SchedHole());
  ASSERT_TRUE(compiler->target->LoseStatesOnYield());
  yieldPoint->flags |= kInstYieldMark;
  const uint32_t nodes = s.nodes->Count();
  ASSERT_FALSE(Run([&] { s.ScheduleInst(N(yieldPoint)); }).jumped);

  EXPECT_EQ(s.addrSlots[0], nullptr);
  EXPECT_TRUE(s.holeList.IsEmpty());
  ASSERT_EQ(s.nodes->Count(), nodes + 1);
  // New nodes are appended, so the old count is the index of the copy. The copy must read v itself
  // and not the MOVA, because the address register no longer holds the value after the yield.
  SchedNode* copy = (*s.nodes)[nodes];
  IRInst* reader = readers[0];
  EXPECT_EQ(copy->inst->opInfo->opcode, static_cast<uint32_t>(O::IrProjection));
  EXPECT_EQ(copy->inst->GetParm(1), v);
  EXPECT_EQ(copy->inst->GetOperand(1)->swizzle, ScalarSwizzle[0]);
  EXPECT_EQ(copy->inst->block, nullptr);
  EXPECT_EQ(reader->GetParm(2), copy->inst);
  EXPECT_NE(EdgeBetween(copy, N(reader)), nullptr);
  // The reader must drop its dependence on the old MOVA, and the use counts of that MOVA and of
  // the old projection must fall to 0, or they would go on counting a reader that has moved to the
  // copy.
  EXPECT_EQ(EdgeBetween(m, N(reader)), nullptr);
  EXPECT_EQ(m->channelUses[0], 0);
  EXPECT_EQ(N(p)->channelUses[0], 0);
  EXPECT_TRUE(OnAList(copy));
  // Mapped again, it gets a fresh MOVA.
  copy->Remove();
  bool ok = false;
  ASSERT_FALSE(Run([&] { ok = s.ScheduleMOVA(copy, false); }).jumped);
  EXPECT_TRUE(ok);
  ASSERT_NE(s.addrSlots[0], nullptr);
  EXPECT_NE(s.addrSlots[0], m);
}

}  // namespace
