// The Zentho target's hooks in a whole compile through the IL-level
// interface: the order in which the compile sequence reaches them, and the
// control words of the record it writes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace {

std::vector<std::string> gCalls;
int gTakenRegisters = 0;

// The Zentho target, noting each hook of the compile sequence it is asked.
struct RecordingTarget : Zentho {
  RecordingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  void ReInit(Compiler* c) override {
    gCalls.push_back("ReInit");
    Zentho::ReInit(c);
  }
  void PreExpansionProcessing(Compiler* c) override {
    gCalls.push_back("PreExpansionProcessing");
    Zentho::PreExpansionProcessing(c);
  }
  void PostExpansionProcessing(IL_Shader_Type kind, Compiler* c) override {
    gCalls.push_back("PostExpansionProcessing");
    Zentho::PostExpansionProcessing(kind, c);
  }
  void CheckPositionExport(IRInst* e, CFG* cfg, Compiler* c) override {
    gCalls.push_back("CheckPositionExport");
    Zentho::CheckPositionExport(e, cfg, c);
  }
  void OptimizeControlFlow(CFG* cfg) override {
    gCalls.push_back("OptimizeControlFlow");
    Zentho::OptimizeControlFlow(cfg);
  }
  void PerShaderExternalControls(int index, Compiler* c) override {
    gCalls.push_back("PerShaderExternalControls");
    Zentho::PerShaderExternalControls(index, c);
  }
  void OutputShader(_SC_HWSHADER* record, void* code, Compiler* c) override {
    gCalls.push_back("OutputShader");
    Zentho::OutputShader(record, code, c);
  }
};

// The IL translation as far as these compiles need it: a vertex shader writes
// its position, which the position check then completes.
void Translate(CFG* cfg, ILInstIterator&) {
  gCalls.push_back("IL2IR");
  if (cfg->shaderKind == 0) cfg->vregTable->FindOrCreate(OpTables::kRegEP, 0, 0);
  // The exit block follows the entry block, so that SSA construction reaches
  // the exports and binds their sources.
  Block::MakePredAndSuccEdge(cfg->entryBlock, cfg->exitBlock);
}

// What allocation leaves: the first registers taken.
void Schedule(CFG* cfg) {
  for (int r = 0; r < gTakenRegisters; ++r) cfg->availablePhysicals->Reset(static_cast<uint64_t>(r));
}

struct ZenthoTargetWiring : ::testing::Test {
  void SetUp() override {
    gCalls.clear();
    client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
    handle = SCCreate(&client, &caps);
    ASSERT_NE(handle, nullptr);
    Compiler* c = handle->compiler;
    real = c->target;
    recorder = new (storage) RecordingTarget(c, real);
    c->targetChip->vertexTarget = c->targetChip->pixelTarget = recorder;
    passes = DefaultCompilePasses();
    passes.scheduleInstructions = &Schedule;
    SetCompilePasses(&passes);
    pending = DefaultCfgPassHooks();
    pending.il2ir = &Translate;
    SetCfgPassHooks(&pending);
  }
  void TearDown() override {
    SetCompilePasses(nullptr);
    SetCfgPassHooks(nullptr);
    Compiler* c = handle->compiler;
    c->target = real;
    c->targetChip->vertexTarget = c->targetChip->pixelTarget = real;
    SCDestroy(handle);
  }
  uint32_t Compile(uint32_t shaderType, _SC_HWSHADER* record) {
    il[1] = shaderType << 16 | 0x200;
    src.ilStream = il;
    src.ilSize = 3;
    return SCCompileShader(handle, &src, record);
  }

  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = nullptr;
  HwLimits* real = nullptr;
  RecordingTarget* recorder = nullptr;
  alignas(RecordingTarget) unsigned char storage[sizeof(RecordingTarget)] = {};
  CompilePasses passes = {};
  CfgPassHooks pending = {};
  uint32_t il[3] = {1, 0, IL_OP_END};
  _SC_SRCSHADER src = {};
};

TEST_F(ZenthoTargetWiring, VertexCompileReachesTheHooksInOrder) {
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  EXPECT_EQ(Compile(IL_SHADER_VERTEX, &record->common), 0u);
  const std::vector<std::string> want = {
      "ReInit",          "PreExpansionProcessing", "IL2IR", "PostExpansionProcessing", "CheckPositionExport",
      "OptimizeControlFlow", "PerShaderExternalControls", "OutputShader"};
  EXPECT_EQ(gCalls, want);
  EXPECT_EQ(record->export_mode, 0u);
  EXPECT_EQ(record->vs_export_count, 0u);
}

TEST_F(ZenthoTargetWiring, PixelCompileWritesItsControlWords) {
  const struct {
    int taken;
    uint32_t want;
  } cases[] = {{0, 0}, {1, 0}, {5, 4}};
  for (const auto& t : cases) {
    gTakenRegisters = t.taken;
    auto record = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    record->num_regs_minus_1 = 0xFF;
    EXPECT_EQ(Compile(IL_SHADER_PIXEL, &record->common), 0u);
    EXPECT_EQ(record->export_mode, 2u);  // colour 0, no depth
    EXPECT_EQ(record->num_regs_minus_1, t.want) << t.taken;
  }
  gTakenRegisters = 0;
  // No position check in a pixel shader.
  for (const std::string& call : gCalls) EXPECT_NE(call, "CheckPositionExport");
}

}  // namespace
