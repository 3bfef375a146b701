// The entry of the back end: the attempt loop of one compile call and the pass
// sequence of one attempt.
#include <csetjmp>
#include <cstring>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/il_program.h"
#include "backend/target/hw_limits.h"

namespace {

enum class CallKind { kShader, kVSPair, kMerge };

struct CompileCall {
  CallKind kind;
  _SC_HWSHADER* hw[2];
  const uint32_t* il[2];
  uint32_t ilTokens[2];
  const uint32_t* options;
  CompilerExternal* handle;
};

// What assembly appends to a record and a retry must take back: the six
// constant-table counts, the constant-opportunity count, and the per-resource
// fetch counters (an abandoned attempt's fetches must not count again).
struct ReportedCounts {
  uint32_t intrl[3];
  uint32_t def[3];
  uint32_t opportunities;
  uint16_t fetchesPerResource[128];
};

void SaveCounts(const _SC_HWSHADER* hw, ReportedCounts& s) {
  s.intrl[0] = hw->numIntrlFConstants;
  s.intrl[1] = hw->numIntrlIConstants;
  s.intrl[2] = hw->numIntrlBConstants;
  s.def[0] = hw->numDefFConstants;
  s.def[1] = hw->numDefIConstants;
  s.def[2] = hw->numDefBConstants;
  s.opportunities = hw->NumConstOpportunities;
  std::memcpy(s.fetchesPerResource, hw->numFetchesPerTexResource, sizeof s.fetchesPerResource);
}

void RestoreCounts(_SC_HWSHADER* hw, const ReportedCounts& s) {
  hw->numIntrlFConstants = s.intrl[0];
  hw->numIntrlIConstants = s.intrl[1];
  hw->numIntrlBConstants = s.intrl[2];
  hw->numDefFConstants = s.def[0];
  hw->numDefIConstants = s.def[1];
  hw->numDefBConstants = s.def[2];
  hw->NumConstOpportunities = s.opportunities;
  std::memcpy(hw->numFetchesPerTexResource, s.fetchesPerResource, sizeof s.fetchesPerResource);
}

// One attempt, steps 3 to 10 of the loop; failures jump back to the loop.
void RunAttempt(Compiler* c, const CompileCall& call, const ReportedCounts* saved) {
  // A request left over from an earlier attempt must not start another one.
  c->retry.retryRequested = 0;
  c->ilOpcodeRead = 0xFFFFFFFFu;
  c->ilTranslated = false;
  for (int r = 0; r < 2; ++r) {
    if (call.hw[r] != nullptr) RestoreCounts(call.hw[r], saved[r]);
  }
  c->InitContextPerApp();
  c->SetOptFlagsWithDriver(call.options);

  ILProgram* program =
      call.kind == CallKind::kMerge
          ? ILProgram::MakeMergePair(call.il[0], call.ilTokens[0], call.il[1], call.ilTokens[1], c)
          : ILProgram::Make(call.il[0], call.ilTokens[0], c);
  if (call.kind == CallKind::kVSPair && (program->flags & kILProgramVertex) == 0) {
    // Not a vertex shader: nothing is compiled and neither record is touched.
    c->resultCode = kResultDoesNotFit;
    return;
  }

  c->hwShaders[0] = call.hw[0];
  c->hwShaders[1] = call.kind == CallKind::kVSPair ? call.hw[1] : nullptr;
  uint32_t shaderType =
      call.kind == CallKind::kShader ? ILProgram::ShaderTypeFromFlags(program->flags) : 0;
  uint32_t instSet = call.handle != nullptr ? call.handle->targetKind : SC_TARGET_ZENTHO;
  for (int r = 0; r < 2; ++r) {
    if (c->hwShaders[r] == nullptr) continue;
    c->hwShaders[r]->uShaderType = shaderType;
    c->hwShaders[r]->eInstSet = instSet;
  }

  Compiler::Compile(c, program);
  delete program;
}

// Steps 12 and 13: the attempt's memory goes back; a retry starts a new attempt.
void EndAttempt(Compiler* c) {
  c->codeSizes[0] = c->codeSizes[1] = 0;
  c->codeBuffers[0] = c->codeBuffers[1] = nullptr;
  c->currentCfg = nullptr;
  for (int i = 0; i < Compiler::kNumArenas; ++i) c->ReleaseArena(i);
}

int RunCompileCall(Compiler* c, const CompileCall& call) {
  // A handle without target compiles nothing.
  if (c->target == nullptr) {
    c->resultCode = kResultUnsupportedTarget;
    return kResultUnsupportedTarget;
  }
  c->handle = call.handle;
  c->retry.owner = c;
  c->retry.retries = 0;
  c->retry.retryRequested = 0;
  ReportedCounts saved[2] = {};
  for (int r = 0; r < 2; ++r) {
    if (call.hw[r] != nullptr) SaveCounts(call.hw[r], saved[r]);
  }
  for (;;) {
    if (setjmp(*c->jumpBuffer) == 0) RunAttempt(c, call, saved);
    EndAttempt(c);
    if (!c->retry.retryRequested) return c->resultCode;
  }
}

void WipeScratch(Compiler* c) { c->WipeArena(Compiler::kScratchArena); }

}  // namespace

