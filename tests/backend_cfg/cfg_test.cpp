/*
 * Checks the bookkeeping of a control flow graph: its state after construction, the sets of
 * instructions it tracks, its instruction counts, its block list and its destruction. The tests
 * act through the graph's methods and then read its public fields back. Two pieces of state have
 * to stay in step with those calls: highestRootId with the root set, and the cached block orders
 * with the block list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::CountingBlock;

struct CfgTest : CfgFixture {};

TEST_F(CfgTest, ConstructionDefaults) {
  EXPECT_EQ(cfg->compiler, compiler);
  EXPECT_EQ(cfg->shaderKind, 0);
  EXPECT_EQ(cfg->flags, 0u);
  EXPECT_TRUE(cfg->blocks.IsEmpty());
  ASSERT_NE(cfg->vregTable, nullptr);
  EXPECT_EQ(cfg->vregTable->compiler, compiler);
  EXPECT_EQ(cfg->vregTable->registers, nullptr);  // filled by Init
  // The casts give the braced list a single element type. An empty vector already has room for 2
  // entries, the capacity that RemovingTheOnlyEntryKeepsTheCapacity expects to find again.
  for (InternalVector* v : {static_cast<InternalVector*>(cfg->rootSet), static_cast<InternalVector*>(cfg->invariantSet),
                            static_cast<InternalVector*>(cfg->loadConstSet),
                            static_cast<InternalVector*>(cfg->subroutineEntries), cfg->extraVectors[0],
                            cfg->extraVectors[4]}) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Count(), 0u);
    EXPECT_EQ(v->Capacity(), 2u);
  }
  EXPECT_EQ(cfg->highestRootId, 0);
  EXPECT_EQ(cfg->highestPreassignedPixelInput, -1);
  EXPECT_EQ(cfg->preassignedSpare, -1);
  EXPECT_EQ(cfg->thirdPhysicalsBits, 32u);
  // First above last is the empty range: with 0x7FFFFFFF and -1, no number n satisfies first <= n
  // <= last.
  for (const CfgIndexRange* r : {&cfg->indexedRange, &cfg->vertexInputRange, &cfg->indexedRangeWork,
                                 &cfg->vertexInputRangeWork, &cfg->preassignedTempRange}) {
    EXPECT_EQ(r->first, 0x7FFFFFFF);
    EXPECT_EQ(r->last, -1);
  }
  EXPECT_EQ(cfg->colorExport, nullptr);
  EXPECT_EQ(cfg->depthExport, nullptr);
  EXPECT_EQ(cfg->positionExport, nullptr);
  EXPECT_EQ(cfg->dfOrder, nullptr);
  EXPECT_EQ(cfg->altPostOrder, nullptr);
  EXPECT_EQ(cfg->availablePhysicals, nullptr);
}

TEST_F(CfgTest, RootSetHoldsEachInstructionOnce) {
  IRInst* a = New(O::IrMovFloat);
  IRInst* b = New(O::IrMovFloat);
  cfg->AddToRootSet(a);
  // The id of a now equals highestRootId, the boundary case: an id that is not above the highest
  // may already be in the set.
  cfg->AddToRootSet(a);
  EXPECT_EQ(cfg->rootSet->Count(), 1u);
  EXPECT_EQ(cfg->highestRootId, static_cast<int32_t>(a->id));
  cfg->AddToRootSet(b);
  cfg->AddToRootSet(a);  // below the highest id: searched and found
  cfg->AddToRootSet(b);
  ASSERT_EQ(cfg->rootSet->Count(), 2u);
  EXPECT_EQ((*cfg->rootSet)[0], a);
  EXPECT_EQ((*cfg->rootSet)[1], b);
  EXPECT_EQ(cfg->highestRootId, static_cast<int32_t>(b->id));
  // The caller owns the flag: adding does not set it.
  EXPECT_EQ(a->flags & kInstRoot, 0u);
}

TEST_F(CfgTest, RemovingFromTheRootSet) {
  IRInst* a = New(O::IrMovFloat);
  IRInst* b = New(O::IrMovFloat);
  IRInst* c = New(O::IrMovFloat);
  IRInst* stranger = New(O::IrMovFloat);
  // Set by hand because AddToRootSet leaves the flag alone. Without this, the checks for a cleared
  // flag would pass even if removal never touched it.
  for (IRInst* i : {a, b, c, stranger}) i->flags |= kInstRoot;
  for (IRInst* i : {a, b, c}) cfg->AddToRootSet(i);

  // Absent: the set and the flag stay as they are.
  cfg->RemoveFromRootSet(stranger);
  EXPECT_EQ(cfg->rootSet->Count(), 3u);
  EXPECT_NE(stranger->flags & kInstRoot, 0u);
  // RemoveIfFoundFromSets clears the flag even then.
  cfg->RemoveIfFoundFromSets(stranger);
  EXPECT_EQ(cfg->rootSet->Count(), 3u);
  EXPECT_EQ(stranger->flags & kInstRoot, 0u);

  // The middle entry: order kept, capacity unchanged, freed slot cleared.
  uint32_t capacity = cfg->rootSet->Capacity();
  cfg->RemoveFromRootSet(b);
  ASSERT_EQ(cfg->rootSet->Count(), 2u);
  EXPECT_EQ((*cfg->rootSet)[0], a);
  EXPECT_EQ((*cfg->rootSet)[1], c);
  EXPECT_EQ(cfg->rootSet->Data()[2], nullptr);
  EXPECT_EQ(cfg->rootSet->Capacity(), capacity);
  EXPECT_EQ(b->flags & kInstRoot, 0u);
}

TEST_F(CfgTest, RemovingTheOnlyEntryKeepsTheCapacity) {
  IRInst* a = New(O::IrMovFloat);
  cfg->AddToInvariantSet(a);
  cfg->AddToRootSet(a);
  // This takes a out of the root set alone, so RemoveIfFoundFromSets below meets an instruction
  // the root set lacks and must still empty the invariant set.
  cfg->RemoveFromRootSet(a);
  EXPECT_EQ(cfg->rootSet->Count(), 0u);
  EXPECT_EQ(cfg->rootSet->Capacity(), 2u);
  cfg->RemoveIfFoundFromSets(a);
  EXPECT_EQ(cfg->invariantSet->Count(), 0u);
  EXPECT_EQ(cfg->invariantSet->Capacity(), 2u);
}

TEST_F(CfgTest, RemoveIfFoundTakesEveryCopyFromTheInvariantAndLoadConstSets) {
  IRInst* a = New(O::IrMovFloat);
  IRInst* b = New(O::IrMovFloat);
  cfg->AddToInvariantSet(a);
  cfg->AddToInvariantSet(b);
  cfg->AddToInvariantSet(a);
  EXPECT_EQ(cfg->invariantSet->Count(), 3u);  // no duplicate check
  // A baseline, so the later check does not depend on the set being empty here.
  uint32_t loads = cfg->loadConstSet->Count();
  cfg->AddToLoadConsts(a);
  cfg->AddToLoadConsts(a);
  cfg->AddToRootSet(a);
  cfg->AddToRootSet(b);
  cfg->RemoveIfFoundFromSets(a);
  ASSERT_EQ(cfg->invariantSet->Count(), 1u);
  EXPECT_EQ((*cfg->invariantSet)[0], b);
  EXPECT_EQ(cfg->loadConstSet->Count(), loads);
  ASSERT_EQ(cfg->rootSet->Count(), 1u);
  EXPECT_EQ((*cfg->rootSet)[0], b);
}

TEST_F(CfgTest, InstructionCountsWithAndWithoutMarkers) {
  for (int i = 0; i < 3; ++i) cfg->Append(*NewBlock());
  // An empty block already counts two markers, so 3 blocks give 6 instructions and no real one.
  // The move appended next raises both counts by 1.
  EXPECT_EQ(cfg->NumInstructions(), 6);
  EXPECT_EQ(cfg->NumRealInstructions(), 0);
  static_cast<Block*>(cfg->blocks.First())->Append(*New(O::IrMovFloat));
  EXPECT_EQ(cfg->NumInstructions(), 7);
  EXPECT_EQ(cfg->NumRealInstructions(), 1);
  EXPECT_TRUE(cfg->Validate("anywhere"));
}

TEST_F(CfgTest, BlockListOperationsPlaceTheBlockAndDropTheCachedOrders) {
  Block* a = NewBlock();
  Block* b = NewBlock();
  cfg->Append(*a);
  cfg->Append(*b);
  // Addresses of the cached order pointers, so that the loop can refill and check them alike.
  // altPostOrder is set once, outside the loop, because it has to survive all four operations.
  Block*** dropped[4] = {&cfg->dfOrder, &cfg->postOrder, &cfg->graphPostOrder, &cfg->frequencyOrder};
  Block** alt = static_cast<Block**>(ir->Malloc(4 * sizeof(Block*)));
  cfg->altPostOrder = alt;

  enum class Op { kInsert, kAppend, kInsertAfter, kInsertBefore };
  struct Case {
    Op op;
    std::vector<int> order;  // expected list, n = the new block, 0 = a, 1 = b
  };
  const Case cases[] = {
      {Op::kInsert, {9, 0, 1}},
      {Op::kAppend, {0, 1, 9}},
      {Op::kInsertAfter, {0, 9, 1}},
      {Op::kInsertBefore, {9, 0, 1}},
  };
  for (const Case& c : cases) {
    // Refilled for each case, since the operation before has nulled them and the check below would
    // otherwise prove nothing.
    for (Block*** order : dropped) *order = static_cast<Block**>(ir->Malloc(4 * sizeof(Block*)));
    Block* n = NewBlock();
    switch (c.op) {
      case Op::kInsert: cfg->Insert(*n); break;
      case Op::kAppend: cfg->Append(*n); break;
      case Op::kInsertAfter: cfg->InsertAfter(*a, *n); break;
      case Op::kInsertBefore: cfg->InsertBefore(*a, *n); break;
    }
    for (Block*** order : dropped) EXPECT_EQ(*order, nullptr) << static_cast<int>(c.op);
    EXPECT_EQ(cfg->altPostOrder, alt);
    EXPECT_EQ(n->cfg, cfg);
    std::vector<int> seen;
    for (DListNode* p = cfg->blocks.First(); p != nullptr; p = p->Next()) {
      seen.push_back(p == a ? 0 : p == b ? 1 : 9);
    }
    EXPECT_EQ(seen, c.order) << static_cast<int>(c.op);
    // Restores the list to a, b for the next case. Left in place, the first block would make the
    // append case see 9, 0, 1, 9.
    n->Remove();
  }
}

TEST_F(CfgTest, DestructionDeletesEveryBlock) {
  Shader(1);
  int deleted = 0;
  for (int i = 0; i < 3; ++i) cfg->InsertBefore(*exit, *new (ir) CountingBlock(compiler, &deleted));
  // A register with an instruction in the entry block goes with the table.
  ASSERT_FALSE(Run([&] { table()->Create(O::kRegC, 4, 0); }).jumped);
  // Cleared before the delete, and cfg after it, so that neither the compiler nor the fixture
  // keeps a pointer to the destroyed graph.
  compiler->currentCfg = nullptr;
  delete cfg;
  cfg = nullptr;
  EXPECT_EQ(deleted, 3);
}

}  // namespace
