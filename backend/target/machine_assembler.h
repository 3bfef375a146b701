// The interface through which the assembly driver and the blocks turn the
// allocated IR of one shader into machine code. Only the operations the blocks
// forward to are declared so far; the target's assembler adds the rest.
#pragma once

class Block;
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
};
