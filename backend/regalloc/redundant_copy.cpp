// Whether a move left after allocation copies a register onto itself, so that
// the assembler may drop it.
#include "backend/ir/cfg.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/target/hw_limits.h"

namespace {

bool IsSrOrSbi(uint32_t t) { return t == OpTables::kRegSR || t == OpTables::kRegSBI; }

// A mask entry of 2 or 3 fails the test, so a destination of 0, 1, 0, 3 answers false at its last
// channel.
bool WritesNoForcedChannel(const IRInst* inst) {
  for (int c = 0; c < 4; ++c) {
    const uint8_t m = inst->operands[0].swizzle[c];
    if (m == 2 || m == 3) return false;
  }
  return true;
}

bool SameEncoding(const CFG* cfg, const IRInst* a, const IRInst* b) {
  return cfg->EncodingForAsmIgnoreUndef(a) == cfg->EncodingForAsmIgnoreUndef(b);
}

}  // namespace

// Works by elimination: a move that does more than a plain copy is turned away first, and the
// encodings of source and destination are compared last.
bool HwLimits::IsRedundantCopy(IRInst* inst, CFG* cfg) {
  if ((inst->flags & kInstPartialWrite) != 0) {
    // The unwritten channels must already be in the destination register.
    const IRInst* pw = PartialWriteInput(inst);
    // An undefined input has no content to preserve. A defined one must share the register, or
    // dropping the move would lose the channels it leaves unwritten.
    const bool undefined = pw != nullptr && pw->opInfo->opKind == kOpKindUndefined;
    if (!undefined && (!IsAllocatableValue(pw) || !SameEncoding(cfg, pw, inst))) return false;
  }
  if (inst->opInfo->opKind != kOpKindMove || !ReadsUnmodifiedIdentity(inst)) return false;
  // Either of these changes the value, so even a move from a register to itself has an effect.
  if (inst->clamp || inst->resultShift != 0) return false;
  const uint32_t t = inst->operands[0].regType;
  const bool allocatable = IsAllocatableValue(inst);
  if ((allocatable || IsSrOrSbi(t)) && !WritesNoForcedChannel(inst)) return false;
  // The type is compared first because it indexes the table.
  if (inst->numOutputs > 0 && t < kNoRegType && vreg_props_table[t].constType != 0) return false;
  if ((inst->flags & kInstOutputSlot) != 0 || IsSrOrSbi(t)) return false;
  if (inst->numOutputs <= 0 || IsSrOrSbi(OperandRegType(inst, 1)) || !allocatable) return false;
  const IRInst* src = inst->GetParm(1);
  // Any value will do for an undefined source, so what the register already holds serves.
  if (src != nullptr && src->opInfo->opKind == kOpKindUndefined) return true;
  return IsAllocatableValue(src) && SameEncoding(cfg, src, inst);
}
