// The sign and bound of each channel of an operation, derived from its
// opcode, its inputs' codes and its output modifiers while the operation is
// numbered.
#include <cstring>

#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/number_sign.h"
#include "backend/opt/ssa/value_numbers.h"

namespace O = OpTables;

namespace {

// A negative operation input count becomes 0, so callers can size arrays and bound loops with the
// result directly.
int KeyInputs(const IRInst* inst) {
  int k = OperationInputCount(inst);
  return k < 0 ? 0 : k;
}

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }

// A missing operand answers false, so callers need no null check of their own.
bool OperandFlag(const IRInst* inst, int i, uint32_t flag) {
  const IRInst::Operand* op = inst->GetOperand(i);
  return op != nullptr && (op->flags & flag) != 0;
}

// The sign of a reciprocal (or reciprocal square root) of a value of sign s:
// 1 / +-0 is +-infinity and the square root of a negative value is NaN, so only
// strict signs carry over.
uint32_t ReciprocalSign(uint32_t s, bool squareRoot) {
  // For example 1 / -2 is -0.5, so a strictly negative input stays negative, while an input that
  // may be zero can give an infinity of either sign and proves nothing.
  if (s == kSignPositive) return s;
  if (!squareRoot && (s == kSignNegative || s == kSignNonZero)) return s;
  return kSignUnknown;
}

// What derives a channel's code from its inputs' codes.
enum class Rule { kNone, kAdd, kMul, kMulAdd, kMax, kMin, kSelect, kCopy, kRecip, kRecipSqrt };

// Opcodes that map to kNone are not an error: CheckIfSigned and CheckIfBounded then keep the code
// already in the channel's record.
Rule RuleOf(uint32_t op) {
  switch (op) {
    case O::IrAddFloat: return Rule::kAdd;
    case O::IrMulFloat: return Rule::kMul;
    case O::IrMulAddFloat: return Rule::kMulAdd;
    case O::IrMaxFloat: return Rule::kMax;
    case O::IrMinFloat: return Rule::kMin;
    case O::IrCndEFloat:
    case O::IrCndGEFloat:
    case O::IrCndGTFloat:
    case O::IrCndEInt:
    case O::IrCndGTInt:
    case O::IrCndGEInt: return Rule::kSelect;
    case O::IrMovFloat: return Rule::kCopy;
    case O::IrRecipClamp:
    case O::IrRecipFF:
    case O::IrRecipIEEE: return Rule::kRecip;
    case O::IrRecipSqrtClamp:
    case O::IrRecipSqrtFF:
    case O::IrRecipSqrtIEEE: return Rule::kRecipSqrt;
    default: return Rule::kNone;
  }
}

// The codes of the k inputs of channel c, in a scratch array of k + 1 entries.
template <class Classify, class Modify>
uint32_t* InputCodes(CurrentValue* cv, int c, int k, Classify classify, Modify modify) {
  Arena* s = cv->compiler->MakeAp(Compiler::kScratchArena);
  // Entry 0 stays unused so that codes[i] matches input i, counted from 1. The extra entry also
  // keeps the allocation non-empty when k is 0.
  uint32_t* codes = static_cast<uint32_t*>(s->Calloc(static_cast<size_t>(k) + 1, sizeof(uint32_t)));
  const bool phi = IsPhi(cv->inst);
  for (int i = 1; i <= k; ++i) {
    const int32_t v = cv->KeyNumber(i, c);
    // Negative numbers name constants, whose code comes from the bits themselves; a number with no
    // KnownNumber record gives code 0. The others, zero included, go to modify, which has to apply
    // the operand's modifiers itself.
    if (v < 0) {
      // A constant's number already carries the operand's modifiers.
      KnownNumber* known = cv->compiler->FindKnownVN(v);
      codes[i] = known != nullptr ? classify(known->value, i) : 0u;
      continue;
    }
    codes[i] = modify(v, i, phi);
  }
  return codes;
}

void GiveBack(CurrentValue* cv, uint32_t* codes) { cv->compiler->MakeAp(Compiler::kScratchArena)->Free(codes); }

}  // namespace

UnknownNumber* CurrentValue::ChannelUnknown(int c) {
  // The record is made on first use and then cached, so asking may consume a new value number.
  // FindOrCreateUnknownVN can also hand back the record of an equal earlier operation, in which
  // case a sign or bound written through it is seen by both.
  if (unknownNumbers[c] == nullptr) unknownNumbers[c] = compiler->FindOrCreateUnknownVN(c, this);
  return unknownNumbers[c];
}

