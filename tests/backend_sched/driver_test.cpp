// The scheduler's driver: which blocks are scheduled, the hand-over of the
// entry and exit blocks' instructions, and the registers reserved after
// scheduling.
#include <vector>

#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Runs ScheduleInstructions over small hand-built graphs with the block scheduler swapped for
// RecordBlock, so that the driver's own work shows. RecordBlock logs the blocks it is given and
// plants high-water marks in the scheduler, which the driver turns into reserved registers; the
// tests read these back as cleared bits of availablePhysicals. Hook and tests share two globals,
// which SetUp clears before it installs the hook.
std::vector<Block*> g_scheduled;
struct Highs {
  int temp = -1, alt = -1, second = -1, clause = -1;
} g_highs;

// A mark is the highest register number taken, or -1 for none. Note the mapping: alt lands in
// clauseTempHighWater, second in releaseHighWater and clause in altReleaseHighWater.
void RecordBlock(Scheduler* s, Block* b) {
  g_scheduled.push_back(b);
  s->tempHighWater = g_highs.temp;
  s->clauseTempHighWater = g_highs.alt;
  s->releaseHighWater = g_highs.second;
  s->altReleaseHighWater = g_highs.clause;
}

// A target with alternate, clause and previous-value registers.
struct WideTarget : Zentho {
  WideTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    schedModel = real->schedModel;
    threadModel = real->threadModel;
  }
  // These limits fix the register layout: with alternates starting at 64, four of them put the
  // clause temporaries at 64 + 4 = 68, and two of those put the previous values at 68 + 2 = 70.
  int GetAltTempLimit(Compiler*) const override { return 4; }
  int GetClauseTempLimit(Compiler*) const override { return 2; }
  int GetPrevValueLimit(Compiler*) const override { return 2; }
};

struct SchedCoreDriver : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    g_scheduled.clear();
    g_highs = Highs{};
    hooks = DefaultSchedPassHooks();
    hooks.scheduleBlock = &RecordBlock;
    SetSchedPassHooks(&hooks);
  }
  void TearDown() override {
    // The WideTarget lives inside this fixture, so the compiler must get its own target back
    // before the base class tears down.
    if (real != nullptr) compiler->target = real;
    SchedFixture::TearDown();
  }
  vxtest::JumpResult Schedule() { return Run([&] { cfg->ScheduleInstructions(); }); }
  // Returns the registers below n whose available bit is clear, which are the ones already
  // reserved.
  std::vector<int> FreeBits(int n) {
    std::vector<int> taken;
    for (int r = 0; r < n; ++r)
      if (!cfg->availablePhysicals->Test(static_cast<uint64_t>(r))) taken.push_back(r);
    return taken;
  }
  SchedPassHooks hooks;
  HwLimits* real = nullptr;
  alignas(WideTarget) unsigned char wideStorage[sizeof(WideTarget)] = {};
};

TEST_F(SchedCoreDriver, OnlyBlocksWithInstructionsAreScheduledAndStamped) {
  Block* empty = Main();
  Block* full = Main();
  Chain({entry, empty, full, exit});
  IRInst* v = Value(full);
  ASSERT_FALSE(Schedule().jumped);
  // The entry's literals moved into the empty block, which now holds code.
  EXPECT_EQ(cfg->firstInstBlock, empty);
  EXPECT_EQ(g_scheduled, (std::vector<Block*>{empty, full}));
  EXPECT_EQ(full->visitMark, static_cast<int32_t>(cfg->visitStamp));
  EXPECT_NE(exit->visitMark, static_cast<int32_t>(cfg->visitStamp));
  EXPECT_EQ(v->block, full);
}

