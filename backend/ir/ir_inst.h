// One instruction of the back end's IR: an operation (its opcode's OpcodeInfo),
// a destination and any number of sources (five inline, more in an
// extra-operand vector), the definitions its sources read, the instructions that
// use its value, and a per-kind data area.
//
// Instructions are placed in the IR arena behind their arena word and are
// elements of one block's instruction list while alive.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/arena_containers.h"
#include "backend/ir/dlist.h"
#include "backend/ir/number_rep.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/swizzle.h"
#include "backend/opcodes/op_tables.h"

class Block;
class CFG;
class Compiler;
class IRInst;
// One entry of an export's burst-semantic list; only the target's burst hooks
// look inside.
struct SemanticForBurst;
class OpcodeInfo;
class ValueData;
class VRegInfo;
class VRegTable;
struct Konst;
struct named_value;

// No register type: one past the last one.
inline constexpr uint32_t kNoRegType = 118;

// Instruction flag bits defined or tested by the IR itself.
inline constexpr uint32_t kInstAlive = 0x1;
inline constexpr uint32_t kInstOutputSlot = 0x2;
inline constexpr uint32_t kInstGrouped = 0x4;
inline constexpr uint32_t kInstStepOver = 0x8;
inline constexpr uint32_t kInstRoot = 0x10;
// The destination holds its final register number: pre-assigned registers,
// fixed outputs made exports, physical numbers of the scheduler's pool. The
// assembler encodes the number as it stands.
inline constexpr uint32_t kInstFinalRegister = 0x40;
inline constexpr uint32_t kInstPartialWrite = 0x100;
// A thread yield comes before this instruction's schedule group.
inline constexpr uint32_t kInstYieldMark = 0x400;
inline constexpr uint32_t kInstInvariant = 0x2000;
// On a chain found by the tree-rearrangement search: the chain continues
// through operand 2 (clear: operand 1).
inline constexpr uint32_t kInstPathMark = 0x4000;
inline constexpr uint32_t kInstNoIssueSlot = 0x8000;
// On the chain nodes that the tree rearrangement is reshaping, for the length
// of one rearrangement call only (a bit no other flag uses).
inline constexpr uint32_t kInstRearrangeMark = 0x40000000;
inline constexpr uint32_t kInstNoSpill = 0x10000;
// Predicate-setting instructions carry 0x2000000 (the bit the compare rewrite
// writes and the control-flow passes read); 0x80000 is never set.
inline constexpr uint32_t kInstDefinesPredicateUnused = 0x80000;
inline constexpr uint32_t kInstSetsPredicate = 0x2000000;
// A move the assembler must keep and coalescing must not merge: the copies
// register allocation inserts and the moves that carry an indexed array's
// anchor.
inline constexpr uint32_t kInstKeepMove = 0x10000000;
inline constexpr uint32_t kInstNoRegAlloc = 0x20000000;
// Second flag word: a scratch load made to reload a spilled value.
inline constexpr uint32_t kInst2SpillReload = 0x40;
// Second flag word: the value is known to lie below the thread-group size (a
// thread index within its group); loop analysis reads it and the rewrites of
// an unsigned modulo carry it to the instructions that replace one.
inline constexpr uint32_t kInst2Bounded = 0x100;

inline constexpr int32_t kNoMemoryIndex = INT32_MIN;

// Operand flag bits.
inline constexpr uint32_t kOperandNegate = 0x1;
inline constexpr uint32_t kOperandAbs = 0x2;

// What SaveCommonInstParts saved: bit 0 the use count, bit 1 the id.
struct SavedInstInfo {
  uint32_t mask;
  int64_t useCount;
  uint32_t id;
};

// The instruction's data beyond its list links, kept together so that Copy can
// take the whole record at once.
struct IRInstRecord {
  struct Operand {
    VRegInfo* reg;            // the register named; null when bound only to a definition
    IRInst* parm;            // for a source, the instruction whose result it reads
    int32_t regNum;           // effective register name, -1 none
    uint32_t regType;         // OpTables::RegType, kNoRegType none
    SwizzleOrMaskInfo swizzle;  // a source's swizzle or the destination's write mask
    uint32_t flags;           // kOperandNegate, kOperandAbs; other bits are kept by copies

