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
#include "backend/ir/mix_folding.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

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
// one; while the CFG keeps use lists the entries follow the links. An
// address or index projection of another block is read through a copy in
// inst's block (a rewrite that moves a read into a later block must not
// read an address register that block may have loaded again).
inline void RelinkInput(IRInst* inst, int k, IRInst* def, Compiler* c) {
  if (!IsPhi(inst)) def = ProjectionInReaderBlock(def, inst, c->currentCfg, CfgKeepsUseLists(c->currentCfg));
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

// ---- questions and steps of the opcode classes' own rewrites ----

// No opcode: what the opcode maps below answer for an opcode they leave out.
inline constexpr OpTables::Op kNoOp = static_cast<OpTables::Op>(OpTables::kNumOps);

// The float set-on-compare (1.0 or 0.0) of a -1-or-0 float compare's
// relation; kNoOp for every other opcode.
inline OpTables::Op FloatSetOfDx10(uint32_t op) {
  switch (op) {
    case OpTables::IrSetE_Dx10: return OpTables::IrSetEFloat;
    case OpTables::IrSetGTDx10: return OpTables::IrSetGTFloat;
    case OpTables::IrSetGE_Dx10: return OpTables::IrSetGEFloat;
    case OpTables::IrSetNE_Dx10: return OpTables::IrSetNEFloat;
    default: return kNoOp;
  }
}

// The tree-rebalancing step of a class: a chain is rebalanced once, from its
// top; 1 when inst itself changed.
inline int RebalanceFromTop(OpcodeInfo* self, IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (!self->TreeRebalancingMayStart(consumer, index, inst)) return 0;
  return self->ReWriteMakeComputationTreeBushy(consumer, index, inst, c) ? 1 : 0;
}

inline bool IsInvariant(const IRInst* i) { return (i->flags & kInstInvariant) != 0; }
inline bool SingleUse(const IRInst* i, const Compiler* c) { return i->HasSingleUseIgnoreInvariance(c->currentCfg); }
// The inputs the operation computes with (the input count where the kind
// fixes none).
inline int RewriteInputs(const IRInst* i) {
  const int n = i->opInfo->OperationInputs(i);
  return n < 0 ? i->numInputs : n;
}
inline uint32_t Modifiers(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }
inline void SetModifiers(IRInst* i, int k, uint32_t mods) {
  IRInst::Operand* op = i->GetOperand(k);
  op->CopyFlag(kOperandNegate, (mods & kOperandNegate) != 0);
  op->CopyFlag(kOperandAbs, (mods & kOperandAbs) != 0);
}
// An operand redirected to what an eliminated instruction read through inner:
// channel c reads inner[outer[c]] (any stays any).
inline SwizzleOrMaskInfo Through(SwizzleOrMaskInfo inner, SwizzleOrMaskInfo outer) {
  return CombineSwizzle(inner, outer);
}
// Every channel that source k selects is written by its definition.
inline bool ReadsOnlyWrittenChannels(const IRInst* i, int k) {
  const IRInst* d = i->GetParm(k);
  if (d == nullptr) return false;
  const SwizzleOrMaskInfo s = i->GetOperand(k)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (s[c] <= 3 && d->operands[0].swizzle[s[c]] == 1) return false;
  }
  return true;
}
// The channels source k selects are exactly those its definition writes.
inline bool ReadsExactlyWrittenChannels(const IRInst* i, int k) {
  const IRInst* d = i->GetParm(k);
  if (d == nullptr) return false;
  const SwizzleOrMaskInfo s = i->GetOperand(k)->swizzle;
  uint32_t read = 0;
  uint32_t written = 0;
  for (int c = 0; c < 4; ++c) {
    if (s[c] <= 3) read |= 1u << s[c];
    if (d->operands[0].swizzle[c] != 1) written |= 1u << c;
  }
  return read == written;
}
// The row of op in the target's op-property table has the integer-sources
// bit (flag bit 14); false where op has no row.
inline bool OpRowHasIntSources(Compiler* c, uint32_t op) {
  const OpTableRow* rows = c->target->GetOpTable();
  if (rows == nullptr || op >= static_cast<uint32_t>(c->target->TableSize())) return false;
  return (rows[op].flags & kOpRowIntSources) != 0;
}
// Source k reads def's result through the swizzle with the modifiers, relinked
// as RelinkInput does.
inline void ReadResult(IRInst* inst, int k, IRInst* def, SwizzleOrMaskInfo swizzle, uint32_t mods, Compiler* c) {
  RelinkInput(inst, k, def, c);
  IRInst::Operand* op = inst->GetOperand(k);
  if (def != nullptr) {
    op->reg = def->operands[0].reg;
    op->regNum = def->operands[0].regNum;
    op->regType = def->operands[0].regType;
  }
  op->swizzle = swizzle;
  SetModifiers(inst, k, mods);
}
// inst's sources 1 and 2 read what s's sources first and second read (s
// read through inst's source 1 with the swizzle via); s loses inst's read.
inline void ReadOperandsOf(IRInst* inst, IRInst* s, int first, int second, SwizzleOrMaskInfo via, Compiler* c) {
  const IRInst::Operand a = s->operands[first];
  const IRInst::Operand b = s->operands[second];
  CopyInput(inst, 1, a, c);
  CopyInput(inst, 2, b, c);
  inst->operands[1].swizzle = Through(a.swizzle, via);
  inst->operands[2].swizzle = Through(b.swizzle, via);
  KillIfUnused(s, c);
}

// A new instruction of op for a rewrite: destination an R temporary numbered
// by its own id, in no block, with no use yet (its readers count theirs when
// they link it).
inline IRInst* NewTemp(OpTables::Op op, Compiler* c) {
  IRInst* n = new (c->arenas[Compiler::kIRArena]) IRInst(op, c);
  n->operands[0].regType = OpTables::kRegR;
  n->operands[0].regNum = static_cast<int32_t>(n->id);
  n->useCount = c->currentCfg->useCountBase;
  return n;
}
// The exact bits v in every channel that source k selects over the owner's
// written channels (no sign folding, no modifiers).
inline bool ReadsBits(IRInst* i, int k, uint32_t v) {
  NumberRep values[4];
  for (NumberRep& n : values) n.u = v;
  return i->SrcIsConst(k, i->operands[0].swizzle, values);
}
// The value source k reads in every written channel (modifiers applied; +0
// and -0 count as one).
inline bool DuplicatedValue(IRInst* i, int k, Konst* out) {
  return i->SrcIsDuplicatedConst(k, i->operands[0].swizzle, *out);
}

}  // namespace rewrite_support
