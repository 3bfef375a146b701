// Throughput of the literal-constant pool in one fresh pixel-shader graph, in
// requests per second, with the literals made and the entries of the four
// literal hashes per literal at the end (every hit files its literal again,
// so the filings grow with the hits).
//
// Shared: 10^5 requests of one to four values drawn from 64 numbers, most of
// one value, as a shader's literals are; most requests find a literal.
// Spread: 10^4 requests of one to four values drawn from 4096 numbers; most
// make or pack a literal. A request that finds nothing walks the entry
// block's loads back to the nearest literal with room, so its cost grows with
// the number of literals made before it.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "tests/support/plain_compiler.h"

namespace {

struct Mix {
  int requests;
  uint32_t numbers;
  // Out of 16: requests of one value, of two, of three; the rest of four.
  uint32_t ones, twos, threes;
};
constexpr Mix kShared = {100000, 64, 10, 3, 2};
constexpr Mix kSpread = {10000, 4096, 4, 4, 4};

struct Outcome {
  bool ok;
  uint32_t literals;
  uint64_t entries;
};

Konst Float(uint32_t n) {
  float f = static_cast<float>(n) * 0.25f;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return Konst{kKonstFloat, bits};
}

// Nothing with a destructor lives in this frame across a call that can fail.
Outcome RunOnce(Compiler* c, const Mix& mix) {
  Outcome out{false, 0, 0};
  if (setjmp(*c->jumpBuffer) != 0) return out;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  VRegTable* t = cfg->vregTable;
  t->Init(false);
  // A small linear congruential sequence: the same requests every run.
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  SwizzleOrMaskInfo swizzle;
  for (int i = 0; i < mix.requests; ++i) {
    uint32_t pick = next() % 16;
    int n = pick < mix.ones ? 1 : pick < mix.ones + mix.twos ? 2 : pick < mix.ones + mix.twos + mix.threes ? 3 : 4;
    Konst v[4];
    for (int k = 0; k < 4; ++k) v[k] = Float(next() % mix.numbers);
    t->FindOrCreateVReg(n, swizzle, v[0], v[1], v[2], v[3]);
  }
  out.literals = static_cast<uint32_t>(-1 - t->nextKonstNum);
  for (InternalHashTable* h : t->literals) out.entries += h->ElementCount();
  out.ok = true;
  return out;
}

void BM_LiteralPool(benchmark::State& state, Mix mix) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  Outcome last{false, 0, 0};
  for (auto _ : state) {
    last = RunOnce(c, mix);
    c->currentCfg = nullptr;
    c->WipeArena(Compiler::kScratchArena);
    c->WipeArena(Compiler::kIRArena);
    if (!last.ok) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  state.counters["requests/s"] = benchmark::Counter(
      static_cast<double>(mix.requests) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["literals"] = static_cast<double>(last.literals);
  state.counters["hash_entries_per_literal"] =
      last.literals != 0 ? static_cast<double>(last.entries) / static_cast<double>(last.literals) : 0.0;
}

BENCHMARK_CAPTURE(BM_LiteralPool, Shared, kShared)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiteralPool, Spread, kSpread)->Unit(benchmark::kMillisecond);

}  // namespace
