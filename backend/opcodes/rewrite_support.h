// Small questions and steps that the opcode classes' shared rewrites have in
// common: opcode and flag tests, float bits, and the relinking of a source
// with the use bookkeeping of use_links.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"

namespace rewrite_support {

inline constexpr uint32_t kSignBit = 0x80000000u;
inline constexpr uint32_t kOpKindPresubOne = 25;
inline constexpr uint32_t kOpKindPresubTwo = 26;

inline bool IsOp(const IRInst* i, OpTables::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
inline bool IsPhi(const IRInst* i) { return IsOp(i, OpTables::IrPhi); }
inline bool IsPresub(const IRInst* i) {
  return i != nullptr && (i->opInfo->opKind == kOpKindPresubOne || i->opInfo->opKind == kOpKindPresubTwo);
}
inline bool HasPWInput(const IRInst* i) { return (i->flags & kInstPartialWrite) != 0 && i->numInputs >= 1; }
inline IRInst* PWInput(const IRInst* i) { return HasPWInput(i) ? i->GetParm(i->numInputs) : nullptr; }
inline bool HasModifiers(const IRInst* i, int k) {
  const IRInst::Operand* op = i->GetOperand(k);
  return op != nullptr && (op->flags & (kOperandNegate | kOperandAbs)) != 0;
}
inline bool HasResultModifier(const IRInst* i) { return i->clamp || i->resultShift != 0; }

inline float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline bool IsNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }
// Absolute value first, then negation, as source modifiers apply.
inline uint32_t ApplySourceModifiers(uint32_t bits, uint32_t operandFlags) {
  if ((operandFlags & kOperandAbs) != 0) bits &= ~kSignBit;
  if ((operandFlags & kOperandNegate) != 0) bits ^= kSignBit;
  return bits;
}

// Source k reads def from now on (the swizzle and modifiers stay): def gains
// one use, max(count, base) + 1, and the definition it read before loses
// one; while the CFG keeps use lists the entries follow the links.
inline void RelinkInput(IRInst* inst, int k, IRInst* def, Compiler* c) {
  if (CfgKeepsUseLists(c->currentCfg)) {
    inst->SetParm(k, def, true, c);
    return;
  }
  IRInst* old = inst->GetParm(k);
  inst->SetOperand(k, def, c);
  if (def != nullptr) CountOneMoreUse(def, c->currentCfg);
  if (old != nullptr) --old->useCount;
}

// Source k takes over the register, definition, number and type of from,
// relinked as RelinkInput does; its swizzle and modifiers stay.
inline void TakeOverInput(IRInst* inst, int k, IRInst::Operand from, Compiler* c) {
  RelinkInput(inst, k, from.parm, c);
  IRInst::Operand* op = inst->GetOperand(k);
  op->reg = from.reg;
  op->regNum = from.regNum;
  op->regType = from.regType;
}

// Source k becomes a copy of from (register, definition, number, type,
// swizzle and modifiers), relinked as RelinkInput does.
inline void CopyInput(IRInst* inst, int k, IRInst::Operand from, Compiler* c) {
  TakeOverInput(inst, k, from, c);
  inst->GetOperand(k)->CopyAttributes(&from);
}

// The definition lost a reader: it goes when nothing reads it any more.
inline void KillIfUnused(IRInst* def, Compiler* c) {
  if (def != nullptr && (def->flags & kInstAlive) != 0) def->KillIfNotUsed(c, false);
}

}  // namespace rewrite_support
