// Shaders and targets for the global allocator's tests: a Zentho target
// whose register layout, scratch capability and allocation hooks a test sets,
// range tables for hand-numbered ranges, and the driver run under the
// Compiler's jump point.
#pragma once

#include <functional>

#include "backend/regalloc/physical_registers.h"
#include "backend/regalloc/register_groups.h"
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {

// The Zentho target with settable temporaries (group 0) and alternate
// temporaries (group 1), encoding offsets, the scratch capability with the
// register-spilling option, and hooks around graph building and coalescing.
struct AllocTarget : Zentho {
  AllocTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  int GetTempLimit(Compiler*) const override { return tempLimit; }
  int GetInitialTempLimit(Compiler*) const override { return tempLimit; }
  int GetAltTempLimit(Compiler*) const override { return altTempLimit; }
  void SetGroupLimits(int* limits, Compiler*) override {
    limits[0] = tempLimit;
    if (registerGroupCount > 1) limits[1] = altTempLimit;
  }
  void SetEncodingOffsets(int* offsets, Compiler*) override {
    for (int g = 0; g < registerGroupCount && g < kMaxRegisterGroups; ++g) offsets[g] = offsetOf[g];
  }
  void BuildIGraph(Interference* graph, CFG* cfg, bool map, Compiler* c) override {
    ++builds;
    HwLimits::BuildIGraph(graph, cfg, map, c);
  }
  void Coalesce(Interference* graph, CFG* cfg, bool conservative, stack<IRInst*>& s1, stack<IRInst*>& s2,
                Block** order, Compiler* c) override {
    ++passes;
    HwLimits::Coalesce(graph, cfg, conservative, s1, s2, order, c);
    if (afterCoalesce) afterCoalesce(graph, s1, s2);
  }
  // The scratch capability and the register-spilling option.
  void CanSpill(Compiler* c) {
    featureBits |= 0x8000u;
    SetOptFlag(91);
    c->SetOptFlag(91);
  }
  // Two groups: temporaries 0 .. temps - 1, alternates after them.
  void TwoGroups(int temps, int alternates, int offset0, int offset1) {
    registerGroupCount = 2;
    tempLimit = temps;
    altTempLimit = alternates;
    offsetOf[0] = offset0;
    offsetOf[1] = offset1;
  }

  int tempLimit = 64;
  int altTempLimit = 0;
  int offsetOf[kMaxRegisterGroups] = {};
  int builds = 0;
  int passes = 0;
  // Runs inside the compile after every coalescing: it must not jump.
  std::function<void(Interference*, stack<IRInst*>&, stack<IRInst*>&)> afterCoalesce;
};

struct AllocFixture : RaFixture {
  void TearDown() override {
    // The target object is never destroyed: its hook goes now.
    if (alloc != nullptr) alloc->afterCoalesce = nullptr;
    RaFixture::TearDown();
  }
  // Makes the AllocTarget the Compiler's target until the test ends.
  AllocTarget* Target() {
    if (alloc == nullptr) {
      if (realTarget == nullptr) realTarget = compiler->target;
      alloc = new (allocStorage) AllocTarget(compiler, realTarget);
    }
    compiler->target = alloc;
    return alloc;
  }

  // A fresh shader whose one block lies between the entry and exit blocks.
  Block* OneBlock() {
    NewShader(1);
    Block* b = AddBlock();
    Edge(entry, b);
    Edge(b, exit);
    return b;
  }
  // Every range below n in group g.
  void Groups(int n, int g = 0) {
    for (int r = 0; r < n; ++r) (*cfg->rangeGroup)[r] = g;
  }
  // The group bounds of the current target, as allocation sets them.
  void Bounds() {
    for (int g = 0; g < kMaxRegisterGroups; ++g) {
      cfg->groupEnd[g] = GetLimitForGroup(static_cast<RegGroups>(g), compiler);
      cfg->groupStart[g] = g == 0 ? 0 : cfg->groupEnd[g - 1];
    }
  }
  // A graph over the CFG's current ranges.
  Interference* NewGraph() {
    Interference* g = nullptr;
    EXPECT_FALSE(Run([&] {
                   g = new (compiler->arenas[Compiler::kScratchArena]) Interference(cfg, compiler);
                   cfg->interference = g;
                 }).jumped);
    return g;
  }
  // The whole allocation of the current CFG.
  vxtest::JumpResult Allocate() {
    return Run([&] { compiler->target->GlobalRegisterAllocation(cfg, compiler); });
  }
  int Physical(int r) { return (*cfg->physicalAssignment)[r]; }
  bool Alive(const IRInst* i) const { return (i->flags & kInstAlive) != 0; }

  AllocTarget* alloc = nullptr;
  alignas(AllocTarget) unsigned char allocStorage[sizeof(AllocTarget)] = {};
};

}  // namespace ratest
