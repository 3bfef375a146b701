/*
 * Expands vertex-input declarations into load instructions through the target's register type
 * table. The fixture swaps in its own table and packs each declaration into an IL_Dst, and Expand
 * makes the call under Run, so a failed compile comes back as a jump with a code. The tests then
 * read the block's instructions, or that code.
 */
#include <gtest/gtest.h>

#include "backend/il/il_operands.h"
#include "il_opcodes.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct ExpandDclvTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    // Filler entries map to -1, so the tests depend just on the three set below.
    for (int i = 0; i < 74; ++i) map[i] = {1000 + i, -1};
    map[3] = {IL_REGTYPE_VERTEX, O::kRegV};
    map[9] = {IL_REGTYPE_CONST_FLOAT, O::kRegCLI};  // a loop-indexed set
    map[10] = {IL_REGTYPE_OBJECT_INDEX, -1};         // not accepted in this stage
    saved = compiler->target->regTypeMap;
    compiler->target->regTypeMap = map;
  }
  void TearDown() override {
    // The table is a member of the fixture, so the target must not keep pointing at it; this also
    // undoes the null set by UnmappedTypesFailWith13.
    compiler->target->regTypeMap = saved;
    CfgFixture::TearDown();
  }
  vxtest::JumpResult Expand(uint32_t ilType, uint32_t number, Block* block) {
    // Type above bit 15, number in the low 16 bits: 0xFFFF there reads back as register -1.
    IL_Dst dst{ilType << 16 | number};
    IL_Src src{0};
    return Run([&] {
      compiler->target->ExpandDCLV_ViaLoadV(cfg, 0, &dst, SwizzleOrMaskInfo(0u), block, false, &src);
    });
  }
  RegTypeMapEntry map[74];
  const RegTypeMapEntry* saved = nullptr;
};

TEST_F(ExpandDclvTest, AppendsALoadOfTheDeclaredRegister) {
  Shader(0);
  Block* b = NewBlock();
  ASSERT_FALSE(Expand(IL_REGTYPE_VERTEX, 0xFFFF, b).jumped);  // the number is signed: -1
  VRegInfo* v = table()->Find(O::kRegV, -1, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(Insts(b).size(), 1u);
  IRInst* load = Insts(b)[0];
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrLoad));
  EXPECT_EQ(load->block, b);
  EXPECT_EQ(load->operands[0].reg, v);
  EXPECT_EQ(load->operands[0].regNum, v->GetEffectiveName());
  EXPECT_EQ(load->operands[0].regType, static_cast<uint32_t>(O::kRegV));
  // A second declaration of the register finds it again.
  ASSERT_FALSE(Expand(IL_REGTYPE_VERTEX, 0xFFFF, b).jumped);
  EXPECT_EQ(Insts(b)[1]->operands[0].reg, v);

  // An indexed set passes on its relative-address offset.
  VRegInfo* set = nullptr;
  ASSERT_FALSE(Run([&] { set = table()->Create(O::kRegCLI, 4, 0); }).jumped);
  // The cast relies on Create making a LoopIndexedSet for kRegCLI.
  static_cast<LoopIndexedSet*>(set)->relAddrOffset = 3;
  ASSERT_FALSE(Expand(IL_REGTYPE_CONST_FLOAT, 4, b).jumped);
  EXPECT_EQ(Insts(b)[2]->operands[0].reg, set);
  EXPECT_EQ(Insts(b)[2]->operands[0].regNum, 4);
  EXPECT_EQ(Insts(b)[2]->destRelOffset, 3u);
  // The plain register's load keeps offset 0.
  EXPECT_EQ(Insts(b)[0]->destRelOffset, 0u);
}

TEST_F(ExpandDclvTest, UnmappedTypesFailWith13) {
  Shader(0);
  Block* b = NewBlock();
  // The first type has an entry holding -1, the second was given none; both end in code 13.
  for (uint32_t ilType : {static_cast<uint32_t>(IL_REGTYPE_OBJECT_INDEX), static_cast<uint32_t>(IL_REGTYPE_TEMP)}) {
    auto r = Expand(ilType, 1, b);
    EXPECT_TRUE(r.jumped) << ilType;
    EXPECT_EQ(r.code, 13) << ilType;
  }
  compiler->target->regTypeMap = nullptr;
  EXPECT_EQ(Expand(IL_REGTYPE_VERTEX, 1, b).code, 13);
  // None of the failed calls left an instruction behind.
  EXPECT_TRUE(Insts(b).empty());
}

TEST_F(ExpandDclvTest, ANullBlockIsABrokenStructure) {
  Shader(0);
  // The type is mapped, so code 1 comes from the block and not from the lookup.
  auto r = Expand(IL_REGTYPE_VERTEX, 1, nullptr);
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

}  // namespace
