/*
 * Creates per-channel selects, merges a select into the one that reads it, and moves a select
 * above the operation that feeds it. CanPushMixUp checks the preconditions of PushMixUp and turns
 * a presub into an ALU operation on the way, so it has to run first; PushMixUp then builds one
 * select per input, folds nested selects through FoldMixIntoMix and spreads constants through
 * PlaceConstant. The routines edit the graph in place and keep reader bookkeeping in one of two
 * ways: with use lists, or by adjusting use counts by hand when the CFG keeps no lists. Use counts
 * are relative to the CFG's useCountBase, and selectCount grows with each select built here.
 */
#include "backend/ir/mix_folding.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

namespace {

// One byte per channel, each holding 4, so an input with this swizzle supplies no channel.
constexpr uint32_t kNoSelect = 0x04040404u;
constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kNoRule = 0x7FFFFFFDu;
constexpr uint32_t kKindPresub1 = 25;
constexpr uint32_t kKindPresub2 = 26;

bool IsMix(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMix; }
bool IsPresub(const IRInst* i) {
  return i != nullptr && (i->opInfo->opKind == kKindPresub1 || i->opInfo->opKind == kKindPresub2);
}
bool Negated(const IRInst* i, int k) { return (i->operands[k].flags & kOperandNegate) != 0; }

// Constants are compared by bit pattern through u, so 0.0 and -0.0 count as different values when
// an existing input is looked up.
NumberRep Bits(uint32_t u) {
  NumberRep r;
  r.u = u;
  return r;
}
NumberRep Float(float f) {
  NumberRep r;
  r.f = f;
  return r;
}

// The value the literal d holds in channel s; false when d is no literal or
// does not define the channel.
bool ConstantAt(const IRInst* d, int s, NumberRep* out) {
  // On failure out is left untouched; callers preset it to zero and rely on that. The range test
  // on s comes before the shift.
  if (d == nullptr || !IsLiteralLoad(d) || s < 0 || s > 3 || (DefinedChannels(d) & (1u << s)) == 0) return false;
  out->u = GetKonst(d, s).value;
  return true;
}

void KillIfUnused(IRInst* d, Compiler* c) {
  if (d != nullptr && (d->flags & kInstAlive) != 0) d->KillIfNotUsed(c, false);
}

// Input k of mix (the new last input) reads a constant holding v in every
// channel, selecting nothing. Answers, per channel c, the channel of the
// constant that holds v: c for an encoded constant, the one channel of a pool
// literal that holds it.
SwizzleOrMaskInfo AddConstantInput(IRInst* mix, NumberRep v, int k, Compiler* c) {
  CFG* cfg = c->currentCfg;
  mix->numInputs = k;
  const Konst kv{kKonstFloat, v.u};
  // The identity lets the constant request name, per channel, where v lies.
  if (k > 5) mix->SetOperand(k, static_cast<IRInst*>(nullptr), c);
  mix->GetOperand(k)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  mix->SetConstArg(cfg, k, kv, kv, kv, kv);
  IRInst::Operand* op = mix->GetOperand(k);
  // SetConstArg has turned the identity into the channels that hold v. They are saved before the
  // reset, after which the new input supplies nothing until the caller sets a selector.
  const SwizzleOrMaskInfo where = op->swizzle;
  op->swizzle = SwizzleOrMaskInfo(kNoSelect);
  if ((cfg->flags & kCfgSsaForm) != 0) return where;
  // Before SSA form the constant is bound through its register: the input
  // reads the register's first definition, which gets its value record when
  // the register's name stack has none yet.
  VRegInfo* r = op->reg;
  if (r == nullptr || r->defs == nullptr || r->defs->Count() == 0 || (*r->defs)[0] == nullptr) return where;
  IRInst* d = (*r->defs)[0];
  // The record is built, numbered and pushed only while the name stack is empty, so a second
  // select reading the same constant register adds no second record.
  if (r->nameStack == nullptr || r->nameStack->Count() == 0) {
    CurrentValue* value = new (c->MakeAp(Compiler::kScratchArena)) CurrentValue(d, c);
    value->MakeDefs();
    cfg->ValueNumber(0, 0, value);
    if (d->block != nullptr) d->block->PushDefNode(r, value);
  }
  mix->SetParm(k, d, false, c);
  return where;
}

// Channel c of mix takes the constant v: an input that already holds it, or a
// new one. The chosen input supplies c, so no earlier input may name c.
void PlaceConstant(IRInst* mix, int c, NumberRep v, Compiler* compiler) {
  int ch = 0;
  int k = FindConstantInputInMix(mix, v, ch);
  int selector;
  if (k != 0) {
    // ch is a destination channel of mix, not a channel of the constant. If input 2 already
    // supplies channel 3 from its channel 0, then ch is 3 and the selector is 0, and channel c
    // gets selector 0 as well.
    selector = mix->GetOperand(k)->swizzle[ch];
  } else {
    k = mix->numInputs + 1;
    selector = AddConstantInput(mix, v, k, compiler)[c];
  }
  mix->GetOperand(k)->swizzle.Set(c, selector);
  // The first input naming a channel wins, so a selector left in an earlier input would hide the
  // constant. Later inputs may keep theirs, because they are never reached for c.
  for (int j = 1; j < k; ++j) mix->GetOperand(j)->swizzle.Set(c, kAnyChannel);
}

// Input k of mix goes; the later inputs move down one place with their
// definitions (their use-list entries stay, the reader is the same) and the
// freed last operand is cleared.
void RemoveInput(IRInst* mix, int k) {
  const int n = mix->numInputs;
  // With n = 4 and k = 2, input 3 moves to 2, input 4 to 3, and slot 4 is cleared. Input k is
  // overwritten without touching any use list, so the caller has to drop its use first.
  for (int j = k; j < n; ++j) mix->GetOperand(j)->Copy(mix->GetOperand(j + 1));
  mix->GetOperand(n)->Clear();
  mix->numInputs = n - 1;
}

// The value the first input of mix from `from` on that names a channel at
// selector position s supplies there (0 when none does, or when it is not a
// known literal). A selector above 4 ends the compile with code 1 when
// strict, and is passed over otherwise.
NumberRep SuppliedConstant(const IRInst* mix, int from, int s, bool strict, Compiler* compiler) {
  NumberRep v = Bits(0);
  const int n = OperationInputCount(mix);
  for (int j = from; j <= n; ++j) {
    const IRInst::Operand* op = mix->GetOperand(j);
    const int t = op->swizzle[s];
    if (t == kAnyChannel) continue;
    if (t > kAnyChannel) {
      if (strict) compiler->Error(kResultInternal);
      continue;
    }
    // The result is ignored: when the supplier is no known literal, v keeps its zero. The search
    // stops here either way, since later inputs cannot supply the channel.
    ConstantAt(op->parm, t, &v);
    return v;
  }
  return v;
}

}  // namespace

