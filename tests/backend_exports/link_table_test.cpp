// The export table and link table of targets with a linkage table: what is
// recorded for each kept export, the record-level questions, re-slotting of a
// group's outputs and the packing of a group into fewer output slots.
#include <cstring>
#include <vector>

#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/export_table.h"
#include "tests/backend_exports/exports_fixture.h"

namespace {

using namespace exptest;

struct LinkTarget : Zentho {
  LinkTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
    SetOptFlag(9);
    SetOptFlag(78);
  }
  bool UsesLinkageTable() override { return true; }
  bool CanPackVSExportsCrossVector() override { return crossVector; }
  bool CanPackVSColorExports() override { return true; }
  // Off by default. Tests set it before Pack to let repeats be dropped across exports and one
  // export be split over several slots.
  bool crossVector = false;
};

// Four channel numbers in x, y, z, w order, used for value numbers, masks and swizzles alike. The
// equality and stream operators let gtest compare a whole vector and print it on failure.
struct V4 {
  int x, y, z, w;
  bool operator==(const V4&) const = default;
};
V4 Values(const ExportAndValues* e) { return {e->values[0], e->values[1], e->values[2], e->values[3]}; }
V4 Bytes(SwizzleOrMaskInfo s) { return {s[0], s[1], s[2], s[3]}; }
std::ostream& operator<<(std::ostream& o, const V4& v) {
  return o << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

// Builds export records and their links by hand, so re-slotting and packing can be tested without
// running the recording step first. The tests rely on records and links being appended in channel
// order, because At addresses links by position.
struct LinkTableFixture : ExportsFixture {
  void SetUp() override {
    ExportsFixture::SetUp();
    realTarget = compiler->target;
    // The target is constructed inside the fixture's own storage, so it must not be used after the
    // fixture is gone. realTarget is saved first because the constructor copies from it and
    // TearDown puts it back.
    target = new (storage) LinkTarget(compiler, realTarget);
    compiler->target = target;
    compiler->SetOptFlag(9);
    compiler->SetOptFlag(78);
    cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
    cfg->colorExports = Vector<ExportAndValues*>::Create(ir);
    cfg->fogExports = Vector<ExportAndValues*>::Create(ir);
    cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
    // Values are defined in entry, and the packing tests look for the placed exports in exit, so
    // the two blocks need this edge.
    Edge(entry, exit);
  }
  void TearDown() override {
    // The real target goes back before the base teardown, so that teardown does not run against
    // the test target.
    compiler->target = realTarget;
    ExportsFixture::TearDown();
  }

  // A root export of a fresh value to (t, index) in output slot `slot`.
  IRInst* RootExport(O::RegType t, int index, int slot, SwizzleOrMaskInfo mask) {
    IRInst* e = Export(t, index, Value(entry), mask);
    // The output slot lives in the destination's register number and is separate from the output
    // index. For example, index 2 in slot 3 is a valid export, and re-slotting changes only the
    // slot.
    e->operands[0].regNum = slot;
    // The root flag and the root set entry belong together. The kill test checks that both are
    // gone afterwards.
    e->flags |= kInstRoot;
    cfg->AddToRootSet(e);
    // Usage is a fixed 5 and the usage index is unique per output channel: index 1 gives 4 to 7.
    // Later checks can therefore tell from a link which output channel it came from.
    for (int c = 0; c < 4; ++c) e->SetComponentSemanticForExport(c, static_cast<O::ImportUsage>(5), index * 4 + c);
    return e;
  }
  // A record as the export table makes it, with the given channel values
  // (0: not written), filed in list, and a link per written channel.
  ExportAndValues* Rec(Vector<ExportAndValues*>* list, O::RegType t, int index, int slot, V4 v) {
    const int vals[4] = {v.x, v.y, v.z, v.w};
    // Mask code 1 means not written and 0 means a plain write, so the mask starts with four
    // unwritten channels and is opened where a value is given. Because 0 marks an unwritten
    // channel in v, it cannot serve as a value number here.
    SwizzleOrMaskInfo mask(0x01010101u);
    for (int c = 0; c < 4; ++c) {
      if (vals[c] != 0) mask.Set(c, 0);
    }
    ExportAndValues* r = new (ir) ExportAndValues(RootExport(t, index, slot, mask));
    for (int c = 0; c < 4; ++c) {
      r->values[c] = vals[c];
      if (vals[c] == 0) continue;
      // Counts written channels, repeats included: {5, 6, 5, 0} gives 3 here, and packing is what
      // brings it down to 2.
      ++r->uniqueCt;
      // Old and new position start out equal, so a test sees a difference only where the code
      // under test moved the link.
      ExportValueLink* l = new (ir) ExportValueLink;
      *l = {{}, vals[c], 5, index * 4 + c, slot, c, slot, c, r->group};
      cfg->linkTable->Append(l);
    }
    list->Append(r);
    return r;
  }
  // Uses one number as both output index and slot. Tests that need them to differ call Rec
  // directly.
  ExportAndValues* Generic(int slot, V4 v) { return Rec(cfg->genericExports, O::kRegIN, slot, slot, v); }

  // The link of the i-th recorded component (table order).
  std::pair<int, int> At(uint32_t i) { return {(*cfg->linkTable)[i]->newSlot, (*cfg->linkTable)[i]->newChannel}; }
  bool InRootSet(IRInst* i) {
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
      if ((*cfg->rootSet)[k] == i) return true;
    }
    return false;
  }
  std::vector<ExportAndValues*> List(Vector<ExportAndValues*>* l) {
    std::vector<ExportAndValues*> out;
    for (uint32_t k = 0; k < l->Count(); ++k) out.push_back((*l)[k]);
    return out;
  }
  vxtest::JumpResult Pack() {
    return Run([&] { cfg->PackExportsAndStoreNewSemantics(kExportGroupFlagged, cfg->genericExports); });
  }

  HwLimits* realTarget = nullptr;
  LinkTarget* target = nullptr;
  alignas(LinkTarget) unsigned char storage[sizeof(LinkTarget)] = {};
};

