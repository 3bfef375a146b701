// Bodies of DaskMachineAssembler operations whose encoders are not built yet:
// clause building and the program end, the ALU encoders, the fetch and export
// encoders. Each ends the compile with code 1, so a shader reaching one fails
// cleanly. Whoever builds an operation deletes its body here.
#include "backend/ir/compiler.h"
#include "backend/target/dask_machine_assembler.h"

// ---- clauses and program end ----
void DaskMachineAssembler::AssembleBlock(Block*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleIRList(DList&, bool) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitExec_base(uint32_t, uint32_t, uint32_t, uint32_t) {
  compiler->Error(kResultInternal);
}
void DaskMachineAssembler::EmitExec(uint32_t, uint32_t, uint32_t) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitAlloc(uint32_t, uint32_t) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::EmitCfNop() { compiler->Error(kResultInternal); }
void DaskMachineAssembler::FillNop() { compiler->Error(kResultInternal); }
void DaskMachineAssembler::FinishShaderMain() { compiler->Error(kResultInternal); }

// ---- ALU instructions ----
void DaskMachineAssembler::AssembleAlu(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleMove(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleMoveBase(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleKill(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleKill2(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleDest(IRInst*, char*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleSrcRegConst(IRInst*, char*, int, int) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleLoadConst(IRInst*, Compiler*) { compiler->Error(kResultInternal); }
IRInst* DaskMachineAssembler::ReplaceLit(IRInst*) { compiler->Error(kResultInternal); }

// ---- fetches and exports ----
void DaskMachineAssembler::AssembleVertexFetch(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleTextureFetch(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssembleExport(IRInst*, char*, Compiler*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AssemblePixelColorAndFog(IRInst*, char*, Compiler*) {
  compiler->Error(kResultInternal);
}
IRInst* DaskMachineAssembler::ExpandFetchTexGrad(IRInst*) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::AddVertexPatch(uint32_t, uint32_t, uint32_t) { compiler->Error(kResultInternal); }
void DaskMachineAssembler::OutputVertexInfo(IRInst*, Compiler*) { compiler->Error(kResultInternal); }
