// The kill, set-on-compare, select and flow-control compare classes' own
// rewrites: which shared rewrite runs under which option flag, a kill of a
// set result as the two-input kill, an equality test of a compare result as
// the result itself, the select normal form and its absolute-value and
// half-threshold forms, and the compares' folds of sets and selects and
// their lowering to predicate-setting operations.
#include "backend/ir/block.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peepholes.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

// Option numbers handed to OptFlagIsOn. This one works as a block: IrCmp1D::Rewrite does nothing
// while it is on, even with kFlagCmp1ToCmp2 set.
constexpr int kFlagMixWithoutCmp = 83;
constexpr int kFlagKills = 123;
constexpr int kFlagCmp1ToCmp2 = 124;
constexpr int kFlagCndToMov = 125;
constexpr int kFlagCndAbs = 128;
constexpr int kFlagSetToCnd = 130;
constexpr int kFlagCndNormalForm = 131;
constexpr int kFlagCndInput = 132;
constexpr int kFlagCmpOfSelect = 133;
constexpr int kFlagPredicates = 134;
constexpr uint32_t kOpKindProjection = 27;
// Caps the repeated rewriting in SimplifyInputThenSet and CompareOfSelect, so that a long nest of
// selects cannot hold either loop for more than 64 rounds.
constexpr int kLoopBound = 64;

uint32_t Op(const IRInst* i) { return i->opInfo->opcode; }

// ------------------------------------------------------------------ kills

int FloatKillRewrite(OpcodeInfo* self, IRInst* inst, Compiler* c, bool withSum) {
  // A kill that can never fire has just lost its alive flag, so the answer is 0 and no further
  // rewrite touches it.
  if (!c->OptFlagIsOn(kFlagKills) || self->ReWriteUselessKill(inst, c)) return 0;
  // Both rewrites may apply in one call, and the order helps: kill_gt(cnd_gt(a + b, 1.0, 0.0),
  // 0.5) first becomes kill_gt(a + b, 0.0), whose sum the second then splits into kill_gt(a, -b).
  int r = self->ReWriteCndKillToKill(inst, c) ? 1 : 0;
  if (withSum && self->ReWriteAddKill1ToKill2(inst, c)) r = 1;
  return r;
}

// Gives the kill that tests the same relation on the same operand type as the set.
// RewriteSetKill1ToKill2 takes kNoOp as "leave the kill alone", so a set without a line here is
// not folded.
O::Op KillOfSet(uint32_t op) {
  switch (op) {
    case O::IrSetE_Dx10: return O::IrKillEFloat;
    case O::IrSetGTDx10: return O::IrKillGTFloat;
    case O::IrSetGE_Dx10: return O::IrKillGEFloat;
    case O::IrSetNE_Dx10: return O::IrKillNEFloat;
    case O::IrSetEInt: return O::IrKillEInt;
    case O::IrSetGTInt: return O::IrKillGTInt;
    case O::IrSetGEInt: return O::IrKillGEInt;
    case O::IrSetGTUint: return O::IrKillGTUint;
    case O::IrSetGEUint: return O::IrKillGEUint;
    case O::IrSetNEInt: return O::IrKillNEInt;
    default: return kNoOp;
  }
}

// ------------------------------------------------------------------ sets

bool SetEIntToMov(IRInst* inst, Compiler* c) {
  const int n = RewriteInputs(inst);
  // Either input may be the constant; k is the candidate for it and o the other one. When x is
  // known to be -1 or 0, set_e_int(x, -1) returns x itself: -1 equals -1 and gives -1, 0 does not
  // and gives 0.
  for (int k = 1; k <= n && k <= 2; ++k) {
    const int o = 3 - k;
    const IRInst* d = inst->GetParm(o);
    // The constant is compared as stored bits, so a source with modifiers is passed over.
    if (d == nullptr || !d->opInfo->ReturnsIntMinOneOrZero() || Modifiers(inst, k) != 0) continue;
    Konst v;
    // All ones, whatever kind the shared literal was made with.
    if (!DuplicatedValue(inst, k, &v) || v.value != 0xFFFFFFFFu) continue;
    ++c->currentCfg->setEIntToMovCount;
    ConvertToMov(inst, o, false, c);
    return true;
  }
  return false;
}

// -------------------------------------------------------------- selects

