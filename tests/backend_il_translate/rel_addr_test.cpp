// Relative addressing: the indexed-constant projection of a0-relative
// constants, the loop-indexed sets of aL-relative sources, the refusals, and
// the index arithmetic of register-relative operands.
#include "backend/il/il_inst_fields.h"
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

// Prepare runs just the source preparation of one MOV. What it emits stays in list and the
// rewritten source token comes back through the pointer, so a case can check the index load and
// the operand that now refers to it.
class RelAddrTest : public TranslateTest {
 protected:
  // MOV r0, src in a shader of this type; the source prepared with the loops
  // stack the case gives (its loop opened by open when set).
  int Prepare(uint32_t shaderType, const std::vector<uint32_t>& srcTokens, uint32_t* token, uint32_t lang = kLangGL) {
    // The source tokens are appended raw, so a case can spell out the register token, the address
    // register after it and an immediate offset.
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), srcTokens.begin(), srcTokens.end());
    return Run(
        shaderType, stmt,
        [&](ILInstIterator& it) {
          // The expansion rewrites the source token in place, so the token is copied out only
          // after the call.
          cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
          *token = Src(it, 0)->token;
        },
        0, lang);
  }
};

// For c5[a0.w] in language 4 the projection reads SA with swizzle 0x03030303 and C register 5,
// keeps 5 as the base of the set, and has a constant offset of 0. In kLangGL the offset is the
// constant's own number, 3 for c3.
TEST_F(RelAddrTest, AddressRelativeConstantIsOneProjection) {
  struct Case {
    const char* name;
    uint32_t lang;
    uint32_t constant;
    uint32_t component;
    int32_t offset;  // the projection's constant offset
  };
  const std::vector<Case> cases = {
      {"c3[a0.x]", kLangGL, 3, 0, 3},
      // Streams of languages 4 and 5 address from constant 0.
      {"c5[a0.w], language 4", 4, 5, 3, 0},
      {"c5[a0.w], language 5", 5, 5, 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    ASSERT_EQ(Prepare(1, {C(k.constant) | kRel1, A0(k.component)}, &token, k.lang), kCaseDone);
    // One byte per channel: component 3 gives 0x03030303, so all four channels select the same
    // address component.
    const uint32_t broadcast = 0x01010101u * k.component;
    ExpectInsts(Insts(list),
                {{OpTables::IrProjection, Rg(OpTables::kRegCBI, 1, kAll),
                  {Rg(OpTables::kRegSA, 0, broadcast), Rg(OpTables::kRegC, static_cast<int32_t>(k.constant))}}},
                k.name);
    // Stops here unless there is exactly one instruction, because the next line indexes the list.
    ASSERT_EQ(Insts(list).size(), 1u);
    IRInst* p = Insts(list)[0];
    // The base stays the constant's number in all three cases, also where the projection's own
    // offset is 0.
    EXPECT_EQ(p->destRelOffset, k.constant) << "the set's base";
    EXPECT_EQ(p->operands[0].reg->GetRelAddrOffset(), static_cast<int>(k.constant));
    EXPECT_EQ(ProjectionConstOffset(p), k.offset);
    // The highest index is the same for base 3 and base 5, so it does not depend on the constant
    // named.
    EXPECT_EQ(ProjectionHighestIndex(p), 271);
    EXPECT_TRUE(IsIndexLoad(p));
    EXPECT_EQ(token, Reg(68, 1) | kRel1) << "the source names the CBI set";
  }
}

TEST_F(RelAddrTest, ProjectionCarriesTheAddressRegistersRounding) {
  uint32_t rounding = 0;
  std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0), C(0) | kRel1, A0(1)};
  ASSERT_EQ(Run(1, stmt, [&](ILInstIterator& it) {
              // Set before the expansion, because the projection built there is expected to take
              // over the rounding of SA register 0.
              cfg->vregTable->FindOrCreate(OpTables::kRegSA, 0, 0)->addressRounding = 1;
              cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
              rounding = ProjectionRounding(Insts(list)[0]);
            }),
            kCaseDone);
  EXPECT_EQ(rounding, 1u);
}

