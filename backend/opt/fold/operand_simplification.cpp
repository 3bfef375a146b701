// Operand simplifications value numbering runs around the algebraic rules:
// narrowing and canonicalising swizzles, dropping redundant modifiers and
// clamps, reading known constants from constant registers, turning constant
// export channels into forced mask codes, and dropping the two negates of a
// product.
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"
#include "backend/opt/ssa/value_data.h"

using namespace rules;

namespace {

// Edits the operands of one instruction in place, using what value numbering knows about the
// values they read, and returns true when something changed. SimplifySwizzle, SimplifyMov,
// SimplifyArg and SimplifyNegatesFromProducts do not call one another; they meet only in the
// record's operand numbers and in the operand flags and swizzles they rewrite. Swizzle and
// constant-register rewrites are put to the target's legality queries before they are stored. Only
// the negate step calls UpdateRHS directly; the others report the change through their result.
constexpr uint32_t kFeatureKillDropsKnown = 0x1000;
constexpr uint32_t kFeatureMemorySwizzles = 0x800;
constexpr uint32_t kKindCmp1D = 8;
constexpr uint32_t kKindCmp2 = 13;
constexpr uint32_t kKindExportRing = 14;
constexpr uint32_t kKindExport = 18;
constexpr uint32_t kKindKill = 11;
constexpr uint32_t kBoundZeroToOne = 4;


bool IsMemoryOrFetch(uint32_t kind) {
  switch (kind) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43:
    case 48: case 49: case 51: case 53: case 54: return true;
    default: return false;
  }
}

bool IsExport(const IRInst* i) {
  const uint32_t kind = i->opInfo->opKind;
  return kind == kKindExport || kind == kKindExportRing;
}

// Sign codes outside this list, including the 0 that SimplifyArg passes for a channel it cannot
// read, count as possibly negative.
bool IsNonNegativeSign(uint32_t s) { return s == 3 || s == 5 || s == 6; }

ValueData* Held(CurrentValue* cv, int i) { return cv->OperandCurrentValue(i); }

// Selectors outside 0..3, such as kAnyChannel, come back as -1, so callers must test the result
// before indexing a value's per-channel arrays.
int SourceChannel(const IRInst::Operand* op, int c) {
  const int s = op->swizzle[c];
  return s >= 0 && s < 4 ? s : -1;
}

// The range test comes first because it guards the table index.
bool CanSimplifySwizzleOnRegType(uint32_t type) {
  return type < static_cast<uint32_t>(O::kNumRegTypes) && (::vreg_props_table[type].flags & ::kRegPropFourChan) != 0;
}

// The operand's register holds the value of a phi whose key is not built.
bool HoldsUnbuiltPhi(CurrentValue* cv, int i) {
  // A held phi without a CurrentValue record counts as unbuilt too. SimplifySwizzle skips such
  // operands.
  ValueData* v = Held(cv, i);
  if (v == nullptr || v->inst == nullptr || !IsPhiOp(v->inst)) return false;
  CurrentValue* r = v->AsCurrentValue();
  return r == nullptr || r->rhs == nullptr;
}

// The texture kill drops the channels known not to kill and keeps only the
// first of those known to kill.
bool SimplifyKillChannels(CurrentValue* cv) {
  // With known channels (0.5, -1.0, -2.0) and an unknown w, x is dropped as harmless, y stays as
  // the one certain killer, z is dropped as redundant, and w stays because nothing is known about
  // it.
  IRInst* inst = cv->inst;
  IRInst::Operand* src = inst->GetOperand(1);
  if (src == nullptr) return false;
  const bool drop = (cv->compiler->target->featureBits & kFeatureKillDropsKnown) != 0;
  if (!drop) return false;
  SwizzleOrMaskInfo swizzle = src->swizzle;
  SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  bool killerKept = false;
  for (int c = 0; c < 4; ++c) {
    uint32_t bits = 0;
    if (!KnownAt(cv, 1, c, &bits)) continue;
    NumberRep n;
    n.u = bits;
    // The negated comparison is deliberate: NaN fails every ordered comparison, so `n.f < 0.0f`
    // would miss it. -0.0 compares equal to zero and does not kill.
    const bool kills = !(n.f >= 0.0f);  // below zero, or NaN
    if (kills && !killerKept) {
      killerKept = true;
      continue;
    }
    // Source selector and mask code are dropped together, so the channel is neither read nor
    // tested. Both go to local copies first, which lets the code below report no change when the
    // channels were already dropped.
    swizzle.Set(c, kAnyChannel);
    mask.Set(c, 1);
  }
  if (swizzle == src->swizzle && mask == inst->operands[0].swizzle) return false;
  src->swizzle = swizzle;
  inst->operands[0].swizzle = mask;
  return true;
}

