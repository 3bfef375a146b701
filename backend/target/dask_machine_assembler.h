// The Zentho machine assembler: turns the scheduled, allocated IR of one
// shader into the image of machine_code.h (CF words, then instruction words)
// and fills the hardware record's statistics, constant tables and vertex
// patches.
//
// The object and its two stacks live in the Compiler's scratch arena, the CF
// and instruction buffers in the IR arena; it owns nothing outside the arenas,
// so a failure that jumps back to the compile entry leaves nothing behind
// (the arenas are reset for the next attempt). The destructor only hands the
// latest allocations back to their arenas.
//
// Operations by file:
// - dask_machine_assembler.cpp: creation, start, size check, final pass and
//   output, the guarded buffer writers;
// - the clause builder and program end, the ALU encoders and the fetch and
//   export encoders in their own files;
// - structured control flow (ifs, loops, calls) in its own file.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/target/machine_assembler.h"
#include "backend/target/machine_code.h"
#include "backend/opcodes/op_tables.h"

class Zentho;
struct _SC_HWSHADER;

class DaskMachineAssembler : public MachineAssembler, public ArenaPlaced {
 public:
  DaskMachineAssembler() = default;
  // Hands the buffers and the two stacks back to their arenas where each is
  // still the latest allocation.
  ~DaskMachineAssembler() override;
  DaskMachineAssembler(const DaskMachineAssembler&) = delete;
  DaskMachineAssembler& operator=(const DaskMachineAssembler&) = delete;

  // ---- start, size check, final pass and output ----
  bool ShaderDoesNotFit() override;
  void FinishUp() override;
  void Init(Assembler* assembler, int shader, Compiler* compiler) override;
  void ReInit() override;
  void AssemblerStats() override {}
  Assembler* DrivingAssembler() override { return assembler; }
  int GetCodeSizeInBytes() override;
  void OutputCode(unsigned int& sizeInDwords, int shaderIndex) override;
  // Adds delta to the code offset of every recorded vertex patch.
  void OutputPatches(int delta);

  // ---- clauses and program end ----
  void AssembleBlock(Block* block) override;
  void AssembleIRList(DList& list, bool firstWait) override;
  // Writes an EXEC word with these fields and remembers it as the last CF word.
  void EmitExec_base(uint32_t serialize, uint32_t vcache, uint32_t address, uint32_t count);
  // An EXEC word for the last count instruction words, with the first-clause
  // rule of a single leading fetch.
  void EmitExec(uint32_t serialize, uint32_t vcache, uint32_t count);
  void EmitAlloc(uint32_t size, uint32_t kind);
  void EmitCfNop();
  void FillNop();
  void FinishShaderMain();

  // ---- ALU instructions ----
  void AssembleAlu(IRInst*, char* word, Compiler*) override;
  void AssembleMove(IRInst*, char* word, Compiler*) override;
  void AssembleMoveBase(IRInst*, char* word, Compiler*) override;
  void AssembleKill(IRInst*, char* word, Compiler*) override;
  void AssembleKill2(IRInst*, char* word, Compiler*) override;
  void AssembleDest(IRInst*, char* word);
  // Encodes input operand (1-based) into source field source (1-3).
  virtual void AssembleSrcRegConst(IRInst*, char* word, int operand, int source);
  void AssembleLoadConst(IRInst*, Compiler*);
  IRInst* ReplaceLit(IRInst*);
  void ReportSwizzleInUse(IRInst*, int) {}

  // ---- fetches and exports ----
  void AssembleVertexFetch(IRInst*, char* word, Compiler*) override;
  void AssembleTextureFetch(IRInst*, char* word, Compiler*) override;
  void AssembleExport(IRInst*, char* word, Compiler*) override;
  void AssemblePixelColorAndFog(IRInst*, char* word, Compiler*);
  IRInst* ExpandFetchTexGrad(IRInst*);
  void AddVertexPatch(uint32_t constant, uint32_t codeOffset, uint32_t fetchOffset);
  void OutputVertexInfo(IRInst*, Compiler*);

