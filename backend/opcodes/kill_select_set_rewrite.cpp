// Rewrites of the float kills, conditional selects and set-on-compare
// classes: kills that can never fire, kills of a select or of a sum, selects
// whose condition is known or is itself a select or a set, and sets expressed
// as a subtraction and a greater-or-equal select.
#include "backend/ir/block.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/rewrite_support.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

// The bit pattern of 1.0f. ReWriteSetCndToMov compares constants as raw bits, so a source matches
// only when it is exactly 1.0.
constexpr uint32_t kFloatOne = 0x3F800000u;

// The range test needs the float kills to stay contiguous in the opcode numbering, with
// IrKillEFloat first and IrKillNEFloat last.
bool IsFloatKill(const IRInst* i) {
  const uint32_t op = i->opInfo->opcode;
  return op >= O::IrKillEFloat && op <= O::IrKillNEFloat;
}
// Here the order inside the range counts too: ReWriteCndKillToKill uses the distance from
// IrCndEFloat as a table index, so equal, greater-or-equal and greater must stay at distances 0, 1
// and 2.
bool IsFloatSelect(const IRInst* i) {
  const uint32_t op = i->opInfo->opcode;
  return op >= O::IrCndEFloat && op <= O::IrCndGTFloat;
}

// The value source k reads in every channel the instruction writes, with
// the source's modifiers applied.
bool DuplicatedConst(IRInst* inst, int k, uint32_t* bits) {
  Konst v;
  // On failure *bits keeps what the caller put there, so it may be used only after a true answer.
  if (!inst->SrcIsDuplicatedConst(k, inst->operands[0].swizzle, v)) return false;
  *bits = v.value;
  return true;
}

// Whether the select's condition holds for the value: equal to, greater
// than, or greater than or equal to 0.0 by the select's opcode.
bool SelectConditionHolds(const IRInst* select, float v) {
  // A NaN fails all three tests, while -0.0 passes the equal and the greater-or-equal test just as
  // 0.0 does.
  switch (select->opInfo->opcode) {
    case O::IrCndEFloat: return v == 0.0f;
    case O::IrCndGTFloat: return v > 0.0f;
    case O::IrCndGEFloat: return v >= 0.0f;
    default: return false;
  }
}

// Every channel the reader writes reads, through source k, a channel that
// def writes (forced channels hold constants, not def's result).
bool ReadChannelsAreWritten(const IRInst* reader, int k, const IRInst* def) {
  const SwizzleOrMaskInfo s = reader->GetOperand(k)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (!reader->ChannelIsWritten(c) || s[c] > 3) continue;
    // In a destination swizzle 0 marks a written channel. A reader of y over a definition that
    // writes x alone is refused here.
    if (def->operands[0].swizzle[s[c]] != 0) return false;
  }
  return true;
}

// A copy of the presubtract p with no use and no place, its destination
// numbered by its own id; each of its inputs counts one more use.
IRInst* CopyPresub(IRInst* p, Compiler* c) {
  CFG* cfg = c->currentCfg;
  IRInst* copy = new (c->arenas[Compiler::kIRArena]) IRInst(static_cast<O::Op>(p->opInfo->opcode), c);
  // The lines below replace what must not be shared with p, such as the list links, the block and
  // the register number. They have to follow Copy, which could otherwise overwrite them.
  copy->Copy(p, c);
  copy->prev = nullptr;
  copy->next = nullptr;
  copy->block = nullptr;
  copy->operands[0].regNum = static_cast<int32_t>(copy->id);
  // Use counts are relative to useCountBase: the base itself means no use, base + 1 means one.
  copy->useCount = cfg->useCountBase;
  // Its readers and value records are its own, not the original's.
  copy->useList = CfgKeepsUseLists(cfg) ? Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena]) : nullptr;
  copy->valueData = nullptr;
  for (int k = 1; k <= copy->numInputs; ++k) {
    IRInst* d = copy->GetParm(k);
    if (d == nullptr) continue;
    if (CfgKeepsUseLists(cfg)) {
      // With use lists the input is emptied and set again through SetParm, so that the copy is
      // entered as a reader of d. Without them the copied pointer stays and only d's count has to
      // rise.
      copy->SetOperand(k, static_cast<IRInst*>(nullptr), c);
      copy->SetParm(k, d, true, c);
    } else {
      CountOneMoreUse(d, cfg);
    }
  }
  return copy;
}

}  // namespace