    // Sets only the swizzle or mask: identity for a source, all written for the
    // destination.
    void Init(int source) { swizzle = SwizzleOrMaskInfo(source != 0 ? kIdentitySwizzle : 0u); }
    // Register, definition, number, type, swizzle, negate and absolute value.
    void Copy(const Operand* from);
    void CopyFlag(unsigned mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); }
    // Negate, absolute value and swizzle only.
    void CopyAttributes(const Operand* from);
    // No register, definition, number or type; negate and abs cleared; the
    // swizzle stays.
    void Clear();
  };

  RequiredChannels walkChannels;
  // The channels the destination writes (mask byte other than 1), filled by
  // the scheduler's global-definition pass; 1 per written channel.
  RequiredChannels writtenChannels;
  // The scheduler's node number of the instruction within its block.
  int32_t schedNodeNumber;
  Vector<IRInst*>* useList;        // scratch arena; only while the CFG keeps use lists
  uint32_t kindData[12];           // per-kind words 1-12 at indices 0-11
  uint32_t flags;
  uint32_t flags2;
  int32_t numOutputs;
  int32_t numInputs;
  OpcodeInfo* opInfo;
  Operand operands[6];             // 0 the destination, 1-5 the first sources
  uint32_t operandWords[6];        // bit 0: the operand's addressing-mode bit
  Vector<Operand*>* extraOperands;  // sources 6 and up (entry k is source k + 6)
  uint32_t predSense;              // 0 unpredicated; 2 or 3 the predicate value
  bool clamp;
  // An export that export placement leaves where it stands instead of
  // hoisting it (set on the exports of indexed output elements).
  uint8_t directExport;
  // Fetch-run marks the scheduler sets on the loads that close a run of
  // fetches: [0] buffer loads, [1] memory loads through the vertex-fetch path.
  uint8_t fetchRunMark[2];
  // Subgraph replication: a copy of an instruction of op kind 34 made for
  // replica replicaNumber (1-3) carries replicaFlag 1; the target that fills
  // the replica lists reads both.
  uint8_t replicaNumber;
  uint8_t replicaFlag;
  int32_t resultShift;             // result scale 2^shift, -3..3
  uint32_t destRelOffset;          // relative-address offset of an indexed destination set
  uint32_t id;
  uint32_t walkStamp;
  SwizzleOrMaskInfo constPlacement;  // literal loads: physical channel of each channel
  Block* block;
  Vector<ValueData*>* valueData;   // scratch arena; null until SetupForValueNumbering
  // Relative to the CFG's use-count base: max(count - base, 0) uses. 64 bits,
  // since every recount raises the base by five times the ids issued so far.
  int64_t useCount;
  // Value numbering: the value number of the address a load, store or LDS
  // write reads (channel x of its address operand); 0 when none.
  int32_t addressVn;
  // The relation (OpTables::RelOp) against zero that a predicate-setting
  // instruction (kInstSetsPredicate) sets its predicate by.
  uint32_t predicateRelation;
  // The location a scratch or LDS access addresses: equal indexes the same
  // location, two different negative ones different locations.
  // kNoMemoryIndex (the initial value) may overlap anything, itself included.
  int32_t memoryIndex;
  // Burst semantics of an export (IR arena; null until the first push).
  Vector<SemanticForBurst*>* burstSemantics;
  // The memory index that addresses this value's spill slot, once it has one.
  IRInst* spillIndex;
};

class IRInst : public DListNode, public IRInstRecord {
 public:
  using Operand = IRInstRecord::Operand;

  // Constructs in IR-arena storage: alive, in no list, a fresh id, the opcode's
  // descriptor, Init and the opcode's Setup; a use list while the CFG keeps
  // them; records texture and memory use in the CFG's flag word.
  IRInst(OpTables::Op op, Compiler* compiler);
  ~IRInst() override = default;

  // Resets the operand and per-kind state.
  void Init(Compiler* compiler);
  void SetupForValueNumbering(Compiler* compiler);