// cnd_e(a, b, c) as cnd_ge(-|a|, b, c).
void CndEToCndGE(IRInst* s, Compiler* c) {
  s->opInfo = c->Lookup(O::IrCndGEFloat);
  // The flags are set, not toggled: the absolute value discards whatever sign the condition had,
  // and -|a| >= 0 holds only for a = 0.
  s->operands[1].flags |= kOperandNegate | kOperandAbs;
}
// cnd_gt(a, b, c) as cnd_ge(-a, c, b).
void CndGTToCndGE(IRInst* s, Compiler* c) {
  s->opInfo = c->Lookup(O::IrCndGEFloat);
  // a > 0 is the failure of -a >= 0, hence the exchange. For a = 2 the new condition -2 >= 0 fails
  // and source 3, now holding b, is taken.
  s->ExchangeSourceOperands(2, 3, c);
  s->operands[1].flags ^= kOperandNegate;
}

// The select-input simplification while it applies to the same opcode: 1
// when the opcode changed, else the answer of the set-to-move rule.
int SimplifyInputThenSet(OpcodeInfo* self, IRInst* inst, Compiler* c) {
  const uint32_t op = Op(inst);
  if (c->OptFlagIsOn(kFlagCndInput) && self->RewriteSimplifyCndInput(inst, c)) {
    // The condition may be a nest of selects, and each success removes one level. The loop ends as
    // soon as the opcode differs, because self belongs to the old one.
    for (int n = 0; n < kLoopBound && Op(inst) == op && self->RewriteSimplifyCndInput(inst, c); ++n) {
    }
    // The rules of the new opcode, which may be a move, belong to another class, so the change is
    // reported and nothing more is tried here.
    if (Op(inst) != op) return 1;
  }
  OpcodeInfo* now = c->Lookup(static_cast<O::Op>(Op(inst)));
  return now->ReWriteSetCndToMov(inst, c) ? 1 : 0;
}

// Pointer equality is not enough for presubtracts: each reader may have been given its own copy,
// so two different instructions can stand for one value.
bool SameValue(const IRInst* a, const IRInst* b) {
  return a != nullptr && b != nullptr && (a == b || (IsPresub(a) && IsPresub(b) && eq_psb(a, b)));
}

// cnd_ge(x, x, -x) = |x|, cnd_ge(x, -x, x) = -|x|, cnd_ge(-x, -x, x) = |x|.
bool CndToAbs(IRInst* inst, Compiler* c) {
  if (IsPhi(inst) || !SameValue(inst->GetParm(1), inst->GetParm(2)) || !SameValue(inst->GetParm(2), inst->GetParm(3))) {
    return false;
  }
  const IRInst::Operand& a = inst->operands[1];
  const IRInst::Operand& b = inst->operands[2];
  const IRInst::Operand& d = inst->operands[3];
  // An absolute value on any of them is a different select.
  if (((a.flags | b.flags | d.flags) & kOperandAbs) != 0) return false;
  // Exactly one of the two results must be negated. With equal signs the select would return the
  // same value on both sides.
  if (((b.flags ^ d.flags) & kOperandNegate) == 0) return false;
  if (!(a.swizzle == b.swizzle) || !(b.swizzle == d.swizzle)) return false;
  // The sign follows the result taken for positive x: source 2 when the condition is x, source 3
  // when it is -x. cnd_ge(-x, x, -x) takes -x for x = 2, which is -2, so the answer is -|x|.
  const bool n = (a.flags & kOperandNegate) == 0 ? (b.flags & kOperandNegate) != 0 : (d.flags & kOperandNegate) != 0;
  ++c->currentCfg->cndAbsCount;
  ConvertToMov(inst, 1, false, c);
  // Set after ConvertToMov, on the operand the move now reads. The negation is overwritten because
  // the condition's old sign has already gone into n.
  inst->operands[1].flags |= kOperandAbs;
  inst->operands[1].CopyFlag(kOperandNegate, n);
  return true;
}

