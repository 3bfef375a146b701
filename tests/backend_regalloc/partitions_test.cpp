// Register groups of destinations, the flattening of register partitions
// into live ranges, and the anchors of indexed register arrays.
#include "backend/regalloc/register_groups.h"
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

// Builds one block between entry and exit, with group 0 covering registers 0 to 63. Group ends are
// exclusive: with group 0 ending at 32 and group 1 starting there, register 40 belongs to group 1
// only.
struct RaAnalysisPartitions : RaFixture {
  void SetUp() override {
    RaFixture::SetUp();
    block = AddBlock();
    Edge(entry, block);
    Edge(block, exit);
    cfg->groupStart[0] = 0;
    cfg->groupEnd[0] = 64;
  }
  void TearDown() override {
    // The tests write the group count on the target, not on the CFG, so it goes back to 1 before
    // the base fixture tears down.
    compiler->target->registerGroupCount = 1;
    RaFixture::TearDown();
  }
  // The physical flag decides how n is read. With kInstFinalRegister set, n is a register number
  // looked up in the group bounds; without it, n is a virtual number, and 200 is as good as 5.
  IRInst* Dest(uint32_t type, int n, bool physical) {
    IRInst* i = Value(block, O::IrAddFloat, n);
    i->operands[0].regType = type;
    if (physical) i->flags |= kInstFinalRegister;
    return i;
  }
  // The graph of the pass, then the flattening.
  vxtest::JumpResult Flatten(bool notFirst) {
    return Run([&] {
      // The graph has to exist before the flattening, because the per-group virtual and physical
      // counts that the tests check are kept in it.
      cfg->interference = new (compiler->arenas[Compiler::kScratchArena]) Interference(cfg, compiler);
      cfg->FlattenRegisterPartitions(notFirst, compiler);
    });
  }
  Block* block = nullptr;
};

TEST_F(RaAnalysisPartitions, GroupOfADestination) {
  cfg->groupStart[1] = 32;
  cfg->groupEnd[0] = 32;
  cfg->groupEnd[1] = 48;
  const struct {
    const char* name;
    // The type is looked at first. Rt gives group 1 whatever the number is: 7 lies outside 32 to
    // 47 and the target has one group, yet the answer is 1.
    uint32_t type;
    int number;
    bool physical;
    // A group at or past this count is not searched. Physical register 40 lies in 32 to 47, so it
    // gives 1 with two groups but -1 with one.
    int groups;
    // -1 means no group, either because the type has none or because a physical number falls
    // outside the groups searched, as 50 does past the end at 48.
    int expected;
  } cases[] = {
      {"Rt", O::kRegRt, 7, false, 1, 1},        {"PhysicalRt", O::kRegRt, 40, true, 1, 1},
      {"OtherType", O::kRegC, 3, false, 1, -1}, {"VirtualR", O::kRegR, 200, false, 1, 0},
      {"PhysicalR", O::kRegR, 5, true, 1, 0},   {"PhysicalRInSecondGroup", O::kRegR, 40, true, 2, 1},
      {"SecondGroupNotThere", O::kRegR, 40, true, 1, -1}, {"PhysicalRInNoGroup", O::kRegR, 50, true, 2, -1},
      {"NoGroupsAtAll", O::kRegR, 5, true, 0, -1},
  };
  for (const auto& c : cases) {
    compiler->target->registerGroupCount = c.groups;
    IRInst* i = Dest(c.type, c.number, c.physical);
    EXPECT_EQ(GetGroupNum(i, cfg, compiler), c.expected) << c.name;
    // DefInGroup answers from the type alone. Physical R register 50 is in no group and
    // GetGroupNum gives -1 for it, yet DefInGroup is still true.
    EXPECT_EQ(DefInGroup(i), c.type == O::kRegR || c.type == O::kRegRt) << c.name;
  }
}

