// The Zentho target's declaration tables: what the recording operations
// store, how vertex outputs get their slots, vertex inputs their registers,
// and the pixel linkage queries.
#include <gtest/gtest.h>

#include "backend/ir/reg_types.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

// Checks the tables that tie a shader's inputs and outputs to semantics and registers. Recording
// calls append entries, to the input table for a pixel shader's interpolants and to the output
// table for a vertex shader's. Slot assignment walks the exports of the exit block, rewrites their
// operands and declares each output on the way; input assignment does the register side for the
// loads of the entry block. A full table, a usage out of range or a lack of registers ends the
// compile with a result code, which the tests catch through Run.
constexpr SwizzleOrMaskInfo kIdentity = SwizzleOrMaskInfo(kIdentitySwizzle);
// Selector 4 in all four channels, which leaves defaultValue at 0 (see the last row of the
// defaults table).
constexpr SwizzleOrMaskInfo kNoDefaults = SwizzleOrMaskInfo(0x04040404u);

struct ZenthoTargetDecls : ZenthoFixture {
  // An export of the output (type, number) in the exit block writing mask,
  // each channel with its (IR usage, index) semantic.
  IRInst* Export(RegType type, int number, SwizzleOrMaskInfo mask, const int (&usage)[4], const int (&index)[4]) {
    IRInst* e = New(IrExportFloat);
    e->operands[0].regType = static_cast<uint32_t>(type);
    e->operands[0].regNum = number;
    // A mask channel of 0 is written and 1 is not, so the 0u passed by the short form below writes
    // all four channels.
    e->operands[0].swizzle = mask;
    for (int ch = 0; ch < 4; ++ch) {
      e->SetComponentSemanticForExport(ch, static_cast<OpTables::ImportUsage>(usage[ch]), index[ch]);
    }
    // The register type and number are stored a second time here, apart from operand 0, which slot
    // assignment overwrites with the slot.
    e->kindData[4] = static_cast<uint32_t>(type);
    e->kindData[5] = static_cast<uint32_t>(number);
    static_cast<Block*>(exit)->Append(*e);
    return e;
  }
  IRInst* Export(RegType type, int number, int usage, int index) {
    const int u[4] = {usage, usage, usage, usage};
    const int i[4] = {index, index, index, index};
    return Export(type, number, SwizzleOrMaskInfo(0u), u, i);
  }
  // The expected selectors of a declaration: a channel in the component mask selects itself, 0 to
  // 3, and a channel outside it holds 8. Mask 0x5 (x and z) gives 0, 8, 2, 8.
  static uint32_t Selectors(int x, int y, int zc, int w) { return SwizzleOrMaskInfo(x, y, zc, w).Value(); }

  // src.pairedPixelInputs points at this in some tests. As a member it is still alive when
  // TearDown destroys the handle.
  PsLinkage linkage = {};
};

TEST_F(ZenthoTargetDecls, InputDeclarationFields) {
  Shader(1);
  // x, y and z add 2 when all three are 6, and w adds 1 when it is 6. So 5, 5, 5, 6 gives 1 and 6,
  // 6, 6, 6 gives 3, while a lone 6 in y adds nothing.
  const struct {
    SwizzleOrMaskInfo defaults;
    uint32_t want;
  } defaults[] = {
      {SwizzleOrMaskInfo(5, 5, 5, 6), 1}, {SwizzleOrMaskInfo(6, 6, 6, 6), 3}, {SwizzleOrMaskInfo(5, 6, 5, 5), 0},
      {SwizzleOrMaskInfo(6, 6, 6, 5), 2}, {SwizzleOrMaskInfo(5, 5, 5, 5), 0}, {SwizzleOrMaskInfo(4, 4, 4, 4), 0},
  };
  for (const auto& t : defaults) {
    ASSERT_FALSE(Run([&] { z->SetInterpUsage(3, 6, 1, kIdentity, 0, 0, 0, 0, 0xF, 9, t.defaults, cfg); }).jumped);
    // Each row appends another entry, so the newest one is read.
    EXPECT_EQ(z->inputDecls[z->numInputDecls - 1].defaultValue, t.want);
  }
  ASSERT_FALSE(Run([&] { z->SetInterpUsage(0x1A7, 5, 2, kIdentity, 1, 1, 1, 1, 0x5, 11, kNoDefaults, cfg); }).jumped);
  const SemanticDecl& d = z->inputDecls[z->numInputDecls - 1];
  EXPECT_EQ(d.usage, 5u);
  EXPECT_EQ(d.usageIndex, 2u);
  EXPECT_EQ(d.valid, 1u);
  // Only the low byte of the register 0x1A7 is kept, repeated in all four bytes.
  EXPECT_EQ(d.logicalReg, 0xA7A7A7A7u);
  EXPECT_EQ(d.componentMask, 0x5u);
  EXPECT_EQ(d.selectors, Selectors(0, 8, 2, 8));
  EXPECT_EQ(d.centroid, 0u);  // centre-sampled
  EXPECT_EQ(d.flat, 1u);
  EXPECT_EQ(d.interpFlag3, 1u);
  EXPECT_EQ(d.hwReg, 11u);
  EXPECT_EQ(z->numOutputDecls, 0);
}

