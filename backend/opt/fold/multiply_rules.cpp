// Float multiplications by zero, by plus or minus one, by a power of two (as
// a result shift) and by a reciprocal; integer low multiplications by one and
// a constant factor distributed over an add of a constant.
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

void MoveOfConstant(CurrentValue* cv, uint32_t bits) {
  NumberRep v[4];
  for (NumberRep& n : v) n.u = bits;
  cv->ConvertToMov(v);
  cv->UpdateRHS();
}

// One and the same known number in every written channel of operand i.
bool SharedKnown(CurrentValue* cv, int i, uint32_t* bits) {
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    if (!Written(cv->inst, c)) continue;
    uint32_t b = 0;
    if (!KnownAt(cv, i, c, &b)) return false;
    if (any && b != *bits) return false;
    *bits = b;
    any = true;
  }
  return any;
}

bool IsNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

// The operand (1 or 2) whose shared known number is a power of two that the
// result shift can absorb; 0 when neither.
int PowerOfTwoFactor(CurrentValue* cv, uint32_t* bits, int* shift) {
  for (int i = 1; i <= 2; ++i) {
    uint32_t b = 0;
    int e = 0;
    if (!SharedKnown(cv, i, &b) || IsNaN(b) || !PowerOfTwoExponent(b, &e)) continue;
    const int s = cv->inst->resultShift + e;
    if (!ShiftIsLegal(cv, s)) continue;
    *bits = b;
    *shift = s;
    return i;
  }
  return 0;
}


}  // namespace

bool CurrentValue::MulZeroToMov() {
  static constexpr uint32_t kZeros[2] = {kPosZero, kNegZero};
  for (int i = 1; i <= 2; ++i) {
    for (uint32_t z : kZeros) {
      if (!AllWrittenAre(this, i, z)) continue;
      // +0.0 whatever the sign of either factor.
      MoveOfConstant(this, kPosZero);
      return true;
    }
  }
  return false;
}

bool CurrentValue::MulZeroToMovS(int c) {
  uint32_t z = 0;
  if (!KnownZeroAt(this, 1, c, &z) && !KnownZeroAt(this, 2, c, &z)) return false;
  if (SplitAllowed(compiler)) {
    SplitScalarFromVector(c);
    MoveOfConstant(this, kPosZero);
    return true;
  }
  // The zero that matched, with its sign.
  RecordConstant(this, c, z);
  return true;
}

bool CurrentValue::MulIdentityToMov() {
  struct Alternative {
    int constant;
    uint32_t bits;
  };
  static constexpr Alternative kOrder[4] = {{1, kOne}, {2, kOne}, {1, kMinusOne}, {2, kMinusOne}};
  for (const Alternative& a : kOrder) {
    if (!AllWrittenAre(this, a.constant, a.bits)) continue;
    ConvertToMov(3 - a.constant);
    if (a.bits == kMinusOne) ToggleSourceNegate(inst);
    UpdateRHS();
    return true;
  }
  return false;
}

bool CurrentValue::MulIdentityToMovS(int c) {
  // Only 1.0 itself (a float comparison that accepts no other pattern).
  int other = 0;
  if (KnownIs(this, 1, c, kOne)) {
    other = 2;
  } else if (KnownIs(this, 2, c, kOne)) {
    other = 1;
  } else {
    return false;
  }
  return ChannelIsOperand(this, other, c);
}

bool CurrentValue::MulNToMovWithShift() {
  uint32_t bits = 0;
  int shift = 0;
  const int k = PowerOfTwoFactor(this, &bits, &shift);
  if (k == 0) return false;
  ConvertToMovWithShift(3 - k, shift);
  // A negative factor negates the kept operand.
  if ((bits & kSign) != 0) ToggleSourceNegate(inst);
  UpdateRHS();
  return true;
}

bool CurrentValue::MulNToMovWithShiftS(int c) {
  if (!SplitAllowed(compiler)) return false;
  for (int k = 1; k <= 2; ++k) {
    uint32_t bits = 0;
    int e = 0;
    if (!KnownAt(this, k, c, &bits) || IsNaN(bits) || !PowerOfTwoExponent(bits, &e)) continue;
    const int shift = inst->resultShift + e;
    if (!ShiftIsLegal(this, shift)) continue;
    SplitScalarFromVector(c);
    CountFold(compiler);
    const int other = 3 - k;
    ConvertToMovWithShift(other, shift);
    if ((bits & kSign) != 0) ToggleSourceNegate(inst);
    UpdateRHS();
    return true;
  }
  return false;
}

