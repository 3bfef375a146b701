// Set-on-compare and conditional-select rules: decided from known signs and
// from equal operands; a select between a value and its negation, decided by
// that value's sign, is an absolute value.
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"
#include "backend/opt/ssa/value_data.h"

using namespace rules;

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kSignZeroCode = 3;

struct SetKind {
  O::RelOp rel;   // RelOpNone: no two-operand relation
  bool integer;   // operands compared as 32-bit integers
  bool isUnsigned;
};

SetKind KindOf(uint32_t op) {
  switch (op) {
    case O::IrSetEFloat: case O::IrSetE_Dx10: case O::IrCndEFloat: return {O::RelOpEqual, false, false};
    case O::IrSetGTFloat: case O::IrSetGTDx10: case O::IrCndGTFloat: return {O::RelOpGreater, false, false};
    case O::IrSetGEFloat: case O::IrSetGE_Dx10: case O::IrCndGEFloat: return {O::RelOpGreaterEqual, false, false};
    case O::IrSetNEFloat: case O::IrSetNE_Dx10: return {O::RelOpNotEqual, false, false};
    case O::IrSetEInt: case O::IrCndEInt: return {O::RelOpEqual, true, false};
    case O::IrSetGTInt: case O::IrCndGTInt: return {O::RelOpGreater, true, false};
    case O::IrSetGEInt: case O::IrCndGEInt: return {O::RelOpGreaterEqual, true, false};
    case O::IrSetNEInt: return {O::RelOpNotEqual, true, false};
    case O::IrSetGTUint: return {O::RelOpGreater, true, true};
    case O::IrSetGEUint: return {O::RelOpGreaterEqual, true, true};
    default: return {O::RelOpNone, false, false};
  }
}

bool FloatEncoded(uint32_t op) {
  return op == O::IrSetEFloat || op == O::IrSetGTFloat || op == O::IrSetGEFloat || op == O::IrSetNEFloat;
}

uint32_t Encoded(uint32_t op, bool outcome) {
  if (FloatEncoded(op)) return outcome ? kOne : kPosZero;
  return outcome ? kAllOnes : 0u;
}


// The sign of a known number: the pattern 0 is zero whatever its kind; an
// integer opcode reads its operands as signed 32-bit integers (so
// 0x80000000 is negative, not -0.0), other opcodes ask the operand's kind.
uint32_t KnownSign(CurrentValue* cv, int i, int c, uint32_t bits, bool integer) {
  if (bits == 0) return kSignZeroCode;
  NumberRep n;
  n.u = bits;
  const int type = integer ? kEvalInt : KnownNumberEvalType(cv->inst, i, c, cv->compiler);
  return NumberSignOf(n, type);
}

// The sign of operand i in channel c for a compare: known numbers by kind,
// unknown values from the register's current value, else their record, with
// the modifiers applied. 0 when undecided.
uint32_t CompareSign(CurrentValue* cv, int i, int c, bool integer) {
  const int32_t vn = cv->OperandValueNumber(i, c);
  if (vn == kVnNone) return 0;
  if (vn < 0) {
    const NumberRep n = cv->KnownValueOf(vn);
    return n.u == kNoNumber ? 0 : KnownSign(cv, i, c, n.u, integer);
  }
  uint32_t sign = 0;
  const IRInst::Operand* op = cv->inst->GetOperand(i);
  ValueData* held = cv->OperandCurrentValue(i);
  const int s = op != nullptr ? op->swizzle[c] : kAnyChannel;
  if (held != nullptr && s >= 0 && s < 4) sign = SignIndex(held->result.sign[s]);
  if (sign == 0) return OperandSign(cv, i, c);
  if (IsPhiOp(cv->inst)) return sign;
  const uint32_t flags = Modifiers(cv, i);
  if (flags != 0 && cv->compiler->DoIEEEFloatMath()) return 0;
  if ((flags & kOperandAbs) != 0) sign = ApplyAbsVal_NumberSign[sign];
  if ((flags & kOperandNegate) != 0) sign = ApplyNegate_NumberSign[SignIndex(sign)];
  return sign;
}

bool NotNegative(uint32_t s) { return s == 3 || s == 5 || s == 6; }

// The outcome of the set's relation in channel c by signs: 1 true, 2 false,
// 0 undecided.
uint32_t SetOutcome(CurrentValue* cv, const SetKind& k, int c) {
  const uint32_t a = CompareSign(cv, 1, c, k.integer);
  const uint32_t b = CompareSign(cv, 2, c, k.integer);
  if (a == 0 || b == 0) return 0;
  // An unsigned compare is decided by signs only when neither operand has
  // its top bit set.
  if (k.isUnsigned && (!NotNegative(a) || !NotNegative(b))) return 0;
  return EvalOp_NumberSign_REL[SignIndex(a)][k.rel][SignIndex(b)];
}

bool SameWithIdenticalModifiers(CurrentValue* cv, int i, int j, int c) {
  return Modifiers(cv, i) == Modifiers(cv, j) && cv->PairIsSameValue(c, i, j);
}

uint32_t EvalOn(CurrentValue* cv, uint32_t a, uint32_t b) {
  NumberRep in[4] = {};
  in[1].u = a;
  in[2].u = b;
  NumberRep out;
  out.u = kNoNumber;
  cv->inst->opInfo->EvalBool(out, in, cv->compiler);
  return out.u;
}

O::RelOp SelectRel(uint32_t op) { return KindOf(op).rel; }

