// Runs the IL instruction iterator over a token stream and records what it
// delivers, or the result code it failed with.
#pragma once

#include <csetjmp>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "backend/il/il_format.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "support/compiler_fixture.h"
#include "support/il_test_table.h"

namespace iltest {

// Token builders.
constexpr uint32_t kB31 = 1u << 31;
constexpr uint32_t kB30 = 1u << 30;
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t k2D = 1u << 26;
constexpr uint32_t kImm = 1u << 27;
constexpr uint32_t Op(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t num) { return (type << 16) | num; }
constexpr uint32_t R(uint32_t n) { return Reg(IL_REGTYPE_TEMP, n); }
constexpr uint32_t C(uint32_t n) { return Reg(IL_REGTYPE_CONST_FLOAT, n); }
constexpr uint32_t B(uint32_t n) { return Reg(IL_REGTYPE_CONST_BOOL, n); }
constexpr uint32_t I(uint32_t n) { return Reg(IL_REGTYPE_CONST_INT, n); }
inline uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
constexpr uint32_t kLangGL = 1;
constexpr uint32_t Version(uint32_t shaderType) { return (shaderType << 16) | 0x200; }

struct Statement {
  std::vector<uint32_t> tokens;
  bool merge = false;
};

enum class TableKind { kZentho, kTest };

// A chip whose stage adjustments are recorded; both stage slots name the
// compiler's Zentho target.
class RecordingChip : public HwChip {
 public:
  void AdjustForPixelShader() override { adjusted = IL_SHADER_PIXEL; }
  void AdjustForVertexShader() override { adjusted = IL_SHADER_VERTEX; }
  void AdjustForGeomShader() override { adjusted = IL_SHADER_GEOMETRY; }
  void AdjustForComputeShader() override { adjusted = IL_SHADER_COMPUTE; }
  int adjusted = -1;
};

using StepCheck = std::function<void(ILInstIterator*)>;

class Harness {
 public:
  explicit Harness(TableKind kind = TableKind::kZentho) {
    compiler_ = client_.CreateWithTarget();
    if (compiler_ == nullptr || compiler_->resultCode != 0 || compiler_->targetChip == nullptr) {
      ADD_FAILURE() << "no compiler";
      return;
    }
    target_ = compiler_->targetChip->vertexTarget;
    if (kind == TableKind::kTest) {
      vxtest::FillILTestTable(testTable_);
      target_->expansionTable = testTable_;
    }
    compiler_->retry.inlineCalls = 1;
    compiler_->ResetOptFlag(0);
    compiler_->SetOptFlag(1);
    savedChip_ = compiler_->targetChip;
    chip_.vertexTarget = target_;
    chip_.pixelTarget = target_;
    compiler_->targetChip = &chip_;
    compiler_->target = nullptr;
    cfg_.compiler = compiler_;
    compiler_->currentCfg = &cfg_;
  }
  ~Harness() {
    if (compiler_ == nullptr) return;
    compiler_->currentCfg = nullptr;
    compiler_->targetChip = savedChip_;
    compiler_->target = target_;
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void SetInlineCalls(bool on) { compiler_->retry.inlineCalls = on ? 1 : 0; }
  void SetFlag(int n, bool on) {
    if (on) {
      compiler_->SetOptFlag(n);
    } else {
      compiler_->ResetOptFlag(n);
    }
  }
  Compiler& compiler() { return *compiler_; }
  CFG& cfg() { return cfg_; }
  HwLimits* target() { return target_; }
  RecordingChip& chip() { return chip_; }

  // Runs the iterator until the program ends or the compile fails. The stream is
  // copied into a heap buffer of exactly its size, so that a read past its end
  // is caught by the address sanitizer. check (when given) runs after every
  // delivered statement. Returns 0 or the result code.
  int Run(const std::vector<uint32_t>& stream, std::vector<Statement>* out,
          const std::vector<uint32_t>* second = nullptr, const StepCheck* check = nullptr) {
    a_ = Copy(stream);
    b_ = second ? Copy(*second) : nullptr;
    out->clear();
    lastIterator_ = nullptr;
    compiler_->resultCode = 0;
    compiler_->target = nullptr;
    chip_.adjusted = -1;
    compiler_->WipeArena(Compiler::kScratchArena);
    compiler_->MakeAp(Compiler::kScratchArena)->SetRecycle(true);
    return RunRaw(a_.get(), static_cast<uint32_t>(stream.size()), b_.get(),
                  second ? static_cast<uint32_t>(second->size()) : 0, out, check);
  }

  // The iterator of the last run (valid until the next run), for literal queries.
  ILInstIterator* last() { return lastIterator_; }

  // Runs on the new iterator before its first statement, as the translation's
  // set-up records the client's draw-time constants.
  void BeforeReading(StepCheck f) { beforeReading_ = std::move(f); }

 private:
  static std::unique_ptr<uint32_t[]> Copy(const std::vector<uint32_t>& v) {
    std::unique_ptr<uint32_t[]> p(new uint32_t[v.empty() ? 1 : v.size()]);
    if (!v.empty()) std::memcpy(p.get(), v.data(), v.size() * 4);
    return p;
  }

  // Nothing with a destructor lives in this frame across a call that can fail.
  int RunRaw(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb,
             std::vector<Statement>* out, const StepCheck* check) {
    if (setjmp(*compiler_->jumpBuffer) != 0) return compiler_->resultCode;
    Arena* scratch = compiler_->MakeAp(Compiler::kScratchArena);
    ILInstIterator* it = new (scratch) ILInstIterator(a, na, compiler_);
    lastIterator_ = it;
    if (b != nullptr) it->AppendSecondStream(b, nb);
    if (beforeReading_) beforeReading_(it);
    while (it->Step()) Record(it, out, check);
    return 0;
  }
  static void Record(ILInstIterator* it, std::vector<Statement>* out, const StepCheck* check) {
    Statement s;
    s.merge = it->MergePoint();
    s.tokens.assign(it->Inst(), it->Inst() + it->GetCurBufPlace());
    out->push_back(std::move(s));
    if (check != nullptr) (*check)(it);
  }

  vxtest::ClientCompiler client_;
  Compiler* compiler_ = nullptr;
  HwLimits* target_ = nullptr;
  HwChip* savedChip_ = nullptr;
  RecordingChip chip_;
  CFG cfg_{nullptr};
  IL2IR_INST testTable_[kIL2IRRecords];
  std::unique_ptr<uint32_t[]> a_, b_;
  ILInstIterator* lastIterator_ = nullptr;
  StepCheck beforeReading_;
};

}  // namespace iltest
