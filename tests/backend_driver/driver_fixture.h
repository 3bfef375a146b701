// A compile handle over a counting fake client, with a recording target and a
// recording pass table, for the tests of the compile driver.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
#include <string>
#include <vector>

#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace drvtest {

constexpr uint32_t Version(uint32_t shaderType) { return (shaderType << 16) | 0x200; }

// A hardware record with room for its tables. It has the size of the larger
// stage layout, as a client allocates it: the record writer fills the stage
// part behind the common head.
struct Record {
  _SC_ZENTHOVSHWSHADER full = {};
  _SC_HWSHADER& hw = full.common;
  _SC_INTERNAL_CONSTANT intrlF[8] = {};
  _SC_INTERNAL_CONSTANT intrlI[8] = {};
  _SC_DEF_CONSTANT defF[4] = {};
  _SC_DEF_CONSTANT defI[4] = {};
  _SC_DEF_CONSTANT defB[4] = {};
  Record() {
    hw.IntrlFConstants = intrlF;
    hw.maxIntrlFConstants = 8;
    hw.IntrlIConstants = intrlI;
    hw.maxIntrlIConstants = 8;
    hw.DefFConstants = defF;
    hw.maxDefFConstants = 4;
    hw.DefIConstants = defI;
    hw.maxDefIConstants = 4;
    hw.DefBConstants = defB;
    hw.maxDefBConstants = 4;
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

// Shared log of the recorded calls. Each entry is the call's name, with '*'
// appended when the scratch arena held anything at the call (so a missing
// wipe shows).
struct Recorder {
  std::vector<std::string> calls;
  Compiler* compiler = nullptr;
  // Called by every recorded call after it was logged (may fail through the
  // Compiler's error exit, or set state). Takes the plain name: nothing with a
  // destructor may be alive when it jumps.
  std::function<void(const char*)> onCall;

  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& call : calls) n += call == name || call == name + "*";
    return n;
  }

  void Note(const char* name) {
    Arena* scratch = compiler->arenas[Compiler::kScratchArena];
    bool dirty = scratch != nullptr && scratch->Size() != 0;
    calls.push_back(std::string(name) + (dirty ? "*" : ""));
    // Leave something in the scratch arena for the next call to see.
    compiler->MakeAp(Compiler::kScratchArena)->Malloc(8);
    if (onCall) onCall(name);
  }
};

inline Recorder* g_recorder = nullptr;

class RecordingZentho : public Zentho {
 public:
  explicit RecordingZentho(Compiler* c) : Zentho(false, c) {
    InitExpansionTables();
    InitOpTable(c);
  }
  void ResetImmedConstBuff() override { g_recorder->Note("ResetImmedConstBuff"); }
  void ReInit(Compiler* c) override {
    Zentho::ReInit(c);
    g_recorder->Note("ReInit");
  }
  void GlobalRegisterAllocation(CFG*, Compiler*) override {
    g_recorder->Note("GlobalRegisterAllocation");
  }
  void OptimizeControlFlow(CFG* cfg) override {
    EXPECT_TRUE(cfg->flags & 0x4000);
    g_recorder->Note("OptimizeControlFlow");
  }
  void SetMemLoadStoreWithAcks(CFG*) override { g_recorder->Note("SetMemLoadStoreWithAcks"); }
  void PerShaderExternalControls(int, Compiler*) override {
    g_recorder->Note("PerShaderExternalControls");
  }
  void OutputShader(_SC_HWSHADER*, void*, Compiler*) override { g_recorder->Note("OutputShader"); }
  bool CompileWithStage(CompileWithQuery q, int stage, Compiler*) override {
    queries.push_back({static_cast<int>(q), stage});
    return answer;
  }
  void CompileGetInternal(CompileGetQuery q, int stage, char* out, Compiler*) override {
    queries.push_back({static_cast<int>(q), stage});
    if (q == 13 && writeGet) {
      const float v = 2.5f;
      std::memcpy(out, &v, sizeof v);
    }
  }
  std::vector<std::pair<int, int>> queries;
  bool answer = true;
  bool writeGet = false;
};

