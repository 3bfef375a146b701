// The per-stage values of the Zentho target, its register-type maps, the
// op-code lookups and the IR-to-IL usage table.
#include <gtest/gtest.h>

#include "backend/il/il2ir_table.h"
#include "backend/ir/reg_types.h"
#include "backend/target/dask_op_table.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

using ZenthoTargetStage = ZenthoFixture;

// Both selections write to the same target object, so the stage selected last decides the values.
// The windows don't overlap: 3 to 15 for vertex shaders and 16 to 27 for pixel shaders.
TEST_F(ZenthoTargetStage, StageSelectionWritesTheStageValues) {
  c->targetChip->AdjustForVertexShader();
  EXPECT_EQ(z->regTypeMap, ZenthoVertexRegTypeMap());
  EXPECT_EQ(z->numFloatConstRegs, 256);
  EXPECT_EQ(z->konstWindowLow, 3);
  EXPECT_EQ(z->konstWindowHigh, 15);
  EXPECT_EQ(z->konstCursor, 3);

  // No reset comes between the two selections. Each value expected below differs from its vertex
  // counterpart, so a field that this call failed to write would show up.
  c->targetChip->AdjustForPixelShader();
  EXPECT_EQ(z->regTypeMap, ZenthoPixelRegTypeMap());
  EXPECT_EQ(z->numFloatConstRegs, 224);
  EXPECT_EQ(z->konstWindowLow, 16);
  EXPECT_EQ(z->konstWindowHigh, 27);
  // The pixel cursor starts at the high end of its window, while the vertex cursor starts at the
  // low end, 3.
  EXPECT_EQ(z->konstCursor, 27);
  // The chip holds one target for both stages.
  EXPECT_EQ(c->targetChip->vertexTarget, c->targetChip->pixelTarget);
}

TEST_F(ZenthoTargetStage, RegisterTypeMapsByStage) {
  const RegTypeMapEntry* pixel = ZenthoPixelRegTypeMap();
  const RegTypeMapEntry* vertex = ZenthoVertexRegTypeMap();
  // Entry k describes IL type k in both maps, so the position in the table and the type number
  // must stay in step when entries are added.
  for (int k = 0; k < kRegTypeMapPairs; ++k) {
    EXPECT_EQ(pixel[k].ilType, k);
    EXPECT_EQ(vertex[k].ilType, k);
  }
  const struct {
    int il;
    int32_t pixel;
    int32_t vertex;
  } cases[] = {
      // The types whose IR type depends on the stage.
      {7, kRegAP, kRegAV},      {23, kRegPRIMC, -1}, {24, kRegPRIMT, -1}, {33, kRegPIVO, kRegV},
      {34, kRegEC, kRegPIVO},   {39, kRegEPSFOG, -1}, {53, -1, kRegPHASE_IID}, {65, kRegIN, kRegV},
      {66, kRegEC, kRegIN},
      // Types neither stage accepts.
      {28, -1, -1}, {29, -1, -1}, {47, -1, -1}, {48, -1, -1}, {49, -1, -1}, {51, -1, -1}, {67, -1, -1},
      // Some that both map alike.
      {0, kRegB, kRegB}, {4, kRegR, kRegR}, {14, kRegEP, kRegEP}, {32, kRegK, kRegK},
      {59, kRegC, kRegC}, {73, kRegORI, kRegORI},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(MapRegType(pixel, static_cast<uint32_t>(t.il)), t.pixel) << "IL type " << t.il;
    EXPECT_EQ(MapRegType(vertex, static_cast<uint32_t>(t.il)), t.vertex) << "IL type " << t.il;
  }
  // A type number above those in the cases gives -1, the same answer as an unmapped type, and does
  // not jump.
  EXPECT_EQ(MapRegType(pixel, 74), -1);
}

// Both lookups report a bad op by jumping with a result code, so they run inside Run. Ops 117 and
// 181 are the last ones accepted, 118 and 182 the first refused.
TEST_F(ZenthoTargetStage, OpCodeLookups) {
  uint32_t code = 0;
  ASSERT_FALSE(Run([&] { code = GetDaskOpCode(117, c); }).jumped);
  EXPECT_EQ(code, 1u);  // IrFetchTextureMapGradients
  ASSERT_FALSE(Run([&] { code = GetDaskOpCode(IrMulAddFloat, c); }).jumped);
  EXPECT_EQ(code, 11u);
  auto r = Run([&] { GetDaskOpCode(118, c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
  r = Run([&] { GetDaskOpCode(-1, c); });
  EXPECT_EQ(r.code, kResultUnsupportedOperand);

  const OpTableRow* row = nullptr;
  // The lookup returns a reference, and its address is kept so that the row can be read after Run
  // has returned.
  ASSERT_FALSE(Run([&] { row = &GetDaskOpTable(181, c); }).jumped);
  EXPECT_EQ(row->op, 181u);
  r = Run([&] { GetDaskOpTable(182, c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

// An op without a scalar constant form gives 0xFFFFFFFF instead of a jump. A non-zero flag selects
// the next code: IrMul goes from 42 to 43 with flag 3, so the flag is not simply added.
TEST_F(ZenthoTargetStage, ScalarConstantOps) {
  const struct {
    int op;
    int flag;
    uint32_t want;
  } cases[] = {
      {IrAdd, 0, 44},   {IrSub, 0, 46},   {IrMul, 0, 42},  {IrAdd, 1, 45},
      {IrMul, 3, 43},   {IrAddFloat, 0, 0xFFFFFFFFu},      {IrMov, 1, 0xFFFFFFFFu},
  };
  for (const auto& t : cases) EXPECT_EQ(GetDaskScalarConstOp(t.op, t.flag), t.want) << t.op;
}

TEST(ZenthoTargetUsage, IRToILImportUsageTable) {
  const uint32_t want[22] = {0, 1, 2, 3, 4, 5, 6, 2, 2, 6, 6, 0, 17, 18, 7, 8, 9, 12, 20, 6, 6, 6};
  // The size has to match before the loop indexes 22 entries. The mapping can't be inverted:
  // usages 2, 7 and 8 all give 2.
  ASSERT_EQ(kIRImportUsages, 22);
  for (int u = 0; u < 22; ++u) EXPECT_EQ(IR2IL_IMPORTUSAGE[u], want[u]) << "usage " << u;
}

}  // namespace
}  // namespace zt