// ---------------------------------------------------------------- recording

struct OptionalPassExportTable : LinkTableFixture {
  // Records the export as the renaming walk does, with the value numbers
  // that operand 1 supplies and that value numbering gave the result.
  vxtest::JumpResult Bump(IRInst* e, V4 operand, V4 result) {
    // The operand numbers go into the key of operand 1 and the result numbers into the result, so
    // a test can pass different vectors and see which of the two a record or link was filled from.
    return Run([&] {
      CurrentValue* cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(e, compiler);
      const int op[4] = {operand.x, operand.y, operand.z, operand.w};
      const int res[4] = {result.x, result.y, result.z, result.w};
      for (int c = 0; c < 4; ++c) {
        cv->SetKeyNumber(1, c, op[c]);
        cv->result.vn[c] = res[c];
      }
      cfg->BumpExportTable(cv);
    });
  }
  uint32_t Recorded() { return cfg->genericExports->Count() + cfg->colorExports->Count() + cfg->fogExports->Count(); }
};

TEST_F(OptionalPassExportTable, PositionAndSizeExportsAreLeftAlone) {
  // These two types stay in the root set and get neither a record nor a link, even with four
  // written channels.
  for (O::RegType t : {O::kRegEP, O::kRegES}) {
    IRInst* e = RootExport(t, 0, 0, Mask(1, 1, 1, 1));
    ASSERT_FALSE(Bump(e, {5, 6, 7, 8}, {5, 6, 7, 8}).jumped);
    EXPECT_TRUE(Alive(e)) << t;
    EXPECT_TRUE(InRootSet(e)) << t;
  }
  EXPECT_EQ(Recorded(), 0u);
  EXPECT_EQ(cfg->linkTable->Count(), 0u);
}

TEST_F(OptionalPassExportTable, AnExportWritingNothingIsKilled) {
  // The mask alone decides: four channels are unwritten, and the nonzero value numbers passed
  // below do not keep the export alive.
  IRInst* e = RootExport(O::kRegIN, 0, 0, Mask(1, 1, 1, 1));
  ASSERT_FALSE(Bump(e, {5, 6, 7, 8}, {5, 6, 7, 8}).jumped);
  EXPECT_FALSE(Alive(e));
  EXPECT_FALSE(InRootSet(e));
  EXPECT_EQ(e->flags & kInstRoot, 0u);
  EXPECT_EQ(Recorded(), 0u);
  EXPECT_EQ(cfg->linkTable->Count(), 0u);
}

TEST_F(OptionalPassExportTable, WrittenAndForcedChannelsAreRecordedAndLinked) {
  // x written (operand supplies 11), y forced to 0.0 and z to 1.0 (their
  // value numbers are whatever numbering gave them), w unwritten.
  IRInst* e = RootExport(O::kRegIN, 2, 3, Mask(0, 2, 3, 1));
  // The two vectors share no number, so each result shows its source. Plain x takes the operand's
  // 11 and not the result's 40, forced y and z take the result's 21 and 22, and unwritten w stays
  // 0.
  ASSERT_FALSE(Bump(e, {11, 12, 13, 14}, {40, 21, 22, 41}).jumped);
  ASSERT_EQ(cfg->genericExports->Count(), 1u);
  ExportAndValues* r = (*cfg->genericExports)[0];
  EXPECT_EQ(r->inst, e);
  EXPECT_EQ(Values(r), (V4{11, 21, 22, 0}));
  EXPECT_EQ(r->uniqueCt, 3);
  EXPECT_EQ(r->group, kExportGroupFlagged);
  ASSERT_EQ(cfg->linkTable->Count(), 3u);
  const int vn[3] = {11, 21, 22};
  for (int c = 0; c < 3; ++c) {
    ExportValueLink* l = (*cfg->linkTable)[c];
    EXPECT_EQ(l->valueNumber, vn[c]);
    EXPECT_EQ(l->usage, 5);
    // Output index 2 gives usage indices 8, 9 and 10, while the slot checked next is 3, which
    // shows that the two are not mixed up.
    EXPECT_EQ(l->usageIndex, 8 + c);
    EXPECT_EQ(l->oldSlot, 3);
    EXPECT_EQ(l->newSlot, 3);
    EXPECT_EQ(l->oldChannel, c);
    EXPECT_EQ(l->newChannel, c);
    EXPECT_EQ(l->group, kExportGroupFlagged);
  }
}

