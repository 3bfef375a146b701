// Output shifts: arithmetic that only scales by a power of two becomes a move
// with a result shift, and shifts move up the operand tree into the
// producers, where they can cancel. Every placement asks the target whether
// the shift is legal.
#include "backend/ir/arena_stack.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/output_shift.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
constexpr uint32_t kExportLike = kInstOutputSlot | kInstNoRegAlloc;

using peephole::HasSingleUse;
using peephole::IsAluKind;


bool ForcesAChannel(const IRInst* m) {
  if (m->numOutputs <= 0 || (m->flags & kExportLike) != 0) return false;
  for (int c = 0; c < 4; ++c) {
    const int code = m->operands[0].swizzle[c];
    if (code == 2 || code == 3) return true;
  }
  return false;
}

bool ShiftSensitiveType(uint32_t t) { return t == O::kRegSR || t == O::kRegSBI; }

// A move that only copies: no modifiers anywhere, straight swizzles, nothing
// forced, indexed or exported, no partial write.
bool PlainMove(const IRInst* x) {
  if (x == nullptr || x->opInfo->opKind != kOpKindMove) return false;
  const int n = x->opInfo->OperationInputs(x) < 0 ? x->numInputs : x->opInfo->OperationInputs(x);
  for (int j = 1; j <= n; ++j) {
    if ((x->GetOperand(j)->flags & kModifiers) != 0 || !x->HasStraightSwizzle(j)) return false;
  }
  if (x->clamp || x->resultShift != 0 || ForcesAChannel(x)) return false;
  const uint32_t t = x->operands[0].regType;
  if (t < O::kNumRegTypes && vreg_props_table[t].indexing != 0) return false;
  if ((x->flags & (kInstOutputSlot | kInstPartialWrite)) != 0 || ShiftSensitiveType(t)) return false;
  return !ShiftSensitiveType(x->GetOperand(1)->regType);
}

// The end of x's chain of plain moves (with use: single-use moves only).
IRInst* Through(IRInst* x, const CFG* cfg, bool single) {
  while (PlainMove(x) && (!single || HasSingleUse(x, cfg)) && x->GetParm(1) != nullptr) x = x->GetParm(1);
  // This is x itself when x is no plain move, and null for null. Skipping plain moves loses no
  // channels, because PlainMove refuses partial writes.
  return x;
}

bool WritesAny(const IRInst* x, RequiredChannels r) {
  for (int c = 0; c < 4; ++c) {
    if (r[c] != 0 && x->operands[0].swizzle[c] != 1) return true;
  }
  return false;
}

// A swizzle of (0, 0, 2, 4) requires channels 0 and 2; selector 4 reads nothing.
RequiredChannels Reads(const IRInst* i, int k) {
  RequiredChannels r;
  const SwizzleOrMaskInfo s = i->GetOperand(k)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (s[c] < 4) r.Set(s[c], 1);
  }
  return r;
}

// Operand j reads one literal value in every written channel; v receives
// it with the operand's modifiers applied.
bool DuplicatedFloat(IRInst* i, int j, uint32_t& v) {
  Konst k;
  if (!i->SrcIsDuplicatedConst(j, i->operands[0].swizzle, k) || k.kind != kKonstFloat) return false;
  v = k.value;
  return true;
}

// Operand i reads a literal of the four values; its old definition loses its
// use and the new one gains it (binding a constant counts the use).
void ReadLiteral(IRInst* inst, int i, float v, CFG* cfg) {
  DropInputUse(inst, i, cfg->compiler);
  inst->SetConstArg(cfg, i, v, v, v, v);
}

// inst becomes a move of its operand keep (negated when flip) with the
// given shift; it keeps its place, id, destination, mask, use list and
// count, clamp, keep, fixed-register and export flags and partial-write input.
void BecomeMove(IRInst* inst, int keep, bool flip, int shift, Compiler* c) {
  // Copied first because the operands are rewritten below, and keep may be 2, an input the move no
  // longer has.
  const IRInst::Operand kept = *inst->GetOperand(keep);
  IRInst* def = inst->GetParm(keep);
  DropInputUse(inst, 1, c);
  DropInputUse(inst, 2, c);
  inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
  rewrite_support::RelinkInput(inst, 1, def, c);
  IRInst::Operand* op = inst->GetOperand(1);
  op->reg = kept.reg;
  op->regNum = kept.regNum;
  op->regType = kept.regType;
  op->swizzle = kept.swizzle;
  op->CopyFlag(kOperandAbs, (kept.flags & kOperandAbs) != 0);
  // The two negations combine as an exclusive or: -2 * -x ends as x without a negate, shifted by
  // 1.
  op->CopyFlag(kOperandNegate, ((kept.flags & kOperandNegate) != 0) != flip);
  inst->resultShift = shift;
}

