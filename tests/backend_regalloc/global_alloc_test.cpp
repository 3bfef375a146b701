// The allocation driver on hand-built scheduled shaders: when it returns at
// once, the range limit, the copy stacks, the first pass's failure on Zentho
// and the spill passes of a target with the scratch capability.
#include "backend/regalloc/scratch_buffers.h"
#include "tests/backend_regalloc/alloc_fixture.h"

namespace ratest {
namespace {

struct RaAllocDriver : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    Target();
    block = OneBlock();
  }
  // A value of virtual register v (or of physical register v, reserved).
  IRInst* Val(int v, bool physical = false) {
    IRInst* i = Value(block, O::IrAddFloat, v);
    if (physical) {
      i->flags |= kInstFinalRegister;
      cfg->ReservePhysicalRegister(v);
    }
    return i;
  }
  // A consumer outside allocation reading def.
  IRInst* Sink(IRInst* def) {
    IRInst* s = Value(block, O::IrAddFloat, 0);
    s->flags |= kInstOutputSlot;
    Read(s, 1, def, "xyzw");
    return s;
  }
  // n values of registers first .. first + n - 1, all live at once.
  std::vector<IRInst*> LiveAtOnce(int first, int n) {
    std::vector<IRInst*> values;
    for (int v = first; v < first + n; ++v) values.push_back(Val(v));
    for (IRInst* v : values) Sink(v);
    return values;
  }
  // The retry decision becomes visible: code 3 grants a retry by clearing
  // the frequency marking.
  void WatchRetry() {
    compiler->retry.owner = compiler;
    compiler->retry.retries = 0;
    compiler->retryLimit = 4;
    compiler->retry.markExecFrequencies = 1;
  }
  bool RetryDecidedForThree() const {
    return compiler->retry.retryRequested == 1 && compiler->retry.markExecFrequencies == 0;
  }
  Block* block = nullptr;
};

TEST_F(RaAllocDriver, AShaderWithoutVirtualRegistersReturnsAtOnce) {
  Sink(Val(3, true));
  compiler->virtualRegCounter = -1;
  ASSERT_FALSE(Allocate().jumped);
  EXPECT_EQ(cfg->flags & kCfgGlobalAssignments, 0u);
  EXPECT_EQ(alloc->passes, 0);
  EXPECT_EQ(alloc->builds, 0);
  EXPECT_EQ(cfg->interference, nullptr);
  // The allocator was set up all the same.
  EXPECT_EQ(cfg->groupEnd[0], 64);
  EXPECT_EQ(cfg->numPhysicalRanges, 1);
  EXPECT_EQ(cfg->numVirtualRegs, 0);
  EXPECT_EQ(cfg->numRanges, 1);
  EXPECT_EQ(cfg->rangeCapacity, 128);
  EXPECT_EQ(Physical(0), -1);
  EXPECT_EQ(cfg->availablePhysicals->Test(3), false);
}

TEST_F(RaAllocDriver, LiveRangeLimit) {
  // One reserved register and counter + 1 virtual registers.
  struct Case {
    int ranges;
    bool fails;
  };
  for (const Case& k : {Case{8191, false}, Case{8192, true}}) {
    block = OneBlock();
    cfg->ReservePhysicalRegister(0);
    compiler->virtualRegCounter = k.ranges - 2;
    Sink(Val(5));
    WatchRetry();
    alloc->passes = 0;
    auto r = Allocate();
    EXPECT_EQ(r.jumped, k.fails) << k.ranges;
    EXPECT_EQ(cfg->numRanges, k.ranges);
    if (k.fails) {
      EXPECT_EQ(r.code, kResultRegisterAllocation);
      EXPECT_TRUE(RetryDecidedForThree());
      EXPECT_EQ(alloc->passes, 0);
      EXPECT_EQ(cfg->flags & kCfgGlobalAssignments, 0u);
    } else {
      EXPECT_EQ(alloc->passes, 1);
      EXPECT_NE(cfg->flags & kCfgGlobalAssignments, 0u);
    }
  }
}

TEST_F(RaAllocDriver, VirtualRegistersAboveTheCounterAreCounted) {
  // Destinations named 40 and 41 (as instruction ids name them) while the
  // counter says none: the ranges reach them, and the counter follows.
  IRInst* a = Val(40);
  IRInst* b = Val(41);
  Sink(a);
  Sink(b);
  compiler->virtualRegCounter = -1;
  ASSERT_FALSE(Allocate().jumped);
  EXPECT_EQ(compiler->virtualRegCounter, 41);
  EXPECT_EQ(cfg->numVirtualRegs, 42);
  EXPECT_EQ(a->operands[0].regNum, 40);
  EXPECT_EQ(b->operands[0].regNum, 41);
  EXPECT_NE(Physical(40), Physical(41));
}