TEST_F(RaAnalysisPartitions, VirtualRegistersFollowThePhysicalRanges) {
  for (bool notFirst : {false, true}) {
    SCOPED_TRACE(notFirst);
    // Flattening overwrites destination numbers and range tables, so each round needs a fresh
    // shader, and the block pointer must be replaced with it.
    NewShader(1);
    block = AddBlock();
    Ranges(3, 6);
    Tables(128);
    // Three registers are taken to agree with the three physical ranges declared by Ranges. The
    // other flattening tests keep these two in step as well.
    for (int p : {10, 11, 12}) cfg->availablePhysicals->Reset(static_cast<uint64_t>(p));
    IRInst* v = Dest(O::kRegR, 5, false);
    ASSERT_FALSE(Flatten(notFirst).jumped);
    // On the first pass virtual number 5 is moved past the 3 physical ranges, 3 + 5 = 8. With
    // notFirst set the number stays 5.
    const int range = notFirst ? 5 : 8;
    EXPECT_EQ(v->operands[0].regNum, range);
    EXPECT_EQ((*cfg->physicalAssignment)[range], -1);
    EXPECT_EQ((*cfg->rangeGroup)[range], 0);
    EXPECT_EQ(cfg->interference->virtualCounts[0], 1);
    // This counts the physical ranges made from destinations, not the registers taken: 10, 11 and
    // 12 are unavailable, but no destination is physical, so it stays 0.
    EXPECT_EQ(cfg->interference->physicalCounts[0], 0);
    EXPECT_EQ(cfg->allocPhase, 4);
  }
}

TEST_F(RaAnalysisPartitions, OnePhysicalRegisterIsOneRange) {
  Ranges(2, 2);
  Tables(128);
  for (int p : {0, 2}) cfg->availablePhysicals->Reset(static_cast<uint64_t>(p));
  IRInst* a = Dest(O::kRegR, 2, true);
  IRInst* b = Dest(O::kRegR, 0, true);
  IRInst* c = Dest(O::kRegR, 2, true);
  IRInst* v = Dest(O::kRegR, 1, false);
  IRInst* w = Dest(O::kRegR, 1, false);
  ASSERT_FALSE(Flatten(false).jumped);
  EXPECT_EQ(cfg->interference->physicalCounts[0], 2);
  // v and w share virtual number 1, so they count once and both become range 2 + 1 = 3.
  EXPECT_EQ(cfg->interference->virtualCounts[0], 1);
  // Slots in order of first appearance: register 2 first.
  EXPECT_EQ(a->operands[0].regNum, 0);
  // Register 2 already has a range from a, so c reuses it and the physical count stays at 2.
  EXPECT_EQ(c->operands[0].regNum, 0);
  EXPECT_EQ(b->operands[0].regNum, 1);
  EXPECT_EQ((*cfg->physicalAssignment)[0], 2);
  EXPECT_EQ((*cfg->physicalAssignment)[1], 0);
  // The slot table is indexed by physical register and holds the range slot, the reverse of
  // physicalAssignment, which is indexed by range. Register 2 maps to slot 0 and register 0 to
  // slot 1.
  EXPECT_EQ((*cfg->rangeGroupSlot)[2], 0);
  EXPECT_EQ((*cfg->rangeGroupSlot)[0], 1);
  EXPECT_EQ(v->operands[0].regNum, 3);
  EXPECT_EQ(w->operands[0].regNum, 3);
  // Values outside allocation keep their numbers.
  NewShader(1);
  block = AddBlock();
  Ranges(0, 2);
  Tables(128);
  IRInst* e = Dest(O::kRegR, 9, false);
  e->flags |= kInstOutputSlot;
  IRInst* u = Value(block, O::IrUndefined, 9);
  IRInst* dead = Dest(O::kRegR, 9, false);
  dead->flags &= ~kInstAlive;
  ASSERT_FALSE(Flatten(false).jumped);
  for (IRInst* i : {e, u, dead}) EXPECT_EQ(i->operands[0].regNum, 9);
}

