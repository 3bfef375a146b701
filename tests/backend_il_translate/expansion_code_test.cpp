// The code handlers of the expansion programs, each run by a hand-made
// program that stands in for an IL opcode's own, and the program walker.
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "expansion_fixture.h"

namespace trt {
namespace {

// Runs small hand-written programs through the interpreter, one handler or a few at a time.
// UseProgram puts a word list in place of an IL opcode's own program, RunPrograms translates a
// statement with that opcode, and All returns the instructions for checking. DIV is the usual
// carrier, with r0 as EXP_DST0, r1 as EXP_SRC0 and r2 as EXP_SRC1; other opcodes serve where a
// handler depends on their control bits or declarations. Lists given to UseProgram leave out the
// begin and end codes, while those for the walker spell them out.
constexpr uint32_t kVS = IL_SHADER_VERTEX;
constexpr uint32_t kPS = IL_SHADER_PIXEL;
constexpr uint32_t kMov = Ir(Op::IrMovFloat);
// Byte i, counted from the lowest, names the channel that channel i reads: x reads 3 (w), y reads
// 2, z reads 1 and w reads 0.
constexpr uint32_t kWZYX = 0x00010203u;

using ExpansionCodeTest = ExpansionFixture;

TEST_F(ExpansionCodeTest, ConstantsAndTheCurrentSwizzle) {
  // Three moves into r0, each with the swizzle w z y x in force.
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_DST0, EXP_SWIZZLE, kWZYX, EXP_FCONST, FWord(2.0f),  //
                         EXP_INST, kMov, EXP_DST0, EXP_SWIZZLE, kWZYX, EXP_ICONST, 7,            //
                         EXP_INST, kMov, EXP_DST0, EXP_SWIZZLE, kWZYX, EXP_FCONST4, FWord(1.0f), FWord(2.0f),
                         FWord(3.0f), FWord(4.0f)});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  // The single constants fill all four channels alike, so reversing them changes nothing; only the
  // four-word constant makes the swizzle visible.
  ExpectInsts(All(),
              {{Op::IrMovFloat, Tmp(0, kAll), {Float(2.0f)}},
               {Op::IrMovFloat, Tmp(0, kAll), {Ints(7)}},
               // Channel i reads constant channel s[i]: (w, z, y, x).
               {Op::IrMovFloat, Tmp(0, kAll), {Floats(4.0f, 3.0f, 2.0f, 1.0f)}}},
              "constants");
}

TEST_F(ExpansionCodeTest, NegateTogglesAndReachesConstants) {
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_DST0, EXP_NEG, EXP_NEG, EXP_SRC1,  //
                         EXP_INST, kMov, EXP_DST0, EXP_NEG, EXP_FCONST, FWord(1.0f),  //
                         EXP_INST, kMov, EXP_DST0, EXP_ABS, EXP_NEG, EXP_TEMP3});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 3u);
  // The second negation cancels the first, leaving r2 with no flag.
  ExpectOperand(body[0], 1, Tmp(2), "two negations");
  // The sign stays a flag on the operand; the constant itself is still 1.0.
  ExpectOperand(body[1], 1, Float(1.0f, kOperandNegate), "negated constant");
  EXPECT_EQ(body[2]->GetOperand(1)->flags & (kOperandNegate | kOperandAbs), kOperandNegate | kOperandAbs);
  // Temporaries made by a program have negative numbers, which keeps them apart from the r
  // registers of the stream.
  EXPECT_LT(body[2]->GetOperand(1)->regNum, 0) << "t3 is an internal temporary";
}

TEST_F(ExpansionCodeTest, ConditionIds) {
  // select(id); then mov d0, s0; otherwise mov d0, s1; endselect.
  struct Case {
    // The argument of EXP_SELECT. With x and z written, ids 139 to 142 come out true, false, true,
    // false, the same pattern as the written channels x to w. Ids 67 and 100 turn with control
    // bits 2 and 8 instead.
    uint32_t id;
    uint32_t control;
    bool holds;
  } cases[] = {
      {108, 0, true},        {109, 0, false},       {110, 0, false},      {67, 0, false},
      {67, 1u << 2, true},   {100, 1u << 8, true},  {100, 0, false},      {132, 0, false},
      {139, 0, true},        {140, 0, false},       {141, 0, true},       {142, 0, false},
  };
  for (const Case& k : cases) {
    // The two parts move different sources, so the register in the one emitted move tells which
    // part ran: r1 for a condition that holds, r2 otherwise.
    UseProgram(IL_OP_DIV, {EXP_SELECT, k.id, EXP_THEN, EXP_INST, kMov, EXP_DST0, EXP_SRC0, EXP_OTHERWISE, EXP_INST,
                           kMov, EXP_DST0, EXP_SRC1, EXP_ENDSELECT});
    // r0 written in x and z only.
    ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV, k.control), R(0) | kMod, Modes(1, 0, 1, 0), R(1), R(2)}),
              kCaseDone)
        << k.id;
    std::vector<IRInst*> body = All();
    ASSERT_EQ(body.size(), 1u) << k.id;
    EXPECT_EQ(body[0]->GetOperand(1)->regNum, k.holds ? 1 : 2) << "condition " << k.id << " control " << k.control;
  }
}

