// The index lists of an any-block and the live-in set of its mirror block,
// on hand-built if structures (only fetch motion makes such blocks).
#include "backend/ir/dominator.h"
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

// entry -> H -> A (any-block, then side) -> T -> F (footer) -> exit, with the
// else side H -> E -> F and a mirror block M after the footer.
struct RaAnalysisAnyBlocks : RaFixture {
  void SetUp() override {
    RaFixture::SetUp();
    any = new (ir) AnyBlock(compiler);
    header = new (ir) IfHeader(nullptr, nullptr, any, compiler);
    thenBlock = NewBlock();
    elseBlock = NewBlock();
    mirror = new (ir) MirrorBlock(compiler);
    mirror->mirrored = any;
    for (Block* b : {static_cast<Block*>(header), static_cast<Block*>(any), thenBlock, elseBlock,
                     static_cast<Block*>(header->footer), static_cast<Block*>(mirror)})
      AddBlock(b);
    Edge(entry, header);
    Edge(any, thenBlock);
    Edge(thenBlock, header->footer);
    Edge(header, elseBlock);
    Edge(elseBlock, header->footer);
    Edge(header->footer, mirror);
    Edge(mirror, exit);
    ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
  }
  // A fetch in b reading the values.
  IRInst* Fetch(Block* b, int range, std::initializer_list<IRInst*> reads) {
    IRInst* f = Value(b, O::IrDsx, range);
    int k = 1;
    for (IRInst* r : reads) Read(f, k++, r, "xyzw");
    return f;
  }
  AnyBlock* any = nullptr;
  IfHeader* header = nullptr;
  Block* thenBlock = nullptr;
  Block* elseBlock = nullptr;
  MirrorBlock* mirror = nullptr;
};

TEST_F(RaAnalysisAnyBlocks, ListsAreRebuiltOnlyAfterAnEntryWent) {
  IRInst* early = Value(entry, O::IrAddFloat, 1);
  IRInst* made = Value(any, O::IrAddFloat, 2, "x");
  IRInst* base = Value(any, O::IrAddFloat, 3);
  PartialWrite(made, base);
  IRInst* side = Value(elseBlock, O::IrAddFloat, 4);
  IRInst* f = Fetch(thenBlock, 5, {made});
  ASSERT_NE(f->opInfo->fetchFlags & kFetchImplicitLod, 0u);
  Fetch(thenBlock, 6, {early});
  Fetch(thenBlock, 0, {side});  // the else side dominates nothing here
  // A read past the operation inputs is no index.
  Read(f, 2, Value(entry, O::IrAddFloat, 0), "xyzw");
  // Nothing went: false, and the lists keep what they had (the index-out
  // value's partial-write input made here joins it).
  any->AddIndexOut(made);
  bool changed = true;
  ASSERT_FALSE(Run([&] { changed = any->FixUpIndexInAndOut(); }).jumped);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Entries(any->indexOut), (std::vector<IRInst*>{made, base}));
  EXPECT_EQ(Entries(any->indexIn), std::vector<IRInst*>{});
  // A dead entry goes: the fetches after the block fill the lists again.
  IRInst* gone = Value(entry, O::IrAddFloat, 7);
  gone->flags &= ~kInstAlive;
  any->AddIndexIn(gone);
  ASSERT_FALSE(Run([&] { changed = any->FixUpIndexInAndOut(); }).jumped);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Entries(any->indexIn), std::vector<IRInst*>{early});
  EXPECT_EQ(Entries(any->indexOut), (std::vector<IRInst*>{made, base}));
}

TEST_F(RaAnalysisAnyBlocks, AnyBlockWithoutAnEnclosingIfFails) {
  auto* lonely = new (ir) AnyBlock(compiler);
  AddBlock(lonely);
  IRInst* gone = Value(entry, O::IrAddFloat, 7);
  gone->flags &= ~kInstAlive;
  lonely->AddIndexIn(gone);
  auto r = Run([&] { lonely->FixUpIndexInAndOut(); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(RaAnalysisAnyBlocks, MirrorBlockKeepsTheIndexValuesLive) {
  Ranges(0, 8);
  IRInst* early = Value(entry, O::IrAddFloat, 1, "xy");
  IRInst* made = Value(any, O::IrAddFloat, 2, "z");
  Fetch(thenBlock, 5, {made});
  any->AddIndexIn(early);
  any->AddIndexOut(made);
  ASSERT_FALSE(Run([&] { compiler->target->BuildLiveSets(nullptr, cfg, false, compiler); }).jumped);
  EXPECT_EQ(Channels(LiveSet(mirror, kLiveSetIn), 1), "xy");
  EXPECT_EQ(Channels(LiveSet(mirror, kLiveSetIn), 2), "z");
  // Live into the mirror block, so live out of the footer and the sides.
  EXPECT_EQ(Channels(LiveSet(header->footer, kLiveSetOut), 2), "z");
  EXPECT_EQ(Channels(LiveSet(elseBlock, kLiveSetIn), 1), "xy");
}

}  // namespace
}  // namespace ratest
