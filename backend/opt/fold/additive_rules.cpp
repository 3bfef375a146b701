// Identities of additions, bitwise or and exclusive or, and shifts: adding a
// zero, adding a value to its negation, doubling as a result shift, or-ing
// or shifting by zero, and folding an integer add of a constant into the add
// that made its other operand.
#include "backend/ir/vreg_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {



bool IdenticalModifiers(CurrentValue* cv) { return Modifiers(cv, 1) == Modifiers(cv, 2); }

bool SameValueInWritten(CurrentValue* cv) {
  if (!AnyWritten(cv->inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(cv->inst, c) && !cv->PairIsSameValue(c, 1, 2)) return false;
  }
  return true;
}

// The other operand of a zero pattern, tried as operand 1 +0.0, operand 1
// -0.0, operand 2 +0.0, operand 2 -0.0; 0 when none holds everywhere.
int OtherOfZero(CurrentValue* cv, const uint32_t* zeros, int count) {
  for (int zeroAt = 1; zeroAt <= 2; ++zeroAt) {
    for (int z = 0; z < count; ++z) {
      if (AllWrittenAre(cv, zeroAt, zeros[z])) return 3 - zeroAt;
    }
  }
  return 0;
}

void MoveOfZero(CurrentValue* cv) {
  NumberRep zeros[4];
  for (NumberRep& n : zeros) n.u = kPosZero;
  cv->ConvertToMov(zeros);
  cv->UpdateRHS();
}

}  // namespace

bool CurrentValue::AddIdentityToMov() {
  static constexpr uint32_t kZeros[2] = {kPosZero, kNegZero};
  const int other = OtherOfZero(this, kZeros, 2);
  if (other == 0) return false;
  ConvertToMov(other);
  UpdateRHS();
  return true;
}

bool CurrentValue::AddIdentityToMovS(int c) {
  uint32_t z = 0;
  int other = 0;
  if (KnownZeroAt(this, 1, c, &z)) {
    other = 2;
  } else if (KnownZeroAt(this, 2, c, &z)) {
    other = 1;
  } else {
    return false;
  }
  return ChannelIsOperand(this, other, c);
}

bool CurrentValue::AddInverseToMov() {
  if (IsPhiOp(inst) || !OppositeNegates(this) || !SameValueInWritten(this)) return false;
  MoveOfZero(this);
  return true;
}

bool CurrentValue::AddInverseToMovS(int c) {
  if (IsPhiOp(inst) || !OppositeNegates(this) || !PairIsSameValue(c, 1, 2)) return false;
  if (SplitAllowed(compiler)) {
    SplitScalarFromVector(c);
    MoveOfZero(this);
    return true;
  }
  RecordConstant(this, c, kPosZero);
  return true;
}

bool CurrentValue::AddXPlusXToMovWithShift() {
  if (!IdenticalModifiers(this) || !SameValueInWritten(this)) return false;
  const int shift = inst->resultShift + 1;
  if (!ShiftIsLegal(this, shift)) return false;
  ConvertToMovWithShift(2, shift);
  UpdateRHS();
  return true;
}

bool CurrentValue::AddXPlusXToMovWithShiftS(int c) {
  if (!SplitAllowed(compiler) || !IdenticalModifiers(this) || !PairIsSameValue(c, 1, 2)) return false;
  const int shift = inst->resultShift + 1;
  if (!ShiftIsLegal(this, shift)) return false;
  SplitScalarFromVector(c);
  ConvertToMovWithShift(2, shift);
  UpdateRHS();
  return true;
}

bool CurrentValue::OrZeroToMov() {
  // A scalar register may be read and written by one instruction on
  // purpose: it stays.
  if (inst->operands[0].regType == static_cast<uint32_t>(O::kRegSR)) return false;
  static constexpr uint32_t kZero[1] = {kPosZero};
  const int other = OtherOfZero(this, kZero, 1);
  if (other == 0) return false;
  ConvertToMov(other);
  UpdateRHS();
  return true;
}

bool CurrentValue::ShiftZeroToMov() {
  if (!AllWrittenAre(this, 2, kPosZero)) return false;
  ConvertToMov(1);
  UpdateRHS();
  return true;
}

// (B + K2) + K1 becomes B + (K1 + K2). The offset relations were recorded by
// AddCheckIfOffset: per written channel the constant K1 and the instruction
// reached from the unknown operand; the unknown operand's definition records
// per channel its own base and constant K2.
bool CurrentValue::AddOffset() {
  const int k = variableOperand;
  const int j = constantOperand;
  if (k < 1 || k > 2 || j < 1 || j > 2 || k == j) return false;
  IRInst* d = Definition(k);
  ValueData* dv = d != nullptr ? d->GetValueData(0) : nullptr;
  const IRInst::Operand* opk = inst->GetOperand(k);
  if (dv == nullptr || opk == nullptr) return false;

  IRInst* reached = nullptr;
  IRInst* base = nullptr;
  NumberRep sums[4];
  uint32_t baseChannel[4] = {kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel};
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    sums[c].u = 0;
    if (!Written(inst, c)) continue;
    UnknownNumber* u = unknownNumbers[c];
    if (u == nullptr || u->offsetFlag == 0) return false;
    if (reached == nullptr) reached = u->baseInst;
    else if (u->baseInst != reached) return false;
    const int s = opk->swizzle[c];
    if (s < 0 || s > 3) return false;
    if (dv->result.offsetFlag[s] == 0 || dv->result.baseChannel[s] > 3) return false;
    IRInst* b = dv->result.baseInst[s];
    if (b == nullptr) return false;
    if (base == nullptr) base = b;
    else if (b != base) return false;
    // Wrapping 32-bit sum.
    sums[c].u = static_cast<uint32_t>(u->offsetConst) + static_cast<uint32_t>(dv->result.offsetConst[s]);
    baseChannel[c] = dv->result.baseChannel[s];
    any = true;
  }
  if (!any || base == nullptr) return false;

  IRInst::Operand* o = inst->GetOperand(k);
  for (int c = 0; c < 4; ++c) o->swizzle.Set(c, static_cast<int>(baseChannel[c]));
  if (VRegInfo* r = base->operands[0].reg) {
    o->reg = r;
    o->regType = static_cast<uint32_t>(r->type);
    o->regNum = r->GetEffectiveName();
  }
  SetDefinition(this, k, base);
  SetDefinition(this, j, SetLiteralArg(this, j, sums, true));
  // Unwritten channels read any channel of every source.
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
  return true;
}