// Arguments in a skipped part never end the skip, and conditionals may
// follow one another.
TEST_F(ExpansionCodeTest, SkippedPartsStepOverArguments) {
  // The skipped parts use the values of EXP_OTHERWISE, EXP_END and EXP_ENDSELECT as constant
  // arguments. A skip that compared each word without stepping over arguments would stop at one of
  // them and run the wrong words. Condition 109 is false and 108 true, so the first conditional
  // moves r2 and the second r1.
  UseProgram(IL_OP_DIV, {EXP_SELECT, 109, EXP_THEN, EXP_INST, kMov, EXP_DST0, EXP_ICONST, EXP_OTHERWISE,
                         EXP_FCONST, EXP_END, EXP_OTHERWISE, EXP_INST, kMov, EXP_DST0, EXP_SRC1, EXP_ENDSELECT,
                         EXP_SELECT, 108, EXP_THEN, EXP_INST, kMov, EXP_DST0, EXP_SRC0, EXP_OTHERWISE, EXP_INST,
                         kMov, EXP_DST0, EXP_ICONST, EXP_ENDSELECT, EXP_ENDSELECT});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0]->GetOperand(1)->regNum, 2);
  EXPECT_EQ(body[1]->GetOperand(1)->regNum, 1);
}

TEST_F(ExpansionCodeTest, CompareValueAddsItsOffsetAndSkipsTheOperandCode) {
  struct Case {
    // The comparison value, carried in the control bits from bit 6 up. Values 1 to 4 add -0.5,
    // -1.0, +0.5 and +1.0 to the source. With k = 1 a source of 0.5 becomes 0, so testing the sum
    // against zero tests the source against 0.5.
    uint32_t k;
    float c;
    uint32_t flags;
  } cases[] = {{1, 0.5f, kOperandNegate}, {2, 1.0f, kOperandNegate}, {3, 0.5f, 0}, {4, 1.0f, 0}};
  // EXP_SRC0 is the fallback for EXP_CMPVAL: it fills the operand when k is 0 and is passed over
  // when an offset was added.
  UseProgram(IL_OP_CMP, {EXP_INST, kMov, EXP_DST0, EXP_CMPVAL, EXP_SRC0});
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_CMP, k.k << 6), R(0), R(1), R(2), R(3)}), kCaseDone) << k.k;
    std::vector<IRInst*> body = All();
    ASSERT_EQ(body.size(), 2u) << k.k;
    // The addition has to come before the move that was already begun, since the move reads its
    // result.
    ASSERT_EQ(OpOf(body[0]), Op::IrAddFloat) << k.k;
    const int32_t t1 = body[0]->operands[0].regNum;
    EXPECT_LT(t1, 0);
    ExpectOperand(body[0], 1, Tmp(1), "compared source");
    ExpectOperand(body[0], 2, Float(k.c, k.flags), "offset " + std::to_string(k.k));
    ExpectInsts({body[1]}, {{Op::IrMovFloat, Tmp(0, kAll), {Tmp(t1)}}}, "reads t1");
  }
  // Without a comparison value the operand code fills the operand.
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_CMP), R(0), R(1), R(2), R(3)}), kCaseDone);
  ExpectInsts(All(), {{Op::IrMovFloat, Tmp(0, kAll), {Tmp(1)}}}, "k = 0");
  // 5 is the first value with no offset, and it stops the compile rather than being treated as 0.
  EXPECT_EQ(RunPrograms(kVS, {OpTok(IL_OP_CMP, 5u << 6), R(0), R(1), R(2), R(3)}), kResultUnsupportedOperand);
}

