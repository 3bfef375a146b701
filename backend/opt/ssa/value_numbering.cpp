// Value numbering of one instruction: its key and normal form, the folding
// sequence, the removal of instructions that do nothing, its three values,
// and then reuse of an equal earlier value, conversion into a copy of one, or
// entry in the per-depth tables for later instructions to reuse.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_scopes.h"

namespace O = OpTables;

namespace {

constexpr uint32_t kOpKindRingExport = 14;
constexpr uint32_t kOpKindExport = 18;
constexpr uint32_t kOpKindLdsRead = 56;
constexpr uint32_t kOpKindLdsAtomic = 57;
constexpr uint32_t kRootMarks = 0x18;
constexpr uint32_t kInst2ReusedLoad = 0x80;
constexpr int kGeometryShader = 2;
constexpr int kMaxTransforms = 16;

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }
bool IsScratchLoadKind(uint32_t kind) { return kind >= 41 && kind <= 43; }


// Counts at or below useCountBase are treated as zero: with a base of 100, a stored 3 becomes 101
// and the next use makes it 102.
void CountUse(IRInst* def, const CFG* cfg) {
  const int64_t base = cfg->useCountBase;
  def->useCount = (def->useCount > base ? def->useCount : base) + 1;
}

void Push(Block* block, IRInst* inst, CurrentValue* v) {
  VRegInfo* r = inst->numOutputs > 0 ? inst->operands[0].reg : nullptr;
  if (block != nullptr && r != nullptr) block->PushDefNode(r, v);
}

// After a conversion into a copy: the copy folds away when the register it
// reads still holds the value it copies.
bool CopyFolds(CFG* cfg, CurrentValue* cv, Block* block) {
  IRInst* inst = cv->inst;
  if (block == nullptr || inst->opInfo->opKind != kOpKindMove) return false;
  const IRInst::Operand* src = inst->GetOperand(1);
  if (src == nullptr || src->reg == nullptr) return false;
  CurrentValue* active = src->reg->GetActiveDef(block, cfg->compiler);
  // Prefers the definition in the record and falls back to the operand's own link when there is
  // none.
  IRInst* copied = cv->Definition(1) != nullptr ? cv->Definition(1) : src->parm;
  if (active == nullptr || active->inst == nullptr || active->inst != copied) return false;
  return cfg->FoldCopy(inst, block);
}

}  // namespace

// Lets an earlier value stand for inst. True means inst was killed; false means it has to stay
// although an equal value exists.
bool FinishSuccessfulLookup(CurrentValue* found, IRInst* inst, Block* block, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (IsPhi(inst)) {
    // The register's definition stack gets the earlier value, so later readers of this register
    // find that one.
    Push(block, inst, found);
    inst->Kill(false, c);
    ++cfg->reusedPhiCount;
    return true;
  }
  // Either mark keeps the instruction in place. Phis were handled above and go regardless of these
  // bits.
  if ((inst->flags & kRootMarks) != 0) return false;
  if (inst->DefIsVnRegister()) Push(block, inst, found);
  // The earlier load now also stands for this one.
  if (IsScratchLoadKind(inst->opInfo->opKind) && found->inst != nullptr) found->inst->flags2 |= kInst2ReusedLoad;
  inst->Kill(false, c);
  ++cfg->reusedResultCount;
  return true;
}

