// Constant propagation after loop unrolling: one forward walk over the live
// instructions in block-list order. Each instruction's feeding moves are
// cleaned up, its constant register indexes resolved, and then, by its kind,
// a select with a constant condition becomes a move of the chosen source, an
// instruction whose sources are all known is evaluated, a scratch load takes
// its value from the stores before it, or its sources at least read through
// plain moves. Values flow forward only because the walk meets a definition
// before its readers; there is no worklist.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/fold/constant_propagation.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::IsNaN;
using rewrite_support::IsOp;

namespace {

// The starting value of a result EvalBool computes.
constexpr uint32_t kUnsetResult = 0x7FFFFFFEu;
// Sources an evaluation gathers (index 0 unused); an instruction with more
// is left unevaluated.
constexpr int kMaxEvalSources = 15;
// Row flags that make a result an integer.
constexpr unsigned kRowIntegerResult = 0x4000u | 0x8000u;

using constprop::AnySourceModified;
using constprop::SourceCount;

bool WritesNoChannel(const IRInst* i) { return i->operands[0].swizzle.Value() == 0x01010101u; }

using rewrite_support::AsFloat;

bool IsCondSelect(uint32_t op) {
  return op == O::IrCndEFloat || op == O::IrCndGEFloat || op == O::IrCndGTFloat || op == O::IrCndEInt ||
         op == O::IrCndGTInt || op == O::IrCndGEInt;
}

bool ConditionHolds(uint32_t op, uint32_t v) {
  const float f = AsFloat(v);
  const auto s = static_cast<int32_t>(v);
  switch (op) {
    case O::IrCndEFloat: return f == 0.0f;
    case O::IrCndGEFloat: return f >= 0.0f;
    case O::IrCndGTFloat: return f > 0.0f;
    case O::IrCndEInt: return s == 0;
    case O::IrCndGTInt: return s > 0;
    default: return s >= 0;  // IrCndGEInt
  }
}

// The definition of source k lost a reader.
void DropUse(IRInst* d, Compiler* c) {
  if (d == nullptr) return;
  --d->useCount;
  d->KillIfNotUsed(c, false);
}

// A definition whose reader was unlinked (its count already lowered) goes
// when nothing else reads it.
void KillIfNotUsedAny(IRInst* d, Compiler* c) {
  if (d != nullptr && (d->flags & kInstAlive) != 0) d->KillIfNotUsed(c, false);
}

bool IsScratchStore(const IRInst* i) { return i->opInfo->opKind == 39 || i->opInfo->opKind == 40; }
bool IsMemoryLoad(const IRInst* i) { return i->opInfo->opKind >= 41 && i->opInfo->opKind <= 43; }

bool PlainAndFoldable(const IRInst* i) {
  return !AnySourceModified(i) && !HasResultModifier(i) && constprop::HasFoldableDest(i);
}

void Propagate(IRInst* inst, CFG* cfg) {
  Compiler* c = cfg->compiler;
  for (int i = 1; i <= SourceCount(inst); ++i) {
    IRInst* d = inst->GetParm(i);
    if (d == nullptr || d->opInfo->opKind != kOpKindMove) continue;
    bool changed = false;
    OptimizeMov(d, cfg, changed);
    BypassMov(inst, i, d, cfg, changed);
  }
  constprop::ResolveConstantOutputIndex(inst, cfg);
  for (int i = 1; i <= SourceCount(inst); ++i) constprop::ResolveConstantRegisterIndex(inst, i, cfg);
  if (IsOp(inst, O::IrEvalCentroid) || IsOp(inst, O::IrEvalSnapped)) c->target->AddEvalInstToList(inst);

  const uint32_t op = inst->opInfo->opcode;
  if (IsCondSelect(op)) {
    constprop::FoldConditionalSelect(inst, c);
    return;
  }
  const bool evaluated = constprop::IsEvaluatedKind(inst->opInfo->opKind);
  if (evaluated && !WritesNoChannel(inst) && constprop::HasFoldableDest(inst)) {
    constprop::EvaluateInstruction(inst, c);
    return;
  }
  if (op == O::IrExportRing && inst->numInputs == 3) {
    constprop::FoldSourceOperand(inst, 2, c);
  } else if (IsScratchStore(inst)) {
    if (PlainAndFoldable(inst)) {
      constprop::FoldSourceOperand(inst, 2, c);
      constprop::FoldSourceOperand(inst, 1, c);
    }
  } else if (IsMemoryLoad(inst)) {
    if (PlainAndFoldable(inst)) {
      if (op == O::IrCbLoad) {
        constprop::SetConstantLoadAddress(inst, cfg);
      } else {
        constprop::ForwardScratchStores(inst, cfg);
      }
    }
  } else if (op == O::IrImmedConstLoad) {
    if (!AnySourceModified(inst)) constprop::FoldImmedConstLoad(inst, cfg);
  } else if (evaluated) {
    if (PlainAndFoldable(inst) && (inst->flags & kInstOutputSlot) == 0 && !HasPWInput(inst)) {
      for (int i = 1; i <= SourceCount(inst); ++i) constprop::FoldSourceOperand(inst, i, c);
    }
  }
}

}  // namespace