  // ---- value numbering (backend/opt/ssa/value_data.cpp) ----
  // Slot i of the value vector (slot 0 the instruction's own record; for a
  // phi, slot k the value arriving over operand k). Setting grows the vector
  // with null slots; nothing without a vector. Reading a slot never set, or
  // without a vector, answers null.
  void SetValueData(int i, ValueData* v);
  ValueData* GetValueData(int i);
  // The result value number of channel c of the record in slot i (0 when the
  // slot holds none).
  int32_t GetValueNumber(int i, int c);
  // The destination is renamed into SSA values: an output whose register type
  // is general-register-like, flags 0x20000002 clear, not an IrUndefined.
  bool DefIsVnRenameable() const;
  // DefIsVnRenameable, or a CF_INDEX or AR destination.
  bool DefIsVnRegister() const;
  // The conditional moves IrCndEFloat, IrCndGEFloat, IrCndGTFloat, IrCndEInt,
  // IrCndGTInt and IrCndGEInt.
  bool IsCMov() const;

  // A new unlinked instruction copying this one; with keepCounter the
  // Compiler's instruction counter is stepped back, so the clone's id is given
  // again to the next instruction.
  IRInst* Clone(Compiler* compiler, bool keepCounter) const;
  // Takes every field of from but this instruction's id and use count; sources
  // above 5 get records of their own.
  void Copy(const IRInst* from, Compiler* compiler);
  void CopyWithNewId(const IRInst* from, Compiler* compiler);

  void SaveCommonInstParts(SavedInstInfo* info, int what) const;
  void RestoreCommonInstParts(SavedInstInfo* info);

  // Operand i; for i above 5 the extra-operand entry (null when there is none).
  Operand* GetOperand(int i) { return i >= 0 && i <= 5 ? &operands[i] : GetExtraOperand(i); }
  const Operand* GetOperand(int i) const { return const_cast<IRInst*>(this)->GetOperand(i); }
  void ClearOperand(int i);
  void CopyOperand(int i, IRInst* from, int j);
  // Definition of operand i (creating the records of sources above 5).
  void SetOperand(int i, IRInst* def, Compiler* compiler);
  // Copy of from into operand i (creating the records of sources above 5).
  void SetOperand(int i, const Operand* from, Compiler* compiler);
  // Burst semantics (backend/regalloc/mem_index.cpp): a push makes the list
  // (room for two) on first use; reading entry i beyond the list extends it
  // with null entries up to i and answers null.
  void PushBurstSemantic(SemanticForBurst* s, Compiler* compiler);
  SemanticForBurst* GetExportBurstSemantic(int i);
  void ResetAllFlags() {
    flags = 0;
    flags2 = 0;
  }

  // ---- sources and their definitions ----
  // None of these changes a use list or a use count.
  // Binds operand i to register r: its type, effective name and register; a
  // destination bound to an indexed set takes the set's relative offset.
  void SetOperandWithVReg(int i, VRegInfo* r);
  // Appends a source reading r. A source beyond the operation inputs that
  // reads the destination register is the partial-write input (flag 0x100).
  void AddAnInput(VRegInfo* r, Compiler* compiler);
  // Links every source that names def's destination register to def.
  void AddReachingLink(IRInst* def, Compiler* compiler);

  // Linking. With updateUses (only while the CFG keeps use lists) the old
  // definition loses this instruction from its use list and one count, the
  // new one gains both.
  void SetParm(int i, IRInst* def, bool updateUses, Compiler* compiler);
  // SetParm without use bookkeeping and the modifiers, when the target accepts
  // def as input i with them; false (nothing changed) when it does not.
  bool SetParmL(int i, IRInst* def, bool abs, bool negate, SwizzleOrMaskInfo swizzle, Compiler* compiler);
  void SetLoadParm(IRInst* def, bool updateUses, Compiler* compiler);
  void SetStoreParm(IRInst* def, bool updateUses, Compiler* compiler);
  // The partial-write input: added as a new last source (swizzle "any" in every
  // channel, flag 0x100) or, when there is one, given a new definition.
  void SetPWInput(IRInst* def, bool updateUses, Compiler* compiler);
  void GetPWData(Operand& out) const;
  void SetPWData(Operand& data, bool updateUses, Compiler* compiler);
  // A resource source before the partial-write input (which moves up one);
  // answers its number, 0 when refused (phis, mixes and presubtracts).
  int AddResource(IRInst* def, Compiler* compiler);
  void AddResource(VRegInfo* r);
  // Before SSA form through the register and the symbol table, in SSA form
  // through the definition and its count.
  void SetUse(int i, IRInst* def, CFG* cfg);
  void ReleaseUse(int i, CFG* cfg);