TEST_F(RaAnalysisPartitions, GroupsAfterTheFirstFollowItsPhysicalRanges) {
  compiler->target->registerGroupCount = 2;
  cfg->groupEnd[0] = 32;
  cfg->groupStart[1] = 32;
  cfg->groupEnd[1] = 64;
  Ranges(2, 3);
  Tables(128);
  for (int p : {3, 40}) cfg->availablePhysicals->Reset(static_cast<uint64_t>(p));
  // Register 40 is placed ahead of register 3 on purpose. Numbering by appearance alone would give
  // it range 0; it gets range 1 because all of group 0's physical ranges come first.
  IRInst* p40 = Dest(O::kRegR, 40, true);
  IRInst* p3 = Dest(O::kRegR, 3, true);
  IRInst* rt = Dest(O::kRegRt, 2, false);
  IRInst* r = Dest(O::kRegR, 1, false);
  ASSERT_FALSE(Flatten(false).jumped);
  Interference* g = cfg->interference;
  EXPECT_EQ(g->physicalCounts[0], 1);
  EXPECT_EQ(g->physicalCounts[1], 1);
  EXPECT_EQ(g->virtualCounts[0], 1);
  EXPECT_EQ(g->virtualCounts[1], 1);
  EXPECT_EQ(p3->operands[0].regNum, 0);
  EXPECT_EQ(p40->operands[0].regNum, 1);  // group 1 starts after group 0's one range
  EXPECT_EQ((*cfg->rangeGroup)[1], 1);
  EXPECT_EQ((*cfg->physicalAssignment)[1], 40);
  // Virtual ranges begin after the physical ranges of both groups, at 2, and are not split by
  // group: r is 2 + 1 = 3 and rt is 2 + 2 = 4. Only rangeGroup tells that range 4 belongs to group
  // 1.
  EXPECT_EQ(r->operands[0].regNum, 3);
  EXPECT_EQ(rt->operands[0].regNum, 4);
  EXPECT_EQ((*cfg->rangeGroup)[4], 1);
}

TEST_F(RaAnalysisPartitions, AValueOutsideEveryGroupFails) {
  const struct {
    const char* name;
    uint32_t type;
    int number;
    bool physical;
  } cases[] = {
      {"AllocatedTypeWithoutGroup", O::kRegSINST, 1, false},
      {"PhysicalNumberInNoGroup", O::kRegR, 70, true},
  };
  // The first case depends on this: the type counts as a general register, so it is subject to
  // allocation, but it is neither R nor Rt and so has no group to go to.
  ASSERT_TRUE(RegTypeIsGpr(O::kRegSINST));
  for (const auto& c : cases) {
    NewShader(1);
    block = AddBlock();
    // The bound is set again on the new CFG. An end of 64 is what puts physical register 70
    // outside the only group.
    cfg->groupEnd[0] = 64;
    Ranges(0, 2);
    Tables(128);
    Dest(c.type, c.number, c.physical);
    auto r = Flatten(false);
    EXPECT_TRUE(r.jumped) << c.name;
    EXPECT_EQ(r.code, 1) << c.name;
  }
}

// ------------------------------------------------------------ indexed arrays

struct RaAnalysisIndexing : RaFixture {
  void SetUp() override {
    RaFixture::SetUp();
    block = AddBlock();
  }
  // A write of the indexed output set based at b.
  IRInst* OutputWrite(int b) {
    IRInst* i = Value(block, O::IrMovFloat, 0);
    i->operands[0].regType = O::kRegORI;
    // The base travels in an unsigned field, so the base -1 used by the limit test is stored as
    // 0xFFFFFFFF.
    i->destRelOffset = static_cast<uint32_t>(b);
    return i;
  }
  // A value defined in a physical register.
  IRInst* Physical(Block* where) {
    IRInst* i = Value(where, O::IrAddFloat, 1);
    i->flags |= kInstFinalRegister;
    return i;
  }
  // A read through the address register of the temporary set based at b.
  IRInst* IndexedRead(Block* where, int b) {
    // The set is defined in the entry block, so the block under test holds just the read and
    // whatever the pass inserts. The exact instruction orders compared later rely on that.
    IRInst* set = Value(entry, O::IrAddFloat, 0);
    set->operands[0].regType = O::kRegTBI;
    set->destRelOffset = static_cast<uint32_t>(b);
    IRInst* i = Value(where, O::IrAddFloat, 3);
    Read(i, 1, set, "xyzw");
    return i;
  }
  // The resources added past the operation inputs.
  static std::vector<IRInst*> Resources(IRInst* i) {
    std::vector<IRInst*> out;
    // Operand 0 is the destination and inputs are numbered from 1, so added resources start one
    // past the operation inputs. With one operation input and numInputs of 2, only operand 2 is
    // returned.
    for (int k = i->opInfo->OperationInputs(i) + 1; k <= i->numInputs; ++k) out.push_back(i->GetParm(k));
    return out;
  }
  vxtest::JumpResult FixUp() {
    return Run([&] { cfg->FixUpGprIndexing(); });
  }
  Block* block = nullptr;
};

