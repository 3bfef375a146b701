// The LDS queue: two reads issued in one cycle sharing one entry, the queue
// drained before a yield in entry order with groups closed where readers
// would collide, and the readers' issue cycles.
#include <algorithm>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct LdsModel : ResourceModel {
  explicit LdsModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
  bool CheckLDSReadMerging(SchedNode*, SchedNode*) override { return merge; }
  int GetCoissueType(const IRInst*) override { return 1; }
  bool AtAluClauseBoundary() override { return boundary; }
  bool merge = true;
  bool boundary = false;
};

struct SchedCacheLds : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    // The fixture builds the compiler after the model.
    model.compiler = compiler;
    b = Main();
    Chain({entry, b, exit});
  }
  // An LDS read and its queue value (an LDS_Q projection).
  IRInst* Read() {
    IRInst* r = Op(b, O::IrLDSRead, {Lit()}, Mask(0, 1, 1, 1));
    return r;
  }
  IRInst* QueueValue(IRInst* read) { return Op(b, O::IrProjection, {read}, Mask(0, 1, 1, 1), O::kRegLDS_Q, 0); }
  IRInst* Reader(IRInst* q, SwizzleOrMaskInfo mask) {
    IRInst* u = Op(b, O::IrMovFloat, {q}, mask);
    u->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 0, 4, 0);
    return u;
  }
  void Start() {
    ASSERT_FALSE(Begin(b, &model, 9).jumped);
  }
  Block* b = nullptr;
  LdsModel model{nullptr};
};

TEST_F(SchedCacheLds, ASecondReadOfTheCycleTravelsAsChannelYOfTheFirst) {
  struct Case {
    const char* name;
    bool merge;
    bool sameCycle;
    bool merged;
  } cases[] = {{"merged", true, true, true}, {"model refuses", false, true, false}, {"first issued earlier", true, false, false}};
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* first = Read();
    IRInst* second = Read();
    IRInst* user = Op(b, O::IrAddFloat, {Lit(), second});
    user->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 4, 0, 0);
    Start();
    model.merge = t.merge;
    N(first)->issueCycle = t.sameCycle ? 9 : 8;
    s.ldsList.Append(*N(first));
    bool ok = !t.merged;
    ASSERT_FALSE(Run([&] { ok = s.CoupleLDSRead(N(second)); }).jumped) << t.name;
    EXPECT_EQ(ok, t.merged) << t.name;
    if (!t.merged) {
      EXPECT_EQ(user->GetParm(2), second) << t.name;
      N(first)->Remove();
      continue;
    }
    EXPECT_EQ(N(second)->issueCycle, 9) << t.name;
    EXPECT_EQ(user->GetParm(2), first) << t.name;
    EXPECT_EQ(user->GetOperand(2)->swizzle, SwizzleOrMaskInfo(1, 4, 1, 1)) << t.name;
    EXPECT_EQ(N(second)->succEdges->Count(), 0u) << t.name;
    EXPECT_EQ(N(second)->channelUses[0], 0) << t.name;
    EXPECT_EQ(N(first)->channelUses[1], 1) << t.name;
    bool moved = false;
    for (uint32_t k = 0; k < N(first)->succEdges->Count(); ++k) {
      const SchedEdge* e = (*N(first)->succEdges)[k];
      if (e->to != N(user)) continue;
      moved = true;
      EXPECT_EQ(e->channels, RequiredChannels(0, 1, 0, 0)) << t.name;
    }
    EXPECT_TRUE(moved) << t.name;
    N(first)->Remove();
  }
}

TEST_F(SchedCacheLds, TheFlushDrainsTheOldestEntryFirstAndClosesGroupsWhereReadersCollide) {
  struct Case {
    const char* name;
    bool zentho;  // two ALU slots; otherwise five
    std::vector<std::vector<int>> groups;  // reader indices per appended group
  } cases[] = {
      // Five slots: the second x writer starts a new group.
      {"five slots", false, {{0, 1, 2}, {3}, {4}}},
      // Two slots: the third reader finds no slot left, so the group closes
      // before it instead of losing an occupant.
      {"two slots", true, {{0, 1}, {2, 3}, {4}}},
  };
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* r1 = Read();
    IRInst* r2 = Read();
    IRInst* q1 = QueueValue(r1);
    IRInst* q2 = QueueValue(r2);
    // Entry 1: readers writing x, y, z and x again; entry 2: one reader.
    std::vector<IRInst*> u = {Reader(q1, Mask(0, 1, 1, 1)), Reader(q1, Mask(1, 0, 1, 1)),
                              Reader(q1, Mask(1, 1, 0, 1)), Reader(q1, Mask(0, 1, 1, 1)),
                              Reader(q2, Mask(0, 1, 1, 1))};
    Start();
    if (t.zentho) s.resourceModel = compiler->GetTargetSchedModel();
    for (IRInst* i : u) {
      static_cast<DListNode*>(i)->Remove();
      N(i)->coissueType = 1;
    }
    compiler->ResetOptFlag(46);
    N(q1)->issueCycle = 2;
    N(q2)->issueCycle = 7;
    s.ldsList.Append(*N(q1));
    s.ldsList.Append(*N(q2));
    const vxtest::JumpResult r = Run([&] { s.FlushLDSQueue(); });
    compiler->SetOptFlag(46);
    ASSERT_FALSE(r.jumped) << t.name;
    EXPECT_TRUE(s.ldsList.IsEmpty()) << t.name;
    // The appended groups, in block order: a group ends at an instruction
    // without the grouped flag.
    std::vector<std::vector<int>> groups(1);
    for (DListNode* n = b->entryInst->Next(); n != nullptr && n != b->exitInst; n = n->Next()) {
      IRInst* i = static_cast<IRInst*>(n);
      const auto at = std::find(u.begin(), u.end(), i);
      if (at == u.end()) continue;
      groups.back().push_back(static_cast<int>(at - u.begin()));
      if ((i->flags & kInstGrouped) == 0) groups.emplace_back();
    }
    groups.pop_back();
    for (auto& g : groups) std::sort(g.begin(), g.end());
    EXPECT_EQ(groups, t.groups) << t.name;
    // At most five cycles after the entry, before the current cycle.
    EXPECT_EQ(N(u[0])->issueCycle, 7) << t.name;
    EXPECT_EQ(N(u[4])->issueCycle, 8) << t.name;
  }
}

