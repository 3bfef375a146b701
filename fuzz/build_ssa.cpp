// Builds a random structured shader graph from the input bytes (nested ifs and
// loops, up to three subroutines, temporaries, a G and a MEM register), puts
// it into SSA form and requires the SSA checker to pass. A failure through the
// compiler's error exit is a fault as well: every generated graph is sound.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_table.h"
#include "tests/support/plain_compiler.h"
#include "tests/support/ssa_check.h"
#include "tests/support/ssa_shader.h"

namespace {

constexpr int kBlockBudget = 160;
constexpr int kInstructionBudget = 400;

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* BuildAndRename(Compiler* c, const uint8_t* data, size_t size) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  cfg->vregTable->Init(false);
  vxtest::ByteSource bytes(data, size);
  vxtest::StructuredShader shader(c, cfg, bytes, kBlockBudget, kInstructionBudget);
  shader.Build();
  cfg->BuildSSA();
  return cfg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) return 0;
  c->resultCode = 0;
  c->retry.markExecFrequencies = 0;
  CFG* cfg = BuildAndRename(c, data, size);
  if (cfg == nullptr) {
    std::fprintf(stderr, "SSA construction failed with code %d\n", c->resultCode);
    std::abort();
  }
  std::string fault = vxtest::CheckSsa(cfg);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return 0;
}
