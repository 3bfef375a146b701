// Throughput of CFG::BuildSSA (dominators, phi placement, the renaming walk,
// copy folding and operand binding) on a generated structured shader of about
// 10^4 instructions: nested ifs and loops, two subroutines, temporaries and
// memory registers. Reports instructions per second; building the graph is
// not timed. The second case runs value numbering with folding on and also
// reports the results it reused and the scratch arena's size at the end.
// Then, on the same shader in SSA form, the throughput of
// CFG::ReduceDependencies (after instruction splitting) and of
// CFG::ReplacePhiNodesWithCopies (after both). Each reports instructions per
// second over the instructions of the graph it receives; building the graph
// and the passes before the measured one are not timed.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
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

// The reads at the end of the main program are what the shader computes:
// they become roots, so that dependence reduction keeps what feeds them.
void MarkResults(CFG* cfg) {
  Block* end = (*cfg->exitBlock->predecessors)[0];
  for (DListLink* p = end->entryInst->next; p != end->exitInst; p = p->next) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if ((i->flags & kInstAlive) == 0 || i->opInfo->opcode == OpTables::IrPhi) continue;
    i->flags |= kInstRoot;
    cfg->AddToRootSet(i);
  }
}

enum class Stage { kSplit, kReduce, kCopies };

// Runs the passes before the measured one (stage), or the measured one.
bool RunUpTo(Compiler* c, CFG* cfg, Stage stage) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  switch (stage) {
    case Stage::kSplit:
      cfg->BuildSSA();
      MarkResults(cfg);
      cfg->SplitInstructions();
      break;
    case Stage::kReduce:
      cfg->ReduceDependencies();
      break;
    case Stage::kCopies:
      cfg->ReplacePhiNodesWithCopies();
      break;
  }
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

// measured: Stage::kReduce or Stage::kCopies.
void ReshapeBench(benchmark::State& state, Stage measured) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  const std::vector<uint8_t> bytes = Program();
  int64_t instructions = 0;
  int last = 0;
  uint64_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int made = 0;
    CFG* cfg = Build(c, bytes, &made);
    bool ok = cfg != nullptr && RunUpTo(c, cfg, Stage::kSplit);
    if (ok && measured == Stage::kCopies) ok = RunUpTo(c, cfg, Stage::kReduce);
    if (ok) last = cfg->NumRealInstructions();
    state.ResumeTiming();
    ok = ok && RunUpTo(c, cfg, measured);
    state.PauseTiming();
    if (!ok) {
      Release(c);
      state.SkipWithError("the passes failed");
      break;
    }
    instructions += last;
    copies = cfg->phiCopyCount;
    Release(c);
    state.ResumeTiming();
  }
  state.counters["instructions"] = last;
  if (measured == Stage::kCopies) state.counters["copies"] = static_cast<double>(copies);
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void BM_ReduceDependencies(benchmark::State& state) { ReshapeBench(state, Stage::kReduce); }
void BM_ReplacePhiNodesWithCopies(benchmark::State& state) { ReshapeBench(state, Stage::kCopies); }

BENCHMARK(BM_ReduceDependencies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplacePhiNodesWithCopies)->Unit(benchmark::kMillisecond);

}  // namespace
