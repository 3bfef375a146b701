// Move clean-up before forwarding: a move's clamp and output shift, and its
// source negate and absolute value, go into the single-use instructions that
// produce the moved value, so that the move becomes a plain copy; a
// replicated scalar of a per-channel projection is written directly.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::IsOp;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;

using peephole::HasSingleUse;
using peephole::IsAluKind;

bool Producer(const IRInst* x, const CFG* cfg) {
  return x != nullptr && IsAluKind(x->opInfo->opKind) && HasSingleUse(x, cfg);
}

// Operand j reads a literal holding one float zero (either sign) in every
// channel x writes.
bool ReadsFloatZero(IRInst* x, int j) {
  Konst k;
  return x->SrcIsDuplicatedConst(j, x->operands[0].swizzle, k) && k.kind == kKonstFloat &&
         (k.value & 0x7fffffffu) == 0;
}

// Sets (or, with toggle, flips) the negate flag of operand j; a zero literal
// is never given one.
void Negate(IRInst* x, int j, bool toggle) {
  IRInst::Operand* op = x->GetOperand(j);
  const bool on = toggle ? (op->flags & kOperandNegate) == 0 : true;
  if (on && ReadsFloatZero(x, j)) return;
  op->CopyFlag(kOperandNegate, on);
}

void SetAbs(IRInst* x, int j) { x->GetOperand(j)->flags |= kOperandAbs; }

// a: absolute value, n: negate, applied to the value x produces.
void PushInto(IRInst* x, bool a, bool n) {
  if (IsOp(x, O::IrAddFloat) || IsOp(x, O::IrCndEFloat) || IsOp(x, O::IrCndGEFloat) ||
      IsOp(x, O::IrCndGTFloat)) {
    // An add changes operands 1 and 2. The conditionals change 2 and 3, the values they choose
    // between, and leave operand 1 alone because it decides the comparison.
    const int first = IsOp(x, O::IrAddFloat) ? 1 : 2;
    for (int j = first; j <= first + 1; ++j) {
      if (a) {
        SetAbs(x, j);
        if (n) {
          Negate(x, j, false);
        } else {
          x->GetOperand(j)->CopyFlag(kOperandNegate, false);
        }
      } else if (n) {
        Negate(x, j, true);
      }
    }
    return;
  }
  if (IsOp(x, O::IrMulFloat)) {
    // |a * b| equals |a| * |b|, and one factor is enough to carry the sign: for -|a * b| operand 1
    // gets the negate and operand 2 loses its own, since two negates would cancel.
    if (a) {
      SetAbs(x, 1);
      SetAbs(x, 2);
      if (n) {
        Negate(x, 1, false);
      } else {
        x->GetOperand(1)->CopyFlag(kOperandNegate, false);
      }
      x->GetOperand(2)->CopyFlag(kOperandNegate, false);
    } else if (n) {
      Negate(x, 1, true);
    }
    return;
  }
  // One operation input: moves and reciprocals.
  if (n && !a) {
    Negate(x, 1, true);
  } else if (a && n) {
    SetAbs(x, 1);
    Negate(x, 1, false);
  } else if (a) {
    if (!x->SrcNotNegative(1)) SetAbs(x, 1);
    x->GetOperand(1)->CopyFlag(kOperandNegate, false);
  }
}

// Masking off the sign bit makes 0x80000000 count as zero too. A null definition, selector 4 or a
// channel the constant does not define is not a known zero.
bool KnownZero(IRInst* d, int t) {
  if (d == nullptr || t > 3 || d->opInfo->opKind != kOpKindLoadConst ||
      d->operands[0].regType == static_cast<uint32_t>(O::kRegSMI)) {
    return false;
  }
  if ((DefinedChannels(d) & (1u << t)) == 0) return false;
  return (GetKonst(d, t).value & 0x7fffffffu) == 0;
}

}  // namespace

// In (a, b, 0, 0) + (0, 0, c, d) each channel has one live input, so the add only gathers
// channels. A single written channel with two live inputs gives false.
bool InstIsCombinationOfMovs(IRInst* x) {
  if (!IsOp(x, O::IrAddFloat)) return false;
  for (int c = 0; c < 4; ++c) {
    if (x->operands[0].swizzle[c] == 1) continue;
    int live = 0;
    for (int j = 1; j <= 2; ++j) {
      int t = x->GetOperand(j)->swizzle[c];
      IRInst* d = x->GetParm(j);
      if (d != nullptr && d->opInfo->opKind == kOpKindMix && t < 4) {
        // The first mix input naming the channel supplies it; a mix naming
        // none counts as a value that is not a known zero.
        IRInst* from = nullptr;
        // Only one mix level is looked through; a mix below this one is no constant load and
        // counts as live. t becomes the channel within the chosen input.
        for (int i = 1; i <= d->numInputs && from == nullptr; ++i) {
          const int s = d->GetOperand(i)->swizzle[t];
          if (s < 4) {
            from = d->GetParm(i);
            t = s;
          }
        }
        d = from;
      }
      if (!KnownZero(d, t) && ++live > 1) return false;
    }
  }
  return true;
}

// These are the opcodes PushInto handles. A general add is left out because |3 + -5| is 2 while
// |3| + |-5| is 8. Both flags are ignored, so such an add is refused even for a lone negate.
bool CanPushArgMod(IRInst* x, bool, bool) {
  return InstIsCombinationOfMovs(x) || IsOp(x, O::IrMulFloat) || IsOp(x, O::IrCndEFloat) ||
         IsOp(x, O::IrCndGEFloat) || IsOp(x, O::IrCndGTFloat) || IsOp(x, O::IrMovFloat) ||
         IsOp(x, O::IrRecipClamp) || IsOp(x, O::IrRecipFF) || IsOp(x, O::IrRecipIEEE);
}

