// Splitting an instruction that does not fit its cycle: the Zentho model's
// multiply-add and channel parts, the compile's split limit, and the
// dot-product rewrites of parts that a test model makes.
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

// The edge from a to b that feeds input `operand`, null when there is none.
SchedEdge* FlowEdge(SchedNode* a, SchedNode* b, uint32_t operand) {
  for (uint32_t k = 0; k < a->succEdges->Count(); ++k) {
    SchedEdge* e = (*a->succEdges)[k];
    if (e->to == b && e->kind == kDepFlow && e->operand == operand) return e;
  }
  return nullptr;
}

struct SchedBlockSplit : SchedFixture {
  // b: x = 1 + 1, then the instruction under test, exported.
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
    x = Value(b);
  }
  SchedNode* Split(IRInst* inst, int order) {
    Export(O::kRegEC, 0, inst);
    EXPECT_FALSE(Graph(b).jumped);
    // Consumer counts and priorities as the block's start leaves them.
    s.localRegs = bitset::Create(compiler->MakeAp(Compiler::kIRArena), 64);
    EXPECT_FALSE(Run([&] { s.ComputeNumbers(0); }).jumped);
    s.cycle = 7;
    SchedNode* part = nullptr;
    EXPECT_FALSE(Run([&] { part = s.TryToSplitAndFit(N(inst), order); }).jumped);
    return part;
  }
  Block* b = nullptr;
  IRInst* x = nullptr;
};

TEST_F(SchedBlockSplit, AOneChannelMultiplyAddIssuesItsMultiplyAndAddsItLater) {
  IRInst* y = Value(b);
  IRInst* mad = Op(b, O::IrMulAddFloat, {x, x, y}, Mask(0, 1, 1, 1));
  mad->GetOperand(3)->flags |= kOperandNegate;
  SchedNode* part = Split(mad, 1);
  ASSERT_NE(part, nullptr);
  // The multiply of the first two sources, on the scalar unit.
  EXPECT_TRUE(Is(part->inst, O::IrMul) || Is(part->inst, O::IrMulFloat)) << part->inst->opInfo->opcode;
  EXPECT_EQ(part->inst->GetParm(1), x);
  EXPECT_EQ(s.splitsMade, 1);
  // The rest adds the multiply, read through x in the written lane, to the
  // old third source with its negate.
  EXPECT_TRUE(Is(mad, O::IrAddFloat));
  EXPECT_EQ(mad->GetParm(1), part->inst);
  EXPECT_EQ(mad->GetOperand(1)->swizzle, Swz(0, 4, 4, 4));
  EXPECT_EQ(mad->GetParm(2), y);
  EXPECT_TRUE(mad->GetOperand(2)->flags & kOperandNegate);
  EXPECT_EQ(mad->GetOperand(2)->swizzle, Swz(0, 4, 4, 4));
  SchedEdge* e = FlowEdge(part, N(mad), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->channels, RequiredChannels(1, 0, 0, 0));
  EXPECT_GE(e->latency, 1);
  EXPECT_GE(N(mad)->readyCycle, 7 + e->latency);
  EXPECT_EQ(part->channelUses[0], 1);
  // The multiply's producers now feed the part, the add's y stays.
  EXPECT_EQ(FlowEdge(N(x), N(mad), 1), nullptr);
  EXPECT_NE(FlowEdge(N(x), part, 1), nullptr);
  EXPECT_NE(FlowEdge(N(y), N(mad), 2), nullptr);
}