// cnd_ge(0.5 - x, b, c) becomes cnd05(x, c, b).
bool CndToHalfThreshold(IRInst* inst, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (int64_t{cfg->cndInputCount} + int64_t{cfg->cmpOperandCount} >= int64_t{c->condInputLimit}) return false;
  // An absolute value over the whole difference would lose the side of 0.5 on which x lies.
  if ((cfg->flags & kCfgSsaForm) == 0 || (inst->operands[1].flags & kOperandAbs) != 0) return false;
  IRInst* a = inst->GetParm(1);
  // A clamp, a shift or a partial write on the sum would make the condition something other than
  // the plain difference.
  if (!IsOp(a, O::IrAddFloat) || HasPWInput(a) || HasResultModifier(a)) return false;
  if ((a->operands[1].flags & kOperandAbs) != 0) return false;
  IRInst* b = a->GetParm(1);
  if (b == nullptr) return false;
  const uint32_t t = b->operands[0].regType;
  const bool fromRegister =
      t < static_cast<uint32_t>(O::kNumRegTypes) && (vreg_props_table[t].flags & (kRegPropGpr | kRegPropUsrConst)) != 0;
  // The value compared with 0.5 has to be a presubtract or come from a register type marked as
  // general purpose or user constant.
  if (!fromRegister && !IsPresub(b)) return false;
  const bool n1 = (inst->operands[1].flags & kOperandNegate) != 0;
  const bool na1 = (a->operands[1].flags & kOperandNegate) != 0;
  const bool na2 = (a->operands[2].flags & kOperandNegate) != 0;
  // The signs must work out to -x and +0.5. That is either a plain condition over -x + 0.5, or a
  // negated condition over x - 0.5.
  if (n1 != na2 || n1 == na1) return false;
  NumberRep half[4];
  for (NumberRep& h : half) h.u = 0x3F000000u;
  if (!a->SrcIsConst(2, a->operands[0].swizzle, half)) return false;

  inst->opInfo = c->Lookup(O::IrCnd05);
  const SwizzleOrMaskInfo s = Through(a->operands[1].swizzle, inst->operands[1].swizzle);
  // 0.5 - x >= 0 means x <= 0.5, while cnd05 takes its first choice above 0.5, so the two results
  // change places.
  inst->ExchangeSourceOperands(2, 3, c);
  IRInst* x = b;
  // A presubtract with other readers is not shared with this select, which gets its own copy.
  if (IsPresub(b) && b->NumUses(cfg) > 1) {
    x = CloneParmIfNecessary(b, cfg, CfgKeepsUseLists(cfg));
    // The copy stands right after the presubtract it copies.
    x->DListNode::Remove();
    b->block->InsertAfter(*b, *x);
  }
  // x is read without modifiers, because the signs checked above are already part of the threshold
  // test.
  ReadResult(inst, 1, x, s, 0, c);
  KillIfUnused(a, c);
  return true;
}

// -------------------------------------------------------------- compares

bool IsFloatSet(uint32_t op) { return op >= O::IrSetEFloat && op <= O::IrSetNEFloat; }
bool IsDx10Set(uint32_t op) { return op >= O::IrSetE_Dx10 && op <= O::IrSetNE_Dx10; }

// Folds a one-input compare of a set's result into a two-input compare of the set's operands. A
// not-equal test asks whether the set's relation held and keeps it; an equal test asks whether it
// failed and needs the opposite.
bool SetCmp1ToCmp2(IRInst* inst, Compiler* c) {
  const O::RelOp r = GetRelOp(inst);
  IRInst* s = inst->GetParm(1);
  if (s == nullptr) return false;
  const uint32_t op = Op(s);
  if (!((r == O::RelOpIntNotEqual && IsDx10Set(op)) ||
        ((r == O::RelOpEqual || r == O::RelOpNotEqual) && IsFloatSet(op)))) {
    return false;
  }
  // With another reader the set would have to stay beside the new compare.
  if (!SingleUse(s, c)) return false;
  for (int k = 1; k <= 2; ++k) {
    const IRInst* d = s->GetParm(k);
    if (d != nullptr && d->opInfo->opKind == kOpKindProjection && !IsConstCacheProjection(d)) return false;
  }
  O::RelOp to = GetRelOp(s);
  bool swap = false;
  if (r == O::RelOpEqual) {
    // The set failed: its negation.
    switch (op) {
      case O::IrSetEFloat: to = O::RelOpNotEqual; break;
      // The failure of a > b is b >= a, so the relation changes and the operands swap: with a = 1
      // and b = 3 the set fails and 3 >= 1 holds. Greater-or-equal below works the same way.
      case O::IrSetGTFloat: to = O::RelOpGreaterEqual; swap = true; break;
      case O::IrSetGEFloat: to = O::RelOpGreater; swap = true; break;
      default: to = O::RelOpEqual; break;
    }
  }
  // Saved before the opcode changes, since the set's operands must be read through the swizzle
  // with which the compare read the set.
  const SwizzleOrMaskInfo via = inst->operands[1].swizzle;
  inst->SetOpCodeAndAdjustInputs(O::IrCmp2, c);
  SetRelOp(inst, to);
  ReadOperandsOf(inst, s, swap ? 2 : 1, swap ? 1 : 2, via, c);
  return true;
}

