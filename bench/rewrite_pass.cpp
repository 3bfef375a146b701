// Throughput of the rewrite phase (CFG::Rewrite with its closing dead-code
// elimination) on the Zentho target over 10^5 synthetic SSA instructions in
// two shapes: a chain (each add reads the one before it twice) and a wide
// tree (each add reads two values of a sliding window, so most values have
// several readers). Reports instructions per second and the re-visits that
// the walk without use lists made after a hook reported a change (hook calls
// beyond one per instruction). The second benchmark runs SSA construction with
// value numbering and folding over a generated structured shader of 10^4 and
// 10^5 instructions and reports instructions per second, CFG::foldCount and
// CFG::foldMissCount (the two sizes show how the cost grows). Building the IR
// is not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"
#include "tests/support/ssa_shader.h"

namespace {

constexpr int kInstructions = 100000;
constexpr int kWindow = 64;

// The Zentho target counting the per-edge hook calls.
struct CountingTarget : Zentho {
  CountingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
  }
  bool RewriteInstWithoutUseVector(IRInst* user, int operand, IRInst* inst, CFG* cfg) override {
    ++calls;
    return Zentho::RewriteInstWithoutUseVector(user, operand, inst, cfg);
  }
  int64_t calls = 0;
};

enum class Shape { kChain, kTree };

// Nothing with a destructor lives in this frame across a call that can fail.
CFG* BuildSynthetic(Compiler* c, Shape shape, int n) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 0);
  cfg->flags |= kCfgSsaForm | kCfgInSsaForm;
  Arena* ir = c->arenas[Compiler::kIRArena];
  Block* b = new (ir) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  IRInst** made = static_cast<IRInst**>(ir->Calloc(static_cast<size_t>(n), sizeof(IRInst*)));
  uint32_t seed = 2463534242u;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  auto read = [&](IRInst* user, int k, IRInst* def) {
    user->SetParm(k, def, false, c);
    def->useCount = (def->useCount > cfg->useCountBase ? def->useCount : cfg->useCountBase) + 1;
  };
  for (int i = 0; i < n; ++i) {
    IRInst* inst = new (ir) IRInst(i == 0 ? OpTables::IrMovFloat : OpTables::IrAddFloat, c);
    inst->operands[0].regType = OpTables::kRegR;
    inst->operands[0].regNum = i;
    if (i > 0) {
      for (int k = 1; k <= 2; ++k) {
        int from = i - 1;
        if (shape == Shape::kTree) {
          const int w = i < kWindow ? i : kWindow;
          from = i - 1 - static_cast<int>(next() % static_cast<uint32_t>(w));
        }
        read(inst, k, made[from]);
      }
    }
    b->Append(*inst);
    made[i] = inst;
  }
  // The roots: an output move of the last value, and in the tree one of each
  // value no later value reads.
  auto root = [&](IRInst* d) {
    IRInst* out = new (ir) IRInst(OpTables::IrMovFloat, c);
    out->operands[0].regType = OpTables::kRegEP;
    out->operands[0].regNum = 0;
    read(out, 1, d);
    out->flags |= kInstRoot;
    b->Append(*out);
    cfg->AddToRootSet(out);
  };
  for (int i = 0; i < n; ++i) {
    if (i == n - 1 || (shape == Shape::kTree && made[i]->NumUses(cfg) == 0)) root(made[i]);
  }
  return cfg;
}

bool RewriteAndEliminate(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->Rewrite();
  return true;
}

void Release(Compiler* c) {
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

void RewriteBench(benchmark::State& state, Shape shape) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  alignas(CountingTarget) static unsigned char storage[sizeof(CountingTarget)];
  HwLimits* real = c->target;
  CountingTarget* target = new (storage) CountingTarget(c, real);
  c->target = target;
  int64_t instructions = 0;
  int64_t revisits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CFG* cfg = BuildSynthetic(c, shape, kInstructions);
    if (cfg == nullptr) {
      state.SkipWithError("building the IR failed");
      break;
    }
    const int64_t reached = cfg->NumRealInstructions();
    target->calls = 0;
    state.ResumeTiming();
    const bool ok = RewriteAndEliminate(c, cfg);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("the rewrite phase failed");
      break;
    }
    instructions += reached;
    revisits = target->calls > reached ? target->calls - reached : 0;
    Release(c);
    state.ResumeTiming();
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["revisits"] = static_cast<double>(revisits);
  c->target = real;
}

void BM_RewriteChain(benchmark::State& state) { RewriteBench(state, Shape::kChain); }
void BM_RewriteWideTree(benchmark::State& state) { RewriteBench(state, Shape::kTree); }

BENCHMARK(BM_RewriteChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteWideTree)->Unit(benchmark::kMillisecond);

// A fixed byte stream for the structured shader generator.
std::vector<uint8_t> Program() {
  std::vector<uint8_t> bytes;
  bytes.push_back(2);
  uint32_t x = 98765;
  for (int k = 0; k < 2000000; ++k) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<uint8_t>(x >> 16));
  }
  return bytes;
}

CFG* BuildShader(Compiler* c, const std::vector<uint8_t>& bytes, int n, int* made) {
  if (setjmp(*c->jumpBuffer) != 0) return nullptr;
  CFG* cfg = vxtest::NewShaderGraph(c, 1);
  cfg->vregTable->Init(false);
  vxtest::ByteSource source(bytes.data(), bytes.size());
  vxtest::StructuredShader shader(c, cfg, source, 4 * n, n, true);
  shader.Build();
  *made = cfg->NumRealInstructions();
  return cfg;
}

bool BuildSSA(Compiler* c, CFG* cfg) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  cfg->BuildSSA();
  return true;
}

void BM_ValueNumberingWithFolding(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  c->SetOptFlag(9);
  c->SetOptFlag(11);
  const std::vector<uint8_t> bytes = Program();
  int64_t instructions = 0;
  uint32_t folds = 0;
  uint32_t misses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int made = 0;
    CFG* cfg = BuildShader(c, bytes, static_cast<int>(state.range(0)), &made);
    state.ResumeTiming();
    const bool ok = cfg != nullptr && BuildSSA(c, cfg);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("SSA construction failed");
      break;
    }
    instructions += made;
    folds = cfg->foldCount;
    misses = cfg->foldMissCount;
    Release(c);
    state.ResumeTiming();
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["foldCount"] = folds;
  state.counters["foldMissCount"] = misses;
}

BENCHMARK(BM_ValueNumberingWithFolding)->Arg(10000)->Arg(kInstructions)->Unit(benchmark::kMillisecond);

}  // namespace
