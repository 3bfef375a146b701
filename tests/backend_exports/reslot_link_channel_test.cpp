// Re-slotting a group's exports moves only the links of the channels each
// export carries: a link of the same output semantic that the packing moved
// to another channel names a component some other export carries, and keeps
// its slot.
#include "tests/backend_exports/exports_fixture.h"

#include "backend/opt/ssa/export_table.h"

namespace {

using namespace exptest;

struct ReslotLinks : ExportsFixture {};

TEST_F(ReslotLinks, OnlyTheLinkOfTheExportedChannelFollowsTheExport) {
  cfg->colorExports = Vector<ExportAndValues*>::Create(ir);
  cfg->linkTable = Vector<ExportValueLink*>::Create(ir);
  Edge(entry, exit);
  // A colour export in slot 7 whose channel x carries semantic (5, 0), the
  // only list entry: re-slotting moves it to slot 0.
  IRInst* e = Export(O::kRegINC0, 0, Value(entry), SwizzleOrMaskInfo(0x01010100u));
  e->operands[0].regNum = 7;
  for (int c = 0; c < 4; ++c) e->SetComponentSemanticForExport(c, static_cast<O::ImportUsage>(5), c);
  ExportAndValues* r = new (ir) ExportAndValues(e);
  r->values[0] = 1;
  r->uniqueCt = 1;
  cfg->colorExports->Append(r);
  // First in the table: semantic (5, 0) packed into channel y of slot 7 by
  // some other export; then the link of e's own channel x.
  ExportValueLink* packed = new (ir) ExportValueLink{{}, 9, 5, 0, 7, 1, 7, 1, kExportGroupColor};
  ExportValueLink* own = new (ir) ExportValueLink{{}, 1, 5, 0, 7, 0, 7, 0, kExportGroupColor};
  cfg->linkTable->Append(packed);
  cfg->linkTable->Append(own);

  ASSERT_FALSE(Run([&] { cfg->ReslotOutputsForGroup(kExportGroupColor, cfg->colorExports); }).jumped);
  EXPECT_EQ(e->operands[0].regNum, 0);
  EXPECT_EQ(own->newSlot, 0);
  EXPECT_EQ(own->oldSlot, 0);
  EXPECT_EQ(packed->newSlot, 7) << "the packed link names another export's slot";
  EXPECT_EQ(packed->oldSlot, 7);
}

}  // namespace