// ------------------------------------------------------- from the opcode

void CurrentValue::FindProperties() {
  switch (inst->opInfo->opcode) {
    case O::IrFractFloat:
    case O::IrSetEFloat:
    case O::IrSetGTFloat:
    case O::IrSetGEFloat:
    case O::IrSetNEFloat:
      OpIsPositiveOrZero();
      // These opcodes give values from 0 to 1, but a positive result shift scales them afterwards:
      // a set result of 1.0 doubled is 2.0, outside the unit range. The sign is unaffected, so it
      // is recorded regardless.
      if (inst->resultShift <= 0) OpIsBounded();
      break;
    case O::IrDot3:
      Dp3CheckIfSigned();
      break;
    case O::IrDot4:
      Dp4CheckIfSigned();
      break;
    default:
      break;
  }
}

void CurrentValue::OpIsPositiveOrZero() {
  for (int c = 0; c < 4; ++c) {
    // A channel with a known number is skipped because its code is read from the constant, and
    // asking for an unknown record would give it a second identity.
    if (inst->ChannelIsWritten(c) && knownNumbers[c] == nullptr) ChannelUnknown(c)->sign = kSignNonNegative;
  }
}

void CurrentValue::OpIsBounded() {
  for (int c = 0; c < 4; ++c) {
    if (inst->ChannelIsWritten(c) && knownNumbers[c] == nullptr) ChannelUnknown(c)->bound = kBoundUnit;
  }
}

namespace {

// v . v over the first n channels is never negative: one value, shared by all
// four channels.
void DotWithItself(CurrentValue* cv, int n) {
  // The first written channel supplies the shared record; with no channel written, channel 0
  // stands in.
  int c = 0;
  while (c < 4 && !cv->inst->ChannelIsWritten(c)) ++c;
  if (c == 4) c = 0;
  if (cv->knownNumbers[c] != nullptr) return;
  const IRInst::Operand* a = cv->inst->GetOperand(1);
  const IRInst::Operand* b = cv->inst->GetOperand(2);
  if (a == nullptr || b == nullptr) return;
  // Equal value numbers are not enough: v . -v has the same numbers in both operands but is never
  // positive. Both operands must carry the same negate and absolute-value flags.
  if ((a->flags & (kOperandNegate | kOperandAbs)) != (b->flags & (kOperandNegate | kOperandAbs))) return;
  for (int ch = 0; ch < n; ++ch) {
    if (!cv->PairIsSameValue(ch, 1, 2)) return;
  }
  // The record is asked for only after every test has passed, so a dot product that fails one
  // takes no value number here.
  UnknownNumber* u = cv->ChannelUnknown(c);
  for (int ch = 0; ch < 4; ++ch) cv->unknownNumbers[ch] = u;
  u->sign = kSignNonNegative;
}

}  // namespace

void CurrentValue::Dp3CheckIfSigned() { DotWithItself(this, 3); }
void CurrentValue::Dp4CheckIfSigned() { DotWithItself(this, 4); }

// ------------------------------------------------------- from the inputs

void CurrentValue::CheckIfSigned(int c) {
  if (knownNumbers[c] != nullptr) return;
  const int k = KeyInputs(inst);
  uint32_t* s = InputCodes(
      this, c, k,
      [&](NumberRep bits, int i) { return ConvertNumberToNumberSign(bits, inst, i, c, compiler); },
      [&](int32_t v, int i, bool phi) {
        uint32_t code = v > 0 ? GetNumberSign(v) : 0u;
        if (!phi) {
          // The absolute value comes before the negation, as in -|x|: for x = -3 that is 3 and
          // then -3. The other order would lose the minus sign. Phi inputs skip both steps.
          if (OperandFlag(inst, i, kOperandAbs)) code = ApplyAbsVal_NumberSign[SignIndex(code)];
          if (OperandFlag(inst, i, kOperandNegate)) code = ApplyNegate_NumberSign[SignIndex(code)];
        }
        return code;
      });
  // An input the operation lacks reads as code 0 instead of running past the array.
  auto at = [&](int i) { return i <= k ? SignIndex(s[i]) : 0u; };
  UnknownNumber* u = ChannelUnknown(c);
  // An opcode without a rule of its own keeps what its opcode alone told
  // (fractions, sets and dot products of a vector with itself).
  uint32_t r = SignIndex(u->sign);
  switch (RuleOf(inst->opInfo->opcode)) {
    case Rule::kAdd: r = AddOp_NumberSign[at(1)][at(2)]; break;
    case Rule::kMul: r = MulOp_NumberSign[at(1)][at(2)]; break;
    // The product's code serves as the row of the add table, so a * b + c is judged as a
    // multiplication followed by an addition.
    case Rule::kMulAdd: r = AddOp_NumberSign[MulOp_NumberSign[at(1)][at(2)]][at(3)]; break;
    case Rule::kMax: r = MaxOp_NumberSign[at(1)][at(2)]; break;
    case Rule::kMin: r = MinOp_NumberSign[at(1)][at(2)]; break;
    // Input 1 is only the condition. The result is input 2 or input 3, so its code must hold for
    // both.
    case Rule::kSelect: r = CndOp_NumberSign[at(2)][at(3)]; break;
    case Rule::kCopy: r = at(1); break;
    case Rule::kRecip: r = ReciprocalSign(at(1), false); break;
    case Rule::kRecipSqrt: r = ReciprocalSign(at(1), true); break;
    case Rule::kNone: break;
  }
  // The clamp acts on the finished result, so its table is applied after the opcode's rule.
  if (inst->clamp) r = ApplyClamp_NumberSign[SignIndex(r)];
  u->sign = r;
  GiveBack(this, s);
}