TEST_F(ZenthoTargetDecls, OutputDeclarationsAndTheirLookup) {
  Shader(0);
  int centre = -1;
  ASSERT_FALSE(Run([&] { centre = z->SetOutputDcl(2, 4, 0, 0, 0x1, 2); }).jumped);
  EXPECT_EQ(centre, 1);
  ASSERT_FALSE(Run([&] { z->SetInterpUsage(3, 6, 7, kIdentity, 1, 0, 0, 0, 0x6, 3, kNoDefaults, cfg); }).jumped);
  ASSERT_EQ(z->numOutputDecls, 2);
  // Fog reads x in every channel whatever its mask.
  EXPECT_EQ(z->outputDecls[0].selectors, 0u);
  EXPECT_EQ(z->outputDecls[0].centroid, 1u);
  EXPECT_EQ(z->outputDecls[1].selectors, Selectors(8, 1, 2, 8));
  EXPECT_EQ(z->outputDecls[1].centroid, 0u);
  EXPECT_EQ(z->outputDecls[1].logicalReg, 0x03030303u);
  EXPECT_EQ(z->numInputDecls, 0);
  // Usage and index must match in the same entry: 6 with 0 is not found below, although usage 6
  // and index 0 each occur in the table.
  EXPECT_TRUE(z->IsInterpUsageInOutputSem(6, 7));
  EXPECT_TRUE(z->IsInterpUsageInOutputSem(4, 0));
  EXPECT_FALSE(z->IsInterpUsageInOutputSem(6, 0));
  z->ReInit(c);
  EXPECT_FALSE(z->IsInterpUsageInOutputSem(6, 7));
  EXPECT_EQ(z->outputDecls[1].valid, 0u);
}

TEST_F(ZenthoTargetDecls, VertexInputSlots) {
  Shader(0);
  z->SetVertexInputSlot(0, 4, 0x23, SwizzleOrMaskInfo(0, 1, 0, 1));
  const SemanticDecl& d = z->inputDecls[0];
  EXPECT_EQ(d.usage, 6u);
  EXPECT_EQ(d.usageIndex, 4u);
  EXPECT_EQ(d.hwReg, 0x23u);
  EXPECT_EQ(d.logicalReg, 0x23232323u);
  // The mask 0, 1, 0, 1 writes x and z, which are bits 0 and 2.
  EXPECT_EQ(d.componentMask, 0x5u);
  EXPECT_EQ(d.selectors, Selectors(0, 8, 2, 8));
  EXPECT_EQ(d.valid, 1u);
}