// True means the instruction needs no further work because it was folded or removed, and cv may
// then name the earlier value that replaces it. False means it stays, possibly rewritten as a
// copy.
bool CFG::ValueNumber(int depth, int lowestDepth, CurrentValue*& cv) {
  Compiler* c = compiler;
  IRInst* inst = cv->inst;
  Block* block = inst->block;
  cv->depth = depth;
  cv->lowestDepth = lowestDepth;

  // Splitting comes before the key is built, so that the key describes the instruction that
  // remains.
  cv->PrepareForVN(block);
  cv->MakeRHS();
  if (cv->PutInstInNormalForm()) cv->UpdateRHS();

  if (!IsPhi(inst) && cv->FoldAndSimplify() && block != nullptr && FoldCopy(inst, block)) return true;
  if (cv->FoldUselessInstructions()) return true;
  // Folding may have changed the operands and so their order, hence the second normalization
  // before the lookup.
  if (cv->PutInstInNormalForm()) cv->UpdateRHS();

  // The earlier record is kept for the attempt further down to turn this operation into a copy.
  // The result is made last, after the operation and the previous value it depends on.
  CurrentValue* earlier = cv->FindOrCreateOperation(this);
  cv->MakeRPrevValue();
  cv->MakeResultValue();
  VN_OUTPUT_RESULT(cv);

  const uint32_t dstType = inst->numOutputs > 0 ? inst->operands[0].regType : kNoRegType;
  if (inst->DefIsVnRenameable() || (dstType != O::kRegCF_INDEX && dstType != O::kRegAR)) {
    if (CurrentValue* found = cv->LookupResult(this)) {
      // A marked instruction that has to stay ends here, without an entry in the result tables.
      if (!FinishSuccessfulLookup(found, inst, block, this)) return false;
      if (found->inst != nullptr && found->inst->opInfo->opKind != kOpKindMove) CountUse(found->inst, this);
      // The caller goes on with the surviving value instead of the killed instruction's record.
      cv = found;
      return true;
    }
    // Exports, ring exports, moves and output projections are never made
    // copies of anything.
    auto copyable = [&] {
      // The kind is read again on each call, because a shuffle conversion may have changed the
      // instruction before the second test.
      const uint32_t kind = inst->opInfo->opKind;
      return kind != kOpKindRingExport && kind != kOpKindExport && kind != kOpKindMove && !cv->IsOutputProjection();
    };
    if (copyable() && c->OptFlagIsOn(10)) {
      CurrentValue* shuffled = cv->LookupShuffle(this);
      if (shuffled != nullptr && cv->ConvertResultToShuffledCopy(shuffled)) {
        if (CopyFolds(this, cv, block)) return true;
      } else if (inst->DefIsVnRenameable()) {
        ScopedInsert(this, scopeShuffleTables, depth, inst, cv);
      }
    }
    if (copyable()) {
      const bool converted =
          (earlier != nullptr && cv->ConvertOperationToCopy(earlier)) || cv->FindAndConvertResultToCopy();
      if (converted && CopyFolds(this, cv, block)) return true;
    }
    const uint32_t kind = inst->opInfo->opKind;
    if (kind != kOpKindRingExport && kind != kOpKindExport) {
      // Entered only after the lookup and the conversions, so the instruction cannot find itself
      // and later ones see its final form.
      ScopedInsert(this, scopeResultTables, depth, inst, cv);
    }
    return false;
  }

  // A CF_INDEX or AR register that is not renamed: a write of the values it
  // already holds does nothing.
  VRegInfo* r = inst->operands[0].reg;
  if (r == nullptr || r->nameStack == nullptr || r->nameStack->Count() == 0) return false;
  CurrentValue* current = (*r->nameStack)[r->nameStack->Count() - 1];
  if (current == nullptr) return false;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t a = current->result.vn[ch];
    const int32_t b = cv->result.vn[ch];
    // A channel that does not matter on either side matches: held 5, 6, 3, 3 agrees with new 5, 6,
    // 8, 9.
    if (a != b && a != kVnDontCare && b != kVnDontCare) return false;
  }
  if (!current->SameDestinationKey(cv) || !FinishSuccessfulLookup(current, inst, block, this)) return false;
  cv = current;
  return true;
}

// ----------------------------------------------------------- normal form

bool CurrentValue::PutInstInNormalForm() {
  const O::Op op = static_cast<O::Op>(inst->opInfo->opcode);
  if (op == O::IrScratchLoad || op == O::IrScratchStore || !O::Commutes(op, compiler)) return false;
  const RequiredChannels req = Required(1);
  for (int c = 0; c < 4; ++c) {
    if (req[c] == 0) continue;
    const int32_t a = KeyNumber(1, c);
    const int32_t b = KeyNumber(2, c);
    if (a == b) continue;
    if (b < a) {
      SwitchOperandsAB();
      return true;
    }
    return false;
  }
  return false;
}

void CurrentValue::SwitchOperandsAB() {
  inst->ExchangeSourceOperands(1, 2, compiler);
  // The definitions have to move with the operands. Entry 2 exists only when the array has more
  // than two entries.
  if (operandArrayEntries > 2) {
    IRInst* d = definitions[1];
    definitions[1] = definitions[2];
    definitions[2] = d;
  }
}

// -------------------------------------------------------------- folding

void CurrentValue::PrepareForVN(Block*) {
  if (compiler->OptFlagIsOn(11) && compiler->OptFlagIsOn(62)) SplitPreSSAInst();
  if (compiler->OptFlagIsOn(18)) SplitDotProductIntoMuladds();
}

