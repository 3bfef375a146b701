// Read-only tests on a value-numbering record: whether operands carry the
// same, opposite or reciprocal values, whether an operand carries one
// constant over the channels that matter, and from which channel of its
// register an operand can read a value it needs. None changes the
// instruction or the record.
#include "backend/opcodes/op_properties.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"
#include "backend/opt/ssa/value_data.h"

using namespace rules;

namespace {

// Compares operands by value number rather than by register, so two different registers holding
// one value count as equal. A negative number stands for a known constant, whose bits KnownValueOf
// returns, a positive one for some other value, and kVnNone for no number. Most tests look at the
// written channels, while others use the required channels or those the opcode reads.
// OperandValueNumber gives numbers with modifiers applied; HeldNumber gives the register's own,
// which WithModifiers makes comparable.
bool IsRequired(CurrentValue* cv, int i, int c) { return cv->Required(i)[c] != 0; }

// The value number that operand i's register holds in channel s; 0 none.
int32_t HeldNumber(CurrentValue* cv, int i, int s) {
  ValueData* held = cv->OperandCurrentValue(i);
  return held != nullptr && s >= 0 && s < 4 ? held->result.vn[s] : kVnNone;
}

// A held known number with operand i's modifiers applied (absolute value
// first, then negate), as its value number.
int32_t WithModifiers(CurrentValue* cv, int i, int32_t vn) {
  // Only known constants can be folded through modifiers; any other number, and any operand of a
  // phi, comes back unchanged.
  if (vn >= 0 || IsPhiOp(cv->inst)) return vn;
  const IRInst::Operand* op = cv->inst->GetOperand(i);
  KnownNumber* k = cv->compiler->FindKnownVN(vn);
  if (op == nullptr || k == nullptr) return vn;
  NumberRep bits = k->value;
  if ((op->flags & kOperandAbs) != 0) bits.u &= ~kSign;
  if ((op->flags & kOperandNegate) != 0) bits.u ^= kSign;
  // The modified constant may not have a number yet, so one is created: a held 1.0 read through a
  // negate yields the number of -1.0.
  return cv->compiler->FindOrCreateKnownVN(bits)->vn;
}

// The shared known value of the listed channels of operand i, else none.
uint32_t SharedKnownOf(CurrentValue* cv, int i, const int* channels, int n) {
  // Channels without a number are passed over. The rest must agree, so two different constants, or
  // a constant beside an ordinary number, give kNoNumber.
  int32_t shared = kVnNone;
  for (int k = 0; k < n; ++k) {
    const int32_t vn = cv->OperandValueNumber(i, channels[k]);
    if (vn == kVnNone) continue;
    if (shared == kVnNone) shared = vn;
    else if (vn != shared) return kNoNumber;
  }
  // Catches both an ordinary number, whose bits are unknown, and the case where no listed channel
  // had a number, since kVnNone is 0.
  if (shared >= 0) return kNoNumber;
  return cv->KnownValueOf(shared).u;
}

}  // namespace

bool CurrentValue::PairsAreSameValue(int i, int j) {
  // Without this test an instruction that writes nothing would pass, as the loop would compare no
  // channel.
  if (!AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !PairIsSameValue(c, i, j)) return false;
  }
  return true;
}

bool CurrentValue::AllInputsSameValue(int c) {
  // Comparing neighbours is enough because equality of numbers carries along the chain. With fewer
  // than two inputs the result is true.
  for (int k = 1; k < inst->numInputs; ++k) {
    if (!PairIsSameValue(c, k, k + 1)) return false;
  }
  return true;
}

bool CurrentValue::PairIsAdditiveInverse(int c, int i, int j) {
  return ValuesAreAdditiveInverse(OperandValueNumber(i, c), OperandValueNumber(j, c), compiler);
}

bool CurrentValue::PairsAreAdditiveInverse(int i, int j) {
  if (!AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !PairIsAdditiveInverse(c, i, j)) return false;
  }
  return true;
}

bool CurrentValue::PairIsMulInverse(int c, int i, int j) {
  return ValuesAreMulInverse(OperandValueNumber(i, c), OperandValueNumber(j, c), compiler);
}

bool CurrentValue::PairsAreMulInverse(int i, int j) {
  if (!AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !PairIsMulInverse(c, i, j)) return false;
  }
  return true;
}

bool CurrentValue::ArgAllNeededSameValue(int32_t vn, int i) {
  // Unlike the pair tests, this one returns true when no channel is written.
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && OperandValueNumber(i, c) != vn) return false;
  }
  return true;
}

bool CurrentValue::ArgAllSameValue(int i) {
  int32_t shared = kVnNone;
  for (int c = 0; c < 4; ++c) {
    if (!IsRequired(this, i, c)) continue;
    // w is compared only once an earlier required channel gave a number.
    if (c == 3 && shared == kVnNone) break;
    const int32_t vn = OperandValueNumber(i, c);
    if (vn == kVnNone) continue;
    if (shared == kVnNone) shared = vn;
    else if (vn != shared) return false;
  }
  // Also reached when no compared channel had a number, so true does not promise that a shared
  // number exists.
  return true;
}

