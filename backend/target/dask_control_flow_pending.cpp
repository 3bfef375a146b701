// Structured control flow of the Zentho machine assembler (ifs, loops, break
// and continue, calls and subroutines) is not built yet: each operation ends
// the compile with code 1, so a shader with control flow fails cleanly.
// Whoever builds an operation deletes its body here.
#include "backend/ir/compiler.h"
#include "backend/target/dask_machine_assembler.h"

// Reports kResultInternal from whichever of these operations is reached first; no body writes a CF
// word, changes the predicate stack or looks at its arguments. The parameters stay unnamed, so
// compiler in each body is the assembler's own member, not the Compiler passed in.
void DaskMachineAssembler::AssembleLoopHeader(LoopHeader*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleIfHeader(IfHeader*, DList*, Compiler*) { compiler->Error(kResultInternal); }
// Relies on Error not returning: there is no return statement, and running off the end of a bool
// function is undefined behaviour. The bool& argument is left unset too.
bool DaskMachineAssembler::AssembleAsConditionalBreakOrContinue(IfHeader*, DList*, bool&, Assembler&, Compiler*) {
  compiler->Error(kResultInternal);
}
void DaskMachineAssembler::AssembleIfFooter(IfFooter*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleIfFooterStatic() { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleLoopFooter(LoopFooter*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssemblePostLoopFooter(PostLoopFooter*, DList*, Compiler*) {
  compiler->Error(kResultInternal);
}
void DaskMachineAssembler::AssembleBreakBlock(BreakBlock*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleContinueBlock(ContinueBlock*, DList*, Compiler*) {
  compiler->Error(kResultInternal);
}
void DaskMachineAssembler::AssembleCallBlock(CallBlock*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleSubrEntry(SubrEntryBlock*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleSubrExit(SubrExitBlock*, DList*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitElse() { compiler->Error(kResultInternal); }
// A separate overload from the one without arguments: giving one a real body leaves the other
// still ending the compile.
void DaskMachineAssembler::EmitElse(IfHeader*, DList*, Compiler*) { compiler->Error(kResultInternal); }
// No word index is produced for a caller to patch later, so here too control must not come back
// from Error.
uint32_t DaskMachineAssembler::EmitCJmp(bool, int, bool) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitLoopStart(int, bool) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitLoopEnd(int) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitCall(int) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitRet() { compiler->Error(kResultInternal); }
// Fails before a pending jump is popped or a target stored.
void DaskMachineAssembler::FulfillCurrentCfJmp(uint32_t) { compiler->Error(kResultInternal); }