TEST_F(RaAllocDriver, ASuccessfulAllocation) {
  // v0 and v1 live across the physical register 1's value p; v2 = mov v0.
  IRInst* v0 = Val(0);
  IRInst* v1 = Val(1);
  IRInst* p = Val(1, true);
  IRInst* v2 = Move(block, 2, v0);
  Sink(v2);
  Sink(v1);
  Sink(p);
  compiler->virtualRegCounter = 2;
  ASSERT_FALSE(Allocate().jumped);
  EXPECT_NE(cfg->flags & kCfgGlobalAssignments, 0u);
  EXPECT_EQ(cfg->allocPhase, 6);
  EXPECT_EQ(cfg->spillPasses, 0);
  EXPECT_EQ(cfg->interference, nullptr);
  // The reserved register is range 0; virtual register v is range 1 + v.
  EXPECT_EQ(cfg->numPhysicalRanges, 1);
  EXPECT_EQ(p->operands[0].regNum, 0);
  EXPECT_EQ(v0->operands[0].regNum, 1);
  EXPECT_EQ(v1->operands[0].regNum, 2);
  EXPECT_EQ(cfg->EncodingForAsm(p), 1);
  // The copy went; v0 and v1 share no register and avoid register 1.
  EXPECT_FALSE(Alive(v2));
  EXPECT_EQ(cfg->coalescedCopies, 1);
  const int r0 = cfg->EncodingForAsm(v0);
  const int r1 = cfg->EncodingForAsm(v1);
  EXPECT_NE(r0, r1);
  EXPECT_NE(r0, 1);
  EXPECT_NE(r1, 1);
  EXPECT_EQ(cfg->EncodingForAsm(v2), r0);
  EXPECT_FALSE(cfg->IsRegisterAvailable(r0));
  EXPECT_FALSE(cfg->IsRegisterAvailable(r1));
  EXPECT_EQ(cfg->nextFreeRange, cfg->numRanges);
}

TEST_F(RaAllocDriver, ASuccessfulColouringKillsWhatTheStacksHold) {
  Sink(Val(0));
  IRInst* first = Val(7);
  IRInst* second = Val(8);
  alloc->afterCoalesce = [&](Interference*, stack<IRInst*>& s1, stack<IRInst*>& s2) {
    s1.Push(first);
    s2.Push(second);
  };
  ASSERT_FALSE(Allocate().jumped);
  EXPECT_FALSE(Alive(first));
  EXPECT_FALSE(Alive(second));
  for (IRInst* i : Insts(block)) {
    EXPECT_NE(i, first);
    EXPECT_NE(i, second);
  }
  EXPECT_EQ(cfg->spillPasses, 0);
  EXPECT_EQ(alloc->passes, 1);
  EXPECT_EQ(cfg->spillSlotsFree, nullptr);
}

TEST_F(RaAllocDriver, SixtyFiveLiveValuesFailOnZenthosFirstPass) {
  LiveAtOnce(0, 65);
  WatchRetry();
  auto r = Allocate();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  EXPECT_TRUE(RetryDecidedForThree());
  EXPECT_EQ(alloc->passes, 1);
  EXPECT_EQ(cfg->spillPasses, 0);
  EXPECT_EQ(compiler->retry.allocatorPressure, 0);
}

TEST_F(RaAllocDriver, SixtyFourLiveValuesFit) {
  std::vector<IRInst*> values = LiveAtOnce(0, 64);
  ASSERT_FALSE(Allocate().jumped);
  std::vector<bool> used(64, false);
  for (IRInst* v : values) {
    const int reg = cfg->EncodingForAsm(v);
    ASSERT_GE(reg, 0);
    ASSERT_LT(reg, 64);
    EXPECT_FALSE(used[reg]) << reg;
    used[reg] = true;
  }
}

TEST_F(RaAllocDriver, TheSixtyFifthSpillPassEndsWithThree) {
  // Spill code is not inserted yet: every pass fails on the same range and
  // marks it.
  alloc->CanSpill(compiler);
  LiveAtOnce(0, 65);
  // Allocation runs after export placement, whose flag must not be taken for
  // spill tables that already exist.
  cfg->flags |= kCfgExportsPlaced;
  auto r = Allocate();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  EXPECT_EQ(cfg->spillPasses, 64);
  EXPECT_EQ(alloc->passes, 65);
  EXPECT_EQ(compiler->retry.allocatorPressure, 1);
  ASSERT_NE(cfg->spillSlotsFree, nullptr);
  EXPECT_EQ(cfg->spillSlotsFree->bitCount, 8096u);
  EXPECT_EQ(cfg->spillSlotsFree->wordCount, 253u);
  EXPECT_TRUE(cfg->spillSlotsFree->Test(8095));
}

