// Helpers for the IL text printer tests: token builders and a print callback
// that records every call.
#ifndef VORNIX_TESTS_BACKEND_IL_PRINT_IL_PRINT_FIXTURE_H
#define VORNIX_TESTS_BACKEND_IL_PRINT_IL_PRINT_FIXTURE_H

#include <stdarg.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/il/il_disassembler.h"
#include "il_disassemble_shader.h"

namespace ilprint {

constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t kTwoDim = 1u << 26;
constexpr uint32_t kImm = 1u << 27;

constexpr uint32_t kLangGl = 1;
constexpr uint32_t kVs20 = 0x0200;
constexpr uint32_t kPs20 = 0x10200;
constexpr uint32_t kEnd = 40;

constexpr uint32_t Op(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t num, uint32_t flags = 0) {
  return num | (type << 16) | flags;
}
constexpr uint32_t R(uint32_t num, uint32_t flags = 0) { return Reg(4, num, flags); }

struct Capture {
  std::vector<std::string> lines;  // as delivered, newline included
  std::vector<std::string> formats;
  std::vector<std::string> prefixes;
};

inline void Record(void* user, const char* prefix, const char* format, va_list args) {
  auto* c = static_cast<Capture*>(user);
  char buf[2048];
  vsnprintf(buf, sizeof(buf), format, args);
  c->lines.emplace_back(buf);
  c->formats.emplace_back(format);
  c->prefixes.emplace_back(prefix);
}

inline const ILPrintCallback kTable[1] = {&Record};

// The tokens in a heap block of exactly their size, so that a read past the end
// is caught by the address sanitizer.
struct ExactTokens {
  explicit ExactTokens(const std::vector<uint32_t>& t) : n((uint32_t)t.size()), p(new uint32_t[t.size()]) {
    for (size_t i = 0; i < t.size(); ++i) p[i] = t[i];
  }
  uint32_t n;
  std::unique_ptr<uint32_t[]> p;
};

struct Result {
  std::vector<std::string> lines;  // newline removed
  uint32_t errors = 0;
  bool allEndInNewline = true;
};

inline Result Print(const std::vector<uint32_t>& tokens) {
  ExactTokens t(tokens);
  Capture c;
  ILDisassembler d;
  d.SetOutput(kTable, &c);
  d.Disassemble(t.p.get(), t.n);
  Result r;
  r.errors = d.ErrorCount();
  for (const std::string& l : c.lines) {
    if (!l.empty() && l.back() == '\n') {
      r.lines.push_back(l.substr(0, l.size() - 1));
    } else {
      r.allEndInNewline = false;
      r.lines.push_back(l);
    }
  }
  return r;
}

// A vertex or pixel program around the given statements, ending in `end`.
inline std::vector<uint32_t> Program(std::vector<uint32_t> body, uint32_t version = kVs20) {
  std::vector<uint32_t> t = {kLangGl, version};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(kEnd);
  return t;
}

}  // namespace ilprint

#endif  // VORNIX_TESTS_BACKEND_IL_PRINT_IL_PRINT_FIXTURE_H
