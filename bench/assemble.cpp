// Throughput of code emission (CFG::Assemble on the Zentho target): the block
// walk, clause building, the ALU encoders, the final pass and the output of
// the image, on a generated straight-line pixel shader of n instructions
// whose registers are already allocated. Vector adds alternate with scalar
// adds paired into the same word, so that 1,500 instructions fill 750 words
// and the image fits the code-size limit. Reports IR instructions assembled
// per second and the instruction and CF words of the image. Building the
// shader is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"

namespace {

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* Build(Compiler* c, int n) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  c->targetChip->AdjustForPixelShader();
  Arena* ir = c->arenas[Compiler::kIRArena];
  Block* b = new (ir) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  // Two values computed before the shader, read by the first instructions.
  IRInst* made[2];
  for (int k = 0; k < 2; ++k) {
    made[k] = new (ir) IRInst(OpTables::IrAddFloat, c);
    made[k]->operands[0].regNum = k;
    made[k]->operands[0].regType = OpTables::kRegR;
    made[k]->flags |= kInstFinalRegister;
  }
  for (int i = 0; i < n; ++i) {
    const bool scalar = i % 2 == 1;
    IRInst* inst = new (ir) IRInst(scalar ? OpTables::IrAdd : OpTables::IrAddFloat, c);
    inst->operands[0].regNum = 2 + i % 30;
    inst->operands[0].regType = OpTables::kRegR;
    inst->operands[0].swizzle = scalar ? SwizzleOrMaskInfo(0, 1, 1, 1) : SwizzleOrMaskInfo(0u);
    inst->flags |= kInstFinalRegister;
    for (int k = 1; k <= 2; ++k) {
      IRInst::Operand& o = inst->operands[k];
      o.parm = made[k - 1];
      o.regNum = made[k - 1]->operands[0].regNum;
      o.regType = OpTables::kRegR;
      o.swizzle = scalar ? SwizzleOrMaskInfo(k - 1, k - 1, k - 1, k - 1) : SwizzleOrMaskInfo(kIdentitySwizzle);
    }
    inst->numInputs = 2;
    if (!scalar) inst->flags |= kInstGrouped;  // shares its word with the scalar add after it
    b->Append(*inst);
    made[i % 2] = inst;
  }
  return cfg;
}

bool Assemble(Compiler* c, CFG* cfg, unsigned& size) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->Assemble(size, 0);
  return true;
}

void BM_Assemble(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  unsigned size = 0;
  int words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c->WipeArena(Compiler::kScratchArena);
    c->WipeArena(Compiler::kIRArena);
    CFG* cfg = Build(c, n);
    if (cfg == nullptr) {
      state.SkipWithError("building the shader failed");
      break;
    }
    state.ResumeTiming();
    if (!Assemble(c, cfg, size)) {
      state.SkipWithError("assembly failed");
      break;
    }
    state.PauseTiming();
    words = static_cast<int>(size / 3);
    state.ResumeTiming();
  }
  state.counters["insts/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["image_slots"] = static_cast<double>(words);
  c->currentCfg = nullptr;
}

BENCHMARK(BM_Assemble)->Arg(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
