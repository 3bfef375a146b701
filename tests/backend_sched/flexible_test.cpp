// Zentho flexible instructions: when the other ALU unit can take an
// instruction, what it becomes there, and that a refused move leaves the
// instruction exactly as it was.
#include <string>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/dask_op_table.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Asks the Zentho scheduling model directly, without running the scheduler, whether an ALU
// instruction can go to the other unit. CanBeMovedToSUnit and InstMayBeFlexible answer for an
// instruction alone, while CheckAndTransformFlexible also weighs the issue cycle and the free
// slots and rewrites the instruction when the move succeeds. The tests steer it through state kept
// in the models: prevScalarResult, the slot state and latestYieldCycle, which must be set before
// the call. SetUp resets the scheduling model so that each test starts from the same state.
struct SchedBlockFlexible : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
    x = Value(b);
    y = Value(b);
    Model()->Reset();
  }
  DaskSchedModel* Model() { return static_cast<DaskSchedModel*>(compiler->GetTargetSchedModel()); }
  IRInst* Two(O::Op op, IRInst* a, SwizzleOrMaskInfo sa, IRInst* c, SwizzleOrMaskInfo sc) {
    IRInst* i = Op(b, op, {a, c}, Mask(0, 1, 1, 1));
    // Operand 0 is the result, so the inputs start at 1.
    i->GetOperand(1)->swizzle = sa;
    i->GetOperand(2)->swizzle = sc;
    return i;
  }
  // Moves the node's instruction to the other unit in an issue cycle whose
  // vector slot is already taken.
  bool Flex(IRInst* inst, int cycle, SchedNode& node) {
    node.inst = inst;
    node.coissueType = Model()->GetCoissueType(inst);
    node.predEdges = Vector<SchedEdge*>::Create(ir);
    // State 1 leaves the scalar slot free; the refusal test below uses 3, which leaves none.
    Model()->slotModel->state = 1;
    bool moved = false;
    EXPECT_FALSE(Run([&] { moved = Model()->CheckAndTransformFlexible(&node, cycle, nullptr); }).jumped);
    return moved;
  }
  Block* b = nullptr;
  IRInst* x = nullptr;
  IRInst* y = nullptr;
};

// The rows show that the scalar unit can read one register for both inputs: two channels of x
// pass, but x together with y does not. A constant or the previous scalar result does not count as
// a second register, so those rows pass.
TEST_F(SchedBlockFlexible, WhichTwoInputAddsTheScalarUnitCanTake) {
  // The previous cycle's scalar result.
  IRInst* prev = Op(b, O::IrAdd, {x, x}, Mask(0, 1, 1, 1));
  struct Case {
    const char* name;
    IRInst* a;
    SwizzleOrMaskInfo sa;
    IRInst* c;  // null: a constant register
    SwizzleOrMaskInfo sc;
    bool scalar;
  } cases[] = {
      {"x and y of one register", x, Swz(0, 4, 4, 4), x, Swz(1, 4, 4, 4), true},
      {"x of two registers", x, Swz(0, 4, 4, 4), y, Swz(0, 4, 4, 4), false},
      {"a register and a constant", x, Swz(0, 4, 4, 4), nullptr, Swz(0, 4, 4, 4), true},
      {"a register and the previous scalar result", y, Swz(0, 4, 4, 4), prev, Swz(0, 4, 4, 4), true},
  };
  for (const Case& t : cases) {
    IRInst* add = Two(O::IrAddFloat, t.a, t.sa, t.c != nullptr ? t.c : x, t.sc);
    if (t.c == nullptr) {
      // Two was given x as a placeholder. The register fields are filled in after the parm is
      // dropped, so that the operand names constant register 3 and no instruction.
      add->SetOperand(2, static_cast<IRInst*>(nullptr), compiler);
      add->GetOperand(2)->regType = O::kRegC;
      add->GetOperand(2)->regNum = 3;
      add->GetOperand(2)->swizzle = t.sc;
    }
    Model()->prevScalarResult = prev;
    bool isAdd = false;
    EXPECT_EQ(Model()->CanBeMovedToSUnit(add, isAdd), t.scalar) << t.name;
    // isAdd is set even when the answer is no, as the row with two registers shows.
    EXPECT_TRUE(isAdd) << t.name;
    EXPECT_EQ(Model()->InstMayBeFlexible(add), t.scalar) << t.name;
  }
}