// The sign bit is ignored, so -4.0 (0xc0800000) gives 2 and the caller has to carry the sign. 99
// lies outside the real results of -3 to 3 and means no match.
int PowerOfTwo(uint32_t bits) {
  switch (bits & 0x7fffffffu) {
    case 0x3e000000u: return -3;  // 0.125
    case 0x3e800000u: return -2;
    case 0x3f000000u: return -1;
    case 0x3f800000u: return 0;
    case 0x40000000u: return 1;
    case 0x40800000u: return 2;
    case 0x41000000u: return 3;  // 8.0
    default: return 99;
  }
}

// The reader's swizzle can stay as it is, since a plain move passes channels straight through. p
// gains its new use before m may be killed, so it keeps a reader throughout.
void BypassPlainMove(IRInst* inst, int k, CFG* cfg) {
  IRInst* m = inst->GetParm(k);
  if (!PlainMove(m) || m->GetParm(1) == nullptr) return;
  IRInst* p = m->GetParm(1);
  ++cfg->moveBypassCount;
  inst->SetParm(k, p, false, cfg->compiler);
  CountOneMoreUse(p, cfg);
  --m->useCount;
  m->KillIfNotUsed(cfg->compiler, false);
}

}  // namespace

// Works in place and returns inst either way. The target is asked about the total, the shift
// already present plus the new one, before anything is rewritten.
IRInst* ConvertToOutputShift(IRInst* inst, Compiler* c) {
  if (inst == nullptr || (inst->flags & kInstInvariant) != 0) return inst;
  HwLimits* target = c->target;
  CFG* cfg = c->currentCfg;
  const int s = inst->resultShift;
  // 2x + 1 becomes 1 * x + 0.5 with one more shift: for x = 3 that is 3.5 doubled, again 7. The
  // opcode stays; only literals, the flags of operand 3 and the shift change.
  if (IsOp(inst, O::IrMulAddFloat)) {
    uint32_t one = 0;
    if (!target->EncodedConstantsAreFree() || !DuplicatedFloat(inst, 3, one)) return inst;
    if ((one & 0x7fffffffu) != 0x3f800000u) return inst;
    NumberRep two[4];
    for (NumberRep& n : two) n.f = 2.0f;
    const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
    const int factor = inst->SrcIsConst(1, mask, two) ? 1 : inst->SrcIsConst(2, mask, two) ? 2 : 0;
    if (factor == 0 || (inst->GetOperand(factor)->flags & kModifiers) != 0) return inst;
    if (!target->IsLegalResultShift(s + 1, inst)) return inst;
    ReadLiteral(inst, factor, 1.0f, cfg);
    ReadLiteral(inst, 3, 0.5f, cfg);
    IRInst::Operand* op3 = inst->GetOperand(3);
    // The value in one already includes the operand's modifiers, so the flags are rebuilt from it:
    // absolute value off, and negate on for 2x - 1, which gives x - 0.5.
    op3->CopyFlag(kOperandAbs, false);
    op3->CopyFlag(kOperandNegate, (one & 0x80000000u) != 0);
    inst->resultShift = s + 1;
    return inst;
  }
  if (IsOp(inst, O::IrMulFloat)) {
    if (!target->EncodedConstantsAreFree()) return inst;
    for (int j = 1; j <= 2; ++j) {
      uint32_t v = 0;
      // The first operand that is a replicated float literal decides; if it is no listed power of
      // two, the other is not tried. x * -4.0 becomes a move of x with its negate flipped and
      // shift s + 2.
      if (!DuplicatedFloat(inst, j, v)) continue;
      const int k = PowerOfTwo(v);
      if (k == 99) return inst;  // 3.0 or a NaN: no shift
      if (!target->IsLegalResultShift(s + k, inst)) return inst;
      BecomeMove(inst, j == 1 ? 2 : 1, (v & 0x80000000u) != 0, s + k, c);
      return inst;
    }
    return inst;
  }
  if (IsOp(inst, O::IrAddFloat)) {
    const IRInst::Operand* a = inst->GetOperand(1);
    const IRInst::Operand* b = inst->GetOperand(2);
    // The inputs are equal only if definition, swizzle and modifiers all match; x + -x fails on
    // the modifiers.
    if (inst->GetParm(1) == nullptr || inst->GetParm(1) != inst->GetParm(2) || !(a->swizzle == b->swizzle) ||
        (a->flags & kModifiers) != (b->flags & kModifiers)) {
      return inst;
    }
    if (!target->IsLegalResultShift(s + 1, inst)) return inst;
    BecomeMove(inst, 1, false, s + 1, c);
  }
  return inst;
}

// Changes nothing, so a caller can test several operands before placing a shift in one. A clamp
// refuses because the scaling would slip in before it, and a second reader because it would see
// the scaled value. A null x does not fit.
bool ShiftFitsProducers(IRInst* x, int shift, RequiredChannels required, CFG* cfg) {
  HwLimits* target = cfg->compiler->target;
  for (IRInst* y = x; y != nullptr;) {
    IRInst* z = Through(y, cfg, true);
    if (z == nullptr || !IsAluKind(z->opInfo->opKind) || !HasSingleUse(z, cfg) || z->clamp ||
        !target->IsLegalResultShift(z->resultShift + shift, z)) {
      return false;
    }
    // Along the partial-write chain, the inputs that supply a required
    // channel take the shift too.
    IRInst* w = PWInput(z);
    while (w != nullptr && !WritesAny(w, required)) w = PWInput(w);
    y = w;
  }
  return x != nullptr;
}