// Unlike the bare result of CopyPresub, the copy returned here already counts one use. It stands
// directly after p, where the inputs it shares with p are already defined.
IRInst* CloneAndInsertPresub(IRInst* p, Compiler* compiler) {
  IRInst* copy = CopyPresub(p, compiler);
  CountOneMoreUse(copy, compiler->currentCfg);
  p->block->InsertAfter(*p, *copy);
  return copy;
}

// ------------------------------------------------------------------ kills

bool OpcodeInfo::ReWriteUselessKill(IRInst* inst, Compiler*) {
  if (!IsFloatKill(inst)) return false;
  uint32_t a = 0;
  uint32_t b = 0;
  if (!DuplicatedConst(inst, 1, &a) || !DuplicatedConst(inst, 2, &b)) return false;
  const float fa = AsFloat(a);
  const float fb = AsFloat(b);
  bool never = false;
  // NaN decides how these tests are written. An equality kill never fires on a NaN, and fa != fb
  // is then true; for the greater-than kill fa <= fb is false with a NaN, so the kill stays.
  // kill_gt(0.0, 1.0) goes because 0.0 <= 1.0, kill_gt(2.0, 1.0) stays.
  switch (inst->opInfo->opcode) {
    case O::IrKillEFloat: never = fa != fb; break;
    case O::IrKillGTFloat: never = fa <= fb; break;
    case O::IrKillGEFloat: never = fa < fb; break;
    case O::IrKillNEFloat: never = fa == fb; break;
    default: break;
  }
  if (!never) return false;
  inst->flags &= ~kInstAlive;
  return true;
}

