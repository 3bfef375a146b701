// The dependence graph of hand-built blocks: window edges, shared-register
// order, kills, fetches and exports, address loads, latencies and the
// register groups of partial writes.
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// A fixture that gives every test a block b, linked between entry and exit, to fill by hand.
// Graph(b) then builds the dependence graph, after which N(inst) gives an instruction's node, and
// Has(from, to, kind) and Kinds(from, to) query the edges between two instructions. Instructions
// must be in b before Graph runs. Tests that loop over cases make and chain a new b in each pass,
// so a graph never holds instructions of an earlier pass.
struct SchedCoreGraph : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  // Every call writes the same register, kRegSR 0, so two calls in one block conflict even if no
  // value passes between them.
  IRInst* Sr(std::initializer_list<IRInst*> ins) { return Write(b, O::IrMovFloat, O::kRegSR, 0, ins); }
  // The kill compares v with itself, so v is its only input value and the only one that can feed
  // it.
  IRInst* Kill(IRInst* v) {
    IRInst* k = Write(b, O::IrKillGEFloat, O::kRegKN, 0, {v, v});
    return k;
  }
  Block* b = nullptr;
};

TEST_F(SchedCoreGraph, WithoutReorderingEveryNodeFollowsItsPredecessorExceptAfterAnAllocation) {
  compiler->ResetOptFlag(45);
  IRInst* v1 = Value(b);
  IRInst* v2 = Value(b);
  IRInst* alloc = Op(b, O::IrAllocPos, {});
  IRInst* v3 = Value(b);
  IRInst* v4 = Value(b);
  ASSERT_FALSE(Graph(b).jumped);
  EXPECT_EQ(Kinds(v1, v2), std::vector<int>{1});
  EXPECT_EQ(Kinds(v2, alloc), std::vector<int>{1});
  // The allocation ends the run of edges: it still waits for v2, but v3 starts a new run.
  EXPECT_TRUE(Kinds(alloc, v3).empty());
  EXPECT_EQ(Kinds(v3, v4), std::vector<int>{1});
  for (IRInst* i : {v1, v2, alloc, v3, v4}) {
    for (uint32_t k = 0; k < N(i)->predEdges->Count(); ++k) EXPECT_EQ((*N(i)->predEdges)[k]->latency, 1);
  }
  // The same block is graphed again with the flag on. The values are independent of one another,
  // so no ordering edge may remain.
  compiler->SetOptFlag(45);
  ASSERT_FALSE(Graph(b).jumped);
  EXPECT_TRUE(Kinds(v1, v2).empty());
  EXPECT_EQ(OrderingEdges(), 0);
}

TEST_F(SchedCoreGraph, SharedRegisterWritesAndReadsKeepTheirOrder) {
  for (bool secondReadsFirst : {false, true}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* w1 = Sr({Value(b)});
    IRInst* r = Op(b, O::IrAddFloat, {w1});
    // In the second pass w2 also reads w1, so the two writes are linked by a value as well as by
    // the shared register.
    IRInst* w2 = secondReadsFirst ? Sr({Value(b), w1}) : Sr({Value(b)});
    ASSERT_FALSE(Graph(b).jumped);
    EXPECT_TRUE(Has(w1, r, 0) || Has(w1, r, 6)) << secondReadsFirst;
    // The reader must be done with w1's value before w2 overwrites the register.
    EXPECT_TRUE(Has(r, w2, 2)) << secondReadsFirst;
    EXPECT_TRUE(Has(w1, w2, 6)) << secondReadsFirst;
    // The kind 1 edge between the writes appears only if w2 does not read w1; the kind 6 edge is
    // there in both passes.
    EXPECT_EQ(Has(w1, w2, 1), !secondReadsFirst);
  }
}

TEST_F(SchedCoreGraph, FetchesWaitForKillsUnlessTheyFeedOne) {
  for (bool fetchFirst : {false, true}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    // Flag 167 decides which way the edge between the kill and the unrelated fetch points.
    fetchFirst ? compiler->SetOptFlag(167) : compiler->ResetOptFlag(167);
    IRInst* feeding = Fetch(b, 0);
    IRInst* kill = Kill(feeding);
    IRInst* other = Fetch(b, 1);
    IRInst* e1 = Export(O::kRegEC, 0, other);
    // The exit block's export goes to the block under test.
    static_cast<DListNode*>(e1)->Remove();
    // An intrusive list node can be in one list only, so it had to leave the exit block before
    // this append.
    b->Append(*e1);
    ASSERT_FALSE(Graph(b).jumped);
    EXPECT_TRUE(N(feeding)->reachesKill);
    EXPECT_FALSE(N(other)->reachesKill);
    // The kill reads this fetch, so an edge from the kill back to it would close a cycle.
    EXPECT_FALSE(Has(kill, feeding, 2));
    EXPECT_FALSE(Has(feeding, kill, 2));
    EXPECT_EQ(Has(kill, other, 2), !fetchFirst);
    EXPECT_EQ(Has(other, kill, 2), fetchFirst);
    EXPECT_TRUE(Has(kill, e1, 1));
  }
  compiler->ResetOptFlag(167);
}

