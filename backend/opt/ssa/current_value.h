// The value-numbering record of one instruction: its values (the ValueData
// part), the known and unknown numbers of its channels, the right-hand-side key
// that identifies its operation, the instructions that define its operands and
// the channels each operand must supply. The blocks' definition lists and the
// registers' SSA name stacks hold these records.
//
// The opcode classes' simplification hooks choose among the folding rules
// below, which value numbering and folding implement (backend/opt/fold and
// vn_fold_hooks.cpp). The operations are virtual so that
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

class Block;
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
  // The instruction becomes a move of its operand i (clamp and result shift
  // kept). Every in-place rebuild keeps the instruction's id, use count, use
  // list, destination, write mask, partial-write input and the flags 0x8,
  // 0x10 and 0x40 (rewrite_primitives.cpp); the key is the caller's to
  // rebuild.
  virtual void ConvertToMov(int i);
  IRInst* ConvertToMovWithShift(int i, int shift);
  // A move of the source channel operand i's swizzle selects for destination
  // channel c, in every channel.
  IRInst* ConvertToMovBroadcast(int i, int c, int shift);
  // Without a partial-write input, the last definition slot names the
  // destination's active definition unless activeDefinition is false (it
  // is then cleared).
  IRInst* ConvertToBinary(OpTables::Op op, int i, int j, bool activeDefinition = true);
  // Written channels (all, or channel c) become not written.
  void AvoidMov();
  void AvoidMovS(int c);
  bool MovSameValue(int i, int j);
  bool MovSameValueS(int i, int j, int c);
  bool MovSameValue(int i, float f);
  bool MovSameValueS(int i, float f, int c);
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
  // The generic rules the dispatcher selects by opcode.
  virtual bool SimplifyNegatesFromProducts();
  virtual bool MulZeroToMov();
  virtual bool MulIdentityToMov();
  virtual bool MulNToMovWithShift();
  virtual bool MulZeroToMovS(int c);
  virtual bool MulIdentityToMovS(int c);
  virtual bool MulNToMovWithShiftS(int c);
  virtual bool MadZeroToMov();
  virtual bool MadIdentityToMul();
  virtual bool MadIdentityToAdd();
  virtual bool MadToAdd();
  virtual bool MadZeroToMovS(int c);
  virtual bool MadIdentityToMulS(int c);
  virtual bool MadIdentityToAddS(int c);
  // Forms no dispatch path selects.
  bool MadToAddS(int c);
  bool MadNToMovWithShiftAndAdd();
  bool ConvertMadToMulAndAdd();
  bool MulInverseToMov();
  bool MulInverseToMovS(int c);
  // The multiply-add becomes an add of l's register (read with the swizzle,
  // negated when asked) and its addend; the key is the caller's to rebuild.
  void ConvertMadToAdd(IRInst* l, SwizzleOrMaskInfo const& swizzle, bool negate);
  virtual bool MaxToMov();
  virtual bool MinToMov();
  virtual bool MinMaxXXToMov();
  virtual bool MaxMinXmXToMov(bool isMax);
  virtual bool MinMaxXXToMovS(int c);
  virtual bool MaxXmXToMovS(int c);
  virtual bool MinXmXToMovS(int c);
  virtual bool Dp3ToMov();
  virtual bool Dp4ToMov();
  virtual bool DpToDpShift();
  virtual bool Dp4ToDp3();
  // Forms no dispatch path selects.
  bool DpToAdds();
  bool MaxXmXToMov();
  bool MinXmXToMov();
  bool MaxMinXmXToMovS(bool isMax);
  // c is a channel 0-3, or -1 for every written channel.
  virtual bool CndToMov(int c);
  virtual bool CndXXToMov();
  virtual bool CndXXXToMovWithAbs();
  virtual bool CndXXToMovS(int c);
  virtual bool Cmp2Eval();
  virtual bool Cmp2XX();
  virtual bool Cmp2ChangeRelOp();
  virtual bool Cmp1DEval();
  virtual bool Cmp1DPropInferredVal();
  // A decided compare becomes "literal EQ zero" (values: 0.0 where the
  // condition holds, 1.0 where not).
  void SimplifyCmp(NumberRep* values, Compiler* c);
  // A decided compare heading an if (condition 0.0: it holds): the header
  // records the live side and the dead side's instructions go.
  void SimplifyIf(float condition, Compiler* c);

  // ---- constant folding (backend/opt/fold) ----
  // Evaluates the channels whose operands are known into results (kNoNumber
  // where not) and records their known numbers; true when the instruction
  // became a move of a constant, its key rebuilt.
  virtual bool Compute(NumberRep* results);
  NumberRep ComputeOperation(int c, bool* clampApplied);
  NumberRep ComputeScalarOperation(bool* clampApplied);
  NumberRep ComputeCrossChannelOperation(bool* clampApplied);
  NumberRep ComputeSpecialOperation(int c, bool* clampApplied);
  bool AllArgsKnownValues(int c);
  bool AllScalarArgsKnownValues();
  bool AllCrossChannelArgsKnownValues();
  bool AllSpecialArgsKnownValues(int c);
  bool AllChannelsKnownValues(int i, bool x, bool y, bool z, bool w);
  NumberRep ApplyKnownResults(NumberRep value, int c);
  // The instruction's result shift and clamp applied to value (bits read as
  // a float); clampApplied is set when the clamp changed it.
  NumberRep ApplyResultModifiers(NumberRep value, bool* clampApplied) const;

  // ---- numbering one instruction (value_numbering.cpp) ----
  // Swaps operands 1 and 2 of a commutative operation so that the smaller
  // value number comes first; true when it swapped.
  bool PutInstInNormalForm();
  // Operands 1 and 2 with their operand words and definition entries.
  void SwitchOperandsAB();
  // The folding and simplification sequence (option flag 11); true when it
  // ran.
  bool FoldAndSimplify();
  // Removes an instruction that has no effect; true when it did.
  bool FoldUselessInstructions();
  // The optional splits that precede numbering.
  void PrepareForVN(Block* block);
  // The value operand i reads: its register's current value, or an inferred
  // copy of it recorded for the channels the operand reads.
  ValueData* OperandCurrentValue(int i);
  ValueData* InferredOperandValue(int i, ValueData* current);
  // The record's nonzero result value numbers and signs replace this
  // value's in their channels.
  void TransferInferredResult(const ValueData* record);
  // Writes the address value number of loads, stores and LDS writes.
  void RecordAddressValue();

  // ---- operation, previous and result values (operation_values.cpp) ----
  // The record of an earlier equal operation (whose operation value this
  // record takes over), or null after a new operation value was made.
  CurrentValue* FindOrCreateOperation(CFG* cfg);
  void MakeOperationValue();
  // Drops the output clamp when it changes no written channel.
  void SimplifyClamp(bool* clampChanged);
  // The previous value; may widen the write mask and drop the partial-write
  // input.
  void MakeRPrevValue();
  // The result value, stored in slot 0 of the instruction's value vector.
  void MakeResultValue();
  void MakeResultValueForSubroutineInsts();
  void MakeResultValueForIRExport();
  // Every input carries one value number over the channels it must supply.
  bool IsScalarByValue();
  // Channel c of operands i and j carries the same nonzero value number
  // (constants compared before the operands' modifiers, except in a phi).
  bool PairIsSameValue(int c, int i, int j);

  // ---- operand value tests (backend/opt/fold/operand_tests.cpp) ----
  bool PairsAreSameValue(int i, int j);
  bool AllInputsSameValue(int c);
  bool PairIsAdditiveInverse(int c, int i, int j);
  bool PairsAreAdditiveInverse(int i, int j);
  bool PairIsMulInverse(int c, int i, int j);
  bool PairsAreMulInverse(int i, int j);
  // Every written channel of operand i holds vn.
  bool ArgAllNeededSameValue(int32_t vn, int i);
  // All required channels of operand i hold one value number (0 skipped; w
  // compared only after an earlier channel gave a number).
  bool ArgAllSameValue(int i);
  // The known value every written channel of operand i holds, else
  // kNoNumber; the next forms read the channels their operation reads.
  uint32_t ArgAllSameKnownValue(int i);
  uint32_t ArgAllSameKnownValueAltMask(int i);
  uint32_t ArgScalarAllSameKnownValue(int i);
  uint32_t ArgCrossChannelAllSameKnownValue(int i);
  uint32_t ArgSpecialAllSameKnownValue(int i);
  // A channel (0-3) of operand i's register holding the value all required
  // channels share, else 4.
  int AllRequiredChannelsSameValue(int i, RequiredChannels required);
  bool ArgIsFromCopy(int i);
  bool ArgIsScalarToCopy(int i);

  // ---- reuse of equal values (value_reuse.cpp) ----
  CurrentValue* LookupResult(CFG* cfg);
  CurrentValue* LookupShuffle(CFG* cfg);
  bool ConvertResultToShuffledCopy(CurrentValue* found);
  bool ConvertOperationToCopy(CurrentValue* earlier);
  bool FindAndConvertResultToCopy();

  // ---- sign and bound (value_properties.cpp) ----
  void FindProperties();
  void Dp3CheckIfSigned();
  void Dp4CheckIfSigned();
  void OpIsPositiveOrZero();
  void OpIsBounded();
  void CheckIfSigned(int c);
  void CheckIfBounded(int c, bool* clampChanged);
  void TransferPropertiesToOperation(int c, UnknownNumber* record);
  void AssignNumberSignToOperation();
  void AssignBoundedToOperation();
  uint32_t GetNumberSign(int vn);
  uint32_t GetNumberBound(int vn);
  bool ResultIsNegative(int c) const;
  bool ResultIsPositiveOrZero(int c) const;
  bool ResultIsBounded(int c) const;
  // The channel's unknown number, made when absent.
  UnknownNumber* ChannelUnknown(int c);

  // ---- folding rules of value numbering (vn_fold_hooks.cpp) ----
  bool ReduceArg();
  bool SimplifySwizzle();
  void AddCopyForMemStoreValue();
  // The rule dispatcher; true when the instruction changed.
  bool Transform();
  bool SimplifyMov();
  // Mix folding (backend/opt/fold/fold_to_mix.cpp): constant channels of the
  // operands move into selects that feed them, and channels a partial write
  // leaves to known constants become written; true when a select was made.
  bool FoldToMix();
  // A select reading operand i's register, placed before the instruction (in
  // the block before an if header), which operand i now reads.
  IRInst* MakeMix(int i);
  // The opcode can produce a chosen constant from constants in its operands,
  // and no operand has a negate or absolute value.
  bool OpCanMixPwInputs() const;
  bool SimplifyArg();
  // The splits made before numbering (backend/opt/fold/instruction_splitting.cpp).
  void SplitPreSSAInst();
  void SplitRgbFromAlpha();
  void SplitDotProductIntoMuladds();
  // The instruction becomes a float move of source's result with the
  // swizzle; the rewritten instruction (null when no move could be made).
  IRInst* ConvertToMov(IRInst* source, SwizzleOrMaskInfo const& swizzle, bool negate);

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
  // A move of a new literal holding the values (clamp, shift and the value
  // record not kept).
  IRInst* ConvertToMov(NumberRep* values);
  // A move of the constant register channel that holds the known number.
  IRInst* ConvertToMov(KnownNumber* known);

  // ---- relations between values (relations.cpp) ----
  // AddCheckIfOffset and MulCheckIfFactor (above) record, for an integer add
  // or multiply of a constant and a non-constant, the offset or factor
  // relation in each written channel's unknown number. These record the
  // negated constant of a subtract (and answer false), the power-of-two
  // multiple of a shifted move, the negation of a negating move and the
  // reciprocal of a reciprocal; nothing calls them yet.
  bool SubCheckIfOffset();
  void MovCheckIfMultiple();
  void MovCheckIfAdditiveInverse();
  void RcpCheckIfMulInverse();

  // ---- small rewrites on a numbered instruction (small_rewrites.cpp) ----
  // Some channel's result value number equals an earlier channel's (all
  // four compared, written or not).
  bool ResultHasRedundancies() const;
  // The instruction keeps only the first channel of each repeated result
  // value; a move after it copies those into the dropped channels. True.
  bool SimplifyResultAndAddCopy();
  // For a temporary destination: a float add -a + b becomes a - b with the
  // negate on operand 2 (instruction flag 0x200000), and the register's bit
  // in block's negated-register set tells the readers; any other
  // instruction clears the bit. Answers whether the destination is a
  // temporary.
  bool CanonicalizeSubtract(Block* block);
  // Readers of a register that CanonicalizeSubtract negated in a block of
  // the current dominator path, between table depths fromDepth and toDepth,
  // flip the operand's negate (an absolute value stays as it is).
  void PullNegateFromDef(int fromDepth, int toDepth);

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

