// The expansion-program catalogue: every program the translation table, the
// choice tables and the direct call codes name exists and has the length its
// listing gives, read the way the interpreter reads it.
#include <set>
#include <string>

#include "backend/il/il2ir_table.h"
#include "backend/il/il_expansion_catalogue.h"
#include "backend/il/il_expansion_format.h"
#include "backend/il/il_program_choice.h"
#include "backend/il/il_inst_fields.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "driver_fixture.h"

namespace trt {
namespace {

// Checks the programs first as data and then by their effect. The early tests scan the words of
// each program, compare the translation table with a hand-kept list of opcodes and programs, and
// look programs up by call code. The later tests hand one IL statement to Run, collect the
// instructions it produced with Body and compare them with ExpectInsts. A temporary made by a
// program has no number known beforehand, so these tests read it from the destination of the first
// instruction and build the expected operands from it. Programs are compared by address
// throughout, not by content.
constexpr uint32_t kVS = IL_SHADER_VERTEX;
constexpr uint32_t kPS = IL_SHADER_PIXEL;

// Adds the two lookups by call code to the driver fixture. Both work on the fixture's context c,
// which also supplies the target and the jump buffer for Choose.
class CatalogueTest : public DriverTest {
 protected:
  // Looks up a program through the choice tables. A null return has two meanings, told apart by
  // result: 0 means the tables hold no program for this field, any other value is the code with
  // which the selection stopped.
  const uint32_t* Choose(uint32_t code, uint32_t field, int* result) {
    *result = 0;
    // setjmp returns 0 when it is called and nonzero when something jumps back through the buffer.
    // A selection that gives up therefore arrives here a second time, and its code is taken from
    // the context. The buffer has to be armed before ChooseProgram runs.
    if (setjmp(*c->jumpBuffer) != 0) {
      *result = c->resultCode;
      return nullptr;
    }
    // The field is moved to bit 16, where an IL token carries its control bits, so the case tables
    // can hold small numbers: field 3 is passed as 0x30000.
    return ChooseProgram(code, field << 16, c->target, c).program;
  }
  // Takes the token as a whole word, unlike Choose, so callers shift the control bits themselves.
  const uint32_t* Direct(uint32_t code, uint32_t token) { return DirectCallProgram(code, token, c); }
  // Keeps only the opcodes, for tests that check the order of operations and not the operands.
  static std::vector<Op> Ops(const std::vector<IRInst*>& v) {
    std::vector<Op> out;
    for (const IRInst* i : v) out.push_back(OpOf(i));
    return out;
  }
};

TEST_F(CatalogueTest, EveryProgramHasItsListedLengthAndOneEnd) {
  // Adding or removing a program means changing this number as well; the loop below would not
  // notice an entry that has gone missing.
  EXPECT_EQ(kExpansionCatalogueSize, 122u);
  std::set<std::string> names;
  std::set<const uint32_t*> programs;
  for (const ExpansionCatalogueEntry& e : kExpansionCatalogue) {
    // insert reports false in second when the value is already there, so a name used twice fails
    // here, and the next line does the same for one program listed under two names.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(programs.insert(e.program).second) << e.name;
    // The walker reads codes and steps over their arguments: a missing or
    // extra argument word moves it off its codes.
    const ExpProgramScan scan = ScanExpansionProgram(e.program, e.words);
    EXPECT_TRUE(scan.ok) << e.name;
    EXPECT_EQ(scan.words, e.words) << e.name;
    // The count covers words the walker reads as codes. An argument that happens to have the value
    // of the end code does not add to it.
    EXPECT_EQ(scan.ends, 1u) << e.name;
    EXPECT_EQ(e.program[0], static_cast<uint32_t>(EXP_BEGIN)) << e.name;
    // Ties the end to the last listed word, so nothing can follow it inside the listed length.
    EXPECT_EQ(e.program[e.words - 1], static_cast<uint32_t>(EXP_END)) << e.name;
  }
  // A few lengths from the listing, independent of the generator's table.
  // The cross product's addend carries its own identity swizzle (two words
  // more than a text whose rotated swizzle carried over to it).
  struct Length {
    const uint32_t* program;
    uint32_t words;
  };
  // The shortest entry is NOP, whose two words are just the begin and end codes. Because these
  // lengths are typed in by hand, a program and its catalogue entry that change together still
  // fail here.
  const Length lengths[] = {{NOP_IL_EXPANSION, 2},         {CRS_IL_EXPANSION, 34},   {DET_IL_EXPANSION, 158},
                            {TRANSPOSE_IL_EXPANSION, 146}, {ACOS_IL_EXPANSION, 136}, {M4X4_IL_EXT_EXPANSION, 34},
                            {PIREDUCE_IL_EXPANSION, 43},   {KILL_IL_EXPANSION, 26}};
  for (const Length& l : lengths) EXPECT_TRUE(ScanExpansionProgram(l.program, l.words).ok) << l.words;
}

// Compares addresses, so a second array with the same words would not count as part of the
// catalogue.
bool InCatalogue(const uint32_t* p) {
  for (const ExpansionCatalogueEntry& e : kExpansionCatalogue) {
    if (e.program == p) return true;
  }
  return false;
}

// Checks the table in both directions: each row must match its record, and each record with the
// expansion directive must have a row. A new expansion record in the table therefore needs a new
// row here.
TEST_F(CatalogueTest, TranslationTableNamesTheListedPrograms) {
  struct Row {
    // The IL opcode number, used directly as the index into IL2IR_InstTable.
    uint32_t op;
    const uint32_t* program;
  };
  // Programs may repeat here, though not in the catalogue: opcodes 93 to 97 share one texture
  // program, and 89 and 100 share one sine and cosine program.
  const Row rows[] = {
    {1, ABS_IL_EXPANSION},  // ABS
    {2, ACOS_IL_EXPANSION},  // ACOS
    {4, ASIN_IL_EXPANSION},  // ASIN
    {5, ATAN_IL_EXPANSION},  // ATAN
    {6, BREAK_SUPPORT_IL_EXPANSION},  // BREAK
    {7, BREAKC_IL_EXPANSION},  // BREAKC
    {10, CLAMP_IL_EXPANSION},  // CLAMP
    {11, CLG_IL_EXPANSION},  // CLG
    {12, CMOV_IL_EXPANSION},  // CMOV
    {13, CMP_IL_EXPANSION_WITH_CND},  // CMP
    {14, COLORCLAMP_IL_EXPANSION},  // COLORCLAMP
    {16, CONTINUE_IL_EXPANSION},  // CONTINUE
    {17, CONTINUEC_IL_EXPANSION},  // CONTINUEC
    {19, CRS_IL_EXPANSION},  // CRS
    {30, DET_IL_EXPANSION},  // DET
    {31, DIST_IL_EXPANSION},  // DIST
    {32, DIV_IL_EXPANSION},  // DIV
    {33, DP2ADD_IL_EXPANSION},  // DP2ADD
    {36, DST_IL_EXPANSION},  // DST
    {37, DSX_IL_TEXTURE_EXPANSION},  // DSX
    {38, DSY_IL_TEXTURE_EXPANSION},  // DSY
    {39, ELSE_IL_EXPANSION},  // ELSE
    {41, ENDIF_IL_EXPANSION},  // ENDIF
    {42, LOOPEND_IL_EXPANSION},  // ENDLOOP
    {44, EXN_IL_EXPANSION},  // EXN
    {46, EXPP_IL_EXPANSION},  // EXPP
    {47, FACEFORWARD_IL_EXPANSION_WITH_CNDGE},  // FACEFORWARD
    {51, FWIDTH_IL_EXPANSION},  // FWIDTH
    {52, IFC_IL_EXPANSION},  // IFC
    {53, IFNZ_IL_EXPANSION},  // IFNZ
    {55, KILL_IL_EXPANSION},  // KILL
    {56, LEN_IL_EXPANSION},  // LEN
    {58, LN_IL_EXPANSION},  // LN
    {59, LOD_IL_EXPANSION},  // LOD
    {60, LOG_IL_EXPANSION},  // LOG
    {61, LOGP_IL_EXPANSION},  // LOGP
    {62, LOOP_IL_EXPANSION},  // LOOP
    {63, LRP_IL_EXPANSION},  // LRP
    {70, MOD_IL_EXPANSION},  // MOD
    {72, MOVA_IL_EXPANSION},  // MOVA
    {74, ERROR_UNSUPPORTED_EXPANSION},  // NOISE
    {75, NOP_IL_EXPANSION},  // NOP
    {76, NRM_IL_EXPANSION},  // NRM
    {77, PIREDUCE_IL_EXPANSION},  // PIREDUCE
    {78, POW_IL_EXPANSION},  // POW
    {80, PROJECT_IL_EXPANSION},  // PROJECT
    {81, RCP_IL_EXPANSION},  // RCP
    {82, REFLECT_IL_EXPANSION},  // REFLECT
    {84, RND_IL_EXPANSION},  // RND
    {85, RSQ_IL_EXPANSION},  // RSQ
    {86, SET_IL_EXPANSION},  // SET
    {87, SGN_IL_EXPANSION},  // SGN
    {89, SINCOS_IL_EXPANSION_USE_HWSINCOS},  // SINCOS
    {91, SUB_IL_EXPANSION},  // SUB
    {92, TAN_IL_EXPANSION_USE_HWSINCOS},  // TAN
    {93, TEXLD_IL_EXPANSION_FELK},  // TEXLD
    {94, TEXLD_IL_EXPANSION_FELK},  // TEXLDB
    {95, TEXLD_IL_EXPANSION_FELK},  // TEXLDD
    {96, TEXLD_IL_EXPANSION_FELK},  // TEXLDMS
    {97, TEXLD_IL_EXPANSION_FELK},  // TEXWEIGHT
    {98, TRANSPOSE_IL_EXPANSION},  // TRANSPOSE
    {100, SINCOS_IL_EXPANSION_USE_HWSINCOS},  // DXSINCOS
    {189, INV_MOV_IL_EXPANSION},  // invariant move
    {352, M4X4_IL_EXT_EXPANSION},  // M4X4
    {353, M4X3_IL_EXT_EXPANSION},  // M4X3
    {354, M3X4_IL_EXT_EXPANSION},  // M3X4
    {355, M3X3_IL_EXT_EXPANSION},  // M3X3
    {356, M3X2_IL_EXT_EXPANSION},  // M3X2
  };
  std::set<uint32_t> listed;
  for (const Row& r : rows) {
    listed.insert(r.op);
    EXPECT_EQ(IL2IR_InstTable[r.op].program, r.program) << "IL opcode " << r.op;
    // The program pointer alone is not enough, because the directive is what marks the record as
    // one that runs a program.
    EXPECT_EQ(IL2IR_InstTable[r.op].directive, static_cast<uint32_t>(IL2IR_EXPANSION)) << "IL opcode " << r.op;
  }
  // Every other record that runs a program runs one of the catalogue's.
  for (int op = 0; op < kIL2IRRecords; ++op) {
    const IL2IR_INST& rec = IL2IR_InstTable[op];
    if (rec.directive == IL2IR_EXPANSION) {
      EXPECT_TRUE(listed.count(static_cast<uint32_t>(op)) == 1) << "IL opcode " << op << " runs an unlisted program";
      EXPECT_TRUE(InCatalogue(rec.program)) << "IL opcode " << op;
    }
  }
  // MMUL is replaced by the matrix opcodes before its record is read.
  EXPECT_EQ(IL2IR_InstTable[IL_OP_MMUL].program, nullptr);
}

TEST_F(CatalogueTest, CallCodesFindTheirPrograms) {
  // Runs a shader with no statements before the lookups, which take the target and the jump buffer
  // from c.
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {}), kCaseDone);
  struct Case {
    const char* name;
    // The field is the control value before Choose shifts it. For SET and CMP the values 0 to 5
    // stand for ne, eq, ge, gt, le and lt; for the reciprocal and logarithm codes, 0 to 3 select
    // how the special results are handled.
    uint32_t code, field;
    const uint32_t* program;
  };
  // In the logarithm rows only field 0 leads to a clamping program, while 1, 2 and 3 lead to the
  // IEEE one. The 0x3FFD row shows that higher bits are ignored: its low two bits are 01, which
  // selects the FF program just as field 1 would.
  const Case cases[] = {
      // Zentho has a hardware set operation: the plain set forms.
      {"SET ne", EXP_CALL_SET, 0, SETNE_IL_EXPANSION},
      {"SET eq", EXP_CALL_SET, 1, SETEQ_IL_EXPANSION},
      {"SET ge", EXP_CALL_SET, 2, SETGE_IL_EXPANSION},
      {"SET gt", EXP_CALL_SET, 3, SETGT_IL_EXPANSION},
      {"SET le", EXP_CALL_SET, 4, SETLE_IL_EXPANSION},
      {"SET lt", EXP_CALL_SET, 5, SETLT_IL_EXPANSION},
      {"LOG fltmax", EXP_CALL_LOG, 0, LOG_CLAMP_EXPANSION},
      {"LOG zero", EXP_CALL_LOG, 1, LOG_IEEE_EXPANSION},
      {"LOG inf_else_max", EXP_CALL_LOG, 3, LOG_IEEE_EXPANSION},
      {"LOGP fltmax", EXP_CALL_LOGP, 0, LOGP_CLAMP_EXPANSION},
      {"LOGP infinity", EXP_CALL_LOGP, 2, LOGP_IEEE_EXPANSION},
      {"LN fltmax", EXP_CALL_LN, 0, LN_CLAMP_EXPANSION},
      {"LN zero", EXP_CALL_LN, 1, LN_IEEE_EXPANSION},
      {"RCP x fltmax", EXP_CALL_RCP_X, 0, RECIP_EXXX_CLAMPED_EXPANSION},
      {"RCP y zero", EXP_CALL_RCP_Y, 1, RECIP_EXYY_FF_EXPANSION},
      {"RCP z infinity", EXP_CALL_RCP_Z, 2, RECIP_EXZZ_INFINITY_EXPANSION},
      {"RCP w inf_else_max", EXP_CALL_RCP_W, 3, RECIP_EXWW_INF_ELSE_MAX_EXPANSION},
      {"RCP wx zero", EXP_CALL_RCP_WX, 1, RECIP_EXWX_FF_EXPANSION},
      {"RSQ a infinity", EXP_CALL_RSQ_A, 2, RECIPSQRT_A2_TO_A1_INFINITY_EXPANSION},
      {"RSQ t fltmax", EXP_CALL_RSQ_T, 0, RECIPSQRT_T0_TO_T0_CLAMPED_EXPANSION},
      {"RSQ t low bits 16-17 only", EXP_CALL_RSQ_T_LOW, 0x3FFD, RECIPSQRT_T0_TO_T0_FF_EXPANSION},
      {"CMP ne", EXP_CALL_CMP, 0, CMPNE_IL_EXPANSION},
      {"CMP eq", EXP_CALL_CMP, 1, CMPEQ_IL_EXPANSION},
      {"CMP ge", EXP_CALL_CMP, 2, CMPGE_IL_EXPANSION},
      {"CMP gt", EXP_CALL_CMP, 3, CMPGT_IL_EXPANSION},
      {"CMP le", EXP_CALL_CMP, 4, CMPLE_IL_EXPANSION},
      {"CMP lt", EXP_CALL_CMP, 5, CMPLT_IL_EXPANSION},
      {"CMP relation 6", EXP_CALL_CMP, 6, nullptr},
      // The forms no carried program selects are not carried.
      {"SET gt/ge only", EXP_CALL_SET_GTGE, 3, nullptr},
      {"SET for CMP", EXP_CALL_SET_FOR_CMP, 1, nullptr},
  };
  for (const Case& k : cases) {
    int result;
    const uint32_t* p = Choose(k.code, k.field, &result);
    // Must come before the pointer check: a selection that stopped also returns null and would
    // otherwise pass for the rows that expect null.
    ASSERT_EQ(result, 0) << k.name;
    EXPECT_EQ(p, k.program) << k.name;
    if (k.program != nullptr) {
      EXPECT_TRUE(InCatalogue(p)) << k.name;
    }
  }
  // Control bit 0 sits at token bit 16. Set, it selects one reflect program; clear, it selects the
  // other.
  EXPECT_EQ(Direct(EXP_CALL_REFLECT, 1u << 16), REFLECT_NORM_IL_EXPANSION);
  EXPECT_EQ(Direct(EXP_CALL_REFLECT, 0), REFLECT_UNNM_IL_EXPANSION);
  EXPECT_EQ(Direct(EXP_CALL_NRM, 0), NRM_IL_EXPANSION_BASIC);
  EXPECT_EQ(Direct(EXP_CALL_DIST, 0), DIST_IL_EXPANSION_BASIC);
  EXPECT_EQ(Direct(EXP_CALL_LEN, 0), LEN_IL_EXPANSION_BASIC);
}