TEST_F(ZenthoTargetDecls, TablesStopAtTheRecordCapacity) {
  const struct {
    int kind;
    int capacity;
    void (*add)(Zentho*, CFG*);
  } cases[] = {
      {0, 16, [](Zentho* t, CFG*) { t->SetVertexInputSlot(0, 0, 1, SwizzleOrMaskInfo(0u)); }},
      {1, 48, [](Zentho* t, CFG* g) { t->SetInterpUsage(0, 6, 0, kIdentity, 0, 0, 0, 0, 0xF, 0, kNoDefaults, g); }},
      {0, 48, [](Zentho* t, CFG* g) { t->SetInterpUsage(0, 6, 0, kIdentity, 0, 0, 0, 0, 0xF, 0, kNoDefaults, g); }},
  };
  for (const auto& t : cases) {
    cfg->shaderKind = t.kind;
    // Empties the tables, so each case fills its own from zero.
    z->ReInit(c);
    for (int k = 0; k < t.capacity; ++k) ASSERT_FALSE(Run([&] { t.add(z, cfg); }).jumped) << k;
    auto r = Run([&] { t.add(z, cfg); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultUnsupportedOperand);
    // The refused entry is not counted, so the count stays at the capacity.
    EXPECT_EQ(z->numInputDecls + z->numOutputDecls, t.capacity);
  }
}

TEST_F(ZenthoTargetDecls, OutputSlotsInExitBlockOrderWithFogLast) {
  Shader(0);
  // Fog stands first in the block but must still get the last slot, 2, after the generic output
  // and the colour.
  IRInst* fog = Export(kRegINFOG, 0, 4, 0);
  IRInst* generic = Export(kRegIN, 3, 6, 0);
  IRInst* colour = Export(kRegINC1, 1, 8, 1);
  IRInst* position = Export(kRegEP, 0, 0, 0);
  ASSERT_FALSE(Run([&] { z->AssignVertexShaderOutputSlots(cfg); }).jumped);
  // Three slots for four declarations, since the position is declared without using one.
  EXPECT_EQ(z->exportSlotCount, 3);
  ASSERT_EQ(z->numOutputDecls, 4);
  const struct {
    uint32_t usage, index, slot;
    uint32_t selectors;
  } want[] = {
      {6, 0, 0, Selectors(0, 1, 2, 3)},  // the generic output
      {2, 3, 1, Selectors(0, 1, 2, 3)},  // the second colour kind with index 1
      {0, 0, 0, Selectors(0, 1, 2, 3)},  // the position: no slot
      {4, 0, 2, 0},                      // fog, the last slot
  };
  // The position is declared where it stands, fog at the end.
  const SemanticDecl* d = z->outputDecls;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(d[k].usage, want[k].usage) << k;
    EXPECT_EQ(d[k].usageIndex, want[k].index) << k;
    EXPECT_EQ(d[k].logicalReg & 0xFF, want[k].slot) << k;
    EXPECT_EQ(d[k].selectors, want[k].selectors) << k;
  }
  // Exports with a slot now name it in their operand; the position keeps its own register type.
  EXPECT_EQ(generic->operands[0].regType, static_cast<uint32_t>(kRegSLOT));
  EXPECT_EQ(generic->operands[0].regNum, 0);
  EXPECT_EQ(colour->operands[0].regNum, 1);
  EXPECT_EQ(fog->operands[0].regType, static_cast<uint32_t>(kRegSLOT));
  EXPECT_EQ(fog->operands[0].regNum, 2);
  EXPECT_EQ(position->operands[0].regType, static_cast<uint32_t>(kRegEP));
}

TEST_F(ZenthoTargetDecls, ChannelsWithTwoSemanticsShareTheSlot) {
  Shader(0);
  const int usage[4] = {6, 6, 6, 6};
  // x and y carry index 4, z and w index 5. One export therefore becomes two declarations with
  // masks 0x3 and 0xC, both on slot 0.
  const int index[4] = {4, 4, 5, 5};
  Export(kRegIN, 0, SwizzleOrMaskInfo(0u), usage, index);
  const int colourUsage[4] = {7, 7, 7, 7};
  const int colourIndex[4] = {1, 1, 1, 1};
  Export(kRegINC0, 2, SwizzleOrMaskInfo(0, 0, 1, 1), colourUsage, colourIndex);
  ASSERT_FALSE(Run([&] { z->AssignVertexShaderOutputSlots(cfg); }).jumped);
  ASSERT_EQ(z->numOutputDecls, 3);
  EXPECT_EQ(z->outputDecls[0].componentMask, 0x3u);
  EXPECT_EQ(z->outputDecls[0].usageIndex, 4u);
  EXPECT_EQ(z->outputDecls[1].componentMask, 0xCu);
  EXPECT_EQ(z->outputDecls[1].usageIndex, 5u);
  EXPECT_EQ(z->outputDecls[1].selectors, Selectors(8, 8, 2, 3));
  EXPECT_EQ(z->outputDecls[0].logicalReg, z->outputDecls[1].logicalReg);
  // The first colour kind with a non-zero index is colour 2, written in x, y.
  EXPECT_EQ(z->outputDecls[2].usage, 2u);
  // The two colour kinds interleave: index 1 becomes 2 for this kind and 3 for kRegINC1 in the
  // test above.
  EXPECT_EQ(z->outputDecls[2].usageIndex, 2u);
  EXPECT_EQ(z->outputDecls[2].componentMask, 0x3u);
  EXPECT_EQ(z->outputDecls[2].logicalReg & 0xFF, 1u);
  EXPECT_EQ(z->exportSlotCount, 2);
}

