// Throughput of the move peepholes in the rewrite walk without use lists
// (CFG::RewriteWithoutUseVector on the Zentho target) over two synthetic SSA
// shapes: a chain of 10^5 moves ending in an output, and one value read by
// 10^4 multiplies, each through a move of its own. Every move is bypassed, so
// CFG::moveBypassCount reports the work done; a cost that grows faster than
// the number of instructions shows as a falling rate. Building the IR is not
// timed.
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

enum class Shape { kChain, kReaders };

constexpr int kChainLength = 100000;
constexpr int kReaders = 10000;

void Read(IRInst* user, int k, IRInst* def, CFG* cfg, Compiler* c) {
  user->SetParm(k, def, false, c);
  def->useCount = (def->useCount > cfg->useCountBase ? def->useCount : cfg->useCountBase) + 1;
}

IRInst* Make(OpTables::Op op, uint32_t type, int number, Block* b, Compiler* c) {
  IRInst* i = new (c->arenas[Compiler::kIRArena]) IRInst(op, c);
  i->operands[0].regType = type;
  i->operands[0].regNum = number;
  b->Append(*i);
  return i;
}

void Root(IRInst* out, CFG* cfg) {
  out->flags |= kInstRoot;
  cfg->AddToRootSet(out);
}

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, Shape shape) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 0);
  cfg->flags |= kCfgSsaForm | kCfgInSsaForm;
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  IRInst* value = Make(OpTables::IrAddFloat, OpTables::kRegR, 0, b, c);
  int number = 1;
  if (shape == Shape::kChain) {
    IRInst* last = value;
    for (int i = 0; i < kChainLength; ++i) {
      IRInst* m = Make(OpTables::IrMovFloat, OpTables::kRegR, number++, b, c);
      Read(m, 1, last, cfg, c);
      last = m;
    }
    IRInst* out = Make(OpTables::IrMovFloat, OpTables::kRegEP, 0, b, c);
    Read(out, 1, last, cfg, c);
    Root(out, cfg);
    return cfg;
  }
  for (int i = 0; i < kReaders; ++i) {
    IRInst* m = Make(OpTables::IrMovFloat, OpTables::kRegR, number++, b, c);
    Read(m, 1, value, cfg, c);
    IRInst* mul = Make(OpTables::IrMulFloat, OpTables::kRegR, number++, b, c);
    Read(mul, 1, m, cfg, c);
    Read(mul, 2, m, cfg, c);
    IRInst* out = Make(OpTables::IrMovFloat, OpTables::kRegEM, i, b, c);
    Read(out, 1, mul, cfg, c);
    Root(out, cfg);
  }
  return cfg;
}

bool Walk(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->RewriteWithoutUseVector();
  return true;
}

void MoveBypassBench(benchmark::State& state, Shape shape) {
  uint32_t bypassed = 0;
  walkbench::Run(
      state, [shape](Compiler* c) { return Build(c, shape); }, &Walk,
      [&bypassed](CFG* cfg) { bypassed = cfg->moveBypassCount; });
  state.counters["moveBypassCount"] = static_cast<double>(bypassed);
}

void BM_MoveChain(benchmark::State& state) { MoveBypassBench(state, Shape::kChain); }
void BM_ValueWithManyReaders(benchmark::State& state) { MoveBypassBench(state, Shape::kReaders); }

BENCHMARK(BM_MoveChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueWithManyReaders)->Unit(benchmark::kMillisecond);

}  // namespace
