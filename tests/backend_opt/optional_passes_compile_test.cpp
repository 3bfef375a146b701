// Mix folding, the fetch motion passes, load/store chain reduction and the
// mix repair of the rewrite hook in whole compiles: on Zentho with default
// flags none of them does work, and on a Zentho that allows their flags and
// mixes constants they are reached through the same sequence.
#include <gtest/gtest.h>

#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/peephole/peephole_hooks.h"
#include "backend/opt/peephole/rewrite_hooks.h"
#include "backend/target/zentho.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

// What the compile did, counted by the entries of the hook tables and
// read when import and export placement runs.
struct Seen {
  int chains = 0;
  int hoists = 0;
  int forwards = 0;
  int repairs = 0;
  bool placed = false;
  int32_t mixRegisters = 0;  // Mix registers value numbering's selects took
  bool allowFolding = false;
};
Seen g_seen;

// op writing the channels of mask of dst from srcs, appended to b (a
// partial write gets its partial-write input there).
IRInst* EmitMasked(CFG* cfg, Block* b, O::Op op, VRegInfo* dst, SwizzleOrMaskInfo mask,
                   std::initializer_list<VRegInfo*> srcs) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(op, cfg->compiler);
  int k = 1;
  for (VRegInfo* s : srcs) i->SetOperandWithVReg(k++, s);
  i->SetOperandWithVReg(0, dst);
  i->operands[0].swizzle = mask;
  cfg->BUAndDAppendValidate(i, b);
  return i;
}

// entry -> h -> {t, e} -> f -> exit. The entry adds a constant to an
// interpolant and writes constants into parts of r6; h compares a texture
// read with the interpolant; t reads a texture inside the if; the footer
// exports r3 and r6.
void Graph(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  // Mix folding also needs the Compiler's own flag 15, which no default sets.
  if (g_seen.allowFolding) c->SetOptFlag(15);
  VRegTable* regs = cfg->vregTable;
  const vxtest::IfDiamond d = vxtest::AddIfDiamond(cfg);
  IfHeader* h = d.header;
  Block* t = d.thenBlock;
  Block* e = d.elseBlock;
  Block* f = d.footer;
  // A pixel shader reads an interpolant and writes colours, a vertex shader
  // reads a vertex input and writes outputs.
  const bool pixel = cfg->shaderKind == 1;
  VRegInfo* varying = regs->FindOrCreate(pixel ? O::kRegIN : O::kRegV, 0, 0);
  if (pixel) {
    IRInst* load = static_cast<Interpolator*>(varying)->loadInst;
    for (int ch = 0; ch < 4; ++ch) load->SetComponentSemantic4(ch, 3, static_cast<O::ImportUsage>(5), 0);
  }
  VRegInfo* out0 = regs->FindOrCreate(pixel ? O::kRegEC : O::kRegEP, 0, 0);
  VRegInfo* out1 = regs->FindOrCreate(pixel ? O::kRegEC : O::kRegINTEX, pixel ? 1 : 0, 0);
  auto r = [&](int n) { return regs->FindOrCreate(O::kRegR, n, 0); };
  vxtest::Literal(cfg, cfg->entryBlock, r(9), 0.375f, 0.625f, 0.875f, 0.125f);
  vxtest::Emit(cfg, cfg->entryBlock, O::IrAddFloat, r(5), {varying, r(9)});
  vxtest::Literal(cfg, cfg->entryBlock, r(6), 0.5f, 0.25f, 0.75f, 1.0f);
  EmitMasked(cfg, cfg->entryBlock, O::IrMulFloat, r(6), SwizzleOrMaskInfo(0, 1, 1, 1), {varying, r(5)});
  IRInst* probe = vxtest::Emit(cfg, h, O::IrFetch3DNoiseMap, r(1), {varying});
  probe->kindData[0] = 1;
  IRInst* cmp = vxtest::Emit(cfg, h, O::IrCmp2, r(2), {r(1), varying});
  SetRelOp(cmp, O::RelOpGreater);
  h->condition = cmp;
  IRInst* fetch = vxtest::Emit(cfg, t, O::IrFetchTextureMap, r(3), {r(5)});
  fetch->kindData[0] = 2;
  vxtest::Emit(cfg, e, O::IrMovFloat, r(3), {r(5)});
  vxtest::Emit(cfg, f, O::IrMovFloat, out0, {r(3)});
  vxtest::Emit(cfg, f, O::IrMovFloat, out1, {r(6)});
}

void AtImportsAndExports(CFG* cfg) {
  g_seen.placed = true;
  g_seen.mixRegisters = -cfg->compiler->mixRegCounter;
  cfg->MarkImportsAndExports();
}

