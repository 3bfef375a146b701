// The value-numbering record of one instruction: its values (the ValueData
// part), the known and unknown numbers of its channels, the right-hand-side key
// that identifies its operation, the instructions that define its operands and
// the channels each operand must supply. The blocks' definition lists and the
// registers' SSA name stacks hold these records.
//
// The opcode classes' simplification hooks choose among the folding rules
// below, which value numbering and folding implement. Until they do, every
// rule declines (current_value_pending.cpp). The operations are virtual so that
// the hooks' choice and order can be checked against a record that only notes
// what it is asked.
//
// A record lives in the scratch arena with its key and arrays. It may also be
// built on the stack (tests do); its arrays still come from the scratch arena.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/arena.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/number_rep.h"
#include "backend/opt/ssa/rhs_key.h"
#include "backend/opt/ssa/value_data.h"

class CFG;
class Compiler;
struct KnownNumber;
struct UnknownNumber;

class CurrentValue : public ValueData {
 public:
  // A cleared record of the instruction: its key cleared over its compared
  // length (sized by the opcode's operation inputs), the definition and
  // required-channel arrays (operand count + 2 entries), the required
  // channels, and the instruction's value vector.
  CurrentValue(IRInst* instruction, Compiler* owner);
  // The ValueData part of source and a key of its own sized for the
  // instruction's current opcode: the whole compared part when the lengths
  // agree, else only the per-operand entries both keys have. No known or
  // unknown numbers, no arrays, depths -1.
  explicit CurrentValue(const CurrentValue* source);
  ~CurrentValue() override = default;
  CurrentValue(const CurrentValue&) = delete;
  CurrentValue& operator=(const CurrentValue&) = delete;

  CurrentValue* AsCurrentValue() override { return this; }
  // The copy constructor into a new scratch-arena record.
  CurrentValue* Clone() const;

  // ---- the right-hand-side key ----
  // The value number that operand k supplies to destination channel c
  // (negative for a known number, 0 for none or outside the key).
  virtual int32_t OperandValueNumber(int k, int c);
  // The number a negative value number stands for; kNoNumber when none.
  virtual NumberRep KnownValueOf(int32_t valueNumber);
  // Clears the key over its compared length, before MakeReq and MakeRHS
  // rebuild it.
  virtual void ClearRHSOperands();
  // Required channels of operands 1 to k, from the write mask and the opcode;
  // nothing for a phi with an operand that has no definition yet.
  virtual void MakeReq();
  // Fills the key from the instruction: opcode, destination key, clamp and
  // shift, per-kind words and fetch record, identity word, operand offsets,
  // and the value numbers and modifiers the operands supply. An opcode with
  // more operation inputs than the key holds gets a new cleared key first.
  virtual void MakeRHS();
  // ClearRHSOperands, MakeReq, MakeRHS: after any change of operands or opcode.
  void UpdateRHS();
  // Places a fresh key of n entries per array (n = k + 1), not cleared.
  void AllocateMemoryRHS(int n);
  // Entries per array of the key (0 without a key).
  uint32_t RHSEntryCount() const { return RHSEntries(rhsLength); }
  // Key accessors for entry i and channel c; out of range they read as 0
  // and write nowhere.
  int32_t KeyNumber(int i, int c) const;
  uint32_t KeyNegate(int i, int c) const;
  uint32_t KeyAbs(int i, int c) const;
  uint32_t KeyOffset(int i) const;
  void SetKeyNumber(int i, int c, int32_t vn);
  void SetKeyModifiers(int i, int c, bool negate, bool abs);
  // The 12-byte destination key.
  bool SameDestinationKey(const CurrentValue* other) const;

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

  // ---- operand definitions and input propagation ----
  // definitions[i] = the instruction of the active definition of operand i's
  // register; with option flags 9 and 11, for an instruction with inputs and
  // outputs, no partial-write input and a temporary destination, also
  // definitions[inputs + 1] = the destination's value before the instruction.
  void MakeDefs();
  // With option flag 8: operands read through the moves that define them
  // (the move's swizzle and modifiers folded in) where the target accepts it.
  void PropagateInputs(CFG* cfg);
  // Gradient samples whose gradients are the coordinate's own derivatives
  // become ordinary samples.
  void ConvertSampleG();
  // Turns the instruction into a move of the known values (per channel);
  // the instruction that now produces them, or null.
  IRInst* FindAndReplaceKnownNumber(NumberRep* values);

  // ---- small queries ----
  // No operands, or every operand defined in a block of smaller loop depth.
  bool IsLoopInvariant() const;
  // An IrProjection of an indexed output set (OLI, ORI).
  bool IsOutputProjection() const;
  // definitions[i], null outside the array.
  IRInst* Definition(int i) const;
  // required channels of operand i, none outside the array.
  RequiredChannels Required(int i) const;
  // Makes the definition and required-channel arrays hold n entries.
  void ReserveOperandArrays(uint32_t n);

  KnownNumber* knownNumbers[4] = {};
  UnknownNumber* unknownNumbers[4] = {};
  RHSKey* rhs = nullptr;
  uint64_t rhsLength = 0;  // compared length in bytes
  IRInst** definitions = nullptr;
  uint32_t* requiredChannels = nullptr;
  uint32_t operandArrayEntries = 0;
  int32_t depth = -1;
  int32_t lowestDepth = -1;
  // Operand indices of the relation recognisers: the non-constant operand,
  // then the constant one.
  int32_t variableOperand = -1;
  int32_t constantOperand = -1;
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
  if (k < 1) return nullptr;
  ValueData* v = phi->GetValueData(k);
  return v != nullptr ? v->AsCurrentValue() : nullptr;
}
inline void SetPhiSourceValue(IRInst* phi, int k, CurrentValue* v) {
  if (phi->valueData == nullptr || k < 1) return;
  phi->SetValueData(k, v);
}