// ---- the carried programs, run by the interpreter on whole statements ----

TEST_F(CatalogueTest, NoiseIsRefused) {
  // The table gives NOISE the program ERROR_UNSUPPORTED_EXPANSION, so the refusal comes from
  // running a program and not from a missing record.
  EXPECT_EQ(Run(kVS, {OpTok(IL_OP_NOISE), R(0), R(1)}), kResultUnsupportedOperand);
}

TEST_F(CatalogueTest, SincosWritesCosineIntoXAndSineIntoYOnly) {
  struct Case {
    const char* name;
    std::vector<uint32_t> dst;
    // The channels left when the statement's write modes meet the single channel the program
    // writes. With x, z and w requested, the cosine keeps x, but the sine goes to y alone and is
    // left with no channel.
    uint32_t cosMask, sinMask;
  };
  const Case cases[] = {
      {"all channels", {R(0)}, Mask(1, 0, 0, 0), Mask(0, 1, 0, 0)},
      {"IL writes z and w only", {R(0) | kMod, Modes(0, 0, 1, 1)}, Mask(0, 0, 0, 0), Mask(0, 0, 0, 0)},
      {"IL writes x, z and w", {R(0) | kMod, Modes(1, 0, 1, 1)}, Mask(1, 0, 0, 0), Mask(0, 0, 0, 0)},
  };
  for (uint32_t op : {static_cast<uint32_t>(IL_OP_SINCOS), static_cast<uint32_t>(IL_OP_DXSINCOS)}) {
    for (const Case& k : cases) {
      std::vector<uint32_t> stmt = {OpTok(op)};
      stmt.insert(stmt.end(), k.dst.begin(), k.dst.end());
      stmt.push_back(R(1));
      // DXSINCOS carries two more sources, which the program does not read.
      if (op == IL_OP_DXSINCOS) stmt.insert(stmt.end(), {R(2), R(3)});
      ASSERT_EQ(Run(kVS, stmt), kCaseDone) << k.name << " " << op;
      std::vector<IRInst*> body = Body();
      // Three instructions are expected in each case, even where both masks are empty: translation
      // keeps an instruction that writes no channel.
      ASSERT_EQ(body.size(), 3u) << k.name;
      // Sine and cosine both read this copy, so writing the cosine cannot disturb the sine's input
      // when a statement uses one register as source and destination.
      const int32_t t = body[0]->operands[0].regNum;
      ExpectInsts(body,
                  {{Op::IrMovFloat, Tmp(t, kAll), {Tmp(1)}},
                   {Op::IrCos, Tmp(0, k.cosMask), {Tmp(t, kIdent)}},
                   {Op::IrSin, Tmp(0, k.sinMask), {Tmp(t, kIdent)}}},
                  k.name);
    }
  }
}

