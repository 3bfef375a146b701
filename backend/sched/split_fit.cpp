// Splitting an instruction that does not fit the cycle: the resource model
// makes a part that fits now, the scheduler rewrites the rest so that it
// consumes the part, and the dependence graph is repaired around both.
#include <algorithm>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

bool Is(const IRInst* inst, O::Op op) { return inst->opInfo->opcode == static_cast<uint32_t>(op); }


int OperationInputs(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

// Moves edge e (into its current target) over to `to`.
void Retarget(SchedEdge* e, SchedNode* to) {
  e->to->predEdges->RemoveOneByValue(e);
  e->to = to;
  to->predEdges->Append(e);
}

RequiredChannels OneChannel(int c) { return RequiredChannels(c == 0, c == 1, c == 2, c == 3); }

}  // namespace

SchedNode* Scheduler::TryToSplitAndFit(SchedNode* node, int order) {
  IRInst* inst = node->inst;
  const int32_t limit = compiler->splitAndFitLimit;
  if (splitsMade >= limit) return nullptr;
  if (ReadsCachedConst(inst) && !CheckConstCacheAvailability(node)) return nullptr;

  const bool dot8 = Is(inst, O::IrDot4_8S) || Is(inst, O::IrDot4IEEE_8S);
  if (dot8 && (order < 1 || order > 3)) return nullptr;

  int first = -1;
  int second = -1;
  IRInst* part = resourceModel->SplitToFit(inst, first, second);
  if (part == nullptr) return nullptr;
  const bool partMulAdd = Is(part, O::IrMulAddFloat) || part->opInfo->opcode == 262u;
  // A multiply-add part of an eight-source dot product with order 3 would
  // name inputs beyond the eighth: refused before anything changes.
  if (dot8 && order == 3 && partMulAdd) return nullptr;

  ++splitsMade;
  SchedNode* added = AddNodeOnFly(part, &node->prio, node->readyCycle);
  const bool flexibleOn = compiler->OptFlagIsOn(49);
  auto refresh = [&] {
    node->coissueType = resourceModel->GetCoissueType(inst);
    if (flexibleOn) node->flexible = resourceModel->InstHasAlternativeForm(node) ? 1 : 0;
    resourceModel->PreBalanceFuncUnit(node);
    resourceModel->AddUpResourceUsage(node);
  };
  // The rest reads the part through input `input`, channel c.
  auto consume = [&](int input, int c) {
    const int lat = Latency(part, inst, input, kDepFlow);
    SchedEdge* e = AddEdge(added, node, kDepFlow, lat);
    e->operand = static_cast<uint32_t>(input);
    e->channels = OneChannel(c);
    added->channelUses[c] = 1;
    ++node->pendingPreds;
    node->readyCycle = std::max(node->readyCycle, cycle + lat);
  };

  // Channel split of a per-channel operation.
  const O::Op op = static_cast<O::Op>(inst->opInfo->opcode);
  if (OpTables::GetINSTFlag(op, kOpRowVector, compiler) && !OpTables::CrossChannel(op, compiler) &&
      OperationInputs(part) == OperationInputs(inst) && !dot8) {
    resourceModel->ReduceResourceUsage(node);
    UpdateDDGAfterSplittingParallelOp(node, added, second, compiler);
    refresh();
    return added;
  }

  // A multiply-add peeled into a multiply: the rest adds the product.
  if (Is(inst, O::IrMulAddFloat) && (Is(part, O::IrMulFloat) || Is(part, O::IrMulPrev) || Is(part, O::IrMul))) {
    resourceModel->ReduceResourceUsage(node);
    IRInst* pw = (inst->flags & kInstPartialWrite) != 0 ? PartialWriteInput(inst) : nullptr;
    if (pw != nullptr) inst->SetPWInput(nullptr, false, compiler);
    IRInst::Operand third = *inst->GetOperand(3);
    inst->SetOpCodeAndClearExtraInputs(O::IrAddFloat, compiler);
    inst->SetOperand(2, &third, compiler);
    inst->SetParm(1, part, false, compiler);
    IRInst::Operand* in1 = inst->GetOperand(1);
    in1->swizzle = ScalarSwizzle[second >= 0 && second <= 3 ? second : 0];
    in1->flags &= ~(kOperandNegate | kOperandAbs);
    OptSwizzlesOfParallelOpToAny(inst);
    if (pw != nullptr) inst->SetPWInput(pw, false, compiler);
    for (uint32_t k = node->predEdges->Count(); k-- > 0;) {
      SchedEdge* e = (*node->predEdges)[k];
      if (e->operand == 1 || e->operand == 2) {
        Retarget(e, added);
      } else if (e->operand == 3) {
        e->operand = 2;
      }
    }
    consume(1, second);
    refresh();
    return added;
  }
  return added;
}
