// Runs the IL instruction iterator over a token stream and records what it
// delivers, or the result code it failed with.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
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

class Harness {
 public:
  explicit Harness(TableKind kind = TableKind::kZentho) {
    if (kind == TableKind::kZentho) {
      std::memcpy(target_.il2irTable, IL2IR_InstTable, sizeof(IL2IR_InstTable));
    } else {
      vxtest::FillILTestTable(target_.il2irTable);
    }
    chip_.vertexTarget = &target_;
    chip_.pixelTarget = &target_;
    compiler_.chip = &chip_;
    compiler_.cfg = &cfg_;
    compiler_.scratch.SetRecycle(true);
  }

  void SetInlineCalls(bool on) { compiler_.inlineCalls = on; }
  void SetFlag(int n, bool on) {
    if (on) {
      compiler_.optionBits[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    } else {
      compiler_.optionBits[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8)));
    }
  }
  Compiler& compiler() { return compiler_; }
  CFG& cfg() { return cfg_; }
  HwLimits& target() { return target_; }

  // Runs the iterator until the program ends or the compile fails. The stream is
  // copied into a heap buffer of exactly its size, so that a read past its end
  // is caught by the address sanitizer. Returns 0 or the result code.
  int Run(const std::vector<uint32_t>& stream, std::vector<Statement>* out,
          const std::vector<uint32_t>* second = nullptr, size_t maxSteps = 100000) {
    std::unique_ptr<uint32_t[]> a = Copy(stream);
    std::unique_ptr<uint32_t[]> b = second ? Copy(*second) : nullptr;
    out->clear();
    lastIterator_ = nullptr;
    compiler_.result = 0;
    return RunRaw(a.get(), static_cast<uint32_t>(stream.size()), b.get(),
                  second ? static_cast<uint32_t>(second->size()) : 0, out, maxSteps);
  }

  // The iterator of the last run (valid until the next run), for literal queries.
  ILInstIterator* last() { return lastIterator_; }

 private:
  static std::unique_ptr<uint32_t[]> Copy(const std::vector<uint32_t>& v) {
    std::unique_ptr<uint32_t[]> p(new uint32_t[v.empty() ? 1 : v.size()]);
    if (!v.empty()) std::memcpy(p.get(), v.data(), v.size() * 4);
    return p;
  }

  int RunRaw(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb,
             std::vector<Statement>* out, size_t maxSteps) {
    if (setjmp(compiler_.jump) != 0) return compiler_.result;
    ILInstIterator* it = new (&compiler_.scratch) ILInstIterator(a, na, &compiler_);
    lastIterator_ = it;
    if (b != nullptr) it->AppendSecondStream(b, nb);
    for (size_t n = 0; n < maxSteps && it->Step(); ++n) {
      Statement s;
      s.merge = it->MergePoint();
      s.tokens.assign(it->Inst(), it->Inst() + it->GetCurBufPlace());
      out->push_back(std::move(s));
    }
    return 0;
  }

  Compiler compiler_;
  CFG cfg_{&compiler_};
  HwLimits target_;
  HwChip chip_;
  ILInstIterator* lastIterator_ = nullptr;
};

}  // namespace iltest