int Compiler::CompileShader(Compiler* c, _SC_HWSHADER* hw, const uint32_t* il, uint32_t ilTokens,
                            const uint32_t* options, CompilerExternal* handle) {
  CompileCall call = {CallKind::kShader, {hw, nullptr}, {il, nullptr},
                      {ilTokens, 0},     options,       handle};
  return RunCompileCall(c, call);
}

int Compiler::CompileVSPair(Compiler* c, _SC_HWSHADER* hwPair[2], const uint32_t* il,
                            uint32_t ilTokens, const uint32_t* options, int,
                            CompilerExternal* handle) {
  CompileCall call = {
      CallKind::kVSPair, {hwPair[0], hwPair[1]}, {il, nullptr}, {ilTokens, 0}, options, handle};
  return RunCompileCall(c, call);
}

int Compiler::MergeShaderPair(Compiler* c, _SC_HWSHADER* hw, const uint32_t* ilA,
                              uint32_t ilTokensA, const uint32_t* ilB, uint32_t ilTokensB,
                              const uint32_t* options, CompilerExternal* handle) {
  CompileCall call = {CallKind::kMerge,       {hw, nullptr}, {ilA, ilB},
                      {ilTokensA, ilTokensB}, options,       handle};
  return RunCompileCall(c, call);
}

void Compiler::Compile(Compiler* c, ILProgram* program) {
  const CompilePasses& pass = ActiveCompilePasses();
  c->SetRecycle();
  c->InitOpcodeInfoTable();
  // The opcode table lives in the IR arena, which is emptied after each
  // program, so only single-program records can be compiled.
  if (program->count != 1) c->Error(kResultInternal);

  for (int i = static_cast<int>(program->count) - 1; i >= 0; --i) {
    c->currentProgram = i;
    c->InitContextPerShader();

    CFG* cfg = new (c->MakeAp(kIRArena)) CFG(c);
    c->currentCfg = cfg;
    ILInstIterator* it = new (c->MakeAp(kScratchArena))
        ILInstIterator(program->Stream(i), program->StreamTokens(i), c);
    if (program->flags & kILProgramMergedPair) {
      it->AppendSecondStream(program->Stream(i + 1), program->StreamTokens(i + 1));
    }
    if (c->retry.retries == 0) {
      c->retry.InitState();
      c->target->ResetImmedConstBuff();
    }
    // Every attempt rebuilds the option flags; a retry that gave up the
    // scheduler's local allocation keeps it off.
    if (c->retry.localAllocation == 0) c->ResetOptFlag(46);
    c->target->ReInit(c);
    pass.initialInput(cfg, it);
    delete it;
    WipeScratch(c);

    pass.buildSSA(cfg);
    WipeScratch(c);
    if (c->OptFlagIsOn(21)) {
      pass.splitInstructions(cfg);
      pass.reduceDependencies(cfg);
    }
    if (c->OptFlagIsOn(66)) pass.reMapChannels(cfg);
    if (c->OptFlagIsOn(67)) pass.findParallels(cfg);
    if (c->OptFlagIsOn(22)) pass.deleteCodeForVs(cfg);
    cfg->flags |= 0x40;
    if (c->OptFlagIsOn(23)) pass.eliminateDeadCode(cfg, false);
    pass.assignPhysNamedKonstRegisters(cfg, c);
    // Vertex, geometry, hull and domain shaders (kinds 0, 2, 4, 5).
    if (cfg->shaderKind >= 0 && cfg->shaderKind <= 5 && ((53 >> cfg->shaderKind) & 1)) {
      pass.markInstsAffectingInvariants(cfg);
    }
    cfg->flags |= 0x10000;
    pass.markResourcesAffectAlphaOutput(cfg);
    if (c->OptFlagIsOn(34)) {
      pass.rewrite(cfg);
    } else {
      cfg->flags &= ~0x40u;
    }
    if (cfg->shaderKind == 2 && pass.reduceEmits(cfg)) {
      pass.eliminateDeadCode(cfg, false);
      pass.invalidateBlockOrders(cfg);
      pass.canonicalizeGraph(cfg);
    }
    if (c->OptFlagIsOn(42)) pass.removeEmptyGraphs(cfg);
    if (c->OptFlagIsOn(24)) {
      pass.reduceDependencies(cfg);
      cfg->flags |= 0x40;
      if (c->OptFlagIsOn(23)) pass.eliminateDeadCode(cfg, false);
      pass.packInstructions(cfg);
      cfg->flags &= ~0x40u;
    }
    pass.markImportsAndExports(cfg);
    WipeScratch(c);
    pass.scheduleInstructions(cfg);
    pass.putFinalSyncBarrier(cfg);
    WipeScratch(c);
    if (c->registerAllocationMode == 0) {
      pass.replacePhiNodesWithCopies(cfg);
      WipeScratch(c);
      c->target->GlobalRegisterAllocation(cfg, c);
      WipeScratch(c);
    }
    pass.assignPhysInternalKonstRegisters(cfg, c);
    cfg->flags |= 0x4000;
    c->target->OptimizeControlFlow(cfg);
    c->target->SetMemLoadStoreWithAcks(cfg);
    pass.assemble(cfg, c->codeSizes[i], i);
    WipeScratch(c);
    c->target->PerShaderExternalControls(i, c);
    c->target->OutputShader(c->hwShaders[i], c->codeBuffers[i], c);

    c->currentCfg = nullptr;
    delete cfg;
    c->WipeArena(kIRArena);
    WipeScratch(c);
    c->currentProgram = i - 1;
  }
}
