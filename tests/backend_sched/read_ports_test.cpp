// Read-port moves of instructions an empty cycle refuses, the count of
// zero-latency producers, and pre-subtracts converted to adds.
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Takes everything: the pre-subtract's add fits.
struct TakeAll : ResourceModel {
  explicit TakeAll(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  int GetCoissueType(const IRInst*) override { return 1; }
};

// Each test starts with one block b between entry and exit. Tests that loop over cases rebuild the
// chain themselves, so that no edge or list entry from one case reaches the next.
struct SchedServicePorts : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // Matches the operand as well as the two nodes, because one producer may feed several inputs of
  // the same reader, each through its own flow edge.
  bool WaitsFor(SchedNode* from, SchedNode* to, int operand) const {
    for (uint32_t k = 0; k < from->succEdges->Count(); ++k) {
      const SchedEdge* e = (*from->succEdges)[k];
      if (e->to == to && e->kind == kDepFlow && e->operand == static_cast<uint32_t>(operand)) return true;
    }
    return false;
  }
  Block* b = nullptr;
};

TEST_F(SchedServicePorts, ThreeRegisterSourcesGetAPortMoveOfTheFirstUnlessAMultiplyAdd) {
  // Both opcodes get the same three register sources, so the opcode alone decides whether a move
  // is made.
  for (O::Op op : {O::IrMulAddIEEE, O::IrMulAddFloat}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* x = Value(b);
    IRInst* y = Value(b);
    IRInst* z = Value(b);
    IRInst* i = Op(b, op, {x, y, z});
    // Reads y, y, x, x, so only x and y of the source are needed. A move that copied all four
    // channels would fail the mask checks below.
    i->GetOperand(1)->swizzle = Swz(1, 1, 0, 0);
    ASSERT_FALSE(Graph(b).jumped);
    s.cycle = 4;
    // The instruction starts on the ready list so that its removal can be seen: once it reads the
    // move it must wait for it.
    s.aluReadyList.Append(*N(i));
    SchedNode* m = nullptr;
    ASSERT_FALSE(Run([&] { m = s.WorkoutPortRestriction(N(i)); }).jumped);
    if (op == O::IrMulAddFloat) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(i->GetParm(1), x);
      // No move was made, so the node is still linked into the ready list; it is taken off by hand
      // before the case ends.
      N(i)->Remove();
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->portMove, 1);
    EXPECT_EQ(m->inst->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(m->inst->operands[0].regType, static_cast<uint32_t>(O::kRegRt));
    EXPECT_EQ(m->inst->GetParm(1), x);
    // The move writes the channels operand 1 reads: x and y.
    EXPECT_EQ(m->inst->operands[0].swizzle[0], 0);
    // In a write mask 0 means written and 1 means left alone, so the expected mask starts 0, 0, 1.
    EXPECT_EQ(m->inst->operands[0].swizzle[1], 0);
    EXPECT_EQ(m->inst->operands[0].swizzle[2], 1);
    // Equal to s.cycle, so the move can issue in the very cycle that refused its reader.
    EXPECT_EQ(m->readyCycle, 4);
    EXPECT_EQ(i->GetParm(1), m->inst);
    EXPECT_TRUE(WaitsFor(m, N(i), 1));
    EXPECT_TRUE(s.aluReadyList.IsEmpty());
    EXPECT_EQ(i->GetParm(2), y);
  }
}

TEST_F(SchedServicePorts, OfTwoClauseTemporariesTheOneOfASettledBlockIsKept) {
  struct Case {
    const char* name;
    bool otherFinished;  // the other source's block is already scheduled
    bool moved;          // input 1 gets a move
  } cases[] = {{"finished block", true, true}, {"block not yet scheduled", false, false}};
  for (const Case& t : cases) {
    Kind(1);
    Block* a = Main();
    b = Main();
    Chain({entry, a, b, exit});
    IRInst* other = Op(a, O::IrAddFloat, {Lit(), Lit()}, SwizzleOrMaskInfo(exptest::kAll), O::kRegRt, 7);
    IRInst* here = Op(b, O::IrAddFloat, {Lit(), Lit()}, SwizzleOrMaskInfo(exptest::kAll), O::kRegRt, 9);
    IRInst* i = Op(b, O::IrMulFloat, {other, here});
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    // A block counts as scheduled when its mark equals the current visit stamp; -5 stands for a
    // mark that differs. It is set after the graph is built, just before the call that reads it.
    a->visitMark = t.otherFinished ? static_cast<int32_t>(cfg->visitStamp) : -5;
    SchedNode* m = nullptr;
    ASSERT_FALSE(Run([&] { m = s.WorkoutPortRestriction(N(i)); }).jumped) << t.name;
    EXPECT_EQ(m != nullptr, t.moved) << t.name;
    EXPECT_EQ(here->operands[0].regType, static_cast<uint32_t>(O::kRegRt)) << t.name;
    if (t.moved) {
      EXPECT_EQ(i->GetParm(1), m->inst) << t.name;
      EXPECT_EQ(m->inst->GetParm(1), other) << t.name;
      // Unlike the move for three register sources, this one is not flagged as a port move.
      EXPECT_EQ(m->portMove, 0) << t.name;
    } else {
      // With its block still to be scheduled, the producer itself can change: its destination goes
      // from Rt to R, and the reader keeps its input without a move.
      EXPECT_EQ(other->operands[0].regType, static_cast<uint32_t>(O::kRegR)) << t.name;
      EXPECT_EQ(i->GetParm(1), other) << t.name;
    }
  }
}

