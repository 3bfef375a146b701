#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_setup.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct SetupTest : CfgFixture {
  bool InRootSet(const IRInst* i) { return Holds(cfg->rootSet, i); }
};

// The shape of every opcode on the Zentho target (flag-word bits 19, 21 and 22
// clear, IrLit with one input) in a pixel shader: outputs, inputs, the flags
// set beside the alive bit, and whether the instruction is in the root set.
struct ShapeRow {
  const char* opcodes;
  int outputs;
  int inputs;
  uint32_t flags;
  bool root;
};

const ShapeRow kShapes[] = {
    {"17, 18, 22, 24, 26-28, 30, 38-41, 43-46, 50-52, 58, 59, 68-73, 90, 95, 171-174, 180, 183-189, 195-197, "
     "199-210, 215-219, 223-228, 233, 234, 239-241, 247-253, 337, 338, 341, 347-349, 352, 367, 376, 377, "
     "379-389, 391-401, 403, 404, 407, 408, 410-412, 433",
     1, 2, 0, false},
    {"343-345, 426-430", 1, 2, 0, false},
    {"20, 21, 23, 25, 42, 48, 53, 55-57, 60-67, 74, 75, 85, 88, 89, 91, 93, 94, 96-98, 100, 131, 161-164, 179, "
     "190, 191, 193, 194, 198, 229-232, 237, 242-246, 254, 255, 259, 260, 270, 287, 289, 290, 327, 336, 339, "
     "340, 342, 368, 369, 374, 375, 405, 406, 415-418, 425, 434-448, 450",
     1, 1, 0, false},
    {"19, 29, 35-37, 152, 158, 165-168, 175, 235, 236, 238, 256-258, 261-267, 346, 378, 390, 402, 409, 413, "
     "414, 419-424, 431, 432",
     1, 3, 0, false},
    {"268, 269", 1, 8, 0, false},
    {"87, 178", 1, 0, 0, false},
    {"13, 14, 271, 288", 0, 0, 0x18018, false},
    {"76-80, 350, 370, 371", 1, 1, 0x10, true},
    {"31-34, 211-214, 221, 222", 1, 2, 0x10, true},
    {"353-364", 1, 2, 0x10, true},
    {"102-115, 169, 170, 275, 277-280, 282, 284, 291, 306, 309, 332, 333", 1, 1, 0, false},
    {"116", 1, 1, 0x8, false},
    {"296, 297, 300-303, 305, 307, 308, 310, 334, 335", 1, 2, 0, false},
    {"276, 292, 299", 1, 2, 0, false},
    {"311, 312, 314, 316-318, 320, 321, 323", 1, 3, 0, false},
    {"315, 322, 324", 1, 4, 0, false},
    {"328", 1, 0, 0, false},
    {"329", 1, 1, 0, false},
    {"117, 281, 283", 1, 3, 0, false},
    {"298, 304", 1, 4, 0, false},
    {"313, 319", 1, 5, 0, false},
    {"101, 285, 294", 1, 1, 0, false},
    {"286", 1, 2, 0, false},
    {"330", 1, 0, 0, false},
    {"331", 1, 1, 0, false},
    {"47, 99", 0, 1, 0x12, true},
    {"272", 1, 1, 0x12, true},
    {"118", 1, 0, 0x18000, false},
    {"126", 1, 1, 0x18018, true},
    {"273", 1, 1, 0x18018, true},
    {"127", 1, 1, 0x18000, false},
    {"128, 130, 181, 293", 1, 0, 0x18000, false},
    {"129", 1, 1, 0x18000, false},
    {"132, 133", 0, 0, 0x18000, false},
    {"135, 449", 0, 1, 0x18, true},
    {"136", 0, 1, 0x18018, true},
    {"134", 0, 2, 0x18, true},
    {"137", 1, 0, 0x18000, false},
    {"142-145", 1, 0, 0x18000, false},
    {"148, 151", 1, 1, 0x18000, false},
    {"149, 150", 1, 2, 0x18000, false},
    {"157", 1, 0, 0x18000, false},
    {"274", 1, 2, 0, false},
    {"15, 16, 54, 92, 120-122, 124, 125, 138-141, 146, 147, 160, 182, 192, 220", 0, 0, 0, false},
    {"119", 1, 0, 0x18000, false},
    {"159", 1, 0, 0x18000, false},
    {"123", 1, 0, 0x18000, false},
    {"295", 1, 0, 0x18000, false},
    {"176, 177", 1, 2, 0, false},
    {"351", 1, 0, 0x18, true},
    {"365", 1, 2, 0x10, true},
    {"366", 1, 2, 0, false},
    {"372", 1, 0, 0x8, false},
    {"373", 0, 1, 0x10, true},
    {"49", 1, 1, 0, false},
    {"81-84", 1, 1, 0, false},
    {"86", 1, 1, 0, false},
    {"153-156", 1, 1, 0, false},
};

