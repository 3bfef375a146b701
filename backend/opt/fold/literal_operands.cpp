// A folded instruction becomes a move of a constant that already sits in a
// literal definition (as it stands or negated) or in one constant register
// channel, or, where the target lets numbers be made, of a new literal.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/ssa_hooks.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/target/hw_limits.h"

// Tries the cheapest sources in turn: an existing constant holding the values, one holding their
// negations, then a single value shared by all written channels. Returns the resulting move, or
// null when none applies and the instruction stays as it is.
IRInst* CurrentValue::FindAndReplaceKnownNumber(NumberRep* values) {
  if (const auto hook = ActiveSsaPassHooks().findAndReplaceKnownNumber; hook != nullptr) return hook(this, values);
  CFG* cfg = compiler->currentCfg;
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  SwizzleOrMaskInfo want;
  for (int c = 0; c < 4; ++c) want.Set(c, mask[c] == 1 ? kAnyChannel : c);

  SwizzleOrMaskInfo swizzle = want;
  if (IRInst* d = compiler->target->GetConstant(cfg, values, swizzle); d != nullptr) {
    return ConvertToMov(d, swizzle, false);
  }
  NumberRep negated[4];
  for (int c = 0; c < 4; ++c) {
    // Flipping the sign bit turns 1.0 (0x3F800000) into -1.0 (0xBF800000), and the move's negation
    // turns it back. Unwritten channels get the no-number marker.
    negated[c].u = mask[c] == 1 ? kNoNumber : values[c].u ^ 0x80000000u;
  }
  // The first search may have altered the swizzle, so the second starts again from the wanted one.
  swizzle = want;
  if (IRInst* d = compiler->target->GetConstant(cfg, negated, swizzle); d != nullptr) {
    return ConvertToMov(d, swizzle, true);
  }

  // One value in every written channel, held by a constant register channel.
  KnownNumber* k = nullptr;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1) continue;
    KnownNumber* kc = compiler->FindOrCreateKnownVN(values[c]);
    // The comparison is on bits, so 0.0 and -0.0 count as different values.
    if (k != nullptr && kc->value.u != k->value.u) return nullptr;
    k = kc;
  }
  if (k == nullptr || k->sourceKind == 0) return nullptr;

  // A derived number is reached by moving its origin value and applying modifiers. With origin 2.0
  // and only bit 1 set, the move reads 2.0 negated and yields -2.0; bit 2 adds the recorded result
  // shift.
  if (k->derivation != 0) {
    NumberRep base;
    base.u = k->originValue;
    KnownNumber* b = compiler->FindOrCreateKnownVN(base);
    IRInst* r;
    if ((b->sourceKind & 1) != 0) {
      NumberRep all[4] = {base, base, base, base};
      r = ConvertToMov(all);
    } else {
      r = ConvertToMov(b);
    }
    if ((k->derivation & 1) != 0) r->GetOperand(1)->flags |= kOperandNegate;
    if ((k->derivation & 2) != 0) r->resultShift = static_cast<int32_t>(k->shiftCode);
    return r;
  }
  if ((k->sourceKind & 1) != 0) {
    NumberRep all[4] = {k->value, k->value, k->value, k->value};
    return ConvertToMov(all);
  }
  return ConvertToMov(k);
}

IRInst* SetLiteralArg(CurrentValue* cv, int i, const NumberRep* values, bool integer) {
  return SetLiteralArg(cv->inst, i, values, integer, cv->compiler);
}

IRInst* SetLiteralArg(IRInst* inst, int i, const NumberRep* values, bool integer, Compiler* c) {
  IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return nullptr;
  CFG* cfg = c->currentCfg;
  // The values are given in channel order, so the operand has to read them straight through.
  op->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  if (integer) {
    inst->SetConstArg(cfg, i, values[0].i, values[1].i, values[2].i, values[3].i);
  } else {
    inst->SetConstArg(cfg, i, values[0].f, values[1].f, values[2].f, values[3].f);
  }
  VRegInfo* lit = inst->GetOperand(i)->reg;
  IRInst* l = lit != nullptr && lit->defs != nullptr && lit->defs->Count() > 0 ? (*lit->defs)[0] : nullptr;
  // By this point the operand has already been changed, so a null result does not mean it was left
  // untouched.
  if (l == nullptr) return nullptr;
  EnsureConstantValue(l, c, true);
  // The operand is pointed at the register the literal's definition writes, keeping its register,
  // type and number in agreement.
  if (VRegInfo* dreg = l->operands[0].reg) {
    IRInst::Operand* o = inst->GetOperand(i);
    o->reg = dreg;
    o->regType = static_cast<uint32_t>(dreg->type);
    o->regNum = dreg->GetEffectiveName();
  }
  return l;
}
