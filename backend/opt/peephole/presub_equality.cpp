// Equality of presubtract instructions, which the opcode classes' rewrites ask
// when two sources read different presubtracts of one value.
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/peephole/peepholes.h"

namespace {

constexpr uint32_t kOpKindPresubOne = 25;
constexpr uint32_t kOpKindPresubTwo = 26;

bool IsPresub(const IRInst* i) {
  return i != nullptr && (i->opInfo->opKind == kOpKindPresubOne || i->opInfo->opKind == kOpKindPresubTwo);
}

}  // namespace

bool eq_psb(const IRInst* a, const IRInst* b) {
  if (!IsPresub(a) || !IsPresub(b)) return false;
  if (a->opInfo->opcode != b->opInfo->opcode || a->numInputs != b->numInputs) return false;
  for (int k = 1; k <= a->numInputs; ++k) {
    const IRInst::Operand* p = a->GetOperand(k);
    const IRInst::Operand* q = b->GetOperand(k);
    if (p == nullptr || q == nullptr) return false;
    if (p->parm != q->parm || !(p->swizzle == q->swizzle)) return false;
    if (((p->flags ^ q->flags) & (kOperandNegate | kOperandAbs)) != 0) return false;
  }
  return true;
}
