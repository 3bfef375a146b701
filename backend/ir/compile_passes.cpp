/*
 * Supplies the default pass table that Compiler::Compile runs and keeps the pointer to the table
 * in force. The wrappers turn CFG methods into plain functions so that the table can hold them.
 * Compile fetches the table once at its start, so a newly installed one takes effect at the next
 * Compile call, which may be a retry of the same shader.
 */
#include "backend/ir/compile_passes.h"

#include <csetjmp>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"

// Returns normally when no retry is granted. Otherwise Error jumps out with the request still set,
// and the attempt loop in RunCompileCall reads it and starts over.
void RetryAfterSuccessfulAssembly(Compiler* compiler) {
  compiler->retry.DecideOnRetry(kResultOk);
  if (compiler->retry.retryRequested) compiler->Error(kResultRetryAfterSuccess);
}

namespace {

// The passes of the sequence, each a call of its whole pass.
void InitialInput(CFG* cfg, ILInstIterator* it) { cfg->InitialInput(*it); }
void BuildSSA(CFG* cfg) { cfg->BuildSSA(); }
void SplitInstructions(CFG* cfg) { cfg->SplitInstructions(); }
void ReduceDependencies(CFG* cfg) { cfg->ReduceDependencies(); }
void ReMapChannels(CFG* cfg) { cfg->ReMapChannels(); }
void FindParallels(CFG* cfg) { cfg->FindParallels(); }
void EliminateDeadCode(CFG* cfg, bool unused) { cfg->EliminateDeadCode(unused); }
void AssignPhysNamedKonstRegisters(CFG* cfg, Compiler* c) { cfg->AssignPhysNamedKonstRegisters(c); }
void MarkInstsAffectingInvariants(CFG* cfg) { cfg->MarkInstsAffectingInvariants(); }
void MarkResourcesAffectAlphaOutput(CFG* cfg) { cfg->MarkResourcesAffectAlphaOutput(); }
void Rewrite(CFG* cfg) { cfg->Rewrite(); }
bool ReduceEmits(CFG* cfg) { return cfg->ReduceEmits(); }
void InvalidateBlockOrders(CFG* cfg) { cfg->InvalidateBlockOrders(); }
// A graph lacking its entry or exit block is left as it is.
void CanonicalizeGraph(CFG* cfg) {
  if (cfg->entryBlock != nullptr && cfg->exitBlock != nullptr) {
    cfg->CanonicalizeGraph(cfg->entryBlock, cfg->exitBlock);
  }
}
void RemoveEmptyGraphs(CFG* cfg) { cfg->RemoveEmptyGraphs(); }
void PackInstructions(CFG* cfg) { cfg->PackInstructions(); }
void MarkImportsAndExports(CFG* cfg) { cfg->MarkImportsAndExports(); }
void ScheduleInstructions(CFG* cfg) { cfg->ScheduleInstructions(); }
void PutFinalSyncBarrier(CFG* cfg) { cfg->PutFinalSyncBarrier(); }
void ReplacePhiNodesWithCopies(CFG* cfg) { cfg->ReplacePhiNodesWithCopies(); }
void AssignPhysInternalKonstRegisters(CFG* cfg, Compiler* c) { cfg->AssignPhysInternalKonstRegisters(c); }
void Assemble(CFG* cfg, uint32_t& size, int index) { cfg->Assemble(size, index); }

// Filled by position, so the order must match the fields of CompilePasses. Many entries share one
// signature, and swapping two of those would still compile but run the wrong pass.
constexpr CompilePasses kDefaultPasses = {
    InitialInput,
    BuildSSA,
    SplitInstructions,
    ReduceDependencies,
    ReMapChannels,
    FindParallels,
    DeleteCodeForVs,
    EliminateDeadCode,
    AssignPhysNamedKonstRegisters,
    MarkInstsAffectingInvariants,
    MarkResourcesAffectAlphaOutput,
    Rewrite,
    ReduceEmits,
    InvalidateBlockOrders,
    CanonicalizeGraph,
    RemoveEmptyGraphs,
    PackInstructions,
    MarkImportsAndExports,
    ScheduleInstructions,
    PutFinalSyncBarrier,
    ReplacePhiNodesWithCopies,
    AssignPhysInternalKonstRegisters,
    Assemble,
};

// Shared by all Compiler objects and never null. An installed table is not copied, so it must
// outlive every compile that uses it.
const CompilePasses* active = &kDefaultPasses;

}  // namespace

const CompilePasses& DefaultCompilePasses() { return kDefaultPasses; }

const CompilePasses& ActiveCompilePasses() { return *active; }

void SetCompilePasses(const CompilePasses* passes) {
  active = passes != nullptr ? passes : &kDefaultPasses;
}