// ---------------------------------------------------------------- creation

IRInst* GenMix(int n, SwizzleOrMaskInfo mask, IRInst* src, CFG* cfg, Compiler* compiler, float value) {
  ++cfg->selectCount;
  IRInst* mix = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMix, compiler);
  mix->operands[0].swizzle = mask;
  mix->numInputs = n;
  mix->operands[0].regNum = static_cast<int32_t>(mix->id);
  mix->operands[0].regType = OpTables::kRegMix;
  // Both inputs start out selecting nothing, so the caller still has to set selectors for the
  // channels that src and the constants are to supply.
  LinkInput(mix, 1, src, compiler);
  mix->operands[1].swizzle = SwizzleOrMaskInfo(kNoSelect);
  mix->operands[2].swizzle = SwizzleOrMaskInfo(kNoSelect);
  mix->SetConstArg(cfg, 2, value, value, value, value);
  if (n == 3) {
    // A value of 0.5 gets 0.0 as its partner, and 0.0 gets 1.0. The comparison is numeric, so -0.0
    // gets 1.0 too.
    const float other = value == 0.0f ? 1.0f : 0.0f;
    mix->operands[3].swizzle = SwizzleOrMaskInfo(kNoSelect);
    mix->SetConstArg(cfg, 3, other, other, other, other);
  }
  if (src != nullptr && (src->flags & kInstInvariant) != 0) mix->flags |= kInstInvariant;
  // A count equal to useCountBase means no use, so this records exactly one.
  mix->useCount = cfg->useCountBase + 1;
  return mix;
}

