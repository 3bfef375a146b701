/*
 * Pins the register type property table and the IR-to-IL register mapping to a hand-kept list of
 * expected rows. FlagsFromNames turns a row's property words into a flag word, and the first test
 * compares that word both with the stored flags and with the predicates that answer questions
 * about a type. The other two tests cover what the words cannot express: which types are position
 * exports, which rows share a name, and the numeric values of some enumerators. The row number is
 * the register type, so inserting or reordering types breaks the expectations from that point on.
 */
#include "backend/ir/reg_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

using namespace OpTables;

// Each row as the property names describe it, independently of the hex flags.
struct RowCase {
  // Index into both vreg_props_table and ir2il_reg_mapping, and the value cast to RegType, so it
  // must equal the enumerator's number.
  int type;
  const char* name;
  const char* properties;
  // Separate from the const property: LOOP, icb, kc and kc_al have const with class 0, while the
  // rows with a nonzero class all have both fixed and const.
  uint32_t constType;
  // Compared as a whole word; CLI and kc_al share 0x401 although their flags differ.
  uint32_t indexing;
  // Says only that the kind is not kNone; the particular kind is checked for the two P rows alone.
  bool hasKind;
  // Expected IL register type, or -1 where the mapping holds none. Zero is a real type here, used
  // by B and SINST, so it cannot stand for a missing one.
  int ilType;
};

