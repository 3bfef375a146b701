// Spill costs, the spill choice and colouring, on graphs built by hand.
#include <algorithm>

#include "tests/backend_regalloc/alloc_fixture.h"

namespace ratest {
namespace {

struct RaAllocColor : AllocFixture {
  void SetUp() override {
    AllocFixture::SetUp();
    Target();
  }
  // A graph of p physical and v virtual ranges, every range in group 0,
  // with the group bounds of the target.
  Interference* Graph(int p, int v) {
    NewShader(1);
    Ranges(p, v);
    Tables(p + v + 8);
    Groups(p + v);
    Bounds();
    return NewGraph();
  }
  // Every pair of ranges first .. last interferes.
  static void Clique(Interference* g, int first, int last) {
    for (int a = first; a <= last; ++a)
      for (int b = a + 1; b <= last; ++b) g->AddEdge(a, b);
  }
  bool Color(Interference* g, bool spill = false) {
    bool more = false;
    auto r = Run([&] { more = g->ColorGraph(spill); });
    EXPECT_FALSE(r.jumped) << r.code;
    return more;
  }
  std::vector<int> Colours(int first, int last) {
    std::vector<int> out;
    for (int r = first; r <= last; ++r) out.push_back(Physical(r));
    return out;
  }
};

// ------------------------------------------------------------ spill costs

struct RaAllocSpillCost : RaAllocColor {
  // Range 0 defined in a block of level 4 and read twice in a block of
  // level 6; ranges 1 to 3 are its neighbours.
  Interference* Build(void (*modify)(RaAllocSpillCost& t, IRInst* def, Interference* g)) {
    NewShader(1);
    Block* a = AddBlock();
    Block* b = AddBlock();
    Edge(entry, a);
    Edge(a, b);
    Edge(b, exit);
    a->execFrequency = 4;
    b->execFrequency = 6;
    Ranges(0, 4);
    Tables(16);
    Groups(4);
    IRInst* def = Value(a, O::IrAddFloat, 0);
    for (int k = 0; k < 2; ++k) {
      IRInst* use = Value(b, O::IrAddFloat, 0);
      use->flags |= kInstOutputSlot;
      Read(use, 1, def, "xyzw");
    }
    Interference* g = NewGraph();
    for (int n = 1; n <= 3; ++n) g->AddEdge(0, n);
    if (modify != nullptr) modify(*this, def, g);
    EXPECT_FALSE(Run([&] { g->EstimateSpillCosts(compiler); }).jumped);
    return g;
  }
};

TEST_F(RaAllocSpillCost, DefinitionsAndUsesByFrequency) {
  struct Case {
    const char* name;
    void (*modify)(RaAllocSpillCost& t, IRInst* def, Interference* g);
    int cost;
    bool rematerializable;
  };
  const Case cases[] = {
      // (4 * 128 + 6 + 6) / 3.
      {"WeighedAndDividedByTheNeighbours", nullptr, 174, false},
      // Never-spill, whatever the uses add; the division by the neighbours
      // applies to it too: 2,147,483,647 / 3.
      {"FixedRegisterNeverSpills", [](RaAllocSpillCost&, IRInst* def, Interference*) {
         def->flags |= kInstFinalRegister;
       }, 715827882, false},
      {"FixedRegisterWithOneNeighbour", [](RaAllocSpillCost&, IRInst* def, Interference* g) {
         def->flags |= kInstFinalRegister;
         g->GetRange(0)->numNeighbors = 1;
       }, INT32_MAX, false},
      // A constant load keeps its fixed register and its cost.
      {"FixedConstantLoadIsCosted", [](RaAllocSpillCost& t, IRInst* def, Interference*) {
         def->flags |= kInstFinalRegister;
         def->opInfo = t.compiler->Lookup(O::IrLoadConst);
       }, 174, false},
      // (6 + 6) / 3: no definition cost.
      {"RematerialisationMark", [](RaAllocSpillCost&, IRInst* def, Interference*) { def->flags2 |= kInst2RematMark; },
       4, true},
      {"SpilledRangeNeverSpillsAgain", [](RaAllocSpillCost&, IRInst*, Interference* g) {
         g->GetRange(0)->spilled = true;
         g->GetRange(0)->numNeighbors = 1;
       }, INT32_MAX, false},
      // One neighbour: the sum is not divided.
      {"FewerThanTwoNeighbours", [](RaAllocSpillCost&, IRInst*, Interference* g) {
         g->GetRange(0)->numNeighbors = 1;
       }, 524, false},
  };
  for (const Case& k : cases) {
    Interference* g = Build(k.modify);
    EXPECT_EQ(g->GetRange(0)->spillCost, k.cost) << k.name;
    EXPECT_EQ(g->GetRange(0)->rematerializable, k.rematerializable) << k.name;
  }
}

TEST_F(RaAllocColor, LeastExpensiveToSpill) {
  Interference* g = Graph(0, 4);
  auto set = [&](int r, int cost, int degree) {
    g->GetRange(r)->spillCost = cost;
    g->GetRange(r)->degree = degree;
  };
  Set<int>* s = Set<int>::Create(compiler->arenas[Compiler::kScratchArena]);
  EXPECT_EQ(g->LeastExpensiveToSpill(s), -1);
  // Both ratios are 2: the earlier wins.
  set(0, 10, 5);
  set(1, 4, 2);
  s->Push(0);
  s->Push(1);
  EXPECT_EQ(g->LeastExpensiveToSpill(s), 0);
  // A strictly smaller ratio later wins.
  set(2, 1, 1);
  s->Push(2);
  EXPECT_EQ(g->LeastExpensiveToSpill(s), 2);
  // A degree-0 candidate is taken as soon as it is reached.
  set(3, 1000, 0);
  Set<int>* t = Set<int>::Create(compiler->arenas[Compiler::kScratchArena]);
  for (int r : {0, 3, 2}) t->Push(r);
  EXPECT_EQ(g->LeastExpensiveToSpill(t), 3);
}

// -------------------------------------------------------------- colouring

TEST_F(RaAllocColor, RangesOfDegreeZeroAllTakeColourZero) {
  Interference* g = Graph(0, 3);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Colours(0, 2), (std::vector<int>{0, 0, 0}));
  EXPECT_FALSE(cfg->IsRegisterAvailable(0));
  EXPECT_TRUE(cfg->IsRegisterAvailable(1));
  EXPECT_EQ(cfg->allocPhase, 6);
  EXPECT_EQ(cfg->nextFreeRange, 3);
}

TEST_F(RaAllocColor, DegreeZeroRangesAreColouredLastClassifiedFirst) {
  // Physical range 0 holds register 5; range 1 prefers it, range 2 prefers
  // range 1. Range 2, classified last, is coloured first, before range 1
  // has a colour to follow: it takes 0 by first fit.
  Interference* g = Graph(1, 2);
  (*cfg->physicalAssignment)[0] = 5;
  g->AddPreference(1, 0);
  g->AddPreference(2, 1);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(1), 5);
  EXPECT_EQ(Physical(2), 0);
}

