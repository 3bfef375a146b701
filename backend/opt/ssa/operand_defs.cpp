// The three steps the renaming walk runs on every instruction before value
// numbering it: binding each operand to the SSA value its register holds,
// folding a plain register move away by making its destination name the moved
// value, and reading through moves of constants and inputs straight from the
// move's source.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr uint32_t kPropFixedValue = kRegPropFixed;           // 0x40
constexpr uint32_t kPropDirectInput = kRegPropConst | kRegPropInterp;  // 0x180
constexpr uint32_t kIndexingModeMask = 0xf;
constexpr uint32_t kLoopIndexed = 1;

uint32_t Props(uint32_t type) {
  return type < static_cast<uint32_t>(OpTables::kNumRegTypes) ? vreg_props_table[type].flags : 0u;
}
uint32_t Indexing(uint32_t type) {
  return type < static_cast<uint32_t>(OpTables::kNumRegTypes) ? vreg_props_table[type].indexing : 0u;
}
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
bool IsMove(const IRInst* i) { return i->opInfo->opKind == kOpKindMove; }

// A swizzle that leaves every used channel in place (4 selects nothing).
bool IsIdentityWhereUsed(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c) {
    if (s[c] != c && s[c] != kAnyChannel) return false;
  }
  return true;
}

bool ForcesAChannel(SwizzleOrMaskInfo mask) {
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 2 || mask[c] == 3) return true;
  }
  return false;
}

bool BelowLimit(uint32_t count, int32_t limit) { return limit > 0 && count < static_cast<uint32_t>(limit); }

}  // namespace

// ------------------------------------------------------ operand definitions

void CurrentValue::MakeDefs() {
  const int n = inst->numInputs < 0 ? 0 : inst->numInputs;
  ReserveOperandArrays(static_cast<uint32_t>(n) + 2);
  Block* b = inst->block;
  for (int i = 1; i <= n; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    IRInst* def = op->parm;
    if (op->reg != nullptr) {
      if (CurrentValue* v = op->reg->GetActiveDef(b, compiler)) def = v->inst;
    }
    definitions[i] = def;
  }
  if (!compiler->OptFlagIsOn(9) || !compiler->OptFlagIsOn(11)) return;
  if (n == 0 || inst->numOutputs <= 0 || (inst->flags & kInstPartialWrite) != 0) return;
  VRegInfo* r = inst->operands[0].reg;
  if (r == nullptr || !r->IsTemp()) return;
  // The shared initial value of the temporaries is itself what a temporary
  // holds before any write; asking for its previous value would make it again.
  CFG* cfg = compiler->currentCfg;
  if (cfg != nullptr && cfg->tempInitInst == inst) return;
  if (CurrentValue* v = r->GetActiveDef(b, compiler)) definitions[n + 1] = v->inst;
}

// ---------------------------------------------------------------- copies

bool CFG::DefIsAllocatedPhysical(const IRInst* inst) const {
  if ((inst->flags & kInstFinalRegister) == 0) return false;
  // The registers pre-assignment fixed are the ones it took out of the
  // availability set.
  const int32_t n = inst->operands[0].regNum;
  if (availablePhysicals == nullptr || n < 0 || static_cast<uint64_t>(n) >= availablePhysicals->bitCount) return false;
  return !availablePhysicals->Test(static_cast<uint64_t>(n));
}