TEST_F(SchedServicePorts, ZeroLatencyProducersAreCountedUpToTwo) {
  IRInst* zw = Value(b, Mask(1, 1, 0, 0));
  IRInst* w = Value(b, Mask(1, 1, 1, 0));
  IRInst* one = Op(b, O::IrAddFloat, {Lit(), zw});
  IRInst* two = Op(b, O::IrAddFloat, {w, zw});
  ASSERT_FALSE(Graph(b).jumped);
  s.cycle = 6;
  for (IRInst* p : {zw, w}) {
    N(p)->issueCycle = 6;
    N(p)->coissueType = 1;
  }
  // -7 is neither a channel nor an operand number, so it shows whether the call wrote its outputs.
  int channel = -7;
  int operand = -7;
  EXPECT_EQ(s.DetectZeroLatIssuing(N(one), channel, operand), 1);
  // zw has mask 1, 1, 0, 0, so its first written channel is z, number 2. It is input 2 because the
  // literal comes first.
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(operand, 2);
  channel = operand = -7;
  EXPECT_EQ(s.DetectZeroLatIssuing(N(two), channel, operand), 2);
  // With two producers no single channel and operand describe the result, so both outputs stay
  // untouched.
  EXPECT_EQ(channel, -7);
  EXPECT_EQ(operand, -7);
  // Issued in an earlier cycle, or of another co-issue type: not counted.
  N(w)->issueCycle = 5;
  N(zw)->coissueType = 2;
  EXPECT_EQ(s.DetectZeroLatIssuing(N(two), channel, operand), 0);
}

TEST_F(SchedServicePorts, APreSubtractWithReadersLeftBecomesAnAddOfTheNegatedSecondInput) {
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  IRInst* p = Op(b, O::IrPresubSub, {x, y});
  // A reversed swizzle makes it visible that the add takes over the operand's swizzle along with
  // the negation.
  p->GetOperand(2)->swizzle = Swz(3, 2, 1, 0);
  IRInst* early = Op(b, O::IrAddFloat, {p, x});
  IRInst* late = Op(b, O::IrMulFloat, {p, x});
  ASSERT_FALSE(Graph(b).jumped);
  ASSERT_FALSE(Run([&] {
                 s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
                 s.ComputeNumbers(0);
               }).jumped);
  TakeAll model(compiler);
  s.resourceModel = &model;
  SchedNode* node = N(p);
  // x, y and the pre-subtract issued; the early reader read it with them.
  for (IRInst* i : {x, y, p, early}) N(i)->issueCycle = 1;
  for (uint32_t k = 0; k < node->succEdges->Count(); ++k) {
    SchedEdge* e = (*node->succEdges)[k];
    if (e->to == N(early))
      for (int c = 0; c < 4; ++c) node->channelUses[c] -= e->channels[c];
  }
  // The late reader looks ready because its inputs have issued. The conversion has to undo that,
  // raising the count to 1 and taking it off the ready list.
  N(late)->pendingPreds = 0;
  s.aluReadyList.Append(*N(late));
  s.presubList.Append(*node);
  s.cycle = 2;
  SchedNode* got = nullptr;
  ASSERT_FALSE(Run([&] { got = s.SelectPresubAndBackConvert(); }).jumped);
  // The node is reused and only its instruction is replaced, which is why p can live on as the
  // early reader's input.
  ASSERT_EQ(got, node);
  IRInst* add = got->inst;
  EXPECT_EQ(add->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  EXPECT_EQ(add->GetParm(1), x);
  EXPECT_EQ(add->GetParm(2), y);
  EXPECT_TRUE(add->GetOperand(2)->flags & kOperandNegate);
  EXPECT_FALSE(add->GetOperand(1)->flags & kOperandNegate);
  EXPECT_EQ(add->GetOperand(2)->swizzle, Swz(3, 2, 1, 0));
  // -1 marks the node as not issued, so the add can be placed in a cycle of its own.
  EXPECT_EQ(got->issueCycle, -1);
  EXPECT_TRUE(s.presubList.IsEmpty());
  // The late reader reads the add and waits for it; the early one keeps the
  // pre-subtract.
  EXPECT_EQ(late->GetParm(1), add);
  EXPECT_EQ(N(late)->pendingPreds, 1);
  EXPECT_TRUE(s.aluReadyList.IsEmpty());
  EXPECT_EQ(early->GetParm(1), p);
  for (uint32_t k = 0; k < N(late)->predEdges->Count(); ++k) {
    const SchedEdge* e = (*N(late)->predEdges)[k];
    // Such an edge ties the late reader to x or y by way of the pre-subtract's inputs. Now that it
    // reads the add's result, only the add should hold it back.
    EXPECT_FALSE(e->operand == 1 && e->altOperand >= 1) << "edge through the pre-subtract kept";
  }
  for (uint32_t k = 0; k < got->succEdges->Count(); ++k) EXPECT_NE((*got->succEdges)[k]->to, N(early));
}

}  // namespace
