// The run loop the rewrite-walk benchmarks share: build a synthetic shader
// (not timed), run one walk over it (timed), release the arenas, and report
// instructions per second plus what the caller reads off the CFG.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "tests/support/plain_compiler.h"

namespace walkbench {

inline void Release(Compiler* c) {
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

// build answers the CFG (null on failure), walk whether it ran to the end;
// after each run, note(cfg) may read the CFG's counters.
template <typename Build, typename Walk, typename Note>
void Run(benchmark::State& state, Build build, Walk walk, Note note) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  int64_t instructions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CFG* cfg = build(c);
    if (cfg == nullptr) {
      state.SkipWithError("building the IR failed");
      break;
    }
    const int64_t reached = cfg->NumRealInstructions();
    state.ResumeTiming();
    const bool ok = walk(c, cfg);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("the rewrite walk failed");
      break;
    }
    instructions += reached;
    note(cfg);
    Release(c);
    state.ResumeTiming();
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

}  // namespace walkbench