// clampChanged may be null. Its entry for c is written only when the instruction clamps and the
// channel has no known number, so a caller must set the entries beforehand.
void CurrentValue::CheckIfBounded(int c, bool* clampChanged) {
  if (knownNumbers[c] != nullptr) return;
  const int k = KeyInputs(inst);
  uint32_t* b = InputCodes(
      this, c, k,
      [&](NumberRep bits, int i) { return ConvertNumberToNumberBound(bits, inst, i, c, compiler); },
      [&](int32_t v, int i, bool phi) {
        if (v == 0) return 0u;
        uint32_t code = GetNumberBound(v);
        if (!phi) {
          if (OperandFlag(inst, i, kOperandAbs)) code = ApplyAbsVal_NumberBound[BoundIndex(code)];
          if (OperandFlag(inst, i, kOperandNegate)) code = ApplyNegate_NumberBound[BoundIndex(code)];
        }
        return code;
      });
  auto at = [&](int i) { return i <= k ? BoundIndex(b[i]) : 0u; };
  UnknownNumber* u = ChannelUnknown(c);
  // This picks up the unit bound that OpIsBounded may have left, which survives when the opcode
  // has no rule below.
  uint32_t r = BoundIndex(u->bound);
  switch (RuleOf(inst->opInfo->opcode)) {
    case Rule::kAdd: r = AddOp_NumberBound[at(1)][at(2)]; break;
    case Rule::kMul: r = MulOp_NumberBound[at(1)][at(2)]; break;
    case Rule::kMax: r = MaxOp_NumberBound[at(1)][at(2)]; break;
    case Rule::kMin: r = MinOp_NumberBound[at(1)][at(2)]; break;
    case Rule::kSelect: r = CndOp_NumberBound[at(2)][at(3)]; break;
    case Rule::kCopy: r = at(1); break;
    // Bounded inputs do not bound these results: 1 * 1 + 1 is 2, and 1 / 0.5 is 2. Any earlier
    // bound is dropped, whereas CheckIfSigned can still derive a sign.
    case Rule::kMulAdd:
    case Rule::kRecip:
    case Rule::kRecipSqrt: r = kBoundUnknown; break;
    case Rule::kNone: break;
  }
  // A scale keeps only zero; a division keeps what stays within [0, 1] or
  // [-1, 0].
  if (inst->resultShift > 0 && r != kBoundZero) r = kBoundUnknown;
  // Halving an exact 1 gives 0.5, so the exact codes no longer hold and fall back to unknown. A
  // value within [0, 1] stays there, so that code is kept.
  if (inst->resultShift < 0 && (r == kBoundOne || r == kBoundMinusOne)) r = kBoundUnknown;
  if (inst->clamp) {
    // The clamp follows the shift: 0.75 doubled is 1.5 and then clamps to 1. Taking the clamp
    // first would let the shift discard the range it had just established.
    const uint32_t clamped = ApplyClamp_NumberBound[r];
    // The comparison is between codes, not values: true means that the clamp gave the channel a
    // different bound code from the one derived without it.
    if (clampChanged != nullptr) clampChanged[c] = clamped != r;
    r = clamped;
  }
  u->bound = r;
  GiveBack(this, b);
}

