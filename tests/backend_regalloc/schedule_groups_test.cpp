// Schedule groups of a scheduled block: co-issue groups, fetch groups split
// at yield marks, export runs, the instructions that stand alone, and the
// yield-mark operations on groups.
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

struct RaAnalysisGroups : RaFixture {
  void SetUp() override {
    RaFixture::SetUp();
    block = AddBlock();
  }
  IRInst* Add(O::Op op) {
    IRInst* i = New(op);
    block->Append(*i);
    return i;
  }
  Block* block = nullptr;
};

TEST_F(RaAnalysisGroups, FetchRunSplitsAtAYieldMark) {
  IRInst* f[4];
  for (IRInst*& x : f) x = Add(O::IrFetchVertex);
  AddYieldToInst(f[2]);
  IRInst* after = Add(O::IrAddFloat);
  const struct {
    int member;
    int first, last;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 2, 3}, {3, 2, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetFirstInstInScheduleGroup(f[c.member]), f[c.first]) << c.member;
    EXPECT_EQ(GetLastInstInScheduleGroup(f[c.member]), f[c.last]) << c.member;
  }
  EXPECT_EQ(GetNextGroup(f[0]), f[2]);
  EXPECT_EQ(GetNextGroup(f[3]), after);
  EXPECT_EQ(GetPrevGroup(f[3]), f[0]);
  EXPECT_EQ(GetPrevGroup(after), f[2]);
}

TEST_F(RaAnalysisGroups, TheFirstGroupEndsAtTheEntryMarker) {
  IRInst* a = Add(O::IrAddFloat);
  IRInst* b = Add(O::IrMulAddFloat);
  IRInst* c = Add(O::IrAddFloat);
  Group({a, b});
  EXPECT_EQ(GetFirstInstInScheduleGroup(b), a);
  EXPECT_EQ(GetLastInstInScheduleGroup(a), b);
  EXPECT_EQ(GetLastInstInCoissueGroup(a), b);
  EXPECT_EQ(GetPrevGroup(a), block->entryInst);
  EXPECT_EQ(GetPrevGroup(b), block->entryInst);
  EXPECT_EQ(GetPrevGroup(c), a);
  EXPECT_EQ(GetFirstInstInScheduleGroup(block->entryInst), block->entryInst);
  EXPECT_EQ(GetLastInstInScheduleGroup(block->exitInst), block->exitInst);
  // A fetch after the entry marker starts the block's first fetch group.
  Block* other = AddBlock();
  IRInst* f = New(O::IrFetchVertex);
  other->Append(*f);
  EXPECT_EQ(GetFirstInstInScheduleGroup(f), f);
  EXPECT_EQ(GetPrevGroup(f), other->entryInst);
}

TEST_F(RaAnalysisGroups, ExportsGroupBackwardsUpToAYieldMark) {
  IRInst* e[4];
  for (IRInst*& x : e) x = Add(O::IrExportFloat);
  ASSERT_NE(e[0]->flags & kInstOutputSlot, 0u);
  AddYieldToInst(e[1]);
  EXPECT_EQ(GetFirstInstInScheduleGroup(e[3]), e[1]);
  EXPECT_EQ(GetFirstInstInScheduleGroup(e[1]), e[1]);
  EXPECT_EQ(GetFirstInstInScheduleGroup(e[0]), e[0]);
  // Forwards, exports follow only the group-continuation flag.
  EXPECT_EQ(GetLastInstInScheduleGroup(e[1]), e[1]);
  Group({e[1], e[2]});
  EXPECT_EQ(GetLastInstInScheduleGroup(e[1]), e[2]);
}