// Turns a kill that compares a select of two constants with a third constant into a kill on the
// select's condition. kill_gt(cnd_ge(x, 1.0, 0.0), 0.5) fires for 1.0 and not for 0.0, so it
// becomes kill_ge(x, 0.0). A kill that fires on the select's source 3 instead is left alone.
bool OpcodeInfo::ReWriteCndKillToKill(IRInst* inst, Compiler* compiler) {
  if (!IsFloatKill(inst) || IsPhi(inst)) return false;
  uint32_t kBits = 0;
  if (!DuplicatedConst(inst, 2, &kBits)) return false;
  IRInst* s = inst->GetParm(1);
  if (s == nullptr || HasResultModifier(s) || !IsFloatSelect(s) || !ReadChannelsAreWritten(inst, 1, s)) return false;
  uint32_t aBits = 0;
  uint32_t bBits = 0;
  if (!DuplicatedConst(s, 2, &aBits) || !DuplicatedConst(s, 3, &bBits)) return false;
  // The select's constants reach the kill through the kill's source modifiers, so these are
  // applied before comparing. That uses them up, which is why the new input takes only the
  // condition's own modifiers.
  const uint32_t killMods = inst->operands[1].flags;
  const float a = AsFloat(ApplySourceModifiers(aBits, killMods));
  const float b = AsFloat(ApplySourceModifiers(bBits, killMods));
  const float k = AsFloat(kBits);
  // The kill must fire exactly when the select takes a.
  bool exact = false;
  switch (inst->opInfo->opcode) {
    case O::IrKillEFloat: exact = a == k && !(b == k); break;
    case O::IrKillGTFloat: exact = a > k && !(b > k); break;
    case O::IrKillGEFloat: exact = a >= k && !(b >= k); break;
    case O::IrKillNEFloat: exact = a != k && !(b != k); break;
    default: break;
  }
  if (!exact) return false;

  static constexpr O::Op kKillOfSelect[3] = {O::IrKillEFloat, O::IrKillGEFloat, O::IrKillGTFloat};
  inst->opInfo = compiler->Lookup(kKillOfSelect[s->opInfo->opcode - O::IrCndEFloat]);
  const IRInst::Operand cond = s->operands[1];
  // Combined before input 1 is replaced, because the kill's old swizzle is needed. If the kill
  // reads y and the condition's swizzle takes w for y, the kill now reads w.
  const SwizzleOrMaskInfo through = CombineSwizzle(cond.swizzle, inst->operands[1].swizzle);
  TakeOverInput(inst, 1, cond, compiler);
  IRInst::Operand& src = inst->operands[1];
  src.swizzle = through;
  src.CopyFlag(kOperandNegate, (cond.flags & kOperandNegate) != 0);
  src.CopyFlag(kOperandAbs, (cond.flags & kOperandAbs) != 0);
  inst->SetConstArg(compiler->currentCfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  KillIfUnused(s, compiler);
  return true;
}

bool OpcodeInfo::ReWriteAddKill1ToKill2(IRInst* inst, Compiler* compiler) {
  const uint32_t op = inst->opInfo->opcode;
  if (op != O::IrKillGTFloat && op != O::IrKillGEFloat && op != O::IrKillNEFloat && op != O::IrKillEInt) return false;
  const int viaP = IsOp(inst->GetParm(1), O::IrAddFloat) ? 1 : IsOp(inst->GetParm(2), O::IrAddFloat) ? 2 : 0;
  if (viaP == 0) return false;
  const int zeroSrc = 3 - viaP;
  IRInst* p = inst->GetParm(viaP);
  const bool phi = IsPhi(inst);
  // |a + b| cannot be expressed through modifiers on a and b separately.
  if (!phi && (inst->operands[viaP].flags & kOperandAbs) != 0) return false;
  uint32_t zero = 1;
  // The constant is tested as bits, so 0.0 passes and -0.0 does not.
  if (!DuplicatedConst(inst, zeroSrc, &zero) || zero != 0 || !AllInputChannelsAreWritten(inst, viaP)) return false;

  // Both addends, the swizzle and the sign are saved first, because one of the take-overs below
  // replaces the very input that leads to p.
  const IRInst::Operand a = p->operands[1];
  const IRInst::Operand b = p->operands[2];
  const SwizzleOrMaskInfo sP = inst->operands[viaP].swizzle;
  const bool negated = !phi && (inst->operands[viaP].flags & kOperandNegate) != 0;
  TakeOverInput(inst, 1, a, compiler);
  TakeOverInput(inst, 2, b, compiler);
  inst->operands[1].swizzle = CombineSwizzle(a.swizzle, sP);
  inst->operands[2].swizzle = CombineSwizzle(b.swizzle, sP);
  for (int k = 1; k <= 2; ++k) {
    const uint32_t from = k == 1 ? a.flags : b.flags;
    inst->operands[k].CopyFlag(kOperandNegate, (from & kOperandNegate) != 0);
    inst->operands[k].CopyFlag(kOperandAbs, (from & kOperandAbs) != 0);
  }
  // a + b REL 0 is a REL -b; with the sum negated or on the other side,
  // -a REL b.
  if ((zeroSrc == 1) != negated) {
    // kill_gt(0, a + b) comes here: 0 > a + b is the same test as -a > b.
    inst->operands[1].flags ^= kOperandNegate;
  } else {
    // kill_gt(a + b, 0) gives a > -b, and so does kill_gt(0, -(a + b)), where the two reversals
    // cancel. The flag is toggled, not set, so an addend that was already negated turns positive.
    inst->operands[2].flags ^= kOperandNegate;
  }
  KillIfUnused(p, compiler);
  return true;
}

// ---------------------------------------------------------------- selects

bool OpcodeInfo::ReWriteCndToMov(IRInst* inst, Compiler* compiler) {
  const uint32_t op = inst->opInfo->opcode;
  const bool phi = IsPhi(inst);
  // One move copies one operand, so all written channels have to choose the same source. For a
  // greater-than select whose condition is 1.0 in x and -1.0 in y, x asks for source 2 and y for
  // source 3, and nothing is changed. Zero means that no channel has chosen yet.
  int chosen = 0;
  for (int c = 0; c < 4; ++c) {
    if (!inst->ChannelIsWritten(c)) continue;
    const IRInst::Operand& cond = inst->operands[1];
    int e = cond.swizzle[c];
    IRInst* d = cond.parm;
    uint32_t mods = 0;
    if (d != nullptr && d->opInfo->opKind == kOpKindMix) {
      // A condition assembled by a mix is looked through for one level, down to the input that
      // supplies channel e.
      const int k = d->FindInputInMix(e);
      if (k < 0) return false;
      const IRInst::Operand* in = d->GetOperand(k);
      mods = in->flags & (kOperandNegate | kOperandAbs);
      e = in->swizzle[e];
      d = in->parm;
    }
    if (d == nullptr || e > 3 || !IsLiteralLoad(d) || (DefinedChannels(d) & (1u << e)) == 0) return false;
    uint32_t v = GetKonst(d, e).value;
    if (IsNaN(v)) return false;
    // The value passes the mix before the select, so the mix's modifiers come first. A negation
    // there disappears under an absolute value on the select's condition.
    v = ApplySourceModifiers(v, mods);
    bool holds = false;
    if (!phi) {
      v = ApplySourceModifiers(v, cond.flags);
      NumberRep value;
      value.u = v;
      NumberRep zero;
      zero.u = 0;
      // The generic select takes source 2 when its condition is greater than
      // 0.0, as the float one does.
      holds = op == O::IrCndGT ? AsFloat(v) > 0.0f : ComputeComparison(inst, value, zero);
    }
    const int source = holds ? 2 : 3;
    if (chosen != 0 && chosen != source) return false;
    chosen = source;
  }
  if (chosen == 0) return false;
  ++compiler->currentCfg->cndToMovCount;
  ConvertToMov(inst, chosen, false, compiler);
  return true;
}

bool OpcodeInfo::RewriteSimplifyCndInput(IRInst* inst, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  // Both counters draw on one limit. The sum is taken in 64 bits so that it cannot overflow.
  if (int64_t{cfg->cndInputCount} + int64_t{cfg->cmpOperandCount} >= int64_t{compiler->condInputLimit}) return false;
  if (!IsFloatSelect(inst)) return false;
  IRInst* d = inst->GetParm(1);
  if (d == nullptr || !IsFloatSelect(d)) return false;
  const SwizzleOrMaskInfo sI = inst->operands[1].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (sI[c] <= 3 && d->operands[0].swizzle[sI[c]] != 0) return false;
  }
  uint32_t pBits = 0;
  uint32_t qBits = 0;
  if (!DuplicatedConst(d, 2, &pBits) || !DuplicatedConst(d, 3, &qBits) || IsNaN(pBits) || IsNaN(qBits)) return false;

  ++cfg->cndInputCount;
  NumberRep p;
  NumberRep q;
  p.u = pBits;
  q.u = qBits;
  // The inner select's shift and clamp act on its result, so they come before the outer select's
  // source modifiers, which are applied further down.
  p = ApplyClamp(d, ApplyShift(d, p));
  q = ApplyClamp(d, ApplyShift(d, q));
  bool pHolds = false;
  bool qHolds = false;
  if (!IsPhi(inst)) {
    const uint32_t mods = inst->operands[1].flags;
    pHolds = SelectConditionHolds(inst, AsFloat(ApplySourceModifiers(p.u, mods)));
    qHolds = SelectConditionHolds(inst, AsFloat(ApplySourceModifiers(q.u, mods)));
  }
  // Both constants lead to the same source, so the inner condition has no influence and a move is
  // enough.
  if (pHolds == qHolds) {
    ConvertToMov(inst, pHolds ? 2 : 3, false, compiler);
    return true;
  }
  // Exactly one constant satisfies the outer condition. In cnd_gt(cnd_ge(x, 0.0, 1.0), b, c) it is
  // the second: x >= 0 yields 0.0 and takes c, so the result is cnd_ge(x, c, b).
  const bool exchange = qHolds;

  inst->opInfo = compiler->Lookup(static_cast<O::Op>(d->opInfo->opcode));
  IRInst::Operand cond = d->operands[1];
  if (IsPresub(cond.parm)) {
    // A presubtract serves one reader: this select gets a copy of its own.
    IRInst* copy = CopyPresub(cond.parm, compiler);
    cond.parm->block->InsertBefore(*cond.parm, *copy);
    cond.parm = copy;
  }
  TakeOverInput(inst, 1, cond, compiler);
  IRInst::Operand& src = inst->operands[1];
  src.swizzle = CombineSwizzle(cond.swizzle, sI);
  src.CopyFlag(kOperandNegate, (cond.flags & kOperandNegate) != 0);
  src.CopyFlag(kOperandAbs, (cond.flags & kOperandAbs) != 0);
  if (exchange) inst->ExchangeSourceOperands(2, 3, compiler);
  KillIfUnused(d, compiler);
  return true;
}

