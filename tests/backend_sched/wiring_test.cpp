// The scheduler and invariance marking in a whole compile through the
// IL-level interface. The IL translation is replaced by a fixed graph: an if
// whose sides write the output (the position in a vertex shader, a colour in
// a pixel shader) from values computed there, and a value read in the block
// after the if. A recording final-barrier entry looks at the result.
#include <memory>

#include "backend/opt/ssa/vn_fold_seams.h"
#include "backend/ir/cfg_pending.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/vreg_table.h"
#include "sc_interface.h"
#include "tests/backend_sched/sched_fixture.h"
#include "tests/support/graph_emit.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  uint32_t cfgFlags = 0;
  int calleeDefs = 0;
  int missingWrittenChannels = 0;
  int invariant = 0;
  bool conditionInvariant = false;
  bool outputValuesInvariant = true;
  bool crossValueGlobal = false;
  // The block-local value is read by nothing and may be dropped as dead.
  bool localValueGlobal = false;
};
Seen g_seen;
int g_kind = 0;
IfHeader* g_if = nullptr;

using vxtest::Emit;
using vxtest::Literal;

// entry -> h -> {t, e} -> f -> exit.
void FixedGraph(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto block = [&](Block* b) {
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  };
  IfHeader* h = static_cast<IfHeader*>(block(new (ir) IfHeader(c, false)));
  Block* t = block(new (ir) Block(c));
  Block* e = block(new (ir) Block(c));
  IfFooter* f = static_cast<IfFooter*>(block(new (ir) IfFooter(c)));
  h->thenBlock = t;
  h->elseBlock = e;
  h->footer = f;
  f->header = h;
  auto edge = [](Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); };
  edge(cfg->entryBlock, h);
  edge(h, t);
  edge(h, e);
  edge(t, f);
  edge(e, f);
  edge(f, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  VRegInfo* a = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* bb = regs->FindOrCreate(O::kRegR, 2, 0);
  VRegInfo* cond = regs->FindOrCreate(O::kRegR, 3, 0);
  VRegInfo* x = regs->FindOrCreate(O::kRegR, 4, 0);
  VRegInfo* local = regs->FindOrCreate(O::kRegR, 5, 0);
  VRegInfo* out = g_kind == 0 ? regs->FindOrCreate(O::kRegEP, 0, 0) : regs->FindOrCreate(O::kRegEC, 0, 0);
  Literal(cfg, cfg->entryBlock, a, 1.0f);
  Literal(cfg, cfg->entryBlock, bb, 2.0f);
  Emit(cfg, h, O::IrAddFloat, x, {a, bb});
  h->condition = Emit(cfg, h, O::IrSetGEFloat, cond, {a, bb});
  Emit(cfg, t, O::IrMulFloat, out, {x, a});
  Emit(cfg, e, O::IrAddFloat, out, {x, bb});
  Emit(cfg, f, O::IrMulFloat, local, {a, bb});
  g_if = h;
}

bool IsOutput(const IRInst* i) {
  const uint32_t t = i->operands[0].regType;
  return t == O::kRegEP || t == O::kRegEC;
}

void AtFinalBarrier(CFG* cfg) {
  g_seen.called = true;
  g_seen.cfgFlags = cfg->flags;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      g_seen.calleeDefs += i->opInfo->opcode == static_cast<uint32_t>(O::IrCalleeDef);
      for (int c = 0; c < 4; ++c)
        g_seen.missingWrittenChannels += i->writtenChannels[c] != (i->operands[0].swizzle[c] != 1 ? 1 : 0);
      g_seen.invariant += (i->flags & kInstInvariant) != 0;
      // The values the outputs are computed from.
      if (IsOutput(i) && i->opInfo->opKind != 23) {
        for (int k = 1; k <= i->numInputs; ++k) {
          IRInst* d = i->GetParm(k);
          // Literals, and the allocation that export placement made after
          // the marking, are not computed values.
          if (d != nullptr && d->opInfo->opKind != kOpKindLoadConst && d->opInfo->opKind != 1 &&
              (d->flags & kInstInvariant) == 0)
            g_seen.outputValuesInvariant = false;
        }
      }
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat) && b == g_if) {
        // x: read by both sides of the if.
        g_seen.crossValueGlobal = (i->flags & kInstGlobalValue) != 0;
      }
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat) && b == g_if->footer && !IsOutput(i))
        g_seen.localValueGlobal = (i->flags & kInstGlobalValue) != 0;
    }
  }
  g_seen.conditionInvariant = g_if->condition != nullptr && (g_if->condition->flags & kInstInvariant) != 0;
}

void CompileKind(int kind) {
  g_kind = kind;
  g_seen = {};
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  CfgPendingPasses seams = DefaultCfgPendingPasses();
  seams.il2ir = &FixedGraph;
  SetCfgPendingPasses(&seams);
  CompilePasses passes = DefaultCompilePasses();
  passes.putFinalSyncBarrier = &AtFinalBarrier;
  // The fixed graph's values are constants nothing reads: folding and
  // dead-code elimination would leave none of the instructions looked at.
  passes.eliminateDeadCode = [](CFG*, bool) {};
  // The graph holds an if, whose assembly is not built yet.
  passes.assemble = [](CFG* cfg, uint32_t& size, int) {
    size = 0;
    RetryAfterSuccessfulAssembly(cfg->compiler);
  };
  VnFoldSeams fold = DefaultVnFoldSeams();
  fold.transform = [](CurrentValue*) { return false; };
  SetVnFoldSeams(&fold);
  SetCompilePasses(&passes);
  const uint32_t il[3] = {1, static_cast<uint32_t>(kind == 0 ? IL_SHADER_VERTEX : IL_SHADER_PIXEL) << 16 | 0x200,
                          IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  const uint32_t result = SCCompileShader(handle, &src, kind == 0 ? &vs->common : &ps->common);
  SetCompilePasses(nullptr);
  SetVnFoldSeams(nullptr);
  SetCfgPendingPasses(nullptr);
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(fake.liveBlocks(), 0u);
}

TEST(SchedCoreWiring, AVertexShaderMarksWhatDecidesItsPositionAndSchedules) {
  CompileKind(0);
  ASSERT_TRUE(g_seen.called);
  EXPECT_TRUE(g_seen.conditionInvariant);
  EXPECT_TRUE(g_seen.outputValuesInvariant);
  EXPECT_GT(g_seen.invariant, 0);
  EXPECT_EQ(g_seen.calleeDefs, 0);
  EXPECT_EQ(g_seen.missingWrittenChannels, 0);
  EXPECT_FALSE(g_seen.cfgFlags & kCfgAlphaResourcesMarked);
  EXPECT_TRUE(g_seen.crossValueGlobal);
  EXPECT_FALSE(g_seen.localValueGlobal);
}

TEST(SchedCoreWiring, APixelShaderGetsNoInvariantMarks) {
  CompileKind(1);
  ASSERT_TRUE(g_seen.called);
  EXPECT_EQ(g_seen.invariant, 0);
  EXPECT_FALSE(g_seen.conditionInvariant);
  EXPECT_EQ(g_seen.missingWrittenChannels, 0);
  EXPECT_FALSE(g_seen.cfgFlags & kCfgAlphaResourcesMarked);
  EXPECT_TRUE(g_seen.crossValueGlobal);
  EXPECT_FALSE(g_seen.localValueGlobal);
}

}  // namespace
