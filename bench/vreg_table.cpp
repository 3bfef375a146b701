// Throughput of the virtual register table: in one fresh CFG per iteration,
// FindOrCreate of 20000 temporaries and of the 256 float constants (each
// constant placing its load in the entry block), then a Find of every key, in
// registers per second.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr int kTemps = 20000;
constexpr int kConsts = 256;

// Nothing with a destructor lives in this frame across a call that can fail.
int BuildOnce(Compiler* c) {
  volatile int found = 0;
  if (setjmp(*c->jumpBuffer) == 0) {
    CFG* cfg = vxtest::NewShaderGraph(c, 1);
    VRegTable* t = cfg->vregTable;
    t->Init(false);
    for (int i = 0; i < kTemps; ++i) t->FindOrCreate(OpTables::kRegR, i, 0);
    for (int i = 0; i < kConsts; ++i) t->FindOrCreate(OpTables::kRegC, i, 0);
    for (int i = 0; i < kTemps; ++i) found = found + (t->Find(OpTables::kRegR, i, 0) != nullptr);
    for (int i = 0; i < kConsts; ++i) found = found + (t->Find(OpTables::kRegC, i, 0) != nullptr);
    c->currentCfg = nullptr;
    delete cfg;
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kIRArena);
  return found;
}

void BM_VRegTable(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  volatile int found = 0;
  for (auto _ : state) {
    found = BuildOnce(c);
    benchmark::DoNotOptimize(found);
  }
  if (found != kTemps + kConsts) state.SkipWithError("registers were lost");
  state.counters["registers/s"] = benchmark::Counter(
      static_cast<double>(kTemps + kConsts) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_VRegTable)->Unit(benchmark::kMillisecond);

}  // namespace
