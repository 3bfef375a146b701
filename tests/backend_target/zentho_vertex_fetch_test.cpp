// Vertex inputs on the Zentho target: declared inputs become vertex fetches
// (with the stream frequency divide), fetches of one index are grouped, the
// position export is completed.
#include <gtest/gtest.h>

#include <cstring>

#include "backend/il/il_operands.h"
#include "backend/ir/reg_types.h"
#include "backend/target/vertex_fetch_fields.h"
#include "il_opcodes.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

// The type takes the upper 16 bits and the number the lower 16. The mask keeps a wide number from
// spilling into the type; Token(28, 0) is 0x1C0000.
uint32_t Token(uint32_t ilType, uint32_t number) { return ilType << 16 | (number & 0xFFFFu); }

// Connects a render-state block to the shader source. The block starts zeroed, so no stream is
// divided or instanced until a test sets its bits, which it must do before expanding the input.
struct ZenthoTargetVertexFetch : ZenthoFixture {
  void SetUp() override {
    ZenthoFixture::SetUp();
    holder.block = &block;
    src.renderState = &holder;
  }
  // Stream k is divided with this interval.
  void Divide(int k, float interval) {
    // The bit is numbered from k - 1 but the value below from k: stream 3 uses bit 2 and
    // streamValues[3]. So k must be 1 or more, as 0 would give a negative shift.
    block.stageBits[10] |= 1u << (k - 1);
    // Copies the float's bit pattern; an assignment could convert the number instead.
    std::memcpy(&block.streamValues[k], &interval, 4);
  }
  // Expands one declared input at the end of body and reports whether that jumped. Prepare must
  // have run, since body is null before it.
  vxtest::JumpResult Expand(int k, uint32_t number, SwizzleOrMaskInfo select = SwizzleOrMaskInfo(kIdentitySwizzle),
                            IL_Src* index = nullptr, bool implicit = true) {
    IL_Dst dst{Token(IL_REGTYPE_VERTEX, number)};
    return Run([&] { z->ExpandDCLV(cfg, k, &dst, select, body, implicit, index, static_cast<ILImportUsage>(6)); });
  }
  void Prepare() {
    Shader(0);
    body = AddBlock();
  }

  _SC_RENDERSTATE_BLOCK block = {};
  _SC_RENDERSTATE holder = {};
  Block* body = nullptr;
};

TEST_F(ZenthoTargetVertexFetch, FetchOfADeclaredInput) {
  Prepare();
  // The input and register numbers differ so that a mix-up of the two would show.
  ASSERT_FALSE(Expand(3, 7).jumped);
  auto insts = Insts(body);
  ASSERT_EQ(insts.size(), 1u);
  IRInst* f = insts[0];
  EXPECT_EQ(f->opInfo->opcode, static_cast<uint32_t>(IrFetchVertex));
  EXPECT_EQ(f->operands[0].reg, Reg(kRegV, 7));
  EXPECT_EQ(VertexFetchInput(f), 3);
  EXPECT_EQ(f->GetComponentUsageIndex(0), 3);
  EXPECT_EQ(f->operands[1].reg, Reg(kRegSI, 0));
  EXPECT_EQ(f->operands[1].swizzle, SwizzleOrMaskInfo(0u));
}

// An interval of n turns the index into floor(index * 1/n) ahead of the fetch. With 4.0, index 7
// becomes 1.75 and then 1, so four successive indices read the same element.
TEST_F(ZenthoTargetVertexFetch, FrequencyDivideByItsInterval) {
  Prepare();
  Divide(2, 1.0f);
  Divide(3, 4.0f);
  ASSERT_FALSE(Expand(2, 0).jumped);
  ASSERT_EQ(Insts(body).size(), 1u);  // 1.0: no divide
  ASSERT_FALSE(Expand(3, 1).jumped);
  auto insts = Insts(body);
  // One fetch from the undivided stream, plus a multiply, a floor and a fetch for the divided one.
  ASSERT_EQ(insts.size(), 4u);
  IRInst* mul = insts[1];
  IRInst* fl = insts[2];
  IRInst* f = insts[3];
  EXPECT_EQ(mul->opInfo->opcode, static_cast<uint32_t>(IrMulFloat));
  EXPECT_EQ(mul->operands[1].reg, Reg(kRegSI, 0));
  EXPECT_EQ(mul->operands[1].swizzle, SwizzleOrMaskInfo(0u));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ValueRead(mul, 2, ch), F(0.25f)) << ch;
  EXPECT_EQ(fl->opInfo->opcode, static_cast<uint32_t>(IrFloorFloat));
  VRegInfo* t = mul->operands[0].reg;
  EXPECT_EQ(t->type, kRegR);
  // Multiply, floor and fetch share one temporary, which the floor overwrites in place, so their
  // order must not change.
  EXPECT_EQ(fl->operands[0].reg, t);
  EXPECT_EQ(fl->operands[1].reg, t);
  EXPECT_EQ(f->operands[1].reg, t);
  // Without the divide question's bit the interval is not read.
  std::memcpy(&block.streamValues[4], &block.streamValues[3], 4);
  // Stream 4 now holds 4.0 but its bit is clear, so a lone fetch is added to the four
  // instructions.
  ASSERT_FALSE(Expand(4, 2).jumped);
  EXPECT_EQ(Insts(body).size(), 5u);
}

