// Import and export placement in a whole compile through the IL-level
// interface: the IL translation is replaced by a fixed graph, the initial
// input and SSA construction are the real ones, and a recording scheduling
// entry looks at the graph that leaves import and export placement.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/pass_table_compile.h"
#include "tests/support/graph_emit.h"

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

using vxtest::Emit;
using vxtest::Literal;
// One plain block between the entry and exit blocks.
Block* Body(CFG* cfg) {
  Block* b = new (cfg->compiler->arenas[Compiler::kIRArena]) Block(cfg->compiler);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  return b;
}

// What the graph looked like before and after placement.
struct Seen {
  // Noted at step 17 (before placement).
  IRInst* mul = nullptr;
  IRInst* add = nullptr;
  std::vector<IRInst*> exports;
  IRInst* varyingExport = nullptr;
  // Noted at scheduling (after placement).
  bool scheduled = false;
  bool mulWritesPosition = false;
  bool exportsGone = false;
  bool allocPosOnTop = false;
  bool addWritesVarying = false;
  bool addOrderedByIC = false;
  uint32_t alphaMap[4] = {1, 1, 1, 1};
  int inputDecls = -1;
  std::vector<std::pair<uint32_t, uint32_t>> declUsage;  // usage, usage index
};
Seen g_seen;

// A vertex shader: the position is r1 * r2, the varying r1 + r2.
void VertexGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  VRegInfo* r1 = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* r2 = regs->FindOrCreate(O::kRegR, 2, 0);
  Literal(cfg, b, r1, 1.0f, 2.0f, 3.0f, 4.0f);
  // No two channels of the product or of the sum are equal: equal channels
  // would be read through one (a swizzle the output cannot take directly).
  Literal(cfg, b, r2, 0.5f, 0.75f, 2.5f, 1.0f);
  g_seen.mul = Emit(cfg, b, O::IrMulFloat, regs->FindOrCreate(O::kRegEP, 0, 0), {r1, r2});
  g_seen.add = Emit(cfg, b, O::IrAddFloat, regs->FindOrCreate(O::kRegINTEX, 0, 0), {r1, r2});
}

// A pixel shader: colour = texture(s1, uv) * c, and a second output from a
// second varying.
void PixelGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  VRegInfo* varyings[2];
  for (int v = 0; v < 2; ++v) {
    varyings[v] = regs->FindOrCreate(O::kRegIN, v, 0);
    IRInst* load = static_cast<Interpolator*>(varyings[v])->loadInst;
    for (int c = 0; c < 4; ++c) load->SetComponentSemantic4(c, 3, static_cast<O::ImportUsage>(5), v);
  }
  VRegInfo* texel = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* scale = regs->FindOrCreate(O::kRegR, 2, 0);
  IRInst* fetch = Emit(cfg, b, O::IrFetch3DNoiseMap, texel, {varyings[0]});
  fetch->kindData[0] = 1;  // resource 1
  Literal(cfg, b, scale, 0.5f, 0.5f, 0.5f, 0.5f);
  Emit(cfg, b, O::IrMulFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {texel, scale});
  Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 1, 0), {varyings[1]});
}

void BeforePlacement(CFG* cfg) {
  cfg->MarkResourcesAffectAlphaOutput();
  Block* exit = cfg->exitBlock;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst; p = p->next) {
    IRInst* e = AsInst(p);
    if (!Alive(e) || !Is(e, O::IrExportFloat)) continue;
    g_seen.exports.push_back(e);
    if (e->operands[0].regType == static_cast<uint32_t>(O::kRegINTEX)) g_seen.varyingExport = e;
  }
}

void AfterPlacement(CFG* cfg) {
  g_seen.scheduled = true;
  const _SC_HWSHADER* hw = cfg->compiler->GetHw();
  if (hw != nullptr) {
    for (int w = 0; w < 4; ++w) g_seen.alphaMap[w] = hw->ResourcesAffectAlphaOutput[w];
  }
  const Zentho* z = static_cast<const Zentho*>(cfg->compiler->target);
  g_seen.inputDecls = z->numInputDecls;
  for (int d = 0; d < z->numInputDecls; ++d) g_seen.declUsage.push_back({z->inputDecls[d].usage, z->inputDecls[d].usageIndex});
  if (g_seen.mul == nullptr) return;
  IRInst* mul = g_seen.mul;
  IRInst* add = g_seen.add;
  g_seen.mulWritesPosition = Alive(mul) && mul->operands[0].regType == static_cast<uint32_t>(O::kRegEP);
  g_seen.exportsGone = !g_seen.exports.empty();
  for (IRInst* e : g_seen.exports) g_seen.exportsGone &= !Alive(e);
  IRInst* pos = cfg->posAllocInst;
  g_seen.allocPosOnTop = pos != nullptr && Is(pos, O::IrAllocPos) && pos->block == mul->block &&
                         AsInst(mul->block->entryInst->next) == pos;
  // The output register as slot assignment left it on the (removed) export.
  const IRInst::Operand* out = g_seen.varyingExport != nullptr ? &g_seen.varyingExport->operands[0] : nullptr;
  g_seen.addWritesVarying = Alive(add) && out != nullptr && add->operands[0].regType == out->regType &&
                            add->operands[0].regNum == out->regNum && (add->flags & kInstOutputSlot) != 0 &&
                            (add->flags & kInstFinalRegister) != 0;
  for (int k = 1; k <= add->numInputs; ++k) g_seen.addOrderedByIC |= add->GetParm(k) == cfg->icAllocInst;
}