TEST_F(RaAnalysisGroups, MemoryWritesAndSpillReloadsStandAlone) {
  IRInst* a = Add(O::IrAddFloat);
  IRInst* store = Add(O::IrScratchStore);
  IRInst* uav = Add(O::IrUavStore);
  IRInst* reload = Add(O::IrScratchLoad);
  IRInst* cb = Add(O::IrCbLoad);
  IRInst* f = Add(O::IrFetchVertex);
  ASSERT_EQ(store->opInfo->opKind, 39u);
  ASSERT_EQ(uav->opInfo->opKind, 52u);
  ASSERT_EQ(reload->opInfo->opKind, 41u);
  ASSERT_EQ(cb->opInfo->opKind, 41u);
  reload->flags2 |= kInst2SpillReload;
  cb->flags2 |= kInst2SpillReload;
  Group({a, store, uav});  // the flag does not pull them into a group
  for (IRInst* x : {store, uav, reload}) {
    EXPECT_EQ(GetFirstInstInScheduleGroup(x), x);
    EXPECT_EQ(GetLastInstInScheduleGroup(x), x);
  }
  EXPECT_TRUE(IsScratchLoadForSpilling(reload));
  EXPECT_FALSE(InstIsScheduledInFetchGroup(store));
  // A constant-buffer load is a fetch member whatever its kind and flags.
  EXPECT_TRUE(IsConstantBufferLoad(cb));
  EXPECT_FALSE(IsScratchLoadForSpilling(cb));
  EXPECT_TRUE(InstIsScheduledInFetchGroup(cb));
  EXPECT_EQ(GetFirstInstInScheduleGroup(f), cb);
  EXPECT_EQ(GetLastInstInScheduleGroup(cb), f);
  // Without the flag a scratch load of kind 43 would be a fetch member; of
  // kind 41 it is neither.
  reload->flags2 = 0;
  EXPECT_FALSE(IsScratchLoadForSpilling(reload));
  EXPECT_FALSE(InstIsScheduledInFetchGroup(reload));
  for (IRInst* x : {a, store, reload, f}) {
    EXPECT_EQ(GetFirstInstInClause(x), nullptr);
    EXPECT_EQ(GetLastInstInClause(x), nullptr);
  }
}

TEST_F(RaAnalysisGroups, CoissueMembership) {
  IRInst* a = Add(O::IrAddFloat);
  IRInst* b = Add(O::IrAddFloat);
  IRInst* c = Add(O::IrAddFloat);
  IRInst* d = Add(O::IrAddFloat);
  Group({a, b, c});
  EXPECT_TRUE(OperationInGroup(c, a));
  EXPECT_TRUE(OperationInGroup(b, b));
  EXPECT_FALSE(OperationInGroup(d, a));
  EXPECT_FALSE(OperationInGroup(a, b));
  b->flags &= ~kInstAlive;  // a dead member is passed over, not a member
  EXPECT_FALSE(OperationInGroup(b, a));
  EXPECT_TRUE(OperationInGroup(c, a));
}

TEST_F(RaAnalysisGroups, YieldMarksOnGroups) {
  IRInst* a = Add(O::IrAddFloat);
  IRInst* b = Add(O::IrAddFloat);
  IRInst* c = Add(O::IrAddFloat);
  IRInst* d = Add(O::IrAddFloat);
  Group({a, b, c});
  a->flags &= ~kInstAlive;
  AddYieldToInst(a);
  AddYieldToInst(c);
  AddYieldToScheduleGroup(c);
  EXPECT_NE(a->flags & kInstYieldMark, 0u);  // the dead member keeps its flags
  EXPECT_NE(b->flags & kInstYieldMark, 0u);
  EXPECT_EQ(c->flags & kInstYieldMark, 0u);
  EXPECT_TRUE(YieldMarkFoundOnGroup(a));
  EXPECT_FALSE(YieldMarkFoundOnGroup(d));
  RemoveYieldFromScheduleGroup(b);
  EXPECT_NE(a->flags & kInstYieldMark, 0u);
  EXPECT_EQ(b->flags & kInstYieldMark, 0u);
  EXPECT_FALSE(YieldMarkFoundOnGroup(c));  // a dead member's mark does not count
  RemoveYieldFromInst(a);
  EXPECT_EQ(a->flags & kInstYieldMark, 0u);
  // A fetch group not linked by the flag keeps its mark on its first member.
  IRInst* f1 = Add(O::IrFetchVertex);
  IRInst* f2 = Add(O::IrFetchVertex);
  AddYieldToScheduleGroup(f2);
  EXPECT_NE(f1->flags & kInstYieldMark, 0u);
  EXPECT_EQ(f2->flags & kInstYieldMark, 0u);
  EXPECT_TRUE(YieldMarkFoundOnGroup(f2));
}

}  // namespace
}  // namespace ratest