bool DuplicatedNotNaN(IRInst* i, int k, uint32_t* bits) {
  Konst v;
  if (!i->SrcIsDuplicatedConst(k, i->operands[0].swizzle, v) || IsNaN(v.value)) return false;
  *bits = v.value;
  return true;
}

// A false return means that the relation is not one of these six and *out was not written; the
// caller has to stop there.
bool Relation(O::RelOp r, float a, float b, bool* out) {
  switch (r) {
    case O::RelOpEqual: *out = a == b; return true;
    case O::RelOpNotEqual: *out = a != b; return true;
    case O::RelOpGreater: *out = a > b; return true;
    case O::RelOpGreaterEqual: *out = a >= b; return true;
    case O::RelOpLess: *out = a < b; return true;
    case O::RelOpLessEqual: *out = a <= b; return true;
    default: return false;
  }
}

// A private copy of a presubtract input 1 reads when others read it too.
void UnshareInputPresub(IRInst* inst, Compiler* c) {
  IRInst* d = inst->GetParm(1);
  CFG* cfg = c->currentCfg;
  if (!IsPresub(d) || d->NumUses(cfg) <= 1) return;
  IRInst* copy = CloneParmIfNecessary(d, cfg, CfgKeepsUseLists(cfg));
  // The clone is taken out of the place it was given and put directly before its new reader.
  copy->DListNode::Remove();
  inst->block->InsertBefore(*inst, *copy);
  TakeOverInput(inst, 1, IRInst::Operand{nullptr, copy, copy->operands[0].regNum, copy->operands[0].regType, {}, 0}, c);
}