// Inside a loop the index instruction belongs to the loop header and not to the place of use. For
// v2[aL + 6] the base is 6, not 8: the immediate replaces the register number and is not added to
// it.
TEST_F(RelAddrTest, LoopRelativeInputGoesIntoTheLoopHeader) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    int32_t base;
  };
  const std::vector<Case> cases = {
      {"v2[aL]", {Reg(IL_REGTYPE_VERTEX, 2) | kRel1, AL()}, 2},
      // With an immediate offset the base is the offset.
      {"v2[aL + 6]", {Reg(IL_REGTYPE_VERTEX, 2) | kRel1 | kImm, AL(), 6}, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LoopHeader* loop = nullptr;
    uint32_t token = 0;
    ASSERT_EQ(PrepareInLoop(0, k.src, &loop, &token), kCaseDone);
    // Nothing may be emitted at the place of use, since the header already defines the set.
    EXPECT_TRUE(list.IsEmpty());
    const std::vector<IRInst*> header = BlockInsts(loop);
    ExpectInsts(header,
                {{OpTables::IrLoopIndex, Rg(OpTables::kRegVLI, 1, kAll), {Rg(OpTables::kRegLOOP, 0, kIdent)}}},
                k.name);
    ASSERT_EQ(header.size(), 1u);
    IRInst* index = header[0];
    EXPECT_EQ(index->destRelOffset, static_cast<uint32_t>(k.base));
    EXPECT_EQ(LoopIndexLoop(index), loop);
    // Bound in the register table: the set's definition, the counter's use.
    VRegInfo* set = index->operands[0].reg;
    ASSERT_EQ(set->defs->Count(), 1u);
    EXPECT_EQ((*set->defs)[0], index);
    // Find does not create the register, so a null result means that the expansion never entered
    // the loop counter in the table.
    VRegInfo* counter = cfg->vregTable->Find(OpTables::kRegLOOP, 0, 0);
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->uses->Count(), 1u);
    EXPECT_EQ(loop->usesLoopIndex, 1);
    // A vertex input marks bit 0x4. The pixel inputs in LoopRelativeSetsByRegisterType mark 0x10
    // instead.
    EXPECT_EQ(cfg->rangeFlags & 0x4u, 0x4u);
    EXPECT_EQ(cfg->flags & kCfgLoopIndexOutsideLoop, 0u);
    // The top nine bits of the source token, with its addressing flags, survive. The low 23 bits
    // now hold type 70 and set number 1.
    EXPECT_EQ(token, Reg(70, 1) | (k.src[0] & 0xFF800000u)) << "the source names the VLI set";
  }
}

// With no loop there is no header to hold the index instruction, so it goes into the list, and the
// flag that the loop case expects clear must be set.
TEST_F(RelAddrTest, LoopIndexOutsideAnyLoopGoesIntoTheList) {
  uint32_t token = 0;
  ASSERT_EQ(Prepare(0, {Reg(IL_REGTYPE_VERTEX, 2) | kRel1, AL()}, &token), kCaseDone);
  ExpectInsts(Insts(list), {{OpTables::IrLoopIndex, Rg(OpTables::kRegVLI, 1, kAll), {Rg(OpTables::kRegLOOP, 0)}}},
              "outside a loop");
  EXPECT_EQ(cfg->flags & kCfgLoopIndexOutsideLoop, kCfgLoopIndexOutsideLoop);
}

// The register type decides which set is defined: constants go to CLI (token type 69), pixel
// inputs and texture coordinates to VLI (token type 70).
TEST_F(RelAddrTest, LoopRelativeSetsByRegisterType) {
  struct Case {
    const char* name;
    uint32_t shaderType;
    uint32_t ilType;
    RegType set;
    uint32_t tokenType;
    uint32_t usage;
  };
  const std::vector<Case> cases = {
      {"float constant", 1, IL_REGTYPE_CONST_FLOAT, OpTables::kRegCLI, 69, 0},
      {"pixel input", 1, IL_REGTYPE_PINPUT, OpTables::kRegVLI, 70, 0x10},
      {"texture coordinate", 1, IL_REGTYPE_TEXCOORD, OpTables::kRegVLI, 70, 0x10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    ASSERT_EQ(Prepare(k.shaderType, {Reg(k.ilType, 4) | kRel1, AL()}, &token), kCaseDone);
    ASSERT_EQ(Insts(list).size(), 1u);
    EXPECT_EQ(Insts(list)[0]->operands[0].regType, static_cast<uint32_t>(k.set));
    EXPECT_EQ(ilfmt::RegType(token), k.tokenType);
    // The mask limits the check to bits 2 to 6. A constant must set none of them, the two input
    // types exactly 0x10.
    EXPECT_EQ(cfg->rangeFlags & 0x7Cu, k.usage);
    if (k.usage == 0x10) {
      // The expected value comes from the same mapping function, so this checks which IL type was
      // recorded and not the mapping itself.
      EXPECT_EQ(cfg->indexedOutputElementType, static_cast<int32_t>(cfg->IL2IR_RegType(static_cast<ILRegType>(k.ilType))));
    }
  }
}

// The same temporary is refused with a different code for aL than for a0. Address components run
// from 0 to 3, so 4 is the first one out of range.
TEST_F(RelAddrTest, RefusesRelativeForms) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    int code;
  };
  const std::vector<Case> cases = {
      {"temporary relative to aL", {R(2) | kRel1, AL()}, kResultUnsupportedOperand},
      {"temporary relative to a0", {R(2) | kRel1, A0(0)}, kResultSourceModifier},
      {"address component 4", {C(2) | kRel1, A0(4)}, kResultInternal},
      {"address component 7", {C(2) | kRel1, A0(7)}, kResultInternal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    EXPECT_EQ(Prepare(1, k.src, &token), k.code);
  }
}