TEST_F(SchedCoreGraph, ThePositionExportPrecedesALargeEnoughICAllocation) {
  for (int count : {3, 2}) {
    Kind(0);
    b = Main();
    Chain({entry, b, exit});
    IRInst* ic = Op(b, O::IrAllocColor, {});
    SetAllocationCount(ic, count);
    cfg->icAllocInst = ic;
    IRInst* pos = Write(b, O::IrMovFloat, O::kRegEP, 0, {Value(b)});
    pos->flags |= kInstOutputSlot;
    ASSERT_FALSE(Graph(b).jumped);
    // The allocation comes first in the block, so this edge runs against program order. A count of
    // 3 makes it, a count of 2 does not.
    EXPECT_EQ(Has(pos, ic, 2), count == 3) << count;
  }
}

TEST_F(SchedCoreGraph, AnAddressLoadFollowsTheOtherInputsButNeverItself) {
  // Destination and source indexed through one address value.
  IRInst* base = Value(b);
  IRInst* addr = Op(b, O::IrProjection, {base}, SwizzleOrMaskInfo(exptest::kAll), O::kRegAR, 0);
  IRInst* data = Value(b);
  // addr is input 1 and input 3, with data between them, so the walk over the other inputs meets
  // addr itself.
  IRInst* set = Write(b, O::IrMovFloat, O::kRegCBI, 0, {addr, data, addr});
  ASSERT_FALSE(Graph(b).jumped);
  // The address load is held back until data is there, although set is the only instruction that
  // reads data.
  EXPECT_TRUE(Has(data, addr, 5));
  // A node that waits for itself could never become ready.
  EXPECT_FALSE(Has(addr, addr, 5));
  // base feeds the projection: an edge from it would be no cycle, but the
  // projection does not reach it either; it only matters that nothing the
  // projection reaches gets one.
  EXPECT_TRUE(Has(addr, set, 0));
  for (uint32_t k = 0; k < N(addr)->predEdges->Count(); ++k) EXPECT_NE((*N(addr)->predEdges)[k]->from, N(addr));
  // Latency of the address load to its consumer.
  for (uint32_t k = 0; k < N(set)->predEdges->Count(); ++k) {
    const SchedEdge* e = (*N(set)->predEdges)[k];
    if (e->from == N(addr) && e->kind == kDepFlow) {
      EXPECT_EQ(e->latency, 2);
    }
  }
}

TEST_F(SchedCoreGraph, LatencyByKindAndByProducerAndConsumer) {
  // No graph is built here: Latency is asked directly about pairs of instructions, so only the
  // scheduler has to exist.
  Sched();
  IRInst* add = Value(b);
  IRInst* alloc = Op(b, O::IrAllocPos, {});
  IRInst* mix = Op(b, O::IrMix, {add});
  IRInst* proj = Op(b, O::IrProjection, {add});
  IRInst* addrProj = Op(b, O::IrProjection, {add}, SwizzleOrMaskInfo(exptest::kAll), O::kRegAR, 0);
  IRInst* kcProj = Op(b, O::IrProjection, {add}, SwizzleOrMaskInfo(exptest::kAll), O::kRegkc, 0);
  IRInst* user = Op(b, O::IrMulFloat, {add});
  // The pair add, user is asked with every kind listed, so the differences between those rows come
  // from the kind alone. The other flow rows vary the ends: add costs 0 into a plain projection
  // but 1 into an address projection, which in turn costs 2 into its user.
  struct {
    IRInst* producer;
    IRInst* consumer;
    DepType kind;
    int latency;
  } cases[] = {{add, user, kDepOrder, 1},     {add, user, kDepAnti, 0},      {add, user, kDepYield, 0},
               {add, user, kDepProgramOrder, 0}, {add, user, kDepAddress, 0}, {add, user, kDepPartialWrite, 0},
               {addrProj, user, kDepFlow, 2},  {alloc, user, kDepFlow, 0},    {add, mix, kDepFlow, 0},
               {add, proj, kDepFlow, 0},        {add, addrProj, kDepFlow, 1}, {kcProj, user, kDepFlow, 0},
               {proj, user, kDepFlow, 1},       {add, user, kDepFlow, 1}};
  for (const auto& t : cases)
    EXPECT_EQ(s.Latency(t.producer, t.consumer, 0, t.kind), t.latency)
        << t.producer->opInfo->opcode << " -> " << t.consumer->opInfo->opcode << " kind " << t.kind;
}