// cnd_e(set, 0.0, 1.0) and cnd_gt(set, 1.0, 0.0) both return the set's own 0.0 or 1.0, so the
// select becomes a move of input 1.
bool OpcodeInfo::ReWriteSetCndToMov(IRInst* inst, Compiler* compiler) {
  IRInst* d = inst->GetParm(1);
  if (d == nullptr || !d->opInfo->ReturnsZeroOrFloatOne()) return false;
  // A negated 1.0 would fail the greater-than test. An absolute value changes neither 0.0 nor 1.0
  // and may stay.
  if (!IsPhi(inst) && (inst->operands[1].flags & kOperandNegate) != 0) return false;
  // select_ge(set, 1.0, 0.0) holds for both 0.0 and 1.0: always source 2,
  // never a move of the set.
  uint32_t two = 1;
  uint32_t three = 1;
  if (!DuplicatedConst(inst, 2, &two) || !DuplicatedConst(inst, 3, &three)) return false;
  if (IsOp(inst, O::IrCndEFloat)) {
    if (two != 0 || three != kFloatOne) return false;
  } else if (IsOp(inst, O::IrCndGTFloat)) {
    if (two != kFloatOne || three != 0) return false;
  } else {
    return false;
  }
  // Both constants are released while the instruction still has three inputs; the move reads input
  // 1 only.
  DropInputUse(inst, 2, compiler);
  DropInputUse(inst, 3, compiler);
  inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, compiler);
  return true;
}