bool SwizzleStepApplies(CurrentValue* cv) {
  IRInst* inst = cv->inst;
  const uint32_t kind = inst->opInfo->opKind;
  const bool memorySwizzles = (cv->compiler->target->featureBits & kFeatureMemorySwizzles) != 0;
  // The opcode is tested before the kind, so this texture kill depends on the memory-swizzle
  // feature alone and never reaches the kind tests below.
  if (inst->opInfo->opcode == static_cast<uint32_t>(O::IrFetchTextureMapKill)) return memorySwizzles;
  if (kind == kKindKill) return cv->compiler->target->SupportSingleChannelKill();
  if (inst->DefIsVnRenameable() || kind == kKindCmp2 || kind == kKindExportRing || kind == kKindExport) {
    return !IsMemoryOrFetch(kind) || memorySwizzles;
  }
  return false;
}

}  // namespace

// Uses (-a)*(-b) = a*b. The opcode is not checked here, so the caller must know that operands 1
// and 2 are multiplied together; a third operand, such as an addend, keeps its negate. Both
// negates must be present, since removing just one would flip the sign of the product.
bool CurrentValue::SimplifyNegatesFromProducts() {
  if (IsPhiOp(inst)) return false;
  IRInst::Operand* a = inst->GetOperand(1);
  IRInst::Operand* b = inst->GetOperand(2);
  if (a == nullptr || b == nullptr || (a->flags & kOperandNegate) == 0 || (b->flags & kOperandNegate) == 0) {
    return false;
  }
  a->flags &= ~kOperandNegate;
  b->flags &= ~kOperandNegate;
  // The record's key described the operands with their negates, so it is rebuilt once the flags
  // are gone.
  UpdateRHS();
  return true;
}

bool CurrentValue::SimplifySwizzle() {
  bool changed = false;
  // Runs ahead of the target test, so a change to the kill channels is still reported when the
  // general swizzle step does not apply.
  if (inst->opInfo->opcode == static_cast<uint32_t>(O::IrFetchTextureMapKill)) changed = SimplifyKillChannels(this);
  if (!SwizzleStepApplies(this)) return changed;

  const bool scalar = OpTables::IsScalarOp(static_cast<O::Op>(inst->opInfo->opcode), compiler);
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr || !CanSimplifySwizzleOnRegType(op->regType) || HoldsUnbuiltPhi(this, i)) continue;
    const RequiredChannels required = Required(i);
    SwizzleOrMaskInfo candidate;
    // A result below 4 is a channel of the source register, not of the operand: every required
    // channel that has a number can be read from it. kAnyChannel means no such channel was found.
    const int r = AllRequiredChannelsSameValue(i, required);
    if (r < 4) {
      candidate = ScalarSwizzle[r];
      // Scalar operations keep all four selectors as they are; for the others, a channel nobody
      // requires becomes kAnyChannel, so operands that differ only there end up with the same
      // swizzle.
      if (!scalar) {
        for (int c = 0; c < 4; ++c) {
          if (required[c] == 0) candidate.Set(c, kAnyChannel);
        }
      }
    } else {
      // Selectors are copied from the unmodified swizzle because the numbers compared below belong
      // to it, while candidate changes as the loop proceeds.
      const SwizzleOrMaskInfo old = op->swizzle;
      candidate = old;
      if (!scalar) {
        for (int c = 0; c < 4; ++c) {
          if (required[c] == 0) candidate.Set(c, kAnyChannel);
        }
      }
      auto same = [&](int a, int b) {
        const int32_t va = OperandValueNumber(i, a);
        return va != kVnNone && va == OperandValueNumber(i, b);
      };
      // Channels that carry equal values read one source channel.
      if (required[1] != 0 && same(1, 0)) candidate.Set(1, old[0]);
      for (int c = 2; c < 4; ++c) {
        if (required[c] == 0) continue;
        for (int e = 0; e < c; ++e) {
          if (same(c, e) && candidate[c] != old[e]) {
            candidate.Set(c, old[e]);
            break;
          }
        }
      }
    }
    if (candidate == op->swizzle) continue;
    // Legality is judged on the finished candidate, so an operand is either rewritten as a whole
    // or left untouched.
    if (!compiler->target->IsLegalSwizzle(inst, i, candidate, nullptr)) continue;
    op->swizzle = candidate;
    changed = true;
  }
  return changed;
}