namespace constprop {

void FoldConditionalSelect(IRInst* inst, Compiler* c) {
  FoldSourceOperand(inst, 1, c);
  Konst k;
  if (!inst->SrcIsDuplicatedConst(1, inst->operands[0].swizzle, k)) return;
  const int chosen = ConditionHolds(inst->opInfo->opcode, k.value) ? 2 : 3;
  const int dropped = chosen == 2 ? 3 : 2;
  CFG* cfg = c->currentCfg;
  const bool lists = CfgKeepsUseLists(cfg);

  const IRInst::Operand keep = *inst->GetOperand(chosen);
  // Unlinking a source already takes its definition's use: the definition is
  // only offered for removal, never counted down a second time while another
  // instruction still reads it.
  KillIfNotUsedAny(DropInputUse(inst, dropped, c), c);
  KillIfNotUsedAny(DropInputUse(inst, 1, c), c);
  // The chosen value's link moves to source 1: with use lists the entry
  // follows; by counts alone nothing changes.
  if (lists && keep.parm != nullptr) {
    inst->SetParm(chosen, nullptr, true, c);
    ++keep.parm->useCount;
  }
  inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
  IRInst::Operand* s = inst->GetOperand(1);
  if (lists && keep.parm != nullptr) {
    --keep.parm->useCount;
    inst->SetParm(1, keep.parm, true, c);
  } else {
    inst->SetParm(1, keep.parm, false, c);
  }
  s->reg = keep.reg;
  s->regNum = keep.regNum;
  s->regType = keep.regType;
  s->swizzle = keep.swizzle;
  s->CopyFlag(kOperandNegate, (keep.flags & kOperandNegate) != 0);
  s->CopyFlag(kOperandAbs, (keep.flags & kOperandAbs) != 0);
}

void EvaluateInstruction(IRInst* inst, Compiler* c) {
  const int n = SourceCount(inst);
  if (n > kMaxEvalSources) return;
  const auto op = static_cast<O::Op>(inst->opInfo->opcode);
  const bool scalar = static_cast<int>(op) < c->target->TableSize() && O::IsScalarOp(op, c);
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;

  NumberRep table[4][kMaxEvalSources + 1] = {};
  for (int i = 1; i <= n; ++i) {
    FoldSourceOperand(inst, i, c);
    const IRInst::Operand* src = inst->GetOperand(i);
    if (src == nullptr) return;
    SwizzleOrMaskInfo needed(0x01010101u);
    for (int k = 0; k < 4; ++k) {
      if (src->swizzle[k] >= 0 && src->swizzle[k] <= 3) needed.Set(src->swizzle[k], 0);
    }
    NumberRep values[4] = {};
    if (!ComputedSrcIsConst(src->parm, values, needed, c)) return;
    const int first = FindBroadcastSwizzle(src->swizzle);
    for (int ch = 0; ch < 4; ++ch) {
      if (mask[ch] == 1) continue;
      const int component = scalar ? first : src->swizzle[ch];
      // A written channel that reads no component has no value to evaluate.
      if (component < 0 || component > 3) return;
      uint32_t v = values[component].u;
      if ((src->flags & (kOperandNegate | kOperandAbs)) != 0) {
        if (IsNaN(v)) return;
        // The absolute value clears the sign bit, so that |-0.0| is +0.0.
        if ((src->flags & kOperandAbs) != 0) v &= ~rewrite_support::kSignBit;
        if ((src->flags & kOperandNegate) != 0) v ^= rewrite_support::kSignBit;
      }
      table[ch][i].u = v;
    }
  }

  const bool integer =
      static_cast<int>(op) < c->target->TableSize() && O::GetINSTFlag(op, kRowIntegerResult, c);
  const uint32_t kind = integer ? kKonstInt : kKonstFloat;
  const bool modified = HasResultModifier(inst);
  const int shift = inst->resultShift;
  if (shift < -3 || shift > 3) return;
  uint32_t results[4] = {};
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] == 1) continue;
    NumberRep r;
    r.u = kUnsetResult;
    if (!inst->opInfo->EvalBool(r, table[ch], c)) return;
    if (modified) {
      if (IsNaN(r.u)) return;
      if (shift != 0) {
        r.f = r.f * ShiftScale(shift);
        if (IsNaN(r.u)) return;
      }
      if (inst->clamp) {
        if (r.f < 0.0f) {
          r.u = 0;
        } else if (r.f > 1.0f) {
          r.f = 1.0f;
        }
      }
    }
    results[ch] = r.u;
  }

  if (RecordingMode(c)) {
    if (!HoldsKnownValues(inst)) return;
    uint32_t known = DefinedChannels(inst);
    for (int ch = 0; ch < 4; ++ch) {
      if (mask[ch] == 1) continue;
      SetKonst(inst, ch, Konst{kind, results[ch]});
      known |= 1u << ch;
    }
    SetDefinedChannels(inst, known);
    return;
  }
  if (inst->opInfo->opKind == kOpKindMove) return;

  // Rewritten as a move of a literal. A scalar operation's written channels
  // all hold its one result, which every channel is given.
  int firstWritten = -1;
  for (int ch = 0; ch < 4 && firstWritten < 0; ++ch) {
    if (mask[ch] != 1) firstWritten = ch;
  }
  if (firstWritten < 0) return;
  Konst k[4];
  SwizzleOrMaskInfo read;
  for (int ch = 0; ch < 4; ++ch) {
    const bool written = mask[ch] == 0;
    read.Set(ch, written ? ch : kAnyChannel);
    k[ch] = Konst{kind, scalar ? results[firstWritten] : (mask[ch] == 1 ? 0u : results[ch])};
  }
  IRInst* old[kMaxEvalSources + 1] = {};
  for (int i = 1; i <= n; ++i) old[i] = inst->GetParm(i);
  CFG* cfg = c->currentCfg;
  if (CfgKeepsUseLists(cfg)) {
    for (int i = 1; i <= n; ++i) inst->SetParm(i, nullptr, true, c);
  }
  inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
  IRInst::Operand* s = inst->GetOperand(1);
  s->Clear();
  s->regNum = -1;
  s->regType = kNoRegType;
  s->swizzle = read;
  inst->resultShift = 0;
  inst->SetConstArg(cfg, 1, k[0], k[1], k[2], k[3]);
  // The old sources' readers go last, once the literal holds its own count.
  if (!CfgKeepsUseLists(cfg)) {
    for (int i = 1; i <= n; ++i) DropUse(old[i], c);
  } else {
    for (int i = 1; i <= n; ++i) {
      if (old[i] != nullptr) old[i]->KillIfNotUsed(c, false);
    }
  }
}

void ForwardConstantScratchLoads(CFG* cfg) {
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListNode* in = b->insts.First(); in != nullptr;) {
      IRInst* inst = static_cast<IRInst*>(in);
      // Forwarding puts moves before the load, never after it.
      in = in->Next();
      if ((inst->flags & kInstAlive) == 0 || !IsMemoryLoad(inst) || IsOp(inst, O::IrCbLoad)) continue;
      if (PlainAndFoldable(inst)) ForwardScratchStores(inst, cfg);
    }
  }
  DropScratchExport(cfg);
}

}  // namespace constprop

void CFG::PropagateConstant() {
  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListNode* in = b->insts.First(); in != nullptr;) {
      IRInst* inst = static_cast<IRInst*>(in);
      if ((inst->flags & kInstAlive) != 0) Propagate(inst, this);
      in = in->Next();
    }
  }
  constprop::DropScratchExport(this);
}
