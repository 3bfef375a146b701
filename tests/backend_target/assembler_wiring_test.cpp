// A whole compile through the IL-level interface reaches the assembler: the
// IL translation is replaced by a fixed straight-line vertex shader, every
// later pass is the real one, and the record, its image and its listing come
// out of the code-emission pass. And a retry after success counts a fetch
// of the abandoned attempt no more.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/graph_emit.h"
#include "tests/support/machine_code_check.h"
#include "tests/support/pass_table_compile.h"
#include "tests/support/print_capture.h"

namespace {

namespace O = OpTables;

Block* Body(CFG* cfg) {
  Block* b = new (cfg->compiler->arenas[Compiler::kIRArena]) Block(cfg->compiler);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  return b;
}

// position = v0 * c3, the first varying = v1.
void VertexGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  VRegInfo* v0 = regs->FindOrCreate(O::kRegV, 0, 0);
  VRegInfo* v1 = regs->FindOrCreate(O::kRegV, 1, 0);
  VRegInfo* c3 = regs->FindOrCreate(O::kRegC, 3, 0);
  vxtest::Emit(cfg, b, O::IrMulFloat, regs->FindOrCreate(O::kRegEP, 0, 0), {v0, c3});
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegINTEX, 0, 0), {v1});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(AssemblerWiring, StraightLineVertexShaderIsAssembledIntoItsRecord) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  CfgPassHooks pending = DefaultCfgPassHooks();
  pending.il2ir = &VertexGraph;
  SetCfgPassHooks(&pending);
  const uint32_t il[3] = {1, IL_SHADER_VERTEX << 16 | 0x200, IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  const uint32_t result = SCCompileShader(handle, &src, &record->common);
  SetCfgPassHooks(nullptr);
  EXPECT_EQ(result, 0u);
  for (const std::string& problem : vxtest::CheckHwRecord(&record->common)) ADD_FAILURE() << problem;
  EXPECT_EQ(record->common.uNumVtxFetches, 2u);
  EXPECT_EQ(record->numVertexPatches, 2u);

  vxtest::PrintCapture out;
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  const std::string& text = out.text;
  EXPECT_EQ(Count(text, "VFETCH"), 2u) << text;
  EXPECT_EQ(Count(text, "MULv"), 1u) << text;
  EXPECT_NE(text.find("export62"), std::string::npos) << text;
  EXPECT_NE(text.find("export0"), std::string::npos) << text;
  EXPECT_NE(text.find("ALLOC POSITION"), std::string::npos) << text;
  EXPECT_NE(text.find("ALLOC PARAM/PIXEL"), std::string::npos) << text;
  const size_t end = text.rfind("EXEC_END");
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_EQ(text.find("EXEC", end + 8), std::string::npos) << text;
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// ---- retries ----

int g_attempts = 0;

// Counts one fetch of resource 3 in each attempt; the first attempt then
// asks for a retry after success.
void AssembleCountingAFetch(CFG* cfg, uint32_t& size, int) {
  Compiler* c = cfg->compiler;
  ++g_attempts;
  HwLimits::IncrementNumFetchPerResource(3, c);
  size = 0;
  if (g_attempts == 1) {
    c->retry.retryRequested = 1;
    ++c->retry.retries;
    c->Error(kResultRetryAfterSuccess);
  }
}

TEST(AssemblerWiring, RetryAfterSuccessCountsAFetchOnce) {
  vxtest::FakeClient fake;
  CompilePasses passes = DefaultCompilePasses();
  passes.assemble = &AssembleCountingAFetch;
  g_attempts = 0;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  SetCompilePasses(&passes);
  const uint32_t il[3] = {1, IL_SHADER_PIXEL << 16 | 0x200, IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  auto record = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  record->common.numFetchesPerTexResource[3] = 4;  // counted by an earlier call
  const uint32_t result = SCCompileShader(handle, &src, &record->common);
  SetCompilePasses(nullptr);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(g_attempts, 2);
  EXPECT_EQ(record->common.numFetchesPerTexResource[3], 5u);
  EXPECT_EQ(SCDestroy(handle), 0u);
}

}  // namespace