  // ---- structured control flow ----
  void AssembleLoopHeader(LoopHeader*, DList*, Compiler*) override;
  void AssembleIfHeader(IfHeader*, DList*, Compiler*) override;
  bool AssembleAsConditionalBreakOrContinue(IfHeader*, DList*, bool& isContinue, Assembler&,
                                            Compiler*) override;
  void AssembleIfFooter(IfFooter*, DList*, Compiler*) override;
  void AssembleIfFooterStatic() override;
  void AssembleJumpTableHeader(JumpTableHeader*, DList*, Compiler*) override {}
  void AssembleJumpTableFooter(JumpTableFooter*, DList*, Compiler*) override {}
  void AssembleLoopFooter(LoopFooter*, DList*, Compiler*) override;
  void AssemblePostLoopFooter(PostLoopFooter*, DList*, Compiler*) override;
  void AssembleBreakBlock(BreakBlock*, DList*, Compiler*) override;
  void AssembleContinueBlock(ContinueBlock*, DList*, Compiler*) override;
  void AssembleCallBlock(CallBlock*, DList*, Compiler*) override;
  void AssembleSubrEntry(SubrEntryBlock*, DList*, Compiler*) override;
  void AssembleSubrExit(SubrExitBlock*, DList*, Compiler*) override;
  void EmitElse() override;
  void EmitElse(IfHeader*, DList*, Compiler*) override;
  uint32_t EmitCJmp(bool cond, int boolRegister, bool force) override;
  void EmitLoopStart(int loopId, bool repeat) override;
  void EmitLoopEnd(int loopId) override;
  void EmitCall(int cfByteOffset) override;
  void EmitRet() override;
  // Pops the pending jump and writes target into its address.
  void FulfillCurrentCfJmp(uint32_t target);

  // ---- predicate stack and the instructions control flow adds ----
  // The top predicate state (0 when the stack is empty).
  uint32_t TopPredicate() const;
  void PushPredicate(uint32_t state);
  // Pops the top state and answers the new top; an empty stack (a malformed
  // block structure) ends the compile with code 1.
  uint32_t PopPredicate();
  // The instruction standing for the predicate-stack register, taken after
  // allocation on first need.
  IRInst* PredStackReg();
  // Operand k of inst reads the marker value: from a channel of a literal
  // the shader loads already, else from a literal made to hold it in all four
  // channels; recorded in the hardware record.
  void ReadMarker(IRInst* inst, int k, float value);
  // A new instruction of op in no list with predicate state 0, writing the
  // predicate-stack register's w (or nothing at all without writesRegister).
  IRInst* NewPredicateInst(OpTables::Op op, bool writesRegister = true);
  // Appends to block a predicate reset from the marker, executed where the
  // predicate is true (a break or continue leaving the loop's pass).
  void AppendPredicateReset(Block* block, float marker);
  // Input k of inst reads def's destination through one selector in all
  // four channels.
  static void ReadChannel(IRInst* inst, int k, IRInst* def, uint8_t selector);
  // The condition of a dynamic if or conditional break as one of ==, !=, >,
  // >=: less-than forms become greater-than forms on the negated operand.
  // Other relations end the compile with code 13.
  OpTables::RelOp ReducedRelOp(IRInst* condition, bool& negate);

  // ---- guarded buffer access ----
  // Room for one more CF word, or the compile ends with code 1: the next CF
  // word's bytes (zero) without advancing.
  uint8_t* CfRoom();
  // Writes w as the next CF word, advances the write pointer and the count and
  // answers the word's index.
  uint32_t AppendCfWord(zcode::CfWord w);
  // Room for the current instruction word, or the compile ends with code 1.
  void CheckInstRoom();
  // The CF word of index i.
  uint8_t* CfWordAt(uint32_t i) { return cfBase + static_cast<size_t>(i) * zcode::kCfWordBytes; }
  // The hardware record of the shader kind being compiled.
  _SC_HWSHADER* Record();

  // ---- state ----
  Compiler* compiler = nullptr;
  Assembler* assembler = nullptr;
  // The register of conditional break and continue tests, -1 until needed.
  int32_t compareRegister = -1;
  // The instruction standing for the predicate-stack register, null until needed.
  IRInst* predStackRegDef = nullptr;
  // Predicate states: 0 not predicated, 2 executed where false, 3 where true.
  Vector<uint32_t>* predicateStack = nullptr;
  // The moves that saved the predicate at loop entry.
  Vector<IRInst*>* predSaveStack = nullptr;
  // Between a subroutine's entry and exit: its loops save the predicate in
  // registers of their own, since a call may sit in a caller's loop whose
  // save holds a channel of the predicate-stack register.
  bool inSubroutine = false;
  // The marker literals 0.0, 10000.0 and 20000.0, null until needed.
  IRInst* markerLiterals[3] = {};
  uint8_t markerChannels[3] = {};
  uint8_t* cfBase = nullptr;
  uint8_t* cfWrite = nullptr;
  uint8_t* instWrite = nullptr;
  uint8_t* instBase = nullptr;
  uint8_t* lastCfWord = nullptr;
  int32_t numInstWords = 0;
  int32_t numCfWords = 0;
  int32_t numFetches = 0;
  int32_t maxLoopDepth = 0;
  Zentho* target = nullptr;
  // One past the end of each buffer: every write is checked against them.
  uint8_t* cfEnd = nullptr;
  uint8_t* instEnd = nullptr;
};
