// Local rewrites that work on an instruction's value record: an explicit-LOD
// sample whose level is known to be zero becomes the level-zero sample, a
// result that repeats values computes each once and copies the repeats, and
// a float add -a + b becomes a - b with its readers compensated.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

namespace {

// CanonicalizeSubtract sets this in the flags of an add whose two operand signs it has exchanged.
constexpr uint32_t kInstSubtractForm = 0x200000;
constexpr uint32_t kSignBit = 0x80000000u;

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

// The register index of a temporary, or -1.
int64_t TempIndexOf(const VRegInfo* r) { return r != nullptr && r->IsTemp() ? r->tempIndex : -1; }

// Marks or clears one temporary in the block's negated set, which is created on the first mark.
// Clearing an index beyond the set does nothing, because IsNegated already answers false for it.
void SetNegated(Block* b, int64_t index, bool on, Compiler* c) {
  if (index < 0) return;
  const uint64_t i = static_cast<uint64_t>(index);
  if (b->negatedRegs == nullptr || i >= b->negatedRegs->bitCount) {
    if (!on) return;
    // Sized for every temporary made so far (and this one); a later, larger
    // index regrows it.
    uint64_t bits = static_cast<uint64_t>(c->tempCounter) + 1;
    // With tempCounter 40 the set gets 41 bits, but index 45 still needs 46.
    if (bits <= i) bits = i + 1;
    bitset* grown = bitset::Create(c->MakeAp(Compiler::kScratchArena), bits);
    // Earlier marks must be carried over, or readers of those registers would miss their sign
    // flip.
    if (b->negatedRegs != nullptr) {
      for (uint64_t k = 0; k < b->negatedRegs->bitCount; ++k) {
        if (b->negatedRegs->Test(k)) grown->Set(k);
      }
    }
    b->negatedRegs = grown;
  }
  if (on) {
    b->negatedRegs->Set(i);
  } else {
    b->negatedRegs->Reset(i);
  }
}

bool IsNegated(const Block* b, int64_t index) {
  return index >= 0 && b->negatedRegs != nullptr && static_cast<uint64_t>(index) < b->negatedRegs->bitCount &&
         b->negatedRegs->Test(static_cast<uint64_t>(index));
}

// Compares VRegInfo pointers one by one, so the cost grows with the number of registers the block
// defines.
bool DefinesRegister(const Block* b, const VRegInfo* r) {
  if (b->defRegs == nullptr) return false;
  for (uint32_t k = 0; k < b->defRegs->Count(); ++k) {
    if ((*b->defRegs)[k] == r) return true;
  }
  return false;
}

}  // namespace

bool CurrentValue::ConvertSampleLToSampleLZ() {
  const OpTables::Op zero = OpcodeInfo::LevelZeroSample(inst->opInfo->opcode);
  // Support is tested before anything is touched, so every false return leaves the instruction as
  // it was.
  if (!compiler->target->IsOpcodeSupported(zero, compiler)) return false;
  // The level is channel w of operand 1: 0.0 or -0.0.
  const int32_t lod = KeyNumber(1, 3);
  // Known constants have negative value numbers, so zero or above means the level is not known
  // here.
  if (lod >= 0) return false;
  const NumberRep level = KnownValueOf(lod);
  if (level.u == kNoNumber || (level.u & ~kSignBit) != 0) return false;
  SwizzleOrMaskInfo& sw = inst->operands[1].swizzle;
  const uint32_t fetch = inst->opInfo->fetchFlags;
  if ((fetch & kFetchExplicitLod) != 0 && (fetch & kFetchDepthCompare) != 0) {
    // The level-zero compare form reads its compare value from w.
    sw.Set(3, sw[2]);
    sw.Set(2, kAnyChannel);
  } else {
    sw.Set(3, kAnyChannel);
  }
  inst->opInfo = compiler->Lookup(zero);
  return true;
}

// Compares each channel with the lower ones. SimplifyResultAndAddCopy walks the same pairs, so a
// true answer here means it will find something to mask.
bool CurrentValue::ResultHasRedundancies() const {
  for (int c = 1; c < 4; ++c) {
    for (int d = 0; d < c; ++d) {
      if (result.vn[c] == result.vn[d]) return true;
    }
  }
  return false;
}

