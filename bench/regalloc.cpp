// Throughput of the whole global allocation (HwLimits::GlobalRegisterAllocation
// on the Zentho target): partition flattening, live sets, coalescing with its
// graph rebuilds, and colouring, on a generated scheduled shader of n live
// ranges in a chain of eight blocks. Each value reads two of the sixteen values
// before it; one value in four is a plain copy and one in seven a partial write
// of x over an earlier value, and eight values stay live to the end, so the
// shader always fits the 64 registers. Reports live ranges allocated per
// second, the interference edges of the final graph, the coalescing iterations
// and the peak scratch-arena bytes of one allocation. Building the shader is
// not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/regalloc/interference.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr int kBlocks = 8;
constexpr int kWindow = 16;
constexpr int kLongLived = 8;

// The Zentho target, watching the graph that coalescing leaves behind.
struct CountingTarget : Zentho {
  CountingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  void Coalesce(Interference* graph, CFG* cfg, bool conservative, stack<IRInst*>& s1, stack<IRInst*>& s2,
                Block** order, Compiler* c) override {
    HwLimits::Coalesce(graph, cfg, conservative, s1, s2, order, c);
    int64_t entries = 0;
    for (int r = 0; r < graph->numNodes; ++r)
      if (graph->parent[r] == r) entries += graph->GetRange(r)->numNeighbors;
    edges = entries / 2;
    const size_t used = c->arenas[Compiler::kScratchArena]->Size();
    if (used > scratchPeak) scratchPeak = used;
  }
  int64_t edges = 0;
  size_t scratchPeak = 0;
};

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, int n) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  Arena* ir = c->arenas[Compiler::kIRArena];
  int bits = c->target->TotalInitialTempLimit(c);
  if (bits < 32) bits = 32;
  for (bitset** set : {&cfg->availablePhysicals, &cfg->allocatablePhysicals}) {
    *set = bitset::Create(ir, static_cast<uint64_t>(bits));
    for (uint64_t w = 0; w < (*set)->wordCount; ++w) (*set)->Words()[w] = 0xFFFFFFFFu;
  }
  Block* blocks[kBlocks];
  Block* prev = cfg->entryBlock;
  for (Block*& b : blocks) {
    b = new (ir) Block(c);
    cfg->InsertBefore(*cfg->exitBlock, *b);
    Block::MakePredAndSuccEdge(prev, b);
    prev = b;
  }
  Block::MakePredAndSuccEdge(prev, cfg->exitBlock);
  IRInst** made = static_cast<IRInst**>(ir->Calloc(static_cast<size_t>(n), sizeof(IRInst*)));
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // One of the kWindow values before value i.
  auto recent = [&](int i) {
    const int back = 1 + static_cast<int>(next() % static_cast<uint32_t>(i < kWindow ? i : kWindow));
    return made[i - back];
  };
  auto value = [&](OpTables::Op op, int i) {
    IRInst* inst = new (ir) IRInst(op, c);
    inst->operands[0].regNum = i;
    inst->operands[0].regType = OpTables::kRegR;
    blocks[i * kBlocks / n]->Append(*inst);
    return inst;
  };
  for (int i = 0; i < n; ++i) {
    IRInst* inst;
    if (i > 0 && i % 4 == 3) {
      inst = value(OpTables::IrMovFloat, i);
      inst->SetOperand(1, recent(i), c);
    } else {
      inst = value(OpTables::IrAddFloat, i);
      for (int k = 1; k <= 2 && i > 0; ++k) inst->SetOperand(k, recent(i), c);
      if (i > 0 && i % 7 == 5) {
        inst->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);  // writes x
        inst->SetPWInput(recent(i), false, c);
      }
    }
    if (i % 3 == 1) made[i - 1]->flags |= kInstGrouped;
    made[i] = inst;
  }
  made[n - 1]->flags &= ~kInstGrouped;
  // The long-lived values are read by exports at the end of the last block.
  for (int k = 0; k < kLongLived; ++k) {
    IRInst* sink = new (ir) IRInst(OpTables::IrAddFloat, c);
    sink->operands[0].regType = OpTables::kRegR;
    sink->flags |= kInstOutputSlot;
    sink->SetOperand(1, made[k * (n / kLongLived)], c);
    blocks[kBlocks - 1]->Append(*sink);
  }
  c->virtualRegCounter = n - 1;
  return cfg;
}

bool Allocate(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  c->target->GlobalRegisterAllocation(cfg, c);
  return true;
}

void BM_GlobalRegisterAllocation(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  // The target is never destroyed, as the compiler's own is not before the
  // compiler goes.
  alignas(CountingTarget) static unsigned char storage[sizeof(CountingTarget)];
  HwLimits* real = c->target;
  CountingTarget* target = new (storage) CountingTarget(c, real);
  c->target = target;
  const int n = static_cast<int>(state.range(0));
  int32_t iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c->WipeArena(Compiler::kScratchArena);
    c->WipeArena(Compiler::kIRArena);
    CFG* cfg = Build(c, n);
    if (cfg == nullptr) {
      state.SkipWithError("building the shader failed");
      break;
    }
    target->scratchPeak = 0;
    state.ResumeTiming();
    if (!Allocate(c, cfg)) {
      state.SkipWithError("allocation failed");
      break;
    }
    state.PauseTiming();
    iterations = cfg->coalesceIterations;
    const size_t used = c->arenas[Compiler::kScratchArena]->Size();
    if (used > target->scratchPeak) target->scratchPeak = used;
    state.ResumeTiming();
  }
  state.counters["ranges/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["edges"] = static_cast<double>(target->edges);
  state.counters["coalesce_iterations"] = static_cast<double>(iterations);
  state.counters["scratch_bytes"] = static_cast<double>(target->scratchPeak);
  c->currentCfg = nullptr;
  c->target = real;
}

BENCHMARK(BM_GlobalRegisterAllocation)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