TEST_F(OptionalPassExportTable, WithoutValueNumberingRecordsHoldNoValuesButLinksDo) {
  // With numbering off, the record keeps zeros and a unique count of 0. The links then carry the
  // result numbers 30 and 31, not the operand's 11 and 12.
  compiler->ResetOptFlag(9);
  IRInst* e = RootExport(O::kRegIN, 0, 0, Mask(0, 0, 1, 1));
  ASSERT_FALSE(Bump(e, {11, 12, 0, 0}, {30, 31, 32, 33}).jumped);
  ASSERT_EQ(cfg->genericExports->Count(), 1u);
  EXPECT_EQ(Values((*cfg->genericExports)[0]), (V4{0, 0, 0, 0}));
  EXPECT_EQ((*cfg->genericExports)[0]->uniqueCt, 0);
  ASSERT_EQ(cfg->linkTable->Count(), 2u);
  EXPECT_EQ((*cfg->linkTable)[0]->valueNumber, 30);
  EXPECT_EQ((*cfg->linkTable)[1]->valueNumber, 31);
}

TEST_F(OptionalPassExportTable, ListAndGroupFollowTheOutputType) {
  const struct {
    O::RegType type;
    int list;  // 0 generic, 1 colour, 2 fog
    ExportGroup group;
  } cases[] = {
      {O::kRegINC1, 1, kExportGroupColor},  {O::kRegINC0, 1, kExportGroupColor},
      {O::kRegIN, 0, kExportGroupFlagged},  {O::kRegINFOG, 2, kExportGroupFog},
      {O::kRegSLOT, 0, kExportGroupFlagged}, {O::kRegEZ, 0, kExportGroupGeneric},
  };
  for (const auto& k : cases) {
    // Fresh lists for each type, so the counts below can only be 1 or 0.
    cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
    cfg->colorExports = Vector<ExportAndValues*>::Create(ir);
    cfg->fogExports = Vector<ExportAndValues*>::Create(ir);
    IRInst* e = RootExport(k.type, 0, 0, Mask(0, 1, 1, 1));
    ASSERT_FALSE(Bump(e, {9, 0, 0, 0}, {9, 0, 0, 0}).jumped);
    Vector<ExportAndValues*>* lists[3] = {cfg->genericExports, cfg->colorExports, cfg->fogExports};
    for (int l = 0; l < 3; ++l) EXPECT_EQ(lists[l]->Count(), l == k.list ? 1u : 0u) << k.type << " list " << l;
    // List and group are not the same thing: kRegEZ is filed in the generic list like kRegIN, but
    // belongs to kExportGroupGeneric and not to the flagged group.
    EXPECT_EQ((*lists[k.list])[0]->group, k.group) << k.type;
    EXPECT_EQ(GetExportGroup(k.type), k.group) << k.type;
  }
}

TEST_F(OptionalPassExportTable, RecordQuestions) {
  ExportAndValues* r = Generic(0, {7, 9, 7, 0});
  // The answer is the earlier channel holding the same value, or -1. Channel 0 is not redundant
  // although z repeats its 7; channel 2 is, and names channel 0.
  EXPECT_EQ(r->ValueIsRedundant(0), -1);
  EXPECT_EQ(r->ValueIsRedundant(1), -1);
  EXPECT_EQ(r->ValueIsRedundant(2), 0);

  ExportAndValues* a = Generic(1, {0, 12, 0, 0});
  ExportAndValues* b = Generic(2, {5, 6, 12, 8});
  // The entries start at 9, a number that is no valid answer, so the check below proves that all
  // four are written. Channel y of a holds 12, which b has in z, hence 2 in second place and -1
  // for the unwritten channels.
  int map[4] = {9, 9, 9, 9};
  EXPECT_TRUE(ExportIsSubset(a, b, map));
  EXPECT_EQ((V4{map[0], map[1], map[2], map[3]}), (V4{-1, 2, -1, -1}));
  // A record is not counted as a subset of itself, so a search over a list that meets the record
  // again does not absorb it.
  EXPECT_FALSE(ExportIsSubset(a, a, map));
  EXPECT_FALSE(ExportIsSubset(b, a, map));  // more values of its own

  // Two channels of one record hold a value: the links take the higher one.
  ExportAndValues* c = Generic(4, {3, 0, 0, 0});
  ExportAndValues* d = Generic(6, {0, 3, 0, 3});
  // Links are matched by value number, so the link of c in slot 4 moves as well. Value 3 sits in y
  // and w of d, and the three links end up at slot 6, channel 3.
  ChangeEntriesInLinkTable(d, cfg->linkTable);
  const uint32_t first = cfg->linkTable->Count() - 3;  // c's link, then d's two
  EXPECT_EQ(At(first), std::make_pair(6, 3));
  EXPECT_EQ(At(first + 1), std::make_pair(6, 3));
  EXPECT_EQ(At(first + 2), std::make_pair(6, 3));
  (void)c;
}

