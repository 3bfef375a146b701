// The translation table: record counts and directives against the opcode list
// and directive lists of the format, the matrix rows and the mapping tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "backend/il/il2ir_table.h"

namespace {

// Holds the back end's translation table to expectations written out by hand. One list gives the
// operand counts per opcode and another sorts the opcodes by directive; both are compared over the
// full index range up to kIL2IRRecords, so untranslated records are checked as well as translated
// ones. The remaining tests pin single records, the extra rows of matrix operands, and the small
// tables that map relations, swizzles, masks, usages and type conversions. The tests only read
// tables and lookup functions and share no state, so they can run in any order.
struct CountedOp {
  uint32_t op, dst, src, add;
};

// Every opcode the back end reads, with its destination, source and
// additional-token counts, as the format's opcode list gives them.
const CountedOp kCounted[] = {
    {1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 2, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}, {6, 0, 0, 0},
    {7, 0, 2, 0}, {8, 0, 0, 1}, {9, 0, 1, 1}, {10, 1, 3, 0}, {11, 1, 1, 0}, {12, 1, 2, 0},
    {13, 1, 3, 0}, {14, 1, 1, 0}, {15, 0, 0, 1}, {16, 0, 0, 0}, {17, 0, 2, 0}, {18, 1, 1, 0},
    {19, 1, 2, 0}, {20, 0, 2, 0}, {21, 1, 0, 0}, {22, 1, 0, 0}, {23, 1, 0, 0}, {24, 1, 0, 0},
    {25, 0, 0, 0}, {26, 1, 0, 0}, {27, 1, 0, 0}, {28, 1, 0, 4}, {29, 1, 0, 1}, {30, 1, 1, 0},
    {31, 1, 2, 0}, {32, 1, 2, 0}, {33, 1, 3, 0}, {34, 1, 2, 0}, {35, 1, 2, 0}, {36, 1, 2, 0},
    {37, 1, 1, 0}, {38, 1, 1, 0}, {39, 0, 0, 0}, {40, 0, 0, 0}, {41, 0, 0, 0}, {42, 0, 0, 0},
    {43, 0, 0, 0}, {44, 1, 1, 0}, {45, 1, 1, 0}, {46, 1, 1, 0}, {47, 1, 3, 0}, {48, 1, 1, 0},
    {49, 1, 1, 0}, {50, 0, 0, 1}, {51, 1, 1, 0}, {52, 0, 2, 0}, {53, 0, 1, 0}, {54, 1, 1, 0},
    {55, 0, 1, 0}, {56, 1, 1, 0}, {57, 1, 1, 0}, {58, 1, 1, 0}, {59, 1, 1, 0}, {60, 1, 1, 0},
    {61, 1, 1, 0}, {62, 0, 1, 0}, {63, 1, 3, 0}, {64, 1, 3, 0}, {65, 1, 2, 0}, {66, 0, 2, 0},
    {67, 1, 1, 0}, {68, 1, 2, 0}, {69, 1, 2, 0}, {70, 1, 2, 0}, {71, 1, 1, 0}, {72, 1, 1, 0},
    {73, 1, 2, 0}, {74, 1, 1, 0}, {75, 0, 0, 0}, {76, 1, 1, 0}, {77, 1, 1, 0}, {78, 1, 2, 0},
    {79, 0, 0, 1}, {80, 1, 1, 0}, {81, 1, 1, 0}, {82, 1, 2, 0}, {83, 0, 0, 0}, {84, 1, 1, 0},
    {85, 1, 1, 0}, {86, 1, 2, 0}, {87, 1, 1, 0}, {88, 1, 1, 0}, {89, 1, 1, 0}, {90, 1, 1, 0},
    {91, 1, 2, 0}, {92, 1, 1, 0}, {93, 1, 1, 0}, {94, 1, 2, 0}, {95, 1, 3, 0}, {96, 1, 1, 0},
    {97, 1, 1, 0}, {98, 1, 1, 0}, {99, 1, 1, 0}, {100, 1, 3, 0}, {115, 0, 0, 0}, {119, 0, 1, 0},
    {122, 0, 0, 0}, {132, 0, 0, 0}, {168, 1, 1, 0}, {189, 1, 1, 0}, {348, 1, 1, 0}, {350, 0, 0, 1},
    {351, 0, 1, 1}, {352, 1, 2, 0}, {353, 1, 2, 0}, {354, 1, 2, 0}, {355, 1, 2, 0}, {356, 1, 2, 0},
    {357, 0, 0, 1}, {358, 0, 0, 0}
};

// Walks the index range rather than the list, so a record that was filled in without a row in
// kCounted fails as surely as a listed one with wrong counts.
TEST(TranslationTable, CountsMatchTheOpcodeList) {
  std::map<uint32_t, CountedOp> counted;
  for (const CountedOp& c : kCounted) counted[c.op] = c;
  // The map folds repeated opcodes into one entry, so a duplicated row in kCounted would shrink
  // the size and stop here. The 116 are opcodes 1 to 100 plus sixteen above them: 115, 119, 122,
  // 132, 168, 189, 348 and 350 to 358.
  ASSERT_EQ(counted.size(), 116u);
  for (uint32_t op = 0; op < kIL2IRRecords; ++op) {
    auto it = counted.find(op);
    uint32_t dir = NextDirective(op, IL2IR_InstTable);
    // An opcode without a row must be a fully blank record: directive 2, no packed counts and IR
    // opcode 0. Opcode 349 is such a hole between 348 and 350.
    if (it == counted.end()) {
      EXPECT_EQ(dir, 2u) << "opcode " << op;
      EXPECT_EQ(IL2IR_InstTable[op].counts, 0u) << "opcode " << op;
      EXPECT_EQ(IL2IR_InstTable[op].irOpcode, 0u) << "opcode " << op;
    } else {
      // Needed beside the count checks: a row such as {16, 0, 0, 0} has the same zero counts as a
      // blank record, so only the directive tells the two apart.
      EXPECT_NE(dir, 2u) << "opcode " << op;
      EXPECT_EQ(numDestinationRegisters(op, IL2IR_InstTable), it->second.dst) << "opcode " << op;
      EXPECT_EQ(numSourceRegisters(op, IL2IR_InstTable), it->second.src) << "opcode " << op;
      EXPECT_EQ(numAdditionalTokens(op, IL2IR_InstTable), it->second.add) << "opcode " << op;
    }
  }
}

// Shows that the lists split the index range without gap or overlap. Adding a translation
// therefore means two edits here: the opcode joins a directive list and leaves the untranslated
// ranges.
TEST(TranslationTable, EveryOpcodeHasExactlyOneDirective) {
  // The directive lists of the translation table, by directive.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> groups = {
      {5, {IL_OP_ADD, IL_OP_COS, IL_OP_DP3, IL_OP_DP4, IL_OP_EXP, IL_OP_FLR, IL_OP_FRC, IL_OP_INITV,
           IL_OP_LIT, IL_OP_MAD, IL_OP_MAX, IL_OP_MIN, IL_OP_MOV, IL_OP_MUL, IL_OP_SIN, IL_OP_SQRT,
           IL_OP_TRC, IL_OP_CVT}},
      {8, {IL_OP_FTOI}},
      {6, {IL_OP_ABS, IL_OP_ACOS, IL_OP_ASIN, IL_OP_ATAN, IL_OP_BREAK, IL_OP_BREAKC, IL_OP_CLAMP,
           IL_OP_CLG, IL_OP_CMOV, IL_OP_CMP, IL_OP_COLORCLAMP, IL_OP_CONTINUE, IL_OP_CONTINUEC,
           IL_OP_CRS, IL_OP_DET, IL_OP_DIST, IL_OP_DIV, IL_OP_DP2ADD, IL_OP_DST, IL_OP_DSX, IL_OP_DSY,
           IL_OP_ELSE, IL_OP_ENDIF, IL_OP_ENDLOOP, IL_OP_EXN, IL_OP_EXPP, IL_OP_FACEFORWARD,
           IL_OP_FWIDTH, IL_OP_IFC, IL_OP_IFNZ, IL_OP_KILL, IL_OP_LEN, IL_OP_LN, IL_OP_LOD, IL_OP_LOG,
           IL_OP_LOGP, IL_OP_LOOP, IL_OP_LRP, IL_OP_MOD, IL_OP_MOVA, IL_OP_NOISE, IL_OP_NOP, IL_OP_NRM,
           IL_OP_PIREDUCE, IL_OP_POW, IL_OP_PROJECT, IL_OP_RCP, IL_OP_REFLECT, IL_OP_RND, IL_OP_RSQ,
           IL_OP_SET, IL_OP_SGN, IL_OP_SINCOS, IL_OP_SUB, IL_OP_TAN, IL_OP_TEXLD, IL_OP_TEXLDB,
           IL_OP_TEXLDD, IL_OP_TEXLDMS, IL_OP_TEXWEIGHT, IL_OP_TRANSPOSE, IL_OP_DXSINCOS,
           IL_OP_INVARIANT_MOVE, IL_OP_M4X4, IL_OP_M4X3, IL_OP_M3X4, IL_OP_M3X3, IL_OP_M3X2}},
      {1, {IL_OP_CALL, IL_OP_DCLARRAY, IL_OP_DCLDEF, IL_OP_DCLPI, IL_OP_DCLPIN, IL_OP_DCLPP,
           IL_OP_DCLPT, IL_OP_DCLV, IL_OP_DCLVOUT, IL_OP_DEF, IL_OP_DEFB, IL_OP_ENDMAIN, IL_OP_FUNC,
           IL_OP_MEMEXPORT, IL_OP_MEMIMPORT, IL_OP_RET, IL_OP_RET_DYN, IL_OP_INDEXED_TEMP_ARRAY,
           IL_OP_MAX_OUTPUT_VERTEX_COUNT, IL_OP_EMIT, IL_OP_BREAK_FROM_SWITCH}},
      {0, {IL_OP_PRECOMP}},
      {4, {IL_OP_CALLNZ, IL_OP_COMMENT, IL_OP_END, IL_OP_JMP, IL_OP_JNZ, IL_OP_TARGET}},
      {7, {IL_OP_MMUL}},
  };
  // Starts with opcode 0, then takes in the holes between the opcodes of kCounted. The ranges add
  // 14, 3, 2, 9, 35, 20 and 158 opcodes; with 0 and 349 that makes 243, and 243 plus the 116
  // translated ones gives the 359 records.
  std::vector<uint32_t> untranslated = {0};
  // Both ends are included: range(120, 121) adds two opcodes.
  auto range = [&](uint32_t a, uint32_t b) {
    for (uint32_t op = a; op <= b; ++op) untranslated.push_back(op);
  };
  range(101, 114);
  range(116, 118);
  range(120, 121);
  range(123, 131);
  range(133, 167);
  range(169, 188);
  range(190, 347);
  untranslated.push_back(349);
  groups.push_back({2, untranslated});