TEST_F(SchedBlockFlexible, AMultiplyByTheNegatedPreviousResultBecomesMulPrevWithTheNegateOnInputOne) {
  IRInst* prev = Op(b, O::IrMul, {x, x}, Mask(0, 1, 1, 1));
  IRInst* mul = Two(O::IrMulFloat, y, Swz(2, 4, 4, 4), prev, Swz(0, 4, 4, 4));
  mul->GetOperand(2)->flags |= kOperandNegate;
  Model()->prevScalarResult = prev;
  compiler->GetTargetThreadModel()->latestYieldCycle = 1;
  SchedNode node;
  ASSERT_TRUE(Flex(mul, 5, node));
  EXPECT_EQ(mul->opInfo->opcode, static_cast<uint32_t>(O::IrMulPrev));
  EXPECT_EQ(mul->GetParm(1), y);
  // MulPrev takes the previous result implicitly and has no operand there to carry a negate, so
  // the sign moves to the other factor: with y = 3 and prev = 2, 3 * -2 equals -3 * 2.
  EXPECT_TRUE(mul->GetOperand(1)->flags & kOperandNegate);
  EXPECT_FALSE(mul->GetOperand(2)->flags & kOperandNegate);
  EXPECT_EQ(node.coissueType, 2);
}

TEST_F(SchedBlockFlexible, AnAddOfThePreviousResultStaysInTheCycleOfTheLatestYield) {
  IRInst* prev = Op(b, O::IrAdd, {x, x}, Mask(0, 1, 1, 1));
  ThreadModel* tm = compiler->GetTargetThreadModel();
  ASSERT_NE(tm, nullptr);
  for (int cycle : {4, 5}) {
    // Each cycle gets a fresh add, because a successful move rewrites the instruction.
    IRInst* add = Two(O::IrAddFloat, y, Swz(1, 4, 4, 4), prev, Swz(0, 4, 4, 4));
    Model()->prevScalarResult = prev;
    tm->latestYieldCycle = 4;
    SchedNode node;
    const bool moved = Flex(add, cycle, node);
    // With the latest yield in cycle 4, the move is refused in cycle 4 and allowed in cycle 5.
    EXPECT_EQ(moved, cycle != 4) << cycle;
    EXPECT_EQ(add->opInfo->opcode, static_cast<uint32_t>(cycle == 4 ? O::IrAddFloat : O::IrAddPrev)) << cycle;
  }
}

// Every op with a form on the other unit, refused for lack of a free slot:
// opcode, input count, operand order, swizzles and modifiers as before.
TEST_F(SchedBlockFlexible, ARefusedMoveLeavesEveryFlexibleOpAsItWas) {
  int rows = 0;
  for (int op = 0; op < kDaskOpTableRows; ++op) {
    const OpTableRow& row = Dask_OpTable[op];
    if (row.equivalentOp == 0 || (row.flags & (kOpRowVector | kOpRowScalar)) == 0) continue;
    ++rows;
    IRInst* i = Op(b, static_cast<O::Op>(op), {x, x}, Mask(0, 1, 1, 1));
    // The inputs are the same value, so different swizzles and a negate on just one of them are
    // what reveal swapped operands or a lost modifier.
    i->GetOperand(1)->swizzle = Swz(1, 4, 4, 4);
    i->GetOperand(2)->swizzle = Swz(2, 4, 4, 4);
    i->GetOperand(2)->flags |= kOperandNegate;
    const int inputs = i->numInputs;
    IRInst::Operand before[3] = {i->operands[0], i->operands[1], i->operands[2]};
    SchedNode node;
    node.inst = i;
    node.coissueType = Model()->GetCoissueType(i);
    const int type = node.coissueType;
    node.predEdges = Vector<SchedEdge*>::Create(ir);
    Model()->slotModel->state = 3;
    // Starts as true so that a call that never reports back fails the check below.
    bool moved = true;
    ASSERT_FALSE(Run([&] { moved = Model()->CheckAndTransformFlexible(&node, 5, nullptr); }).jumped) << op;
    EXPECT_FALSE(moved) << op;
    EXPECT_EQ(i->opInfo->opcode, static_cast<uint32_t>(op)) << op;
    EXPECT_EQ(i->numInputs, inputs) << op;
    EXPECT_EQ(node.coissueType, type) << op;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(i->operands[k].parm, before[k].parm) << op << " operand " << k;
      EXPECT_EQ(i->operands[k].swizzle, before[k].swizzle) << op << " operand " << k;
      EXPECT_EQ(i->operands[k].flags, before[k].flags) << op << " operand " << k;
      EXPECT_EQ(i->operands[k].regType, before[k].regType) << op << " operand " << k;
    }
  }
  // Guards against a filter that skips nearly the whole table and lets the test pass without
  // checking anything.
  EXPECT_GT(rows, 10);
}

}  // namespace