TEST_F(OptionalPassExportTable, SlotQuestions) {
  ExportAndValues* r = Generic(0, {4, 0, 0, 0});
  // The mask is changed after the record was built, to get x written, y forced to 0.0, and z and w
  // unwritten. Claiming z through filled then gives one channel of each kind.
  r->inst->operands[0].swizzle = Mask(0, 2, 1, 1);
  r->filled[2] = 1;
  EXPECT_EQ(r->NumSlotsTaken(), 2);  // x written, z claimed; forced y not
  EXPECT_FALSE(r->SlotIsAvailable(0));
  // A forced channel does not count as taken, yet it is not available either, since the export
  // still outputs a constant there. The number of free channels is therefore not 4 minus
  // NumSlotsTaken: here that would give 2, but only w is free.
  EXPECT_FALSE(r->SlotIsAvailable(1));
  EXPECT_FALSE(r->SlotIsAvailable(2));
  EXPECT_TRUE(r->SlotIsAvailable(3));
  const struct {
    SwizzleOrMaskInfo mask;
    bool canAlign;
  } masks[] = {{Mask(1, 0, 1, 0), true},  {Mask(1, 1, 1, 0), true},  {Mask(0, 1, 0, 1), true},
               {Mask(1, 1, 1, 1), false}, {Mask(0, 0, 0, 0), false}, {Mask(0, 1, 1, 1), false},
               {Mask(0, 0, 1, 1), false}, {Mask(0, 0, 0, 1), false}, {Mask(1, 2, 1, 1), false}};
  // The accepted masks have a plain write behind an unwritten channel, so moving the writes
  // towards x closes a gap. Writes that already start at x without a gap are refused, and so is a
  // lone forced channel.
  for (const auto& m : masks) {
    r->inst->operands[0].swizzle = m.mask;
    EXPECT_EQ(CanAlign(r->inst), m.canAlign) << Bytes(m.mask);
  }
}


// -------------------------------------------------------------- re-slotting

struct OptionalPassReslot : LinkTableFixture {
  static std::vector<int> Slots(const std::vector<ExportAndValues*>& l) {
    std::vector<int> out;
    for (ExportAndValues* e : l) out.push_back(e->inst->operands[0].regNum);
    return out;
  }
  ExportAndValues* Colour(O::RegType t, int index, int slot, V4 v) { return Rec(cfg->colorExports, t, index, slot, v); }
};

TEST_F(OptionalPassReslot, ListOrderGivesTheSlots) {
  // Already in place: nothing changes, links included.
  Colour(O::kRegINC0, 0, 0, {1, 0, 0, 0});
  Colour(O::kRegINC1, 1, 1, {2, 3, 0, 0});
  Colour(O::kRegINC0, 2, 2, {4, 0, 0, 0});
  // The slots already equal the list positions 0, 1 and 2, so this run must leave exports and
  // links as they were.
  ASSERT_FALSE(Run([&] { cfg->ReslotOutputsForGroup(kExportGroupColor, cfg->colorExports); }).jumped);
  EXPECT_EQ(Slots(List(cfg->colorExports)), (std::vector<int>{0, 1, 2}));
  const std::vector<std::pair<int, int>> same = {{0, 0}, {1, 0}, {1, 1}, {2, 0}};
  for (uint32_t i = 0; i < same.size(); ++i) EXPECT_EQ(At(i), same[i]) << i;

  // Out of place: each export takes its position, and its links follow.
  cfg->colorExports = Vector<ExportAndValues*>::Create(ir);
  cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
  Colour(O::kRegINC0, 0, 7, {1, 0, 0, 0});
  Colour(O::kRegINC1, 1, 3, {0, 2, 0, 0});
  // Position in the list decides, not the old slot or the output index: slot 7 becomes 0 and slot
  // 3 becomes 1. The channel is untouched, so the second link keeps y.
  ASSERT_FALSE(Run([&] { cfg->ReslotOutputsForGroup(kExportGroupColor, cfg->colorExports); }).jumped);
  EXPECT_EQ(Slots(List(cfg->colorExports)), (std::vector<int>{0, 1}));
  EXPECT_EQ(At(0), std::make_pair(0, 0));
  EXPECT_EQ(At(1), std::make_pair(1, 1));
  // The old slot is rewritten too, from 3 to 1, so a later step that matches links by old slot
  // finds the export in its new place.
  EXPECT_EQ((*cfg->linkTable)[1]->oldSlot, 1);
}

TEST_F(OptionalPassReslot, ExportsSharingAnOldSlotShareTheNewOne) {
  Generic(9, {1, 0, 0, 0});
  ExportAndValues* b = Generic(4, {0, 2, 0, 0});
  b->inst->operands[0].regNum = 9;  // a second export of slot 9
  (*cfg->linkTable)[1]->oldSlot = (*cfg->linkTable)[1]->newSlot = 9;
  Generic(4, {3, 0, 0, 0});
  // Two links that must not move: one in a slot that no export of the list uses, and one in slot
  // 9, which is remapped, but in a different group.
  ExportValueLink* away = new (ir) ExportValueLink{{}, 8, 5, 0, 20, 0, 20, 0, kExportGroupFlagged};
  ExportValueLink* other = new (ir) ExportValueLink{{}, 8, 5, 0, 9, 0, 9, 0, kExportGroupGeneric};
  cfg->linkTable->Append(away);
  cfg->linkTable->Append(other);
  // The counter is read and advanced. Starting at 2, old slot 9 is mapped to 2 for both of its
  // exports and old slot 4 to 3, so two slots are used up and the counter ends at 4.
  int next = 2;
  bool done = false;
  ASSERT_FALSE(Run([&] {
                 done = UpdateLinkTableWithExportGroup(kExportGroupFlagged, cfg->genericExports, next, cfg);
               }).jumped);
  EXPECT_TRUE(done);
  EXPECT_EQ(Slots(List(cfg->genericExports)), (std::vector<int>{2, 2, 3}));
  for (ExportAndValues* e : List(cfg->genericExports)) EXPECT_EQ(e->inst->operands[0].regType, 5u);
  EXPECT_EQ(next, 4);
  EXPECT_EQ(At(0).first, 2);
  EXPECT_EQ(At(1).first, 2);
  EXPECT_EQ(At(2).first, 3);
  EXPECT_EQ(away->newSlot, 20);   // not in the map
  EXPECT_EQ(other->newSlot, 9);   // another group
}

