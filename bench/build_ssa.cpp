// Throughput of CFG::BuildSSA (dominators, phi placement, the renaming walk,
// copy folding and operand binding) on a generated structured shader of about
// 10^4 instructions: nested ifs and loops, two subroutines, temporaries and
// memory registers. Reports instructions per second; building the graph is
// not timed. The second case runs value numbering with folding on and also
// reports the results it reused and the scratch arena's size at the end.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_table.h"
#include "tests/support/plain_compiler.h"
#include "tests/support/ssa_shader.h"

namespace {

constexpr int kInstructions = 10000;

// A fixed byte stream: two subroutines, then a long mix of statements.
std::vector<uint8_t> Program() {
  std::vector<uint8_t> bytes;
  bytes.push_back(2);
  uint32_t x = 12345;
  for (int k = 0; k < 200000; ++k) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<uint8_t>(x >> 16));
  }
  return bytes;
}

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, const std::vector<uint8_t>& bytes, int* made) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  cfg->vregTable->Init(false);
  vxtest::ByteSource source(bytes.data(), bytes.size());
  vxtest::StructuredShader shader(c, cfg, source, 4 * kInstructions, kInstructions, true);
  shader.Build();
  *made = cfg->NumRealInstructions();
  return cfg;
}

bool BuildSSA(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->BuildSSA();
  return true;
}

void Release(Compiler* c) {
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

void Run(benchmark::State& state, bool numbering) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  if (numbering) {
    c->SetOptFlag(9);
    c->SetOptFlag(11);
  } else {
    c->ResetOptFlag(9);
  }
  const std::vector<uint8_t> bytes = Program();
  int64_t instructions = 0;
  int last = 0;
  uint32_t reused = 0;
  size_t scratch = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int made = 0;
    CFG* cfg = Build(c, bytes, &made);
    state.ResumeTiming();
    bool ok = cfg != nullptr && BuildSSA(c, cfg);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("SSA construction failed");
      break;
    }
    instructions += made;
    last = made;
    reused = cfg->reusedResultCount;
    Arena* a = c->arenas[Compiler::kScratchArena];
    const size_t now = a != nullptr ? a->Size() : 0;
    if (now > scratch) scratch = now;
    Release(c);
    state.ResumeTiming();
  }
  state.counters["instructions"] = last;
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  if (numbering) {
    state.counters["reused results"] = reused;
    state.counters["scratch bytes"] = static_cast<double>(scratch);
  }
}

void BM_BuildSSA(benchmark::State& state) { Run(state, false); }
void BM_BuildSSAWithNumbering(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_BuildSSA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSSAWithNumbering)->Unit(benchmark::kMillisecond);

}  // namespace