// With interval 0 the factor is not folded into a literal but read from a named constant. Streams
// share such a constant in groups of four: 5 and 6 are channels 1 and 2 of group 1.
TEST_F(ZenthoTargetVertexFetch, ZeroIntervalReadsTheGroupsNamedFactor) {
  Prepare();
  Divide(5, 0.0f);
  Divide(6, 0.0f);
  ASSERT_FALSE(Expand(5, 0).jumped);
  ASSERT_FALSE(Expand(6, 1).jumped);
  auto muls = InstsOf(body, IrMulFloat);
  ASSERT_EQ(muls.size(), 2u);
  VRegInfo* factors = muls[0]->operands[2].reg;
  ASSERT_NE(factors, nullptr);
  EXPECT_EQ(muls[1]->operands[2].reg, factors);
  EXPECT_EQ(z->streamDivideConsts[1], factors);
  // Channel j of the constant is the named value 20 + (j << 16) + (group << 18).
  for (int j = 0; j < 4; ++j) {
    // For stream 5 this is 20 + 65536 + 262144 = 327700, for stream 6 it is 393236. Comparing with
    // all four channels shows that the right one matches and the others don't.
    const Konst want{kKonstNamed, 20u + (static_cast<uint32_t>(j) << 16) + (1u << 18)};
    EXPECT_EQ(ValueRead(muls[0], 2, 0) == want, j == 1) << j;
    EXPECT_EQ(ValueRead(muls[1], 2, 0) == want, j == 2) << j;
  }
  // The factor's channel is repeated across the swizzle, so all channels of the index are scaled
  // alike.
  for (int ch = 1; ch < 4; ++ch) {
    EXPECT_EQ(muls[0]->operands[2].swizzle[ch], muls[0]->operands[2].swizzle[0]);
    EXPECT_EQ(muls[1]->operands[2].swizzle[ch], muls[1]->operands[2].swizzle[0]);
  }
  // The group's register takes its fixed place, 28 + group.
  ASSERT_FALSE(Run([&] { cfg->AssignPhysNamedKonstRegisters(c); }).jumped);
  EXPECT_EQ((*factors->defs)[0]->operands[0].regNum, 29);
}

// In a mask, 1 marks a channel that is not written. Code 1 drops its channel, codes 4 to 7 select
// 0 to 3, and codes 2 and 3 become 5 and 6. In the last row 7, 6 gives 3, 2, and the two dropped
// channels keep their own numbers 2 and 3.
TEST_F(ZenthoTargetVertexFetch, SelectCodesGiveMaskAndResultSelects) {
  Prepare();
  const struct {
    SwizzleOrMaskInfo codes;
    SwizzleOrMaskInfo mask;
    SwizzleOrMaskInfo selects;  // of the written channels; others stay as they are
  } cases[] = {
      {SwizzleOrMaskInfo(1, 4, 4, 3), SwizzleOrMaskInfo(1, 0, 0, 0), SwizzleOrMaskInfo(0, 0, 0, 6)},
      {SwizzleOrMaskInfo(0, 2, 5, 8), SwizzleOrMaskInfo(0, 0, 0, 0), SwizzleOrMaskInfo(0, 5, 1, 3)},
      {SwizzleOrMaskInfo(7, 6, 1, 1), SwizzleOrMaskInfo(0, 0, 1, 1), SwizzleOrMaskInfo(3, 2, 2, 3)},
  };
  for (const auto& t : cases) {
    ASSERT_FALSE(Expand(0, 0, t.codes).jumped);
    // Expansions pile up in body, so the fetch of this case is the last instruction.
    IRInst* f = Insts(body).back();
    EXPECT_EQ(f->operands[0].swizzle, t.mask);
    EXPECT_EQ(VertexFetchSelects(f), t.selects);
  }
}

