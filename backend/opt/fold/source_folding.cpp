// Source folding for constant propagation: a source reads past a chain of
// plain moves, and a definition's value is read as a known constant from a
// literal, from a move of literal channels (with the move's modifiers), or
// from the values the recording mode left on an evaluated instruction.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/fold/constant_propagation.h"
#include "backend/target/hw_limits.h"

namespace O = OpTables;
using rewrite_support::HasModifiers;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::IsOp;
using rewrite_support::PWInput;

namespace {

constexpr float kShiftScale[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
constexpr uint32_t kFloatOne = 0x3F800000u;

using constprop::AnySourceModified;

bool IsMove(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMove; }

bool IsMemoryAccessKind(uint32_t kind) { return kind >= 39 && kind <= 43; }

// Source i of inst is read through channel x only: the address of a scratch
// store or load, a constant-buffer load or a ring export.
bool IsAddressOperand(const IRInst* inst, int i) {
  return i == 2 && (IsMemoryAccessKind(inst->opInfo->opKind) || IsOp(inst, O::IrExportRing));
}

using rewrite_support::AsFloat;

uint32_t AsBits(float f) {
  NumberRep n;
  n.f = f;
  return n.u;
}

// The modifiers of a copy applied to a value: absolute value, negation, the
// result shift, then the clamp (a negative value or a NaN becomes +0.0).
uint32_t ApplyCopyModifiers(uint32_t bits, uint32_t sourceFlags, const IRInst* d) {
  bits = rewrite_support::ApplySourceModifiers(bits, sourceFlags);
  if (d->resultShift != 0 && d->resultShift >= -3 && d->resultShift <= 3) {
    bits = AsBits(AsFloat(bits) * constprop::ShiftScale(d->resultShift));
  }
  if (d->clamp) {
    const float f = AsFloat(bits);
    if (f > 1.0f) {
      bits = kFloatOne;
    } else if (!(f >= 0.0f)) {
      bits = 0;
    }
  }
  return bits;
}

// The copy path of ComputedSrcIsConst; false when some needed channel is not
// a literal channel.
bool CopyOfLiterals(IRInst* d, NumberRep* values, SwizzleOrMaskInfo needed, Compiler* c) {
  constprop::FoldSourceOperand(d, 1, c);
  const IRInst::Operand* src = d->GetOperand(1);
  if (src == nullptr) return false;
  const bool modified = (src->flags & (kOperandNegate | kOperandAbs)) != 0 || HasResultModifier(d);
  const SwizzleOrMaskInfo mask = d->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] == 1) continue;
    const int code = mask[ch];
    if (code == 2 || code == 3) {
      // A forced channel holds 0.0 or 1.0 whatever the source; a result
      // shift would scale it, which is left unevaluated.
      if (d->resultShift != 0) return false;
      values[ch].u = code == 2 ? 0u : kFloatOne;
      continue;
    }
    IRInst* w = nullptr;
    int k = ch;
    if (code == 0) {
      w = d->GetParm(1);
      k = src->swizzle[ch];
    } else {
      // Not written here: the partial-write chain supplies the channel.
      IRInst* p = d;
      for (;;) {
        if (!HasPWInput(p)) return false;
        p = PWInput(p);
        if (p == nullptr) return false;
        if (p->operands[0].swizzle[ch] != 1) break;
      }
      w = p;
    }
    if (w == nullptr || !IsLiteralLoad(w) || k < 0 || k > 3 || (DefinedChannels(w) & (1u << k)) == 0) return false;
    uint32_t bits = GetKonst(w, k).value;
    // The partial-write input's channel is taken as it stands.
    if (modified && code == 0) bits = ApplyCopyModifiers(bits, src->flags, d);
    values[ch].u = bits;
  }
  return true;
}

}  // namespace

namespace constprop {

int SourceCount(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

bool AnySourceModified(const IRInst* inst) {
  const int n = SourceCount(inst);
  for (int k = 1; k <= n; ++k) {
    if (HasModifiers(inst, k)) return true;
  }
  return false;
}

float ShiftScale(int shift) { return shift >= -3 && shift <= 3 ? kShiftScale[shift + 3] : 1.0f; }

bool IsEvaluatedKind(uint32_t kind) {
  switch (kind) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return kind >= 56 && kind <= 62;
  }
}

bool HoldsKnownValues(const IRInst* inst) {
  const uint32_t kind = inst->opInfo->opKind;
  // Exports keep their semantic words and the local-data-share operations
  // their layout words where the record would go.
  return IsEvaluatedKind(kind) && kind != 18 && (kind < 56 || kind > 62);
}

bool RecordingMode(const Compiler* c) { return c->retry.restrictComputedConstants == 0; }

bool HasFoldableDest(const IRInst* inst) {
  const uint32_t type = inst->operands[0].regType;
  if (inst->numOutputs > 0 && type < O::kNumRegTypes && vreg_props_table[type].indexing != 0) return false;
  if (inst->DefIsVnRenameable() || type == O::kRegSR ||
      (inst->opInfo->opKind == kOpKindMove && type == O::kRegSBI)) {
    const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      if (mask[ch] == 2 || mask[ch] == 3) return false;
    }
  }
  return true;
}