  // Counts how many lists name an opcode; a second mention raises the count to 2 and fails below.
  std::map<uint32_t, int> seen;
  for (const auto& [dir, ops] : groups) {
    for (uint32_t op : ops) {
      ++seen[op];
      EXPECT_EQ(NextDirective(op, IL2IR_InstTable), dir) << "opcode " << op;
    }
  }
  // Indexing the map creates a zero entry for an opcode that no list names, so a forgotten one
  // shows up as 0 instead of going unnoticed.
  for (uint32_t op = 0; op < kIL2IRRecords; ++op) EXPECT_EQ(seen[op], 1) << "opcode " << op;
  // After the loop above the map has at least one key per record. A larger size can then only come
  // from a list that names an opcode past the end of the table.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kIL2IRRecords));
}

TEST(TranslationTable, RecordsOfTheEdgeCases) {
  EXPECT_EQ(numSourceRegisters(IL_OP_ADD, IL2IR_InstTable), 2u);
  EXPECT_EQ(numDestinationRegisters(IL_OP_ADD, IL2IR_InstTable), 1u);
  EXPECT_EQ(IL2IR_InstTable[IL_OP_ADD].irOpcode, 17u);  // IrAddFloat
  // I_ADD stands in none of the translated lists, so its record is blank and reports no operands
  // at all, although the reader may meet the opcode in a stream.
  EXPECT_EQ(numSourceRegisters(IL_OP_I_ADD, IL2IR_InstTable), 0u);
  EXPECT_EQ(numDestinationRegisters(IL_OP_I_ADD, IL2IR_InstTable), 0u);
  EXPECT_EQ(IL2IR_InstTable[IL_OP_FTOI].irOpcode, 242u);              // IrF2Int
  EXPECT_EQ(IL2IR_InstTable[IL_OP_LOD].irOpcode, 107u);               // IrGetCompTexLod
  EXPECT_EQ(IL2IR_InstTable[IL_OP_MEMIMPORT].irOpcode, 101u);         // IrFetchVertex
  EXPECT_EQ(IL2IR_InstTable[IL_OP_INDEXED_TEMP_ARRAY].irOpcode, 181u);  // IrMemInit
  // This record holds just the plain move; the IR opcode for a given pair of types stands in
  // il2ir_cvt_op, which the conversion test covers.
  EXPECT_EQ(IL2IR_InstTable[IL_OP_CVT].irOpcode, 48u);                // IrMovFloat
  EXPECT_EQ(IL2IR_InstTable[IL_OP_MIN].irOpcode, 24u);                // IrMinFloat
  EXPECT_EQ(IL2IR_InstTable[IL_OP_COS].irOpcode, 75u);                // IrCos
  // No opcode past the table.
  EXPECT_EQ(NextDirective(359, IL2IR_InstTable), 3u);
  // The largest opcode that fits the 16-bit field of an opcode token. The count functions have to
  // answer 0 for it, since the number lies far outside the table.
  EXPECT_EQ(numSourceRegisters(0xFFFF, IL2IR_InstTable), 0u);
}

