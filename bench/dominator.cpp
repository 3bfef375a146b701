// Throughput of Dominator::Run (depth-first numbering, immediate dominators,
// tree and frontiers) on synthetic graphs of 10^5 blocks: a chain, and loops
// nested 32 deep one after another. Reports blocks per second; building the
// graph is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr int kBlocks = 100000;
constexpr int kNestDepth = 32;

enum class Shape { kChain, kNestedLoops };

Block* Add(Compiler* c, CFG* cfg) {
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  return b;
}

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, Shape shape) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  Block* prev = cfg->entryBlock;
  int made = 0;
  if (shape == Shape::kChain) {
    for (; made < kBlocks; ++made) {
      Block* b = Add(c, cfg);
      Block::MakePredAndSuccEdge(prev, b);
      prev = b;
    }
  } else {
    // Headers h1..hd entered one inside the other, a body, then latches
    // ld..l1, each closing its loop back to its header.
    Block* headers[kNestDepth];
    while (made + 2 * kNestDepth + 1 <= kBlocks) {
      for (int d = 0; d < kNestDepth; ++d) {
        headers[d] = Add(c, cfg);
        Block::MakePredAndSuccEdge(prev, headers[d]);
        prev = headers[d];
      }
      Block* body = Add(c, cfg);
      Block::MakePredAndSuccEdge(prev, body);
      prev = body;
      for (int d = kNestDepth - 1; d >= 0; --d) {
        Block* latch = Add(c, cfg);
        Block::MakePredAndSuccEdge(prev, latch);
        Block::MakePredAndSuccEdge(latch, headers[d]);
        prev = latch;
      }
      made += 2 * kNestDepth + 1;
    }
  }
  Block::MakePredAndSuccEdge(prev, cfg->exitBlock);
  return cfg;
}

bool Dominate(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  Dominator::Run(cfg);
  return true;
}

void Release(Compiler* c) {
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

void BM_Dominator(benchmark::State& state, Shape shape) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  uint32_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CFG* cfg = Build(c, shape);
    state.ResumeTiming();
    bool ok = cfg != nullptr && Dominate(c, cfg);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("the run failed");
      break;
    }
    blocks = cfg->blockCount;
    Release(c);
    state.ResumeTiming();
  }
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Dominator, Chain, Shape::kChain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dominator, NestedLoops, Shape::kNestedLoops)->Unit(benchmark::kMillisecond);

}  // namespace