TEST_F(CatalogueTest, CmovReadsItsDestinationAndColorclampOnlyMoves) {
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_CMOV), R(0), R(1), R(2)}), kCaseDone);
  // Where r1 is 0 the old r0 stays: r0 is read before it is written.
  ExpectInsts(Body(), {{Op::IrCndEFloat, Tmp(0, kAll), {Tmp(1), Tmp(0), Tmp(2)}}}, "CMOV");
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_COLORCLAMP), R(0), R(1)}), kCaseDone);
  ExpectInsts(Body(), {{Op::IrMovFloat, Tmp(0, kAll), {Tmp(1)}}}, "COLORCLAMP");
}

TEST_F(CatalogueTest, KillFetchesWithBit24ElseKillsOnTheSource) {
  // Both forms of the kill write this register; only the tested operand differs.
  const Opd kn = Rg(OpTables::kRegKN, 0, kAll);
  // Stage 2 in bits 16-23, bit 24 (control bit 8).
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_KILL, 2 | 1u << 8), R(1)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  ASSERT_EQ(body.size(), 2u);
  const int32_t t = body[0]->operands[0].regNum;
  // The kill tests the negated value against zero, so a channel below zero kills: -0.25 becomes
  // 0.25, which is greater than 0. The operand is the fetched texel here and the source register
  // itself when bit 24 is clear.
  ExpectInsts(body,
              {{Op::IrFetchTextureMap, Tmp(t, kAll), {Tmp(1)}},
               {Op::IrKillGTFloat, kn, {Tmp(t, kIdent, kOperandNegate), Float(0.0f)}}},
              "KILL with a fetch");
  EXPECT_EQ(FetchResource(body[0]), 2);
  EXPECT_EQ(FetchResourceKind(body[0]), 0u);
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_KILL, 2), R(1)}), kCaseDone);
  ExpectInsts(Body(), {{Op::IrKillGTFloat, kn, {Tmp(1, kIdent, kOperandNegate), Float(0.0f)}}}, "KILL");
}