TEST_F(ZenthoTargetVertexFetch, IndexRegisters) {
  Prepare();
  // Stream instancing (bit k - 1 of word 12) reads the stream-instance index.
  block.stageBits[12] = 1u << 2;
  ASSERT_FALSE(Expand(3, 0).jumped);
  EXPECT_EQ(Insts(body).back()->operands[1].reg, Reg(kRegSINST, 0));
  // An index source names the index register; its swizzle starts from xyzw.
  IL_Src index{Token(IL_REGTYPE_TEMP, 7)};
  ASSERT_FALSE(Expand(1, 1, SwizzleOrMaskInfo(kIdentitySwizzle), &index, false).jumped);
  EXPECT_EQ(Insts(body).back()->operands[1].reg, Reg(kRegR, 7));
  EXPECT_EQ(Insts(body).back()->operands[1].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
  // The implicit index wins over a given source.
  ASSERT_FALSE(Expand(1, 2, SwizzleOrMaskInfo(kIdentitySwizzle), &index, true).jumped);
  EXPECT_EQ(Insts(body).back()->operands[1].reg, Reg(kRegSI, 0));
  IL_Src unmapped{Token(28, 0)};
  // IL type 28 has no register type in the vertex map, so the index source is refused with a jump.
  auto r = Expand(1, 3, SwizzleOrMaskInfo(kIdentitySwizzle), &unmapped, false);
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

TEST_F(ZenthoTargetVertexFetch, InputsOutsideTheStreamsFail) {
  Prepare();
  // With all bits set, each stream would count as divided and instanced. An input number must
  // therefore be checked before it is used to look up a bit, and -1 must skip both questions.
  std::memset(&block, 0xFF, sizeof block);
  // Inputs 0-31 are what a fetch's constant field can name (the IL linker
  // numbers sixteen attributes 1-16); beyond that, or below -1, refused.
  for (int k : {32, -2, 1000}) {
    auto r = Expand(k, 0);
    EXPECT_TRUE(r.jumped) << k;
    EXPECT_EQ(r.code, kResultUnsupportedOperand) << k;
  }
  // No input (the edge-flag fetch): no divide, no instancing question.
  ASSERT_FALSE(Expand(-1, 0).jumped);
  // The count of one also shows that the refused inputs above left nothing behind in the block.
  ASSERT_EQ(Insts(body).size(), 1u);
  EXPECT_EQ(VertexFetchInput(Insts(body)[0]), -1);
  EXPECT_EQ(Insts(body)[0]->operands[1].reg, Reg(kRegSI, 0));
}

TEST_F(ZenthoTargetVertexFetch, InputsUpToThirtyOneAreFetched) {
  Prepare();
  for (int k : {16, 31}) {
    ASSERT_FALSE(Expand(k, k).jumped) << k;
    EXPECT_EQ(VertexFetchInput(Insts(body).back()), k);
  }
}

// The first fetch of a group writes the MFN register, and a projection right behind it delivers
// the value to the fetch's former destination. Later fetches of the group keep their destination
// and take MFN as an extra input.
TEST_F(ZenthoTargetVertexFetch, FetchesOfOneIndexAreGrouped) {
  Prepare();
  ASSERT_FALSE(Expand(0, 0).jumped);
  // The move separates two fetches of the same index, so grouping has to bring the second one
  // forward past it.
  Append(body, IrMovFloat, Temp());
  ASSERT_FALSE(Expand(1, 1, SwizzleOrMaskInfo(1, 0, 0, 0)).jumped);
  ASSERT_FALSE(Expand(2, 2).jumped);
  auto before = Insts(body);
  IRInst* a = before[0];
  IRInst* move = before[1];
  IRInst* b = before[2];
  IRInst* other = before[3];
  other->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);  // reads SI.yyyy: a group of its own
  ASSERT_FALSE(Run([&] { cfg->GroupDeclaredVFetches(); }).jumped);
  auto after = Insts(body);
  // Four instructions plus one projection per group; the fetch with its own index forms a group of
  // one and gets a projection too.
  ASSERT_EQ(after.size(), 6u);
  IRInst* proj = after[1];
  EXPECT_EQ(after[0], a);
  EXPECT_EQ(proj->opInfo->opcode, static_cast<uint32_t>(IrProjection));
  EXPECT_EQ(after[2], b);
  EXPECT_EQ(after[3], move);
  EXPECT_EQ(after[4], other);
  EXPECT_EQ(after[5]->opInfo->opcode, static_cast<uint32_t>(IrProjection));

  VRegInfo* mfn = Reg(kRegMFN, 0);
  EXPECT_EQ(a->operands[0].reg, mfn);
  EXPECT_EQ(a->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(proj->operands[0].reg, Reg(kRegV, 0));
  EXPECT_EQ(proj->operands[1].reg, mfn);
  EXPECT_EQ(b->operands[0].reg, Reg(kRegV, 1));
  EXPECT_EQ(b->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 0, 0));
  ASSERT_EQ(b->numInputs, 2);
  EXPECT_EQ(b->operands[2].reg, mfn);
  EXPECT_EQ(VertexFetchGroupLink(a), proj);
  // The group's size and its link to the projection sit on the first fetch; the other member has
  // count 0 and no link.
  EXPECT_EQ(VertexFetchGroupCount(a), 2u);
  EXPECT_EQ(VertexFetchGroupLink(b), nullptr);
  EXPECT_EQ(VertexFetchGroupCount(b), 0u);
  EXPECT_EQ(VertexFetchGroupCount(other), 1u);
}

// Ten fetches of one index split into 8 and 2. Fetch 7 still belongs to the first group and has
// the extra MFN input, while fetch 8 starts the second group and reads just its index.
TEST_F(ZenthoTargetVertexFetch, GroupsHoldAtMostEightFetches) {
  Prepare();
  for (int k = 0; k < 10; ++k) ASSERT_FALSE(Expand(k, static_cast<uint32_t>(k)).jumped);
  ASSERT_FALSE(Run([&] { cfg->GroupDeclaredVFetches(); }).jumped);
  auto fetches = InstsOf(body, IrFetchVertex);
  auto projections = InstsOf(body, IrProjection);
  ASSERT_EQ(fetches.size(), 10u);
  ASSERT_EQ(projections.size(), 2u);
  EXPECT_EQ(VertexFetchGroupCount(fetches[0]), 8u);
  EXPECT_EQ(VertexFetchGroupCount(fetches[8]), 2u);
  EXPECT_EQ(VertexFetchGroupLink(fetches[8]), projections[1]);
  EXPECT_EQ(fetches[7]->numInputs, 2);
  EXPECT_EQ(fetches[8]->numInputs, 1);
}

// Channels missing from the position are filled in the export's source register ahead of the
// export, and the export's mask is then opened to all four.
TEST_F(ZenthoTargetVertexFetch, PositionExportIsCompleted) {
  Prepare();
  IRInst* position = nullptr;
  // Asking for this register is enough to create the position export, which the CFG then holds.
  ASSERT_FALSE(Run([&] { Reg(kRegEP, 0); }).jumped);
  position = cfg->positionExport;
  ASSERT_NE(position, nullptr);
  // Marks w as unwritten, so the check has to supply it.
  position->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 1);
  const size_t before = Insts(exit).size();
  ASSERT_FALSE(Run([&] { z->CheckPositionExport(position, cfg, c); }).jumped);
  auto insts = Insts(exit);
  ASSERT_EQ(insts.size(), before + 1);
  IRInst* move = insts[0];
  EXPECT_EQ(move->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
  EXPECT_EQ(move->operands[0].reg, position->operands[1].reg);
  // This move writes w alone, with 1.0, and leaves the x, y and z already in the register
  // untouched.
  EXPECT_EQ(move->operands[0].swizzle, SwizzleOrMaskInfo(1, 1, 1, 0));
  EXPECT_EQ(ValueRead(move, 1, 3), F(1.0f));
  EXPECT_EQ(position->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  // A complete export is left alone.
  ASSERT_FALSE(Run([&] { z->CheckPositionExport(position, cfg, c); }).jumped);
  EXPECT_EQ(Insts(exit).size(), before + 1);
  // A missing export can't be completed, so null ends in a jump with its own result code.
  auto r = Run([&] { z->CheckPositionExport(nullptr, cfg, c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultNoPositionExport);
}

TEST_F(ZenthoTargetVertexFetch, LoadOfAVertexInputRegister) {
  Prepare();
  IRInst* f = nullptr;
  ASSERT_FALSE(Run([&] { f = z->CreateLoadVertex(9, c); }).jumped);
  EXPECT_EQ(f->opInfo->opcode, static_cast<uint32_t>(IrFetchVertex));
  // The fetch comes back outside any block, so it takes no part in the program until it is
  // inserted.
  EXPECT_EQ(f->block, nullptr);
  EXPECT_EQ(VertexFetchInput(f), 9);
  EXPECT_EQ(f->operands[1].regType, static_cast<uint32_t>(kRegSI));
  EXPECT_EQ(f->operands[1].regNum, 0);
  EXPECT_EQ(f->operands[1].swizzle, SwizzleOrMaskInfo(0u));
}

}  // namespace
}  // namespace zt