// Rule 1: cmp(select(a, p, q), k) tests a, or nothing, when p and q are known.
bool CompareOfSelect(IRInst* inst, Compiler* c) {
  bool any = false;
  // The condition of one select may itself be a select, so every round that moves the compare onto
  // a condition tries again with what input 1 then reads.
  for (int round = 0; round < kLoopBound; ++round) {
    uint32_t k = 0;
    O::RelOp r = GetRelOp(inst);
    if (!DuplicatedNotNaN(inst, 2, &k)) {
      if (!DuplicatedNotNaN(inst, 1, &k)) return any;
      // A constant on the left is moved to the right and the relation is flipped with it: 0.5 < s
      // becomes s > 0.5. Relation numbers above 8 share entry 8 of the table.
      inst->ExchangeSourceOperands(1, 2, c);
      r = O::Flip_RelOpTable[r <= 8 ? r : 8];
      SetRelOp(inst, r);
      any = true;
    }
    IRInst* s = inst->GetParm(1);
    if (s == nullptr) return any;
    // The select itself is brought to the greater-or-equal form, so that one case is enough below.
    // It returns the same value as before, so its other readers are not disturbed, and the change
    // stays even if a later check ends the search.
    if (IsOp(s, O::IrCndGTFloat)) CndGTToCndGE(s, c);
    if (IsOp(s, O::IrCndEFloat)) CndEToCndGE(s, c);
    if (!IsOp(s, O::IrCndGEFloat)) return any;
    if (HasPWInput(s) && !ReadsOnlyWrittenChannels(inst, 1)) return any;
    uint32_t p = 0;
    uint32_t q = 0;
    if (!DuplicatedNotNaN(s, 2, &p) || !DuplicatedNotNaN(s, 3, &q)) return any;
    ++c->currentCfg->cmpOperandCount;
    const uint32_t mods = inst->operands[1].flags;
    p = ApplySourceModifiers(p, mods);
    q = ApplySourceModifiers(q, mods);
    // A negative zero becomes a plain zero, so the sign bit does not reach the constant written to
    // input 1 below.
    if (p == kSignBit) p = 0;
    if (q == kSignBit) q = 0;
    bool op = false;
    bool oq = false;
    if (!Relation(r, AsFloat(p), AsFloat(k), &op) || !Relation(r, AsFloat(q), AsFloat(k), &oq)) return any;
    // The modifiers are already part of p and q, and must not act again on the new input.
    inst->operands[1].flags &= ~(kOperandNegate | kOperandAbs);
    if (op != oq) {
      const IRInst::Operand cond = s->operands[1];
      const SwizzleOrMaskInfo via = inst->operands[1].swizzle;
      TakeOverInput(inst, 1, cond, c);
      inst->operands[1].swizzle = Through(cond.swizzle, via);
      SetModifiers(inst, 1, cond.flags);
      // The select takes p when its condition is at least 0. For cmp(cnd_ge(a, 1.0, 0.0) > 0.5) p
      // passes and q fails, giving a >= 0; with the relation < it is q that passes, giving a < 0.
      SetRelOp(inst, op ? O::RelOpGreaterEqual : O::RelOpLess);
      // When the constant's bits are already zero, input 2 can stay as it is.
      if (k != 0) {
        KillIfUnused(DropInputUse(inst, 2, c), c);
        inst->SetConstArg(c->currentCfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
      }
    } else {
      DropInputUse(inst, 1, c);
      // Both results give the same answer, so p can stand for either. The compare then has
      // constants on both sides and no longer depends on the select.
      const float f = AsFloat(p);
      inst->SetConstArg(c->currentCfg, 1, f, f, f, f);
    }
    KillIfUnused(s, c);
    // The condition taken over may be a presubtract the select was reading, so the compare gets
    // its own copy if there are other readers.
    UnshareInputPresub(inst, c);
    any = true;
  }
  return any;
}

bool KindAbsorbsPredicate(uint32_t kind) {
  return kind == 6 || kind == 7 || kind == 8 || kind == 11 || (kind >= 15 && kind <= 19) || kind == 21 ||
         kind == 22 || (kind >= 56 && kind <= 62);
}

void MarkPredicate(IRInst* d, O::RelOp r, Compiler* c) {
  d->flags |= kInstSetsPredicate;
  d->predicateRelation = static_cast<uint32_t>(r);
  // If the compare is the only reader, the value is needed only as a predicate and no register
  // result is kept.
  if (d->NumUses(c->currentCfg) <= 1) d->numOutputs = 0;
}

// -d instead of d: the definition negates its own result.
bool AbsorbNegation(IRInst* d) {
  // Toggling keeps operands that were already negated right. A sum needs both addends flipped, a
  // product or dot product one factor, and a multiply-add one factor and the addend: -(a * b + c)
  // is (-a) * b - c. A false answer leaves the definition as it was.
  auto flip = [d](int k) { d->operands[k].flags ^= kOperandNegate; };
  switch (Op(d)) {
    case O::IrAddFloat: flip(1); flip(2); return true;
    case O::IrMulFloat: case O::IrDot3: case O::IrDot4: flip(1); return true;
    case O::IrMulAddFloat: case O::IrDot2Add: flip(1); flip(3); return true;
    default:
      if (d->opInfo->opKind != kOpKindMove) return false;
      flip(1);
      return true;
  }
}

// Rule 3: a compare with zero reads a predicate set at the end of the block
// before it. 0: nothing or the definition was reused; 2: a move was made.
int PredicateFromZeroCompare(IRInst* inst, Compiler* c) {
  // -1 says that input 2 is not zero and sends IrCmp2::Rewrite on to the general form; 0 and 2 end
  // the rewrite.
  if (!ReadsBits(inst, 2, 0u)) return -1;
  O::RelOp r = GetRelOp(inst);
  // Less-or-equal and greater are replaced by their mirror images on the negated value: v > 0 is
  // -v < 0, and v <= 0 is -v >= 0.
  const O::RelOp normal = r == O::RelOpLessEqual ? O::RelOpGreaterEqual : r == O::RelOpGreater ? O::RelOpLess : r;
  const bool normalised = normal != r;
  Block* b = inst->block;
  if (b == nullptr || b->NumPredecessors() == 0) return 0;
  Block* p = b->GetPredecessor(0);
  IRInst* d = inst->GetParm(1);
  const int ch = ReadChannel(inst->operands[1].swizzle);
  if (d == nullptr || ch < 0 || ch > 3) return 0;
  const bool edge = ch == 0 || ch == 3;
  // The predicate is computed in x or w. A value in one of them keeps its channel, one in y or z
  // goes to w.
  const int pc = edge ? ch : 3;
  IRInst::Operand& in = inst->operands[1];
  const bool neg = (in.flags & kOperandNegate) != 0;

  if (edge && (in.flags & kOperandAbs) == 0 && d->block == p && KindAbsorbsPredicate(d->opInfo->opKind)) {
    // Either no negation is needed, or the mirrored relation and the operand's own negation
    // cancel: -d > 0 is simply d < 0. The definition can then set the predicate unchanged.
    if (normalised == neg) {
      if (normalised) {
        SetRelOp(inst, normal);
        in.flags &= ~kOperandNegate;
      }
      MarkPredicate(d, GetRelOp(inst), c);
      return 0;
    }
    // One negation remains, and the definition has to absorb it. That alters its result, so no
    // other reader may exist, and a clamp rules it out because it acts after the operands' signs.
    // For d = a + b, d > 0 becomes d = -a - b with d < 0.
    if (!IsInvariant(d) && SingleUse(d, c) && !d->clamp && AbsorbNegation(d)) {
      SetRelOp(inst, normal);
      in.flags &= ~kOperandNegate;
      MarkPredicate(d, normal, c);
      return 0;
    }
  }

  IRInst* n = NewTemp(O::IrMovFloat, c);
  IRInst::Operand from = in;
  if (normalised) from.flags ^= kOperandNegate;
  SwizzleOrMaskInfo read(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
  // Channel pc of the move reads channel ch and the rest are left open. For a value in y, ch is 1
  // and pc is 3: the move writes w from y.
  read.Set(pc, ch);
  from.swizzle = read;
  CopyInput(n, 1, from, c);
  n->operands[0].swizzle = ScalarMask[pc];
  n->operands[0].flags = 0;
  n->flags |= kInstKeepMove | (inst->flags & kInstInvariant);
  p->Append(*n);
  // The move now stands in the predecessor, so a presubtract it reads has to go there too,
  // directly in front of it.
  if (IsPresub(d)) {
    d->DListNode::Remove();
    d->block = p;
    p->InsertBefore(*n, *d);
  }
  // The operand's modifiers were copied into the move, so the compare reads the result with none.
  ReadResult(inst, 1, n, edge ? inst->operands[1].swizzle : ScalarSwizzle[3], 0, c);
  SetRelOp(inst, normal);
  MarkPredicate(n, normal, c);
  return 2;
}

// Masking out the sign bit lets 0.0 and -0.0 both count as zero.
bool IsZeroBits(uint32_t v) { return (v & ~kSignBit) == 0; }

// The relation with the operands exchanged.
O::RelOp Flipped(O::RelOp r) { return O::Flip_RelOpTable[r <= 8 ? r : 8]; }

void ExchangeCompared(IRInst* inst, Compiler* c) {
  inst->ExchangeSourceOperands(1, 2, c);
  SetRelOp(inst, Flipped(GetRelOp(inst)));
}

// Rule 2: a constant stands second, a zero last of all; two constants are
// read from the target's encoded constants through w unless the first
// already reads x or w alone (and the second reads zero or that channel).
void CompareOfConstants(IRInst* inst, Compiler* c) {
  Konst first;
  Konst second;
  const bool c1 = DuplicatedValue(inst, 1, &first);
  const bool c2 = DuplicatedValue(inst, 2, &second);
  if (!c1) return;
  if (!c2) {
    ExchangeCompared(inst, c);
    return;
  }
  // A zero belongs in input 2, where PredicateFromZeroCompare looks for it. The local values are
  // exchanged along with the operands, so that a and b below still match inputs 1 and 2.
  if (IsZeroBits(first.value) && !IsZeroBits(second.value)) {
    ExchangeCompared(inst, c);
    const Konst t = first;
    first = second;
    second = t;
  }
  const uint32_t a = first.value;
  const uint32_t b = second.value;
  const int ch = ReadChannel(inst->operands[1].swizzle);
  if ((ch == 0 || ch == 3) && (IsZeroBits(b) || ReadChannel(inst->operands[2].swizzle) == ch)) return;
  CFG* cfg = c->currentCfg;
  NumberRep va[4];
  for (NumberRep& v : va) v.u = a;
  IRInst* ea = FindOrCreateEncodedConstant(cfg, va, ScalarSwizzle[3]);
  if (ea == nullptr) return;
  IRInst* eb = nullptr;
  if (!IsZeroBits(b)) {
    NumberRep vb[4];
    for (NumberRep& v : vb) v.u = b;
    eb = FindOrCreateEncodedConstant(cfg, vb, ScalarSwizzle[3]);
    // Both encoded constants are obtained before either input is replaced, so a failure leaves the
    // operands as they stand.
    if (eb == nullptr) return;
  }
  // The values were read with the operands' modifiers applied.
  IRInst* old = inst->GetParm(1);
  ReadResult(inst, 1, ea, ScalarSwizzle[3], 0, c);
  KillIfUnused(old, c);
  if (eb != nullptr) {
    old = inst->GetParm(2);
    ReadResult(inst, 2, eb, ScalarSwizzle[3], 0, c);
    KillIfUnused(old, c);
  }
}

// Moves the presubtract that input k of n reads to just before n.
void PresubBefore(IRInst* n, int k) {
  IRInst* d = n->GetParm(k);
  if (!IsPresub(d) || d->block == nullptr) return;
  Block* p = n->block;
  // Unlinked from its old list before the block is changed and it is inserted again. n must
  // already stand in a block, which is why callers append n first.
  d->DListNode::Remove();
  d->block = p;
  p->InsertBefore(*n, *d);
}

// Rule 4: a compare of two values reads a predicate set from their
// difference at the end of the block before it. 2 when rewritten.
int PredicateFromGeneralCompare(IRInst* inst, Compiler* c) {
  Block* b = inst->block;
  if (b == nullptr || b->NumPredecessors() == 0) return 0;
  Block* p = b->GetPredecessor(0);
  const int c1 = ReadChannel(inst->operands[1].swizzle);
  const int c2 = ReadChannel(inst->operands[2].swizzle);
  // A compare that reads several channels of one input is left alone.
  if (c1 < 0 || c1 > 3 || c2 < 0 || c2 > 3) return 0;
  Konst k;
  // A constant second operand holds the same value in every channel, so the first operand's
  // channel can serve for both.
  const int ch = DuplicatedValue(inst, 2, &k) ? c1 : c2;
  const O::RelOp r = GetRelOp(inst);
  const O::RelOp normal = r == O::RelOpLessEqual ? O::RelOpGreaterEqual : r == O::RelOpGreater ? O::RelOpLess : r;
  // The difference stays in the first operand's channel when that is x or w and the second can be
  // read there as well; otherwise it is computed in w.
  const bool atC1 = (c1 == 0 || c1 == 3) && c1 == ch;
  const int pc = atC1 ? c1 : 3;

  IRInst* n = NewTemp(O::IrAddFloat, c);
  CopyInput(n, 1, inst->operands[1], c);
  CopyInput(n, 2, inst->operands[2], c);
  SwizzleOrMaskInfo first(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
  first.Set(pc, c1);
  n->operands[1].swizzle = first;
  if (!atC1) {
    SwizzleOrMaskInfo second(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
    // Channel ch of the compare's second operand is routed into w, beside the first operand, which
    // was routed to pc.
    second.Set(3, inst->operands[2].swizzle[ch]);
    n->operands[2].swizzle = second;
  }
  n->operands[0].swizzle = ScalarMask[pc];
  n->operands[0].flags = 0;
  // in1 R in2 as in1 - in2 R 0, or in2 - in1 R' 0 where R' reverses R.
  if (normal == r) {
    // With the relation kept, a < b becomes a - b < 0. In the other branch a > b becomes b - a <
    // 0: for a = 5 and b = 2 that is -3 < 0, which holds.
    n->operands[2].flags ^= kOperandNegate;
  } else {
    n->operands[1].flags ^= kOperandNegate;
  }
  n->flags |= inst->flags & kInstInvariant;
  p->Append(*n);
  PresubBefore(n, 1);
  PresubBefore(n, 2);

  const SwizzleOrMaskInfo read = atC1 ? inst->operands[1].swizzle : ScalarSwizzle[3];
  IRInst* old1 = inst->GetParm(1);
  ReadResult(inst, 1, n, read, 0, c);
  KillIfUnused(old1, c);
  // Input 2 has moved into the difference, so its use here is dropped before the constant zero
  // takes its place.
  KillIfUnused(DropInputUse(inst, 2, c), c);
  inst->SetConstArg(c->currentCfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  SetModifiers(inst, 2, 0);
  SetRelOp(inst, normal);
  MarkPredicate(n, normal, c);
  // The compare is the sole reader of the new difference, so it needs no register result.
  n->numOutputs = 0;
  return 2;
}

}  // namespace

// ------------------------------------------------------------------ kills

int IrKillEFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return FloatKillRewrite(this, inst, c, false); }
int IrKillGTFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return FloatKillRewrite(this, inst, c, true); }
int IrKillGEFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return FloatKillRewrite(this, inst, c, true); }
int IrKillNEFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return FloatKillRewrite(this, inst, c, true); }