// For g[r1.y + 3], r1 is shifted left by 2 into temporary -1, then 3 * 4 = 12 is added into
// temporary -2, and only in y, the channel the swizzle reads. The x file skips the shift and adds
// its offset unscaled. The offset 0x40000001 times 4 is 0x100000004, which leaves 4 in 32 bits.
TEST_F(RelAddrTest, IndexArithmetic) {
  struct Case {
    const char* name;
    uint32_t array;
    int offset;
    uint32_t swizzle;
    std::vector<Want> want;
    int32_t number;
    uint32_t type;
  };
  const std::vector<Case> cases = {
      // The global file is addressed in bytes.
      {"g[r1.y + 3]", IL_REGTYPE_GLOBAL, 3, kYYYY,
       {{OpTables::IrLshlInt, Tmp(-1, kAll), {Rg(OpTables::kRegR, 1, kYYYY), Ints(2)}},
        {OpTables::IrAddInt, Tmp(-2, Mask(0, 1, 0, 0)), {Tmp(-1, kYYYY), Ints(12)}}},
       -2, IL_REGTYPE_TEMP},
      {"g[r1.z]", IL_REGTYPE_GLOBAL, 0, kZZZZ,
       {{OpTables::IrLshlInt, Tmp(-1, kAll), {Rg(OpTables::kRegR, 1, kZZZZ), Ints(2)}}}, -1, IL_REGTYPE_TEMP},
      {"x[r1.x + 5]", IL_REGTYPE_ITEMP, 5, kXXXX,
       {{OpTables::IrAddInt, Tmp(-1, Mask(1, 0, 0, 0)), {Rg(OpTables::kRegR, 1, kXXXX), Ints(5)}}}, -1,
       IL_REGTYPE_TEMP},
      {"x[r1.x]", IL_REGTYPE_ITEMP, 0, kXXXX, {}, 1, IL_REGTYPE_TEMP},
      // Only the low 30 bits of a byte offset count.
      {"g[r1.x + 0x40000001]", IL_REGTYPE_GLOBAL, 0x40000001, kXXXX,
       {{OpTables::IrLshlInt, Tmp(-1, kAll), {Rg(OpTables::kRegR, 1, kXXXX), Ints(2)}},
        {OpTables::IrAddInt, Tmp(-2, Mask(1, 0, 0, 0)), {Tmp(-1, kXXXX), Ints(4)}}},
       -2, IL_REGTYPE_TEMP},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    unsigned number = 0;
    ILRegType type = IL_REGTYPE_TEMP;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)},
                  [&](ILInstIterator&) {
                    // Both are in and out: they go in naming r1 as the index and come back naming
                    // the register that holds the finished index. For x[r1.x] nothing is computed
                    // and they still name r1.
                    number = 1;
                    type = IL_REGTYPE_TEMP;
                    cfg->ExpandIndexing(static_cast<ILRegType>(k.array), number, type, &list, k.offset,
                                        SwizzleOrMaskInfo(k.swizzle), c);
                  }),
              kCaseDone);
    ExpectInsts(Insts(list), k.want, k.name);
    // Temporaries have negative numbers, so the unsigned result is read back as signed before the
    // comparison.
    EXPECT_EQ(static_cast<int32_t>(number), k.number);
    EXPECT_EQ(static_cast<uint32_t>(type), k.type);
  }
}

TEST_F(RelAddrTest, ParseIndexedTokenFollowsTheReadersLayout) {
  DecodeIndex d[2];
  // Start of the source operand; the expected pointers below are offsets from it.
  const uint32_t* buf = nullptr;
  // cb3[r1.y + 2][r4.x + 5]: two register-relative dimensions with offsets.
  std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0),
                                Reg(IL_REGTYPE_BUFF, 3) | kMod | kRel2 | kImm | k2D, kXYZW, R(1) | kMod, Sel(1, 1, 1, 1), 2,
                                Reg(IL_REGTYPE_BUFF, 0) | kRel2 | kImm, R(4) | kMod, 0, 5};
  // From buf the tokens are: register, swizzle, r1, its select, offset 2, then the second
  // dimension's register, r4, its modifier and offset 5. The second dimension therefore starts at
  // buf + 5.
  ASSERT_EQ(Run(1, stmt, [&](ILInstIterator& it) {
              buf = &Src(it, 0)->token;
              cfg->ParseIndexedToken(Src(it, 0), d);
            }),
            kCaseDone);
  EXPECT_EQ(d[0].token, buf);
  EXPECT_EQ(d[0].modifier, buf + 1);
  EXPECT_EQ(d[0].rel, buf + 2);
  EXPECT_EQ(d[0].rel2, buf + 3);
  EXPECT_EQ(d[0].index, 2u);
  EXPECT_EQ(d[1].token, buf + 5);
  // The second register token lacks kMod, so no modifier token follows it and the relative
  // register comes directly after.
  EXPECT_EQ(d[1].modifier, nullptr);
  EXPECT_EQ(d[1].rel, buf + 6);
  EXPECT_EQ(d[1].index, 5u);
}

}  // namespace
}  // namespace trt
