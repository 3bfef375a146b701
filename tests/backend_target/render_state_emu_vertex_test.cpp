// The vertex stage's fixed-function emulation, on hand-built vertex shaders
// with a render-state block stand-in: the fog factor and the pixel fog
// interpolants, edge flags, the point-size clamp, the linkage with the pixel
// shader's inputs and the binning code. Numeric effects are checked by
// evaluating the inserted instructions on worked inputs.
#include <gtest/gtest.h>

#include "tests/backend_target/render_state_emu_fixture.h"

namespace zt {
namespace {

using O = OpTables::Op;

struct RenderStateEmuVertex : RenderStateEmuFixture {
  void SetUp() override {
    RenderStateEmuFixture::SetUp();
    Shader(0);
  }
};

// ---- fog factor ----

TEST_F(RenderStateEmuVertex, FogFactorOnlyWhenTheShaderWritesNoFog) {
  Flag(56, 3);  // vertex fog
  Reg(OpTables::kRegEP, 0);
  ASSERT_FALSE(Run([&] { z->MaybeExportVertexFogFactor(cfg, c); }).jumped);
  auto moves = InstsOf(exit, O::IrMovFloat);
  ASSERT_EQ(moves.size(), 1u);
  VRegInfo* fog = Reg(OpTables::kRegINFOG, 0);
  EXPECT_EQ(moves[0]->operands[0].reg, Standing(fog));
  const float want[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(BitsOf(ValueRead(moves[0], 1, ch)), Bits(want[ch])) << ch;
  // The fog output now has its export, so asking again adds nothing.
  ASSERT_FALSE(Run([&] { z->MaybeExportVertexFogFactor(cfg, c); }).jumped);
  EXPECT_EQ(InstsOf(exit, O::IrMovFloat).size(), 1u);
}

TEST_F(RenderStateEmuVertex, FogFactorNotAskedForOrAlreadyWritten) {
  ASSERT_FALSE(Run([&] { z->MaybeExportVertexFogFactor(cfg, c); }).jumped);
  EXPECT_TRUE(Insts(exit).empty());
  Flag(56, 3);
  Reg(OpTables::kRegINFOG, 0);  // the shader writes fog
  const size_t before = Insts(exit).size();
  ASSERT_FALSE(Run([&] { z->MaybeExportVertexFogFactor(cfg, c); }).jumped);
  EXPECT_EQ(Insts(exit).size(), before);
}

// ---- pixel fog interpolants (asked only by a target that has pixel fog) ----

struct FogInterpCase {
  const char* name;
  int flagBits57;         // bits of byte 57: 0 transformed, 2 index Z, 3 index W, 4 table fog in the ALU
  int instructions;       // inserted into B
  float x;                // the fog output's x for position (1, 2, 3, 8)
};

struct RenderStateEmuVertexFogInterp : RenderStateEmuVertex, ::testing::WithParamInterface<FogInterpCase> {};

TEST_P(RenderStateEmuVertexFogInterp, FogOutputFromThePosition) {
  const FogInterpCase& k = GetParam();
  block.flags[1] = static_cast<uint8_t>(k.flagBits57);
  Block* b = Body();
  VRegInfo* fog = nullptr;
  VRegInfo* pos = nullptr;
  ASSERT_FALSE(WithPixelFog([&](Zentho& t) {
    pos = Standing(Reg(OpTables::kRegEP, 0));
    t.MaybeWritePixelFogInterps(cfg, c);
    fog = Reg(OpTables::kRegINFOG, 0);
  }).jumped);
  std::vector<IRInst*> inserted = Insts(b);
  ASSERT_EQ(inserted.size(), static_cast<size_t>(k.instructions));
  if (k.instructions == 0) return;
  IrEval e;
  e.Set(pos, {1.0f, 2.0f, 3.0f, 8.0f});
  ASSERT_TRUE(e.Run(inserted));
  EXPECT_EQ(Bits(e.Get(Standing(fog))[0]), Bits(k.x));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStateEmuVertexFogInterp,
    ::testing::Values(FogInterpCase{"IndexW", 1 << 3, 1, 8.0f},
                      FogInterpCase{"IndexWTransformed", 1 << 3 | 1 << 0, 1, 0.125f},
                      // -(0) + w, times the table scale 0.0.
                      FogInterpCase{"IndexWTableFogInAlu", 1 << 3 | 1 << 4, 2, 0.0f},
                      // (1/w) * 0.0 * z + 0.0.
                      FogInterpCase{"IndexZ", 1 << 2, 3, 0.0f}, FogInterpCase{"NoIndex", 0, 0, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderStateEmuVertex, PixelFogIsNeverAskedOfTheZenthoTarget) {
  block.flags[1] = 0xFF;
  Block* b = Body();
  Reg(OpTables::kRegEP, 0);
  ASSERT_FALSE(Run([&] { z->MaybeWritePixelFogInterps(cfg, c); }).jumped);
  EXPECT_TRUE(Insts(b).empty());
}

// ---- edge flags ----

TEST_F(RenderStateEmuVertex, EdgeFlagFetchedAndMovedIntoTheMiscExport) {
  Flag(56, 6);
  Reg(OpTables::kRegEP, 0);
  ASSERT_FALSE(Run([&] { z->MaybeExportEdgeFlags(cfg, c); }).jumped);
  EXPECT_EQ(cfg->edgeFlagFlag, 1);
  std::vector<IRInst*> in = Insts(entry);
  ASSERT_FALSE(in.empty());
  IRInst* fetch = in.back();
  EXPECT_EQ(Opcode(fetch), static_cast<uint32_t>(O::IrFetchVertex));
  EXPECT_EQ(fetch->operands[0].regType, static_cast<uint32_t>(OpTables::kRegV));
  EXPECT_EQ(fetch->operands[0].regNum, -1);
  std::vector<IRInst*> out = Insts(exit);
  ASSERT_FALSE(out.empty());
  IRInst* mov = out.front();  // first in the exit block, before the misc export
  EXPECT_EQ(Opcode(mov), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(mov->operands[0].reg, Standing(Reg(OpTables::kRegES, 0)));
  EXPECT_EQ(mov->operands[0].swizzle, ScalarMask[1]);
  EXPECT_EQ(mov->operands[1].reg, fetch->operands[0].reg);
  EXPECT_EQ(mov->operands[1].swizzle, ScalarSwizzle[0]);
}

TEST_F(RenderStateEmuVertex, EdgeFlagOffAddsNothing) {
  ASSERT_FALSE(Run([&] { z->MaybeExportEdgeFlags(cfg, c); }).jumped);
  EXPECT_EQ(cfg->edgeFlagFlag, 0);
  EXPECT_TRUE(Insts(entry).empty());
  EXPECT_TRUE(Insts(exit).empty());
}

// The edge flag travels in the misc export's register, y. The record's
// export mode then says "edge flag" (3) when the shader writes no misc export
// of its own, and 0 when it does; and the point-size clamp, which works on
// the misc export, is left to a shader that writes one.
struct EdgeFlagModeCase {
  const char* name;
  bool shaderWritesMisc;
  uint32_t exportMode;
  size_t clamps;  // instructions the point-size clamp inserts
};

struct RenderStateEmuVertexEdgeFlagMode : RenderStateEmuVertex, ::testing::WithParamInterface<EdgeFlagModeCase> {};

TEST_P(RenderStateEmuVertexEdgeFlagMode, MiscExportCountsOnlyWhenTheShaderWritesIt) {
  const EdgeFlagModeCase& k = GetParam();
  Flag(56, 6);
  Reg(OpTables::kRegEP, 0);
  if (k.shaderWritesMisc) Standing(Reg(OpTables::kRegES, 0));
  ASSERT_FALSE(Run([&] { z->MaybeExportEdgeFlags(cfg, c); }).jumped);
  EXPECT_EQ(cfg->edgeFlagFlag, 1);
  ASSERT_NE(cfg->pointSizeExport, nullptr);
  vs->export_mode = 0xFF;
  ASSERT_FALSE(Run([&] { z->PerShaderExternalControls(0, c); }).jumped);
  EXPECT_EQ(vs->export_mode, k.exportMode);
  const size_t before = Insts(exit).size();
  ASSERT_FALSE(Run([&] {
    const float lo = 1.0f;
    const float hi = 64.0f;
    z->ClampPointSize(cfg, &lo, &hi);
  }).jumped);
  EXPECT_EQ(Insts(exit).size() - before, k.clamps);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStateEmuVertexEdgeFlagMode,
                         ::testing::Values(EdgeFlagModeCase{"EdgeFlagOnly", false, 3, 0},
                                           EdgeFlagModeCase{"EdgeFlagAndMiscExport", true, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- point size ----

TEST_F(RenderStateEmuVertex, PointSizeClampWithoutBoundsInsertsNothing) {
  block.stageBits[13] = 1u << 4;  // asked for stage 4 only
  Reg(OpTables::kRegES, 0);
  const size_t before = Insts(exit).size();
  ASSERT_FALSE(Run([&] { z->MaybeClampPointSize(cfg, c); }).jumped);
  // Both bounds give no value: clamping to them would make every size 0.
  EXPECT_EQ(Insts(exit).size(), before);
}

TEST_F(RenderStateEmuVertex, PointSizeClampedToGivenBounds) {
  VRegInfo* v = nullptr;
  IRInst* e = nullptr;
  ASSERT_FALSE(Run([&] {
    v = Standing(Reg(OpTables::kRegES, 0));
    e = cfg->pointSizeExport;
    const float lo = 1.0f;
    const float hi = 64.0f;
    z->ClampPointSize(cfg, &lo, &hi);
  }).jumped);
  std::vector<IRInst*> out = Insts(exit);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(Opcode(out[0]), static_cast<uint32_t>(O::IrMaxFloat));
  EXPECT_EQ(Opcode(out[1]), static_cast<uint32_t>(O::IrMinFloat));
  EXPECT_EQ(out[2], e);
  const struct {
    float in, want;
  } cases[] = {{0.25f, 1.0f}, {100.0f, 64.0f}, {7.5f, 7.5f}, {-3.0f, 1.0f}};
  for (const auto& k : cases) {
    IrEval ev;
    ev.Set(v, {k.in, k.in, k.in, k.in});
    ASSERT_TRUE(ev.Run({out[0], out[1]}));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ev.Get(v)[ch], k.want) << k.in;
  }
  // One bound alone: only its instruction.
  ASSERT_FALSE(Run([&] {
    const float hi = 8.0f;
    z->ClampPointSize(cfg, nullptr, &hi);
  }).jumped);
  EXPECT_EQ(InstsOf(exit, O::IrMinFloat).size(), 2u);
  EXPECT_EQ(InstsOf(exit, O::IrMaxFloat).size(), 1u);
}

TEST_F(RenderStateEmuVertex, PointSizeClampSkipsAShaderWithoutPointSize) {
  Reg(OpTables::kRegEP, 0);
  ASSERT_FALSE(Run([&] {
    const float lo = 1.0f;
    z->ClampPointSize(cfg, &lo, &lo);
  }).jumped);
  EXPECT_TRUE(InstsOf(exit, O::IrMaxFloat).empty());
}

// ---- linkage ----

uint32_t Word0(uint32_t ilUsage, uint32_t index, int slot, uint32_t defaultKind) {
  return ilUsage | index << 8 | (static_cast<uint32_t>(slot) & 0xFFu) << 16 | defaultKind << 24;
}

struct RenderStateEmuLinkage : RenderStateEmuVertex {
  void SetUp() override {
    RenderStateEmuVertex::SetUp();
    src.pairedPixelInputs = &link;
    link.mode = 1;
  }
  void AddEntry(uint32_t ilUsage, uint32_t index, int slot, uint32_t defaultKind = 0) {
    link.entries[link.numEntries++][0] = Word0(ilUsage, index, slot, defaultKind);
  }
  // An output export of the shader with the semantic (IR usage u, index i)
  // on its written channels.
  IRInst* Output(int n, int u, int i) {
    IRInst* e = nullptr;
    EXPECT_FALSE(Run([&] {
      VRegInfo* r = Reg(OpTables::kRegINTEX, n);
      e = static_cast<Interpolator*>(r)->exportInst;
      e->operands[0].swizzle = SwizzleOrMaskInfo(0u);
      for (int ch = 0; ch < 4; ++ch) e->SetComponentSemanticForExport(ch, static_cast<OpTables::ImportUsage>(u), i);
    }).jumped);
    return e;
  }
  PsLinkage link = {};
};

TEST_F(RenderStateEmuLinkage, ExportsTakeThePixelInputsSlots) {
  AddEntry(6, 0, 2);     // generic 0
  AddEntry(2, 3, 4);     // colour, linkage index 3
  AddEntry(6, 7, -1);    // generic 7, no slot
  IRInst* generic0 = Output(0, 6, 0);
  IRInst* unmatched = Output(1, 6, 5);
  IRInst* color1 = Output(2, 8, 1);  // second colour kind, index 1: 2 * 1 + 1
  IRInst* noSlot = Output(3, 6, 7);
  IRInst* pos = nullptr;
  ASSERT_FALSE(Run([&] {
    Reg(OpTables::kRegEP, 0);
    pos = cfg->positionExport;
    z->AdjustVertexLinkage(cfg, c);
  }).jumped);
  auto alive = [](const IRInst* i) { return (i->flags & kInstAlive) != 0; };
  EXPECT_TRUE(alive(generic0));
  EXPECT_EQ(generic0->operands[0].regType, static_cast<uint32_t>(OpTables::kRegSLOT));
  EXPECT_EQ(generic0->operands[0].regNum, 2);
  EXPECT_TRUE(alive(color1));
  EXPECT_EQ(color1->operands[0].regNum, 4);
  EXPECT_FALSE(alive(unmatched));
  EXPECT_FALSE(alive(noSlot));
  EXPECT_TRUE(alive(pos));  // the position is not linked
  EXPECT_EQ(pos->operands[0].regType, static_cast<uint32_t>(OpTables::kRegEP));
  EXPECT_EQ(z->exportSlotCount, 5);
  EXPECT_TRUE(InstsOf(exit, O::IrExportFloat).size() == 3u);  // nothing added
}

TEST_F(RenderStateEmuLinkage, MissingInputsGetTheirDefaultValues) {
  link.addMissingInputs = 1;
  AddEntry(6, 0, 2);
  AddEntry(6, 1, 5, 1);  // generic 1 at slot 5, default (0, 0, 0, 1)
  AddEntry(0, 0, 6, 3);  // a position input: not one of the kinds added
  AddEntry(2, 0, -1, 3);  // no slot
  Output(0, 6, 0);
  ASSERT_FALSE(Run([&] { z->AdjustVertexLinkage(cfg, c); }).jumped);
  EXPECT_EQ(z->exportSlotCount, 4);  // slot 2 used, then one more
  std::vector<IRInst*> added;
  for (IRInst* i : InstsOf(exit, O::IrExportFloat)) {
    if (i->operands[0].regType == OpTables::kRegSLOT && i->operands[0].regNum == 5) added.push_back(i);
  }
  ASSERT_EQ(added.size(), 1u);
  IRInst* e = added[0];
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  const float want[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(BitsOf(ValueRead(e, 1, ch)), Bits(want[ch])) << ch;
    EXPECT_EQ(e->GetComponentUsage(ch), 6);
    EXPECT_EQ(e->GetComponentUsageIndex(ch), 1);
  }
  EXPECT_EQ(InstsOf(exit, O::IrExportFloat).size(), 2u);
}

TEST_F(RenderStateEmuLinkage, ModeZeroLeavesTheOutputs) {
  link.mode = 0;
  link.addMissingInputs = 1;
  AddEntry(6, 9, 5);
  IRInst* e = Output(0, 6, 0);
  ASSERT_FALSE(Run([&] { z->AdjustVertexLinkage(cfg, c); }).jumped);
  EXPECT_NE(e->flags & kInstAlive, 0u);
  EXPECT_EQ(e->operands[0].regType, static_cast<uint32_t>(OpTables::kRegINTEX));
  EXPECT_EQ(z->exportSlotCount, 0);
}

TEST_F(RenderStateEmuLinkage, ClientRecordIsChecked) {
  // A count beyond the table reads only the table.
  link.numEntries = 1000;
  link.entries[47][0] = Word0(6, 0, 3, 0);
  IRInst* e = Output(0, 6, 0);
  ASSERT_FALSE(Run([&] { z->AdjustVertexLinkage(cfg, c); }).jumped);
  EXPECT_EQ(e->operands[0].regNum, 3);
  // A slot that the 6-bit export field and the 32-slot set cannot hold.
  for (int slot : {32, 61, 127}) {
    link.entries[47][0] = Word0(6, 0, slot, 0);
    Output(1, 6, 0);
    auto r = Run([&] { z->AdjustVertexLinkage(cfg, c); });
    EXPECT_TRUE(r.jumped) << slot;
    EXPECT_EQ(r.code, 13) << slot;
  }
  link.numEntries = 1;
  link.entries[0][0] = Word0(6, 4, -2, 0);  // missing input at slot -2
  link.addMissingInputs = 1;
  auto r = Run([&] { z->AdjustVertexLinkage(cfg, c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 13);
}

// ---- binning ----

TEST_F(RenderStateEmuLinkage, BinningCodeEvenWithModeZero) {
  link.mode = 0;
  link.binningPass = 1;
  VRegInfo* pos = nullptr;
  ASSERT_FALSE(Run([&] {
    pos = Standing(Reg(OpTables::kRegEP, 0));
    z->MaybeAddBinningCode(cfg, c);
  }).jumped);
  EXPECT_EQ(cfg->binningPass, 1);
  EXPECT_EQ(cfg->autoGenIndex, 1);
  std::vector<IRInst*> out = Insts(exit);
  ASSERT_EQ(out.size(), 9u);  // the position export, then the eight
  const O want[8] = {O::IrMovFloat,    O::IrRecipIEEE, O::IrMulFloat,    O::IrMulAddFloat,
                     O::IrMulAddFloat, O::IrAllocMem,  O::IrMulAddFloat, O::IrMovFloat};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Opcode(out[k + 1]), static_cast<uint32_t>(want[k])) << k;
  // 1/6 in single precision.
  EXPECT_EQ(BitsOf(ValueRead(out[3], 2, 2)), 0x3E2AAAABu);
  EXPECT_EQ(BitsOf(ValueRead(out[3], 2, 3)), 0x80000000u);  // -0.0
  // The address: the vertex index and the driver's named values 19-16.
  IRInst* addr = out[7];
  EXPECT_EQ(addr->operands[0].regType, static_cast<uint32_t>(OpTables::kRegADDR));
  for (int ch = 0; ch < 4; ++ch) {
    const Konst k = ValueRead(addr, 3, ch);
    EXPECT_EQ(k.kind, kKonstNamed);
    EXPECT_EQ(k.value, static_cast<uint32_t>(19 - ch));
  }
  IRInst* store = out[8];
  EXPECT_EQ(store->operands[0].regType, static_cast<uint32_t>(OpTables::kRegMEM));
  EXPECT_EQ(store->numOutputs, 0);
  for (IRInst* root : {addr, store}) {
    bool inRoots = false;
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) inRoots = inRoots || (*cfg->rootSet)[k] == root;
    EXPECT_TRUE(inRoots);
  }
  // Position (2, -4, 3, -2): clamp(0.375 * 2/2 + 0.5), clamp(0.375 * -4/2 +
  // 0.5), 0.75 * clamp(3 / (6 * 2) + 0.5).
  IrEval e;
  e.Set(pos, {2.0f, -4.0f, 3.0f, -2.0f});
  ASSERT_TRUE(e.Run({out[1], out[2], out[3], out[4], out[5]}));
  const Vec value = e.Get(store->operands[1].reg);
  EXPECT_EQ(value[0], 0.875f);
  EXPECT_EQ(value[1], 0.0f);
  EXPECT_EQ(value[2], 0.5625f);
  // The record: binning, no misc export and no edge flag.
  c->hwShaders[0] = &vs->common;
  z->PerShaderExternalControls(0, c);
  EXPECT_EQ(vs->export_mode, 7u);
  EXPECT_EQ(vs->autogen_index, 1u);
}

TEST_F(RenderStateEmuLinkage, NoBinningCodeWithoutTheFlag) {
  link.binningPass = 0;
  Reg(OpTables::kRegEP, 0);
  ASSERT_FALSE(Run([&] { z->MaybeAddBinningCode(cfg, c); }).jumped);
  EXPECT_EQ(cfg->binningPass, 0);
  EXPECT_EQ(Insts(exit).size(), 1u);
}

}  // namespace
}  // namespace zt
