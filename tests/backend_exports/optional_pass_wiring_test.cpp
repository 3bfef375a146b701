// The passes that only targets with a link table run, inside a whole compile
// through the IL-level interface: the IL translation is replaced by a fixed
// vertex graph, the initial input and SSA construction are the real ones, and
// a recording instruction-splitting entry looks at the exports and links that
// SSA construction leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/export_table.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// Zentho with a link table, cross-vector and colour packing, outputs that
// cannot be exported indexed through general registers, and the packing,
// tree-height and minimum-register capabilities.
struct LinkWiringTarget : Zentho {
  LinkWiringTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    InitExpansionTables();
    InitOpTable(c);
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
    for (int bit : {9, 78, 81, 82}) SetOptFlag(bit);
  }
  bool UsesLinkageTable() override { return true; }
  bool CanPackVSExportsCrossVector() override { return true; }
  bool CanPackVSColorExports() override { return true; }
  bool IndexedExportViaGPR() const override { return false; }
};

alignas(LinkWiringTarget) unsigned char g_storage[sizeof(LinkWiringTarget)];
LinkWiringTarget* g_target = nullptr;
HwLimits* g_original = nullptr;

void Install(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  g_original = c->targetChip->vertexTarget;
  g_target = new (g_storage) LinkWiringTarget(c, g_original);
  c->targetChip->vertexTarget = g_target;
  c->targetChip->pixelTarget = g_target;
  c->target = g_target;
  for (int bit : {9, 21, 78, 81, 82}) c->SetOptFlag(bit);
}

// Instruction splitting runs only under its option.
void SplitOn(CompilerExternal* handle) { handle->compiler->SetOptFlag(21); }

void Uninstall(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  c->targetChip->vertexTarget = g_original;
  c->targetChip->pixelTarget = g_original;
  c->target = g_original;
  g_target->~LinkWiringTarget();
  g_target = nullptr;
}

struct Seen {
  bool split = false;
  bool listsMade = false;
  std::set<int> slots;          // output slots of the live INTEX exports
  int liveExports = 0;
  std::vector<int> linkSlots;   // new slot of every link of group 1
  int packed = -2;
};
Seen g_seen;

// A vertex shader whose position is r1 * r2 and which writes one value,
// r3 = r1 + r2, to two varyings.
void TwoVaryingsOfOneValue(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Compiler* c = cfg->compiler;
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  VRegInfo* r1 = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* r2 = regs->FindOrCreate(O::kRegR, 2, 0);
  VRegInfo* r3 = regs->FindOrCreate(O::kRegR, 3, 0);
  // No two channels of the sum are equal, so it needs four channels.
  vxtest::Literal(cfg, b, r1, 1.0f, 2.0f, 3.0f, 4.0f);
  vxtest::Literal(cfg, b, r2, 0.5f, 0.75f, 2.5f, 1.0f);
  vxtest::Emit(cfg, b, O::IrMulFloat, regs->FindOrCreate(O::kRegEP, 0, 0), {r1, r2});
  vxtest::Emit(cfg, b, O::IrAddFloat, r3, {r1, r2});
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegINTEX, 0, 0), {r3});
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegINTEX, 1, 0), {r3});
}

void RecordAtSplitting(CFG* cfg) {
  g_seen.split = true;
  g_seen.listsMade = cfg->genericExports != nullptr && cfg->linkTable != nullptr;
  g_seen.packed = cfg->packedValueCount;
  Block* exit = cfg->exitBlock;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst; p = p->next) {
    IRInst* e = AsInst(p);
    if (!Alive(e) || e->opInfo->opKind != 18 || e->kindData[4] != static_cast<uint32_t>(O::kRegINTEX)) continue;
    ++g_seen.liveExports;
    g_seen.slots.insert(e->operands[0].regNum);
  }
  if (cfg->linkTable == nullptr) return;
  for (uint32_t k = 0; k < cfg->linkTable->Count(); ++k) {
    const ExportValueLink* l = (*cfg->linkTable)[k];
    if (l->group == kExportGroupFlagged) g_seen.linkSlots.push_back(l->newSlot);
  }
}

// The vertex graph through SCCompileShader, stopped at instruction splitting
// after recording it.
void CompileToSplitting(void (*afterCreate)(CompilerExternal*), void (*beforeDestroy)(CompilerExternal*)) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &TwoVaryingsOfOneValue;
  CompilePasses passes = DefaultCompilePasses();
  passes.splitInstructions = [](CFG* cfg) {
    RecordAtSplitting(cfg);
    // What follows is not this test's: stop here.
    cfg->compiler->FailWithoutRetry(kResultInternal);
  };
  vxtest::CompileHooks hooks;
  hooks.afterCreate = afterCreate;
  hooks.beforeDestroy = beforeDestroy;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, IL_SHADER_VERTEX, passes, &cfgHooks, &hooks);
  ASSERT_TRUE(run.created);
  ASSERT_TRUE(g_seen.split) << run.result;
}

TEST(OptionalPassWiring, TwoVaryingsOfOneValueShareOneOutputSlot) {
  CompileToSplitting(&Install, &Uninstall);
  EXPECT_TRUE(g_seen.listsMade);
  // The four channels of the one value are four distinct values: one slot.
  EXPECT_EQ(g_seen.liveExports, 1);
  ASSERT_EQ(g_seen.slots.size(), 1u);
  // Both exports' links (four channels each) name the slot left.
  ASSERT_EQ(g_seen.linkSlots.size(), 8u);
  for (int s : g_seen.linkSlots) EXPECT_EQ(s, *g_seen.slots.begin());
}

// On Zentho the lists are never made.
TEST(OptionalPassWiring, ZenthoMakesNoExportLists) {
  CompileToSplitting(&SplitOn, nullptr);
  EXPECT_FALSE(g_seen.listsMade);
  EXPECT_EQ(g_seen.packed, -1);
  EXPECT_EQ(g_seen.liveExports, 2);
  EXPECT_EQ(g_seen.slots.size(), 2u);
}

}  // namespace
