/*
 * Answers yes-or-no and channel questions about a single instruction from its opcode kind, flag
 * words and operands, where operand 0 is the destination and inputs count from 1. Nothing is
 * stored or changed, so the calls may come in any order. The plain-copy test builds on the
 * identity-read and allocatable tests; graph building uses it to leave out the edge between a copy
 * and its source.
 */
#include "backend/regalloc/alloc_values.h"

#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"

// Accepts null, so callers can pass an input's defining instruction unchecked.
bool IsAllocatableValue(const IRInst* inst) {
  if (inst == nullptr || inst->numOutputs <= 0) return false;
  const uint32_t t = inst->operands[0].regType;
  // The range check must come first: the cast and the type query are only meant for real register
  // types.
  if (t >= kNoRegType || !RegTypeIsGpr(static_cast<OpTables::RegType>(t))) return false;
  if ((inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) return false;
  return inst->opInfo->opKind != kOpKindUndefined;
}

bool IsAluInst(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  switch (k) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return k >= 56 && k <= 62;
  }
}

IRInst* PartialWriteInput(const IRInst* inst) {
  if ((inst->flags & kInstPartialWrite) == 0 || inst->numInputs < 1) return nullptr;
  return inst->GetParm(inst->numInputs);
}

uint32_t WrittenChannels(const IRInst* inst) {
  uint32_t m = 0;
  // Forced channels count as written because they change the register too: mask bytes 0, 1, 3, 1
  // give binary 0101, or 5.
  for (int c = 0; c < 4; ++c)
    if (inst->operands[0].swizzle[c] != 1) m |= 1u << c;
  return m;
}

bool IsLivenessPseudo(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return k == kOpKindMix || k == kOpKindPresubBX2Neg || k == kOpKindPresubSub || k == kOpKindEntry ||
         k == kOpKindExit;
}

namespace {

bool IsSrOrSbi(uint32_t t) { return t == OpTables::kRegSR || t == OpTables::kRegSBI; }

}  // namespace

bool ReadsUnmodifiedIdentity(const IRInst* inst) {
  const int inputs = OperationInputCount(inst);
  for (int i = 1; i <= inputs; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    if ((op->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
    // Reading y into x fails at c = 0, since 1 is neither 0 nor the any-channel value.
    for (int c = 0; c < 4; ++c)
      if (op->swizzle[c] != c && op->swizzle[c] != kAnyChannel) return false;
  }
  return true;
}

bool IsPlainCopy(const IRInst* inst) {
  if (inst->opInfo->opKind != kOpKindMove || !ReadsUnmodifiedIdentity(inst)) return false;
  if (inst->clamp || inst->resultShift != 0) return false;
  // A forced channel holds a constant, so in a shared register it would overwrite the source's
  // channel.
  for (int c = 0; c < 4; ++c)
    if (inst->operands[0].swizzle[c] == 2 || inst->operands[0].swizzle[c] == 3) return false;
  const uint32_t dst = inst->operands[0].regType;
  if (dst >= kNoRegType || vreg_props_table[dst].indexing != 0) return false;
  if ((inst->flags & (kInstOutputSlot | kInstPartialWrite)) != 0) return false;
  if (IsSrOrSbi(dst) || IsSrOrSbi(OperandRegType(inst, 1))) return false;
  return IsAllocatableValue(inst->GetParm(1));
}
