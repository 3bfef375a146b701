// Scheduler operations other passes call before the scheduler itself exists.
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/thread_model.h"

bool ThreadModel::IsRealFetch(const IRInst* inst) const {
  if (inst == nullptr || inst->opInfo == nullptr) return false;
  if (inst->opInfo->opKind == 38) return true;
  const uint32_t op = inst->opInfo->opcode;
  return (op >= 101 && op <= 109) || op == 115 || op == 117 || op == 169;
}
