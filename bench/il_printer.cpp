// Throughput of the IL text printer over a synthetic shader: declarations,
// arithmetic with modifiers and swizzles, relative addressing, samples and
// nested blocks, printed through a callback that formats and discards the text.
#include <benchmark/benchmark.h>
#include <stdarg.h>
#include <stdio.h>

#include <vector>

#include "il_disassemble_shader.h"

namespace {

// Assembles a token stream by hand and prints it once per iteration through a one-entry callback
// table, whose callback formats the text and counts its calls through the user pointer.
// Instruction tokens hold the opcode in the low 16 bits and the control value above it, so Op(52,
// 3) is 0x30034.
constexpr uint32_t Op(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t num, uint32_t flags = 0) {
  return num | (type << 16) | flags;
}
// A register token with this bit set is followed by one modifier token; leaving that out would
// make the next operand be read as the modifier.
constexpr uint32_t kMod = 1u << 23;

void Discard(void* user, const char*, const char* format, va_list args) {
  // Bounds the formatted text: vsnprintf cuts anything beyond 1023 characters, and the call is
  // still counted.
  char buf[1024];
  vsnprintf(buf, sizeof(buf), format, args);
  *static_cast<size_t*>(user) += 1;
}

const ILPrintCallback kTable[1] = {&Discard};

std::vector<uint32_t> Shader(int statements) {
  std::vector<uint32_t> t = {1, 0x10200};
  t.insert(t.end(), {Op(121), Reg(32, 0), 0x3F800000, 0, 0x3F000000, 0x40000000});
  for (int i = 0; i < statements; ++i) {
    const uint32_t r = (uint32_t)(i % 64);
    // Both registered sizes, 600 and 6000, are multiples of 6, so the six forms appear equally
    // often and the last round is complete.
    switch (i % 6) {
      case 0: t.insert(t.end(), {Op(64), Reg(4, r, kMod), 0x155, Reg(4, r + 1, kMod), 0x103029,
                                 Reg(1, 3), Reg(32, 0, kMod), 0x0000}); break;
      case 1: t.insert(t.end(), {Op(136) | (1u << 24), Reg(4, r), Reg(4, r + 1, kMod), 0x1010}); break;
      case 2: t.insert(t.end(), {Op(71), Reg(4, r), Reg(1, 5, 1u << 24), 1u << 17}); break;
      case 3: t.insert(t.end(), {Op(52, 3), Reg(4, r), Reg(4, r + 2)}); break;
      case 4: t.insert(t.end(), {Op(3), Reg(4, r, kMod), 0xC5, Reg(4, r), Reg(31, 2, 1u << 26), Reg(31, 5)}); break;
      default: t.insert(t.end(), {Op(41)}); break;
    }
  }
  t.push_back(Op(40));
  return t;
}

void BM_ILDisassembleShader(benchmark::State& state) {
  const std::vector<uint32_t> t = Shader((int)state.range(0));
  // Keeps adding up over all iterations, so it ends as a total of callback calls, not the count
  // for one print.
  size_t lines = 0;
  for (auto _ : state) {
    ILDisassembleShader(&lines, t.data(), (uint32_t)t.size(), kTable);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(t.size() * 4));
  state.SetItemsProcessed((int64_t)state.iterations() * state.range(0));
  benchmark::DoNotOptimize(lines);
}

BENCHMARK(BM_ILDisassembleShader)->Arg(600)->Arg(6000);

}  // namespace
