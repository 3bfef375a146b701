// The interface through which the assembly driver and the blocks turn the
// allocated IR of one shader into machine code: the operations the blocks
// forward to, and the instruction operations that OpcodeInfo::Assemble chooses
// by operation kind. The target's assembler implements them; an instruction
// operation it does not implement emits nothing.
#pragma once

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

class MachineAssembler {
 public:
  virtual ~MachineAssembler() = default;

  // The machine code of an instruction list; flag is bit 0x4000 of the block's flags.
  virtual void AssembleIRList(DList& list, bool flag) = 0;
  virtual void AssembleLoopHeader(LoopHeader*, DList*, Compiler*) = 0;
  virtual void AssembleIfHeader(IfHeader*, DList*, Compiler*) = 0;
  virtual void AssembleIfHeaderStatic(IfHeader*, DList*, Compiler*) {}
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
};