TEST_F(OptionalPassReslot, NumberingByOutputIndexBehindTheArrayOffset) {
  cfg->pixelInputOffset = 2;
  Rec(cfg->genericExports, O::kRegIN, 0, 9, {1, 0, 0, 0});
  Rec(cfg->genericExports, O::kRegIN, 3, 5, {2, 0, 0, 0});
  // The slot is the array offset plus the output index, 2 + 0 and 2 + 3, so this argument does not
  // take part in the numbering. Old slots 9 and 5 become 2 and 5.
  int unused = 0;
  ASSERT_FALSE(Run([&] {
                 UpdateLinkTableWithExportGroupAndIndexArray(kExportGroupFlagged, cfg->genericExports, unused, compiler);
               }).jumped);
  EXPECT_EQ(Slots(List(cfg->genericExports)), (std::vector<int>{2, 5}));
  EXPECT_EQ(At(0).first, 2);
  EXPECT_EQ(At(1).first, 5);
}

TEST_F(OptionalPassReslot, FixedFunctionColoursTakeFourReservedSlots) {
  Colour(O::kRegINC1, 0, 10, {1, 0, 0, 0});
  Colour(O::kRegINC0, 1, 11, {2, 0, 0, 0});
  // Slots 3 to 6 are reserved whichever colours are present. kRegINC1 of index 0 goes to 4 and
  // kRegINC0 of index 1 to 5, and the counter moves on to 7 although only two colours exist.
  int next = 3;
  ASSERT_FALSE(Run([&] { UpdateLinkTableWithOglColorExportGroup(cfg->colorExports, next, cfg); }).jumped);
  EXPECT_EQ(Slots(List(cfg->colorExports)), (std::vector<int>{4, 5}));
  EXPECT_EQ(next, 7);
  EXPECT_EQ(At(0).first, 4);
  EXPECT_EQ(At(1).first, 5);
  // An output index above 3 takes the slot after the reserved four.
  Colour(O::kRegINC0, 5, 12, {3, 0, 0, 0});
  // The counter is reset so the same block is reserved again. The two earlier colours keep 4 and
  // 5, and the new one takes 7 and moves the counter to 8.
  next = 3;
  ASSERT_FALSE(Run([&] { UpdateLinkTableWithOglColorExportGroup(cfg->colorExports, next, cfg); }).jumped);
  EXPECT_EQ(Slots(List(cfg->colorExports)), (std::vector<int>{4, 5, 7}));
  EXPECT_EQ(next, 8);
}

// Slots from output indices and the array offset come from the shader: a
// group that would leave the 48-entry slot map keeps its slots and links.
TEST_F(OptionalPassReslot, GroupsOutsideTheSlotMapAreLeftAlone) {
  const struct {
    int offset;
    int index;
  } arrays[] = {{0, 48}, {-1, 0}, {40, 8}};
  for (const auto& k : arrays) {
    cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
    cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
    cfg->pixelInputOffset = k.offset;
    // In the first and third case this export alone would fit. It must still keep slot 6, because
    // the group is changed as a whole or not at all.
    Rec(cfg->genericExports, O::kRegIN, 0, 6, {1, 0, 0, 0});
    Rec(cfg->genericExports, O::kRegIN, k.index, 7, {2, 0, 0, 0});
    int unused = 0;
    // Starts as true so that the false checked below can only come from the call.
    bool done = true;
    ASSERT_FALSE(Run([&] {
                   done = UpdateLinkTableWithExportGroupAndIndexArray(kExportGroupFlagged, cfg->genericExports, unused,
                                                                      compiler);
                 }).jumped);
    EXPECT_FALSE(done) << k.offset << " " << k.index;
    EXPECT_EQ(Slots(List(cfg->genericExports)), (std::vector<int>{6, 7}));
    EXPECT_EQ(At(0).first, 6);
    EXPECT_EQ(At(1).first, 7);
  }
  // A running counter that would pass the last entry.
  cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
  cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
  Generic(1, {1, 0, 0, 0});
  Generic(2, {2, 0, 0, 0});
  // Two exports from 47 would need 47 and 48, one too many, and -1 is below the map. The counter
  // must come back unchanged, so a caller can go on with it after a refusal.
  for (int start : {47, -1}) {
    int next = start;
    EXPECT_FALSE(UpdateLinkTableWithExportGroup(kExportGroupFlagged, cfg->genericExports, next, cfg));
    EXPECT_EQ(next, start);
    EXPECT_EQ(Slots(List(cfg->genericExports)), (std::vector<int>{1, 2}));
  }
  // Colours behind a counter near the end.
  Colour(O::kRegINC0, 1, 3, {3, 0, 0, 0});
  // The colour itself would land on 45 + 2 = 47, which is still inside the map. The refusal is due
  // to the whole reserved block, not to the slots in use.
  int next = 45;  // the four reserved slots would end at 48
  EXPECT_FALSE(UpdateLinkTableWithOglColorExportGroup(cfg->colorExports, next, cfg));
  EXPECT_EQ(next, 45);
  EXPECT_EQ(Slots(List(cfg->colorExports)), (std::vector<int>{3}));
}