void CurrentValue::TransferPropertiesToOperation(int c, UnknownNumber* record) {
  // The copies below read through record, so this call must end the attempt and not return.
  if (record == nullptr) compiler->FailWithoutRetry(kResultInternal);
  // This is a snapshot: later changes to the record do not reach the operation. The multiple and
  // inverse fields are not copied and remain in the record alone.
  operation.sign[c] = record->sign;
  operation.bound[c] = record->bound;
  operation.offsetFlag[c] = record->offsetFlag;
  operation.offsetConst[c] = record->offsetConst;
  operation.factorFlag[c] = record->factorFlag;
  operation.factorConst[c] = record->factorConst;
  operation.baseValue[c] = record->baseValue;
  operation.baseChannel[c] = record->baseChannel;
  operation.baseInst[c] = record->baseInst;
}

// ------------------------------------------------ of the operation value

namespace {

template <class OfBits, class OfRecord>
uint32_t ChannelCode(CurrentValue* cv, int c, OfBits ofBits, OfRecord ofRecord) {
  // Sources are tried in order: the channel's own constant, a constant found by its negative
  // number, the channel's cached record, then a record found by its positive number. If none
  // applies the code is 0.
  if (KnownNumber* k = cv->knownNumbers[c]) return ofBits(k->value);
  const int32_t v = cv->operation.vn[c];
  if (v < 0) {
    KnownNumber* k = cv->compiler->FindKnownVN(v);
    return k != nullptr ? ofBits(k->value) : 0u;
  }
  if (UnknownNumber* u = cv->unknownNumbers[c]) return ofRecord(u);
  if (v >= 1) {
    UnknownNumber* u = cv->compiler->FindUnknownVN(v);
    return u != nullptr ? ofRecord(u) : 0u;
  }
  return 0u;
}

}  // namespace

void CurrentValue::AssignNumberSignToOperation() {
  for (int c = 0; c < 4; ++c) {
    // Channels the instruction does not write keep the code they already had.
    if (!inst->ChannelIsWritten(c)) continue;
    uint32_t s = ChannelCode(
        this, c, [&](NumberRep bits) { return ConvertNumberToNumberSign(bits, inst, 0, c, compiler); },
        [](const UnknownNumber* u) { return u->sign; });
    // CheckIfSigned skips channels with known numbers, so a code taken from a constant has not
    // been through the clamp table yet.
    if (inst->clamp) s = ApplyClamp_NumberSign[SignIndex(s)];
    operation.sign[c] = s;
  }
}

void CurrentValue::AssignBoundedToOperation() {
  for (int c = 0; c < 4; ++c) {
    if (!inst->ChannelIsWritten(c)) continue;
    uint32_t b = ChannelCode(
        this, c, [&](NumberRep bits) { return ConvertNumberToNumberBound(bits, inst, 0, c, compiler); },
        [](const UnknownNumber* u) { return u->bound; });
    if (inst->clamp) b = ApplyClamp_NumberBound[BoundIndex(b)];
    operation.bound[c] = b;
  }
}

uint32_t CurrentValue::GetNumberSign(int vn) {
  // Constants have negative numbers and answer 0 here, as do unrecorded values. Their sign has to
  // be taken from their bits, as CheckIfSigned does.
  if (vn < 1) return 0;
  UnknownNumber* u = compiler->FindUnknownVN(vn);
  return u != nullptr ? u->sign : 0u;
}

uint32_t CurrentValue::GetNumberBound(int vn) {
  if (vn < 1) return 0;
  UnknownNumber* u = compiler->FindUnknownVN(vn);
  return u != nullptr ? u->bound : 0u;
}

// The test is on result.sign, not the operation.sign that AssignNumberSignToOperation fills. False
// means only that a strictly negative value is not proved.
bool CurrentValue::ResultIsNegative(int c) const { return c >= 0 && c < 4 && result.sign[c] == kSignNegative; }
bool CurrentValue::ResultIsPositiveOrZero(int c) const {
  if (c < 0 || c > 3) return false;
  const uint32_t s = result.sign[c];
  // Each of these three codes rules out a value below zero; any other code answers false.
  return s == kSignZero || s == kSignNonNegative || s == kSignPositive;
}
// Only the unit code counts. A channel known to be exactly zero or one has a code of its own and
// answers false, although it lies in the same range.
bool CurrentValue::ResultIsBounded(int c) const { return c >= 0 && c < 4 && result.bound[c] == kBoundUnit; }
