// Full unrolling of repeat loops before SSA form on the Zentho target: one
// REP loop of trip count n around a body of b moves, for n from 2 to 4095
// and several body sizes (pairs the hard cap of 65,536 list entries refuses
// are left out). Reports instructions copied per second, the instructions
// and blocks afterwards, and the IR arena's size after the unrolling (its
// high-water mark: nothing is given back within an attempt). Building the
// graph is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/zentho.h"
#include "tests/support/cfg_builder.h"
#include "tests/support/plain_compiler.h"

namespace {

// Zentho with integer constant registers for the loops' counts.
struct CountingKonstTarget : Zentho {
  CountingKonstTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned, int current, bool, named_value*, Compiler*) override {
    return type == OpTables::kRegKI ? next++ : current;
  }
  int next = 0;
};

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, int trips, int body) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 0);
  cfg->vregTable->Init(true);
  cfg->flags |= kCfgILTranslated;
  c->retry.unrollBudget = 512;
  vxtest::CfgBuilder g(cfg);
  g.Start();
  g.Rep(trips);
  for (int i = 0; i < body; ++i) g.Write(2 + i % 8, static_cast<float>(i));
  g.EndLoop();
  g.EndMain();
  return cfg;
}

bool Unroll(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  return cfg->UnrollLoops();
}

void Count(CFG* cfg, int64_t& insts, int64_t& blocks) {
  insts = blocks = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    ++blocks;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      insts += (static_cast<IRInst*>(static_cast<DListNode*>(p))->flags & kInstAlive) != 0;
    }
  }
}

void BM_UnrollRepLoop(benchmark::State& state) {
  const int trips = static_cast<int>(state.range(0));
  const int body = static_cast<int>(state.range(1));
  int64_t copied = 0, insts = 0, blocks = 0;
  double arenaBytes = 0;
  bool unrolled = false;
  for (auto _ : state) {
    state.PauseTiming();
    vxtest::PlainCompiler holder;
    Compiler* c = holder.get();
    if (c == nullptr) {
      state.SkipWithError("no compiler");
      return;
    }
    CountingKonstTarget target(c, c->target);
    HwLimits* real = c->target;
    c->target = &target;
    CFG* cfg = Build(c, trips, body);
    if (cfg == nullptr) {
      c->target = real;
      state.SkipWithError("build failed");
      return;
    }
    state.ResumeTiming();
    unrolled = Unroll(c, cfg);
    state.PauseTiming();
    if (unrolled) copied += int64_t{body} * (trips - 1);
    Count(cfg, insts, blocks);
    arenaBytes = static_cast<double>(c->arenas[Compiler::kIRArena]->Size());
    c->target = real;
    c->currentCfg = nullptr;
    state.ResumeTiming();
  }
  state.counters["copied_per_s"] = benchmark::Counter(static_cast<double>(copied), benchmark::Counter::kIsRate);
  state.counters["insts_after"] = static_cast<double>(insts);
  state.counters["blocks_after"] = static_cast<double>(blocks);
  state.counters["ir_arena_bytes"] = arenaBytes;
  state.counters["unrolled"] = unrolled ? 1 : 0;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int trips : {2, 16, 256, 1024, 4095}) {
    for (int body : {1, 8, 64}) {
      // The hard cap refuses what would exceed 65,536 list entries.
      if (int64_t{trips} * (body + 2) > 60000) continue;
      b->Args({trips, body});
    }
  }
}
BENCHMARK(BM_UnrollRepLoop)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
