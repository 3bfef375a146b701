// A machine assembler whose every operation does nothing, for tests that
// record or check only some of the operations.
#pragma once

#include "backend/target/machine_assembler.h"

// Gives each operation an empty body or a fixed answer (false, 0 or null), so a test can derive
// from it and override just the calls it watches. It keeps no state, so the calls may come in any
// order.
class StubMachineAssembler : public MachineAssembler {
 public:
  bool ShaderDoesNotFit() override { return false; }
  void FinishUp() override {}
  void Init(Assembler*, int, Compiler*) override {}
  void ReInit() override {}
  void AssemblerStats() override {}
  int GetCodeSizeInBytes() override { return 0; }
  // The reference argument is not written, so a caller that reads it afterwards must have
  // initialised it.
  void OutputCode(unsigned int&, int) override {}
  Assembler* DrivingAssembler() override { return nullptr; }
  void AssembleBlock(Block*) override {}
  void AssembleIRList(DList&, bool) override {}
  void AssembleLoopHeader(LoopHeader*, DList*, Compiler*) override {}
  void AssembleIfHeader(IfHeader*, DList*, Compiler*) override {}
  // The bool reference keeps the caller's value; the false result is the whole answer.
  bool AssembleAsConditionalBreakOrContinue(IfHeader*, DList*, bool&, Assembler&, Compiler*) override {
    return false;
  }
  void AssembleIfFooter(IfFooter*, DList*, Compiler*) override {}
  void AssembleIfFooterStatic() override {}
  void AssembleJumpTableHeader(JumpTableHeader*, DList*, Compiler*) override {}
  void AssembleJumpTableFooter(JumpTableFooter*, DList*, Compiler*) override {}
  void AssembleLoopFooter(LoopFooter*, DList*, Compiler*) override {}
  void AssemblePostLoopFooter(PostLoopFooter*, DList*, Compiler*) override {}
  void AssembleBreakBlock(BreakBlock*, DList*, Compiler*) override {}
  void AssembleContinueBlock(ContinueBlock*, DList*, Compiler*) override {}
  void EmitElse() override {}
  // A derived class that overrides just one EmitElse hides the other overload from calls made
  // through the derived type.
  void EmitElse(IfHeader*, DList*, Compiler*) override {}
  uint32_t EmitCJmp(bool, int, bool) override { return 0; }
  void EmitLoopStart(int, bool) override {}
  void EmitLoopEnd(int) override {}
  void EmitCall(int) override {}
  void EmitRet() override {}
};