TEST_F(SchedCoreGraph, PartialWritesReadByOneOperandShareARegisterGroup) {
  // A 1 in a mask marks a channel that is not written: this value writes x only, the next y only.
  IRInst* x = Value(b, Mask(0, 1, 1, 1));
  IRInst* y = Value(b, Mask(1, 0, 1, 1));
  PW(y, x);
  IRInst* user = Op(b, O::IrAddFloat, {y, y});
  IRInst* lone = Value(b, Mask(1, 1, 0, 1));
  IRInst* user2 = Op(b, O::IrAddFloat, {lone});
  // The operand takes x from one write and y from the other, which is what ties them together; 4
  // marks an unused position.
  user->GetOperand(1)->swizzle = Swz(0, 1, 4, 4);
  user2->GetOperand(1)->swizzle = Swz(2, 2, 2, 2);
  ASSERT_FALSE(Graph(b).jumped);
  ASSERT_FALSE(Run([&] { s.GroupLocalPartialWritesInDDG(); }).jumped);
  SchedRegGroup* g = N(x)->pwGroup;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(N(y)->pwGroup, g);
  EXPECT_EQ(g->members, 2);
  EXPECT_EQ(g->channels, RequiredChannels(1, 1, 0, 0));
  EXPECT_EQ(g->channelWritten[0], 1);
  EXPECT_EQ(g->channelWritten[1], 1);
  // No member has issued yet, so the field still holds the largest int.
  EXPECT_EQ(g->firstIssue, 0x7fffffff);
  // Its reader needs z alone, and one write supplies that, so no group is needed.
  EXPECT_EQ(N(lone)->pwGroup, nullptr);
  EXPECT_EQ(N(user)->pwGroup, nullptr);
}

TEST_F(SchedCoreGraph, ReleaseTimeIsTheLatestReaderOfTheChannel) {
  IRInst* v = Value(b);
  IRInst* r1 = Op(b, O::IrAddFloat, {v});
  IRInst* r2 = Op(b, O::IrAddFloat, {v});
  r1->GetOperand(1)->swizzle = Swz(0, 0, 0, 0);
  r2->GetOperand(1)->swizzle = Swz(1, 1, 1, 1);
  ASSERT_FALSE(Graph(b).jumped);
  N(v)->issueCycle = 2;
  N(r1)->issueCycle = 5;
  // An unissued reader does not count, so channel y falls back to the cycle of v itself, 2.
  N(r2)->issueCycle = -1;  // not issued
  EXPECT_EQ(N(v)->GetReleaseTime(0), 5);
  EXPECT_EQ(N(v)->GetReleaseTime(1), 2);
  // Nobody reads z, so it is also free from v's own issue cycle on.
  EXPECT_EQ(N(v)->GetReleaseTime(2), 2);
  N(r2)->issueCycle = 7;
  EXPECT_EQ(N(v)->GetReleaseTime(1), 7);
}

TEST_F(SchedCoreGraph, PinnedInstructionsGetNoNodeAndAFreshRegisterWhenGlobal) {
  IRInst* phi = Op(b, O::IrPhi, {Value(entry)});
  IRInst* local = Op(b, O::IrLoad, {});
  IRInst* global = Op(b, O::IrLoad, {});
  global->flags |= kInstGlobalValue;
  // Read before the graph is built, because building it may renumber destinations.
  const int32_t localReg = local->operands[0].regNum;
  const int before = compiler->virtualRegCounter;
  ASSERT_FALSE(Graph(b).jumped);
  EXPECT_EQ(N(phi), nullptr);
  EXPECT_EQ(N(local), nullptr);
  EXPECT_EQ(local->operands[0].regNum, localReg);
  EXPECT_GT(global->operands[0].regNum, before);
  // All three instructions of the block are pinned, so the node list stays empty.
  EXPECT_EQ(s.nodes->Count(), 0u);
}

}  // namespace