const RewriteHooks g_rewrite = {
    [](CFG* cfg) {
      ++g_seen.chains;
      DefaultRewriteHooks().reduceLoadStoreChains(cfg);
    },
    DefaultRewriteHooks().checkForCoherence,
    [](CFG* cfg) {
      ++g_seen.hoists;
      DefaultRewriteHooks().moveInputFetchesOutOfCF(cfg);
    },
    [](CFG* cfg) {
      ++g_seen.forwards;
      DefaultRewriteHooks().forwardSubFetchInsts(cfg);
    },
    DefaultRewriteHooks().whileToFor,
    DefaultRewriteHooks().considerConvertToCmov,
    DefaultRewriteHooks().mergeIfStatements,
    DefaultRewriteHooks().convertToOutputShift,
};

PeepholeHooks CountingPeepholes() {
  PeepholeHooks t = DefaultPeepholeHooks();
  t.correctMixAsPWInput = [](IRInst* user, int operand, IRInst* inst, CFG* cfg) {
    ++g_seen.repairs;
    return DefaultPeepholeHooks().correctMixAsPWInput(user, operand, inst, cfg);
  };
  return t;
}

// The Zentho target allowing mix folding (15, 72), fetch motion (30), chain
// reduction (108) and the write partition (62), with the collapse feature
// bit, mixing and encoding every constant. It shares the tables and models
// of the target it stands in for.
struct AllowingTarget : Zentho {
  AllowingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    schedModel = real->schedModel;
    threadModel = real->threadModel;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
    for (int n : {15, 72, 30, 108, 62}) SetOptFlag(n);
    featureBits |= 1u << 8;
  }
  bool CanMix(NumberRep) override { return true; }
  // Constants are encoded once the program is in SSA form; the set-up
  // before it places literals in constant registers.
  bool EncodeConstantValue(NumberRep*, int& code, SwizzleOrMaskInfo, Compiler* c) override {
    code = 0;
    return c->currentCfg != nullptr && (c->currentCfg->flags & kCfgSsaForm) != 0;
  }
};
alignas(AllowingTarget) unsigned char g_storage[sizeof(AllowingTarget)];
HwLimits* g_real = nullptr;

void Install(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  g_real = c->targetChip->pixelTarget;
  auto* t = new (g_storage) AllowingTarget(c, g_real);
  c->targetChip->pixelTarget = t;
  c->target = t;
}
void Remove(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  auto* t = reinterpret_cast<AllowingTarget*>(g_storage);
  c->targetChip->pixelTarget = g_real;
  c->target = g_real;
  t->opTable = nullptr;  // the real target's
  t->expansionTable = nullptr;
  t->schedModel = nullptr;
  t->threadModel = nullptr;
}

vxtest::PassTableCompile Compile(vxtest::FakeClient& fake, uint32_t shaderType, const vxtest::CompileHooks* hooks) {
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &Graph;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &AtImportsAndExports;
  const PeepholeHooks peepholes = CountingPeepholes();
  SetRewriteHooks(&g_rewrite);
  SetPeepholeHooks(&peepholes);
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, shaderType, passes, &cfgHooks, hooks);
  SetPeepholeHooks(nullptr);
  SetRewriteHooks(nullptr);
  return run;
}

TEST(OptionalPassesCompile, OnZenthoWithDefaultFlagsNoneOfThemDoesWork) {
  for (uint32_t kind : {uint32_t{IL_SHADER_VERTEX}, uint32_t{IL_SHADER_PIXEL}}) {
    SCOPED_TRACE(kind == IL_SHADER_PIXEL ? "pixel" : "vertex");
    vxtest::FakeClient fake;
    g_seen = {};
    const vxtest::PassTableCompile run = Compile(fake, kind, nullptr);
    ASSERT_TRUE(run.created);
    ASSERT_TRUE(g_seen.placed) << "result " << run.result;
    EXPECT_EQ(g_seen.mixRegisters, 0) << "mix folding made no select";
    EXPECT_EQ(g_seen.chains, 0);
    EXPECT_EQ(g_seen.hoists, 0);
    EXPECT_EQ(g_seen.forwards, 0);
    EXPECT_EQ(g_seen.repairs, 0);
    EXPECT_EQ(run.destroyed, 0u);
  }
}

TEST(OptionalPassesCompile, ATargetAllowingTheirFlagsReachesThem) {
  vxtest::FakeClient fake;
  vxtest::CompileHooks hooks;
  hooks.afterCreate = &Install;
  hooks.beforeDestroy = &Remove;
  g_seen = {};
  g_seen.allowFolding = true;
  const vxtest::PassTableCompile run = Compile(fake, IL_SHADER_PIXEL, &hooks);
  ASSERT_TRUE(run.created);
  ASSERT_TRUE(g_seen.placed) << "result " << run.result;
  EXPECT_GT(g_seen.mixRegisters, 0) << "mix folding made a select";
  EXPECT_EQ(g_seen.chains, 1);
  EXPECT_EQ(g_seen.hoists, 1);
  EXPECT_EQ(g_seen.forwards, 1);
  EXPECT_GT(g_seen.repairs, 0);
  EXPECT_EQ(run.destroyed, 0u);
}

}  // namespace