SwizzleOrMaskInfo AddInputToMix(IRInst* mix, NumberRep value, int k, Compiler* compiler) {
  return AddConstantInput(mix, value, k, compiler);
}

int FindConstantInputInMix(IRInst* mix, NumberRep value, int& channel) {
  const SwizzleOrMaskInfo mask = mix->operands[0].swizzle;
  const int n = OperationInputCount(mix);
  for (int c = 0; c < 4; ++c) {
    // A mask entry of 1 marks a channel the select does not write; its selectors say nothing about
    // which constants are in use.
    if (mask[c] == 1) continue;
    for (int k = 1; k <= n; ++k) {
      const IRInst::Operand* op = mix->GetOperand(k);
      const IRInst* d = op->parm;
      // Pool literals are passed over, so a value held only by one of them is reported as not
      // found and PlaceConstant adds another input.
      if (d == nullptr || d->operands[0].regType != OpTables::kRegENC) continue;
      const int s = op->swizzle[c];
      if (s == kAnyChannel) continue;
      if (GetKonst(d, s > 3 ? 0 : s).value == value.u) {
        channel = c;
        return k;
      }
    }
  }
  return 0;
}

void SimplifyMix(IRInst* mix, Compiler* compiler) {
  int k = 1;
  while (k <= mix->numInputs) {
    if (mix->GetOperand(k)->swizzle.Value() != kNoSelect) {
      ++k;
      continue;
    }
    // The input no longer reads its definition.
    UnlinkInput(mix, k, compiler);
    // k stays where it is, because the next input has just moved into this place and needs the
    // same test. The unlink has to come first, while the operand still names its definition.
    RemoveInput(mix, k);
  }
}

// ----------------------------------------------------------- folding