TEST_F(ZenthoTargetDecls, LinkageFixesTheSlots) {
  // With a valid linkage the register numbers already are the slots. Assignment keeps 5, 7 and 2,
  // counts no slots of its own and does not move fog to the end.
  linkage.mode = 1;
  src.pairedPixelInputs = &linkage;
  Shader(0);
  EXPECT_TRUE(IsLinkageValidForVS(c));
  IRInst* a = Export(kRegIN, 5, 6, 0);
  IRInst* fog = Export(kRegINFOG, 7, 4, 0);
  IRInst* b = Export(kRegIN, 2, 6, 1);
  ASSERT_FALSE(Run([&] { z->AssignVertexShaderOutputSlots(cfg); }).jumped);
  EXPECT_EQ(z->exportSlotCount, 0);
  EXPECT_EQ(a->operands[0].regNum, 5);
  EXPECT_EQ(fog->operands[0].regNum, 7);
  EXPECT_EQ(b->operands[0].regNum, 2);
  ASSERT_EQ(z->numOutputDecls, 3);
  EXPECT_EQ(z->outputDecls[1].usage, 4u);  // fog stays in exit-block order
  EXPECT_EQ(z->outputDecls[1].logicalReg & 0xFF, 7u);

  // The linkage is read through the pointer on each call, so changing it here takes effect without
  // another Shader call. A null pointer counts as no linkage.
  linkage.mode = 0;
  EXPECT_FALSE(IsLinkageValidForVS(c));
  src.pairedPixelInputs = nullptr;
  EXPECT_FALSE(IsLinkageValidForVS(c));
}

TEST_F(ZenthoTargetDecls, UsageBeyondTheTableFails) {
  Shader(0);
  Export(kRegIN, 0, 22, 0);
  auto r = Run([&] { z->AssignVertexShaderOutputSlots(cfg); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

TEST_F(ZenthoTargetDecls, TextureResourceIdOffset) {
  src.pairedPixelInputs = &linkage;
  Shader(0);
  EXPECT_EQ(z->GetTextureFetchResourceIdOffset(c), 0);
  // linkage.mode is still 0, so the offset does not depend on the linkage fixing the slots.
  linkage.resourceIdOffsetFlag = 1;
  EXPECT_EQ(z->GetTextureFetchResourceIdOffset(c), 21);
  // The flag stays set; a pixel shader gets 0 all the same.
  cfg->shaderKind = 1;
  EXPECT_EQ(z->GetTextureFetchResourceIdOffset(c), 0);
}

TEST_F(ZenthoTargetDecls, VertexInputRegistersFromOne) {
  Shader(0);
  IRInst* loads[3];
  for (IRInst*& l : loads) {
    l = New(IrLoad);
    static_cast<Block*>(entry)->Append(*l);
  }
  loads[1]->operands[0].regNum = 40;
  loads[1]->flags |= kInstFinalRegister;  // already placed
  cfg->availablePhysicals->Reset(2);      // taken by another input
  ASSERT_FALSE(Run([&] { z->AssignVertexShaderInputRegisters(cfg); }).jumped);
  // Register 0 is free but not handed out. The first load gets 1, the placed one keeps 40 without
  // using up a number, and the third skips the taken 2 and gets 3.
  EXPECT_EQ(loads[0]->operands[0].regNum, 1);
  EXPECT_EQ(loads[1]->operands[0].regNum, 40);
  EXPECT_EQ(loads[2]->operands[0].regNum, 3);
  // An assigned register has to leave both sets, or a later step could hand it out again.
  EXPECT_FALSE(cfg->availablePhysicals->Test(1));
  EXPECT_FALSE(cfg->allocatablePhysicals->Test(3));
  EXPECT_EQ(cfg->inputRegsAssigned, 1);
  EXPECT_NE(loads[2]->flags & kInstFinalRegister, 0u);
}

TEST_F(ZenthoTargetDecls, NoFreeInputRegisterFails) {
  Shader(0);
  // With every register taken, a single load is enough to fail.
  for (uint64_t r = 0; r < cfg->availablePhysicals->bitCount; ++r) cfg->availablePhysicals->Reset(r);
  static_cast<Block*>(entry)->Append(*New(IrLoad));
  auto r = Run([&] { z->AssignVertexShaderInputRegisters(cfg); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultPreAssignedExhausted);
}

}  // namespace
}  // namespace zt