TEST_F(RaAllocDriver, PassesThatMarkNothingRunUntilTheThresholdIsZero) {
  // The first graph counts 64 fixed ranges, so the threshold starts at 64;
  // every range is spilled, so no pass marks one. Each spill pass halves the
  // threshold (64, 32, 16, 8, then 0 since 8 is below 9), and the pass after
  // it fails.
  alloc->CanSpill(compiler);
  LiveAtOnce(0, 65);
  alloc->afterCoalesce = [&](Interference* g, stack<IRInst*>&, stack<IRInst*>&) {
    if (alloc->passes == 1) g->physicalCounts[0] = 64;
    for (int r = 0; r < g->numNodes; ++r) g->GetRange(r)->spilled = true;
  };
  auto r = Allocate();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
  EXPECT_EQ(cfg->spillPasses, 4);
  EXPECT_EQ(alloc->passes, 5);
  EXPECT_EQ(compiler->retry.allocatorPressure, 0);
}

TEST_F(RaAllocDriver, AFirstPassThatMarksNothingWithoutFixedRangesFails) {
  alloc->CanSpill(compiler);
  LiveAtOnce(0, 65);
  alloc->afterCoalesce = [&](Interference* g, stack<IRInst*>&, stack<IRInst*>&) {
    for (int r = 0; r < g->numNodes; ++r) g->GetRange(r)->spilled = true;
  };
  auto r = Allocate();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(cfg->spillPasses, 0);
  EXPECT_EQ(alloc->passes, 1);
}

TEST_F(RaAllocDriver, SpillPassesRestoreTheRegisterSets) {
  // The failed colouring reserved registers 0 .. 63; before the next pass
  // the sets are as they were (register 9 reserved before allocation).
  alloc->CanSpill(compiler);
  cfg->ReservePhysicalRegister(9);
  cfg->MakeRegisterNonAllocatable(9);
  LiveAtOnce(10, 65);
  std::vector<int> freeAtPass;
  alloc->afterCoalesce = [&](Interference*, stack<IRInst*>&, stack<IRInst*>&) {
    int n = 0;
    for (int reg = 0; reg < 64; ++reg) n += cfg->IsRegisterAvailable(reg) ? 1 : 0;
    if (freeAtPass.size() < 3) freeAtPass.push_back(n);
  };
  EXPECT_TRUE(Allocate().jumped);
  EXPECT_EQ(freeAtPass, (std::vector<int>{63, 63, 63}));
  EXPECT_FALSE(cfg->IsRegisterAllocatable(9));
}

// ------------------------------------------ fixed registers between passes

struct RaAllocRefresh : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    Target();
    block = OneBlock();
    // Twelve physical ranges and one virtual register; ranges 3 and 11
    // are fixed at registers 3 and 11, range 10 is a constant load.
    Ranges(12, 1);
    Tables(64);
    Groups(13);
    Bounds();
    for (int r = 0; r < 12; ++r) (*cfg->physicalAssignment)[r] = r;
    low = Fixed(3, O::IrAddFloat);
    high = Fixed(11, O::IrAddFloat);
    load = Fixed(10, O::IrLoadConst);
    graph = NewGraph();
  }
  IRInst* Fixed(int range, O::Op op) {
    IRInst* i = Value(block, op, range);
    i->flags |= kInstFinalRegister;
    return i;
  }
  void Refresh(bool anySpilled, int& threshold) {
    ASSERT_FALSE(Run([&] { cfg->RefreshPreallocatedPhysicals(graph, anySpilled, threshold); }).jumped);
  }
  Block* block = nullptr;
  IRInst* low = nullptr;
  IRInst* high = nullptr;
  IRInst* load = nullptr;
  Interference* graph = nullptr;
};

TEST_F(RaAllocRefresh, ThresholdHalvesDownToZero) {
  int threshold = 64;
  std::vector<int> seen;
  for (int pass = 0; pass < 5; ++pass) {
    // Every fixed value goes back to its register first.
    for (IRInst* i : {low, high, load}) {
      i->operands[0].regNum = i == low ? 3 : i == high ? 11 : 10;
      i->flags |= kInstFinalRegister;
    }
    Refresh(false, threshold);
    seen.push_back(threshold);
  }
  EXPECT_EQ(seen, (std::vector<int>{32, 16, 8, 0, 0}));
}