// Two passes run over the source and its partial-write chain: the first only checks, the second
// changes, so a refusal halfway leaves nothing altered.
void PushResultModifiers(IRInst* m, CFG* cfg) {
  const int s = m->resultShift;
  const bool clamp = m->clamp;
  if (s == 0 && !clamp) return;
  HwLimits* target = cfg->compiler->target;
  IRInst* p = m->GetParm(1);
  bool clampLegal = true;
  bool noClamp = true;
  bool shiftLegal = true;
  for (IRInst* x = p; x != nullptr; x = PWInput(x)) {
    if (!Producer(x, cfg)) return;
    clampLegal = clampLegal && target->IsLegalResultClamp(x);
    // A producer that already clamps cannot take the shift, which would then act before that clamp
    // instead of after it.
    noClamp = noClamp && !x->clamp;
    shiftLegal = shiftLegal && target->IsLegalResultShift(x->resultShift + s, x);
  }
  if (p == nullptr) return;
  if (clamp && !clampLegal) return;
  // A shift that cannot move holds the clamp back too, because the clamp has to act on the shifted
  // value.
  if (s != 0 && !(noClamp && shiftLegal)) return;
  // Scaling commutes with negate and absolute value, clamping does not. With shift 1, a clamp and
  // a negated source, the producers take the shift and the move keeps its clamp.
  const bool plainSource = (m->GetOperand(1)->flags & kModifiers) == 0;
  for (IRInst* x = p; x != nullptr; x = PWInput(x)) {
    if (s != 0) x->resultShift += s;
    if (clamp && plainSource) x->clamp = true;
  }
  if (s != 0) m->resultShift = 0;
  if (clamp && plainSource) m->clamp = false;
}

bool PushArgModifiers(IRInst* m, CFG* cfg) {
  IRInst::Operand* src = m->GetOperand(1);
  IRInst* p = m->GetParm(1);
  if ((src->flags & kModifiers) != 0) {
    IRInst* found[4] = {};
    int count = 0;
    bool ok = true;
    // For each written channel, follow the partial-write chain from p to the instruction that
    // writes the channel being read. Every instruction passed on the way must qualify too, and one
    // failure gives up before any flag changes.
    for (int c = 0; c < 4 && ok; ++c) {
      if (m->operands[0].swizzle[c] != 0) continue;
      const int t = src->swizzle[c];
      IRInst* x = p;
      auto passes = [&](IRInst* y) { return Producer(y, cfg) && !y->clamp && CanPushArgMod(y, false, false); };
      ok = passes(x);
      while (ok && t < 4 && x->operands[0].swizzle[t] == 1) {
        x = PWInput(x);
        ok = passes(x);
      }
      if (!ok) break;
      // One instruction can supply several channels. It is recorded once, since toggling its
      // negate twice would undo the change.
      bool seen = false;
      for (int k = 0; k < count; ++k) seen = seen || found[k] == x;
      if (!seen) found[count++] = x;
    }
    if (!ok || count == 0) return false;
    const bool a = (src->flags & kOperandAbs) != 0;
    const bool n = (src->flags & kOperandNegate) != 0;
    for (int k = 0; k < count; ++k) PushInto(found[k], a, n);
    src->flags &= ~kModifiers;
  }

  // A replicated scalar of a per-channel projection is written directly.
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  int written = 0;
  for (int c = 0; c < 4; ++c) written += mask[c] == 0;
  if (written == 1 && m->HasStraightSwizzle(1)) return true;
  // The first three selectors must agree wherever they read at all, and the fourth must read
  // nothing: (1, 1, 4, 4) goes on, (0, 1, 4, 4) does not.
  int channel = -1;
  for (int c = 0; c < 3; ++c) {
    const int s = src->swizzle[c];
    if (s == 4) continue;
    if (channel >= 0 && s != channel) return true;
    channel = s;
  }
  if (src->swizzle[3] != 4 || p == nullptr || !HasSingleUse(p, cfg)) return true;
  HwLimits* target = cfg->compiler->target;
  const uint32_t op = p->opInfo->opcode;
  if (static_cast<int>(op) >= target->TableSize() || target->GetOpTable() == nullptr) return true;
  const uint32_t flags = target->GetOpTable()[op].flags;
  if ((flags & kOpRowProjection) == 0 || (flags & kOpRowVector) == 0 || (flags & kOpRowCrossChannel) != 0) {
    return true;
  }
  // A move writing channels 0 and 1 through (2, 2, 4, 4) gives its mask to p and then reads (0, 1,
  // 4, 4). Another reader of p would notice the new mask, hence the single-use test above.
  p->operands[0].swizzle = mask;
  SwizzleOrMaskInfo straight(0, 1, 2, 3);
  for (int c = 0; c < 4; ++c) {
    if (mask[c] != 0) straight.Set(c, 4);
  }
  src->swizzle = straight;
  return true;
}

bool MoveCleanup(IRInst* i, CFG* cfg, bool& changed) {
  IRInst* m = i != nullptr && i->opInfo->opKind == kOpKindMix ? i->GetParm(1) : i;
  if (m == nullptr || m->opInfo->opKind != kOpKindMove) return false;
  PushResultModifiers(m, cfg);
  PushArgModifiers(m, cfg);
  SeparateWithLateSplit(m, cfg);
  bool r = false;
  if (cfg->compiler->OptFlagIsOn(70)) r = SwizzleTfetchOutput(m, 1, cfg);
  // Held in a variable so that the merge runs even when r is already true. It comes last because
  // it may overwrite m. Modifiers pushed above are not reported in the result.
  const bool merged = ValueMerge(m, cfg, changed);
  return r || merged;
}
