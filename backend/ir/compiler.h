// The back end's central object, one per compiler handle.
//
// It holds the client's callbacks, the jump point and result code of the
// failure path, the retry record, the three arenas of a compile attempt, the
// target chip and target, the option flags and tuning values, the per-shader
// counters, the current CFG and the opcode table. Every back-end pass reaches it
// directly or through the CFG.
//
// The Compiler is placed in client memory obtained from the allocate callback,
// which returns zero-filled storage; a few option-flag bits rely on that (they
// are never written and so stay off).
//
// Failure path: a failing routine stores a result code and longjmps to the jump
// point that the compile entry set with setjmp(*compiler->jumpBuffer). Code
// between that jump point and any routine that can fail must not keep objects
// with non-trivial destructors on the stack.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/option_flags.h"
#include "backend/ir/retry_manager.h"
#include "backend/target/hw_limits.h"
#include "sc_interface.h"

class HwLimits;
class HwChip;
class CFG;
class LoopHeader;
class OpcodeInfo;
namespace OpTables {
enum Op : int32_t;
}  // namespace OpTables
class IRInst;
class InternalHashTable;
class InternalVector;
class CurrentValue;
struct KnownNumber;
struct UnknownNumber;
union NumberRep;
class CompilerExternal;
class ResourceModel;
class ThreadModel;
struct _SC_HWSHADER;
struct _SS_SHADER_STORE;
struct _SSM_REGISTRY;
struct ILProgram;

// Internal result codes of a compile (0 = success).
enum CompilerResult : int32_t {
  kResultOk = 0,
  kResultInternal = 1,               // a structure walk or consistency check failed
  kResultOutOfMemory = 2,            // the client's allocate callback answered null
  kResultRegisterAllocation = 3,     // register allocation failed
  kResultDoesNotFit = 4,             // the code exceeds the target's size limit
  kResultIndexBeyondLimit = 5,       // a declared or scheduled index beyond a limit
  kResultLoopNesting = 6,            // loops nested deeper than the target allows
  kResultBoolConstLimit = 7,         // boolean constant register beyond the limit
  kResultFloatConstLimit = 8,        // float constant register beyond the limit
  kResultIntConstLimit = 9,          // integer constant register beyond the limit
  kResultNoConstRegister = 10,       // no free physical constant register
  kResultSchedulingLimit = 11,       // a block reached the scheduling limit
  kResultUnsupportedTarget = 12,     // the client named a target kind without target
  kResultUnsupportedOperand = 13,    // no translation of an operand form or register
  kResultNoDynamicCompare = 14,      // the target provides no dynamic compare
  kResultSourceModifier = 15,        // an unsupported source-modifier form
  kResultNoPositionExport = 16,      // a vertex shader without position export
  kResultThreadIndex = 17,           // a thread or group index register is missing
  kResultUnsupportedILOpcode = 18,   // an IL opcode the back end does not support
  kResultLdsSize = 19,               // local data share use beyond the limit
  kResultPreAssignedExhausted = 20,  // interpolators or pre-assigned registers exhausted
  kResultILRejected = 21,            // an IL construct the translation rejects
  kResultRetryAfterSuccess = 22,     // retry requested after a successful assembly
  kResultUndeclaredLiteral = 24,     // a literal used that no instruction declares
};

// Target kinds of Compiler::SetTarget; only the Zentho target exists.
enum TargetType : int32_t {
  kTargetZentho = 0,
};

// A bit number in a u32 debug-output mask.
using DebugOutputFlag = int;

inline void SetDofFlag(DebugOutputFlag flag, uint32_t& mask) { mask |= 1u << (flag & 31); }
inline void ResetDofFlag(DebugOutputFlag flag, uint32_t& mask) { mask &= ~(1u << (flag & 31)); }
inline bool GetDofFlag(DebugOutputFlag flag, uint32_t mask) { return (mask >> (flag & 31)) & 1u; }

class Compiler : public ArenaOwner {
 public:
  static constexpr int kNumArenas = 3;
  static constexpr int kProgramArena = 0;  // the ILProgram
  static constexpr int kIRArena = 1;       // opcode table, CFG, blocks, instructions
  static constexpr int kScratchArena = 2;  // short-lived, wiped after each phase
  static constexpr int kMaxPrograms = 20;
  static constexpr int kStatisticsWords = 42;

  Compiler(void* context, SC_ALLOCATE_FUNC allocate, SC_FREE_FUNC free,
           _SS_SHADER_STORE* shaderStore, _SSM_REGISTRY* registry, SC_PRINT_FUNC print,
           SC_OPEN_FILE_FUNC openFile, SC_CLOSE_FILE_FUNC closeFile, SC_WRITE_FILE_FUNC writeFile,
           SC_READ_FILE_FUNC readFile, SC_QUERY_REGISTRY_FUNC queryRegistry);
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // ArenaOwner: the client's callbacks and the out-of-memory exit.
  void* ClientAllocate(uint32_t size) override;
  void ClientFree(void* p) override;
  [[noreturn]] void OutOfMemoryExit() override;