TEST_F(RaAllocColor, CliqueRaisesTheColourCount) {
  Interference* g = Graph(0, 3);
  Clique(g, 0, 2);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Colours(0, 2), (std::vector<int>{0, 1, 2}));
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(cfg->IsRegisterAvailable(r));
}

TEST_F(RaAllocColor, PreferredPartnersColourWins) {
  // Physical range 0 holds register 5; virtual range 1 prefers it and
  // range 2 interferes with 1 only.
  Interference* g = Graph(1, 2);
  (*cfg->physicalAssignment)[0] = 5;
  g->AddEdge(1, 2);
  g->AddPreference(1, 0);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(1), 5);
  EXPECT_EQ(Physical(2), 0);
  EXPECT_EQ(Physical(0), 5);
}

TEST_F(RaAllocColor, AForbiddenPreferenceFallsBackToFirstFit) {
  // Range 1 prefers range 0's register 5 but interferes with it.
  Interference* g = Graph(1, 1);
  (*cfg->physicalAssignment)[0] = 5;
  g->AddEdge(0, 1);
  g->AddPreference(1, 0);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(1), 0);
}

TEST_F(RaAllocColor, AggregateTakesConsecutiveColours) {
  // Physical ranges 0 and 1 hold registers 0 and 2; the aggregate base 2
  // (with members 3 and 4) interferes with both.
  Interference* g = Graph(2, 3);
  (*cfg->physicalAssignment)[0] = 0;
  (*cfg->physicalAssignment)[1] = 2;
  g->AddEdge(2, 0);
  g->AddEdge(2, 1);
  g->GetRange(2)->regCount = 3;
  for (int m : {3, 4}) {
    g->GetRange(m)->regCount = 0;
    g->GetRange(m)->aggregateBase = 2;
  }
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Colours(2, 4), (std::vector<int>{3, 4, 5}));
  for (int r : {3, 4, 5}) EXPECT_FALSE(cfg->IsRegisterAvailable(r)) << r;
}

TEST_F(RaAllocColor, NonAllocatableRegistersAreNeverGivenOut) {
  // Registers 0 and 2 may not be handed out; physical range 0 holds
  // register 0 and virtual range 3 prefers it. Ranges 1 to 3 interfere.
  Interference* g = Graph(1, 3);
  (*cfg->physicalAssignment)[0] = 0;
  cfg->MakeRegisterNonAllocatable(0);
  cfg->MakeRegisterNonAllocatable(2);
  Clique(g, 1, 3);
  g->AddPreference(3, 0);
  EXPECT_FALSE(Color(g));
  std::vector<int> colours = Colours(1, 3);
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(colours, (std::vector<int>{1, 3, 4}));
}