TEST_F(CatalogueTest, NrmDotProductByControlBit2AndReciprocalRootByMode) {
  struct Case {
    // Control bit 2 (value 4) selects the four-channel dot product, and the low two bits select
    // the reciprocal root. Control 5 is thus Dot4 with mode 1, while modes 2 and 3 both give the
    // IEEE form.
    uint32_t control;
    Op dot, rsq;
  };
  const Case cases[] = {
      {0, Op::IrDot3, Op::IrRecipSqrtClamp},
      {4 | 1, Op::IrDot4, Op::IrRecipSqrtFF},
      {2, Op::IrDot3, Op::IrRecipSqrtIEEE},
      {4 | 3, Op::IrDot4, Op::IrRecipSqrtIEEE},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(kVS, {OpTok(IL_OP_NRM, k.control), R(0), R(1)}), kCaseDone) << k.control;
    EXPECT_EQ(Ops(Body()), (std::vector<Op>{Op::IrMovFloat, k.dot, k.rsq, Op::IrMovFloat, Op::IrMulFloat}))
        << "control " << k.control;
  }
}

TEST_F(CatalogueTest, MatrixProductsReadTheRowsAndWriteTheirChannels) {
  struct Case {
    uint32_t shape;
    Op dot;
    // The number of dot products, one for each matrix row read. The dot opcode decides separately
    // how many channels of a row take part, so shapes 1 and 2 differ although both are 3 by 4 in
    // some order.
    int rows;
    uint32_t mask;
  };
  const Case cases[] = {
      {0, Op::IrDot4, 4, kAll},
      {1, Op::IrDot4, 3, Mask(1, 1, 1, 0)},
      {2, Op::IrDot3, 4, kAll},
      {3, Op::IrDot3, 3, Mask(1, 1, 1, 0)},
      {4, Op::IrDot3, 2, Mask(1, 1, 0, 0)},
  };
  for (const Case& k : cases) {
    // r0 = r1 times the matrix in r4-r7.
    ASSERT_EQ(Run(kVS, {OpTok(IL_OP_MMUL, k.shape), R(0), R(1), R(4)}), kCaseDone) << k.shape;
    std::vector<IRInst*> body = Body();
    // One dot product per row and the final move.
    ASSERT_EQ(body.size(), static_cast<size_t>(k.rows) + 1) << k.shape;
    const int32_t t = body[0]->operands[0].regNum;
    for (int r = 0; r < k.rows; ++r) {
      // In a mask word byte i belongs to channel i, with 0 for written and 1 for left alone. Row 2
      // gives 0x01000101, which writes z only.
      SwizzleOrMaskInfo m(0x01010101u);
      m.Set(r, 0);
      ExpectInsts({body[static_cast<size_t>(r)]}, {{k.dot, Tmp(t, m.Value()), {Tmp(1), Tmp(4 + r)}}},
                  "row " + std::to_string(r) + " of shape " + std::to_string(k.shape));
    }
    // r0 is written by this last move alone. The products collect in a temporary, so a destination
    // that is also the vector or a matrix row is still read with its old value.
    ExpectInsts({body.back()}, {{Op::IrMovFloat, Tmp(0, k.mask), {Tmp(t)}}}, "shape " + std::to_string(k.shape));
  }
}