void FoldMixIntoMix(IRInst* inner, IRInst* outer, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  const bool lists = CfgKeepsUseLists(cfg);
  const IRInst::Operand* innerIn = inner->GetOperand(1);
  IRInst* d = innerIn->parm;
  const SwizzleOrMaskInfo t = innerIn->swizzle;
  // oldSel maps outer's channels to inner's, and t maps inner's channels to d's. Both are copied
  // up front because the edits below overwrite outer's first operand.
  const SwizzleOrMaskInfo oldSel = outer->operands[1].swizzle;

  // A constant inner select whose values the target mixes directly: outer's
  // channels take the constants themselves.
  if (d != nullptr && d->opInfo->opKind == kOpKindLoadConst && d->operands[0].regType == OpTables::kRegENC) {
    bool mixable = true;
    for (int c = 0; c < 4 && mixable; ++c) {
      const int s = t[c];
      // Channels that inner does not take from d place no demand on it. One selected channel that
      // is undefined or that the target cannot mix sends the whole fold down the general path.
      if (s == kAnyChannel) continue;
      NumberRep v;
      mixable = ConstantAt(d, s, &v) && compiler->target->CanMix(v);
    }
    if (mixable) {
      DropInputUse(outer, 1, compiler);
      // This may leave outer with no inputs at all, as for a select fresh from PushMixUp.
      // PlaceConstant then numbers the constants from 1, so input 1 can be a constant afterwards.
      RemoveInput(outer, 1);
      for (int c = 0; c < 4; ++c) {
        const int s = oldSel[c];
        if (s == kAnyChannel) continue;
        if (s > 3) compiler->Error(kResultInternal);
        // The search starts at inner's input 1, since that one is a constant here too, and so
        // covers all of inner's channels.
        PlaceConstant(outer, c, SuppliedConstant(inner, 1, s, false, compiler), compiler);
      }
      KillIfUnused(inner, compiler);
      return;
    }
  }

  // The computed value of inner becomes outer's input 1; a presub gets a
  // private copy for outer.
  if (IsPresub(d)) {
    IRInst* copy = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(static_cast<OpTables::Op>(d->opInfo->opcode), compiler);
    copy->Copy(d, compiler);
    // The record copy brought over d's register number; the copy needs one of its own, or both
    // would write the same register.
    copy->operands[0].regNum = static_cast<int32_t>(copy->id);
    copy->operands[0].regType = OpTables::kRegPSB;
    // The copy's readers are its own (the record copy took d's list).
    copy->useList = lists ? Vector<IRInst*>::Create(compiler->MakeAp(Compiler::kScratchArena), 2) : nullptr;
    // Without use lists outer's read is counted by hand here; with lists the count starts at none.
    copy->useCount = cfg->useCountBase + (lists ? 0 : 1);
    if (d->block != nullptr) d->block->InsertAfter(*d, *copy);
    const int n = OperationInputCount(copy);
    // The copied operands already point at their definitions, but those definitions do not yet
    // know the copy as a reader.
    for (int j = 1; j <= n && j <= 2; ++j) CountExistingLink(copy, j, compiler);
    d = copy;
  } else if (d != nullptr && !lists) {
    CountOneMoreUse(d, cfg);
  }
  LinkInput(outer, 1, d, compiler);
  const bool ssa = (cfg->flags & kCfgSsaForm) != 0;
  if (ssa) {
    // Outer no longer reads inner. Without lists nothing else records that, and the kill at the
    // end depends on the count.
    if (!lists) --inner->useCount;
  } else {
    // Before SSA form an input is also named by its register, so these fields have to follow the
    // new definition.
    outer->operands[1].reg = innerIn->reg;
    outer->operands[1].regType = innerIn->regType;
    outer->operands[1].regNum = innerIn->regNum;
  }

  SwizzleOrMaskInfo sel(kNoSelect);
  for (int c = 0; c < 4; ++c) {
    const int s = oldSel[c];
    if (s >= kAnyChannel) continue;
    // Selectors compose: if outer's channel 0 reads inner's channel 2 and inner takes that from
    // d's channel 1, outer's channel 0 now reads d's channel 1.
    if (t[s] != kAnyChannel) {
      sel.Set(c, t[s]);
      continue;
    }
    const int n = OperationInputCount(inner);
    for (int k = 2; k <= n; ++k) {
      const IRInst::Operand* op = inner->GetOperand(k);
      const int u = op->swizzle[s];
      if (u >= kAnyChannel) continue;
      NumberRep v = Bits(0);
      ConstantAt(op->parm, u, &v);
      // Inner supplies this channel from a constant, so outer takes the constant and sel keeps 4
      // there. With oldSel 0,1,2,3 and t 0,1,2,4, sel becomes 0,1,2,4 and channel 3 comes from a
      // constant input.
      PlaceConstant(outer, c, v, compiler);
      break;
    }
  }
  // Stored last, because PlaceConstant searches and edits outer's inputs while the loop runs.
  outer->operands[1].swizzle = sel;
  if (ssa) KillIfUnused(inner, compiler);
}

// ------------------------------------------------------------- pushing up

bool ArgsAreCompatibleWithNonZeroMix(IRInst* inst) {
  // An absolute value would turn a negative constant positive.
  const int n = OperationInputCount(inst);
  for (int k = 1; k <= n && k <= 3; ++k) {
    if ((inst->operands[k].flags & kOperandAbs) != 0) return false;
  }
  switch (inst->opInfo->opcode) {
    case OpTables::IrMulAddFloat:
      // v in source 3 (a * b + v) needs it not negated; otherwise v * 1.0 + 0
      // needs sources 1 and 2 negated alike.
      return !Negated(inst, 3) || Negated(inst, 1) == Negated(inst, 2);
    case OpTables::IrMulFloat:
      // The constants are v and 1.0. Two negations cancel, as (-v) * (-1.0) is v, while a single
      // one would give -v.
      return Negated(inst, 1) == Negated(inst, 2);
    case OpTables::IrAddFloat:
      // v goes into a source that is not negated and zero into the other, so one such source is
      // enough.
      return !Negated(inst, 1) || !Negated(inst, 2);
    default:
      // Fraction, maximum, minimum and move end here, so CanPushMixUp accepts them only when the
      // selected constants are all zero.
      return false;
  }
}