TEST_F(RaAllocRefresh, RelaxedValuesAtOrAboveTheThresholdTurnVirtual) {
  int threshold = 20;
  Refresh(false, threshold);
  EXPECT_EQ(threshold, 10);
  // Below the threshold: its register.
  EXPECT_EQ(low->operands[0].regNum, 3);
  EXPECT_NE(low->flags & kInstFinalRegister, 0u);
  // A constant load keeps its register.
  EXPECT_EQ(load->operands[0].regNum, 10);
  EXPECT_NE(load->flags & kInstFinalRegister, 0u);
  // At or above it: a fresh range after the ranges in use.
  EXPECT_EQ(high->operands[0].regNum, 13);
  EXPECT_EQ(high->flags & kInstFinalRegister, 0u);
  EXPECT_EQ(compiler->virtualRegCounter, 1);
  EXPECT_EQ(cfg->numRanges, 14);
  EXPECT_EQ(cfg->numVirtualRegs, 2);
  EXPECT_EQ((*cfg->rangeGroup)[13], 0);
  EXPECT_EQ(Physical(13), -1);
  EXPECT_EQ(graph->virtualCounts[0], 1);
}

TEST_F(RaAllocRefresh, WithoutRelaxingEveryValueTakesItsRegister) {
  struct Case {
    const char* name;
    bool anySpilled;
    int threshold;
    int physicalsOfGroup0;
  };
  const Case cases[] = {
      {"SomethingWasMarked", true, 20, 0},
      {"ThresholdAlreadyZero", false, 0, 0},
  };
  for (const Case& k : cases) {
    graph->physicalCounts[0] = k.physicalsOfGroup0;
    int threshold = k.threshold;
    Refresh(k.anySpilled, threshold);
    EXPECT_EQ(threshold, k.threshold) << k.name;
    EXPECT_EQ(high->operands[0].regNum, 11) << k.name;
    EXPECT_NE(high->flags & kInstFinalRegister, 0u) << k.name;
    EXPECT_EQ(cfg->numRanges, 13) << k.name;
  }
  // A full set of fixed temporaries relaxes even when something was marked.
  graph->physicalCounts[0] = 64;
  int threshold = 20;
  Refresh(true, threshold);
  EXPECT_EQ(threshold, 10);
  EXPECT_EQ(high->flags & kInstFinalRegister, 0u);
}

TEST_F(RaAllocRefresh, ANonAllocatableRegisterStaysFixed) {
  cfg->MakeRegisterNonAllocatable(11);
  int threshold = 20;
  Refresh(false, threshold);
  EXPECT_EQ(high->operands[0].regNum, 11);
  EXPECT_NE(high->flags & kInstFinalRegister, 0u);
}

// Slot compaction after a spill pass: the spill buffer's memory indices in
// the entry block are renumbered by first appearance and the buffer shrinks
// to the slots in use. The first pass fails on 65 live values and makes
// three indices of the spill buffer (slots 7, 3, 7); one value then goes, so
// the second pass fits.
struct RaScratchCompaction : RaAllocDriver {};

TEST_F(RaScratchCompaction, ASpillPassLeavesTheSpillSlotsNumberedFromZero) {
  alloc->CanSpill(compiler);
  std::vector<IRInst*> values = LiveAtOnce(0, 65);
  IRInst* lastSink = static_cast<IRInst*>(block->exitInst->Prev());
  std::vector<IRInst*> indices;
  IRInst* other = nullptr;
  alloc->afterCoalesce = [&](Interference*, stack<IRInst*>&, stack<IRInst*>&) {
    if (alloc->passes != 1) return;
    IRInst* m = cfg->GetMemForSpilling();
    const int b = static_cast<int>(m->kindData[kMemInitBuffer]);
    // InitMemIndex puts each new index first: made 7, 3, 7 they read 7, 3, 7.
    for (int slot : {7, 3, 7}) indices.insert(indices.begin(), InitMemIndex(b, slot, cfg, compiler));
    // An index of another buffer keeps its slot.
    other = InitMemIndex(b + 1, 5, cfg, compiler);
    lastSink->Kill(false, compiler);
    values.back()->Kill(false, compiler);
  };
  ASSERT_FALSE(Allocate().jumped);
  EXPECT_EQ(cfg->spillPasses, 1);
  ASSERT_EQ(indices.size(), 3u);
  std::vector<int> slots;
  for (IRInst* i : indices) slots.push_back(MemIndexSlot(i));
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(indices[1]->operands[0].regNum, 1);
  EXPECT_EQ(MemIndexSlot(other), 5);
  ASSERT_NE(cfg->spillMemory, nullptr);
  EXPECT_EQ(static_cast<int>(cfg->spillMemory->kindData[kMemInitDimension]), 2);
  EXPECT_EQ(static_cast<int>(cfg->spillMemory->kindData[kMemInitDimensionCopy]), 2);
  EXPECT_EQ((*cfg->scratchBufferSizes)[cfg->spillMemory->kindData[kMemInitBuffer]], 2);
}

}  // namespace
}  // namespace ratest
