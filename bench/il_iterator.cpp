// Throughput of the IL instruction iterator: Step over a generated stream of
// 10^5 ordinary arithmetic statements (moves, adds, multiply-adds and dot
// products with modifiers and constants), in tokens per second.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr uint32_t kStatements = 100000;

uint32_t Reg(uint32_t type, uint32_t num) { return (type << 16) | num; }

std::vector<uint32_t> GenerateStream() {
  std::vector<uint32_t> s = {1, 0x200};  // GL, vertex shader 2.0
  const uint32_t mod = 1u << 23;
  for (uint32_t i = 0; i < kStatements; ++i) {
    uint32_t r = i % 32;
    switch (i % 4) {
      case 0:  // mov r, r.yzxw
        s.insert(s.end(), {IL_OP_MOV, Reg(4, r), Reg(4, (r + 1) % 32) | mod, 0x3021});
        break;
      case 1:  // add r.xy, r, c
        s.insert(s.end(), {IL_OP_ADD, Reg(4, r) | mod, 0x05, Reg(4, r), Reg(1, i % 200)});
        break;
      case 2:  // mad r, r, c, -r
        s.insert(s.end(), {IL_OP_MAD, Reg(4, r), Reg(4, r), Reg(1, 7), Reg(4, 3) | mod, 0xBA98});
        break;
      default:  // dp4 r.x, r, r
        s.insert(s.end(), {IL_OP_DP4, Reg(4, r) | mod, 0x01, Reg(4, r), Reg(4, (r + 5) % 32)});
        break;
    }
  }
  s.push_back(IL_OP_END);
  return s;
}

// Nothing with a destructor lives in this frame across a call that can fail.
uint32_t WalkOnce(Compiler* c, const uint32_t* tokens, uint32_t count) {
  c->target = nullptr;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  uint32_t statements = 0;
  if (setjmp(*c->jumpBuffer) == 0) {
    // The graph and its blocks live in the IR arena, which is wiped below.
    c->currentCfg = new (c->MakeAp(Compiler::kIRArena)) CFG(c);
    ILInstIterator* it = new (scratch) ILInstIterator(tokens, count, c);
    while (it->Step()) ++statements;
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return statements;
}

void BM_StepThroughput(benchmark::State& state) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return;
  }
  std::vector<uint32_t> stream = GenerateStream();
  uint32_t statements = 0;
  for (auto _ : state) {
    statements = WalkOnce(c, stream.data(), static_cast<uint32_t>(stream.size()));
    benchmark::DoNotOptimize(statements);
  }
  if (statements != kStatements) state.SkipWithError("the stream was not walked to its end");
  state.counters["tokens/s"] = benchmark::Counter(
      static_cast<double>(stream.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(kStatements) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(stream.size() * 4 * state.iterations()));
}
BENCHMARK(BM_StepThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
