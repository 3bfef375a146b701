// What the algebraic rules of value numbering share: reading known numbers
// out of the record's key by bit pattern, the written-channel loops, the
// per-channel convention (split when the target allows, else record what
// the channel is known to be), and the power-of-two test of result shifts.
//
// Every rule tests everything before its first change and leaves the
// instruction and the record untouched when it gives up.
#pragma once

#include <cstdint>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/number_sign.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/target/hw_limits.h"

namespace rules {

namespace O = OpTables;

inline constexpr uint32_t kPosZero = 0x00000000u;
inline constexpr uint32_t kNegZero = 0x80000000u;
inline constexpr uint32_t kOne = 0x3F800000u;
inline constexpr uint32_t kMinusOne = 0xBF800000u;
inline constexpr uint32_t kIntOne = 0x00000001u;
inline constexpr uint32_t kSign = 0x80000000u;

// Option flags the rules read.
inline constexpr int kFlagSplitChannels = 64;
inline constexpr int kFlagSplitChannelsToo = 88;
inline constexpr int kFlagMulToShift = 16;

inline bool IsPhiOp(const IRInst* i) { return i->opInfo->opcode == static_cast<uint32_t>(O::IrPhi); }

inline bool Written(const IRInst* i, int c) { return i->operands[0].swizzle[c] != 1; }

inline bool AnyWritten(const IRInst* i) {
  for (int c = 0; c < 4; ++c) {
    if (Written(i, c)) return true;
  }
  return false;
}

// Operand i carries a known number in channel c; its bits in *bits.
inline bool KnownAt(CurrentValue* cv, int i, int c, uint32_t* bits) {
  const int32_t vn = cv->OperandValueNumber(i, c);
  if (vn >= 0) return false;
  const NumberRep n = cv->KnownValueOf(vn);
  if (n.u == kNoNumber) return false;
  *bits = n.u;
  return true;
}

inline bool KnownIs(CurrentValue* cv, int i, int c, uint32_t bits) {
  uint32_t b = 0;
  return KnownAt(cv, i, c, &b) && b == bits;
}

// Operand i holds the pattern in every written channel (at least one).
inline bool AllWrittenAre(CurrentValue* cv, int i, uint32_t bits) {
  if (!AnyWritten(cv->inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(cv->inst, c) && !KnownIs(cv, i, c, bits)) return false;
  }
  return true;
}

inline bool IsZero(uint32_t bits) { return bits == kPosZero || bits == kNegZero; }

inline bool KnownZeroAt(CurrentValue* cv, int i, int c, uint32_t* which) {
  uint32_t b = 0;
  if (!KnownAt(cv, i, c, &b) || !IsZero(b)) return false;
  *which = b;
  return true;
}

inline bool SplitAllowed(Compiler* c) {
  return c->OptFlagIsOn(kFlagSplitChannels) || c->OptFlagIsOn(kFlagSplitChannelsToo);
}

// The exponent of a power of two between 0.125 and 8.0 (sign ignored, NaN
// excluded); false for any other value.
inline bool PowerOfTwoExponent(uint32_t bits, int* exponent) {
  const uint32_t magnitude = bits & ~kSign;
  if ((magnitude & 0x007FFFFFu) != 0) return false;
  const int e = static_cast<int>(magnitude >> 23) - 127;
  if (e < -3 || e > 3) return false;
  *exponent = e;
  return true;
}

inline bool ShiftIsLegal(CurrentValue* cv, int shift) {
  return cv->compiler->target->IsLegalResultShift(shift, cv->inst);
}

// The negate and absolute-value flags of operand i (none for a phi).
inline uint32_t Modifiers(CurrentValue* cv, int i) {
  if (IsPhiOp(cv->inst)) return 0;
  const IRInst::Operand* op = cv->inst->GetOperand(i);
  return op != nullptr ? op->flags & (kOperandNegate | kOperandAbs) : 0;
}

// Operands 1 and 2: different negates and equal absolute values.
inline bool OppositeNegates(CurrentValue* cv) {
  const uint32_t a = Modifiers(cv, 1);
  const uint32_t b = Modifiers(cv, 2);
  return (a & kOperandNegate) != (b & kOperandNegate) && (a & kOperandAbs) == (b & kOperandAbs);
}

// The count of folds and simplifications is below the compile's limit.
inline bool FoldsAllowed(Compiler* c) {
  const CFG* cfg = c->currentCfg;
  return cfg == nullptr || int64_t{cfg->foldCount} < int64_t{c->foldLimit};
}

// The "checks" of the recording forms: a clamp, a result shift or a
// modifier on the recorded operand (a phi has none) make the form answer
// true without recording.
inline bool RecordingBlocked(CurrentValue* cv, int operand) {
  IRInst* i = cv->inst;
  if (i->clamp || i->resultShift != 0) return true;
  if (IsPhiOp(i)) return false;
  const IRInst::Operand* op = i->GetOperand(operand);
  return op != nullptr && (op->flags & (kOperandNegate | kOperandAbs)) != 0;
}

// Records in channel c the known number that operand i supplies there, or
// none when it supplies an unknown value.
inline void RecordOperandChannel(CurrentValue* cv, int i, int c) {
  const int32_t vn = cv->OperandValueNumber(i, c);
  cv->knownNumbers[c] = vn < 0 ? cv->compiler->FindKnownVN(vn) : nullptr;
}

inline void RecordConstant(CurrentValue* cv, int c, uint32_t bits) {
  NumberRep n;
  n.u = bits;
  cv->knownNumbers[c] = cv->compiler->FindOrCreateKnownVN(n);
}

// The recording form of a per-channel rule whose result is operand i's
// channel c: records it unless the checks block it; answers true.
inline bool RecordOperandWithChecks(CurrentValue* cv, int i, int c) {
  if (!RecordingBlocked(cv, i)) RecordOperandChannel(cv, i, c);
  return true;
}

// The per-channel form of a rule whose result in channel c is operand i:
// the channel is split off as a move of operand i where splitting is
// allowed, else operand i's value is recorded for it; answers true.
inline bool ChannelIsOperand(CurrentValue* cv, int i, int c) {
  if (SplitAllowed(cv->compiler)) {
    cv->SplitScalarFromVector(c);
    cv->ConvertToMov(i);
    cv->UpdateRHS();
    return true;
  }
  return RecordOperandWithChecks(cv, i, c);
}

// Toggles the negate of source 1 after a rebuild (a phi's source had its
// modifiers dropped by the rebuild, so it ends up set).
inline void ToggleSourceNegate(IRInst* i) {
  if (IRInst::Operand* op = i->GetOperand(1)) op->flags ^= kOperandNegate;
}

inline void CountFold(Compiler* c) {
  if (CFG* cfg = c->currentCfg) ++cfg->foldCount;
}

// The record's definitions may be sized below the operand count; never read
// or write outside.
inline void SetDefinition(CurrentValue* cv, int i, IRInst* d) {
  if (cv->definitions != nullptr && i >= 0 && static_cast<uint32_t>(i) < cv->operandArrayEntries) {
    cv->definitions[i] = d;
  }
}

// The sign code of operand i in channel c: a known number classified by its
// kind, an unknown value by its record with the operand's modifiers (absolute
// value, then negate) applied. 0 when nothing is known, when the channel has
// no value number, or when IEEE math forbids judging a modified operand.
inline uint32_t OperandSign(CurrentValue* cv, int i, int c) {
  const int32_t vn = cv->OperandValueNumber(i, c);
  if (vn == kVnNone) return 0;
  Compiler* comp = cv->compiler;
  if (vn < 0) {
    const NumberRep n = cv->KnownValueOf(vn);
    if (n.u == kNoNumber) return 0;
    return ConvertNumberToNumberSign(n, cv->inst, i, c, comp);
  }
  UnknownNumber* u = comp->FindUnknownVN(vn);
  // A positive value number always has its record.
  if (u == nullptr) comp->Error(1);
  uint32_t sign = SignIndex(u->sign);
  if (IsPhiOp(cv->inst)) return sign;
  const IRInst::Operand* op = cv->inst->GetOperand(i);
  const uint32_t flags = op != nullptr ? op->flags & (kOperandNegate | kOperandAbs) : 0;
  if (flags != 0 && comp->DoIEEEFloatMath()) return 0;
  if ((flags & kOperandAbs) != 0) sign = ApplyAbsVal_NumberSign[sign];
  if ((flags & kOperandNegate) != 0) sign = ApplyNegate_NumberSign[SignIndex(sign)];
  return sign;
}

}  // namespace rules