TEST_F(RaAllocColor, CoalescedRangesTakeTheirRootsRegister) {
  Interference* g = Graph(0, 4);
  g->AddEdge(0, 1);
  g->parent[3] = 1;
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(3), Physical(1));
  EXPECT_NE(Physical(1), Physical(0));
}

TEST_F(RaAllocColor, SixtyFiveRangeCliqueOnZenthoEndsWithThree) {
  Interference* g = Graph(0, 65);
  Clique(g, 0, 64);
  auto r = Run([&] { g->ColorGraph(false); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultRegisterAllocation);
}

TEST_F(RaAllocColor, SixtyFiveRangeCliqueWithSpillingMarksTheLastRange) {
  alloc->CanSpill(compiler);
  Interference* g = Graph(0, 65);
  Clique(g, 0, 64);
  EXPECT_TRUE(Color(g));
  // The clique's ranges are coloured in number order: 0 .. 63 take the 64
  // registers and range 64 finds none.
  for (int r = 0; r < 64; ++r) EXPECT_EQ(Physical(r), r);
  EXPECT_EQ(Physical(64), -1);
  std::vector<int> marked;
  for (int r = 0; r < 65; ++r)
    if (g->markedNodes->Test(static_cast<uint64_t>(r))) marked.push_back(r);
  EXPECT_EQ(marked, std::vector<int>{64});
}

TEST_F(RaAllocColor, ASpilledRangeWithoutRematerialisationIsNotMarked) {
  alloc->CanSpill(compiler);
  Interference* g = Graph(0, 65);
  Clique(g, 0, 64);
  g->GetRange(64)->spilled = true;
  EXPECT_TRUE(Color(g));
  for (int r = 0; r < 65; ++r) EXPECT_FALSE(g->markedNodes->Test(static_cast<uint64_t>(r))) << r;
}

TEST_F(RaAllocColor, SpillPassColoursTheCheapestRangeLast) {
  // A 3-clique with room for two colours (a limit of 2): the cheapest
  // range is the one left without a colour.
  alloc->CanSpill(compiler);
  alloc->tempLimit = 2;
  Interference* g = Graph(0, 3);
  Clique(g, 0, 2);
  const int costs[3] = {90, 30, 60};
  for (int r = 0; r < 3; ++r) g->GetRange(r)->spillCost = costs[r];
  EXPECT_TRUE(Color(g, true));
  EXPECT_TRUE(g->markedNodes->Test(1));
  EXPECT_EQ(Physical(1), -1);
  EXPECT_NE(Physical(0), Physical(2));
}

TEST_F(RaAllocColor, SecondGroupColoursAreGroupRelative) {
  // Group 0: registers 0 .. 7; group 1: registers 8 .. 11, encoded from 8.
  // Physical range 0 holds register 9 in group 1; virtual ranges 1 and 2 of
  // group 1 interfere with it and with each other.
  alloc->TwoGroups(8, 4, 0, 8);
  Interference* g = Graph(1, 2);
  Groups(3, 1);
  (*cfg->physicalAssignment)[0] = 9;
  Clique(g, 0, 2);
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(0), 9);
  EXPECT_EQ(Physical(1), 8);
  EXPECT_EQ(Physical(2), 10);
  EXPECT_FALSE(cfg->IsRegisterAvailable(8));
  EXPECT_FALSE(cfg->IsRegisterAvailable(10));
  EXPECT_TRUE(cfg->IsRegisterAvailable(0));
}

TEST_F(RaAllocColor, EncodingOffsetsAreApartFromTheRegisterSets) {
  // Group 1 starts at register 8 but is encoded from 100.
  alloc->TwoGroups(8, 4, 0, 100);
  Interference* g = Graph(0, 2);
  (*cfg->rangeGroup)[1] = 1;
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(0), 0);
  EXPECT_EQ(Physical(1), 100);
  EXPECT_FALSE(cfg->IsRegisterAvailable(8));
  EXPECT_FALSE(cfg->IsRegisterAvailable(0));
}

TEST_F(RaAllocColor, RangesOutsideEveryGroupKeepNoRegister) {
  Interference* g = Graph(0, 2);
  (*cfg->rangeGroup)[1] = -1;
  EXPECT_FALSE(Color(g));
  EXPECT_EQ(Physical(0), 0);
  EXPECT_EQ(Physical(1), -1);
}

}  // namespace
}  // namespace ratest