const RowCase kRows[] = {
    {0, "R", "gpr fourchan", 0, 0, true, 4},
    {1, "Rt", "gpr fourchan", 0, 0, true, -1},
    {2, "C", "usrconst fixed const fourchan", 1, 0, true, 1},
    {3, "B", "fixed", 0, 0, true, 0},
    {4, "I", "fixed", 0, 0, true, 2},
    {5, "SLOT", "export group1", 0, 0, true, 15},
    {6, "EP", "export", 0, 0, true, 14},
    {7, "ES", "export", 0, 0, true, 13},
    {8, "EZ", "export", 0, 0, true, 26},
    {9, "EZS", "export", 0, 0, true, 27},
    {10, "EC", "export", 0, 0, true, 25},
    {11, "EM", "export", 0, 0, true, -1},
    {12, "F", "fixed", 0, 0, true, -1},
    {13, "K", "fixed const fourchan", 2, 0, true, -1},
    {14, "KI", "fixed const fourchan", 2, 0, true, -1},
    {15, "KB", "fixed const", 2, 0, true, -1},
    {16, "BARY_HOS", "gpr interp", 0, 0, true, 8},
    {17, "PRIM", "gpr interp", 0, 0, true, 9},
    {18, "QUAD", "gpr interp", 0, 0, true, 10},
    {19, "P", "gpr fourchan", 0, 0, true, -1},
    {20, "AP", "gpr export interp", 0, 0, true, -1},
    {21, "AV", "gpr interp", 0, 0, true, 7},
    {22, "PARAM", "gpr export", 0, 0, true, -1},
    {23, "IN", "gpr export interp fourchan group1", 0, 0, true, 15},
    {24, "INTEX", "gpr export interp fourchan group1", 0, 0, true, 17},
    {25, "INC0", "gpr export interp fourchan", 0, 0, true, 18},
    {26, "INC1", "gpr export interp fourchan", 0, 0, true, 19},
    {27, "INFOG", "gpr export interp group1", 0, 0, true, 16},
    {28, "INS", "gpr export interp", 0, 0, true, -1},
    {29, "V", "gpr", 0, 0, true, -1},
    {30, "FACE", "gpr interp fourchan", 0, 0, true, 21},
    {31, "SPRITE", "gpr interp fourchan", 0, 0, true, 20},
    {32, "LOD", "", 0, 0, true, -1},
    {33, "GRAD", "", 0, 0, true, -1},
    {34, "SI", "gpr", 0, 0, true, 6},
    {35, "A", "", 0, 0, true, -1},
    {36, "KN", "", 0, 0, true, -1},
    {37, "MFN", "", 0, 0, true, -1},
    {38, "WP", "gpr interp fourchan", 0, 0, true, 22},
    {39, "PRIMC", "gpr interp fourchan", 0, 0, true, 23},
    {40, "PRIMT", "gpr interp fourchan", 0, 0, true, 24},
    {41, "PIVO", "gpr export interp fourchan group1", 0, 0, true, 11},
    {42, "SA", "gpr", 0, 0, true, 3},
    {43, "CBI", "fixed const fourchan", 4, 0x402, true, -1},
    {44, "LOOP", "const", 0, 0x301, true, -1},
    {45, "CLI", "fixed const fourchan", 3, 0x401, true, -1},
    {46, "VLI", "interp fourchan", 0, 0x201, true, -1},
    {47, "OLI", "export", 0, 0x101, true, -1},
    {48, "ADDR", "", 0, 0, true, -1},
    {49, "MEM", "", 0, 0, true, -1},
    {50, "IC_RSC", "", 0, 0, true, -1},
    {51, "P_RSC", "", 0, 0, true, -1},
    {52, "M_RSC", "", 0, 0, true, -1},
    {53, "TXK", "", 0, 0, true, -1},
    {54, "PSB", "", 0, 0, false, -1},
    {55, "U", "fixed", 0, 0, true, -1},
    {56, "ENC", "fixed const", 2, 0, true, -1},
    {57, "FP", "fixed const fourchan", 2, 0, true, -1},
    {58, "PRED", "", 0, 0, true, -1},
    {59, "Mix", "", 0, 0, true, -1},
    {60, "Vx", "fixed interp fourchan", 0, 0, true, 5},
    {61, "Call_RSC", "", 0, 0, true, -1},
    {62, "BLK", "", 0, 0, true, -1},
    {63, "TBI", "", 0, 0x302, true, -1},
    {64, "SMB", "", 0, 0, true, -1},
    {65, "SMI", "", 0, 0, true, -1},
    {66, "cb", "", 0, 0, true, -1},
    {67, "indexed_cb", "", 0, 0, true, -1},
    {68, "RTA", "export", 0, 0, true, -1},
    {69, "CLD", "export", 0, 0, true, -1},
    {70, "CUD", "export", 0, 0, true, -1},
    {71, "VPA", "export", 0, 0, true, -1},
    {72, "TPL", "", 0, 0, true, -1},
    {73, "icb", "const", 0, 0, true, -1},
    {74, "kc", "const", 0, 0, true, -1},
    {75, "kc_al", "const", 0, 0x401, true, -1},
    {76, "CK", "", 0, 0, true, -1},
    {77, "ORI", "export", 0, 0x102, true, -1},
    {78, "TRI", "", 0, 0x301, true, -1},
    {79, "OMSK", "export", 0, 0, true, -1},
    {80, "P", "", 0, 0, true, -1},
    {81, "G", "", 0, 0, true, -1},
    {82, "EPSFOG", "export", 0, 0, true, 39},
    {83, "SR", "fourchan", 0, 0, true, -1},
    {84, "I_TID", "gpr", 0, 0, true, 41},
    {85, "I_TIDF", "gpr", 0, 0, true, 42},
    {86, "A_TID", "gpr", 0, 0, true, 43},
    {87, "A_TIDF", "gpr", 0, 0, true, 44},
    {88, "T_BID", "gpr", 0, 0, true, -1},
    {89, "T_BIDF", "gpr", 0, 0, true, -1},
    {90, "F_T", "", 0, 0, true, -1},
    {91, "LDS", "", 0, 0, true, -1},
    {92, "GDS", "", 0, 0, true, -1},
    {93, "CF_INDEX", "", 0, 0, true, -1},
    {94, "AR", "", 0, 0x600, true, -1},
    {95, "SBI", "", 0, 0x502, true, -1},
    {96, "UAV", "", 0, 0, true, -1},
    {97, "RBUF", "", 0, 0, true, -1},
    {98, "H_WID", "fixed", 0, 0, true, -1},
    {99, "SE_ID", "fixed", 0, 0, true, -1},
    {100, "AC_MASK", "fixed", 0, 0, true, -1},
    {101, "LDS_Q", "", 0, 0, true, -1},
    {102, "LDS_PARAM", "", 0, 0, true, -1},
    {103, "BARY_COORD", "gpr interp", 0, 0, true, 8},
    {104, "DOMAIN", "gpr interp", 0, 0, true, 50},
    {105, "OCP_ID", "gpr interp", 0, 0, true, 52},
    {106, "PHASE_IID", "gpr", 0, 0, true, -1},
    {107, "GS_INSTANCE_ID", "gpr", 0, 0, true, -1},
    {108, "THIS", "fixed", 0, 0, true, 54},
    {109, "LOAD_STORE_OFFSET", "fixed", 0, 0, true, -1},
    {110, "EF", "export", 0, 0, true, 55},
    {111, "EZLE", "export", 0, 0, true, 56},
    {112, "EZGE", "export", 0, 0, true, 57},
    {113, "EZVEC4", "export", 0, 0, true, 58},
    {114, "LDS_PARAM_BASE", "fixed", 0, 0, true, -1},
    {115, "NEW_PRIM_MASK_PIXQUAD", "fixed", 0, 0, true, -1},
    {116, "NEW_RPIM_MASK_PIXEL", "fixed", 0, 0, true, -1},
    {117, "SINST", "gpr", 0, 0, true, 0},};

// Builds the expected flag word by OR-ing in one bit per space-separated word, so order and
// repeats do not matter. INFOG's gpr export interp group1 gives 0x001 | 0x002 | 0x100 | 0x800 =
// 0x903.
uint32_t FlagsFromNames(const char* names) {
  std::istringstream in(names);
  std::string word;
  uint32_t flags = 0;
  while (in >> word) {
    if (word == "gpr") flags |= 0x001;
    else if (word == "export") flags |= 0x002;
    else if (word == "usrconst") flags |= 0x010;
    else if (word == "fixed") flags |= 0x040;
    else if (word == "const") flags |= 0x080;
    else if (word == "interp") flags |= 0x100;
    else if (word == "fourchan") flags |= 0x200;
    else if (word == "group1") flags |= 0x800;
    else ADD_FAILURE() << "unknown property " << word;
  }
  // An unknown word is a nonfatal failure, so the function still returns the bits of the words it
  // knew and the row's remaining checks run on.
  return flags;
}