TEST_F(OptionalPassReslot, ColourPresenceSortingAndIndexedArrays) {
  Colour(O::kRegINC0, 0, 0, {1, 0, 0, 0});
  Colour(O::kRegINC1, 0, 1, {2, 0, 0, 0});
  // Two colours of index 0 are not enough. The answer turns true once an output with a nonzero
  // index joins, and the generic list below behaves the same way.
  EXPECT_FALSE(HasOglColor(cfg->colorExports));
  Colour(O::kRegINC1, 1, 2, {3, 0, 0, 0});
  EXPECT_TRUE(HasOglColor(cfg->colorExports));
  Generic(0, {4, 0, 0, 0});
  EXPECT_FALSE(HasOglColor(cfg->genericExports));
  Rec(cfg->genericExports, O::kRegIN, 2, 1, {5, 0, 0, 0});
  EXPECT_TRUE(HasOglColor(cfg->genericExports));

  cfg->colorExports = Vector<ExportAndValues*>::Create(ir);
  ExportAndValues* c01 = Colour(O::kRegINC0, 1, 0, {1, 0, 0, 0});
  ExportAndValues* c10 = Colour(O::kRegINC1, 0, 1, {2, 0, 0, 0});
  ExportAndValues* c00 = Colour(O::kRegINC0, 0, 2, {3, 0, 0, 0});
  // The order is by output index first and then kRegINC0 before kRegINC1. The list was filed in
  // exactly the reverse order.
  SortColorExports(cfg->colorExports);
  EXPECT_EQ(List(cfg->colorExports), (std::vector<ExportAndValues*>{c00, c10, c01}));

  // Six entries: gaps 4 and 1.
  cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
  // The gap of 4 swaps 3 and 1, giving 5, 1, 9, 0, 7, 3, and the gap of 1 finishes the sort. The
  // records share slot 0, so only the index can order them.
  for (int index : {5, 3, 9, 0, 7, 1}) Rec(cfg->genericExports, O::kRegIN, index, 0, {1, 0, 0, 0});
  SortGenericExports(cfg->genericExports);
  std::vector<int> order;
  for (ExportAndValues* e : List(cfg->genericExports)) order.push_back(IoIndex(e->inst));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 5, 7, 9}));

  EXPECT_FALSE(DetectInterpArray(cfg));
  ExportAndValues* indexed = Rec(cfg->fogExports, O::kRegINFOG, 0, 0, {1, 0, 0, 0});
  // The indexed output is placed in the fog list, which shows that the search is not limited to
  // generic exports.
  indexed->inst->operands[0].regType = O::kRegOLI;
  indexed->inst->numOutputs = 1;
  EXPECT_TRUE(DetectInterpArray(cfg));
}

// ------------------------------------------------------------------ packing

struct OptionalPassPacking : LinkTableFixture {
  static int Slot(const ExportAndValues* e) { return e->inst->operands[0].regNum; }
  static V4 MaskOf(const ExportAndValues* e) { return Bytes(e->inst->operands[0].swizzle); }
  // Byte c names the source component that channel c reads. In moved exports an unwritten channel
  // may hold 4, which names no component.
  static V4 SwzOf(const ExportAndValues* e) { return Bytes(e->inst->GetOperand(1)->swizzle); }
  // Exports that are back in the exit block, in block order.
  std::vector<IRInst*> InExit() {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(exit)) {
      if (IsExportKind(i)) out.push_back(i);
    }
    return out;
  }
};

TEST_F(OptionalPassPacking, NothingMovesWhenTheSlotsAreAlreadyFew) {
  ExportAndValues* a = Generic(0, {5, 6, 7, 8});
  ExportAndValues* b = Generic(1, {9, 0, 0, 0});
  // Five values need two slots, and two are in use, so there is nothing to gain and the exports
  // stay as built.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(cfg->packedValueCount, 5);
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{a, b}));
  EXPECT_EQ(MaskOf(b), (V4{0, 1, 1, 1}));
  EXPECT_EQ(Slot(b), 1);
  EXPECT_EQ(At(4), std::make_pair(1, 0));
  // The word holds the usage in the upper half and the usage index in the lower: 5 and 1 * 4 + 0.
  EXPECT_EQ(b->inst->kindData[0], static_cast<uint32_t>(0x50004));  // semantics kept
}