// Relation predicates of the folding rules: a is not 0 and equals b; a and
// b (both at least 1, both with unknown numbers) are recorded as each
// other's negation, or reciprocal.
bool ValuesCanBeSwapped(int a, int b);
bool ValuesAreAdditiveInverse(int a, int b, Compiler* compiler);
bool ValuesAreMulInverse(int a, int b, Compiler* compiler);

// Every input reads one source channel in all its entries that are not "any"
// (and the operation is not cross-channel).
bool IsScalarByBroadcast(IRInst* inst, Compiler* compiler);
// Always false.
bool IsScalarOutFetch(IRInst* inst);
// The swizzle that reads wanted's written values out of found's result;
// all entries 4 when some written value is missing.
SwizzleOrMaskInfo ShuffledSwizzle(CurrentValue* wanted, CurrentValue* found);
// inst is redundant with found: found becomes its register's current value
// in block and inst goes; false when inst must stay (root marks).
bool FinishSuccessfulLookup(CurrentValue* found, IRInst* inst, Block* block, CFG* cfg);
// Tracing hooks of value numbering; they do nothing.
inline void VN_OUTPUT_RESULT(CurrentValue*) {}
inline void VN_OUTPUT_RHS(CurrentValue*) {}
inline void VN_OUTPUT_KNOWN_VALUES(CurrentValue*) {}
inline void VN_OUTPUT_MAX_VALUES(Compiler*) {}
inline void VN_OUTPUT_OPERATION(CurrentValue*) {}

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
