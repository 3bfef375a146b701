// Throughput of the merging of equivalent instructions in the rewrite walk
// with use lists (CFG::RewriteWithUseVector on the Zentho target) over two
// synthetic SSA shapes: 10^4 adds x + s that share x and differ in s (each s
// has a second reader, so every add scans x's readers and merges nothing),
// and 10^4 two-level chains (x + s) * y sharing x and y. The search scans the
// readers of one value, so its cost grows with the square of that value's
// reader count; the figure makes that visible. Building the IR is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "bench/rewrite_walk_bench.h"
#include "tests/support/plain_compiler.h"
#include "tests/support/ssa_shader.h"

namespace {

enum class Shape { kSharedOperand, kChains };

constexpr int kCount = 10000;

IRInst* Make(OpTables::Op op, uint32_t type, int number, Block* b, Compiler* c) {
  IRInst* i = new (c->arenas[Compiler::kIRArena]) IRInst(op, c);
  i->operands[0].regType = type;
  i->operands[0].regNum = number;
  b->Append(*i);
  return i;
}

IRInst* Output(IRInst* d, int n, Block* b, CFG* cfg, Compiler* c) {
  IRInst* out = Make(OpTables::IrMovFloat, OpTables::kRegEM, n, b, c);
  out->SetParm(1, d, true, c);
  out->flags |= kInstRoot;
  cfg->AddToRootSet(out);
  return out;
}

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, Shape shape) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 0);
  cfg->flags |= kCfgSsaForm | kCfgInSsaForm | kCfgUseLists;
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  int number = 0;
  IRInst* x = Make(OpTables::IrMovFloat, OpTables::kRegR, number++, b, c);
  IRInst* y = Make(OpTables::IrMovFloat, OpTables::kRegR, number++, b, c);
  for (int i = 0; i < kCount; ++i) {
    IRInst* s = Make(OpTables::IrMovFloat, OpTables::kRegR, number++, b, c);
    IRInst* add = Make(OpTables::IrAddFloat, OpTables::kRegR, number++, b, c);
    add->SetParm(1, x, true, c);
    add->SetParm(2, s, true, c);
    IRInst* last = add;
    if (shape == Shape::kChains) {
      IRInst* mul = Make(OpTables::IrMulFloat, OpTables::kRegR, number++, b, c);
      mul->SetParm(1, add, true, c);
      mul->SetParm(2, y, true, c);
      last = mul;
    }
    Output(last, i, b, cfg, c);
    // A second reader of s, so that s counts as shared and the search runs.
    Output(s, kCount + i, b, cfg, c);
  }
  return cfg;
}

bool Walk(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->RewriteWithUseVector();
  return true;
}

void MergeBench(benchmark::State& state, Shape shape) {
  walkbench::Run(state, [shape](Compiler* c) { return Build(c, shape); }, &Walk, [](CFG*) {});
}

void BM_AddsSharingAnOperand(benchmark::State& state) { MergeBench(state, Shape::kSharedOperand); }
void BM_ChainsSharingOperands(benchmark::State& state) { MergeBench(state, Shape::kChains); }

BENCHMARK(BM_AddsSharingAnOperand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainsSharingOperands)->Unit(benchmark::kMillisecond);

}  // namespace