// Makes no legality check: call it only after ShiftFitsProducers agreed to the same arguments. Use
// counts were tested there, so this walk through plain moves need not repeat that and reaches the
// same instructions.
void PlaceShiftInProducers(IRInst* x, int shift, RequiredChannels required, CFG* cfg) {
  for (IRInst* y = x; y != nullptr;) {
    IRInst* z = Through(y, cfg, false);
    if (z == nullptr) return;
    z->resultShift += shift;
    IRInst* w = PWInput(z);
    while (w != nullptr && !WritesAny(w, required)) w = PWInput(w);
    y = w;
  }
}

// Other readers of a would lose the shift, and that is not tested here; PushShiftIntoOperands
// checks for single use first. With a clamp or a partial-write input on a, the shift is no longer
// one factor common to all that is read from it.
void MoveShiftFromOp1ToOp2(IRInst* inst, int i, int j, CFG* cfg) {
  IRInst* a = inst->GetParm(i);
  IRInst* b = inst->GetParm(j);
  if (a == nullptr || b == nullptr || a->opInfo->opKind != kOpKindMove || a->clamp || HasPWInput(a)) return;
  const int t = a->resultShift;
  const RequiredChannels rj = Reads(inst, j);
  if (t == 0 || !ShiftFitsProducers(b, t, rj, cfg)) return;
  PlaceShiftInProducers(b, t, rj, cfg);
  a->resultShift = 0;
}

// A worklist walk down the operand tree: an instruction that receives a shift is pushed so that it
// can hand it on in turn. The answer is true only when x itself is an add that passed its shift
// on.
bool PushShiftIntoOperands(IRInst* x, CFG* cfg) {
  if (x == nullptr) return false;
  bool result = false;
  stack<IRInst*>* work = stack<IRInst*>::Create(cfg->compiler->MakeAp(Compiler::kScratchArena));
  work->Push(x);
  while (!work->Empty()) {
    IRInst* i = work->Pop();
    const bool mad = IsOp(i, O::IrMulAddFloat);
    const bool mul = IsOp(i, O::IrMulFloat);
    const bool add = IsOp(i, O::IrAddFloat);
    if (!mad && !mul && !add) continue;
    const int s = i->resultShift;
    if (mad || mul) {
      IRInst* a = i->GetParm(1);
      IRInst* b = i->GetParm(2);
      if (a != nullptr && b != nullptr && (a->flags & kInstInvariant) == 0 && (b->flags & kInstInvariant) == 0 &&
          HasSingleUse(a, cfg) && HasSingleUse(b, cfg)) {
        // Runs even when i has no shift of its own. If a is a move shifted by 1 and b one shifted
        // by -1, the first call brings both to 0 where the target allows it, and the second finds
        // nothing to move.
        MoveShiftFromOp1ToOp2(i, 1, 2, cfg);
        MoveShiftFromOp1ToOp2(i, 2, 1, cfg);
        if (mad) {
          // A move that has just lost its shift may now be plain, so the multiply-add can read its
          // source directly.
          BypassPlainMove(i, 1, cfg);
          BypassPlainMove(i, 2, cfg);
        }
      }
      if (s == 0) continue;
      IRInst* e = mad ? i->GetParm(3) : nullptr;
      const RequiredChannels r3 = mad ? Reads(i, 3) : RequiredChannels();
      // 2(ab + c) is (2a)b + 2c, so the addend must take the shift along with one factor. It is
      // tested before either changes; a plain product needs one factor only.
      if (mad && !ShiftFitsProducers(e, s, r3, cfg)) continue;
      // The first factor that fits takes the whole shift, and the loop ends there, since giving it
      // to both would scale the product twice.
      for (int k = 1; k <= 2; ++k) {
        IRInst* d = i->GetParm(k);
        const RequiredChannels rk = Reads(i, k);
        if (!ShiftFitsProducers(d, s, rk, cfg)) continue;
        PlaceShiftInProducers(d, s, rk, cfg);
        i->resultShift = 0;
        work->Push(d);
        if (mad) {
          PlaceShiftInProducers(e, s, r3, cfg);
          work->Push(e);
        }
        break;
      }
      continue;
    }
    if (s == 0) continue;
    IRInst* a = i->GetParm(1);
    IRInst* b = i->GetParm(2);
    const RequiredChannels r1 = Reads(i, 1);
    const RequiredChannels r2 = Reads(i, 2);
    // A sum scales only if both sides do, so both must fit before the shift leaves i.
    if (!ShiftFitsProducers(a, s, r1, cfg) || !ShiftFitsProducers(b, s, r2, cfg)) continue;
    i->resultShift = 0;
    PlaceShiftInProducers(a, s, r1, cfg);
    work->Push(a);
    if (b != a) {
      PlaceShiftInProducers(b, s, r2, cfg);
      work->Push(b);
    }
    if (i == x) result = true;
  }
  InternalVector::Release(work);
  return result;
}
