// A loop over a constant array through a whole vertex-shader compile on
// Zentho: sum += c[i] for i = 0..3, as a repeat loop of four rounds keeping
// its own counter in a temporary. The loop is unrolled in SSA form, and
// constant propagation leaves straight-line code reading C0-C3 directly.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "tests/support/cfg_builder.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

constexpr int kCounter = 5;
constexpr int kSum = 6;

IRInst* NewInst(CFG* cfg, O::Op op) {
  return new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(op, cfg->compiler);
}

void BuildSumLoop(CFG* cfg, ILInstIterator&) {
  // Unrolled in SSA form rather than before it.
  cfg->compiler->ResetOptFlag(3);
  cfg->compiler->SetOptFlag(58);
  vxtest::CfgBuilder b(cfg);
  VRegTable* t = cfg->vregTable;
  b.Start();
  b.Write(kCounter, 0.0f);
  b.Write(kSum, 0.0f);
  b.Rep(4);
  // p: the constant set indexed by the counter's x.
  VRegInfo* set = t->FindOrCreate(O::kRegCBI, 0, 0);
  if (set->IsAddrIndexedSet()) static_cast<AddrIndexedSet*>(set)->relAddrOffset = 0;
  IRInst* p = NewInst(cfg, O::IrProjection);
  p->SetOperandWithVReg(0, set);
  p->SetOperandWithVReg(1, b.Temp(kCounter));
  p->GetOperand(1)->swizzle = ScalarSwizzle[0];
  p->numInputs = 1;
  cfg->BUAndDAppendValidate(p, b.current());
  IRInst* add = NewInst(cfg, O::IrAddFloat);
  add->SetOperandWithVReg(0, b.Temp(kSum));
  add->SetOperandWithVReg(1, b.Temp(kSum));
  add->SetOperandWithVReg(2, set);
  cfg->BUAndDAppendValidate(add, b.current());
  IRInst* step = NewInst(cfg, O::IrAddFloat);
  step->SetOperandWithVReg(0, b.Temp(kCounter));
  step->SetOperandWithVReg(1, b.Temp(kCounter));
  step->SetConstArg(cfg, 2, 1.0f, 1.0f, 1.0f, 1.0f);
  cfg->BUAndDAppendValidate(step, b.current());
  b.EndLoop();
  IRInst* out = NewInst(cfg, O::IrMovFloat);
  out->SetOperandWithVReg(0, t->FindOrCreate(O::kRegEP, 0, 0));
  out->SetOperandWithVReg(1, b.Temp(kSum));
  cfg->BUAndDAppendValidate(out, b.current());
  b.EndMain();
  cfg->flags |= kCfgILTranslated;
}

struct Seen {
  bool called = false;
  int attempts = 0;
  uint8_t rewriting = 0xFF;  // the retry record's mode in the last attempt
  int loops = 0;
  int projections = 0;
  std::set<int> constantsRead;
  int otherReads = 0;  // reads by an add of a projection or a nonzero literal
};
Seen g_seen;

void Record(CFG* cfg) {
  const int attempts = g_seen.attempts + 1;
  g_seen = {};
  g_seen.called = true;
  g_seen.attempts = attempts;
  g_seen.rewriting = cfg->compiler->retry.restrictComputedConstants;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    g_seen.loops += b->IsLoopHeader();
    for (DListLink* l = b->entryInst->next; l != b->exitInst; l = l->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(l));
      if ((i->flags & kInstAlive) == 0) continue;
      g_seen.projections += i->opInfo->opcode == static_cast<uint32_t>(O::IrProjection);
      if (i->opInfo->opcode != static_cast<uint32_t>(O::IrAddFloat)) continue;
      for (int k = 1; k <= 2; ++k) {
        IRInst* d = i->GetParm(k);
        if (d == nullptr) continue;
        if (d->operands[0].regType == O::kRegC) {
          g_seen.constantsRead.insert(d->operands[0].regNum);
        } else if (d->opInfo->opcode == static_cast<uint32_t>(O::IrProjection)) {
          ++g_seen.otherReads;
        } else if (IsLiteralLoad(d)) {
          // The sum starts from a literal 0.0; any other literal is a
          // counter step left behind.
          const int ch = i->GetOperand(k)->swizzle[0];
          if (ch >= 0 && ch < 4 && GetKonst(d, ch).value != 0u) ++g_seen.otherReads;
        }
      }
    }
  }
  cfg->MarkImportsAndExports();
}

