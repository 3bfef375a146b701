// The keyword table, the per-opcode records built from it, the other name tables
// and the half-precision widening.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "backend/il/il_disassembler.h"
#include "backend/il/il_format.h"
#include "backend/il/il_keywords.h"
#include "backend/ir/half_float.h"

namespace {

// Pins the keyword tables, the per-opcode records and the half-to-float widening to literal
// values. The first test counts the keyword rows by class, the next two look at il_op_info, which
// is indexed by opcode, and the last compares bit patterns. Adding or moving a keyword row means
// updating the counts here.
TEST(ILKeywordTable, RowsPerClassAndTableSizes) {
  ASSERT_EQ(key_word_count, 319);
  EXPECT_STREQ(keywords[0].keyword, "none");
  EXPECT_EQ(keywords[0].opClass, 0);
  std::map<int, int> perClass;
  // Row 0 is skipped because its class 0 would add a key to the map; `total` starts at 1 to
  // account for it.
  for (int i = 1; i < key_word_count; ++i) ++perClass[keywords[i].opClass];
  const int want[] = {2, 6, 8, 9, 7, 4, 1, 1, 1, 2, 84, 86, 23, 1, 22, 4, 15, 3, 26, 2, 10, 1};
  int total = 1;
  for (int c = 0; c < 22; ++c) {
    EXPECT_EQ(perClass[1001 + c], want[c]) << "class " << 1001 + c;
    total += want[c];
  }
  EXPECT_EQ(total, 319);
  // The loop above looked up all 22 expected classes, and operator[] inserts missing ones, so a
  // larger size means that some row has a class outside 1001 to 1022.
  EXPECT_EQ(perClass.size(), 22u);
  EXPECT_EQ(mod_count, 22);
  EXPECT_STREQ(xlt_mod_keywords[0].keyword, "_ieee");
  EXPECT_STREQ(xlt_mod_keywords[21].keyword, "_uav");
  EXPECT_EQ(xlt_mod_keywords[21].bit, 0x10000u);
  EXPECT_EQ(kILPropsRows, 359);
  EXPECT_EQ(kILPixTexRows, 13);
  EXPECT_EQ(kILImportUsageCount, 25);
  EXPECT_STREQ(ILDisassembler::m_ILImportUsageStr[0], "_position");
  EXPECT_STREQ(ILDisassembler::m_ILImportUsageStr[17], "_rendertarget_array_index");
  EXPECT_STREQ(ILDisassembler::m_ILImportUsageStr[24], "_density_tessfactor");
}

TEST(ILKeywordTable, PerOpcodeRecords) {
  struct Case {
    int op;
    const char* name;
    int opClass;
    int flags;
  } cases[] = {
      {172, "iand", 1012, 0},          {189, "invariant_mov", 1011, 0},
      {191, "frexp", 1011, 0},         {196, "ldexp", 1012, 0},
      {298, "ubit_reverser", 1011, 0}, {333, "f2u4", 1011, 0},
      {346, "dcl_global_flags", 1021, 0}, {136, "sample", 1002, 0x5410},
      {62, "loop", 1017, 0},           {72, "mova", 1011, 0},
      {315, "bufinfo", 1001, 0x10010}, {200, "sampleinfo", 1001, 0x2210},
      {13, "cmp", 1013, 0x180},        {128, "dcl_resource", 1022, 0x70},
  };
  for (const Case& k : cases) {
    EXPECT_STREQ(il_op_info[k.op].name, k.name) << k.op;
    EXPECT_EQ(il_op_info[k.op].opClass, k.opClass) << k.op;
    EXPECT_EQ(il_op_info[k.op].suffixFlags, k.flags) << k.op;
  }
  // Rows whose opcode word carries control bits never become records.
  for (int i = 0; i < kILOpInfoCount; ++i) {
    EXPECT_NE(strcmp(il_op_info[i].name, "sample_ext"), 0);
    EXPECT_NE(strcmp(il_op_info[i].name, "loop_rep"), 0);
    EXPECT_NE(strcmp(il_op_info[i].name, "mova_round"), 0);
    const size_t n = strlen(il_op_info[i].name);
    // The length test comes first because opcodes without a keyword have an empty name, and name +
    // n - 4 would then point before the string.
    EXPECT_FALSE(n >= 4 && strcmp(il_op_info[i].name + n - 4, "_ext") == 0) << i;
  }
  // Opcodes without a keyword.
  for (int op : {0, 54, 74, 79, 80}) {
    EXPECT_EQ(il_op_info[op].opClass, -1) << op;
    EXPECT_STREQ(il_op_info[op].name, "") << op;
  }
}

// The first change applies to the statement's own line, the second to the lines after it. `else`
// (39) has -1 and 1: inside a block at level 2 it prints at level 1 and its body returns to level
// 2.
TEST(ILKeywordTable, IndentationChanges) {
  struct Case {
    int op, before, after;
  } cases[] = {{39, -1, 1}, {50, -1, 1}, {41, -1, 0}, {42, -1, 0}, {83, -1, 0}, {110, -1, 0},
               {305, -1, 0}, {52, 0, 1},  {53, 0, 1},  {62, 0, 1},  {111, 0, 1}, {112, 0, 1},
               {113, 0, 1}, {71, 0, 0},  {40, 0, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(il_op_info[k.op].indentBefore, k.before) << k.op;
    EXPECT_EQ(il_op_info[k.op].indentAfter, k.after) << k.op;
  }
}

TEST(HalfFloat, WidensEveryKindOfValue) {
  struct Case {
    uint16_t half;
    uint32_t bits;
  } cases[] = {
      {0x0000, 0x00000000}, {0x8000, 0x80000000},  // signed zeros
      {0x3C00, 0x3F800000}, {0xC000, 0xC0000000},  // 1.0, -2.0
      {0x0001, 0x33800000}, {0x03FF, 0x387FC000},  // smallest and largest subnormal
      {0x8200, 0xB8000000},                        // negative subnormal 2^-15
      {0x0400, 0x38800000}, {0x7BFF, 0x477FE000},  // smallest and largest normal
      {0x7C00, 0x7F800000}, {0xFC00, 0xFF800000},  // infinities
      {0x7E00, 0x7FC00000}, {0x7C01, 0x7F802000},  // quiet and signalling NaN
      {0xFE01, 0xFFC02000},
  };
  // Bits are compared because a NaN is unequal to itself and the two zeros compare equal as
  // floats. 0x0001 is 2^-24, which is a normal float with exponent field 103, hence 0x33800000.
  for (const Case& k : cases) EXPECT_EQ(Half2FloatBits(k.half), k.bits) << std::hex << k.half;
  // Exact equality is right here: 0x3555 is (1 + 341/1024) / 4 = 1365/4096, which a float holds
  // without rounding.
  EXPECT_EQ(Half2Float(0x3555), 0.333251953125f);
}

}  // namespace
