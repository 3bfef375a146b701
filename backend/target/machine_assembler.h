// The interface through which the assembly driver and the blocks turn the
// allocated IR of one shader into machine code: the operations the blocks
// forward to, and the instruction operations that OpcodeInfo::Assemble chooses
// by operation kind. The target's assembler implements them; an instruction
// operation it does not implement emits nothing.
#pragma once

#include <cstdint>

class Block;
class IRInst;
class CallBlock;
class Compiler;
class DList;
class IfFooter;
class IfHeader;
class JumpTableFooter;
class JumpTableHeader;
class LoopFooter;
class LoopHeader;
class PostLoopFooter;
class BreakBlock;
class ContinueBlock;
class SubrEntryBlock;
class SubrExitBlock;
class SyncBarrierBlock;
class Assembler;
struct Konst;

class MachineAssembler {
 public:
  virtual ~MachineAssembler() = default;

  // ---- the shader's life: start, size, final pass and output ----
  virtual bool ShaderDoesNotFit() = 0;
  virtual void FinishUp() = 0;
  virtual void Init(Assembler* assembler, int shader, Compiler* compiler) = 0;
  virtual void ReInit() = 0;
  virtual void AssemblerStats() = 0;
  virtual int GetCodeSizeInBytes() = 0;
  // Writes the image into the target's code buffer of shader shaderIndex and
  // stores its size in dwords.
  virtual void OutputCode(unsigned int& sizeInDwords, int shaderIndex) = 0;

  // The Assembler driving this one (the base has no data of its own, so the
  // shared bodies below reach the driver's stacks and Compiler through it).
  virtual Assembler* DrivingAssembler() = 0;

  // One block in layout order (its kind's Block::Assemble forwards back here).
  virtual void AssembleBlock(Block* block) = 0;
  // The machine code of an instruction list; flag is bit 0x4000 of the block's flags.
  virtual void AssembleIRList(DList& list, bool flag) = 0;
  virtual void AssembleLoopHeader(LoopHeader*, DList*, Compiler*) = 0;
  virtual void AssembleIfHeader(IfHeader*, DList*, Compiler*) = 0;
  // A static if: the header's list, then a conditional jump on the
  // condition's boolean register, left pending for the footer.
  virtual void AssembleIfHeaderStatic(IfHeader* header, DList* list, Compiler* compiler);
  // An if whose then side is only a break or continue, emitted as one
  // conditional word; false when the target declines.
  virtual bool AssembleAsConditionalBreakOrContinue(IfHeader*, DList*, bool& isContinue, Assembler&,
                                                    Compiler*) = 0;
  virtual void AssembleIfFooter(IfFooter*, DList*, Compiler*) = 0;
  virtual void AssembleIfFooterStatic() = 0;
  virtual void AssembleJumpTableHeader(JumpTableHeader*, DList*, Compiler*) = 0;
  virtual void AssembleJumpTableFooter(JumpTableFooter*, DList*, Compiler*) = 0;
  virtual void AssembleLoopFooter(LoopFooter*, DList*, Compiler*) = 0;
  virtual void AssemblePostLoopFooter(PostLoopFooter*, DList*, Compiler*) = 0;
  virtual void AssembleBreakBlock(BreakBlock*, DList*, Compiler*) = 0;
  virtual void AssembleContinueBlock(ContinueBlock*, DList*, Compiler*) = 0;
  virtual void AssembleSyncBarrierBlock(SyncBarrierBlock*, DList*, Compiler*) {}
  virtual void AssembleCallBlock(CallBlock*, DList*, Compiler*) {}
  virtual void AssembleSubrEntry(SubrEntryBlock*, DList*, Compiler*) {}
  virtual void AssembleSubrExit(SubrExitBlock*, DList*, Compiler*) {}

  // ---- one instruction, encoded into the words at buffer ----
  virtual void AssembleAlu(IRInst*, char*, Compiler*) {}
  virtual void AssembleMove(IRInst*, char*, Compiler*) {}
  virtual void AssembleMoveBase(IRInst*, char*, Compiler*) {}
  virtual void AssembleKill(IRInst*, char*, Compiler*) {}
  virtual void AssembleKill2(IRInst*, char*, Compiler*) {}
  virtual void AssembleExport(IRInst*, char*, Compiler*) {}
  virtual void AssembleGeomExport(IRInst*, char*, Compiler*) {}
  virtual void AssembleVertexFetch(IRInst*, char*, Compiler*) {}
  virtual void AssembleTextureFetch(IRInst*, char*, Compiler*) {}
  virtual void AssembleMemLoad(IRInst*, char*, Compiler*) {}
  virtual void AssembleMemLoadViaVtxFetch(IRInst*, char*, Compiler*) {}
  virtual void AssembleMemLoadAlu(IRInst*, char*, Compiler*) {}
  virtual void AssembleMemStore(IRInst*, char*, Compiler*) {}
  virtual void AssembleMemStoreAlu(IRInst*, char*, Compiler*) {}
  virtual void AssembleFence(IRInst*, char*, Compiler*) {}
  virtual void AssembleDSLoad(IRInst*, char*, Compiler*) {}
  virtual void AssembleDSStore(IRInst*, char*, Compiler*) {}
  virtual void AssembleUavStoreOp(IRInst*, char*, Compiler*) {}
  virtual void AssembleUavOrRbufLoad(IRInst*, char*, Compiler*) {}
  virtual void AssembleGdsOp(IRInst*, char*, Compiler*) {}
  virtual void AssembleLdVpmAcMask(IRInst*, char*, Compiler*) {}
  virtual void AssembleJumpTable(IRInst*, char*, Compiler*) {}

  // ---- constants ----
  // Marks the constant register an instruction writes as read by the shader
  // in the current stage record's usage maps.
  virtual void UpdateConstMasks(IRInst* inst);
  // The hardware's float form of a constant value: IEEE single, unchanged.
  virtual uint32_t floatToHWFloat(Konst k);

  // ---- structured control flow ----
  virtual void EmitElse() = 0;
  virtual void EmitElse(IfHeader*, DList*, Compiler*) = 0;
  // Writes a JUMP word and answers its CF index (the address is filled in
  // when the jump's target is known).
  virtual uint32_t EmitCJmp(bool cond, int boolRegister, bool force) = 0;
  virtual void EmitLoopStart(int loopId, bool repeat) = 0;
  virtual void EmitLoopEnd(int loopId) = 0;
  virtual void EmitCall(int cfByteOffset) = 0;
  virtual void EmitRet() = 0;
};