  // Releases the arenas; with withTarget also the target chip (or a provisional
  // target that no chip holds).
  void ReleaseSpace(bool withTarget);
  // Clears the attempt state, creates the missing arenas, sets the flag defaults.
  void InitContextPerApp();
  // Resets the per-shader counters.
  void InitContextPerShader();

  // Option flags (the Compiler's own bits) and tuning values.
  void OptFlagDefaults();
  void SetOptFlagsWithDriver(const uint32_t* options);
  void SetOptFlag(int n) { optFlags[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }
  void ResetOptFlag(int n) { optFlags[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7))); }
  // The Compiler's bit n alone, without the target's capability.
  bool OwnOptFlag(int n) const { return (optFlags[n >> 3] >> (n & 7)) & 1u; }
  // Whether flag n takes effect: the Compiler's bit and the target's capability.
  bool OptFlagIsOn(int n) const { return OwnOptFlag(n) && target != nullptr && TargetOptFlagIsOn(n); }
  // An unrolling of l exceeds a limit: the last index of an index-addressed
  // loop, the target's control-flow test, the body and program limits (256
  // and the program budget in SSA form, 4096 and twice the budget before) and,
  // after a retry, the unroll budget. Sizes in 64 bits so that no product
  // wraps.
  bool UnrolledLoopTooBig(LoopHeader* l, int64_t unrolledSize, int64_t programSize, int64_t bodySize) const;
  bool OptFlagState(int which, int value) const;
  uint32_t getOptSignature() const;

  void SetTarget(TargetType type);
  // The hardware shader record of the current shader kind.
  _SC_HWSHADER* GetHw();
  void UpdateFloatConstUsage(int n, int unused, int value);
  void UpdateBoolConstUsage(int n, int unused, int value);
  void UpdateIntConstUsage(int n, int unused, int value);
  void UpdateFloatConstOptimize(int n, int unused, int value);
  void UpdateArrayFloatConstUsage(int n, int unused, int value);
  void UpdateArrayFloatConstUsageFromInst(IRInst* inst, int i, int kind);
  bool DoIEEEFloatMath() const;
  // The instruction's opcode works channel by channel: it lies below the
  // target's op-table size, its row has the vector bit and not the
  // cross-channel bit.
  bool ParallelOp(const IRInst* inst) const;
  void CodeBuffer(int bytes, int i);

  // Creates arena i when it does not exist and returns it.
  Arena* MakeAp(int i);
  // Recycle switch of the three arenas = the Compiler's flag 53.
  void SetRecycle();
  // Wipes arena i (chunks back to the client, the arena object stays).
  void WipeArena(int i);
  // Releases arena i completely (chunks and the arena object).
  void ReleaseArena(int i);

  // Client storage; a null answer stores result 2 and jumps back.
  void* Malloc(uint32_t size);
  // Stores the code (after consulting the retry record for every code but 22)
  // and jumps back to the jump point. `where` is the failing routine, named in
  // the detail of results 1 and 13 (NameRefusal).
  [[noreturn]] void Error(int code, const char* where = __builtin_FUNCTION());
  // Clears the retry request, stores the code and jumps back: for failures
  // that no retry could change.
  [[noreturn]] void FailWithoutRetry(int code, const char* where = __builtin_FUNCTION());

  // Calls nest at most this deep, whether the IL reader inlines them or they
  // stay subroutines.
  static constexpr int kMaxCallDepth = 32;
  // Refuses a program whose live calls nest deeper: a construct this back end
  // rejects (21), with the limit named.
  [[noreturn]] void FailCallDepth();

  // Builds the opcode table in the IR arena.
  void InitOpcodeInfoTable();
  // The opcode table's entry for op. An opcode outside the table or one
  // without a descriptor (0-12, 325, 326) fails the compile with code 1.
  OpcodeInfo* Lookup(OpTables::Op op);

  // Only on targets with flag-word bit 4, for a scalar opcode.
  bool InstCanHaveOnlyOneOutput(IRInst* inst);
  // The sources read w, x, y: the opcode is scalar.
  bool SourcesAreWXY(IRInst* inst);

  // ---- value numbers (backend/opt/ssa/value_tables.cpp) ----
  int32_t GetNextVN() { return ++vnCounter; }
  int32_t GetNextKnownVN() { return --knownVnCounter; }
  int32_t GetMaxUnknownVN() const { return vnCounter; }
  int32_t GetMaxKnownVN() const { return knownVnCounter; }
  // The counters back to 4 and -2: the first unknown value is 5, the first
  // constant -3.
  void ResetVN();
  // New, empty tables (1024 buckets each), lists and lookup keys in the
  // scratch arena.
  void CreateValueTables();
  // Forgets the tables, lists and keys (the arena holding them goes).
  void DropValueTables();
  // The record of a known value number; null when none (or no tables).
  KnownNumber* FindKnownVN(int vn);
  // The record of 32 bits; a new one with the next known number (or with vn,
  // leaving the counter alone) when none exists.
  KnownNumber* FindOrCreateKnownVN(NumberRep value);
  KnownNumber* FindOrCreateKnownVN(NumberRep value, int vn);
  UnknownNumber* FindUnknownVN(int vn);
  // The record of that number; a new one without source when none exists.
  UnknownNumber* FindOrCreateUnknownVN(int vn);
  // The unknown value of channel c of cv's operation: a packable per-channel
  // operation (op-table row bit 1, not cross-channel) or a phi shares the
  // record of an equal operation on the same channel inputs.
  UnknownNumber* FindOrCreateUnknownVN(int c, CurrentValue* cv);

  // Offers input k of inst to the target for replacement by an encodable
  // constant (dependence reduction); true when it was replaced.
  bool RewriteToUseEncodableConstants(IRInst* inst, int k, CFG* cfg);

  ResourceModel* GetTargetSchedModel();
  ThreadModel* GetTargetThreadModel();

  void SetDebugOutputFlags(uint32_t mask) { debugOutputMask = mask; }
  void OpenCompilerOutputFile(const char* name, va_list args);
  void Output(const char* format, ...);

  // Compile entries.
  // Every IL stream comes with its length in tokens; nothing is read at or past it.
  static int CompileShader(Compiler* compiler, _SC_HWSHADER* hw, const uint32_t* il,
                           uint32_t ilTokens, const uint32_t* options, CompilerExternal* handle);
  static int CompileVSPair(Compiler* compiler, _SC_HWSHADER* hwPair[2], const uint32_t* il,
                           uint32_t ilTokens, const uint32_t* options, int mode,
                           CompilerExternal* handle);
  static int MergeShaderPair(Compiler* compiler, _SC_HWSHADER* hw, const uint32_t* ilA,
                             uint32_t ilTokensA, const uint32_t* ilB, uint32_t ilTokensB,
                             const uint32_t* options, CompilerExternal* handle);
  static void Compile(Compiler* compiler, ILProgram* program);

  // ---- fields, in this order ----
  _SS_SHADER_STORE* shaderStore = nullptr;  // null from the IL-level interface
  std::jmp_buf* jumpBuffer = nullptr;       // the jump point of the current compile entry
  std::jmp_buf jumpBufferStorage = {};      // (std::jmp_buf is suitably aligned already)
  int32_t resultCode = 0;                   // internal result code of the last compile
  RetryManager retry = {};
  HwLimits* target = nullptr;    // null until a target is set
  HwChip* targetChip = nullptr;  // the chip holding the stage targets

  // Per-shader state, first group (reset by InitContextPerShader).
  int32_t instIdCounter = 0;          // next unique instruction id
  _SSM_REGISTRY* registry = nullptr;  // null from the IL-level interface
  int32_t blockIdCounter = 0;         // next block id
  int64_t perShaderWide = 0;          // 64-bit per-shader field
  int32_t tempCounter = 0;            // temporary indices (first is 1)
  int32_t fixedRegCounter = 0;        // raised by each FixedValue
  int32_t regCounter = 0;             // serial of each new VRegInfo
  int32_t loopSetCounters[4] = {};    // constant, input, output, temporary sets

  SC_FREE_FUNC freeCallback = nullptr;
  SC_ALLOCATE_FUNC allocateCallback = nullptr;
  void* clientContext = nullptr;
  SC_PRINT_FUNC printCallback = nullptr;
  SC_OPEN_FILE_FUNC openFileCallback = nullptr;
  SC_CLOSE_FILE_FUNC closeFileCallback = nullptr;
  SC_WRITE_FILE_FUNC writeFileCallback = nullptr;
  SC_READ_FILE_FUNC readFileCallback = nullptr;
  SC_QUERY_REGISTRY_FUNC queryRegistryCallback = nullptr;

  Arena* arenas[kNumArenas] = {};      // program record, IR, scratch
  CompilerExternal* handle = nullptr;  // the handle of the compile in progress

  // Per-shader state, second group.
  int32_t internalTempCounter = 0;  // lowered before each use: -1, -2, ...
  int32_t mixRegCounter = 0;        // Mix registers of value numbering's selects: -1, -2, ...
  uint8_t perShaderBytes[20] = {};
  int32_t perShaderWord0 = 0;
  int32_t perShaderWordMinus1 = 0;
  int32_t vnCounter = 0;       // GetNextVN raises it and returns the new value
  int32_t knownVnCounter = 0;  // GetNextKnownVN lowers it and returns the new value
  int32_t perShaderWord0b = 0;
  int32_t whileLoopConstReg = 0;  // integer-constant register shared by while loops
  // The number of the last virtual register handed out, -1 when none; every
  // pass that makes a fresh virtual register raises it and uses the new value.
  int32_t virtualRegCounter = -1;
  // Numbers of the indexed register sets the IL translation makes, raised
  // before each use so that the first set of a shader is 1: the loop-indexed
  // constant, input, output and temporary sets (CLI, VLI, OLI, TRI) and the
  // address-indexed sets, which CBI and TBI share.
  int32_t indexedSetNumbers[5] = {};

  uint32_t codeSizes[kMaxPrograms] = {};  // machine-code size in dwords of program i
  void* codeBuffers[kMaxPrograms] = {};   // code buffer of program i
  _SC_HWSHADER* hwShaders[2] = {};        // record of program 0 and the pair's second
  int32_t currentProgram = 0;             // program of the ILProgram being compiled
  uint32_t debugOutputMask = 0;           // DebugOutputFlag bits
  uint32_t statistics[kStatisticsWords] = {};
  uint8_t optFlags[kNumOptFlagBytes] = {};
  // Tuning values (modes and firing limits; kNoFiringLimit = no limit).
  int32_t ifConversionMode = 0;        // 0 none, 1 heuristic, 2 heuristic (GL), 3 always
  int32_t registerAllocationMode = 0;  // 0: phi replacement and global allocation run
  int32_t copyFoldLimit = 0;
  int32_t renameLimit = 0;
  int32_t foldLimit = 0;  // value-numbering limit
  int32_t moveBypassLimit = 0;
  int32_t mixLimit = 0;
  int32_t uselessPhiLimit = 0;
  int32_t coalesceLimits[2] = {};
  int32_t globalAllocRoundLimit = 0;
  int32_t condInputLimit = 0;
  int32_t ifFlattenLimit = 0;
  int32_t unrolledLoopLimit = 0;
  int32_t innerIfConvertLimit = 0;
  int32_t splitAndFitLimit = 0;
  int32_t retryLimit = 0;
  int32_t treeDepthLimit = 0;  // computation-tree depth limit
  CFG* currentCfg = nullptr;
  OpcodeInfo** opcodeTable = nullptr;  // built per attempt by InitOpcodeInfoTable

  // Value numbering of the attempt: the four tables (known numbers by number
  // and by value, unknown numbers by number and by operation), the lists of
  // all records and the two lookup keys. They live in the scratch arena and
  // are forgotten whenever it is wiped and at every attempt.
  InternalHashTable* kValTable = nullptr;
  InternalHashTable* kNumberTable = nullptr;
  InternalHashTable* ukValTable = nullptr;
  InternalHashTable* ukSrcTable = nullptr;
  InternalVector* knownNumbers = nullptr;    // KnownNumber*
  InternalVector* unknownNumbers = nullptr;  // UnknownNumber*
  KnownNumber* knownKey = nullptr;
  UnknownNumber* unknownKey = nullptr;

  // What a failing routine adds to its result code for the client's log (the
  // IL opcode or the register it refused, the limit it met), e.g. "IL opcode
  // 123"; empty when it said nothing. Cleared at every attempt, kept after
  // the compile returns so that the driver can read it with the code.
  static constexpr int kResultDetailSize = 128;
  char resultDetail[kResultDetailSize] = {};
  // Formats the detail (truncated to fit); call it just before the failure.
  void NoteResultDetail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Results 1 and 13 always name what was refused: while the IL is
  // translated, the IL operation in hand follows what the failing routine
  // said of its operand ("source select 6 in channel w of IL operation MUL",
  // or "IL operation MUL" alone); after it, a failing routine that said
  // nothing is named ("in UpdateCallee").
  void NameRefusal(int code, const char* where);
  // Appends the IL operation the reader read last to the detail ("IL
  // operation MUL", after other text " of IL operation MUL", after text that
  // ends in a blank "IL operation MUL" again; "IL opcode N" beyond the IL's
  // table).
  void AppendILOperationRead();
  // The IL opcode of the statement the IL reader read last (all ones before
  // the first). It stays after the compile, so that a compile that fails with
  // result 18 can name the IL operation it refused (ILRefusedOperationName).
  uint32_t ilOpcodeRead = 0xFFFFFFFFu;
  // Set once the IL of the attempt has been read and translated whole: a
  // failure after it is the back end's own, never the stream's.
  bool ilTranslated = false;

 private:
  // Asked on nearly every option-flag test, so read here.
  bool TargetOptFlagIsOn(int n) const { return target->OptFlagIsOn(n); }
  void ResetAttemptState();
  // Frees the target chip with its targets, or a provisional target alone.
  void ReleaseTarget();
};
