// A Compiler with the Zentho target over a plain calloc/free client, for fuzz
// targets and benchmarks (which do not link the counting fake client). Header
// only.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"

namespace vxtest {

class PlainCompiler {
 public:
  PlainCompiler() {
    void* storage = std::calloc(1, sizeof(Compiler));
    if (storage == nullptr) return;
    compiler_ = new (storage) Compiler(nullptr, &Allocate, &Free, nullptr, nullptr, &Print, &Open,
                                       &Close, &Write, &Read, &Query);
    if (compiler_->resultCode != 0) return;
    if (setjmp(*compiler_->jumpBuffer) != 0) return;
    compiler_->SetTarget(kTargetZentho);
  }
  ~PlainCompiler() {
    if (compiler_ == nullptr) return;
    compiler_->Compiler::~Compiler();
    std::free(compiler_);
  }
  PlainCompiler(const PlainCompiler&) = delete;
  PlainCompiler& operator=(const PlainCompiler&) = delete;

  // Null when the compiler or its target could not be built.
  Compiler* get() const {
    return compiler_ != nullptr && compiler_->targetChip != nullptr ? compiler_ : nullptr;
  }

 private:
  static void* Allocate(void*, uint32_t size) { return std::calloc(1, size); }
  static int Free(void*, void* p) {
    std::free(p);
    return 1;
  }
  static void Print(void*, const char*, const char*, va_list) {}
  static void* Open(void*, const char*, uint32_t) { return nullptr; }
  static bool Close(void*, void*) { return false; }
  static uint32_t Write(void*, void*, const void*, uint32_t, uint32_t) { return 0; }
  static uint32_t Read(void*, void*, void*, uint32_t) { return 0; }
  static int Query(void*, const char*, uint32_t*) { return 0; }

  Compiler* compiler_ = nullptr;
};

// The state a compile attempt has when the IL is about to be read: the IR and
// scratch arenas, the opcode table, and a current CFG of the given shader kind
// with its entry and exit blocks in the block list (its register table not yet
// initialised). Call under the Compiler's jump point.
inline CFG* NewShaderGraph(Compiler* c, int shaderKind) {
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  c->MakeAp(Compiler::kScratchArena);
  c->InitOpcodeInfoTable();
  c->InitContextPerShader();
  CFG* cfg = new (ir) CFG(c);
  c->currentCfg = cfg;
  cfg->shaderKind = shaderKind;
  cfg->entryBlock = new (ir) EntryBlock(c);
  cfg->Insert(*cfg->entryBlock);
  cfg->exitBlock = new (ir) ExitBlock(c);
  cfg->Append(*cfg->exitBlock);
  return cfg;
}

}  // namespace vxtest
