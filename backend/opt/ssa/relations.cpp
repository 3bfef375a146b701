// Relations between unknown values, recorded in the channels' unknown
// numbers while an instruction is numbered: a value is another plus a
// constant (offset), times a constant (factor), times a power of two
// (multiple), its negation or its reciprocal. The folding rules combine
// chains of offsets and factors on one base value and ask the predicates for
// pairs of a value and its inverse.
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/channel_trace.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
// 2^shift as float bits, for shift codes -3 to 3.
constexpr uint32_t kShiftScale[7] = {0x3E000000u, 0x3E800000u, 0x3F000000u, 0x3F800000u,
                                     0x40000000u, 0x40800000u, 0x41000000u};

bool Writes(const IRInst* i, int c) { return i->operands[0].swizzle[c] != 1; }

// The channel's unknown number, made when absent, with this record as its
// source.
UnknownNumber* Channel(CurrentValue* cv, int c, bool alwaysSetSource) {
  UnknownNumber* u = cv->unknownNumbers[c];
  const bool made = u == nullptr;
  if (made) {
    u = cv->compiler->FindOrCreateUnknownVN(c, cv);
    cv->unknownNumbers[c] = u;
  }
  if (made || alwaysSetSource) {
    u->source = cv;
    u->sourceChannel = c;
  }
  return u;
}

// The offset or factor relation of an integer add or multiply.
bool CheckConstantOperand(CurrentValue* cv, bool factor) {
  IRInst* inst = cv->inst;
  bool constantFirst = true;
  bool constantSecond = true;
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    if (!Writes(inst, c)) continue;
    any = true;
    const int32_t a = cv->OperandValueNumber(1, c);
    const int32_t b = cv->OperandValueNumber(2, c);
    constantFirst = constantFirst && a < 0 && b >= 1;
    constantSecond = constantSecond && b < 0 && a >= 1;
  }
  if (!any || (!constantFirst && !constantSecond)) return false;
  const int variable = constantFirst ? 2 : 1;
  const int constant = constantFirst ? 1 : 2;
  cv->variableOperand = variable;
  cv->constantOperand = constant;
  for (int c = 0; c < 4; ++c) {
    if (!Writes(inst, c)) continue;
    UnknownNumber* u = Channel(cv, c, false);
    if (factor) {
      u->factorFlag = 1;
      u->factorConst = cv->OperandValueNumber(constant, c);
    } else {
      u->offsetFlag = 1;
      u->offsetConst = cv->OperandValueNumber(constant, c);
    }
    u->baseValue = cv->OperandValueNumber(variable, c);
    const int k = inst->operands[variable].swizzle[c];
    u->baseChannel = static_cast<uint32_t>(k);
    u->baseInst = TraceChannel(cv->Definition(variable), k).inst;
  }
  return true;
}

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
bool Modified(const IRInst::Operand& op) { return (op.flags & (kOperandNegate | kOperandAbs)) != 0; }

// The channels a one-input relation is recorded for: written and not known.
template <class F>
void ForUnknownChannels(CurrentValue* cv, F&& record) {
  for (int c = 0; c < 4; ++c) {
    if (!Writes(cv->inst, c) || cv->knownNumbers[c] != nullptr) continue;
    record(Channel(cv, c, true), cv->OperandValueNumber(1, c));
  }
}

bool SameRelation(int a, int b, Compiler* compiler, bool multiplicative) {
  if (a < 1 || b < 1) return false;
  const UnknownNumber* ua = compiler->FindUnknownVN(a);
  const UnknownNumber* ub = compiler->FindUnknownVN(b);
  if (ua == nullptr || ub == nullptr) return false;
  if (multiplicative) {
    return (ua->mulInverseFlag != 0 && ua->mulInverseOf == b) || (ub->mulInverseFlag != 0 && ub->mulInverseOf == a);
  }
  return (ua->additiveInverseFlag != 0 && ua->additiveInverseOf == b) ||
         (ub->additiveInverseFlag != 0 && ub->additiveInverseOf == a);
}

}  // namespace

bool CurrentValue::AddCheckIfOffset() { return CheckConstantOperand(this, false); }
bool CurrentValue::MulCheckIfFactor() { return CheckConstantOperand(this, true); }

bool CurrentValue::SubCheckIfOffset() {
  for (int c = 0; c < 4; ++c) {
    if (Writes(inst, c) && OperandValueNumber(2, c) >= 0) return false;
  }
  for (int c = 0; c < 4; ++c) {
    if (!Writes(inst, c)) continue;
    UnknownNumber* u = Channel(this, c, false);
    NumberRep negated = KnownValueOf(OperandValueNumber(2, c));
    negated.u ^= kSignBit;
    u->offsetFlag = 1;
    u->offsetConst = compiler->FindOrCreateKnownVN(negated)->vn;
    u->baseValue = OperandValueNumber(1, c);
  }
  return false;
}

void CurrentValue::MovCheckIfMultiple() {
  if (inst->clamp || inst->resultShift == 0 || inst->resultShift < -3 || inst->resultShift > 3) return;
  if (!IsPhi(inst) && Modified(inst->operands[1])) return;
  const uint32_t multiplier = kShiftScale[inst->resultShift + 3];
  ForUnknownChannels(this, [&](UnknownNumber* u, int32_t of) {
    u->multipleFlag = 1;
    u->multipleBase = of;
    u->multiplier = multiplier;
  });
}

void CurrentValue::MovCheckIfAdditiveInverse() {
  if (inst->clamp || inst->resultShift != 0 || IsPhi(inst)) return;
  const IRInst::Operand& op = inst->operands[1];
  if ((op.flags & kOperandNegate) == 0 || (op.flags & kOperandAbs) != 0) return;
  ForUnknownChannels(this, [&](UnknownNumber* u, int32_t of) {
    u->additiveInverseFlag = 1;
    u->additiveInverseOf = of;
  });
}

void CurrentValue::RcpCheckIfMulInverse() {
  if (inst->clamp || inst->resultShift != 0) return;
  if (!IsPhi(inst) && Modified(inst->operands[1])) return;
  ForUnknownChannels(this, [&](UnknownNumber* u, int32_t of) {
    u->mulInverseFlag = 1;
    u->mulInverseOf = of;
  });
}

bool ValuesCanBeSwapped(int a, int b) { return a != 0 && a == b; }
bool ValuesAreAdditiveInverse(int a, int b, Compiler* compiler) { return SameRelation(a, b, compiler, false); }
bool ValuesAreMulInverse(int a, int b, Compiler* compiler) { return SameRelation(a, b, compiler, true); }
