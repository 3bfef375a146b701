// Throughput of the list scheduler (Scheduler::Run with the Zentho models) on
// one generated straight-line block of n instructions, in three shapes:
// wide (each value reads two of the 64 values before it, so many are ready
// at once), chained (each value reads the one before it) and fetch-heavy
// (every third instruction a texture fetch of a recent value). One value in
// eight is exported. Reports instructions scheduled per second and the
// cycles per instruction of the result. Building the block is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/sched/scheduler.h"
#include "tests/support/sched_blocks.h"

namespace {

namespace O = OpTables;

enum Shape { kWide = 0, kChained = 1, kFetchHeavy = 2 };

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, int n, Shape shape) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  vxtest::SchedBlockBuilder g(c, 1);
  IRInst** made = static_cast<IRInst**>(c->arenas[Compiler::kIRArena]->Calloc(static_cast<size_t>(n), sizeof(IRInst*)));
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  IRInst* one = g.Literal(1.0f);
  auto recent = [&](int i, int window) {
    if (i == 0) return one;
    const int back = 1 + static_cast<int>(next() % static_cast<uint32_t>(i < window ? i : window));
    return made[i - back];
  };
  int exports = 0;
  for (int i = 0; i < n; ++i) {
    IRInst* v;
    if (shape == kFetchHeavy && i % 3 == 2) {
      v = g.Fetch(recent(i, 4), i % 16, SwizzleOrMaskInfo(0u));
    } else if (shape == kChained) {
      v = g.Alu(i % 2 ? O::IrMulFloat : O::IrAddFloat, {recent(i, 1), one}, SwizzleOrMaskInfo(0u));
    } else {
      v = g.Alu(i % 2 ? O::IrMulFloat : O::IrAddFloat, {recent(i, 64), recent(i, 64)},
                i % 5 == 0 ? SwizzleOrMaskInfo(0x01010100u) : SwizzleOrMaskInfo(0u));
    }
    made[i] = v;
    if (i % 8 == 7 && exports < 16) g.Export(O::kRegEC, exports++, v);
  }
  // The last value is always read.
  if (exports < 16) g.Export(O::kRegEC, exports, made[n - 1]);
  return g.cfg();
}

bool Schedule(CFG* cfg, int* cycles) {
  if (setjmp(*cfg->compiler->jumpBuffer) != 0) return false;
  Scheduler s;
  s.Run(cfg);
  *cycles = s.totalCycles;
  return true;
}

void BM_Schedule(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const Shape shape = static_cast<Shape>(state.range(1));
  int cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c->WipeArena(Compiler::kScratchArena);
    c->WipeArena(Compiler::kIRArena);
    CFG* cfg = Build(c, n, shape);
    if (cfg == nullptr) {
      state.SkipWithError("building the block failed");
      break;
    }
    state.ResumeTiming();
    if (!Schedule(cfg, &cycles)) {
      state.SkipWithError("scheduling failed");
      break;
    }
  }
  state.counters["insts/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cycles/inst"] = static_cast<double>(cycles) / static_cast<double>(n);
  c->currentCfg = nullptr;
}

BENCHMARK(BM_Schedule)
    ->ArgNames({"n", "shape"})
    ->ArgsProduct({{1000, 10000}, {kWide, kChained, kFetchHeavy}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