  // Reading.
  IRInst* GetParm(int i) const {
    const Operand* op = GetOperand(i);
    return op != nullptr ? op->parm : nullptr;
  }
  IRInst* GetStoreParm() const;
  IRInst* GetStoreIndexParm() const;
  IRInst* GetStoreValueParm() const;
  IRInst* GetLoadParm() const;
  IRInst* GetLoadIndexParm() const;
  // This instruction's destination has the number and type of user's operand i.
  bool DefEqualsSrcOperand(IRInst* user, int i) const;

  // ---- use bookkeeping over all sources (nothing unless the CFG keeps use
  // lists; sources without a definition are skipped) ----
  void IncrementInputRefsAndUses(CFG* cfg);
  void DecrementInputUses(CFG* cfg);   // use-list entries only
  void DecrementInputRefs(CFG* cfg);   // counts only
  void DecrementInputRefsAndUses(CFG* cfg);
  bool HasNoUse(const CFG* cfg) const;
  bool HasSingleUseIgnoreInvariance(const CFG* cfg) const;
  bool HasSingleUseAndNotInvariant(const CFG* cfg) const;
  bool HasTwoUses(const CFG* cfg) const;
  int NumUses(const CFG* cfg) const;

  // ---- removal: unlinked instructions keep their record ----
  void Kill(bool flag, Compiler* compiler);
  // As Kill, but the inputs keep their counts (dead-code elimination recounts).
  void KillInDeadCode(Compiler* compiler);
  // The per-edge step of the rewrite walk without use lists: this
  // instruction as user reads it through operand position (user null for a
  // root).
  void RewriteWithoutUseVector(IRInst* user, int position, CFG* cfg);
  // The target-independent compare folding before the target's hook.
  void AnyChipPreRewriteInstWithoutUseVector(CFG* cfg);
  // Literals leave their literal hash; constant registers (C, ENC) stay.
  void KillLoadConst(bool flag, Compiler* compiler);
  void RemoveFromBlock();
  // Removes the instruction when it has no use and is no root, dropping one
  // count of each input's definition (unless countsReleased) and taking mixes
  // and presubtracts left without use with it.
  bool KillIfNotUsed(Compiler* compiler, bool countsReleased);
  bool DecrementAndKillIfNotUsed(Compiler* compiler);

  // ---- dominance ----
  bool Dominates(IRInst* other) const;
  static IRInst* CommonDominator(IRInst* a, IRInst* b);

  // ---- constant operands ----
  // Operand i reads a constant with these channel values: an encoded constant
  // when the target can encode four float values, else a literal of the pool
  // holding the distinct values (integers first, then floats, then named
  // values, larger values first, unless x and y are both named). The
  // operand's swizzle then names the literal channel of each channel's value;
  // a swizzle byte of 4 stays 4. Before SSA form the operand is bound to the
  // constant's register, in SSA form to its load. Nothing without a CFG.
  void SetConstArg(CFG* cfg, int i, Konst x, Konst y, Konst z, Konst w);
  void SetConstArg(CFG* cfg, int i, float x, float y, float z, float w);
  void SetConstArg(CFG* cfg, int i, int x, int y, int z, int w);
  void SetConstArg(CFG* cfg, int i, named_value x, named_value y, named_value z, named_value w);
  // Operand i reads the constant register (type, number). A constant-buffer
  // load's operand reads the integer number itself, swizzle xxxx.
  void SetArgAsConst(int i, OpTables::RegType type, int number);
  // Source i reads a literal whose requested channels (m byte 0) hold values.
  bool SrcIsConst(int i, SwizzleOrMaskInfo m, NumberRep* values);
  // Source i reads a literal in every requested channel; out receives the
  // values with the source modifiers applied (phis take none). With first, all
  // requested channels take the value of the first swizzle entry that is not 4.
  bool SrcIsConstGetValue(int i, SwizzleOrMaskInfo m, bool first, NumberRep* out);
  // Every requested channel of source i reads one literal value (zeros of
  // either sign count as one); out receives it with the modifiers applied.
  bool SrcIsDuplicatedConst(int i, SwizzleOrMaskInfo m, Konst& out);
  // Every channel source i reads is a float literal that is not negative
  // (-0.0 is not); the modifiers are not consulted.
  bool SrcNotNegative(int i);
  // The constant source i reads may be encoded into user's written channels.
  bool ArgUsesAreChannelEncodable(int i, IRInst* user, CFG* cfg) const;

