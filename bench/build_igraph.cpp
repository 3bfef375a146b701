// Throughput of one allocation pass's analyses: the channel-grain live sets
// (HwLimits::BuildLiveSets) and the interference graph built from them
// (HwLimits::BuildIGraph) on a synthetic scheduled shader of n instructions in
// a loop of eight blocks, each instruction defining its own live range and
// reading two recent values, with one value in 64 kept live to the end.
// Graph building looks at every live range per definition, so its cost grows
// with n times the live ranges; the benchmark reports instructions per second
// and the scratch memory of the pass. Building the shader is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/regalloc/interference.h"
#include "backend/target/hw_limits.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr int kBlocks = 8;

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, int n) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  Arena* ir = c->arenas[Compiler::kIRArena];
  Block* blocks[kBlocks];
  Block* prev = cfg->entryBlock;
  for (Block*& b : blocks) {
    b = new (ir) Block(c);
    cfg->InsertBefore(*cfg->exitBlock, *b);
    Block::MakePredAndSuccEdge(prev, b);
    prev = b;
  }
  Block::MakePredAndSuccEdge(blocks[kBlocks - 1], blocks[1]);  // the loop
  Block::MakePredAndSuccEdge(blocks[kBlocks - 1], cfg->exitBlock);
  IRInst** made = static_cast<IRInst**>(ir->Calloc(static_cast<size_t>(n), sizeof(IRInst*)));
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  IRInst* sink = nullptr;
  for (int i = 0; i < n; ++i) {
    IRInst* inst = new (ir) IRInst(OpTables::IrAddFloat, c);
    inst->operands[0].regNum = i;
    inst->operands[0].regType = OpTables::kRegR;
    inst->operands[0].swizzle = SwizzleOrMaskInfo((next() >> 8) % 4 == 0 ? 0x01010000u : 0u);
    for (int k = 1; k <= 2 && i > 0; ++k) {
      int back = 1 + static_cast<int>((next() >> 8) % 32);
      IRInst* src = made[i > back ? i - back : 0];
      inst->SetOperand(k, src, c);
      // A value that writes x and y only is read in those channels.
      if (src->operands[0].swizzle.Value() != 0) inst->GetOperand(k)->swizzle = SwizzleOrMaskInfo(0x01000100u);
    }
    if (i % 3 == 1) made[i - 1]->flags |= kInstGrouped;
    blocks[i * kBlocks / n]->Append(*inst);
    made[i] = inst;
  }
  // Long-lived values: every 64th one is read at the end of the last block.
  for (int i = 0; i < n; i += 64) {
    sink = new (ir) IRInst(OpTables::IrAddFloat, c);
    sink->operands[0].regNum = i;
    sink->operands[0].regType = OpTables::kRegR;
    sink->SetOperand(1, made[i], c);
    blocks[kBlocks - 1]->Append(*sink);
  }
  cfg->numRanges = n;
  cfg->numVirtualRegs = n;
  cfg->GetDfOrder();
  cfg->GetPostOrder();
  return cfg;
}

bool Analyse(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  c->target->BuildLiveSets(nullptr, cfg, false, c);
  Interference* g = new (c->arenas[Compiler::kScratchArena]) Interference(cfg, c);
  c->target->BuildIGraph(g, cfg, false, c);
  cfg->ReleaseLiveSets();
  return true;
}

void BM_BuildIGraph(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  CFG* cfg = Build(c, n);
  if (cfg == nullptr) {
    state.SkipWithError("building the shader failed");
    return;
  }
  size_t peak = 0;
  for (auto _ : state) {
    if (!Analyse(c, cfg)) {
      state.SkipWithError("the pass failed");
      break;
    }
    state.PauseTiming();
    size_t used = c->arenas[Compiler::kScratchArena]->Size();
    if (used > peak) peak = used;
    c->WipeArena(Compiler::kScratchArena);
    state.ResumeTiming();
  }
  state.counters["insts/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["scratch_bytes"] = static_cast<double>(peak);
  c->currentCfg = nullptr;
}

BENCHMARK(BM_BuildIGraph)->Arg(512)->Arg(2048)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