void RevertPresub(IRInst* inst, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  const uint32_t op = inst->opInfo->opcode;
  inst->ResetAllFlags();
  // An assignment, not an or: alive is the only bit left in flags.
  inst->flags = kInstAlive;
  inst->operands[0].regNum = static_cast<int32_t>(inst->id);
  inst->operands[0].regType = OpTables::kRegR;
  // Negating a source negates the value it reads, whatever modifiers it has.
  switch (op) {
    case OpTables::IrPresubBX2Neg:  // 1 - 2x = (-x * 1.0 + 0.5) * 2
      inst->SetOpCodeAndAdjustInputs(OpTables::IrMulAddFloat, compiler);
      inst->operands[1].flags ^= kOperandNegate;
      inst->SetConstArg(cfg, 2, 1.0f, 1.0f, 1.0f, 1.0f);
      inst->SetConstArg(cfg, 3, 0.5f, 0.5f, 0.5f, 0.5f);
      // The doubling is done by the result shift. For x = 0.25 this gives (-0.25 + 0.5) * 2 = 0.5,
      // which is 1 - 2x. The shift also makes CanPushMixUp refuse non-zero constants for this
      // operation.
      inst->resultShift = 1;
      break;
    case OpTables::IrPresubSub:
      inst->SetOpCodeAndAdjustInputs(OpTables::IrAddFloat, compiler);
      inst->operands[2].flags ^= kOperandNegate;
      break;
    case OpTables::IrPresubAdd:
      inst->SetOpCodeAndAdjustInputs(OpTables::IrAddFloat, compiler);
      break;
    case OpTables::IrPresubInvert:  // 1 - x
      inst->SetOpCodeAndAdjustInputs(OpTables::IrAddFloat, compiler);
      inst->operands[1].flags ^= kOperandNegate;
      inst->SetConstArg(cfg, 2, 1.0f, 1.0f, 1.0f, 1.0f);
      break;
    default:
      break;
  }
}

bool CanPushMixUp(IRInst* mix, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  IRInst* d = mix->GetParm(1);
  if (d == nullptr) return false;
  // A presub is judged by the operation RevertPresub will make of it, before anything is changed.
  uint32_t op = d->opInfo->opcode;
  if (op == OpTables::IrPresubBX2Neg) {
    op = OpTables::IrMulAddFloat;
  } else if (IsPresub(d)) {
    op = OpTables::IrAddFloat;
  }
  switch (op) {
    case OpTables::IrAddFloat: case OpTables::IrMulFloat: case OpTables::IrMulAddFloat:
    case OpTables::IrFractFloat: case OpTables::IrMaxFloat: case OpTables::IrMinFloat: case OpTables::IrMovFloat:
      break;
    default:
      return false;
  }
  // PushMixUp adds one select per input of d. With 3 inputs, 10 selects and a limit of 13 the push
  // is refused; a limit of 14 allows it. The sum is taken in 64 bits so that it cannot wrap.
  if (int64_t{OperationInputCount(d)} + cfg->selectCount >= int64_t{compiler->mixLimit}) return false;

  const SwizzleOrMaskInfo s = mix->operands[1].swizzle;
  const SwizzleOrMaskInfo dm = d->operands[0].swizzle;
  uint32_t named = 0;
  for (int c = 0; c < 4; ++c) {
    if (s[c] > kAnyChannel) return false;
    if (s[c] < kAnyChannel) named |= 1u << s[c];
  }
  for (int c = 0; c < 4; ++c) {
    // Each channel d writes has to be read by the select. If d writes channels 0 and 1 and the
    // select reads only channel 0, the push is refused.
    if (dm[c] == 0 && (named & (1u << c)) == 0) return false;
  }
  if ((d->flags & kInstPartialWrite) != 0) {
    for (int c = 0; c < 4; ++c) {
      // A channel d does not write holds its previous value in that same channel, so it can only
      // be passed on in place. Reading unwritten channel 2 into channel 2 is fine; reading it into
      // channel 0 is refused. PushMixUp relies on this and does not test it again.
      if (s[c] != kAnyChannel && s[c] != c && dm[s[c]] == 1) return false;
    }
  }
  // Has to precede the final test, since ArgsAreCompatibleWithNonZeroMix knows only the ALU
  // opcodes.
  if (IsPresub(d)) RevertPresub(d, compiler);
  // The push rewrites d in place: any other reader would see the select's
  // channels instead of d's.
  if (!d->HasSingleUseIgnoreInvariance(cfg)) return false;

  bool allZero = true;
  const int n = OperationInputCount(mix);
  for (int k = 2; k <= n; ++k) {
    const IRInst::Operand* in = mix->GetOperand(k);
    for (int c = 0; c < 4; ++c) {
      const int t = in->swizzle[c];
      if (t == kAnyChannel) continue;
      NumberRep v;
      if (!ConstantAt(in->parm, t, &v)) return false;
      // The sign bit is masked out, so -0.0 also counts as zero.
      if ((v.u & ~kSign) != 0) allZero = false;
    }
  }
  // With zero constants the accepted operations yield zero whatever their negate or absolute
  // modifiers, and doubling or clamping leaves it zero.
  if (allZero) return true;
  // A result shift or clamp would change a non-zero constant channel.
  return d->resultShift == 0 && !d->clamp && ArgsAreCompatibleWithNonZeroMix(d);
}

