// The value-numbering record of one instruction: what the blocks' definition
// lists and the registers' SSA name stacks hold. Only the instruction the
// record stands for is here; value numbering adds its per-channel values.
//
// The opcode classes' simplification hooks choose among the folding rules
// below, which value numbering and folding implement. Until they do, every
// rule declines and the key operations do nothing (current_value_pending.cpp).
// The operations are virtual so that the hooks' choice and order can be
// checked against a record that only notes what it is asked.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/arena.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/number_rep.h"

class Compiler;

class CurrentValue : public ArenaPlaced {
 public:
  // Constructed in storage the caller placed in the scratch arena.
  CurrentValue(IRInst* instruction, Compiler* owner) : inst(instruction), compiler(owner) {}
  virtual ~CurrentValue() = default;
  CurrentValue(const CurrentValue&) = delete;
  CurrentValue& operator=(const CurrentValue&) = delete;

  // ---- the right-hand-side key ----
  // The value number that operand k supplies to destination channel c
  // (negative for a known number, 0 for none).
  virtual int32_t OperandValueNumber(int k, int c);
  // The number a negative value number stands for; kNoNumber when none.
  virtual NumberRep KnownValueOf(int32_t valueNumber);
  // Clears the operand part of the key, before MakeReq and MakeRHS rebuild it.
  virtual void ClearRHSOperands();
  // The per-operand required channels, from the write mask and the opcode.
  virtual void MakeReq();
  // The key, from the operands, their swizzles and modifiers and their values.
  virtual void MakeRHS();

  // ---- rewrites ----
  // The instruction becomes a move of its operand i.
  virtual void ConvertToMov(int i);
  // Channel c moves into a one-channel instruction of its own.
  virtual void SplitScalarFromVector(int c);

  // ---- folding rules, each true when it rewrote the instruction; the forms
  // ending in S work on one channel c ----
  virtual bool AddInverseToMov();
  virtual bool AddIdentityToMov();
  virtual bool AddXPlusXToMovWithShift();
  virtual bool AddInverseToMovS(int c);
  virtual bool AddIdentityToMovS(int c);
  virtual bool AddXPlusXToMovWithShiftS(int c);
  virtual bool OrZeroToMov();
  virtual bool AddCheckIfOffset();
  virtual bool AddOffset();
  virtual bool ShiftZeroToMov();
  virtual bool MulCheckIfFactor();
  virtual bool MulFactor();
  virtual bool MulLoOneToMov();
  virtual bool MulLoToLShift();
  virtual bool IntegerDivToMov(bool isSigned);
  virtual bool IntegerDivToMovS(int c, bool isSigned);
  // skipPowerOfTwo: the pre-value-numbering form leaves powers of two alone.
  virtual bool IntegerDivToMulAndShift(bool isSigned, bool skipPowerOfTwo);
  virtual bool UModToMov();
  virtual bool UModToMovS(int c);
  virtual bool UModToAndInt();
  virtual bool UModToAndIntS(int c);
  virtual bool UModToUMulAndUShift();
  virtual bool SplitKill();
  virtual bool ConvertSampleLToSampleLZ();
  virtual bool SetToMov();
  virtual bool SetToMovS(int c);
  virtual bool SetXXToMov();
  virtual bool SetXXToMovS(int c);

  // The per-channel operation and result value numbers of the record.
  void MakeOperationValue();
  void MakeResultValue();
  // Records the values the instruction defines, per written channel.
  void MakeDefs();

  IRInst* inst;
  Compiler* compiler;
};

// A new record of inst in the scratch arena, given its operation and result
// values at once when option flag 9 is on: the record of an instruction the IR
// makes during renaming (initial definitions, entry phis, callee definitions).
CurrentValue* NewValueRecord(IRInst* inst, Compiler* compiler);

// A phi keeps the value that flowed into it when it was made in the second
// 8-byte word of its per-kind data (words 3-4).
inline CurrentValue* PhiIncomingValue(const IRInst* phi) {
  CurrentValue* v;
  std::memcpy(&v, &phi->kindData[2], sizeof v);
  return v;
}
inline void SetPhiIncomingValue(IRInst* phi, CurrentValue* v) { std::memcpy(&phi->kindData[2], &v, sizeof v); }
static_assert(sizeof(CurrentValue*) <= 2 * sizeof(uint32_t));

// The value that reaches a phi through source k (1 up): entry k of its value
// data, beside the phi's own record in entry 0.
inline CurrentValue* PhiSourceValue(IRInst* phi, int k) {
  if (phi->valueData == nullptr || k < 1) return nullptr;
  return static_cast<CurrentValue*>(*static_cast<InternalVector*>(phi->valueData)->At(static_cast<size_t>(k)));
}
inline void SetPhiSourceValue(IRInst* phi, int k, CurrentValue* v) {
  if (phi->valueData == nullptr || k < 1) return;
  *static_cast<InternalVector*>(phi->valueData)->At(static_cast<size_t>(k)) = v;
}