int IrKillEInt::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagKills)) return 0;
  return ReWriteAddKill1ToKill2(inst, c) ? 1 : 0;
}

int IrKillNEInt::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagKills)) return 0;
  return RewriteSetKill1ToKill2(inst, c) ? 1 : 0;
}

// A set compared as not equal to zero asks whether its relation held, and a kill can test that
// directly: kill_ne_int(set_gt_dx10(a, b), 0) becomes kill_gt(a, b). The set has to be input 1 and
// must write the channels the kill reads.
bool IrKillNEInt::RewriteSetKill1ToKill2(IRInst* inst, Compiler* c) {
  IRInst* s = inst->GetParm(1);
  if (s == nullptr) return false;
  const O::Op kill = KillOfSet(Op(s));
  if (kill == kNoOp || !ReadsBits(inst, 2, 0u) || !ReadsOnlyWrittenChannels(inst, 1)) return false;
  inst->opInfo = c->Lookup(kill);
  ReadOperandsOf(inst, s, 1, 2, inst->operands[1].swizzle, c);
  return true;
}

// ------------------------------------------------------------------ sets

// The set becomes a subtraction and a select only where the shared rewrite
// did it; an answer of 1 without a change would have the caller ask again
// without end.
#define VX_SET_TO_CND(Class)                                                              \
  int Class::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {                           \
    if (!c->OptFlagIsOn(kFlagSetToCnd)) return 0;                                         \
    return ReWriteSetToSubAndCndge(inst, c) ? 1 : 0;                                       \
  }