TEST_F(RaAnalysisIndexing, AnOutputWriteIsHandedToTheNextValueThatNeedsIt) {
  IRInst* write = OutputWrite(5);
  // The next group: an add reading only physical values, then a move of a
  // virtual value; the move is the first that takes the anchor.
  IRInst* phys = Physical(entry);
  IRInst* add = Value(block, O::IrAddFloat, 4);
  Read(add, 1, phys, "xyzw");
  Read(add, 2, phys, "xyzw");
  IRInst* move = Move(block, 5, Value(entry, O::IrAddFloat, 6));
  Group({add, move});
  // This move reads a virtual value too and would qualify, but the anchor was handed out in the
  // group before it and nothing is pending any more.
  IRInst* later = Move(block, 7, Value(entry, O::IrAddFloat, 8));
  ASSERT_FALSE(FixUp().jumped);
  EXPECT_EQ(Resources(add), std::vector<IRInst*>{});
  std::vector<IRInst*> got = Resources(move);
  ASSERT_EQ(got.size(), 1u);
  IRInst* anchor = got[0];
  EXPECT_EQ(anchor->opInfo->opcode, static_cast<uint32_t>(O::IrLoadTemp));
  // The anchor's register is the base given to OutputWrite. The 5 in move is a virtual range and
  // has no part in it.
  EXPECT_EQ(anchor->operands[0].regNum, 5);
  EXPECT_NE(anchor->flags & kInstFinalRegister, 0u);
  EXPECT_NE(move->flags & kInstKeepMove, 0u);
  EXPECT_EQ(later->flags & kInstKeepMove, 0u);
  EXPECT_EQ(Resources(later), std::vector<IRInst*>{});
  // Placed first in the block, its register taken.
  EXPECT_EQ(Insts(block)[0], anchor);
  EXPECT_EQ(anchor->block, block);
  // A set bit means the register is free, so placing the anchor clears bit 5.
  EXPECT_FALSE(cfg->availablePhysicals->Test(5));
  EXPECT_NE(cfg->flags & kCfgPreassigned, 0u);
  EXPECT_EQ(Resources(write), std::vector<IRInst*>{});
}

TEST_F(RaAnalysisIndexing, ACountingGroupReplacesWhatIsPending) {
  OutputWrite(5);
  // A group of a fetch and another output write counts and hands out
  // nothing: only base 7 is pending afterwards.
  IRInst* fetch = Value(block, O::IrFetchVertex, 2);
  IRInst* write7 = OutputWrite(7);
  // Grouping the two makes them one step for the pass: base 5 is dropped and base 7 takes its
  // place, instead of both being pending.
  Group({fetch, write7});
  IRInst* add = Value(block, O::IrAddFloat, 4);
  Read(add, 1, Value(entry, O::IrAddFloat, 6), "xyzw");
  IRInst* after = Value(block, O::IrAddFloat, 9);
  Read(after, 1, Value(entry, O::IrAddFloat, 6), "xyzw");
  ASSERT_FALSE(FixUp().jumped);
  std::vector<IRInst*> got = Resources(add);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->operands[0].regNum, 7);
  EXPECT_EQ(add->flags & kInstKeepMove, 0u);  // not a move
  // It reads a virtual value just as add does, but add came first and emptied the pending set.
  EXPECT_EQ(Resources(after), std::vector<IRInst*>{});
  EXPECT_TRUE(cfg->availablePhysicals->Test(5));  // never placed
  // A group that writes nothing indexed and hands out nothing empties the
  // pending set; plain copies and phis between do not.
  NewShader(1);
  block = AddBlock();
  OutputWrite(5);
  Move(block, 2, Value(entry, O::IrAddFloat, 6));  // a plain copy: gets it
  // Base 5 went to the copy above, so base 6 is now the only one pending. The phi leaves it
  // pending; physAdd, reading only physical values, takes nothing and clears it.
  OutputWrite(6);
  IRInst* phi = Value(block, O::IrPhi, 3);
  (void)phi;
  IRInst* physAdd = Value(block, O::IrAddFloat, 4);
  Read(physAdd, 1, Physical(entry), "xyzw");
  Read(physAdd, 2, Physical(entry), "xyzw");
  IRInst* last = Value(block, O::IrAddFloat, 5);
  Read(last, 1, Value(entry, O::IrAddFloat, 6), "xyzw");
  ASSERT_FALSE(FixUp().jumped);
  EXPECT_EQ(Resources(physAdd), std::vector<IRInst*>{});
  // The value qualifies as a taker, so an empty list shows that base 6 was dropped at physAdd.
  EXPECT_EQ(Resources(last), std::vector<IRInst*>{});
}