TEST_F(CatalogueTest, DivRunsFourReciprocalsOfOneModeThenTheProduct) {
  struct Case {
    uint32_t mode;
    Op recip;
  };
  for (const Case& k : {Case{0, Op::IrRecipClamp}, Case{1, Op::IrRecipFF}, Case{3, Op::IrRecipIEEE}}) {
    ASSERT_EQ(Run(kVS, {OpTok(IL_OP_DIV, k.mode), R(0), R(1), R(2)}), kCaseDone) << k.mode;
    std::vector<IRInst*> body = Body();
    // A copy of the divisor, four reciprocals and one multiplication.
    ASSERT_EQ(body.size(), 6u) << k.mode;
    const int32_t t = body[0]->operands[0].regNum;
    std::vector<Want> want = {{Op::IrMovFloat, Tmp(t, kAll), {Tmp(2)}}};
    for (int ch = 0; ch < 4; ++ch) {
      SwizzleOrMaskInfo m(0x01010101u);
      m.Set(ch, 0);
      // Each reciprocal reads and writes the same channel of the temporary, so none of them sees
      // another's result. For channel 2 the mask is 0x01000101 and the swizzle is z in all four
      // places.
      want.push_back({k.recip, Tmp(t, m.Value()), {Tmp(t, SwizzleOrMaskInfo(ch, ch, ch, ch).Value())}});
    }
    want.push_back({Op::IrMulFloat, Tmp(0, kAll), {Tmp(1), Tmp(t)}});
    ExpectInsts(body, want, "DIV mode " + std::to_string(k.mode));
  }
}