std::vector<int> Opcodes(const char* list) {
  std::vector<int> out;
  const char* p = list;
  while (*p != '\0') {
    char* end;
    long a = std::strtol(p, &end, 10);
    long b = a;
    if (*end == '-') b = std::strtol(end + 1, &end, 10);
    for (long o = a; o <= b; ++o) out.push_back(static_cast<int>(o));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

TEST_F(SetupTest, EveryOpcodeHasItsShape) {
  Shader(1);
  std::map<int, int> rowOf;
  for (size_t r = 0; r < std::size(kShapes); ++r) {
    for (int op : Opcodes(kShapes[r].opcodes)) {
      EXPECT_TRUE(rowOf.emplace(op, static_cast<int>(r)).second) << "opcode " << op << " in two rows";
    }
  }
  // Exactly the opcodes with a descriptor.
  int described = 0;
  for (int op = 0; op <= 450; ++op) {
    bool has = compiler->Lookup(static_cast<O::Op>(op)) != nullptr;
    described += has;
    EXPECT_EQ(rowOf.count(op) != 0, has) << op;
  }
  EXPECT_EQ(described, 436);
  for (const auto& [op, r] : rowOf) {
    const ShapeRow& row = kShapes[r];
    IRInst* i = nullptr;
    ASSERT_FALSE(Run([&] { i = New(static_cast<O::Op>(op)); }).jumped) << op;
    SCOPED_TRACE(op);
    EXPECT_EQ(i->numOutputs, row.outputs);
    EXPECT_EQ(i->numInputs, row.inputs);
    EXPECT_EQ(i->flags, kInstAlive | row.flags);
    EXPECT_EQ(InRootSet(i), row.root);
  }
}

TEST_F(SetupTest, ExportsAreRootsOutsideGeometryShaders) {
  const struct {
    int kind;
    bool inSet;
  } cases[] = {{0, true}, {1, true}, {2, false}};
  // The two exports without output write no channel; the ring export keeps the
  // constructor's mask (every channel written).
  const struct {
    O::Op op;
    uint32_t mask;
  } exports[] = {{O::IrExportFloat, 0x01010101u}, {O::IrExport, 0x01010101u}, {O::IrExportRing, 0u}};
  for (const auto& c : cases) {
    cfg->shaderKind = c.kind;
    for (const auto& x : exports) {
      IRInst* e = New(x.op);
      EXPECT_EQ(InRootSet(e), c.inSet) << c.kind << " " << x.op;
      EXPECT_NE(e->flags & kInstRoot, 0u);
      EXPECT_NE(e->flags & kInstOutputSlot, 0u);
      EXPECT_EQ(e->operands[0].swizzle.Value(), x.mask) << c.kind << " " << x.op;
      for (int w = 0; w < 4; ++w) EXPECT_EQ(e->kindData[w], 0x00060000u);
      EXPECT_EQ(e->kindData[4], 55u);
    }
  }
}

TEST_F(SetupTest, PerKindDataOfTheSetups) {
  Shader(1);
  IRInst* mix = New(O::IrMix);
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(mix->operands[s].swizzle.Value(), 0x04040404u) << s;
  EXPECT_EQ(mix->kindData[0], 0u);

  for (O::Op op : {O::IrRet, O::IrCall}) {
    IRInst* i = New(op);
    EXPECT_NE(i->flags & kInstRoot, 0u);
    EXPECT_FALSE(InRootSet(i));
  }

  uint32_t loads = cfg->loadConstSet->Count();
  IRInst* k = New(O::IrLoadConst);
  EXPECT_EQ(cfg->loadConstSet->Count(), loads + 1);
  EXPECT_EQ((*cfg->loadConstSet)[loads], k);
  EXPECT_EQ(k->operands[0].regType, 2u);
  EXPECT_EQ(k->operands[0].regNum, 0);
  EXPECT_EQ(k->kindData[1], 0xFFFFFFFFu);

  int phis = cfg->phiCount;
  New(O::IrPhi);
  EXPECT_EQ(cfg->phiCount, phis + 1);

  IRInst* load = New(O::IrLoad);
  EXPECT_EQ(load->operands[0].regType, 29u);
  EXPECT_EQ(load->operands[0].regNum, 0);

  IRInst* v = New(O::IrFetchVertex);
  ASSERT_NE(cfg->vertexFetches, nullptr);
  EXPECT_EQ((*cfg->vertexFetches)[cfg->vertexFetches->Count() - 1], v);
  EXPECT_EQ(v->operands[1].regType, 34u);
  EXPECT_EQ(v->kindData[7], kIdentitySwizzle);
}

TEST_F(SetupTest, TextureFetchesGetAFetchRecordWithItsDefaults) {
  IRInst* t = New(O::IrFetchTextureMap);
  EXPECT_EQ(t->kindData[0], 0xFFFFFFFFu);
  EXPECT_EQ(t->kindData[2], 0xFFFFFFFFu);
  EXPECT_EQ(t->kindData[7], kIdentitySwizzle);
  EXPECT_EQ(t->operands[0].regNum, 0);
  EXPECT_EQ(t->operands[0].regType, 0u);
  EXPECT_EQ(t->operands[1].regType, 0u);
  const FetchRecord* r = GetFetchRecord(t);
  ASSERT_NE(r, nullptr);
  const uint16_t expected[15] = {3, 3, 3, 7, 7, 3, 3, 1, 0, 1, 0, 0, 0, 0, 0};
  uint16_t fields[15];
  std::memcpy(fields, r, sizeof fields);
  for (int f = 0; f < 15; ++f) EXPECT_EQ(fields[f], expected[f]) << f;
  uint32_t sampler;
  std::memcpy(&sampler, reinterpret_cast<const char*>(r) + 32, 4);
  EXPECT_EQ(sampler, 0u);
  // Each fetch has a record of its own.
  EXPECT_NE(GetFetchRecord(New(O::IrFetchTextureMap)), r);
  // Fetch flags: the kill fetch is marked, the gradient sample is not.
  EXPECT_NE(New(O::IrFetchTextureMapKill)->flags & kInstStepOver, 0u);
  IRInst* g = New(O::IrSampleG);
  EXPECT_EQ(g->numInputs, 3);
  EXPECT_EQ(g->flags & kInstStepOver, 0u);
}

TEST_F(SetupTest, TargetDependentSetupsOnZentho) {
  IRInst* lit = New(O::IrLit);
  EXPECT_EQ(lit->numInputs, 1);
  EXPECT_EQ(lit->opInfo->opKind, 15u);
  IRInst* dsx = New(O::IrDsx);
  EXPECT_EQ(dsx->numInputs, 1);
  EXPECT_EQ(dsx->opInfo->opKind, 20u);
  EXPECT_NE(dsx->opInfo->fetchFlags & 0x2u, 0u);
  EXPECT_EQ(dsx->kindData[7], kIdentitySwizzle);
  EXPECT_EQ(New(O::IrPredSetPop)->opInfo->opKind, 15u);
  EXPECT_EQ(New(O::IrScratchLoad)->opInfo->opKind, 41u);
  EXPECT_EQ(New(O::IrScratchStore)->opInfo->opKind, 39u);
  EXPECT_EQ(New(O::IrSample_LZ_EXT)->numInputs, 4);
  EXPECT_EQ(New(O::IrGetSampleInfo)->numInputs, 0);
  EXPECT_EQ(New(O::IrGetBufferInfo)->numInputs, 0);
}

TEST_F(SetupTest, PropertyAccessors) {
  O::Op beyond = static_cast<O::Op>(200);  // beyond Zentho's 182 rows
  EXPECT_EQ(O::HwOpcode(beyond, compiler), 0xFFFFFFFFu);
  EXPECT_TRUE(O::GetDstIsInt(beyond, compiler));
  EXPECT_FALSE(O::IsScalarOp(beyond, compiler));
  EXPECT_FALSE(O::GetINSTFlag(beyond, 0xFFFFFFFFu, compiler));
  EXPECT_EQ(O::Equiv(beyond, compiler), 0u);
  EXPECT_EQ(O::OpFlavor(beyond, compiler), 0u);
  EXPECT_FALSE(O::IsScalarOp(static_cast<O::Op>(182), compiler));
  EXPECT_FALSE(O::IsScalarOp(static_cast<O::Op>(-1), compiler));
  EXPECT_TRUE(O::IsScalarOp(O::IrAdd, compiler));
  EXPECT_FALSE(O::IsScalarOp(O::IrAddFloat, compiler));
  EXPECT_TRUE(O::CanCoissue(static_cast<O::Op>(0), compiler));  // row 0 carries 0x8
  EXPECT_TRUE(O::GetINSTFlag(static_cast<O::Op>(0), 0x8, compiler));
  EXPECT_FALSE(O::GetINSTFlag(static_cast<O::Op>(0), 0x4, compiler));
  EXPECT_EQ(O::HwOpcode(static_cast<O::Op>(0), compiler), 0xFFFFFFFFu);

  EXPECT_TRUE(compiler->SourcesAreWXY(New(O::IrAdd)));
  EXPECT_FALSE(compiler->SourcesAreWXY(New(O::IrAddFloat)));
  EXPECT_FALSE(compiler->InstCanHaveOnlyOneOutput(New(O::IrAdd)));  // bit 4 clear on Zentho

  EXPECT_TRUE(IsModDestChannel(7));
  EXPECT_FALSE(IsModDestChannel(8));
  EXPECT_TRUE(IsModSrcChannel(6));
  EXPECT_FALSE(IsModSrcChannel(7));
  EXPECT_FALSE(IsModSrcChannel(-1));
}

TEST_F(SetupTest, VerifyOpTableChecksEveryRowsOpcode) {
  EXPECT_TRUE(O::VerifyOpTable(compiler));
  OpTableRow* rows = compiler->target->opTable;
  ASSERT_NE(rows, nullptr);
  rows[100].op = 101;
  EXPECT_FALSE(O::VerifyOpTable(compiler));
  rows[100].op = 100;
  EXPECT_TRUE(O::VerifyOpTable(compiler));
}

TEST_F(SetupTest, ChannelClassification) {
  IRInst* dsx = New(O::IrDsx);
  ASSERT_EQ(dsx->opInfo->channelClass, 15u);
  EXPECT_EQ(dsx->opInfo->ClassifyInst(dsx, cfg), 9u);
  IRInst* add = New(O::IrAdd);
  ASSERT_EQ(add->opInfo->channelClass, 0u);
  EXPECT_EQ(add->opInfo->ClassifyInst(add, cfg), 1u);
  IRInst* addf = New(O::IrAddFloat);
  EXPECT_EQ(addf->opInfo->ClassifyInst(addf, cfg), 0u);
  IRInst* kill = New(O::IrFetchTextureMapKill);
  EXPECT_EQ(kill->opInfo->ClassifyInst(kill, cfg), 8u);  // its own class
}

}  // namespace