TEST(RegTypes, EveryRowMatchesItsPropertyNames) {
  // Stops before the loop if a row was added or dropped; a new register type needs a row above and
  // a new count here.
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), 118u);
  for (const RowCase& r : kRows) {
    const VRegProps& p = vreg_props_table[r.type];
    SCOPED_TRACE(r.type);
    EXPECT_STREQ(p.name, r.name);
    // Equality of the whole word also catches a stray bit in the table that no predicate below
    // tests, such as 0x800 for group1.
    EXPECT_EQ(p.flags, FlagsFromNames(r.properties));
    EXPECT_EQ(p.constType, r.constType);
    EXPECT_EQ(p.indexing, r.indexing);
    EXPECT_EQ(p.kind != VRegKind::kNone, r.hasKind);
    EXPECT_EQ(ir2il_reg_mapping[r.type], r.ilType);
    RegType t = static_cast<RegType>(r.type);
    uint32_t f = FlagsFromNames(r.properties);
    EXPECT_EQ(RegTypeIsGpr(t), (f & 0x1) != 0);
    // Either bit is enough: R passes through 0x001 and C through 0x010.
    EXPECT_EQ(RegTypeIsGprOrUsrConst(t), (f & 0x11) != 0);
    EXPECT_EQ(RegTypeIsExport(t), (f & 0x2) != 0);
    EXPECT_EQ(RegTypeIsFixed(t), (f & 0x40) != 0);
    EXPECT_EQ(RegTypeIsConst(t), (f & 0x80) != 0);
    EXPECT_EQ(RegTypeIsInterp(t), (f & 0x100) != 0);
    EXPECT_EQ(RegTypeFourChan(t), (f & 0x200) != 0);
    EXPECT_EQ(ConstType(t), static_cast<int>(r.constType));
  }
}

TEST(RegTypes, PositionExportIsDecidedByNumber) {
  for (int t = 0; t < kNumRegTypes; ++t) {
    // EP, ES, CLD, CUD and EF. All five carry the export flag, but so do EZ and RTA, which must
    // answer false, so the flags cannot decide this.
    bool expected = t == 6 || t == 7 || t == 69 || t == 70 || t == 110;
    EXPECT_EQ(RegTypeIsPositionExport(static_cast<RegType>(t)), expected) << t;
  }
}

TEST(RegTypes, NamedRolesAndOddRows) {
  // VLI: interp and fourchan, not gpr; SR: fourchan only; INFOG 0x903.
  EXPECT_TRUE(RegTypeIsInterp(kRegVLI));
  EXPECT_TRUE(RegTypeFourChan(kRegVLI));
  EXPECT_FALSE(RegTypeIsGpr(kRegVLI));
  EXPECT_EQ(vreg_props_table[kRegSR].flags, 0x200u);
  EXPECT_EQ(vreg_props_table[kRegINFOG].flags, 0x903u);
  // Two rows share the name "P": the physical register and the export slot.
  EXPECT_STREQ(vreg_props_table[19].name, "P");
  EXPECT_STREQ(vreg_props_table[80].name, "P");
  // The name is no unique key, so the two rows are told apart by kind.
  EXPECT_EQ(vreg_props_table[19].kind, VRegKind::kPhysical);
  EXPECT_EQ(vreg_props_table[80].kind, VRegKind::kExportSlot);
  // PSB is the only row without a kind.
  for (int t = 0; t < kNumRegTypes; ++t) EXPECT_EQ(vreg_props_table[t].kind == VRegKind::kNone, t == 54) << t;
  // Constant classes.
  for (RegType t : {kRegK, kRegKI, kRegKB, kRegENC, kRegFP}) EXPECT_EQ(ConstType(t), 2) << t;
  EXPECT_EQ(ConstType(kRegCLI), 3);
  EXPECT_EQ(ConstType(kRegCBI), 4);
  EXPECT_EQ(ConstType(kRegC), 1);
  EXPECT_EQ(ConstType(kRegR), 0);
  EXPECT_EQ(ir2il_reg_mapping[kRegINFOG], 16);
  // EM is an export like EP and EC, yet has no IL type.
  EXPECT_EQ(ir2il_reg_mapping[kRegEM], -1);
  // SINST maps to IL type 0 like B.
  EXPECT_EQ(ir2il_reg_mapping[kRegSINST], 0);
  EXPECT_EQ(ir2il_reg_mapping[kRegB], 0);
  // Numbers other Parts rely on.
  EXPECT_EQ(kRegK, 13);
  EXPECT_EQ(kRegVx, 60);
  EXPECT_EQ(kRegSR, 83);
  EXPECT_EQ(kRegAR, 94);
  EXPECT_EQ(vreg_props_table[kRegAR].indexing, 0x600u);
  EXPECT_EQ(vreg_props_table[kRegTBI].indexing, 0x302u);
}

}  // namespace