// The expected number is how many registers follow the first, not the row total: operand 2 of M4X4
// answers 3 because the matrix takes four registers. Operand 0 is the destination and the sources
// start at 1. MMUL answers 0 because its shape is in the control field, which this lookup does not
// receive.
TEST(TranslationTable, MatrixRows) {
  struct Case {
    uint32_t op, operand, rows;
  } cases[] = {
      {IL_OP_M4X4, 2, 3}, {IL_OP_M4X4, 1, 0}, {IL_OP_M4X4, 0, 0}, {IL_OP_M3X4, 2, 3},
      {IL_OP_M4X3, 2, 2}, {IL_OP_M3X3, 2, 2}, {IL_OP_M3X2, 2, 1}, {IL_OP_M3X2, 1, 0},
      {IL_OP_DET, 1, 3},  {IL_OP_DET, 0, 0},  {IL_OP_TRANSPOSE, 0, 3}, {IL_OP_TRANSPOSE, 1, 3},
      {IL_OP_TRANSPOSE, 2, 0}, {IL_OP_ADD, 1, 0}, {IL_OP_MMUL, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(numNeighbors(c.op, c.operand), c.rows) << c.op << "/" << c.operand;
  // Operand indices 4 to 7 have no rows for any opcode, so a caller that probes beyond the real
  // operands still gets 0.
  for (uint32_t op = 0; op < kIL2IRRecords; ++op) {
    for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(numNeighbors(op, i), 0u);
  }
}

TEST(TranslationTable, MappingTables) {
  // ne eq ge gt le lt -> != == >= > <= <
  const uint32_t rel[6] = {1, 0, 3, 2, 5, 4};
  for (uint32_t r = 0; r < 6; ++r) EXPECT_EQ(IL2IR_RelOp(r), rel[r]);
  // Anything outside the six relations gives 8, a value that none of them maps to. The all-ones
  // input makes sure that a huge index is caught as well.
  for (uint32_t r = 6; r < 9; ++r) EXPECT_EQ(IL2IR_RelOp(r), 8u);
  EXPECT_EQ(IL2IR_RelOp(0xFFFFFFFFu), 8u);

  // Selects 4 and 5, which read the constants 0.0 and 1.0, become 5 and 6; the value 4 is not
  // produced by any entry.
  const uint32_t sw[6] = {0, 1, 2, 3, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(IL2IR_SwizzleTable[i], sw[i]);
  // The first two entries are swapped: a component that is not written (0) becomes 1 and a written
  // one (1) becomes 0. The forced constants 2 and 3 keep their numbers.
  const uint32_t mk[4] = {1, 0, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IL2IR_MaskTable[i], mk[i]);

  std::map<int, uint32_t> usage = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
                                   {7, 14}, {8, 15}, {9, 16}, {12, 17}, {17, 12}, {18, 13}, {20, 18}};
  for (int u = 0; u < kILImportUsages; ++u) {
    // Usages missing from the map must fall back to 6, so 10 gives 6 while 7 gives 14. Testing
    // count first keeps the lookup from inserting a zero entry.
    uint32_t want = usage.count(u) ? usage[u] : 6;
    EXPECT_EQ(IL2IR_IMPORTUSAGE[u], want) << "usage " << u;
  }
  EXPECT_EQ(IL2IR_IMPORTUSAGE[10], 6u);

  // Modes 1 and 2 move down by one. The fallback for the other inputs differs between the two
  // functions: 2 for the coordinate mode, 3 for the filter mode.
  EXPECT_EQ(IL2IR_TexCoordMode(1), 0u);
  EXPECT_EQ(IL2IR_TexCoordMode(2), 1u);
  EXPECT_EQ(IL2IR_TexCoordMode(0), 2u);
  EXPECT_EQ(IL2IR_TexCoordMode(3), 2u);
  EXPECT_EQ(IL2IR_TexFilterMode(1), 0u);
  EXPECT_EQ(IL2IR_TexFilterMode(2), 1u);
  EXPECT_EQ(IL2IR_TexFilterMode(0), 3u);
  EXPECT_EQ(IL2IR_TexFilterMode(3), 3u);
}

TEST(TranslationTable, ConversionTable) {
  // The order is the index order of il2ir_cvt_op in both dimensions, so moving an enumerator would
  // look up other pairs.
  enum { F32, U32, I32, F16, U16, I16 };
  struct Case {
    int dst, src;
    uint32_t ir;
  } cases[] = {
      {F32, F32, 48},  {F32, U32, 246}, {F32, I32, 245}, {F32, F16, 260}, {F32, U16, 434},
      {F32, I16, 435}, {U32, F32, 290}, {U32, I32, 48},  {U32, F16, 436}, {U32, I16, 439},
      {I32, F32, 242}, {I32, F16, 437}, {I32, U16, 438}, {F16, F32, 259}, {F16, U32, 440},
      {F16, I32, 441}, {F16, F16, 48},  {F16, U16, 442}, {F16, I16, 443}, {U16, F32, 444},
      {U16, U32, 447}, {U16, F16, 445}, {U16, I16, 48},  {I16, F32, 446}, {I16, I32, 447},
      {I16, F16, 448}, {I16, U16, 48},
  };
  // The destination type is the first index. Pairs that need no change of bits use the move, 48,
  // as in U32 from I32. Narrowing an integer to 16 bits takes 447 for both signs, and I32 from F32
  // takes 242, the opcode FTOI has too. The list covers 27 of the 36 pairs; those left out are not
  // checked here.
  for (const Case& c : cases) EXPECT_EQ(il2ir_cvt_op[c.dst][c.src], c.ir) << c.dst << "<-" << c.src;
}

}  // namespace