  // ---- literal constants ----
  // Called on the entry block's last-load position: the nearest literal load
  // with room for n more values receives the probe's first n values; null
  // when there is none or it may not be packed.
  IRInst* FindLCWithRoom(int n, IRInst* probe, VRegTable* table, Compiler* compiler);

  // ---- opcode changes ----
  // Changes the opcode and keeps the extra operands (resources, the
  // partial-write input) right behind the new opcode's operation inputs:
  // they move up or down, the operation inputs gained or vacated at the end
  // are cleared (their swizzles stay). Use lists are not touched.
  void SetOpCodeAndAdjustInputs(OpTables::Op op, Compiler* compiler);
  // Changes the opcode and drops every source beyond its operation inputs,
  // the partial-write input included.
  void SetOpCodeAndClearExtraInputs(OpTables::Op op, Compiler* compiler);
  // Swaps the whole operand records i and j (0-5) with their operand words;
  // the definitions stay those read, so no use list changes.
  void ExchangeSourceOperands(int i, int j, Compiler* compiler);
  // The target's equivalent opcode (IrSub with source 2's negate inverted when
  // subtract), reading channel c1, c2, c3 replicated through sources 1-3 (as
  // many as the opcode has); the write mask stays.
  void ChangeToScalar(int c1, int c2, int c3, bool subtract, Compiler* compiler);
  // The target's equivalent opcode; the any entries of the first three
  // sources' swizzles repeat their first channel. True when the old opcode was
  // a subtraction (IrSub, IrSubPrev), whose source 2 is then negated.
  bool ChangeToVector(Compiler* compiler);
  // For a commutative opcode: a literal goes to source 2, and of two literals
  // the one of -2, -1, 1, 2; NaN literals keep their place.
  void PutInstInNormalFormForKnownPatterns(Compiler* compiler);
  bool Validate(Compiler*) const { return true; }

  // ---- SSA reshaping (backend/opt/ssa) ----
  // A move of 0.0 or 1.0 over a fetch that already delivers those constants
  // in the channels it writes becomes a plain move of the fetch.
  void Special01Case(CFG* cfg);
  // The one instruction the sources 1 .. n name besides this instruction and
  // null sources; null when there is none or two differ.
  IRInst* ParmCmp() const;
  // Every source 1 .. n has a definition.
  bool AllParmsSet() const;
  // Every source 1 .. n names the same definition, which is not null.
  bool AllParmsSameDef() const;
  bool ValidateMix(Compiler*) const { return true; }

  // ---- export slots and component semantics ----
  static int KindOfExportSlot(OpTables::RegType t);
  static int ExportOrder(OpTables::RegType t);
  // The destination becomes the output slot (t, number); a root from now on.
  void MarkInstructionAsExport(CFG* cfg, OpTables::RegType t, int number);
  // Component semantic words of channel c (0-3; other channels are ignored
  // and read as 0): usage index in bits 0-15, usage in 16-23, default
  // selector in 24-31.
  void SetComponentSemanticForExport(int c, OpTables::ImportUsage usage, int index);
  void SetComponentSemantic4(int c, int defaultSelector, OpTables::ImportUsage usage, int index);
  int GetComponentUsage(int c) const;
  int GetComponentUsageIndex(int c) const;
  int GetComponentDefault(int c) const;
  // Per channel 5 for default selector 1, 6 for 2, else 4.
  SwizzleOrMaskInfo GetComponentDefaults() const;