// Masks each repeated channel out of the instruction and inserts a move after it that refills the
// channel from the lowest one with the same number. For value numbers 7, 9, 7, 9 the instruction
// keeps writing x and y only, and the move reads x, y, x, y.
bool CurrentValue::SimplifyResultAndAddCopy() {
  CFG* cfg = compiler->currentCfg;
  if (cfg != nullptr) ++cfg->foldCount;
  SwizzleOrMaskInfo copy(kIdentitySwizzle);
  for (int c = 1; c < 4; ++c) {
    for (int d = 0; d < c; ++d) {
      if (result.vn[c] != result.vn[d]) continue;
      copy.Set(c, d);
      inst->operands[0].swizzle.Set(c, 1);
      // Stopping at the lowest match matters: that channel has no equal below it, so it is still
      // written by the instruction.
      break;
    }
  }
  VRegInfo* r = inst->operands[0].reg;
  IRInst* mov = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, compiler);
  for (int i = 0; i < 2; ++i) {
    IRInst::Operand& op = mov->operands[i];
    op.reg = r;
    op.regType = inst->operands[0].regType;
    op.regNum = r != nullptr ? r->GetEffectiveName() : inst->operands[0].regNum;
  }
  mov->operands[0].swizzle = SwizzleOrMaskInfo(0u);  // all written
  mov->operands[1].swizzle = copy;
  if (r != nullptr && (r->IsAddrIndexedSet() || !r->IsLoopIndexedSet())) {
    mov->destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
  }
  inst->block->InsertAfter(*inst, *mov);
  // The new move must enter the use and definition records once it is in the block.
  if (cfg != nullptr) cfg->BuildUsesAndDefs(*mov);
  return true;
}

// Negates the whole sum: with a = 3 and b = 5, -a + b is 2 and a - b is -2, so the destination is
// marked as negated for PullNegateFromDef. True means only that the destination is a temporary,
// not that the add was rewritten.
bool CurrentValue::CanonicalizeSubtract(Block* block) {
  VRegInfo* r = inst->operands[0].reg;
  if (r == nullptr || !r->IsTemp()) return false;
  const int64_t index = TempIndexOf(r);
  // A clamped result cannot be negated afterwards, and a partial write would leave the channels it
  // keeps with the old sign.
  const bool subtract = inst->opInfo->opcode == OpTables::IrAddFloat && !inst->clamp &&
                        (inst->flags & kInstPartialWrite) == 0 &&
                        (inst->operands[1].flags & kOperandNegate) != 0 &&
                        (inst->operands[2].flags & kOperandNegate) == 0;
  if (subtract) {
    inst->operands[1].flags &= ~kOperandNegate;
    inst->operands[2].flags |= kOperandNegate;
    inst->flags |= kInstSubtractForm;
    if (CFG* cfg = compiler->currentCfg) ++cfg->foldCount;
  }
  // Runs for other instructions too, so a register that now holds a plain value loses an older
  // mark.
  SetNegated(block, index, subtract, compiler);
  return true;
}

// Compensates the readers: for each temporary input it searches the scope blocks from fromDepth up
// to toDepth for one that defines the register and has it marked as negated.
void CurrentValue::PullNegateFromDef(int fromDepth, int toDepth) {
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || cfg->scopeBlocks == nullptr || fromDepth < toDepth || toDepth < 0) return;
  const bool phi = IsPhi(inst);
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    const int64_t index = TempIndexOf(op->reg);
    if (index < 0) continue;
    for (int d = fromDepth; d >= toDepth; --d) {
      if (static_cast<uint32_t>(d) >= cfg->scopeBlocks->Count()) continue;
      const Block* b = (*cfg->scopeBlocks)[static_cast<size_t>(d)];
      if (b == nullptr || !DefinesRegister(b, op->reg) || !IsNegated(b, index)) continue;
      if (phi) {
        op->flags |= kOperandNegate;
        ++cfg->foldCount;
      } else if ((op->flags & kOperandAbs) == 0) {
        op->flags ^= kOperandNegate;
        ++cfg->foldCount;
      }
      // Stops at the first match, so one call flips an operand at most once.
      break;
    }
  }
}