uint32_t CurrentValue::ArgAllSameKnownValue(int i) {
  int channels[4];
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c)) channels[n++] = c;
  }
  // An empty write mask gives kNoNumber.
  return n == 0 ? kNoNumber : SharedKnownOf(this, i, channels, n);
}

uint32_t CurrentValue::ArgAllSameKnownValueAltMask(int i) { return ArgAllSameKnownValue(i); }

uint32_t CurrentValue::ArgScalarAllSameKnownValue(int i) {
  int channel = 0;
  if (OpTables::IsScalarOp(static_cast<O::Op>(inst->opInfo->opcode), compiler)) {
    // Indexed by operand: input 1 is read from w, input 2 from x and input 3 from y. Entry 0 is
    // filler, as operands count from 1.
    static constexpr int kScalarChannel[4] = {0, 3, 0, 1};
    channel = i >= 1 && i <= 3 ? kScalarChannel[i] : 0;
  }
  uint32_t bits = 0;
  return KnownAt(this, i, channel, &bits) ? bits : kNoNumber;
}

uint32_t CurrentValue::ArgCrossChannelAllSameKnownValue(int i) {
  static constexpr int kAll[4] = {0, 1, 2, 3};
  static constexpr int kZ[1] = {2};
  // These opcodes combine several source channels whatever the write mask says, so the channels
  // tested follow from the opcode: a three-component dot product tests x, y and z even if it
  // writes only x.
  switch (inst->opInfo->opcode) {
    case O::IrMax4:
    case O::IrDot4: return SharedKnownOf(this, i, kAll, 4);
    case O::IrDot3: return SharedKnownOf(this, i, kAll, 3);
    case O::IrDot2Add: return i <= 2 ? SharedKnownOf(this, i, kAll, 2) : SharedKnownOf(this, i, kZ, 1);
    default: return kNoNumber;
  }
}

uint32_t CurrentValue::ArgSpecialAllSameKnownValue(int i) {
  if (inst->opInfo->opcode != static_cast<uint32_t>(O::IrLit)) return kNoNumber;
  // With a single input the operand supplies x, y and w together, and z is ignored. With separate
  // inputs, operands 1, 2 and 3 supply x, y and w in turn.
  if (inst->numInputs == 1) {
    static constexpr int kXYW[3] = {0, 1, 3};
    return SharedKnownOf(this, i, kXYW, 3);
  }
  static constexpr int kChannelOf[4] = {0, 0, 1, 3};
  if (i < 1 || i > 3) return kNoNumber;
  uint32_t bits = 0;
  return KnownAt(this, i, kChannelOf[i], &bits) ? bits : kNoNumber;
}

// First finds the one number that the required channels share, then looks for a register channel
// that yields it. The result is a channel of the register, ready for use as a broadcast selector,
// or kAnyChannel if either part fails.
int CurrentValue::AllRequiredChannelsSameValue(int i, RequiredChannels required) {
  int32_t v = kVnNone;
  for (int c = 0; c < 4; ++c) {
    if (required[c] == 0) continue;
    if (c == 3 && v == kVnNone) break;
    const int32_t vn = OperandValueNumber(i, c);
    if (vn == kVnNone) continue;
    if (v == kVnNone) v = vn;
    else if (vn != v) return kAnyChannel;
  }
  if (v == kVnNone) return kAnyChannel;
  ValueData* held = OperandCurrentValue(i);
  if (held == nullptr) return kAnyChannel;
  // The producer's lowest channel holding the value.
  if (IRInst* producer = held->inst) {
    for (int k = 0; k < 4; ++k) {
      if (producer->numOutputs == 0 || !Written(producer, k)) continue;
      // The shared number includes the operand's modifiers, so the held one must get them before
      // the comparison. If the register's y holds 3.0 and the operand is negated, the shared
      // number is that of -3.0 and channel 1 matches.
      if (WithModifiers(this, i, held->result.vn[k]) == v) return k;
    }
  }
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return kAnyChannel;
  // When the producer's written channels give no match, the selectors the operand already uses are
  // tried in turn.
  for (int c = 0; c < 4; ++c) {
    if (!Written(inst, c)) continue;
    const int s = op->swizzle[c];
    if (s < 0 || s > 3) continue;
    if (WithModifiers(this, i, HeldNumber(this, i, s)) == v) return s;
  }
  return kAnyChannel;
}

bool CurrentValue::ArgIsFromCopy(int i) {
  ValueData* held = OperandCurrentValue(i);
  IRInst* producer = held != nullptr ? held->inst : nullptr;
  if (producer == nullptr || producer->opInfo->opKind != kOpKindMove) return false;
  // A mask value of 0 means that all four channels are written, so a partial copy does not
  // qualify.
  if (producer->operands[0].swizzle.Value() != 0u) return false;
  const IRInst::Operand* first = inst->GetOperand(1);
  return first != nullptr && first->swizzle.Value() == kIdentitySwizzle;
}

bool CurrentValue::ArgIsScalarToCopy(int i) {
  if (inst->opInfo->opKind != kOpKindMove) return false;
  ValueData* held = OperandCurrentValue(i);
  IRInst* producer = held != nullptr ? held->inst : nullptr;
  return producer != nullptr && OpTables::ScalarOut(static_cast<O::Op>(producer->opInfo->opcode), compiler);
}