bool CFG::FoldCopy(IRInst* inst, Block* block) {
  Compiler* c = compiler;
  if (!c->OptFlagIsOn(7) || !IsMove(inst)) return false;
  const bool phi = IsPhi(inst);
  const int inputs = OperationInputCount(inst);
  for (int i = 1; i <= inputs; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) return false;
    if (!phi && (op->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
    if (!IsIdentityWhereUsed(op->swizzle)) return false;
  }
  if (inst->clamp || inst->resultShift != 0) return false;
  const uint32_t dstType = inst->operands[0].regType;
  if ((inst->DefIsVnRenameable() || dstType == OpTables::kRegSR || dstType == OpTables::kRegSBI) &&
      ForcesAChannel(inst->operands[0].swizzle)) {
    return false;
  }
  if (inst->numOutputs > 0 && Indexing(dstType) != 0) return false;
  if ((inst->flags & (kInstOutputSlot | kInstPartialWrite)) != 0) return false;
  if (dstType == OpTables::kRegSR || dstType == OpTables::kRegSBI) return false;
  const uint32_t srcType = OperandRegType(inst, 1);
  if (srcType == OpTables::kRegSR || srcType == OpTables::kRegSBI) return false;
  if ((inst->flags & kInstRoot) != 0) return false;
  if ((Props(dstType) & kRegPropGpr) == 0) return false;
  if (srcType == OpTables::kRegPSB || (Props(srcType) & kPropFixedValue) != 0) return false;
  if (DefIsAllocatedPhysical(inst)) return false;
  if (!BelowLimit(foldedMoveCount, c->copyFoldLimit)) return false;

  VRegInfo* src = inst->operands[1].reg;
  VRegInfo* dst = inst->operands[0].reg;
  if (src == nullptr || dst == nullptr) return false;
  CurrentValue* d = src->GetActiveDef(block, c);
  if (d == nullptr || d->inst == nullptr) return false;
  // A temporary's values carry the scope they were made in: one that reads
  // as made in another scope (the main program inside a subroutine body, or
  // a body after its call) is taken for a value from across the call and
  // brought in through an entry phi or a callee definition. A copy of such a
  // value stays a copy.
  if (dst->IsTemp() && (d->inst->block == nullptr || d->inst->block->functionEntry != block->functionEntry)) {
    return false;
  }
  block->PushDefNode(dst, d);
  if ((inst->flags & kInstInvariant) != 0 && d->inst != nullptr) {
    AddToInvariantSet(d->inst);
    d->inst->flags |= kInstInvariant;
  }
  inst->Kill(false, c);
  ++foldedMoveCount;
  return true;
}

// ------------------------------------------------------- input propagation

void CurrentValue::PropagateInputs(CFG* cfg) {
  Compiler* c = compiler;
  if (!c->OptFlagIsOn(8)) return;
  HwLimits* hw = c->target;
  const bool phi = IsPhi(inst);
  const OpTables::Op opcode = static_cast<OpTables::Op>(inst->opInfo->opcode);
  const bool scalarUnit = OpTables::IsScalarOp(opcode, c);
  for (int i = 1; i <= OperationInputCount(inst); ++i) {
    IRInst* d = Definition(i);
    IRInst::Operand* op = inst->GetOperand(i);
    if (d == nullptr || op == nullptr) continue;
    // 1. A move of a constant or an input, as it stands.
    if (!IsMove(d) || (Props(d->operands[0].regType) & kRegPropGpr) == 0) continue;
    if (cfg->DefIsAllocatedPhysical(d)) continue;
    if (d->clamp || d->resultShift != 0) continue;
    if (Indexing(d->operands[0].regType) != 0) continue;
    const uint32_t srcType = OperandRegType(d, 1);
    if ((Props(srcType) & kPropDirectInput) == 0) continue;
    const uint32_t srcIndexing = Indexing(srcType);
    if (srcIndexing != 0 && ((srcIndexing & kIndexingModeMask) != kLoopIndexed || d->block != inst->block)) continue;
    IRInst* s = d->GetParm(1);
    const IRInst::Operand* moved = d->GetOperand(1);
    if (s == nullptr || moved == nullptr) continue;

    // 2. Modifiers: the operand's applied to the move's.
    const bool a = !phi && (op->flags & kOperandAbs) != 0;
    const bool n = !phi && (op->flags & kOperandNegate) != 0;
    const bool a2 = !IsPhi(d) && (moved->flags & kOperandAbs) != 0;
    const bool n2 = !IsPhi(d) && (moved->flags & kOperandNegate) != 0;
    if (!hw->IsLegalInput(inst, i, s, a || a2, a ? a2 : (n != n2), c)) return;

    // 3. Every channel read must be one the move writes.
    const RequiredChannels used = MarkUsedChannels(inst, i, RequiredChannels(1, 1, 1, 1), cfg);
    for (int ch = 0; ch < 4; ++ch) {
      if (used[ch] != 0 && d->operands[0].swizzle[ch] == 1) return;
    }

    // 4. The composed swizzle. A scalar-unit operation composes all four
    // bytes as they stand; others only the channels the operand must supply.
    const SwizzleOrMaskInfo sw = op->swizzle;
    const RequiredChannels required = Required(i);
    SwizzleOrMaskInfo t(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
    for (int ch = 0; ch < 4; ++ch) {
      if (!scalarUnit && required[ch] == 0) continue;
      const int at = sw[ch] > 3 ? 0 : sw[ch];
      t.Set(ch, moved->swizzle[at]);
    }

    // 5. The target's word on the swizzle.
    if (!hw->IsLegalSwizzle(inst, i, t, s)) return;
    ++cfg->propagatedInputCount;

    // 6. The operand reads the move's source.
    if (!a) {
      op->CopyFlag(kOperandAbs, a2);
      op->CopyFlag(kOperandNegate, n != n2);
    }
    op->swizzle = t;
    VRegInfo* r = s->operands[0].reg;
    op->reg = r;
    if (r != nullptr) {
      op->regType = static_cast<uint32_t>(r->type);
      op->regNum = r->GetEffectiveName();
      r->BumpUses(i, inst);
    } else {
      op->regType = s->operands[0].regType;
      op->regNum = s->operands[0].regNum;
    }
    definitions[i] = s;
  }
}