NumberRep ComputeFromConstants(IRInst* d, int k, NumberRep value, Compiler*) {
  const NumberRep zero = Bits(0);
  const NumberRep one = Float(1.0f);
  switch (d->opInfo->opcode) {
    case OpTables::IrAddFloat:
      if (!Negated(d, 1)) return k == 1 ? value : zero;
      return k == 1 ? zero : value;
    case OpTables::IrMulFloat:
      return k == 1 ? value : one;
    case OpTables::IrMulAddFloat:
      // With source 3 not negated the inputs are 0, 0 and v, giving 0 * 0 + v. Otherwise they are
      // v, 1.0 and 0, giving v * 1.0 + 0.
      if (!Negated(d, 3)) return k == 3 ? value : zero;
      return k == 1 ? value : (k == 2 ? one : zero);
    case OpTables::IrFractFloat: case OpTables::IrMaxFloat: case OpTables::IrMinFloat: case OpTables::IrMovFloat:
      // Maximum and minimum of v with itself and a move give v. A fraction does so only from 0 up
      // to but not including 1, which the zero-only condition in CanPushMixUp covers.
      return value;
    default:
      // This is an ordinary bit pattern that PushMixUp would place as a constant; the opcode test
      // in CanPushMixUp keeps such opcodes away.
      return Bits(kNoRule);
  }
}

