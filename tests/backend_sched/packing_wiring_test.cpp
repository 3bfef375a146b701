// The packer, parallel add formation and w remapping in a whole vertex-shader
// compile on Zentho: the IL translation is replaced by a fixed block, and a
// recording import-and-export entry looks at what reaches it. Each attempt
// resets the option flags, so the graph-building entry turns on the flags
// (and for the two passes without a Zentho capability, the target's bits)
// the test asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"
#include "il_opcodes.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  int adds = 0;
  int mixes = 0;
  int packed = -1;
  // Write masks of the adds, in block order.
  std::vector<uint32_t> addMasks;
  // What the two exports read and through which swizzle.
  std::vector<const IRInst*> exported;
  std::vector<uint32_t> exportSwizzles;
  // Adds whose partial-write input is another add.
  int chainedAdds = 0;
  // Write masks of the adds writing one channel only.
  std::vector<uint32_t> singleMasks;
};
Seen g_seen;
bool g_packFlag = false;
std::vector<int> g_targetFlags;
std::function<void(CFG*, Block*, VRegTable*)> g_body;

VRegInfo* R(VRegTable* t, int n) { return t->FindOrCreate(O::kRegR, n, 0); }
VRegInfo* V(VRegTable* t, int n) { return t->FindOrCreate(O::kRegV, n, 0); }

void Fragment(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  if (g_packFlag) c->SetOptFlag(24);
  for (int n : g_targetFlags) {
    c->SetOptFlag(n);
    c->target->SetOptFlag(n);
  }
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  g_body(cfg, b, cfg->vregTable);
}

// r0.x = v0.x + v1.x; r1.y = v0.y + v1.y; the position reads r0.xxxx and the
// parameter r1.yyyy.
void TwoAdds(CFG* cfg, Block* b, VRegTable* t) {
  IRInst* a0 = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), V(t, 1)});
  a0->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);
  IRInst* a1 = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 1), {V(t, 0), V(t, 1)});
  a1->operands[0].swizzle = SwizzleOrMaskInfo(0x01010001u);
  IRInst* e0 = vxtest::Emit(cfg, b, O::IrMovFloat, t->FindOrCreate(O::kRegEP, 0, 0), {R(t, 0)});
  e0->operands[1].swizzle = SwizzleOrMaskInfo(0x00000000u);
  IRInst* e1 = vxtest::Emit(cfg, b, O::IrMovFloat, t->FindOrCreate(O::kRegINTEX, 0, 0), {R(t, 1)});
  e1->operands[1].swizzle = SwizzleOrMaskInfo(0x01010101u);
}

void AtImportsAndExports(CFG* cfg) {
  g_seen.called = true;
  g_seen.packed = cfg->packedInstCount;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat)) {
        ++g_seen.adds;
        g_seen.addMasks.push_back(i->operands[0].swizzle.Value());
        if (NumWrittenChannels(i->operands[0].swizzle) == 1) g_seen.singleMasks.push_back(i->operands[0].swizzle.Value());
        const IRInst* pw = (i->flags & kInstPartialWrite) != 0 ? i->GetParm(i->numInputs) : nullptr;
        g_seen.chainedAdds += pw != nullptr && pw->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat);
      }
      g_seen.mixes += i->opInfo->opcode == static_cast<uint32_t>(O::IrMix);
    }
  }
  for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
    IRInst* e = (*cfg->rootSet)[k];
    const uint32_t t = e->operands[0].regType;
    if ((e->flags & kInstAlive) == 0 || (t != O::kRegEP && t != O::kRegINTEX)) continue;
    g_seen.exported.push_back(e->GetParm(1));
    g_seen.exportSwizzles.push_back(e->GetOperand(1)->swizzle.Value());
  }
  cfg->MarkImportsAndExports();
}

Seen Compile(bool pack, std::vector<int> targetFlags = {},
             std::function<void(CFG*, Block*, VRegTable*)> body = &TwoAdds) {
  vxtest::FakeClient fake;
  CfgPassHooks hooks = DefaultCfgPassHooks();
  hooks.il2ir = &Fragment;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &AtImportsAndExports;
  g_seen = {};
  g_packFlag = pack;
  g_targetFlags = std::move(targetFlags);
  g_body = std::move(body);
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, IL_SHADER_VERTEX, passes, &hooks);
  EXPECT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(run.destroyed, 0u);
  return g_seen;
}