TEST_F(CatalogueTest, DeclaredTextureReadsReachOneFetch) {
  // DCLPT stage 1 as a 2d texture with normalised coordinates, then
  // TEXLD r0, r1 from it.
  ASSERT_EQ(Run(kPS, {OpTok(IL_OP_DCLPT, 1 | 2u << 8 | 1u << 11), OpTok(IL_OP_TEXLD, 1), R(0), R(1)}), kCaseDone);
  std::vector<IRInst*> body = Body();
  // Both instructions belong to TEXLD; the declaration emits none and only shapes the fetch.
  ASSERT_EQ(body.size(), 2u);
  const int32_t q = body[0]->operands[0].regNum;
  ExpectInsts(body, {{Op::IrMovFloat, Tmp(q, kAll), {Tmp(1)}}, {Op::IrFetchTextureMap, Tmp(0, kAll), {Tmp(q)}}},
              "TEXLD");
  EXPECT_EQ(FetchResource(body[1]), 1);
  // The declared mode and the stored one are numbered differently: mode 1 in the declaration is 0
  // in the fetch.
  EXPECT_EQ(FetchCoordMode(body[1]), 0u);
  EXPECT_EQ(GetFetchRecord(body[1])->sampler, 1u);
  // The graph keeps the highest stage number used, not a count, so a single fetch from stage 1
  // leaves 1 here.
  EXPECT_EQ(cfg->highestResource, 1);
}

}  // namespace
}  // namespace trt