TEST_F(RaAnalysisIndexing, AnchorsGoAfterTheBlocksPhis) {
  for (bool phis : {false, true}) {
    SCOPED_TRACE(phis);
    NewShader(1);
    block = AddBlock();
    IRInst* p1 = phis ? Value(block, O::IrPhi, 1) : nullptr;
    IRInst* p2 = phis ? Value(block, O::IrPhi, 2) : nullptr;
    IRInst* read = IndexedRead(block, 12);
    ASSERT_FALSE(FixUp().jumped);
    std::vector<IRInst*> got = Resources(read);
    ASSERT_EQ(got.size(), 1u);
    IRInst* anchor = got[0];
    EXPECT_EQ(anchor->operands[0].regNum, 12);
    EXPECT_EQ(anchor->block, block);
    std::vector<IRInst*> order = Insts(block);
    if (phis) {
      // Phis have to stay together at the head of a block, so the anchor goes in at index 2 here
      // and at index 0 when there are none.
      EXPECT_EQ(order, (std::vector<IRInst*>{p1, p2, anchor, read}));
    } else {
      EXPECT_EQ(order, (std::vector<IRInst*>{anchor, read}));
    }
    EXPECT_FALSE(cfg->availablePhysicals->Test(12));
    EXPECT_NE(cfg->flags & kCfgPreassigned, 0u);
  }
}

TEST_F(RaAnalysisIndexing, OneAnchorPerBase) {
  // An output write makes the anchor (a fetch group after it hands out
  // nothing); an indexed read of the same base in a later block places it
  // there and both readers share it.
  OutputWrite(9);
  // The fetch clears the pending set before any value can take base 9, so the anchor exists but is
  // not yet in a block.
  Value(block, O::IrFetchVertex, 2);
  Block* second = AddBlock();
  IRInst* r1 = IndexedRead(second, 9);
  IRInst* r2 = IndexedRead(second, 9);
  ASSERT_FALSE(FixUp().jumped);
  ASSERT_EQ(Resources(r1).size(), 1u);
  ASSERT_EQ(Resources(r2).size(), 1u);
  IRInst* anchor = Resources(r1)[0];
  EXPECT_EQ(Resources(r2)[0], anchor);
  EXPECT_EQ(anchor->block, second);
  EXPECT_EQ(Insts(second)[0], anchor);
  int placed = 0;
  // Counts occurrences in the instruction list, since a second insertion for r2 would still pass
  // the checks on the resources.
  for (IRInst* i : Insts(second)) placed += i == anchor;
  EXPECT_EQ(placed, 1);
}

TEST_F(RaAnalysisIndexing, BasesOutsideTheTemporaryLimitFail) {
  // Fixes the boundary the cases are built around: bases 0 to 63 are accepted, 64 and -1 are not.
  ASSERT_EQ(compiler->target->GetTempLimit(compiler), 64);
  const struct {
    int base;
    bool output;
    int code;
  } cases[] = {{63, false, 0}, {64, false, 13}, {-1, false, 13}, {63, true, 0}, {64, true, 13}, {-1, true, 13}};
  for (const auto& c : cases) {
    NewShader(1);
    block = AddBlock();
    if (c.output) {
      // Nothing reads a value after this write, so a failure for 64 or -1 comes from the write
      // itself and not from handing out its anchor.
      OutputWrite(c.base);
    } else {
      IndexedRead(block, c.base);
    }
    // Cleared before each run, so that a case expecting 0 does not depend on the 13 of a failing
    // case before it.
    compiler->resultCode = 0;
    auto r = FixUp();
    EXPECT_EQ(r.jumped, c.code != 0) << c.base << " output " << c.output;
    EXPECT_EQ(r.code, c.code) << c.base << " output " << c.output;
  }
}

}  // namespace
}  // namespace ratest