TEST(PackingWiring, TwoOneChannelAddsReachExportPlacementAsOneAdd) {
  const Seen seen = Compile(true);
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.packed, 1);
  EXPECT_EQ(seen.adds, 1);
  ASSERT_EQ(seen.addMasks.size(), 1u);
  EXPECT_EQ(seen.addMasks[0], 0x01010000u);
  EXPECT_EQ(seen.mixes, 0) << "the adds read the same values: nothing composed";
  ASSERT_EQ(seen.exported.size(), 2u);
  EXPECT_EQ(seen.exported[0], seen.exported[1]);
  ASSERT_EQ(seen.exportSwizzles.size(), 2u);
  EXPECT_EQ(seen.exportSwizzles[0] & 0xFF, 0x00u);
  EXPECT_EQ(seen.exportSwizzles[1] & 0xFF, 0x01u);
}

TEST(PackingWiring, WithTheZenthoDefaultsNothingIsPacked) {
  const Seen seen = Compile(false);
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.packed, 0);
  EXPECT_EQ(seen.adds, 2);
}

// r0.x = v0.x + 1.0 and r1.x = v0.x + 2.0, exported from x: with parallel
// formation on, the second add is chained onto the first and moved to y.
void TwoLiteralAdds(CFG* cfg, Block* b, VRegTable* t) {
  vxtest::Literal(cfg, b, R(t, 8), 1.0f);
  vxtest::Literal(cfg, b, R(t, 9), 2.0f);
  IRInst* a0 = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), R(t, 8)});
  a0->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);
  IRInst* a1 = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 1), {V(t, 0), R(t, 9)});
  a1->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);
  IRInst* e0 = vxtest::Emit(cfg, b, O::IrMovFloat, t->FindOrCreate(O::kRegEP, 0, 0), {R(t, 0)});
  e0->operands[1].swizzle = SwizzleOrMaskInfo(0x00000000u);
  IRInst* e1 = vxtest::Emit(cfg, b, O::IrMovFloat, t->FindOrCreate(O::kRegINTEX, 0, 0), {R(t, 1)});
  e1->operands[1].swizzle = SwizzleOrMaskInfo(0x00000000u);
}

TEST(PackingWiring, ParallelFormationRunsWithTheTargetsCapability) {
  const Seen on = Compile(false, {67}, &TwoLiteralAdds);
  ASSERT_TRUE(on.called);
  EXPECT_EQ(on.chainedAdds, 1);
  EXPECT_NE(std::find(on.singleMasks.begin(), on.singleMasks.end(), 0x01010001u), on.singleMasks.end())
      << "the second add writes y";
  const Seen off = Compile(false, {}, &TwoLiteralAdds);
  ASSERT_TRUE(off.called);
  EXPECT_EQ(off.chainedAdds, 0);
}

// r0.w = v0.w + v1.w; r0.xy = v0.xy + v1.xy over it; the position reads
// r0.xyw: with remapping on, w moves to z.
void WThroughAPartialWrite(CFG* cfg, Block* b, VRegTable* t) {
  IRInst* w = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), V(t, 1)});
  w->operands[0].swizzle = SwizzleOrMaskInfo(0x00010101u);
  IRInst* xy = vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), V(t, 1)});
  xy->operands[0].swizzle = SwizzleOrMaskInfo(0x01010000u);
  IRInst* e = vxtest::Emit(cfg, b, O::IrMovFloat, t->FindOrCreate(O::kRegEP, 0, 0), {R(t, 0)});
  e->operands[1].swizzle = SwizzleOrMaskInfo(0x03030100u);
}

// Whatever the later passes make of the two adds, the position reads z
// where it read w.
TEST(PackingWiring, WRemappingRunsWithTheTargetsCapability) {
  auto readsW = [](const Seen& seen) {
    if (seen.exportSwizzles.empty()) return false;
    const SwizzleOrMaskInfo s(seen.exportSwizzles[0]);
    for (int c = 0; c < 4; ++c)
      if (s[c] == 3) return true;
    return false;
  };
  const Seen on = Compile(false, {66}, &WThroughAPartialWrite);
  ASSERT_TRUE(on.called);
  ASSERT_EQ(on.exportSwizzles.size(), 1u);
  EXPECT_FALSE(readsW(on));
  EXPECT_EQ(SwizzleOrMaskInfo(on.exportSwizzles[0])[3], 2);
  const Seen off = Compile(false, {}, &WThroughAPartialWrite);
  ASSERT_TRUE(off.called);
  EXPECT_TRUE(readsW(off));
}

}  // namespace