TEST_F(OptionalPassPacking, ARepeatedChannelKeepsItsFirstCopy) {
  ExportAndValues* a = Generic(0, {5, 6, 5, 0});
  ExportAndValues* b = Generic(1, {7, 0, 0, 0});
  // With the repeated 5 counted once, three values are left and one slot is enough, so the second
  // slot can be given up.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(cfg->packedValueCount, 3);
  EXPECT_EQ(a->uniqueCt, 2);
  EXPECT_EQ(At(2), std::make_pair(0, 0));  // z now reads x
  // The slot of b is merged into a's free z.
  EXPECT_EQ(Slot(b), 0);
  EXPECT_EQ(MaskOf(b), (V4{1, 1, 0, 1}));
  EXPECT_EQ(At(3), std::make_pair(0, 2));
  // The first export gives up z, so the two exports now write slot 0 with masks that do not
  // overlap. Both stay in the list as separate instructions.
  EXPECT_EQ(MaskOf(a).z, 1);
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{a, b}));
  EXPECT_EQ(InExit(), (std::vector<IRInst*>{a->inst, b->inst}));
  // The semantic words are cleared once packing has changed the layout. From then on the link
  // table tells where a semantic is found.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(a->inst->kindData[c], 0u) << c;
}

TEST_F(OptionalPassPacking, WithoutCrossVectorPackingWritesAreAlignedToX) {
  ExportAndValues* a = Generic(0, {0, 5, 0, 6});
  ExportAndValues* b = Generic(1, {7, 8, 9, 0});
  ExportAndValues* c = Generic(2, {10, 0, 0, 0});
  // Six values fit two slots instead of three. The y and w writes of a move to x and y, so its
  // swizzle becomes 1, 3 to keep reading the same source components.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(Values(a), (V4{5, 6, 0, 0}));
  EXPECT_EQ(MaskOf(a), (V4{0, 0, 1, 1}));
  EXPECT_EQ(SwzOf(a), (V4{1, 3, 2, 0}));
  EXPECT_EQ(At(0), std::make_pair(0, 0));
  EXPECT_EQ(At(1), std::make_pair(0, 1));
  // x, y, z stays; the single x fills b's w.
  EXPECT_EQ(Values(b), (V4{7, 8, 9, 0}));
  EXPECT_EQ(MaskOf(b), (V4{0, 0, 0, 1}));
  EXPECT_EQ(At(2), std::make_pair(1, 0));
  EXPECT_EQ(At(4), std::make_pair(1, 2));
  EXPECT_EQ(Slot(c), 1);
  EXPECT_EQ(At(5), std::make_pair(1, 3));
  // The list is regrouped by target slot: b and the export that fills its w come first, then a in
  // a slot of its own.
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{b, c, a}));
}

TEST_F(OptionalPassPacking, AnExportWhoseValuesAnotherWritesIsAbsorbed) {
  ExportAndValues* a = Generic(0, {5, 6, 0, 0});
  ExportAndValues* b = Generic(1, {6, 7, 5, 0});
  // Both values of a also occur in b, so its links are pointed at b's channels and the export
  // itself goes. It must leave the list, the root set and the block together.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(At(0), std::make_pair(1, 2));  // x -> z
  EXPECT_EQ(At(1), std::make_pair(1, 0));  // y -> x
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{b}));
  EXPECT_FALSE(InRootSet(a->inst));
  EXPECT_EQ(InExit(), (std::vector<IRInst*>{b->inst}));
}

TEST_F(OptionalPassPacking, CrossVectorPackingDropsRepeatsAcrossExports) {
  target->crossVector = true;
  ExportAndValues* a = Generic(0, {5, 6, 7, 0});
  ExportAndValues* b = Generic(1, {7, 8, 0, 0});
  // The 7 is shared, so four different values remain and fit one slot. Only the 8 of b still needs
  // writing; it moves from y to w, and the w swizzle byte stays 1 to read the old component.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(At(2), std::make_pair(0, 2));  // a's 7
  EXPECT_EQ(At(3), std::make_pair(0, 2));  // b's 7
  EXPECT_EQ(At(4), std::make_pair(0, 3));  // 8 in the first slot's w
  EXPECT_EQ(Slot(b), 0);
  EXPECT_EQ(Values(b), (V4{0, 0, 0, 8}));
  EXPECT_EQ(MaskOf(b), (V4{1, 1, 1, 0}));
  EXPECT_EQ(SwzOf(b), (V4{4, 4, 4, 1}));
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{a, b}));

  // An export left without a value of its own is dropped.
  cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
  cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
  ExportAndValues* p = Generic(0, {5, 6, 0, 0});
  ExportAndValues* q = Generic(1, {5, 0, 0, 0});
  ExportAndValues* r = Generic(2, {7, 0, 0, 0});
  // The only value of q is already in p, so nothing is left for it to write. That frees no channel
  // by itself, but r can then join p's slot at z.
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{p, r}));
  EXPECT_FALSE(InRootSet(q->inst));
  EXPECT_EQ(q->inst->prev, nullptr);
  EXPECT_EQ(At(2), std::make_pair(0, 0));  // q's 5 reads p's x
  EXPECT_EQ(At(3), std::make_pair(0, 2));
}