TEST_F(SchedBlockSplit, ATwoChannelOperationIssuesItsFirstChannelAsAScalarCopy) {
  IRInst* add = Op(b, O::IrAddFloat, {x, x}, Mask(1, 0, 0, 1));
  add->GetOperand(1)->swizzle = Swz(4, 0, 1, 4);
  add->GetOperand(2)->swizzle = Swz(4, 2, 3, 4);
  // A reader of channel y in the block.
  IRInst* reader = Op(b, O::IrMovFloat, {add});
  reader->GetOperand(1)->swizzle = Swz(1, 1, 1, 1);
  SchedNode* part = Split(add, 1);
  ASSERT_NE(part, nullptr);
  // The copy writes channel y alone and is a scalar-unit op now.
  EXPECT_EQ(part->inst->operands[0].swizzle, Mask(1, 0, 1, 1));
  EXPECT_NE(part->inst->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
  // The whole keeps z.
  EXPECT_TRUE(Is(add, O::IrAddFloat));
  EXPECT_EQ(add->operands[0].swizzle, Mask(1, 1, 0, 1));
  // The reader of y waits for the part now.
  EXPECT_EQ(N(add)->channelUses[1], 0);
  EXPECT_EQ(part->channelUses[1], 1);
  EXPECT_NE(FlowEdge(part, N(reader), 1), nullptr);
}

TEST_F(SchedBlockSplit, TheCompilesSplitLimitStopsSplitting) {
  // The compile's default is no limit at all.
  EXPECT_EQ(compiler->splitAndFitLimit, 0x7fffffff);
  compiler->splitAndFitLimit = 0;
  IRInst* mad = Op(b, O::IrMulAddFloat, {x, x, x}, Mask(0, 1, 1, 1));
  EXPECT_EQ(Split(mad, 1), nullptr);
  EXPECT_TRUE(Is(mad, O::IrMulAddFloat));
  EXPECT_EQ(s.splitsMade, 0);
}

// A model that fits everything and splits with a part given by the test.
struct PartModel : ResourceModel {
  explicit PartModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  IRInst* SplitToFit(IRInst*, int& f, int& l) override {
    f = first;
    l = second;
    return part;
  }
  IRInst* part = nullptr;
  int first = 0;
  int second = 0;
};

struct SchedBlockDotSplit : SchedBlockSplit {
  // The part, built outside any block.
  IRInst* Part(O::Op op, int inputs) {
    IRInst* p = New(op);
    for (int k = 1; k <= inputs; ++k) p->SetOperand(k, x, compiler);
    p->numInputs = inputs;
    p->numOutputs = 1;
    p->operands[0].regType = O::kRegR;
    p->operands[0].regNum = static_cast<int32_t>(p->id);
    p->operands[0].swizzle = Mask(0, 1, 1, 1);
    return p;
  }
  SchedNode* SplitWith(IRInst* inst, IRInst* part, int first, int second, int order) {
    Export(O::kRegEC, 0, inst);
    EXPECT_FALSE(Graph(b).jumped);
    model = new PartModel(compiler);
    model->part = part;
    model->first = first;
    model->second = second;
    s.resourceModel = model;
    s.cycle = 3;
    SchedNode* made = nullptr;
    EXPECT_FALSE(Run([&] { made = s.TryToSplitAndFit(N(inst), order); }).jumped);
    return made;
  }
  void TearDown() override {
    delete model;
    SchedBlockSplit::TearDown();
  }
  PartModel* model = nullptr;
};

TEST_F(SchedBlockDotSplit, AFourChannelDotWhoseMultiplyPartTookLaneYBecomesDp3Add) {
  IRInst* a = Value(b);
  IRInst* c = Value(b);
  IRInst* dot = Op(b, O::IrDot4, {a, c}, Mask(0, 1, 1, 1));
  dot->GetOperand(1)->swizzle = Swz(0, 1, 2, 3);
  dot->GetOperand(2)->swizzle = Swz(3, 2, 1, 0);
  dot->GetOperand(2)->flags |= kOperandAbs;
  const int32_t reg = dot->operands[0].regNum;
  IRInst* part = Part(O::IrMulFloat, 2);
  SchedNode* made = SplitWith(dot, part, 1, 2, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Is(dot, O::IrDp3Add));
  ASSERT_EQ(dot->numInputs, 3);
  // Lane x kept, the old lanes z and w in y and z, lane w free.
  EXPECT_EQ(dot->GetParm(1), a);
  EXPECT_EQ(dot->GetOperand(1)->swizzle, Swz(0, 2, 3, 4));
  EXPECT_EQ(dot->GetParm(2), c);
  EXPECT_EQ(dot->GetOperand(2)->swizzle, Swz(3, 1, 0, 4));
  EXPECT_TRUE(dot->GetOperand(2)->flags & kOperandAbs);
  // The part's channel z through lane w.
  EXPECT_EQ(dot->GetParm(3), part);
  EXPECT_EQ(dot->GetOperand(3)->swizzle, Swz(4, 4, 4, 2));
  // Destination and mask as before.
  EXPECT_EQ(dot->operands[0].regNum, reg);
  EXPECT_EQ(dot->operands[0].swizzle, Mask(0, 1, 1, 1));
  SchedEdge* e = FlowEdge(made, N(dot), 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->channels, RequiredChannels(0, 0, 1, 0));
  EXPECT_EQ(made->channelUses[2], 1);
  EXPECT_GE(N(dot)->readyCycle, 3 + e->latency);
}

TEST_F(SchedBlockDotSplit, EightSourceDotSplitWithOrderOneBecomesAMultiplyAdd) {
  std::vector<IRInst*> in;
  for (int k = 0; k < 8; ++k) in.push_back(Value(b));
  IRInst* dot = Op(b, O::IrDot4_8S, {in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]}, Mask(0, 1, 1, 1));
  // Each pair k reads its sources through lane k.
  dot->GetOperand(1)->swizzle = Swz(2, 4, 4, 4);
  dot->GetOperand(2)->swizzle = Swz(3, 4, 4, 4);
  dot->GetOperand(3)->swizzle = Swz(4, 1, 4, 4);
  dot->GetOperand(4)->swizzle = Swz(4, 0, 4, 4);
  for (int k = 5; k <= 8; ++k) dot->GetOperand(k)->swizzle = Swz(4, 4, k <= 6 ? 0 : 4, k > 6 ? 0 : 4);
  // The part multiplied pair 3; pair 1 receives its channel y.
  IRInst* part = Part(O::IrMulFloat, 2);
  SchedNode* made = SplitWith(dot, part, 3, 1, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Is(dot, O::IrMulAddFloat));
  ASSERT_EQ(dot->numInputs, 3);
  // in0.z * in1.w + part.y, written to x only.
  EXPECT_EQ(dot->GetParm(1), in[0]);
  EXPECT_EQ(dot->GetOperand(1)->swizzle, Swz(2, 4, 4, 4));
  EXPECT_EQ(dot->GetParm(2), in[1]);
  EXPECT_EQ(dot->GetOperand(2)->swizzle, Swz(3, 4, 4, 4));
  EXPECT_EQ(dot->GetParm(3), part);
  EXPECT_EQ(dot->GetOperand(3)->swizzle, Swz(1, 4, 4, 4));
  EXPECT_FALSE(dot->GetOperand(3)->flags & (kOperandNegate | kOperandAbs));
  SchedEdge* e = FlowEdge(made, N(dot), 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->channels, RequiredChannels(0, 1, 0, 0));
  // Pair 3's producers feed the part now.
  EXPECT_EQ(FlowEdge(N(in[6]), N(dot), 7), nullptr);
  EXPECT_NE(FlowEdge(N(in[6]), made, 7), nullptr);
}

TEST_F(SchedBlockDotSplit, AnEightSourceMultiplyAddPartWithOrderThreeIsRefused) {
  std::vector<IRInst*> in;
  for (int k = 0; k < 8; ++k) in.push_back(Value(b));
  IRInst* dot = Op(b, O::IrDot4_8S, {in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]}, Mask(0, 1, 1, 1));
  IRInst* part = Part(O::IrMulAddFloat, 3);
  EXPECT_EQ(SplitWith(dot, part, 0, 0, 3), nullptr);
  EXPECT_TRUE(Is(dot, O::IrDot4_8S));
  EXPECT_EQ(dot->numInputs, 8);
  EXPECT_EQ(s.splitsMade, 0);
}

}  // namespace