IRInst* PushMixUp(IRInst* mix, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  const bool lists = CfgKeepsUseLists(cfg);
  IRInst* d = mix->GetParm(1);
  SwizzleOrMaskInfo s = mix->operands[1].swizzle;
  SwizzleOrMaskInfo m = mix->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (s[c] > kAnyChannel) compiler->Error(kResultInternal);
  }
  if (d == nullptr || d->block == nullptr) compiler->Error(kResultInternal);
  // Without use lists mix's readers cannot be found from here. This use stands for the reader that
  // is to take d instead, and mix gives up one use further down.
  if (!lists) CountOneMoreUse(d, cfg);

  // A channel read from one that d leaves to its previous value keeps that
  // previous value: it is no longer written.
  if ((d->flags & kInstPartialWrite) != 0) {
    for (int c = 0; c < 4; ++c) {
      if (s[c] < kAnyChannel && d->operands[0].swizzle[s[c]] == 1) {
        m.Set(c, 1);
        s.Set(c, kAnyChannel);
      }
    }
  }

  constexpr int kMaxInputs = 3;
  IRInst* selects[kMaxInputs + 1] = {};
  const int n = OperationInputCount(d);
  if (n > kMaxInputs) compiler->Error(kResultInternal);
  for (int k = 1; k <= n; ++k) {
    ++cfg->selectCount;
    IRInst* mk = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMix, compiler);
    // Only the computed input exists so far; PlaceConstant appends the constants behind it.
    mk->numInputs = 1;
    mk->operands[0].regNum = static_cast<int32_t>(mk->id);
    mk->operands[0].regType = OpTables::kRegMix;
    mk->operands[0].swizzle = m;
    mk->kindData[0] = 1;
    mk->useCount = cfg->useCountBase + (lists ? 0 : 1);
    IRInst* def = d->GetParm(k);
    if (def != nullptr && (def->flags & kInstInvariant) != 0) mk->flags |= kInstInvariant;
    LinkInput(mk, 1, def, compiler);
    const SwizzleOrMaskInfo dk = d->operands[k].swizzle;
    SwizzleOrMaskInfo sel(kNoSelect);
    for (int c = 0; c < 4; ++c) {
      // The new select does the channel moves of both the old select and d's operand. If s[0] is 2
      // and d's operand reads channel 1 for channel 2, the new select's channel 0 reads channel 1.
      if (s[c] < kAnyChannel) sel.Set(c, dk[s[c]]);
    }
    mk->operands[1].swizzle = sel;
    d->block->InsertBefore(*d, *mk);
    // Keeps selects from stacking up. The selectors have to be in place by now, because the fold
    // composes them with those of the inner select.
    if (IsMix(def)) FoldMixIntoMix(def, mk, compiler);
    d->SetParm(k, mk, lists, compiler);
    selects[k] = mk;
  }

  for (int c = 0; c < 4; ++c) {
    if (m[c] != 0 || s[c] != kAnyChannel) continue;
    const NumberRep v = SuppliedConstant(mix, 2, c, true, compiler);
    // The operation has to reproduce v from its inputs. For a multiply-add with source 3 not
    // negated and v = 0.5, the three selects get 0, 0 and 0.5.
    for (int k = 1; k <= n; ++k) PlaceConstant(selects[k], c, ComputeFromConstants(d, k, v, compiler), compiler);
  }

  d->operands[0].swizzle = m;
  for (int k = 1; k <= n; ++k) {
    SwizzleOrMaskInfo own;
    // The channels have already been moved by the selects, so each operand reads straight through.
    // A mask of 0,0,1,0 gives 0,1,4,3. This waits until the loop above has read the old swizzles.
    for (int c = 0; c < 4; ++c) own.Set(c, m[c] == 0 ? c : kAnyChannel);
    d->operands[k].swizzle = own;
  }

  if (lists && mix->useList != nullptr) {
    // The select's readers read d now: their entries and counts move with
    // them.
    while (mix->useList->Count() != 0) {
      IRInst* reader = (*mix->useList)[0];
      bool moved = false;
      // A reader may use the select in several inputs, so all of them are redirected.
      for (int j = 1; reader != nullptr && j <= reader->numInputs; ++j) {
        if (reader->GetParm(j) != mix) continue;
        reader->SetParm(j, d, true, compiler);
        moved = true;
      }
      // An entry that is null or whose instruction does not read mix would stay at the front and
      // keep the loop from ending.
      if (!moved) mix->useList->RemoveOneByValue(reader);
    }
  } else {
    --mix->useCount;
  }
  KillIfUnused(mix, compiler);
  return d;
}

// ------------------------------------------------ one-channel bypass, copies

SwizzleOrMaskInfo RemoveMixIfOnlyOneChannel(IRInst* inst, int i, CFG* cfg) {
  IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return SwizzleOrMaskInfo(kNoSelect);
  const SwizzleOrMaskInfo swizzle = op->swizzle;
  IRInst* m = op->parm;
  if (!IsMix(m)) return swizzle;
  const int c = WrittenChannel(inst->operands[0].swizzle);
  if (c == 255) return swizzle;
  const int s = swizzle[c];
  if (s > 3) return swizzle;
  const int n = OperationInputCount(m);
  int k = 1;
  while (k <= n && m->GetOperand(k)->swizzle[s] == kAnyChannel) ++k;
  if (k > n) return swizzle;
  const IRInst::Operand* in = m->GetOperand(k);
  // Copied out before the relinking, since in points into m and m may be killed below.
  const SwizzleOrMaskInfo through = in->swizzle;
  Compiler* compiler = cfg->compiler;
  // Only the definition is replaced. The operand keeps its old swizzle until the caller stores the
  // returned one, without which it would pick the wrong channel.
  LinkInput(inst, i, in->parm, compiler);
  if (m->HasNoUse(cfg)) KillIfUnused(m, compiler);
  SwizzleOrMaskInfo composed;
  for (int cc = 0; cc < 4; ++cc) {
    const int old = swizzle[cc];
    // If the operand read the select's channel 1 and the chosen input takes that from channel 3,
    // the result names channel 3. Only the entry of the single written channel matters to inst.
    composed.Set(cc, old < kAnyChannel ? through[old] : old);
  }
  return composed;
}