// True says that folding is enabled and has run, not that anything changed. Each step that reports
// a change is followed by a key rebuild, because the next step works from the key.
bool CurrentValue::FoldAndSimplify() {
  if (!compiler->OptFlagIsOn(11)) return false;
  if (ReduceArg()) UpdateRHS();
  if (SimplifySwizzle()) UpdateRHS();
  AddCopyForMemStoreValue();
  // The rules rebuild the key themselves.
  for (int n = 0; n < kMaxTransforms && Transform(); ++n) {
  }
  if (SimplifyMov()) UpdateRHS();
  if (FoldToMix()) UpdateRHS();
  if (SimplifyArg()) UpdateRHS();
  inst->SetupForValueNumbering(compiler);
  return true;
}

// Removes two kinds of instruction: a kill fetch whose mask writes no channel, and an SMB output
// when the CFG counts no scratch loads.
bool CurrentValue::FoldUselessInstructions() {
  CFG* cfg = compiler->currentCfg;
  const uint32_t op = inst->opInfo->opcode;
  if (op == O::IrFetchTextureMapKill && inst->operands[0].swizzle.Value() == 0x01010101u) {
    inst->flags &= ~kInstStepOver;
    inst->Kill(false, compiler);
    return true;
  }
  if ((inst->flags & kInstOutputSlot) != 0 && inst->numOutputs > 0 && inst->operands[0].regType == O::kRegSMB) {
    // Without a CFG the load count is unknown, so the write is kept.
    if (cfg == nullptr || cfg->hasScratchLoads != 0) return false;
    inst->flags &= ~kInstRoot;
    // Outside geometry shaders the root set must also drop the instruction, or it would go on
    // listing a killed one.
    if (cfg->shaderKind != kGeometryShader && cfg->rootSet != nullptr) cfg->rootSet->RemoveOneByValue(inst);
    inst->Kill(false, compiler);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ inference

void CurrentValue::TransferInferredResult(const ValueData* record) {
  for (int c = 0; c < 4; ++c) {
    if (record->result.vn[c] != kVnNone) result.vn[c] = record->result.vn[c];
    if (record->result.sign[c] != 0) result.sign[c] = record->result.sign[c];
  }
}

ValueData* CurrentValue::InferredOperandValue(int i, ValueData* v) {
  CFG* cfg = compiler->currentCfg;
  if (v == nullptr || cfg == nullptr || cfg->scopeInferTables == nullptr) return v;
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return v;
  // Starts with all channels unread and clears the byte of each channel the swizzle selects. A
  // swizzle of x, x, y, y gives 0x01010000; selectors outside 0 to 3 clear nothing.
  uint32_t mask = 0x01010101u;
  for (int c = 0; c < 4; ++c) {
    const int s = op->swizzle[c];
    if (s >= 0 && s < 4) mask &= ~(0xFFu << (8 * s));
  }
  // Has to be set before LookupInfer, which matches on the record's read mask.
  v->readMask = mask;
  ValueData* inferred = v->LookupInfer(depth, lowestDepth, cfg);
  CurrentValue* held = v->AsCurrentValue();
  // A plain ValueData cannot be cloned as a CurrentValue, so it is returned without the inferred
  // facts.
  if (inferred == nullptr || held == nullptr) return v;
  // A copy of the value that also carries what the compare implied; it is
  // the value read here and further down the dominator tree.
  CurrentValue* clone = held->Clone();
  clone->TransferInferredResult(inferred);
  VRegInfo* r = op->reg;
  Block* b = inst->block;
  if (r != nullptr && b != nullptr) {
    if (r->defs != nullptr) r->defs->Append(clone->inst);
    b->PushDefNode(r, clone);
  }
  ScopedInsert(cfg, cfg->scopeOperationTables, depth, inst, clone);
  ScopedInsert(cfg, cfg->scopeResultTables, depth, inst, clone);
  return clone;
}

// Notes the value number of the address in channel x: operand 2 for kinds 39 to 43, operand 1 for
// the LDS operations. Other instructions keep their addressVn unchanged.
void CurrentValue::RecordAddressValue() {
  const uint32_t kind = inst->opInfo->opKind;
  if (kind >= 39 && kind <= 43) {
    inst->addressVn = KeyNumber(2, 0);
  } else if (kind == kOpKindLdsRead || kind == kOpKindLdsAtomic || inst->opInfo->opcode == O::IrLDSWrite) {
    inst->addressVn = KeyNumber(1, 0);
  }
}