// The operand (2 or 3) a select picks in channel c; 0 undecided.
int SelectPick(CurrentValue* cv, int c) {
  const SetKind k = KindOf(cv->inst->opInfo->opcode);
  if (k.rel == O::RelOpNone) return 0;
  const int32_t vn = cv->OperandValueNumber(1, c);
  if (vn == kVnNone) return 0;
  uint32_t sign;
  if (vn < 0) {
    const NumberRep n = cv->KnownValueOf(vn);
    if (n.u == kNoNumber) return 0;
    if (n.u == 0) {
      sign = kSignZeroCode;
    } else {
      const int type = k.integer ? kEvalInt : KnownNumberEvalType(cv->inst, 0, c, cv->compiler);
      sign = NumberSignOf(n, type);
    }
  } else {
    sign = OperandSign(cv, 1, c);
  }
  if (sign == 0) return 0;
  const uint32_t outcome = EvalOp_NumberSign_REL[SignIndex(sign)][SelectRel(cv->inst->opInfo->opcode)][kSignZeroCode];
  return outcome == kPicksA ? 2 : outcome == kPicksB ? 3 : 0;
}

}  // namespace

bool CurrentValue::SetToMov() {
  const SetKind k = KindOf(inst->opInfo->opcode);
  if (k.rel == O::RelOpNone || !AnyWritten(inst)) return false;
  NumberRep results[4];
  for (int c = 0; c < 4; ++c) {
    results[c].u = kNoNumber;
    if (!Written(inst, c)) continue;
    const uint32_t outcome = SetOutcome(this, k, c);
    if (outcome == 0) return false;
    results[c].u = Encoded(inst->opInfo->opcode, outcome == kPicksA);
  }
  if (FindAndReplaceKnownNumber(results) == nullptr) return false;
  UpdateRHS();
  return true;
}

bool CurrentValue::SetXXToMov() {
  if (KindOf(inst->opInfo->opcode).rel == O::RelOpNone || !AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !SameWithIdenticalModifiers(this, 1, 2, c)) return false;
  }
  const uint32_t r = EvalOn(this, 0, 0);
  if (r == kNoNumber) return false;
  NumberRep v[4];
  for (NumberRep& n : v) n.u = r;
  ConvertToMov(v);
  UpdateRHS();
  return true;
}

bool CurrentValue::SetToMovS(int c) {
  if (KindOf(inst->opInfo->opcode).rel == O::RelOpNone) return false;
  uint32_t a = 0, b = 0;
  if (!KnownAt(this, 1, c, &a) || !KnownAt(this, 2, c, &b)) return false;
  const uint32_t r = EvalOn(this, a, b);
  if (r == kNoNumber) return false;
  RecordConstant(this, c, r);
  return true;
}

bool CurrentValue::SetXXToMovS(int c) {
  if (KindOf(inst->opInfo->opcode).rel == O::RelOpNone || !SameWithIdenticalModifiers(this, 1, 2, c)) return false;
  const uint32_t r = EvalOn(this, 0, 0);
  if (r == kNoNumber) return false;
  RecordConstant(this, c, r);
  return true;
}

bool CurrentValue::CndToMov(int channel) {
  if (channel < 0) {
    int pick = 0;
    bool any = false;
    for (int c = 0; c < 4; ++c) {
      if (!Written(inst, c)) continue;
      const int p = SelectPick(this, c);
      if (p == 0 || (any && p != pick)) return false;
      pick = p;
      any = true;
    }
    if (!any) return false;
    ConvertToMov(pick);
    UpdateRHS();
    return true;
  }
  if (channel > 3) return false;
  const int pick = SelectPick(this, channel);
  if (pick == 0) return false;
  if (SplitAllowed(compiler)) {
    SplitScalarFromVector(channel);
    ConvertToMov(pick);
    UpdateRHS();
    return true;
  }
  if (RecordingBlocked(this, pick)) return true;
  const int32_t vn = OperandValueNumber(pick, channel);
  if (vn < 0) {
    knownNumbers[channel] = compiler->FindKnownVN(vn);
  } else if (vn > 0) {
    unknownNumbers[channel] = compiler->FindUnknownVN(vn);
  }
  return true;
}

bool CurrentValue::CndXXToMov() {
  if (!AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !SameWithIdenticalModifiers(this, 2, 3, c)) return false;
  }
  ConvertToMov(2);
  UpdateRHS();
  return true;
}

bool CurrentValue::CndXXToMovS(int c) {
  if (!SameWithIdenticalModifiers(this, 2, 3, c)) return false;
  return RecordOperandWithChecks(this, 3, c);
}

bool CurrentValue::CndXXXToMovWithAbs() {
  const uint32_t op = inst->opInfo->opcode;
  if (op != O::IrCndGEFloat && op != O::IrCndGTFloat && op != O::IrCndGEInt && op != O::IrCndGTInt) return false;
  if (!compiler->target->SupportArgModAbs() || IsPhiOp(inst) || !AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && (!PairIsSameValue(c, 2, 3) || !PairIsSameValue(c, 1, 3))) return false;
  }
  bool neg[3];
  for (int k = 1; k <= 3; ++k) {
    const IRInst::Operand* o = inst->GetOperand(k);
    if (o == nullptr || (o->flags & kOperandAbs) != 0) return false;
    neg[k - 1] = (o->flags & kOperandNegate) != 0;
  }
  bool negateAfter;
  if (!neg[0] && !neg[1] && neg[2]) {
    negateAfter = false;
  } else if (neg[0] && neg[1] && !neg[2]) {
    negateAfter = false;
  } else if (neg[0] && !neg[1] && neg[2]) {
    negateAfter = true;
  } else {
    return false;
  }
  ConvertToMov(2);
  IRInst::Operand* o = inst->GetOperand(1);
  o->flags |= kOperandAbs;
  o->CopyFlag(kOperandNegate, negateAfter);
  UpdateRHS();
  return true;
}
