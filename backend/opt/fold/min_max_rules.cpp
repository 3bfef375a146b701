// Maximum and minimum decided without the operands' values: by what value
// numbering knows of their signs, by equal operands, and by an operand and
// its negation (whose maximum is the absolute value).
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

constexpr uint32_t kSignZero = 3;



bool SameInWritten(CurrentValue* cv) {
  if (!AnyWritten(cv->inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(cv->inst, c) && !cv->PairIsSameValue(c, 1, 2)) return false;
  }
  return true;
}

// The operand the signs decide for in every written channel, 1 when no
// channel decides; 0 when a channel cannot be decided or channels disagree.
int DecidedBySigns(CurrentValue* cv, const uint32_t (*table)[kSignCodes]) {
  int wanted = 0;
  for (int c = 0; c < 4; ++c) {
    if (!Written(cv->inst, c)) continue;
    if (cv->OperandValueNumber(1, c) == kVnNone || cv->OperandValueNumber(2, c) == kVnNone) return 0;
    const uint32_t a = SignIndex(OperandSign(cv, 1, c));
    const uint32_t b = SignIndex(OperandSign(cv, 2, c));
    if (a == kSignZero && b == kSignZero) continue;
    const int w = static_cast<int>(table[a][b]);
    if (w == 0) return 0;
    if (wanted != 0 && w != wanted) return 0;
    wanted = w;
  }
  return wanted != 0 ? wanted : 1;
}

bool MoveByTable(CurrentValue* cv, const uint32_t (*table)[kSignCodes]) {
  const int k = DecidedBySigns(cv, table);
  if (k == 0) return false;
  cv->ConvertToMov(k);
  cv->UpdateRHS();
  return true;
}

// The known number of x or -x to record for channel c (max: the one without
// the sign bit; min: the one below 1 as a signed pattern).
bool RecordXmX(CurrentValue* cv, int c, bool isMax) {
  if (IsPhiOp(cv->inst) || !OppositeNegates(cv) || !cv->PairIsSameValue(c, 1, 2)) return false;
  uint32_t a = 0;
  if (!KnownAt(cv, 1, c, &a)) return false;
  if (cv->inst->clamp || cv->inst->resultShift != 0) return true;
  int pick;
  if (isMax) {
    pick = (a & kSign) != 0 ? 2 : 1;
  } else {
    pick = static_cast<int32_t>(a) < 1 ? 1 : 2;
  }
  RecordOperandChannel(cv, pick, c);
  return true;
}

}  // namespace

bool CurrentValue::MaxToMov() { return MoveByTable(this, EvalOp_NumberSign_MAX); }
bool CurrentValue::MinToMov() { return MoveByTable(this, EvalOp_NumberSign_MIN); }

bool CurrentValue::MinMaxXXToMov() {
  if (Modifiers(this, 1) != Modifiers(this, 2) || !SameInWritten(this)) return false;
  ConvertToMov(1);
  UpdateRHS();
  return true;
}

bool CurrentValue::MaxMinXmXToMov(bool isMax) {
  if (IsPhiOp(inst) || !OppositeNegates(this) || !SameInWritten(this)) return false;
  // Operand 1 known everywhere with one sign bit: x or -x as it stands.
  bool known = true;
  bool any = false;
  uint32_t sign = 0;
  for (int c = 0; c < 4 && known; ++c) {
    if (!Written(inst, c)) continue;
    uint32_t bits = 0;
    known = KnownAt(this, 1, c, &bits) && (!any || (bits & kSign) == sign);
    sign = bits & kSign;
    any = true;
  }
  if (known && any) {
    const bool toggle = isMax ? sign != 0 : sign == 0;
    ConvertToMov(1);
    if (toggle) ToggleSourceNegate(inst);
    UpdateRHS();
    return true;
  }
  if (!compiler->target->SupportArgModAbs()) return false;
  ConvertToMov(1);
  IRInst::Operand* o = inst->GetOperand(1);
  o->flags |= kOperandAbs;
  o->CopyFlag(kOperandNegate, !isMax);
  UpdateRHS();
  return true;
}

bool CurrentValue::MaxXmXToMov() { return MaxMinXmXToMov(true); }
bool CurrentValue::MinXmXToMov() { return MaxMinXmXToMov(false); }

bool CurrentValue::MinMaxXXToMovS(int c) {
  if (Modifiers(this, 1) != Modifiers(this, 2) || !PairIsSameValue(c, 1, 2)) return false;
  return ChannelIsOperand(this, 1, c);
}

bool CurrentValue::MaxXmXToMovS(int c) { return RecordXmX(this, c, true); }
bool CurrentValue::MinXmXToMovS(int c) { return RecordXmX(this, c, false); }
bool CurrentValue::MaxMinXmXToMovS(bool) { return false; }
