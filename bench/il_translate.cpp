// Throughput of the IL-to-IR translation: 10^4 generated statements of the
// kind an ES 1.00 vertex shader compiles to (moves, adds, multiplies,
// multiply-adds and dot products with swizzles, write masks, negation and
// constants) translated at their place in the initial input, in IL
// statements per second, with the IR instructions built per statement; and
// a pixel stream of the statements the expansion programs translate (ifs,
// texture reads, built-ins, matrix products), with the blocks per shader.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "backend/il/il2ir_state.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/zentho.h"
#include "tests/support/plain_compiler.h"

namespace {

constexpr uint32_t kStatements = 10000;
constexpr int kTranslated = 99;

uint32_t Reg(uint32_t type, uint32_t num) { return (type << 16) | num; }

std::vector<uint32_t> GenerateStream() {
  std::vector<uint32_t> s = {1, 0x200};  // GL, vertex shader 2.0
  const uint32_t mod = 1u << 23;
  for (uint32_t i = 0; i < kStatements; ++i) {
    const uint32_t r = i % 32;
    switch (i % 5) {
      case 0:  // mov r, r.yzxw
        s.insert(s.end(), {IL_OP_MOV, Reg(4, r), Reg(4, (r + 1) % 32) | mod, 0x3021});
        break;
      case 1:  // add r.xy, r, c
        s.insert(s.end(), {IL_OP_ADD, Reg(4, r) | mod, 0x05, Reg(4, r), Reg(1, i % 200)});
        break;
      case 2:  // mad r, r, c, -r
        s.insert(s.end(), {IL_OP_MAD, Reg(4, r), Reg(4, r), Reg(1, 7), Reg(4, 3) | mod, 0xBA98});
        break;
      case 3:  // mul r, r, c
        s.insert(s.end(), {IL_OP_MUL, Reg(4, r), Reg(4, (r + 3) % 32), Reg(1, i % 100)});
        break;
      default:  // dp4 r.x, r, r
        s.insert(s.end(), {IL_OP_DP4, Reg(4, r) | mod, 0x01, Reg(4, r), Reg(4, (r + 5) % 32)});
        break;
    }
  }
  s.push_back(IL_OP_END);
  return s;
}

// Groups of if/else around a texture read and a normalise, a sine and
// cosine, a division and a matrix product, on one declared 2d texture.
constexpr uint32_t kGroups = 1000;
constexpr uint32_t kGroupStatements = 9;

std::vector<uint32_t> GenerateExpansionStream() {
  std::vector<uint32_t> s = {1, 0x10200};  // GL, pixel shader 2.0
  s.insert(s.end(), {IL_OP_DCLPT | (0u | 2u << 8 | 1u << 11) << 16});
  for (uint32_t i = 0; i < kGroups; ++i) {
    const uint32_t r = i % 8;
    const uint32_t relop = i % 6;
    s.insert(s.end(), {IL_OP_IFC | relop << 16, Reg(4, r), Reg(4, r + 8)});
    s.insert(s.end(), {IL_OP_TEXLD, Reg(4, r + 1), Reg(4, r)});
    s.insert(s.end(), {IL_OP_ELSE});
    s.insert(s.end(), {IL_OP_NRM | 4u << 16, Reg(4, r + 1), Reg(4, r)});
    s.insert(s.end(), {IL_OP_ENDIF});
    s.insert(s.end(), {IL_OP_SINCOS, Reg(4, r + 2), Reg(4, r)});
    s.insert(s.end(), {IL_OP_DIV | 3u << 16, Reg(4, r + 3), Reg(4, r), Reg(4, r + 1)});
    s.insert(s.end(), {IL_OP_MMUL, Reg(4, r + 4), Reg(4, r), Reg(4, 16)});
    s.insert(s.end(), {IL_OP_MOV, Reg(4, r), Reg(4, r + 4)});
  }
  s.push_back(IL_OP_END);
  return s;
}

uint32_t g_insts = 0;
uint32_t g_blocks = 0;

uint32_t CountInsts(CFG* cfg) {
  uint32_t n = 0;
  for (DListNode* b = cfg->blocks.First(); b != nullptr; b = b->Next()) {
    Block* blk = static_cast<Block*>(b);
    for (DListLink* p = blk->entryInst->next; p != blk->exitInst; p = p->next) ++n;
  }
  return n;
}

// Nothing with a destructor lives in this frame across a call that can fail.
bool TranslateOnce(Compiler* c, const uint32_t* tokens, uint32_t count) {
  c->target = nullptr;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  bool ok = false;
  if (setjmp(*c->jumpBuffer) == 0) {
    c->MakeAp(Compiler::kIRArena);
    c->InitOpcodeInfoTable();
    c->InitContextPerShader();
    CFG* cfg = new (c->MakeAp(Compiler::kIRArena)) CFG(c);
    c->currentCfg = cfg;
    ILInstIterator* it = new (scratch) ILInstIterator(tokens, count, c);
    c->target->ReInit(c);
    cfg->InitialInput(*it);
  } else {
    ok = c->resultCode == kTranslated;
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return ok;
}

// Translates the stream once per iteration on the chosen target of a plain
// compiler, leaving the last run's counts in g_insts and g_blocks. False when
// there is no compiler to run on (the state then carries the error).
bool RunTranslations(benchmark::State& state, bool pixel, const std::vector<uint32_t>& stream) {
  vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) {
    state.SkipWithError("no compiler");
    return false;
  }
  HwLimits* target = pixel ? c->targetChip->pixelTarget : c->targetChip->vertexTarget;
  CfgPassHooks passes = DefaultCfgPassHooks();
  passes.il2ir = [](CFG* cfg, ILInstIterator& it) {
    RunIL2IR(cfg, it);
    g_insts = CountInsts(cfg);
    g_blocks = cfg->CountBlocks();
    cfg->compiler->FailWithoutRetry(kTranslated);
  };
  SetCfgPassHooks(&passes);
  bool ok = true;
  for (auto _ : state) {
    ok = TranslateOnce(c, stream.data(), static_cast<uint32_t>(stream.size())) && ok;
    c->target = target;
  }
  SetCfgPassHooks(nullptr);
  if (!ok) state.SkipWithError("the translation did not finish");
  return true;
}

void BM_TranslateThroughput(benchmark::State& state) {
  if (!RunTranslations(state, false, GenerateStream())) return;
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(kStatements) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["IR/statement"] = static_cast<double>(g_insts) / kStatements;
}
BENCHMARK(BM_TranslateThroughput)->Unit(benchmark::kMillisecond);

void BM_TranslateExpansions(benchmark::State& state) {
  if (!RunTranslations(state, true, GenerateExpansionStream())) return;
  const double statements = static_cast<double>(kGroups) * kGroupStatements + 1;
  state.counters["statements/s"] =
      benchmark::Counter(statements * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["IR/statement"] = static_cast<double>(g_insts) / statements;
  state.counters["blocks/shader"] = static_cast<double>(g_blocks);
}
BENCHMARK(BM_TranslateExpansions)->Unit(benchmark::kMillisecond);

}  // namespace
