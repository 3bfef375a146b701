// The Zentho target's per-shader controls: the register count and export
// controls of the vertex and pixel records, and the pair step.
#include <gtest/gtest.h>

#include <cstddef>

#include "backend/ir/reg_types.h"
#include "il_opcodes.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

// Checks how register sets, CFG flags and export counts end up as fields of a shader's hardware
// record. The tests prepare a shader, set or derive that state, run the per-shader step and read
// the record back. That step also stores the export count under its shader index, and the pair
// step works from the stored counts. ReInit clears them, so it belongs before a run and not
// between the two steps.
struct ZenthoTargetControls : ZenthoFixture {
  void Take(int registers) {
    for (int r = 0; r < registers; ++r) cfg->availablePhysicals->Reset(static_cast<uint64_t>(r));
  }
  void Controls(int index = 0) { ASSERT_FALSE(Run([&] { z->PerShaderExternalControls(index, c); }).jumped); }
};

// One condition alone selects its mode: 2 for the misc export, 3 for the edge flag, 7 for binning.
// None of them, or two or more together, gives 0.
TEST_F(ZenthoTargetControls, VertexExportModes) {
  Shader(0);
  IRInst* misc = New(OpTables::IrExportFloat);
  const struct {
    bool misc, edge, binning;
    uint32_t want;
  } rows[] = {
      {false, false, false, 0}, {false, true, false, 3}, {false, false, true, 7}, {false, true, true, 0},
      {true, false, false, 2},  {true, true, false, 0},  {true, false, true, 0},  {true, true, true, 0},
  };
  for (const auto& t : rows) {
    z->ReInit(c);
    cfg->pointSizeExport = t.misc ? misc : nullptr;
    cfg->pointSizeFlag = t.misc ? 1 : 0;
    cfg->edgeFlagFlag = t.edge ? 1 : 0;
    cfg->binningPass = t.binning ? 1 : 0;
    // 0 is a valid result, so the field starts at a value no row expects and a missing write
    // shows.
    vs->export_mode = 0xFF;
    Controls();
    EXPECT_EQ(vs->export_mode, t.want) << t.misc << t.edge << t.binning;
  }
  // A misc export that is not written does not count.
  z->ReInit(c);
  cfg->pointSizeExport = misc;
  cfg->pointSizeFlag = 0;
  cfg->edgeFlagFlag = 0;
  cfg->binningPass = 0;
  Controls();
  EXPECT_EQ(vs->export_mode, 0u);
}

TEST_F(ZenthoTargetControls, VertexRecordFields) {
  Shader(0);
  Take(17);
  z->exportSlotCount = 6;
  cfg->firstIsFetchOrAlloc = 1;
  cfg->autoGenIndex = 1;
  Controls();
  EXPECT_EQ(vs->num_regs_minus_1, 16u);
  EXPECT_EQ(vs->vs_export_count, 6u);
  EXPECT_EQ(vs->first_is_fetch_or_alloc, 1u);
  EXPECT_EQ(vs->autogen_index, 1u);
  EXPECT_EQ(z->stageExportCounts[0], 6);
}

TEST_F(ZenthoTargetControls, PixelRecordFields) {
  Shader(1);
  Controls();
  EXPECT_EQ(ps->export_mode, 2u);      // colour 0, no depth
  EXPECT_EQ(ps->num_regs_minus_1, 0u);  // no register taken: at least 0
  cfg->highestColorExport = 1;
  cfg->depthFlag = 1;
  Take(17);
  z->psScreenXY = 1;
  z->psParamGen = 1;
  z->psParamGenPos = 9;
  cfg->firstIsFetchOrAlloc = 1;
  ps->autogen_index = 5;
  Controls();
  // Both modes in this test fit 2 * (highest colour + 1) + depth: 2 * 1 + 0 = 2 above and 2 * 2 +
  // 1 = 5 here.
  EXPECT_EQ(ps->export_mode, 5u);
  EXPECT_EQ(ps->num_regs_minus_1, 17u);  // 16, plus the screen position
  EXPECT_EQ(ps->parm_gen, 1u);
  EXPECT_EQ(ps->parm_gen_pos, 9u);
  EXPECT_EQ(ps->screen_xy, 1u);
  EXPECT_EQ(ps->first_is_fetch_or_alloc, 1u);
  EXPECT_EQ(ps->autogen_index, 0u);
}

TEST_F(ZenthoTargetControls, ColourAndDepthExportsOfAPixelShader) {
  Shader(1);
  ASSERT_FALSE(Run([&] {
    // Colour 1 comes before colour 0, so the highest number has to be kept, not the last one seen.
    Reg(OpTables::kRegEC, 1);
    Reg(OpTables::kRegEC, 0);
    Reg(OpTables::kRegEZ, 0);
    z->PostExpansionProcessing(IL_SHADER_PIXEL, c);
  }).jumped);
  EXPECT_EQ(cfg->highestColorExport, 1);
  Controls();
  EXPECT_EQ(ps->export_mode, 5u);
}

TEST_F(ZenthoTargetControls, RegistersBeyondTheTemporariesDoNotCount) {
  Shader(0);
  ASSERT_EQ(z->GetTempLimit(c), 64);
  cfg->availablePhysicals = AllSet(96);
  // Of the taken registers 60 to 95, just 60 to 63 lie below the limit of 64. That is four, and 4
  // - 1 = 3: the field follows how many are taken, not the highest number.
  for (uint64_t r = 60; r < 96; ++r) cfg->availablePhysicals->Reset(r);
  Controls();
  EXPECT_EQ(vs->num_regs_minus_1, 3u);
}

TEST_F(ZenthoTargetControls, PairStepWritesTheLargerCountMinusOne) {
  Shader(0);
  const struct {
    int first, second;
    uint32_t want;
  } cases[] = {{3, 5, 4}, {5, 3, 4}, {0, 0, 0}, {1, 0, 0}};
  // The result does not go below 0: counts 0 and 0 give 0 and do not wrap around.
  for (const auto& t : cases) {
    z->stageExportCounts[0] = t.first;
    z->stageExportCounts[1] = t.second;
    vs->vs_export_count = 0xFF;
    z->ShaderPairExternalControls(c);
    EXPECT_EQ(vs->vs_export_count, t.want) << t.first << " " << t.second;
  }
  // The counts of both shaders of a pair are kept per shader index; the
  // per-shader reset clears them.
  z->exportSlotCount = 2;
  Controls(1);
  EXPECT_EQ(z->stageExportCounts[1], 2);
  z->ReInit(c);
  EXPECT_EQ(z->stageExportCounts[0], 0);
  EXPECT_EQ(z->stageExportCounts[1], 0);
  // A pixel record has no export count to write.
  Records(1);
  auto* bytes = reinterpret_cast<unsigned char*>(ps.get());
  const size_t at = offsetof(_SC_ZENTHOVSHWSHADER, vs_export_count);
  // Marks the bytes where a vertex record holds its count; treating this record as a vertex one
  // would write 9 - 1 = 8 over them.
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = 0xA5;
  z->stageExportCounts[0] = 9;
  z->ShaderPairExternalControls(c);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bytes[at + i], 0xA5);
}

}  // namespace
}  // namespace zt
