// Folding, the rewrite phase and dead-code elimination in a whole compile on
// Zentho: the IL translation is replaced by a fixed pixel-shader block, and
// import and export placement records the IR it receives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  int multiplies = 0;
  int adds = 0;
  bool exportReadsLiteral = false;
  int channelsHoldingTwo = 0;  // channels of the export's value read as 2.0
  std::string badCounts;
};
Seen g_seen;

// entry -> b -> exit; b: l0 = (1, 2, 0, 0); r2 = 3; r3 = 4; r5 = r2 * r3
// (never read); r1 = l0.x + l0.x; colour 0 = r1.
void Fragment(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  auto r = [&](int n) { return regs->FindOrCreate(O::kRegR, n, 0); };
  vxtest::Literal(cfg, b, r(0), 1.0f, 2.0f, 0.0f, 0.0f);
  vxtest::Literal(cfg, b, r(2), 3.0f);
  vxtest::Literal(cfg, b, r(3), 4.0f);
  vxtest::Emit(cfg, b, O::IrMulFloat, r(5), {r(2), r(3)});
  IRInst* add = vxtest::Emit(cfg, b, O::IrAddFloat, r(1), {r(0), r(0)});
  add->GetOperand(1)->swizzle = ScalarSwizzle[0];
  add->GetOperand(2)->swizzle = ScalarSwizzle[0];
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {r(1)});
}

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

template <typename F>
void ForEachLive(CFG* cfg, F&& f) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (Alive(i)) f(i);
    }
  }
}

void AtImportsAndExports(CFG* cfg) {
  g_seen.called = true;
  std::map<const IRInst*, int64_t> reads;
  ForEachLive(cfg, [&](IRInst* i) {
    g_seen.multiplies += i->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat);
    g_seen.adds += i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat);
    for (int k = 1; k <= i->numInputs; ++k) {
      if (const IRInst* d = i->GetParm(k)) ++reads[d];
    }
  });
  ForEachLive(cfg, [&](IRInst* i) {
    const int64_t counted = i->useCount > cfg->useCountBase ? i->useCount - cfg->useCountBase : 0;
    if (counted != reads[i]) {
      g_seen.badCounts += std::to_string(i->id) + ": " + std::to_string(counted) + " for " +
                          std::to_string(reads[i]) + "; ";
    }
  });
  for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
    IRInst* e = (*cfg->rootSet)[k];
    if (!Alive(e) || e->operands[0].regType != static_cast<uint32_t>(O::kRegEC)) continue;
    // The export reads the literal, directly or through one move.
    IRInst* reader = e;
    IRInst* l = e->GetParm(1);
    if (l != nullptr && l->opInfo->opcode == static_cast<uint32_t>(O::IrMovFloat)) {
      reader = l;
      l = l->GetParm(1);
    }
    if (l == nullptr || l->opInfo->opKind != kOpKindLoadConst) continue;
    g_seen.exportReadsLiteral = true;
    const SwizzleOrMaskInfo s = reader->GetOperand(1)->swizzle;
    for (int c = 0; c < 4; ++c) {
      const int ch = s[c];
      const Konst v = ch < 4 ? GetKonst(l, ch) : Konst{};
      g_seen.channelsHoldingTwo += ch < 4 && v.kind == kKonstFloat && v.value == 0x40000000u;
    }
  }
  cfg->MarkImportsAndExports();
}

TEST(RewritePhaseWiring, AtImportsAndExportsDeadCodeIsGoneFoldsReadTheLiteralAndCountsAreExact) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &Fragment;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &AtImportsAndExports;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &cfgHooks);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(run.result, 0u);
  ASSERT_TRUE(g_seen.called);
  EXPECT_EQ(g_seen.multiplies, 0);
  EXPECT_EQ(g_seen.adds, 0);
  // 1.0 + 1.0 = 2.0 in every channel, read from a literal that holds it
  // (l0's y, or the first literal of the pool holding 2.0).
  EXPECT_TRUE(g_seen.exportReadsLiteral);
  EXPECT_EQ(g_seen.channelsHoldingTwo, 4);
  EXPECT_EQ(g_seen.badCounts, "");
}

}  // namespace
