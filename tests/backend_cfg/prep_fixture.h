// A target and a fixture for the passes that prepare a shader before SSA:
// the initial input, input and output preparation and pre-assignment. The
// target records the hooks those passes call and answers the limits and
// flags a test sets; the fixture gives it a register-type map of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "cfg_fixture.h"

namespace cfgtest {

struct PrepTarget : Zentho {
  PrepTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  void Note(const char* what) {
    if (log != nullptr) log->push_back(what);
  }
  int TotalInitialTempLimit(Compiler* c) const override {
    return initialTemps >= 0 ? initialTemps : Zentho::TotalInitialTempLimit(c);
  }
  int GetTempLimit(Compiler*) const override { return tempLimit; }
  int NumPixelPhysicals() const override { return pixelPhysicals; }
  int NumVertexPhysicals() const override { return vertexPhysicals; }
  bool IndexedExportViaGPR() const override { return indexedViaGpr; }
  void SetUavDataFmtDetails(Compiler*) override { Note("SetUavDataFmtDetails"); }
  void PreExpansionProcessing(Compiler*) override { Note("PreExpansionProcessing"); }
  void PostExpansionProcessing(IL_Shader_Type, Compiler*) override { Note("PostExpansionProcessing"); }
  void CheckPositionExport(IRInst*, CFG*, Compiler*) override { Note("CheckPositionExport"); }
  void RemapRenderTargets(Compiler*) override { Note("RemapRenderTargets"); }
  void RecordRenderTargets(IRInst* e) override {
    Note("RecordRenderTargets");
    recorded = e;
  }
  void AssignPixelInputsProcessing(IRInst* d, int p, Compiler*) override {
    Note("AssignPixelInputsProcessing");
    assigned.push_back({d, p});
  }
  void ProcessPSInputs(Compiler* c) override {
    Note("ProcessPSInputs");
    if (onPSInputs) onPSInputs(c);
  }

  std::vector<std::string>* log = nullptr;
  int initialTemps = -1;  // -1: the Zentho answer
  int tempLimit = 64;
  int pixelPhysicals = 0;
  int vertexPhysicals = 1;
  bool indexedViaGpr = true;
  IRInst* recorded = nullptr;
  std::vector<std::pair<IRInst*, int>> assigned;
  std::function<void(Compiler*)> onPSInputs;
};

struct PrepFixture : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    realTarget = compiler->target;
    prep = new (prepStorage) PrepTarget(compiler, realTarget);
    compiler->target = prep;
    for (int i = 0; i < kRegTypeMapPairs; ++i) map[i] = {1000 + i, -1};
    prep->regTypeMap = map;
  }
  void TearDown() override {
    SetCfgPassHooks(nullptr);
    CfgFixture::TearDown();
    // The op table stays with the real target; the recording state goes.
    prep->~PrepTarget();
  }

  // Pair i of the map: IL type il maps to IR type ir.
  void Map(int i, int il, int ir) { map[i] = {il, ir}; }
  // The maps of the three inputs pre-assignment asks about.
  void MapInputs() {
    Map(0, 12, OpTables::kRegIN);
    Map(1, 17, OpTables::kRegINTEX);
    Map(2, 5, OpTables::kRegV);
  }

  bool Available(int p) const { return cfg->availablePhysicals->Test(static_cast<uint64_t>(p)); }
  bool Allocatable(int p) const { return cfg->allocatablePhysicals->Test(static_cast<uint64_t>(p)); }

  PrepTarget* prep = nullptr;
  alignas(PrepTarget) unsigned char prepStorage[sizeof(PrepTarget)] = {};
  RegTypeMapEntry map[kRegTypeMapPairs] = {};
};

}  // namespace cfgtest