IRInst* CloneParmIfNecessary(IRInst* inst, CFG* cfg, bool keepUses) {
  if (!IsPresub(inst)) return inst;
  Compiler* c = cfg->compiler;
  IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<OpTables::Op>(inst->opInfo->opcode), c);
  copy->Copy(inst, c);
  copy->operands[0].regNum = static_cast<int32_t>(copy->id);
  copy->useList = keepUses ? Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2) : nullptr;
  if (inst->block != nullptr) inst->block->InsertBefore(*inst, *copy);
  // No use is counted for the copy itself; the caller does that when it links a reader.
  copy->useCount = cfg->useCountBase;
  const int n = OperationInputCount(copy);
  for (int k = 1; k <= n; ++k) {
    IRInst* d = copy->GetParm(k);
    if (d == nullptr) continue;
    if (keepUses) {
      if (d->useList == nullptr) d->useList = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2);
      d->useList->Append(copy);
    }
    CountOneMoreUse(d, cfg);
  }
  return copy;
}

IRInst* ProjectionInReaderBlock(IRInst* def, IRInst* reader, CFG* cfg, bool keepUses) {
  if (def == nullptr || reader == nullptr || !IsBaseRelativeProjection(def)) return def;
  Block* block = reader->block;
  if (block == nullptr || def->block == block) return def;
  Compiler* c = cfg->compiler;
  IRInst* copy = def->Clone(c, false);
  copy->operands[0].regNum = static_cast<int32_t>(copy->id);
  // The copy writes a register numbered by its own id and must not stay tied to the register
  // record of def.
  copy->operands[0].reg = nullptr;
  copy->useList = keepUses ? Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2) : nullptr;
  copy->useCount = cfg->useCountBase;
  if (IRInst* index = copy->GetParm(1)) {
    if (keepUses) {
      if (index->useList == nullptr) index->useList = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2);
      index->useList->Append(copy);
    }
    CountOneMoreUse(index, cfg);
  }
  copy->block = block;
  block->InsertBefore(*reader, *copy);
  copy->flags |= kInstAlive;
  return copy;
}

void Overwrite(IRInst* dst, IRInst* src, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const bool lists = CfgKeepsUseLists(cfg);
  const bool linked = dst->prev != nullptr && dst->next != nullptr && dst->prev->next == dst && dst->next->prev == dst;
  // Remembered before the removal, since dst's links are lost there and again in the record copy.
  // An instruction that was in no list is not inserted into one.
  DListLink* after = linked ? dst->prev : nullptr;
  Block* block = dst->block;
  const uint32_t id = dst->id;
  // Uses above the base belong to dst's readers, which stay, so the number is carried across the
  // copy.
  const int64_t above = dst->useCount - cfg->useCountBase;
  Vector<IRInst*>* readers = dst->useList;
  // dst's own inputs are replaced by src's.
  if (lists) {
    // Has to happen while dst still holds its old operands; the copy replaces them.
    for (int k = 1; k <= dst->numInputs; ++k) UnlinkInput(dst, k, c);
  }
  dst->RemoveFromBlock();
  dst->Copy(src, c);
  dst->id = id;
  dst->operands[0].regNum = static_cast<int32_t>(id);
  dst->operands[0].regType = OpTables::kRegR;
  dst->useList = readers;
  dst->block = block;
  // The record copy may have brought src's neighbours, which are not dst's place.
  dst->prev = nullptr;
  dst->next = nullptr;
  if (after != nullptr) dst->InsertAfter(after);
  dst->useCount = cfg->useCountBase + (above > 0 ? above : 0);
  if (lists) {
    for (int k = 1; k <= dst->numInputs; ++k) CountExistingLink(dst, k, c);
  }
  // Comes last, after dst is recorded as a reader of the shared inputs, so that they are not left
  // without readers in between.
  if ((src->flags & kInstRoot) == 0) src->Kill(false, c);
}