  // ---- indexing and predicates ----
  // The indexing mode of operand i's register type (a source with a
  // definition: the definition's destination type); 0 for the destination
  // of an instruction without outputs and for an operand naming no type.
  int GetIndexingMode(int i) const;
  // Some operand (the destination or an input) is loop-indexed; never for a
  // loop-start instruction.
  bool UsesLoopIndex() const;
  // The loop-indexed operands read or write the registers of one index value:
  // the loop register and indexed temporaries become integer literals,
  // indexed constants constant registers (register 0 for an index outside
  // 0-255), indexed inputs input registers and an indexed destination a
  // temporary (SSA form) or an output register; an input or output index
  // outside 0-255 fails with 13 (loop unrolling, backend/opt/cfg).
  void InstantiateLoopIndex(int64_t index, CFG* cfg);
  int GetIndexingOffset(int i) const;
  // The swizzle of the first extra operand before the partial-write input
  // whose definition sets a predicate; identity when there is none.
  SwizzleOrMaskInfo GetPredicateSwizzle() const;
  bool IsGsOutput(CFG* cfg) const;
  bool DefWritesMemory() const;
  bool IsSrcInt(int i, CFG* cfg) const;
  // Whether the value is an integer, followed back through selects, exports
  // and moves.
  bool IsDstInt(CFG* cfg) const;
  void GetVertexBufferInfo(unsigned* a, int* b, int* c, Compiler*) const;
  // Texel offsets: clamped to [-4.0, 3.875], stored in fixed point with four
  // fraction bits in the fetch record.
  void SetXOffsetForTexture(float offset);
  void SetYOffsetForTexture(float offset);
  void SetZOffsetForTexture(float offset);
  // The first operation input that supplies channel c of a mix; -1 when none.
  int FindInputInMix(int c) const;
  bool IsLoadInterpPsInput(Compiler* compiler) const;
  bool IsSwizzleEncodableConst(Compiler* compiler, SwizzleOrMaskInfo s) const;
  bool IsSimpleMovWithSwizzle() const;
  bool ReadAndModifySameSR() const;

  // The destination's write mask and the channels the sources read.
  int NumWrittenChannel() const { return NumWrittenChannels(operands[0].swizzle); }
  bool ChannelIsWritten(int c) const { return operands[0].swizzle[c] != 1; }
  bool DestWritesOneChannel() const { return WritesOneChannel(operands[0].swizzle); }
  bool WritesRGB() const;
  bool WritesAlpha() const { return operands[0].swizzle[3] == 0; }
  bool DestHasMasks() const;
  bool UsesRGB(int i) const;
  bool UsesAlpha(int i) const;
  bool HasModifiers(int i) const;
  bool HasStraightSwizzle(int i) const;

 private:
  // Sources 6 and up (null when absent or i is negative).
  Operand* GetExtraOperand(int i);
  Operand* ExtraOperandRecord(int i, Compiler* compiler);
  Operand* ExtraOperandRecord(int i, Arena* arena);
  // Operand i, creating the records of sources above 5.
  Operand* OperandRecord(int i, Arena* arena);
  // The removal shared by Kill and KillInDeadCode.
  void KillWith(bool dropCounts, Compiler* compiler);
  // Takes the instruction out of its block's list when it stands in it.
  void Unlink();
};

// Clamps f to [-2^(a-1), 2^(a-1) - 2^-(b-1)] and scales it by 2^b, truncating
// toward zero; NaN gives 0 and the result saturates to the 32-bit range.
int32_t FloatToFixed(float f, int intBits, int fracBits);
// Answers 0.0 for every input.
float FixedToFloat(unsigned value, int intBits, int fracBits);
// Does nothing.
inline void MaskCheck(SwizzleOrMaskInfo) {}

// The immediate constant buffer an IrImmedConstBuffer instruction stands for,
// as the IL holds it: a 32-bit word count followed by that many words. The
// pointer lives in per-kind words 1-2.
inline const uint32_t* ImmedConstBufferData(const IRInst* inst) {
  const uint32_t* p;
  std::memcpy(&p, &inst->kindData[0], sizeof p);
  return p;
}
inline void SetImmedConstBufferData(IRInst* inst, const uint32_t* data) {
  std::memcpy(&inst->kindData[0], &data, sizeof data);
}
static_assert(sizeof(const uint32_t*) <= 2 * sizeof(uint32_t));

// Defined here, where both classes are complete: asked for nearly every
// operand a pass looks at.
#include "backend/opcodes/opcode_info.h"

inline int OpcodeInfo::OperationInputs(const IRInst* inst) const { return OperationInputsFor(inst->numInputs); }
inline int OperationInputCount(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}