bool CurrentValue::SimplifyMov() {
  if (!FoldsAllowed(compiler) || inst->opInfo->opKind != kOpKindMove) return false;
  IRInst::Operand* src = inst->GetOperand(1);
  if (src == nullptr) return false;
  bool changed = false;

  // Identity is judged on written channels only; a kAnyChannel selector fits either way.
  bool identity = true;
  for (int c = 0; c < 4; ++c) {
    const int s = src->swizzle[c];
    if (Written(inst, c) && s != c && s != kAnyChannel) identity = false;
  }
  ValueData* held = Held(this, 1);
  if (!identity && held != nullptr) {
    // Starting from AnyWritten keeps a move that writes nothing from passing the test without a
    // single comparison.
    bool equal = AnyWritten(inst);
    for (int c = 0; c < 4 && equal; ++c) {
      if (!Written(inst, c)) continue;
      const int s = SourceChannel(src, c);
      const int32_t vs = s >= 0 ? held->result.vn[s] : kVnNone;
      // Compares the register's raw numbers: modifiers act alike on every channel and cannot break
      // an equality. If r1.x and r1.y hold one number, a move of r1.yx into .xy becomes a move of
      // r1.xy.
      equal = vs != kVnNone && vs == held->result.vn[c];
    }
    if (equal) {
      for (int c = 0; c < 4; ++c) src->swizzle.Set(c, Written(inst, c) ? c : kAnyChannel);
      changed = true;
    }
  }

  // The source's range proves the result's range only when no result shift lies between them.
  if (inst->clamp && inst->resultShift == 0) {
    bool drop;
    // A source in 0..1 lies in -1..0 once negated, so the clamp still matters and goes only if no
    // channel is written. Phis take the other path because their operand modifiers are ignored.
    if (!IsPhiOp(inst) && (src->flags & kOperandNegate) != 0) {
      drop = !AnyWritten(inst);
    } else {
      drop = held != nullptr;
      for (int c = 0; c < 4 && drop; ++c) {
        if (!Written(inst, c)) continue;
        const int s = SourceChannel(src, c);
        drop = s >= 0 && held->result.bound[s] == kBoundZeroToOne;
      }
    }
    if (drop) {
      inst->clamp = false;
      changed = true;
    }
  }
  return changed;
}