TEST_F(SchedCacheLds, AQueueReaderWhoseRegisterIsStillReadGetsARenamingMoveFirst) {
  IRInst* r = Read();
  IRInst* q = QueueValue(r);
  IRInst* u = Reader(q, Mask(0, 1, 1, 1));
  Start();
  static_cast<DListNode*>(u)->Remove();
  N(q)->issueCycle = 6;
  s.ldsList.Append(*N(q));
  // The reader cannot write its register now: its node's partial-write
  // availability answers no through a service table of the test.
  static bool moved;
  moved = false;
  SchedServicePasses table = DefaultSchedServicePasses();
  table.partialWriteDstAvailable = [](Scheduler*, SchedNode*) { return false; };
  table.insertPartialWriteMove = [](Scheduler*, SchedNode*) { moved = true; };
  SetSchedServicePasses(&table);
  ASSERT_FALSE(Run([&] { s.FlushLDSQueue(); }).jumped);
  SetSchedServicePasses(nullptr);
  EXPECT_TRUE(moved);
  EXPECT_EQ(N(u)->issueCycle, 8);
}

TEST_F(SchedCacheLds, SevenQueuedEntriesHoldBackLdsOperationsAndOnlyTheOldestEntrysReaderIsReady) {
  std::vector<IRInst*> q;
  for (int i = 0; i < 7; ++i) q.push_back(QueueValue(Read()));
  IRInst* oldest = Reader(q[0], Mask(0, 1, 1, 1));
  IRInst* second = Reader(q[1], Mask(0, 1, 1, 1));
  IRInst* more = Read();
  Start();
  s.threadModel = nullptr;
  for (IRInst* e : q) {
    N(e)->issueCycle = 3;
    s.ldsList.Append(*N(e));
  }
  EXPECT_TRUE(s.IsInstReady(N(oldest)));
  EXPECT_FALSE(s.IsInstReady(N(second)));
  s.aluReadyList.Append(*N(more));
  SchedNode* chosen = nullptr;
  ASSERT_FALSE(Run([&] { chosen = s.SelectFromReadyList(0x7fffffff); }).jumped);
  EXPECT_NE(chosen, N(more));
  EXPECT_EQ(N(more)->issueCycle, -1);
  bool deferred = false;
  for (DListNode* n = s.deferredList.First(); n != nullptr; n = n->Next()) deferred |= n == N(more);
  EXPECT_TRUE(deferred);
  // With one entry fewer it may go.
  N(more)->Remove();
  N(q[6])->Remove();
  s.aluReadyList.Append(*N(more));
  ASSERT_FALSE(Run([&] { chosen = s.SelectFromReadyList(0x7fffffff); }).jumped);
  EXPECT_EQ(chosen, N(more));
}

TEST_F(SchedCacheLds, AnAluClauseBoundaryDrainsTheQueueWhenTheTargetLosesStateAtYields) {
  for (bool boundary : {false, true}) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* q = QueueValue(Read());
    IRInst* u = Reader(q, Mask(0, 1, 1, 1));
    Start();
    static_cast<DListNode*>(u)->Remove();
    ASSERT_TRUE(compiler->target->LoseStatesOnYield());
    model.boundary = boundary;
    N(q)->issueCycle = 8;
    s.ldsList.Append(*N(q));
    compiler->ResetOptFlag(46);
    const vxtest::JumpResult r = Run([&] { s.CycleForward(); });
    compiler->SetOptFlag(46);
    ASSERT_FALSE(r.jumped) << boundary;
    EXPECT_EQ(s.ldsList.IsEmpty(), boundary) << boundary;
    // Drained: issued in the cycle before the new one and placed in the
    // block.
    EXPECT_EQ(N(u)->issueCycle, boundary ? 9 : -1) << boundary;
    DListNode* link = u;
    EXPECT_EQ(link->prev != nullptr && link->prev->next == link, boundary) << boundary;
    if (!boundary) N(q)->Remove();
  }
}

}  // namespace