// DCLPT stage 3 with a coordinate mode, then LOD on stage 3.
std::vector<uint32_t> LodOnStage(uint32_t stage, uint32_t coordMode) {
  // The declaration is fixed to stage 3, whichever stage LOD names. The coordinate mode starts at
  // control bit 11, above the stage and texture type.
  return {OpTok(IL_OP_DCLPT, 3 | 1u << 8 | coordMode << 11), OpTok(IL_OP_LOD, stage), R(0), R(1)};
}

TEST_F(ExpansionCodeTest, ResourceNumberUsageAndCoordinateMode) {
  UseProgram(IL_OP_LOD, {EXP_INST, Ir(Op::IrGetCompTexLod), EXP_RESOURCE, EXP_DST0, EXP_SRC0});
  struct Case {
    // The word is what the handler stores for a declared mode: 1 becomes 0, 2 becomes 1, and both
    // 0 and 3 become 2.
    uint32_t mode, word;
  } cases[] = {{1, 0}, {2, 1}, {0, 2}, {3, 2}};
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(kPS, LodOnStage(3, k.mode)), kCaseDone) << k.mode;
    std::vector<IRInst*> body = All();
    ASSERT_FALSE(body.empty());
    // Looks at the last instruction only, so the check does not depend on what is emitted ahead of
    // it.
    IRInst* lod = body.back();
    ASSERT_EQ(OpOf(lod), Op::IrGetCompTexLod);
    EXPECT_EQ(lod->kindData[0], 3u);
    EXPECT_EQ(lod->kindData[9], k.word) << "coordinate mode " << k.mode;
    EXPECT_EQ(cfg->highestResource, 3);
    // Usage is one bit per stage, and stage 3 is bit 3, value 0x8.
    EXPECT_EQ(c->GetHw()->texResourceUsage[0] & 0x8u, 0x8u);
  }
  // A stage at the target's limit names no resource.
  const uint32_t limit = static_cast<uint32_t>(c->target->resourceCount);
  // Stages count from 0, so a number equal to the target's count is one past the last.
  EXPECT_EQ(RunPrograms(kPS, {OpTok(IL_OP_LOD, limit), R(0), R(1)}), kResultIndexBeyondLimit);
}

TEST_F(ExpansionCodeTest, MergedCompileRecordsNoResourceUsage) {
  UseProgram(IL_OP_LOD, {EXP_INST, Ir(Op::IrGetCompTexLod), EXP_RESOURCE, EXP_DST0, EXP_SRC0});
  _SC_SRCSHADER second = {};
  // Filling the geometry slot makes this a compile of more than one source shader. The handle
  // holds only the address of second, which must therefore live until the run is over.
  extra = [this, &second](CFG*) { handle->srcShaders[kSlotGeometry] = &second; };
  ASSERT_EQ(RunPrograms(kPS, LodOnStage(3, 1)), kCaseDone);
  EXPECT_EQ(cfg->highestResource, 3);
  // The graph still learns of stage 3, but the hardware usage word stays empty.
  EXPECT_EQ(c->GetHw()->texResourceUsage[0], 0u);
}

TEST_F(ExpansionCodeTest, AddressRegisterLoadRounding) {
  UseProgram(IL_OP_MOVA, {EXP_MOVA});
  for (uint32_t control : {0u, 1u}) {
    ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_MOVA, control), Reg(IL_REGTYPE_ADDR, 0), R(1)}), kCaseDone);
    // The rounding control is kept on the address register's own record, so the test looks there
    // and not at an instruction. Find can return null, hence the check before the field is read.
    VRegInfo* a = cfg->vregTable->Find(cfg->IL2IR_RegType(IL_REGTYPE_ADDR), 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->addressRounding, control) << control;
  }
}

TEST_F(ExpansionCodeTest, PostSwizzleMovesSourceOnesSwizzleBehindTheOperation) {
  // add with y y x x in force; source 1's swizzle moves behind the add.
  UseProgram(IL_OP_DIV, {EXP_INST, Ir(Op::IrAddFloat), EXP_DST0, EXP_SWIZZLE, 0x00000101u, EXP_SRC0,
                         EXP_POST_SWIZZLE, EXP_SRC1});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  // One EXP_INST yields two instructions, because the displaced swizzle needs a move of its own.
  ASSERT_EQ(body.size(), 2u);
  const int32_t t = body[0]->operands[0].regNum;
  EXPECT_LT(t, 0);
  // y y x x reads x and y only.
  ExpectInsts(body, {{Op::IrAddFloat, Tmp(t, Mask(1, 1, 0, 0)), {Tmp(1), Tmp(2, 0x00000101u)}},
                     {Op::IrMovFloat, Tmp(0, kAll), {Tmp(t, 0x00000101u)}}},
              "post swizzle");
}