// ------------------------------------------------------------------- sets

bool OpcodeInfo::ReWriteSetToSubAndCndge(IRInst* inst, Compiler* compiler) {
  // The generic sets compare one operand with zero; only the two-operand
  // float sets are rewritten.
  const uint32_t op = inst->opInfo->opcode;
  if (op < O::IrSetEFloat || op > O::IrSetNEFloat) return false;
  CFG* cfg = compiler->currentCfg;
  const bool lists = CfgKeepsUseLists(cfg);
  const bool greater = op == O::IrSetGTFloat;
  const bool equality = op == O::IrSetEFloat || op == O::IrSetNEFloat;

  IRInst* n = new (compiler->arenas[Compiler::kIRArena]) IRInst(O::IrAddFloat, compiler);
  for (int k = 1; k <= 2; ++k) {
    // The greater-than set takes its operands in reverse: a > b is tested as the failure of b - a
    // >= 0.
    const IRInst::Operand from = inst->operands[greater ? 3 - k : k];
    IRInst::Operand& to = n->operands[k];
    to.Copy(&from);
    to.parm = nullptr;
    // The set's reads move to the difference.
    if (lists) {
      n->SetParm(k, from.parm, true, compiler);
    } else {
      n->SetOperand(k, from.parm, compiler);
    }
  }
  // The subtraction is an addition with its second source negated; toggling also handles a source
  // that was already negated.
  n->operands[2].flags ^= kOperandNegate;
  n->operands[0].regType = O::kRegR;
  n->operands[0].regNum = static_cast<int32_t>(n->id);
  // The difference is written in the same channels as the set's result, so the select can read it
  // with the identity swizzle.
  n->operands[0].swizzle = inst->operands[0].swizzle;
  if ((inst->flags & kInstInvariant) != 0) n->flags |= kInstInvariant;
  inst->block->InsertBefore(*inst, *n);

  inst->SetOpCodeAndAdjustInputs(O::IrCndGEFloat, compiler);
  IRInst::Operand& cond = inst->operands[1];
  cond.reg = nullptr;
  cond.regNum = n->operands[0].regNum;
  cond.regType = O::kRegR;
  if (lists) {
    inst->SetParm(1, n, true, compiler);
  } else {
    inst->SetOperand(1, n, compiler);
    n->useCount = cfg->useCountBase + 1;
  }
  cond.swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  // For the equality forms the condition is -|a - b|, which is at least 0 only when the difference
  // is 0.
  cond.CopyFlag(kOperandNegate, equality);
  cond.CopyFlag(kOperandAbs, equality);

  const bool zeroFirst = greater || op == O::IrSetNEFloat;
  for (int k = 2; k <= 3; ++k) {
    // Source 2's old definition moved to the difference above.
    if (k == 2 && !lists) inst->SetOperand(2, static_cast<IRInst*>(nullptr), compiler);
    inst->operands[k].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    inst->operands[k].flags &= ~(kOperandNegate | kOperandAbs);
    // For set_ge the select is cnd_ge(a - b, 1.0, 0.0). With zeroFirst the constants change
    // places: set_gt gives cnd_ge(b - a, 0.0, 1.0), so a = 3, b = 1 tests -2 and returns 1.0.
    const float v = (k == 2) == zeroFirst ? 0.0f : 1.0f;
    inst->SetConstArg(cfg, k, v, v, v, v);
  }
  OptSwizzlesOfParallelOpToAny(inst);
  return true;
}