void AllIntegerConstants(_SC_SRCSHADER* src) {
  for (uint32_t& w : src->iConstantsAvailable) w = ~0u;
}

// The sum loop compiled as a vertex shader, with what it left recorded at
// import and export placement; hooks may put a test target in place.
vxtest::PassTableCompile CompileSumLoop(vxtest::FakeClient& fake, vxtest::CompileHooks hooks) {
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &BuildSumLoop;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &Record;
  // The repeat loop's count takes an integer constant register.
  hooks.prepareSource = &AllIntegerConstants;
  g_seen = {};
  return vxtest::CompileEmptyShader(fake, IL_SHADER_VERTEX, passes, &cfgHooks, &hooks);
}

TEST(ConstantArrayCompile, AnUnrolledSumReadsEachConstantDirectly) {
  vxtest::FakeClient fake;
  const vxtest::PassTableCompile run = CompileSumLoop(fake, {});
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  ASSERT_TRUE(g_seen.called);
  EXPECT_EQ(g_seen.attempts, 1);
  EXPECT_EQ(g_seen.rewriting, 1);
  EXPECT_EQ(g_seen.loops, 0);
  EXPECT_EQ(g_seen.projections, 0);
  EXPECT_EQ(g_seen.constantsRead, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(g_seen.otherReads, 0);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// The Zentho target, failing the first request for a literal's constant
// register with code 10 (what a target out of constant registers does).
struct ShortOfConstants : Zentho {
  ShortOfConstants(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    schedModel = real->schedModel;
    threadModel = real->threadModel;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
  }
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail, named_value* named,
                          Compiler* c) override {
    if (type == OpTables::kRegK && failures++ == 0) c->Error(kResultNoConstRegister);
    return Zentho::NextPhysKonstRegNum(type, kind, proposed, mayFail, named, c);
  }
  int failures = 0;
};
alignas(ShortOfConstants) unsigned char g_storage[sizeof(ShortOfConstants)];
HwLimits* g_real = nullptr;
ShortOfConstants* g_short = nullptr;

void Install(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  g_real = c->targetChip->vertexTarget;
  g_short = new (g_storage) ShortOfConstants(c, g_real);
  c->targetChip->vertexTarget = g_short;
  c->targetChip->pixelTarget = g_short;
  c->target = g_short;
}
void Remove(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  c->targetChip->vertexTarget = g_real;
  c->targetChip->pixelTarget = g_real;
  c->target = g_real;
  // The tables and models are the real target's.
  g_short->opTable = nullptr;
  g_short->expansionTable = nullptr;
  g_short->schedModel = nullptr;
  g_short->threadModel = nullptr;
}

TEST(ConstantArrayCompile, TheRetryForConstantRegistersOnlyRecordsKnownValues) {
  vxtest::FakeClient fake;
  vxtest::CompileHooks hooks;
  hooks.afterCreate = &Install;
  hooks.beforeDestroy = &Remove;
  const vxtest::PassTableCompile run = CompileSumLoop(fake, hooks);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  ASSERT_TRUE(g_seen.called);
  EXPECT_GE(g_seen.attempts, 1);
  EXPECT_EQ(g_seen.rewriting, 0) << "the code-10 ladder switched to recording";
  // The indexes resolve from the recorded counter values all the same.
  EXPECT_EQ(g_seen.projections, 0);
  EXPECT_EQ(g_seen.constantsRead, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

}  // namespace