TEST_F(ExpansionCodeTest, InvarianceAndFetchControlWord) {
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_INVARIANT, EXP_FETCH_WORD, 0x1234u, EXP_DST0, EXP_SRC0});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 1u);
  // Invariance is recorded twice, as a flag on the instruction and as an entry in the graph's set,
  // and both are checked.
  EXPECT_NE(body[0]->flags & kInstInvariant, 0u);
  ASSERT_NE(cfg->invariantSet, nullptr);
  ASSERT_EQ(cfg->invariantSet->Count(), 1u);
  EXPECT_EQ((*cfg->invariantSet)[0], body[0]);
  // The argument is stored as given, and here on a move, so this code is not limited to fetches.
  EXPECT_EQ(body[0]->kindData[11], 0x1234u);
}

TEST_F(ExpansionCodeTest, FetchRecordFields) {
  struct Case {
    float offset;
    uint32_t control;
    // Offsets are stored as sixteenths in 16 bits: 1.5 gives 24, the upper limit 3.875 gives 62,
    // and -4.0 gives -64, which is 0xFFC0 in two's complement.
    uint16_t fixed, centre;
  } cases[] = {
      {1.5f, 1u << 8, 24, 1},    // 1.5 with four fraction bits; bit 24 set
      {5.0f, 0, 62, 0},          // clamped to 3.875
      {-9.0f, 0, 0xFFC0u, 0},    // clamped to -4.0
  };
  for (const Case& k : cases) {
    // Control bit 8 of the statement is token bit 24, which EXP_FETCH_BIT24 carries into
    // centreSampling.
    UseProgram(IL_OP_DIV, {EXP_INST, Ir(Op::IrFetchTextureMap), EXP_FETCH_BIT24, EXP_TEXEL_OFFSET_A, FWord(k.offset),
                           EXP_DST0, EXP_SRC0});
    ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV, k.control), R(0), R(1), R(2)}), kCaseDone) << k.offset;
    std::vector<IRInst*> body = All();
    ASSERT_EQ(body.size(), 1u);
    const FetchRecord* rec = GetFetchRecord(body[0]);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->offsetX, k.fixed) << k.offset;
    EXPECT_EQ(rec->centreSampling, k.centre) << k.offset;
  }
  // The fields belong to fetches: on a move the program is broken.
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_FETCH_BIT24, EXP_DST0, EXP_SRC0});
  EXPECT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kResultInternal);
}

TEST_F(ExpansionCodeTest, UnsupportedStopsTheCompileWith13) {
  UseProgram(IL_OP_DIV, {EXP_UNSUPPORTED});
  EXPECT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kResultUnsupportedOperand);
}

TEST_F(ExpansionCodeTest, WalkerStepsOverArguments) {
  struct Case {
    const char* name;
    // Raw code values: 22 begins a program and 46 ends it, 59 and 70 take one argument, 52 takes
    // four, and 1, 2 and 7 take none. In the last case 59 swallows the 46, leaving the program
    // without an end.
    std::vector<uint32_t> words;
    bool ok;
  } cases[] = {
      {"begin, end", {22, 46}, true},
      {"an opcode argument of 46", {22, 59, 46, 2, 7, 46}, true},
      {"a float argument of 46", {22, 59, 48, 2, 70, 46, 46}, true},
      {"four constant words", {22, 59, 48, 2, 52, 46, 46, 46, 46, 46}, true},
      {"two ends", {22, 46, 1, 46}, false},
      {"no begin", {1, 46}, false},
      {"end consumed as an argument", {22, 59, 46}, false},
  };
  for (const Case& k : cases) {
    const ExpProgramScan scan = ScanExpansionProgram(k.words.data(), static_cast<uint32_t>(k.words.size()));
    EXPECT_EQ(scan.ok, k.ok) << k.name;
  }
  const std::vector<uint32_t> p = {22, 59, 46, 2, 7, 46};
  EXPECT_EQ(ScanExpansionProgram(p.data(), 6).words, 6u);
  // The value 46 appears twice in p, but at index 2 it is the argument of 59, so one end is
  // counted.
  EXPECT_EQ(ScanExpansionProgram(p.data(), 6).ends, 1u);
}

}  // namespace
}  // namespace trt