// The recording pass table.
inline CompilePasses RecordingPasses() {
  CompilePasses p = DefaultCompilePasses();
  p.initialInput = [](CFG*, ILInstIterator*) { g_recorder->Note("InitialInput"); };
  p.buildSSA = [](CFG*) { g_recorder->Note("BuildSSA"); };
  p.splitInstructions = [](CFG*) { g_recorder->Note("SplitInstructions"); };
  p.reduceDependencies = [](CFG*) { g_recorder->Note("ReduceDependencies"); };
  p.reMapChannels = [](CFG*) { g_recorder->Note("ReMapChannels"); };
  p.findParallels = [](CFG*) { g_recorder->Note("FindParallels"); };
  p.deleteCodeForVs = [](CFG*) { g_recorder->Note("DeleteCodeForVs"); };
  p.eliminateDeadCode = [](CFG*, bool) { g_recorder->Note("EliminateDeadCode"); };
  p.assignPhysNamedKonstRegisters = [](CFG*, Compiler*) {
    g_recorder->Note("AssignPhysNamedKonstRegisters");
  };
  p.markInstsAffectingInvariants = [](CFG*) { g_recorder->Note("MarkInstsAffectingInvariants"); };
  p.markResourcesAffectAlphaOutput = [](CFG* cfg) {
    EXPECT_TRUE(cfg->flags & 0x10000);
    g_recorder->Note("MarkResourcesAffectAlphaOutput");
  };
  p.rewrite = [](CFG* cfg) {
    EXPECT_TRUE(cfg->flags & 0x40);
    g_recorder->Note("Rewrite");
  };
  p.reduceEmits = [](CFG*) {
    g_recorder->Note("ReduceEmits");
    return true;
  };
  p.invalidateBlockOrders = [](CFG*) { g_recorder->Note("InvalidateBlockOrders"); };
  p.canonicalizeGraph = [](CFG*) { g_recorder->Note("CanonicalizeGraph"); };
  p.removeEmptyGraphs = [](CFG*) { g_recorder->Note("RemoveEmptyGraphs"); };
  p.packInstructions = [](CFG*) { g_recorder->Note("PackInstructions"); };
  p.markImportsAndExports = [](CFG*) { g_recorder->Note("MarkImportsAndExports"); };
  p.scheduleInstructions = [](CFG*) { g_recorder->Note("ScheduleInstructions"); };
  p.putFinalSyncBarrier = [](CFG*) { g_recorder->Note("PutFinalSyncBarrier"); };
  p.replacePhiNodesWithCopies = [](CFG*) { g_recorder->Note("ReplacePhiNodesWithCopies"); };
  p.assignPhysInternalKonstRegisters = [](CFG*, Compiler*) {
    g_recorder->Note("AssignPhysInternalKonstRegisters");
  };
  p.assemble = [](CFG* cfg, uint32_t& size, int) {
    g_recorder->Note("Assemble");
    size = 0;
    RetryAfterSuccessfulAssembly(cfg->compiler);
  };
  return p;
}

// A handle made through SCCreate over a fake client, with the recording target
// in place of its Zentho target.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.targetKind = SC_TARGET_ZENTHO;
    client.context = fake.context();
    client.allocate = &vxtest::FakeClient::Allocate;
    client.free = &vxtest::FakeClient::Free;
    client.queryRegistry = &vxtest::FakeClient::QueryRegistry;
    client.print = &vxtest::FakeClient::Print;
    client.openFile = &vxtest::FakeClient::OpenFile;
    client.closeFile = &vxtest::FakeClient::CloseFile;
    client.writeFile = &vxtest::FakeClient::WriteFile;
    client.readFile = &vxtest::FakeClient::ReadFile;
    handle = SCCreate(&client, &caps);
    ASSERT_NE(handle, nullptr);
    c = handle->compiler;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->resultCode, 0);
    recorder.compiler = c;
    g_recorder = &recorder;
    // The recording target takes the Zentho's place in the chip.
    original = c->targetChip->vertexTarget;
    target = new (targetStorage) RecordingZentho(c);
    c->targetChip->vertexTarget = target;
    c->targetChip->pixelTarget = target;
    c->target = target;
    passes = RecordingPasses();
    SetCompilePasses(&passes);
  }

  void TearDown() override {
    SetCompilePasses(nullptr);
    g_recorder = nullptr;
    if (handle != nullptr) {
      RestoreTarget();
      EXPECT_EQ(SCDestroy(handle), 0u);
    }
    EXPECT_EQ(fake.allocations(), fake.frees());
    EXPECT_EQ(fake.badFrees(), 0u);
  }

  // Puts the handle's own target back (the recording one lives in the test).
  void RestoreTarget() {
    if (target == nullptr) return;
    c->ClientFree(target->opTable);
    target->opTable = nullptr;
    c->targetChip->vertexTarget = original;
    c->targetChip->pixelTarget = original;
    c->target = original;
    target->~RecordingZentho();
    target = nullptr;
  }

  // A minimal stream: language, version, END.
  void SetStream(uint32_t shaderType, uint32_t language = 1) {
    stream = {language, Version(shaderType), IL_OP_END};
    src.ilStream = stream.data();
    src.ilSize = static_cast<uint32_t>(stream.size());
  }

  int CompileDirect() {
    return Compiler::CompileShader(c, &rec.hw, src.ilStream, src.ilSize, src.u32SCOptions, handle);
  }

  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_CLIENT2SC_CAPS caps = {{0, 123}};
  CompilerExternal* handle = nullptr;
  Compiler* c = nullptr;
  HwLimits* original = nullptr;
  alignas(RecordingZentho) unsigned char targetStorage[sizeof(RecordingZentho)] = {};
  RecordingZentho* target = nullptr;
  CompilePasses passes = {};
  Recorder recorder;
  std::vector<uint32_t> stream;
  _SC_SRCSHADER src = {};
  Record rec;
};

}  // namespace drvtest
