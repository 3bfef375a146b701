// Bodies of target operations whose behaviour belongs to parts of the back end
// that are not built yet. Each keeps the base behaviour or, for operations
// without a default, does nothing and answers null or false. Whoever builds
// the behaviour replaces the body here (and removes it from this list).
//
// Zentho overrides that keep the base behaviour until then (not declared in
// Zentho yet): CompileWithStage, CompileGetInternal (render-state block),
// PreExpansionProcessing, PostExpansionProcessing, ExpandDynamicCmp,
// ExpandDynamicIntegerCmp, PerShaderExternalControls, ShaderPairExternalControls
// (IL expansion hooks and per-shader processing), ExpandDCLV, CreateLoadVertex,
// SetInterpUsage (shader inputs and outputs), ReInit, NextPhysKonstRegNum
// (per-shader reset, constant registers), SimplifyCmp (rewrite hooks),
// RecordPsFogExport, MarkColorFogAsExport (pixel fog export).
#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"

// ---- HwLimits defaults built with the IR, the register allocator and the
// shader inputs and outputs ----



// Position-export check of a vertex shader (shader inputs and outputs).
void HwLimits::CheckPositionExport(IRInst*, CFG*, Compiler*) {}

// Register allocation.
void HwLimits::GlobalRegisterAllocation(CFG*, Compiler*) {}
void HwLimits::Coalesce(Interference*, CFG*, bool, stack<IRInst*>&, stack<IRInst*>&, Block**,
                        Compiler*) {}
bool HwLimits::IsRedundantCopy(IRInst*, CFG*) { return false; }

// Constant registers (needs the register types).
int HwLimits::NextPhysKonstRegNum(OpTables::RegType, unsigned, int proposed, bool, named_value*,
                                  Compiler*) {
  return proposed;
}

// ---- Zentho ----

// Scheduling and thread models: both stay null until the models exist.
void Zentho::CreateSchedAndThreadModels(Compiler*) {}

bool Zentho::CanBecomeExport(IRInst*) { return false; }
bool Zentho::IsLegalInput(IRInst*, int, IRInst*, bool, bool, Compiler*) { return false; }

// Machine assembler.
MachineAssembler* Zentho::GetAssemblyTarget(Compiler*) { return nullptr; }

// Rewrite hooks and control-flow optimisation.
bool Zentho::RewriteInstWithUseVector(IRInst*, CFG*) { return false; }
// The hook offers each instruction to its opcode's rewrites through
// RewriteThroughOpcode (backend/opcodes/rewrite_protocol.h), with the target's
// move peepholes.
bool Zentho::RewriteInstWithoutUseVector(IRInst*, int, IRInst*, CFG*) { return false; }
void Zentho::OptimizeControlFlow(CFG*) {}

// Shader inputs and outputs.
void Zentho::AssignPixelShaderInterpolators(CFG*) {}
void Zentho::AssignVertexShaderOutputSlots(CFG*) {}
void Zentho::AssignVertexShaderInputRegisters(CFG*) {}
void Zentho::SetInputDcl(int, int, int, SwizzleOrMaskInfo, int, int, int, int, unsigned) {}
void Zentho::SetVertexInputSlot(int, int, int, SwizzleOrMaskInfo) {}

// Render-state emulation.
void Zentho::ExpandVSRenderState(CFG*, Compiler*) {}
void Zentho::ExpandPSRenderState(CFG*, Compiler*) {}
IRInst* Zentho::GetPsFogExport() { return nullptr; }

// Stage selection: the register-type maps, float constant counts and
// internal-constant windows of the two stages.
void ZenthoChip::AdjustForPixelShader() {}
void ZenthoChip::AdjustForVertexShader() {}
