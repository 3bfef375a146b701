// A small if in a whole pixel-shader compile on Zentho: the IL translation is
// replaced by a fixed graph, and import and export placement records what the
// rewrite phase made of it.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  bool selectBeforeTheIf = false;
  int sideInstructions = -1;
  uint32_t headerMarks = 0;
};
Seen g_seen;

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

int Held(Block* b) {
  int n = 0;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) ++n;
  return n;
}

// entry -> h -> {t, e} -> f -> exit. The entry computes two values from an
// interpolant; h compares a texture fetch with the interpolant; each side
// moves one of the values into r3, which colour 0 exports.
void Graph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  const vxtest::IfDiamond d = vxtest::AddIfDiamond(cfg);
  IfHeader* h = d.header;
  Block* t = d.thenBlock;
  Block* e = d.elseBlock;
  Block* f = d.footer;
  VRegInfo* varying = regs->FindOrCreate(O::kRegIN, 0, 0);
  IRInst* load = static_cast<Interpolator*>(varying)->loadInst;
  for (int ch = 0; ch < 4; ++ch) load->SetComponentSemantic4(ch, 3, static_cast<O::ImportUsage>(5), 0);
  auto r = [&](int n) { return regs->FindOrCreate(O::kRegR, n, 0); };
  vxtest::Literal(cfg, cfg->entryBlock, r(8), 2.0f);
  vxtest::Literal(cfg, cfg->entryBlock, r(9), 0.25f);
  vxtest::Emit(cfg, cfg->entryBlock, O::IrMulFloat, r(4), {varying, r(8)});
  vxtest::Emit(cfg, cfg->entryBlock, O::IrAddFloat, r(5), {varying, r(9)});
  IRInst* fetch = vxtest::Emit(cfg, h, O::IrFetch3DNoiseMap, r(1), {varying});
  fetch->kindData[0] = 1;  // resource 1
  IRInst* cmp = vxtest::Emit(cfg, h, O::IrCmp2, r(2), {r(1), varying});
  SetRelOp(cmp, O::RelOpGreater);
  h->condition = cmp;
  vxtest::Emit(cfg, t, O::IrMovFloat, r(3), {r(4)});
  vxtest::Emit(cfg, e, O::IrMovFloat, r(3), {r(5)});
  vxtest::Emit(cfg, f, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {r(3)});
}

// The if may be gone by now (an emptied if is removed): the select is looked
// for in every block, and an if still present must have empty sides.
void AtImportsAndExports(CFG* cfg) {
  g_seen.called = true;
  g_seen.sideInstructions = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (b->IsIfHeader()) {
      auto* h = static_cast<IfHeader*>(b);
      g_seen.headerMarks = h->flags & (kBlockKeepBranch | kBlockDivergentCondition);
      if (h->thenBlock != nullptr) g_seen.sideInstructions += Held(h->thenBlock);
      if (h->elseBlock != nullptr) g_seen.sideInstructions += Held(h->elseBlock);
    }
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      const IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (Alive(i) && i->opInfo->opcode == static_cast<uint32_t>(O::IrCndEFloat)) g_seen.selectBeforeTheIf = true;
    }
  }
  cfg->MarkImportsAndExports();
}

TEST(PixelIfCompile, AnIfComparingAFetchWithAnInterpolantBecomesASelectInFrontOfIt) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &Graph;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &AtImportsAndExports;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &cfgHooks);
  ASSERT_TRUE(run.created);
  // Only what reaches import and export placement is looked at here.
  ASSERT_TRUE(g_seen.called);
  EXPECT_NE(g_seen.headerMarks & ~kBlockDivergentCondition, kBlockKeepBranch);
  EXPECT_TRUE(g_seen.selectBeforeTheIf);
  EXPECT_EQ(g_seen.sideInstructions, 0);
  EXPECT_EQ(run.destroyed, 0u);
}

}  // namespace