// Works in three passes: forced export channels, absolute values that the known sign makes
// redundant, then known constants. The last pass is limited to the instruction kinds tested ahead
// of it.
bool CurrentValue::SimplifyArg() {
  if (!FoldsAllowed(compiler)) return false;
  bool changed = false;
  const bool phi = IsPhiOp(inst);

  // Export channels holding 0.0 or 1.0 become forced mask codes.
  if (IsExport(inst) && compiler->target->ExportZeroAndOneUsingMask()) {
    IRInst::Operand* src = inst->GetOperand(1);
    ValueData* held = Held(this, 1);
    if (src != nullptr && held != nullptr) {
      const RequiredChannels required = Required(1);
      bool every = true;
      bool any = false;
      for (int c = 0; c < 4; ++c) {
        if (required[c] == 0) continue;
        any = true;
        const int s = SourceChannel(src, c);
        const int32_t vn = s >= 0 ? held->result.vn[s] : kVnNone;
        KnownNumber* k = vn < 0 ? compiler->FindKnownVN(vn) : nullptr;
        if (k == nullptr) {
          every = false;
          continue;
        }
        uint32_t bits = k->value.u;
        // Absolute value is applied before negate, so -|x| comes out right: -1.0 read through both
        // modifiers becomes 1.0 and then -1.0 again, which matches neither forced code.
        if ((src->flags & kOperandAbs) != 0) bits &= ~kSign;
        if ((src->flags & kOperandNegate) != 0) bits ^= kSign;
        // Only the pattern 0: an integer output may hold 0x80000000, which
        // the kind of a folded literal cannot tell from -0.0.
        if (bits == kOne) {
          // Mask code 3 forces 1.0 and code 2 forces 0.0, so the channel no longer depends on the
          // source register.
          inst->operands[0].swizzle.Set(c, 3);
          changed = true;
        } else if (bits == kPosZero) {
          inst->operands[0].swizzle.Set(c, 2);
          changed = true;
        } else {
          every = false;
        }
      }
      // Once every required channel is forced, the source is replaced by a literal of zeros, which
      // ends the dependence on the old value. The old modifiers are cleared because they belonged
      // to that value.
      if (any && every) {
        NumberRep zeros[4];
        for (NumberRep& n : zeros) n.u = kPosZero;
        SetDefinition(this, 1, SetLiteralArg(this, 1, zeros, false));
        src = inst->GetOperand(1);
        src->flags &= ~(kOperandNegate | kOperandAbs);
      }
    }
  }

  // Absolute values of values whose sign is known.
  for (int i = 1; !phi && i <= inst->numInputs; ++i) {
    IRInst::Operand* op = inst->GetOperand(i);
    ValueData* held = Held(this, i);
    if (op == nullptr || held == nullptr || (op->flags & kOperandAbs) == 0) continue;
    const RequiredChannels required = Required(i);
    bool allNonNegative = true;
    bool allNegative = true;
    bool any = false;
    for (int c = 0; c < 4; ++c) {
      if (required[c] == 0) continue;
      const int s = SourceChannel(op, c);
      const uint32_t sign = s >= 0 ? held->result.sign[s] : 0;
      any = true;
      allNonNegative = allNonNegative && IsNonNegativeSign(sign);
      allNegative = allNegative && sign == kSignNegative;
    }
    // With no required channel both flags are still true without evidence, so the operand is
    // skipped.
    if (!any) continue;
    // An outer negate stays: for a non-negative x, -|x| is -x.
    if (allNonNegative) {
      op->flags &= ~kOperandAbs;
      changed = true;
    } else if (allNegative && (op->flags & kOperandNegate) != 0) {
      // -|x| of a negative x is x.
      op->flags &= ~(kOperandAbs | kOperandNegate);
      changed = true;
    }
  }

  // Known constants read from constant registers.
  const uint32_t kind = inst->opInfo->opKind;
  if (!inst->DefIsVnRenameable() && !IsExport(inst) && kind != kKindCmp2 && kind != kKindCmp1D) return changed;
  const uint32_t opcode = inst->opInfo->opcode;
  const O::Op op = static_cast<O::Op>(opcode);
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* o = inst->GetOperand(i);
    if (o == nullptr) continue;
    // Which channels must agree depends on how the operation reads its inputs, hence one test for
    // each class. For special operations and ring exports no shared value is sought, and only the
    // per-channel lookup below can find constants.
    uint32_t shared = kNoNumber;
    if (opcode == static_cast<uint32_t>(O::IrLit)) {
      shared = ArgSpecialAllSameKnownValue(i);
    } else if (IsSpecialOp(opcode) || opcode == static_cast<uint32_t>(O::IrExportRing)) {
      shared = kNoNumber;
    } else if (OpTables::CrossChannel(op, compiler)) {
      shared = ArgCrossChannelAllSameKnownValue(i);
    } else if (OpTables::IsScalarOp(op, compiler)) {
      shared = ArgScalarAllSameKnownValue(i);
    } else {
      shared = ArgAllSameKnownValue(i);
    }

    IRInst* d = Definition(i);
    bool allowed = (d != nullptr && d->DefIsVnRenameable()) || compiler->target->EncodedConstantsAreFree();
    if (IsExport(inst)) allowed = allowed && compiler->target->ExportsCanUseConstantSources();
    allowed = allowed && o->regType != static_cast<uint32_t>(O::kRegENC);
    if (allowed) {
      const RequiredChannels required = Required(i);
      NumberRep values[4];
      SwizzleOrMaskInfo want;
      bool every = true;
      bool any = false;
      for (int c = 0; c < 4; ++c) {
        // kNoNumber marks a channel whose content does not matter to the constant lookup.
        values[c].u = kNoNumber;
        want.Set(c, kAnyChannel);
        if (required[c] == 0) continue;
        any = true;
        want.Set(c, c);
        uint32_t bits = 0;
        if (KnownAt(this, i, c, &bits)) {
          values[c].u = bits;
        } else if (shared != kNoNumber) {
          // A required channel without a known number of its own takes the value shared by the
          // others.
          values[c].u = shared;
        } else {
          every = false;
        }
      }
      if (any && (shared != kNoNumber || every)) {
        SwizzleOrMaskInfo swizzle = want;
        bool negate = false;
        IRInst* found = compiler->target->GetConstant(compiler->currentCfg, values, swizzle);
        if (found == nullptr) {
          NumberRep flipped[4];
          // Looks for the constant with its sign flipped, to be read through a negate: -0.5 can be
          // read as the negation of a stored 0.5. Channels marked kNoNumber must stay so, because
          // flipping them would turn the marker into a value.
          for (int c = 0; c < 4; ++c) flipped[c].u = values[c].u == kNoNumber ? kNoNumber : values[c].u ^ kSign;
          swizzle = want;
          negate = true;
          found = compiler->target->GetConstant(compiler->currentCfg, flipped, swizzle);
        }
        // An operand already in the register type that was found is left alone, so repeated runs
        // do not report the same change again.
        if (found != nullptr && found->operands[0].regType != o->regType &&
            compiler->target->IsLegalInput(inst, i, found, false, negate, compiler)) {
          // The constant's register needs a value on its name stack before this operand starts
          // reading it.
          EnsureConstantValue(found, compiler, false);
          o->reg = found->operands[0].reg;
          o->regNum = found->operands[0].regNum;
          o->regType = found->operands[0].regType;
          o->parm = nullptr;
          if (o->reg != nullptr && o->reg->uses != nullptr) o->reg->BumpUses(i, inst);
          o->swizzle = swizzle;
          // The values looked up already include the old modifiers, so those are replaced: negate
          // is set only for a sign-flipped match and the absolute value is cleared.
          o->CopyFlag(kOperandNegate, negate);
          o->CopyFlag(kOperandAbs, false);
          SetDefinition(this, i, found);
          for (int c = 0; c < 4; ++c) {
            if (!Written(inst, c)) knownNumbers[c] = nullptr;
          }
          changed = true;
        }
      }
    }

    // The modifiers of a known operand, judged on the value before them. The
    // shared number is the one after them, so |(c, -c)| shares c: the
    // modifiers are judged only when every channel read holds one value
    // before them too.
    if (shared == kNoNumber || phi) continue;
    const RequiredChannels required = Required(i);
    // Fetched again because the operand may have just been redirected to a constant register.
    ValueData* held = Held(this, i);
    int32_t vn = kVnNone;
    bool oneValue = held != nullptr;
    for (int c = 0; c < 4 && oneValue; ++c) {
      if (required[c] == 0) continue;
      const int s = SourceChannel(o, c);
      const int32_t here = s >= 0 ? held->result.vn[s] : kVnNone;
      if (vn == kVnNone) vn = here;
      oneValue = here != kVnNone && here == vn;
    }
    if (!oneValue) continue;
    KnownNumber* k = vn < 0 ? compiler->FindKnownVN(vn) : nullptr;
    if (k == nullptr) continue;
    const uint32_t bits = k->value.u;
    const uint32_t before = o->flags;
    if (bits == 0) {
      o->flags &= ~kOperandAbs;
      // Under IEEE rules -0.0 and 0.0 are distinct, so the negate of a zero can go only when those
      // rules are off.
      if (!compiler->DoIEEEFloatMath()) o->flags &= ~kOperandNegate;
    } else if (static_cast<int32_t>(bits) > 0) {
      o->flags &= ~kOperandAbs;
    } else if ((o->flags & kOperandAbs) != 0) {
      // |c| of a negative c is -c.
      o->flags &= ~kOperandAbs;
      // Toggling covers both forms: for c = -2, |c| becomes -c, which is 2, and -|c| loses its
      // negate and reads c, which is -2.
      o->flags ^= kOperandNegate;
    }
    changed = changed || o->flags != before;
  }
  return changed;
}