uint32_t CompileWith(void (*graph)(CFG*, ILInstIterator&), uint32_t shaderType) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = graph;
  CompilePasses passes = DefaultCompilePasses();
  passes.markResourcesAffectAlphaOutput = &BeforePlacement;
  passes.scheduleInstructions = &AfterPlacement;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, shaderType, passes, &cfgHooks);
  EXPECT_TRUE(run.created);
  EXPECT_EQ(run.destroyed, 0u);
  return run.result;
}

TEST(ImportExportWiring, AVertexPositionIsWrittenByItsMultiplyAndTheVaryingByItsAdd) {
  EXPECT_EQ(CompileWith(&VertexGraph, IL_SHADER_VERTEX), 0u);
  ASSERT_TRUE(g_seen.scheduled);
  EXPECT_EQ(g_seen.exports.size(), 2u);
  EXPECT_NE(g_seen.varyingExport, nullptr);
  EXPECT_TRUE(g_seen.mulWritesPosition);
  EXPECT_TRUE(g_seen.exportsGone);
  EXPECT_TRUE(g_seen.allocPosOnTop);
  EXPECT_TRUE(g_seen.addWritesVarying);
  EXPECT_TRUE(g_seen.addOrderedByIC);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(g_seen.alphaMap[w], 0u) << w;
}

TEST(ImportExportWiring, APixelColourFromATextureMarksItsResourceAndDeclaresEachVarying) {
  EXPECT_EQ(CompileWith(&PixelGraph, IL_SHADER_PIXEL), 0u);
  ASSERT_TRUE(g_seen.scheduled);
  EXPECT_EQ(g_seen.alphaMap[0], 0x2u);
  for (int w = 1; w < 4; ++w) EXPECT_EQ(g_seen.alphaMap[w], 0u) << w;
  EXPECT_EQ(g_seen.inputDecls, 2);
  EXPECT_EQ(g_seen.declUsage, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {5, 1}}));
}

// Geometry emit reduction in a whole compile: the IL reader refuses
// geometry streams, so the translation hook builds a geometry chain (four
// emits, at most three vertices declared) and makes the shader kind 2; the
// passes between the initial input and the reduction stand aside, and the
// dead-code entry that follows the reduction counts the emits left.
namespace emitwiring {

struct Seen {
  bool reduced = false;
  bool answer = false;
  int emitsAfter = -1;
};
Seen g_seen;

void GeometryChain(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  Block* b = new (ir) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  auto link = [&](O::Op op, IRInst* prev, Block* in) {
    IRInst* i = new (ir) IRInst(op, c);
    if (prev != nullptr) {
      i->SetParm(1, prev, false, c);
      i->numInputs = 1;
    }
    i->operands[0].regType = O::kRegR;
    i->operands[0].regNum = static_cast<int32_t>(i->id);
    in->Append(*i);
    return i;
  };
  IRInst* last = link(O::IrLoad, nullptr, b);
  for (int k = 0; k < 4; ++k) last = link(O::IrEmit, last, b);
  IRInst* root = link(O::IrExportFloat, last, cfg->exitBlock);
  root->SetParm(2, last, false, c);
  root->numInputs = 2;
  root->operands[0].regType = O::kRegMEM;
  root->operands[0].regNum = 0;
  if (cfg->rootSet == nullptr) cfg->rootSet = Vector<IRInst*>::Create(ir);
  cfg->rootSet->Append(root);
  cfg->shaderKind = 2;
  cfg->maxOutputVertexCount = 3;
}

int LiveEmits(CFG* cfg) {
  int n = 0;
  for (DListNode* d = cfg->blocks.First(); d != nullptr; d = d->Next()) {
    Block* b = static_cast<Block*>(d);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      n += Alive(AsInst(p)) && Is(AsInst(p), O::IrEmit);
    }
  }
  return n;
}

TEST(ImportExportWiring, ReduceEmitsRunsForGeometryAndDeadCodeFollowsIt) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &GeometryChain;
  CompilePasses passes = DefaultCompilePasses();
  passes.buildSSA = [](CFG*) {};
  passes.splitInstructions = [](CFG*) {};
  passes.reduceDependencies = [](CFG*) {};
  passes.deleteCodeForVs = [](CFG*) {};
  passes.assignPhysNamedKonstRegisters = [](CFG*, Compiler*) {};
  passes.markInstsAffectingInvariants = [](CFG*) {};
  passes.markResourcesAffectAlphaOutput = [](CFG*) {};
  passes.rewrite = [](CFG*) {};
  passes.reduceEmits = [](CFG* cfg) {
    g_seen.reduced = true;
    g_seen.answer = DefaultCompilePasses().reduceEmits(cfg);
    return g_seen.answer;
  };
  passes.eliminateDeadCode = [](CFG* cfg, bool) {
    if (!g_seen.reduced) return;
    g_seen.emitsAfter = LiveEmits(cfg);
    // What follows is not this test's: stop here.
    cfg->compiler->FailWithoutRetry(kResultInternal);
  };
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, IL_SHADER_PIXEL, passes, &cfgHooks);
  ASSERT_TRUE(run.created);
  ASSERT_TRUE(g_seen.reduced) << run.result;
  EXPECT_TRUE(g_seen.answer);
  EXPECT_EQ(g_seen.emitsAfter, 3);
}

}  // namespace emitwiring

}  // namespace