TEST_F(OptionalPassPacking, TwoHalfUsedSlotsAreMerged) {
  ExportAndValues* a = Generic(0, {5, 6, 0, 0});
  ExportAndValues* b = Generic(1, {7, 8, 0, 0});
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(Slot(b), 0);
  EXPECT_EQ(MaskOf(b), (V4{1, 1, 0, 0}));
  // The values move from x and y to z and w, while the swizzle bytes 0 and 1 move with them so the
  // same components are read.
  EXPECT_EQ(SwzOf(b), (V4{4, 4, 0, 1}));
  EXPECT_EQ(Values(b), (V4{0, 0, 7, 8}));
  EXPECT_EQ(At(2), std::make_pair(0, 2));
  EXPECT_EQ(At(3), std::make_pair(0, 3));
  EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{a, b}));
}

// A channel forced to 0.0 or 1.0 keeps its mask code when it moves; written
// as a plain write it would copy whatever its swizzle byte names.
TEST_F(OptionalPassPacking, ForcedChannelsMoveAsForcedChannels) {
  Generic(0, {5, 6, 0, 0});
  ExportAndValues* b = Generic(1, {7, 8, 0, 0});
  // Only the mask changes here; the record and its links still hold 7 and 8, so the forced channel
  // is moved like any other value.
  b->inst->operands[0].swizzle = Mask(3, 0, 1, 1);  // x forced to 1.0
  ASSERT_FALSE(Pack().jumped);
  EXPECT_EQ(Slot(b), 0);
  EXPECT_EQ(MaskOf(b), (V4{1, 1, 3, 0}));
  EXPECT_EQ(Values(b), (V4{0, 0, 7, 8}));

  target->crossVector = true;
  cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
  cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
  ExportAndValues* p = Generic(0, {1, 2, 3, 0});
  ExportAndValues* q = Generic(1, {4, 5, 6, 0});
  ExportAndValues* v = Generic(2, {7, 8, 0, 0});
  v->inst->operands[0].swizzle = Mask(2, 0, 1, 1);  // x forced to 0.0
  // Eight values fill two slots exactly, but p and q have one free channel each, so v fits into
  // neither as a whole. Two new exports replace it, one per channel.
  ASSERT_FALSE(Pack().jumped);
  // v is split into the free w of p and q.
  EXPECT_FALSE(InRootSet(v->inst));
  std::vector<ExportAndValues*> out = List(cfg->genericExports);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], p);
  EXPECT_EQ(out[1], q);
  EXPECT_EQ(Slot(out[2]), 0);
  // The forced x of v arrives in w with code 2 intact. The plain y goes to the other slot with
  // code 0 and swizzle 1, so it still reads y.
  EXPECT_EQ(MaskOf(out[2]), (V4{1, 1, 1, 2}));
  EXPECT_EQ(SwzOf(out[2]), (V4{0, 0, 0, 0}));
  EXPECT_EQ(Slot(out[3]), 1);
  EXPECT_EQ(MaskOf(out[3]), (V4{1, 1, 1, 0}));
  EXPECT_EQ(SwzOf(out[3]), (V4{1, 1, 1, 1}));
  EXPECT_EQ(Values(out[3]), (V4{0, 0, 0, 8}));
  EXPECT_TRUE(InRootSet(out[2]->inst));
  EXPECT_EQ(At(6), std::make_pair(0, 3));
  EXPECT_EQ(At(7), std::make_pair(1, 3));
  // Behind the first group's exports, in list order.
  std::vector<IRInst*> placed = InExit();
  ASSERT_GE(placed.size(), 4u);
  // The exit block still holds the exports of the first half of the test, so only the last four
  // are compared. The size check above keeps the iterator arithmetic in range.
  EXPECT_EQ(std::vector<IRInst*>(placed.end() - 4, placed.end()),
            (std::vector<IRInst*>{p->inst, q->inst, out[2]->inst, out[3]->inst}));
}

TEST_F(OptionalPassPacking, GroupsThePackingCannotHoldAreLeftAlone) {
  // Without value numbering every channel would repeat every other.
  const struct {
    bool vn;
    int slot;
  } cases[] = {{false, 1}, {true, 12}, {true, -1}};
  for (const auto& k : cases) {
    // The flag is set or cleared in each round, because the first case would otherwise leave
    // numbering off for the ones after it.
    if (k.vn) {
      compiler->SetOptFlag(9);
    } else {
      compiler->ResetOptFlag(9);
    }
    cfg->genericExports = Vector<ExportAndValues*>::Create(ir);
    cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
    // The same values merge into one slot in TwoHalfUsedSlotsAreMerged, so only the missing value
    // numbering or the slot, 12 or -1, can be what stops the packing here.
    ExportAndValues* a = Generic(0, {5, 6, 0, 0});
    ExportAndValues* b = Generic(k.slot, {7, 8, 0, 0});
    ASSERT_FALSE(Pack().jumped);
    EXPECT_EQ(List(cfg->genericExports), (std::vector<ExportAndValues*>{a, b})) << k.slot;
    EXPECT_EQ(Slot(b), k.slot);
    EXPECT_EQ(MaskOf(b), (V4{0, 0, 1, 1}));
    EXPECT_EQ(At(2), std::make_pair(k.slot, 0));
    EXPECT_TRUE(InRootSet(b->inst));
    // Still linked into a block, which shows that the refusal comes before any export is taken out
    // for re-placing, or that it was put back.
    EXPECT_NE(b->inst->prev, nullptr);
  }
}

}  // namespace
