/*
 * Checks the state in which a newly created instruction is left by the setup of its opcode, and
 * the opcode table that the setup and the property accessors draw on. Most tests create an
 * instruction with New and then look at its flags, operands and kindData, or at what was recorded
 * on the graph, such as the root set, the list of literal loads and the phi count. Graph counts
 * are compared with their value before the creation. Shader kind and target influence the results,
 * so a test that depends on the kind sets it before calling New.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_setup.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct SetupTest : CfgFixture {
  // Set membership is asked separately from the kInstRoot flag because the two can differ: a
  // return or a call has the flag without being in the set.
  bool InRootSet(const IRInst* i) { return Holds(cfg->rootSet, i); }
};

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
    // The kind has to be in place before New, as the exports enter the root set, or stay out of
    // it, when they are created.
    cfg->shaderKind = c.kind;
    for (const auto& x : exports) {
      IRInst* e = New(x.op);
      EXPECT_EQ(InRootSet(e), c.inSet) << c.kind << " " << x.op;
      // Both flags are expected for kind 2 as well; only the membership in the set depends on the
      // kind.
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
  // Selector 4 in every channel means that a new mix takes nothing from its sources until their
  // swizzles are set.
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(mix->operands[s].swizzle.Value(), 0x04040404u) << s;
  EXPECT_EQ(mix->kindData[0], 0u);

  for (O::Op op : {O::IrRet, O::IrCall}) {
    IRInst* i = New(op);
    EXPECT_NE(i->flags & kInstRoot, 0u);
    EXPECT_FALSE(InRootSet(i));
  }

  // The set may already hold loads, so the new one is looked for at the old count, the place where
  // an append puts it.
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
  // The list is dereferenced on the next line, so a null pointer has to end the test here.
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
  // The record opens with fifteen 16-bit fields, 30 bytes in all. They are copied out with memcpy,
  // as is the 32-bit sampler at byte 32, so the record has to be at least 36 bytes long.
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
  // The input counts and kinds below belong to this target's setup and need not hold for another
  // one.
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
  // Out of range does not mean false everywhere: GetDstIsInt answers true and HwOpcode gives all
  // ones, while the others give false or 0.
  O::Op beyond = static_cast<O::Op>(200);  // beyond Zentho's 182 rows
  EXPECT_EQ(O::HwOpcode(beyond, compiler), 0xFFFFFFFFu);
  EXPECT_TRUE(O::GetDstIsInt(beyond, compiler));
  EXPECT_FALSE(O::IsScalarOp(beyond, compiler));
  // With every bit asked for, a false can only mean that there is no row to look at.
  EXPECT_FALSE(O::GetINSTFlag(beyond, 0xFFFFFFFFu, compiler));
  EXPECT_EQ(O::Equiv(beyond, compiler), 0u);
  EXPECT_EQ(O::OpFlavor(beyond, compiler), 0u);
  // Rows run from 0 to 181, so 182 is the first number past the end, and -1 checks the lower
  // bound.
  EXPECT_FALSE(O::IsScalarOp(static_cast<O::Op>(182), compiler));
  EXPECT_FALSE(O::IsScalarOp(static_cast<O::Op>(-1), compiler));
  EXPECT_TRUE(O::IsScalarOp(O::IrAdd, compiler));
  EXPECT_FALSE(O::IsScalarOp(O::IrAddFloat, compiler));
  EXPECT_TRUE(O::CanCoissue(static_cast<O::Op>(0), compiler));  // row 0 carries 0x8
  EXPECT_TRUE(O::GetINSTFlag(static_cast<O::Op>(0), 0x8, compiler));
  EXPECT_FALSE(O::GetINSTFlag(static_cast<O::Op>(0), 0x4, compiler));
  // Row 0 exists and still has no hardware opcode, so all ones does not prove that an opcode is
  // out of range.
  EXPECT_EQ(O::HwOpcode(static_cast<O::Op>(0), compiler), 0xFFFFFFFFu);

  EXPECT_TRUE(compiler->SourcesAreWXY(New(O::IrAdd)));
  EXPECT_FALSE(compiler->SourcesAreWXY(New(O::IrAddFloat)));
  EXPECT_FALSE(compiler->InstCanHaveOnlyOneOutput(New(O::IrAdd)));  // bit 4 clear on Zentho

  // The limits differ by one: 7 is the last destination modifier channel, 6 the last source one.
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
  // Row n must hold opcode n, so one wrong entry is enough to fail the check. EXPECT lets the test
  // go on after a failure, so the row is always put back.
  rows[100].op = 101;
  EXPECT_FALSE(O::VerifyOpTable(compiler));
  rows[100].op = 100;
  EXPECT_TRUE(O::VerifyOpTable(compiler));
}

TEST_F(SetupTest, ChannelClassification) {
  IRInst* dsx = New(O::IrDsx);
  // ClassifyInst need not return the class stored in the table: the stored 15 resolves to 9 here,
  // and the stored 0 of IrAdd to 1.
  ASSERT_EQ(dsx->opInfo->channelClass, 15u);
  EXPECT_EQ(dsx->opInfo->ClassifyInst(dsx, cfg), 9u);
  IRInst* add = New(O::IrAdd);
  ASSERT_EQ(add->opInfo->channelClass, 0u);
  EXPECT_EQ(add->opInfo->ClassifyInst(add, cfg), 1u);
  // The float add resolves to 0 where IrAdd gives 1, in line with IsScalarOp, which is true only
  // for IrAdd of the two.
  IRInst* addf = New(O::IrAddFloat);
  EXPECT_EQ(addf->opInfo->ClassifyInst(addf, cfg), 0u);
  IRInst* kill = New(O::IrFetchTextureMapKill);
  EXPECT_EQ(kill->opInfo->ClassifyInst(kill, cfg), 8u);  // its own class
}

}  // namespace
