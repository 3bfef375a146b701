/*
 * Gates both the read and the write of the operator word behind one opcode test, so kindData[0] of
 * any other instruction is neither interpreted nor overwritten.
 */
#include "backend/opt/cfg/relop_pending.h"

#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

bool IsCompare(const IRInst* inst) {
  uint32_t op = inst->opInfo->opcode;
  return op == OpTables::IrCmp2 || op == OpTables::IrCmp1D || op == OpTables::IrCmp1S;
}

}  // namespace

OpTables::RelOp GetRelOp(const IRInst* inst) {
  if (!IsCompare(inst)) return OpTables::RelOpNone;
  uint32_t r = inst->kindData[0];
  // A stored word above RelOpNone is answered as RelOpNone, so callers never receive a larger
  // value.
  return r <= OpTables::RelOpNone ? static_cast<OpTables::RelOp>(r) : OpTables::RelOpNone;
}

void SetRelOp(IRInst* inst, OpTables::RelOp op) {
  // On a non-compare this does nothing, and the caller gets no sign of it.
  if (IsCompare(inst)) inst->kindData[0] = static_cast<uint32_t>(op);
}
