// The CFG's physical-register sets, and the registers the assembler takes
// after allocation.
#include "tests/backend_regalloc/alloc_fixture.h"

namespace ratest {
namespace {

// Tests of the set in which a 1 bit marks a free physical register. Reserving clears a bit and
// releasing sets it again; whether a register is allocatable is tracked apart from this.
struct RaAllocPhysical : AllocFixture {
  // The availability set's words.
  std::vector<uint32_t> Words() const {
    const bitset* s = cfg->availablePhysicals;
    // Copies the words, so a snapshot taken before a call keeps its contents when the set is
    // changed afterwards.
    return std::vector<uint32_t>(s->Words(), s->Words() + s->wordCount);
  }
  void Take(std::initializer_list<int> registers) {
    // Clears the bits directly instead of reserving, which leaves kCfgPreassigned untouched. A
    // test can then show that the call under test set the flag.
    for (int r : registers) cfg->availablePhysicals->Reset(static_cast<uint64_t>(r));
  }
};

TEST_F(RaAllocPhysical, AFreshCfgHasNothingReserved) {
  EXPECT_EQ(cfg->GetMaxPhysical(), -1);
  EXPECT_EQ(cfg->GetNumPhysicals(), 0);
  for (int r = 0; r < 64; ++r) {
    EXPECT_TRUE(cfg->IsRegisterAvailable(r)) << r;
    EXPECT_TRUE(cfg->IsRegisterAllocatable(r)) << r;
  }
  EXPECT_EQ(cfg->flags & kCfgPreassigned, 0u);
}

TEST_F(RaAllocPhysical, ReservingInEitherOrder) {
  for (bool sevenFirst : {false, true}) {
    NewShader(1);
    cfg->ReservePhysicalRegister(sevenFirst ? 7 : 3);
    cfg->ReservePhysicalRegister(sevenFirst ? 3 : 7);
    // The maximum is the highest reserved number, not the latest: it is 7 even when 3 is reserved
    // last.
    EXPECT_EQ(cfg->GetMaxPhysical(), 7);
    EXPECT_EQ(cfg->GetNumPhysicals(), 2);
    EXPECT_FALSE(cfg->IsRegisterAvailable(7));
    EXPECT_FALSE(cfg->IsRegisterAvailable(3));
    EXPECT_TRUE(cfg->IsRegisterAvailable(4));
    // Reserving leaves the register allocatable.
    EXPECT_TRUE(cfg->IsRegisterAllocatable(7));
    EXPECT_NE(cfg->flags & kCfgPreassigned, 0u);
    cfg->ReleasePhysicalRegister(7);
    // Once 7 is released the maximum drops to the next register still reserved, so the old maximum
    // is not remembered.
    EXPECT_EQ(cfg->GetMaxPhysical(), 3);
  }
}

TEST_F(RaAllocPhysical, ReleasingAFreeRegisterChangesNothing) {
  cfg->ReservePhysicalRegister(5);
  const std::vector<uint32_t> before = Words();
  cfg->ReleasePhysicalRegister(9);
  EXPECT_EQ(Words(), before);
}

TEST_F(RaAllocPhysical, NonAllocatableIsNotReserved) {
  cfg->MakeRegisterNonAllocatable(2);
  EXPECT_FALSE(cfg->IsRegisterAllocatable(2));
  // Taking a register out of allocation does not use it up: it remains available and the reserved
  // count stays 0.
  EXPECT_TRUE(cfg->IsRegisterAvailable(2));
  EXPECT_EQ(cfg->GetNumPhysicals(), 0);
  cfg->MakeRegisterAllocatable(2);
  EXPECT_TRUE(cfg->IsRegisterAllocatable(2));
}

TEST_F(RaAllocPhysical, ReservedRegistersBeyondTheTemporariesAreNotCounted) {
  // The set holds 96 registers; only the target's 64 temporaries count.
  cfg->availablePhysicals = AllSet(96);
  cfg->ReservePhysicalRegister(63);
  cfg->ReservePhysicalRegister(80);
  // The two queries cover different spans. The count stops at the 64 temporaries and sees only 63,
  // while the maximum looks through the whole set and finds 80.
  EXPECT_EQ(cfg->GetNumPhysicals(), 1);
  EXPECT_EQ(cfg->GetMaxPhysical(), 80);
}

TEST_F(RaAllocPhysical, RangeMatchesOneOfFourSources) {
  // The value 2 sits in the last slot, so it matches only if all four entries are compared.
  int sources[4] = {1, 5, 9, 2};
  EXPECT_TRUE(RangeMatchesSrc(5, sources));
  EXPECT_TRUE(RangeMatchesSrc(2, sources));
  EXPECT_FALSE(RangeMatchesSrc(4, sources));
}

// ---------------------------------------------------- after allocation

struct RaAllocAfter : RaAllocPhysical {
  void SetUp() override {
    RaAllocPhysical::SetUp();
    // Gives entries to ranges 0 to 15. A test that hands out range 16 or higher relies on the
    // tables growing.
    Tables(16);
    Bounds();
  }
};

TEST_F(RaAllocAfter, CountsOfAGroup) {
  struct Case {
    const char* name;
    std::vector<int> taken;
    int count;
    // Highest register taken, or -1 for none. It equals the count less one only without holes: {0,
    // 1, 2, 3, 4} gives 5 and 4, but {0, 1, 3} gives 3 and 3.
    int highest;
  };
  const Case cases[] = {
      {"NoneTaken", {}, 0, -1},
      {"PackedFromZero", {0, 1, 2, 3, 4}, 5, 4},
      {"WithAHole", {0, 1, 3}, 3, 3},
      {"LastRegister", {63}, 1, 63},
  };
  for (const Case& k : cases) {
    NewShader(1);
    Bounds();
    for (int r : k.taken) cfg->ReservePhysicalRegister(r);
    EXPECT_EQ(cfg->GetNumTemps(0), k.count) << k.name;
    EXPECT_EQ(cfg->GetMaxTempNumber(0), k.highest) << k.name;
  }
}

TEST_F(RaAllocAfter, AGroupWithoutRegistersCountsNothing) {
  // Zentho's group 1 begins and ends at 64.
  ASSERT_EQ(cfg->groupStart[1], 64);
  ASSERT_EQ(cfg->groupEnd[1], 64);
  // Register 0 belongs to group 0. Taking it shows that an empty group does not pick up its
  // neighbour's registers.
  cfg->ReservePhysicalRegister(0);
  EXPECT_EQ(cfg->GetNumTemps(1), 0);
  EXPECT_EQ(cfg->GetMaxTempNumber(1), -1);
}

TEST_F(RaAllocAfter, ANewRangeTakesTheRegisterAfterTheTakenOnes) {
  // The new register is the group's start plus the number taken, 0 + 5 = 5. The range number is
  // independent of it and comes from nextFreeRange.
  Take({0, 1, 2, 3, 4});
  cfg->nextFreeRange = 7;
  int r = -1;
  ASSERT_FALSE(Run([&] { r = cfg->GetNewRangeAndAllocate(0); }).jumped);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(Physical(7), 5);
  EXPECT_EQ((*cfg->rangeGroup)[7], 0);
  EXPECT_FALSE(cfg->IsRegisterAvailable(5));
  EXPECT_NE(cfg->flags & kCfgPreassigned, 0u);
  EXPECT_EQ(cfg->nextFreeRange, 8);
}

TEST_F(RaAllocAfter, ConsecutiveRangesFromNextFreeRange) {
  // 15 is the last entry of the tables, so the first range still fits and the second, 16, does
  // not.
  cfg->nextFreeRange = 15;
  std::vector<int> ranges;
  ASSERT_FALSE(Run([&] {
                 for (int k = 0; k < 3; ++k) ranges.push_back(cfg->GetNewRangeAndAllocate(0));
               }).jumped);
  EXPECT_EQ(ranges, (std::vector<int>{15, 16, 17}));
  // The tables grew to hold them; registers 0, 1, 2 in turn.
  EXPECT_EQ(Physical(15), 0);
  EXPECT_EQ(Physical(16), 1);
  EXPECT_EQ(Physical(17), 2);
}

TEST_F(RaAllocAfter, NoUsableRegisterEndsWithThree) {
  struct Case {
    const char* name;
    std::vector<int> taken;
    int group;
  };
  std::vector<int> all;
  for (int r = 0; r < 64; ++r) all.push_back(r);
  const Case cases[] = {
      // Three taken: register 3 is next, and it is taken.
      {"HoleBelowTheTakenOnes", {0, 1, 3}, 0},
      // Register 64 lies past the group and past the set.
      {"FullGroup", all, 0},
      // Group 1 is empty: 0 + 32 would be a register of group 0.
      {"EmptyGroup", {}, 1},
  };
  for (const Case& k : cases) {
    NewShader(1);
    Tables(16);
    Bounds();
    for (int r : k.taken) cfg->ReservePhysicalRegister(r);
    // A failed call must leave no trace: neither the set nor nextFreeRange may change, so both are
    // compared after the jump.
    const std::vector<uint32_t> before = Words();
    cfg->nextFreeRange = 4;
    auto res = Run([&] { cfg->GetNewRangeAndAllocate(k.group); });
    EXPECT_TRUE(res.jumped) << k.name;
    EXPECT_EQ(res.code, kResultRegisterAllocation) << k.name;
    EXPECT_EQ(Words(), before) << k.name;
    EXPECT_EQ(cfg->nextFreeRange, 4) << k.name;
  }
}

TEST_F(RaAllocAfter, GroupOneCountsFromThirtyTwo) {
  // A target whose alternate temporaries start at 32.
  Target()->TwoGroups(32, 8, 0, 32);
  NewShader(1);
  Tables(16);
  Bounds();
  ASSERT_EQ(cfg->groupStart[1], 32);
  // Counting is relative to the group: two registers taken from 32 on give 32 + 2 = 34.
  Take({32, 33});
  cfg->nextFreeRange = 3;
  int r = -1;
  ASSERT_FALSE(Run([&] { r = cfg->GetNewRangeAndAllocate(1); }).jumped);
  EXPECT_EQ(Physical(r), 34);
  EXPECT_EQ((*cfg->rangeGroup)[r], 1);
  EXPECT_FALSE(cfg->IsRegisterAvailable(34));
}

TEST_F(RaAllocAfter, OtherNewRanges) {
  // The three counters start at different values, so each result shows which one it was drawn
  // from: 9 from nextFreeRange, 5 from numRanges.
  cfg->nextFreeRange = 9;
  cfg->numRanges = 5;
  cfg->numVirtualRegs = 3;
  int fixed = -1;
  int fresh = -1;
  ASSERT_FALSE(Run([&] {
                 fixed = cfg->GetNewRangeForPhysical(12);
                 fresh = cfg->GetNewRange();
                 cfg->AllocatePackedTempregs();
               }).jumped);
  // A given register is bound but not taken.
  EXPECT_EQ(fixed, 9);
  EXPECT_EQ(Physical(9), 12);
  // Unlike GetNewRangeAndAllocate, binding a range to a given register does not clear its bit.
  EXPECT_TRUE(cfg->IsRegisterAvailable(12));
  // A virtual range continues the range count.
  EXPECT_EQ(fresh, 5);
  EXPECT_EQ(cfg->numRanges, 6);
  EXPECT_EQ(cfg->numVirtualRegs, 4);
  ASSERT_NE(cfg->packedRegisterMap, nullptr);
  // The packed map starts as the identity over the whole table capacity, not just over the ranges
  // in use.
  for (int i = 0; i < cfg->rangeCapacity; ++i) EXPECT_EQ((*cfg->packedRegisterMap)[i], i);
}

}  // namespace
}  // namespace ratest