TEST_F(SchedCoreDriver, TheEntryHandsItsInstructionsOnlyToABlockRunOnceAfterIt) {
  struct Case {
    const char* name;
    int shape;  // 0 straight, 1 entry -> exit, 2 entry -> loop header
    bool moves;
  } cases[] = {{"straight", 0, true}, {"to the exit", 1, false}, {"to a loop header", 2, false}};
  for (const Case& t : cases) {
    Kind(1);
    Block* next = nullptr;
    if (t.shape == 0) {
      next = Main();
      Chain({entry, next, exit});
    } else if (t.shape == 1) {
      Edge(entry, exit);
    } else {
      next = Main();
      Block* body = Main();
      Chain({entry, next, body, exit});
      // The back edge makes next run again on each turn of the loop, and instructions handed over
      // by the entry would be repeated with it.
      Edge(body, next);
    }
    IRInst* l1 = Lit(1.0f);
    IRInst* l2 = Lit(2.0f);
    IRInst* phi = next != nullptr ? Op(next, O::IrPhi, {l1}) : nullptr;
    IRInst* tail = next != nullptr ? Op(next, O::IrAddFloat, {l2}) : nullptr;
    entry->lastLoad = l2;
    ASSERT_FALSE(Schedule().jumped) << t.name;
    if (t.moves) {
      // The phi stays at the head of the block and the literals go right after it, ahead of tail,
      // which reads l2.
      EXPECT_EQ(Insts(next), (std::vector<IRInst*>{phi, l1, l2, tail})) << t.name;
      EXPECT_EQ(l1->block, next);
      // l2 has left the entry, so lastLoad must fall back to an instruction that is still there.
      EXPECT_EQ(entry->lastLoad, entry->entryInst);
      EXPECT_EQ(cfg->firstInstBlock, next);
    } else {
      EXPECT_EQ(Insts(entry), (std::vector<IRInst*>{l1, l2})) << t.name;
      EXPECT_EQ(cfg->firstInstBlock, nullptr) << t.name;
    }
  }
}

TEST_F(SchedCoreDriver, TheExitHandsItsInstructionsButFencesToItsOnlyPredecessor) {
  Block* last = Main();
  Chain({entry, last, exit});
  IRInst* v = Value(last);
  IRInst* e = Export(O::kRegEC, 0, v);
  IRInst* fence = New(O::IrFence);
  exit->Append(*fence);
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(Insts(last).back(), e);
  EXPECT_EQ(e->block, last);
  EXPECT_EQ(Insts(exit), std::vector<IRInst*>{fence});
  // With two predecessors the exit keeps its instructions.
  Kind(1);
  Block* p1 = Main();
  Block* p2 = Main();
  Chain({entry, p1, exit});
  Edge(entry, p2);
  Edge(p2, exit);
  IRInst* e2 = Export(O::kRegEC, 0, Value(p1));
  ASSERT_FALSE(Schedule().jumped);
  // Moved into p1, the export would be lost on the path through p2.
  EXPECT_EQ(e2->block, exit);
}

TEST_F(SchedCoreDriver, RegistersTakenWhileSchedulingAreReserved) {
  Block* b = Main();
  Chain({entry, b, exit});
  Value(b);
  // The mark is a register number, not a count: 5 reserves the six registers 0 to 5.
  g_highs.temp = 5;
  cfg->flags |= kCfgAlphaResourcesMarked;
  ASSERT_FALSE(Schedule().jumped);
  EXPECT_EQ(FreeBits(64), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);
  EXPECT_FALSE(cfg->flags & kCfgAlphaResourcesMarked);
  // Without local allocation (flag 46) nothing is taken.
  Kind(1);
  b = Main();
  Chain({entry, b, exit});
  Value(b);
  // g_highs.temp is still 5, so the empty list below comes from the flag and not from a missing
  // mark.
  compiler->ResetOptFlag(46);
  ASSERT_FALSE(Schedule().jumped);
  compiler->SetOptFlag(46);
  EXPECT_TRUE(FreeBits(64).empty());
  EXPECT_FALSE(cfg->flags & kCfgPreassigned);
}

TEST_F(SchedCoreDriver, AlternateClauseAndPreviousValueRegistersAreReservedToo) {
  real = compiler->target;
  compiler->target = new (wideStorage) WideTarget(compiler, real);
  Kind(1);
  cfg->availablePhysicals = AllSet(128);
  Block* b = Main();
  Chain({entry, b, exit});
  Value(b);
  // The marks 3, 1 and 0 reserve 0 to 3, 64 to 65 and 68, while both previous-value registers are
  // reserved without a mark.
  g_highs = Highs{5, 1, 3, 0};
  ASSERT_FALSE(Schedule().jumped);
  // Temporaries up to the second maximum, alternates from 64, clause
  // temporaries from 68, previous values from 70.
  EXPECT_EQ(FreeBits(128), (std::vector<int>{0, 1, 2, 3, 64, 65, 68, 70, 71}));
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);
}

}  // namespace
