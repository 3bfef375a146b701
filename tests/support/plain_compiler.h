// A Compiler with the Zentho target over a plain calloc/free client, for fuzz
// targets and benchmarks (which do not link the counting fake client). Header
// only.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <new>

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

}  // namespace vxtest