bool CurrentValue::MulLoOneToMov() {
  for (int k = 1; k <= 2; ++k) {
    if (!AllWrittenAre(this, k, kIntOne)) continue;
    ConvertToMov(3 - k);
    UpdateRHS();
    return true;
  }
  return false;
}

bool CurrentValue::MulInverseToMov() {
  if (!AnyWritten(inst)) return false;
  if (Modifiers(this, 1) != Modifiers(this, 2)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !PairIsMulInverse(c, 1, 2)) return false;
  }
  MoveOfConstant(this, kOne);
  return true;
}

bool CurrentValue::MulInverseToMovS(int c) {
  if (Modifiers(this, 1) != Modifiers(this, 2) || !PairIsMulInverse(c, 1, 2)) return false;
  RecordConstant(this, c, kOne);
  return true;
}

// u = (B + K2) * K1 becomes u = B * K1 followed by u = u + K1 * K2.
bool CurrentValue::MulFactor() {
  IRInst* reached = nullptr;
  for (int c = 0; c < 4; ++c) {
    if (!Written(inst, c)) continue;
    UnknownNumber* u = unknownNumbers[c];
    if (u == nullptr || u->factorFlag == 0 || u->baseInst == nullptr) return false;
    if (reached == nullptr) reached = u->baseInst;
    else if (u->baseInst != reached) return false;
  }
  if (reached == nullptr) return false;
  const int k = Definition(1) == reached ? 1 : 2;
  IRInst* d = Definition(k);
  if (d == nullptr) return false;
  const uint32_t kind = d->opInfo->opKind;
  // Values that are not computed by an add have no base to distribute over.
  if (kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45) return false;
  ValueData* dv = d->GetValueData(0);
  const IRInst::Operand* opk = inst->GetOperand(k);
  if (dv == nullptr || opk == nullptr) return false;

  IRInst* base = nullptr;
  NumberRep products[4];
  uint32_t baseChannel[4] = {kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel};
  for (int c = 0; c < 4; ++c) {
    products[c].u = 0;
    if (!Written(inst, c)) continue;
    const int s = opk->swizzle[c];
    if (s < 0 || s > 3 || dv->result.offsetFlag[s] == 0 || dv->result.baseChannel[s] > 3) return false;
    IRInst* b = dv->result.baseInst[s];
    if (b == nullptr) return false;
    if (base == nullptr) base = b;
    else if (b != base) return false;
    // Low 32 bits of the product.
    products[c].u = static_cast<uint32_t>(unknownNumbers[c]->factorConst) *
                    static_cast<uint32_t>(dv->result.offsetConst[s]);
    baseChannel[c] = dv->result.baseChannel[s];
  }

  IRInst::Operand* o = inst->GetOperand(k);
  for (int c = 0; c < 4; ++c) o->swizzle.Set(c, static_cast<int>(baseChannel[c]));
  if (VRegInfo* r = base->operands[0].reg) {
    o->reg = r;
    o->regType = static_cast<uint32_t>(r->type);
    o->regNum = r->GetEffectiveName();
  }
  SetDefinition(this, k, base);
  for (int i = 1; i <= 2; ++i) {
    if (IRInst::Operand* op = inst->GetOperand(i)) {
      for (int c = 0; c < 4; ++c) {
        if (!Written(inst, c)) op->swizzle.Set(c, kAnyChannel);
      }
    }
  }
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c)) unknownNumbers[c] = nullptr;
  }
  UpdateRHS();

  // The add of the products, after the instruction, into its destination.
  CFG* cfg = compiler->currentCfg;
  IRInst* add = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrAddInt, compiler);
  VRegInfo* dest = inst->operands[0].reg;
  if (dest != nullptr) add->SetOperandWithVReg(0, dest);
  add->operands[0].regNum = inst->operands[0].regNum;
  add->operands[0].regType = inst->operands[0].regType;
  add->operands[0].swizzle = inst->operands[0].swizzle;
  if (dest != nullptr) add->SetOperandWithVReg(1, dest);
  for (int c = 0; c < 4; ++c) add->GetOperand(1)->swizzle.Set(c, Written(inst, c) ? c : kAnyChannel);
  SetLiteralArg(add, 2, products, true, compiler);
  if ((inst->flags & kInstPartialWrite) != 0 && dest != nullptr) {
    add->AddAnInput(dest, compiler);
    add->flags |= kInstPartialWrite;
  }
  add->block = inst->block;
  add->InsertAfter(inst);
  add->flags |= kInstAlive;
  if (cfg != nullptr) cfg->BuildUsesAndDefs(*add);
  UpdateRHS();
  return true;
}