void FoldSourceOperand(IRInst* inst, int i, Compiler* c) {
  IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return;
  IRInst* m = op->parm;
  if (!IsMove(m)) return;
  if (AnySourceModified(m) || HasResultModifier(m) || !HasFoldableDest(m) || (m->flags & kInstOutputSlot) != 0) {
    return;
  }

  SwizzleOrMaskInfo composed = op->swizzle;
  const bool phi = IsOp(inst, O::IrPhi);
  bool abs = !phi && (op->flags & kOperandAbs) != 0;
  bool neg = !phi && (op->flags & kOperandNegate) != 0;
  IRInst* s = m;
  IRInst* t = nullptr;
  IRInst::Operand from;
  for (;;) {
    const IRInst::Operand* src = s->GetOperand(1);
    if (src == nullptr) return;
    // A phi's operand flags are no source modifiers: its chain ends at a
    // later move that carries one, which it then reads as it stands.
    if (phi && s != m && (src->flags & (kOperandNegate | kOperandAbs)) != 0) {
      t = s;
      from = s->operands[0];
      break;
    }
    t = src->parm;
    for (int k = 0; k < 4; ++k) {
      const int ch = composed[k];
      if (ch == kAnyChannel) continue;
      if (ch < 0 || ch > 3 || s->operands[0].swizzle[ch] != 0) return;
      composed.Set(k, src->swizzle[ch]);
    }
    // An outer absolute value absorbs whatever the inner moves do to the sign.
    if (!abs) {
      abs = (src->flags & kOperandAbs) != 0;
      neg = neg != ((src->flags & kOperandNegate) != 0);
    }
    from = *src;
    if (IsMove(t) && !HasResultModifier(t)) {
      s = t;
      continue;
    }
    break;
  }
  if (t == nullptr) return;

  if (IsAddressOperand(inst, i)) {
    if (composed[0] != 0) {
      const int ch = composed[0];
      if (!IsLiteralLoad(t) || ch < 0 || ch > 3 || (DefinedChannels(t) & (1u << ch)) == 0) return;
      NumberRep values[4];
      for (NumberRep& v : values) v.u = GetKonst(t, ch).value;
      SwizzleOrMaskInfo sw(0, kAnyChannel, kAnyChannel, kAnyChannel);
      IRInst* found = c->target->GetConstant(c->currentCfg, values, sw);
      if (found == nullptr) return;
      t = found;
      composed = sw;
      from.reg = found->operands[0].reg;
      from.regNum = found->operands[0].regNum;
      from.regType = found->operands[0].regType;
    }
  } else if (IsMemoryAccessKind(inst->opInfo->opKind) || IsOp(inst, O::IrExportRing)) {
    for (int k = 0; k < 4; ++k) {
      if (composed[k] != kAnyChannel && composed[k] != k) return;
    }
  }

  // The new link is counted before the move may go, so that the move's
  // death cannot take the value's last count with it.
  CFG* cfg = c->currentCfg;
  if (CfgKeepsUseLists(cfg)) {
    inst->SetParm(i, t, true, c);
  } else {
    inst->SetParm(i, t, false, c);
    CountOneMoreUse(t, cfg);
    --m->useCount;
  }
  m->KillIfNotUsed(c, false);
  op = inst->GetOperand(i);
  op->reg = from.reg;
  op->regNum = from.regNum;
  op->regType = from.regType;
  op->swizzle = composed;
  if (!phi) {
    op->CopyFlag(kOperandAbs, abs);
    op->CopyFlag(kOperandNegate, neg);
  }
}

bool ComputedSrcIsConst(IRInst* d, NumberRep* values, SwizzleOrMaskInfo needed, Compiler* c) {
  if (d == nullptr || needed.Value() == 0x01010101u) return false;
  // A conversion to half precision is not a copy: its value is the
  // conversion's, which only the evaluation computes.
  if (IsMove(d) && CopyOfLiterals(d, values, needed, c)) return true;
  if (IsLiteralLoad(d)) {
    bool all = true;
    for (int ch = 0; ch < 4 && all; ++ch) {
      if (needed[ch] != 1 && (DefinedChannels(d) & (1u << ch)) == 0) all = false;
    }
    if (all) {
      for (int ch = 0; ch < 4; ++ch) {
        if (needed[ch] != 1) values[ch].u = GetKonst(d, ch).value;
      }
      return true;
    }
  }
  if (!HoldsKnownValues(d) || !RecordingMode(c)) return false;
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] != 1 && (DefinedChannels(d) & (1u << ch)) == 0) return false;
  }
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] != 1) values[ch].u = GetKonst(d, ch).value;
  }
  return true;
}

}  // namespace constprop