VX_SET_TO_CND(IrSetEFloat)
VX_SET_TO_CND(IrSetGTFloat)
VX_SET_TO_CND(IrSetGEFloat)
VX_SET_TO_CND(IrSetNEFloat)
VX_SET_TO_CND(IrSetE)
VX_SET_TO_CND(IrSetGT)
VX_SET_TO_CND(IrSetGE)
VX_SET_TO_CND(IrSetNE)
#undef VX_SET_TO_CND

int IrSetEInt::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return RewriteSetEIntToMov(inst, c) ? 1 : 0; }
bool IrSetEInt::RewriteSetEIntToMov(IRInst* inst, Compiler* c) { return SetEIntToMov(inst, c); }

// -------------------------------------------------------------- selects

int IrCndGT::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  // Without a rewrite the answer here is 4, where the float selects below answer 0.
  return c->OptFlagIsOn(kFlagCndToMov) && ReWriteCndToMov(inst, c) ? 1 : 4;
}

int IrCndEFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (c->OptFlagIsOn(kFlagCndToMov) && ReWriteCndToMov(inst, c)) return 1;
  // With the normal form on, this always turns the select into a greater-or-equal one, whose class
  // carries on from there; the input simplification at the end is reached only with the flag off.
  if (c->OptFlagIsOn(kFlagCndNormalForm)) {
    CndEToCndGE(inst, c);
    return 1;
  }
  return SimplifyInputThenSet(this, inst, c);
}

int IrCndGTFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (c->OptFlagIsOn(kFlagCndToMov) && ReWriteCndToMov(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagCndNormalForm)) {
    CndGTToCndGE(inst, c);
    return 1;
  }
  return SimplifyInputThenSet(this, inst, c);
}

int IrCndGEFloat::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  // The order runs from the strongest result to the weakest: a move of one source, a move with an
  // absolute value, the half-threshold form, and last the simplification of the condition.
  if (c->OptFlagIsOn(kFlagCndToMov) && ReWriteCndToMov(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagCndAbs) && CndToAbs(inst, c)) return 1;
  if (c->OptFlagIsOn(kFlagCndNormalForm) && CndToHalfThreshold(inst, c)) return 1;
  return SimplifyInputThenSet(this, inst, c);
}

// -------------------------------------------------------------- compares

int IrCmp1D::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagCmp1ToCmp2) || c->OptFlagIsOn(kFlagMixWithoutCmp)) return 0;
  return RewriteSetCmp1ToCmp2(inst, c) ? 1 : 0;
}
bool IrCmp1D::RewriteSetCmp1ToCmp2(IRInst* inst, Compiler* c) { return SetCmp1ToCmp2(inst, c); }

int IrCmp2::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (c->OptFlagIsOn(kFlagCmpOfSelect)) CompareOfSelect(inst, c);
  if (!c->OptFlagIsOn(kFlagPredicates)) return 0;
  // Has to come before the zero test, which looks at input 2 only: 0 < x must first become x > 0.
  CompareOfConstants(inst, c);
  const int r = PredicateFromZeroCompare(inst, c);
  if (r >= 0) return r;
  return PredicateFromGeneralCompare(inst, c);
}
