// Runs the IL-to-IR translation over arbitrary token streams, at its place in
// the initial input of a CFG placed in the IR arena, with subroutine inlining
// on and off; the arenas are wiped after each run. The stream is copied into
// a heap buffer of exactly its token count, so that any read past the end is
// caught. The only outcomes allowed are a finished translation or a result
// code through the compiler's error exit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend/il/il2ir_state.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"

namespace {

// Stops the initial input right after the translation.
constexpr int kTranslated = 99;

CfgPassHooks g_passes;

// Nothing with a destructor lives in this frame across a call that can fail.
void RunOnce(Compiler* c, const uint32_t* tokens, uint32_t count, bool inlineCalls) {
  HwLimits* zentho = c->targetChip->vertexTarget;
  c->target = nullptr;
  c->resultCode = 0;
  c->retry.inlineCalls = inlineCalls ? 1 : 0;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  scratch->SetRecycle(true);
  if (setjmp(*c->jumpBuffer) == 0) {
    c->MakeAp(Compiler::kIRArena);
    c->InitOpcodeInfoTable();
    c->InitContextPerShader();
    CFG* cfg = new (c->MakeAp(Compiler::kIRArena)) CFG(c);
    c->currentCfg = cfg;
    ILInstIterator* it = new (scratch) ILInstIterator(tokens, count, c);
    if (c->target != nullptr) {
      c->target->ReInit(c);
      cfg->InitialInput(*it);
    }
  } else if (c->resultCode == 0) {
    abort();  // a jump without a result code
  }
  c->currentCfg = nullptr;
  c->target = zentho;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler* plain = [] {
    g_passes = DefaultCfgPassHooks();
    g_passes.il2ir = [](CFG* cfg, ILInstIterator& it) {
      RunIL2IR(cfg, it);
      cfg->compiler->FailWithoutRetry(kTranslated);
    };
    SetCfgPassHooks(&g_passes);
    return new vxtest::PlainCompiler;
  }();
  Compiler* c = plain->get();
  if (c == nullptr) abort();
  uint32_t count = static_cast<uint32_t>(size / 4);
  uint32_t* tokens = static_cast<uint32_t*>(std::malloc(count == 0 ? 1 : count * 4u));
  if (tokens == nullptr) return 0;
  if (count != 0) std::memcpy(tokens, data, count * 4u);
  for (int pass = 0; pass < 2; ++pass) RunOnce(c, tokens, count, pass == 0);
  std::free(tokens);
  return 0;
}
