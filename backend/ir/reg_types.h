// Register types of the back end and their property table.
//
// Every virtual register has a type (0-117) that decides its register kind,
// whether it lives in general-purpose registers, whether it is an export,
// constant or interpolated input, how it is indexed, its constant class and its
// IL register type. The properties live in one read-only table indexed by type.
#pragma once

#include <cstdint>

namespace OpTables {

// The values are row numbers into vreg_props_table and ir2il_reg_mapping, so a type cannot be
// inserted, removed or renumbered without moving its row in both. Some code also compares types by
// number, as RegTypeIsPositionExport does.
enum RegType : int32_t {
  kRegR = 0,
  kRegRt = 1,
  // The one type with kRegPropUsrConst and constant type 1. Its flags 0x2d0 are 0x200 + 0x080 +
  // 0x040 + 0x010: four channels, constant, fixed, user constant.
  kRegC = 2,
  kRegB = 3,
  kRegI = 4,
  // Counts as an export through its flags 0x802 although its kind is kResource. Its IL type, 15,
  // is also that of kRegIN, so ir2il_reg_mapping cannot be inverted.
  kRegSLOT = 5,
  kRegEP = 6,
  kRegES = 7,
  kRegEZ = 8,
  kRegEZS = 9,
  kRegEC = 10,
  kRegEM = 11,
  kRegF = 12,
  // The type that the CFG's two constant-numbering passes look for; loads into other types get no
  // number from them.
  kRegK = 13,
  kRegKI = 14,
  kRegKB = 15,
  kRegBARY_HOS = 16,
  kRegPRIM = 17,
  kRegQUAD = 18,
  kRegP = 19,
  kRegAP = 20,
  kRegAV = 21,
  // An interpolator by kind but not by flag: 0x003 lacks kRegPropInterp, so RegTypeIsInterp is
  // false.
  kRegPARAM = 22,
  // Flags 0xb03 make this an interpolated input, a general-purpose register and an export at once,
  // so a test for exports alone also catches it.
  kRegIN = 23,
  kRegINTEX = 24,
  kRegINC0 = 25,
  kRegINC1 = 26,
  kRegINFOG = 27,
  kRegINS = 28,
  kRegV = 29,
  kRegFACE = 30,
  kRegSPRITE = 31,
  kRegLOD = 32,
  kRegGRAD = 33,
  kRegSI = 34,
  kRegA = 35,
  kRegKN = 36,
  kRegMFN = 37,
  kRegWP = 38,
  kRegPRIMC = 39,
  kRegPRIMT = 40,
  kRegPIVO = 41,
  kRegSA = 42,
  // Indexing 0x402 reads as index source 2 and register file 4. CLI shares the file but has source
  // 1, and the constant type tells them apart as well: 4 here, 3 there.
  kRegCBI = 43,
  // Has the constant flag but constant type 0, as do icb, kc and kc_al. RegTypeIsConst and a
  // nonzero ConstType are therefore different questions.
  kRegLOOP = 44,
  kRegCLI = 45,
  kRegVLI = 46,
  // DefIntersectPWUse treats a projection that reads OLI or ORI by the opposite mask rule from
  // other instructions.
  kRegOLI = 47,
  kRegADDR = 48,
  kRegMEM = 49,
  kRegIC_RSC = 50,
  kRegP_RSC = 51,
  kRegM_RSC = 52,
  kRegTXK = 53,
  kRegPSB = 54,
  kRegU = 55,
  kRegENC = 56,
  kRegFP = 57,
  kRegPRED = 58,
  kRegMix = 59,
  // Fixed, interpolated and four-channel (0x340) but not a general-purpose register, so
  // RegTypeIsGpr is false for it.
  kRegVx = 60,
  kRegCall_RSC = 61,
  kRegBLK = 62,
  kRegTBI = 63,
  kRegSMB = 64,
  kRegSMI = 65,
  kRegcb = 66,
  kRegindexed_cb = 67,
  kRegRTA = 68,
  kRegCLD = 69,
  kRegCUD = 70,
  kRegVPA = 71,
  // As a source, this and SMB need only x, whatever the instruction: MarkRequiredSrcChannels tests
  // them before it looks at the class.
  kRegTPL = 72,
  kRegicb = 73,
  kRegkc = 74,
  kRegkc_al = 75,
  kRegCK = 76,
  // Differs from OLI in its index source only: 0x102 against 0x101, with the same export flag,
  // kind and register file.
  kRegORI = 77,
  kRegTRI = 78,
  kRegOMSK = 79,
  kRegP_SLOT = 80,
  kRegG = 81,
  kRegEPSFOG = 82,
  kRegSR = 83,
  kRegI_TID = 84,
  kRegI_TIDF = 85,
  kRegA_TID = 86,
  kRegA_TIDF = 87,
  kRegT_BID = 88,
  kRegT_BIDF = 89,
  kRegF_T = 90,
  kRegLDS = 91,
  kRegGDS = 92,
  kRegCF_INDEX = 93,
  kRegAR = 94,
  kRegSBI = 95,
  kRegUAV = 96,
  kRegRBUF = 97,
  kRegH_WID = 98,
  kRegSE_ID = 99,
  kRegAC_MASK = 100,
  kRegLDS_Q = 101,
  // An interpolator by kind with no flags at all, so none of the flag tests in this header is true
  // for it.
  kRegLDS_PARAM = 102,
  kRegBARY_COORD = 103,
  kRegDOMAIN = 104,
  kRegOCP_ID = 105,
  kRegPHASE_IID = 106,
  kRegGS_INSTANCE_ID = 107,
  kRegTHIS = 108,
  kRegLOAD_STORE_OFFSET = 109,
  kRegEF = 110,
  kRegEZLE = 111,
  kRegEZGE = 112,
  kRegEZVEC4 = 113,
  kRegLDS_PARAM_BASE = 114,
  kRegNEW_PRIM_MASK_PIXQUAD = 115,
  kRegNEW_RPIM_MASK_PIXEL = 116,
  // The last type. One added after it needs a larger kNumRegTypes and a row at the end of both
  // tables; a forgotten row would be zero-filled without an error, giving a null name, no flags
  // and IL type 0 instead of -1.
  kRegSINST = 117,
};

// One past the last type: an operand that names no register.
inline constexpr int32_t kNumRegTypes = 118;

}  // namespace OpTables

// The register kind (VRegInfo subclass) that represents a type; VRegInfo::Make
// maps it to the kind's factory. kNone only for PSB, which nothing creates.
enum class VRegKind : uint8_t {
  kNone,
  kTempValue,
  // Each row of this kind has kRegPropFixed, but not the reverse: CBI, CLI and Vx have the flag
  // under other kinds.
  kFixedValue,
  kResource,
  kExportValue,
  kStandardIndex,
  kPrimitiveIndex,
  kPhysical,
  // Not the same as kRegPropInterp: PARAM and LDS_PARAM have this kind without the flag, while
  // BARY_HOS, PRIM, QUAD, VLI, Vx, DOMAIN and OCP_ID have the flag under another kind.
  kInterpolator,
  // The three types of this kind, CBI, TBI and SBI, use index source 2 and differ in register
  // file: 4, 3 and 5.
  kAddrIndexedSet,
  kLoopRegister,
  kLoopIndexedConstSet,
  kLoopIndexedInputSet,
  kLoopIndexedOutputSet,
  kExportAddress,
  // Mixed where exports are concerned: RTA, CLD, CUD and VPA have kRegPropExport, the other types
  // of this kind do not. Test the flag, not the kind.
  kExportSlot,
  kVertexRegister,
  kImmedConstBuffer,
  kLoopIndexedTempSet,
  kSharedRegister,
  kThreadOrBlockInfo,
  kDomainLocation,
  kOutputCPID,
  kGsInstanceId,
  kStreamInstance,
};

// Property flag bits of a register type; their values are also tested in
// combination (for example const and interp as 0x180).
inline constexpr uint32_t kRegPropGpr = 0x001;
// Set on many inputs too, such as IN and INC0 (0x303), so it does not by itself mean an output.
inline constexpr uint32_t kRegPropExport = 0x002;
// Separate from kRegPropConst: RegTypeIsGprOrUsrConst accepts C through this bit and rejects K,
// which has only the constant one.
inline constexpr uint32_t kRegPropUsrConst = 0x010;
inline constexpr uint32_t kRegPropFixed = 0x040;
inline constexpr uint32_t kRegPropConst = 0x080;
inline constexpr uint32_t kRegPropInterp = 0x100;
inline constexpr uint32_t kRegPropFourChan = 0x200;
// Set on SLOT, IN, INTEX, INFOG and PIVO.
inline constexpr uint32_t kRegPropGroup1 = 0x800;

// One row of vreg_props_table.
struct VRegProps {
  const char* name;    // short name for dumps (rows 19 and 80 are both "P")
  uint32_t flags;      // kRegProp* bits
  uint32_t constType;  // 0 none, 1 user, 2 literal/encoded, 3 loop-indexed, 4 address-indexed
  uint32_t indexing;   // bits 0-3 index source, bits 8-11 register file; 0x600 the address register
  VRegKind kind;
};

// Row n describes RegType n; the numbers at the row ends are comments that nothing checks, so two
// swapped rows would compile and silently exchange the properties of two types. The flags add up
// bit by bit: IN's 0xb03 is 0x800 + 0x200 + 0x100 + 0x002 + 0x001.
inline constexpr VRegProps vreg_props_table[OpTables::kNumRegTypes] = {
    {"R", 0x201, 0, 0, VRegKind::kTempValue},  // 0
    {"Rt", 0x201, 0, 0, VRegKind::kTempValue},  // 1
    {"C", 0x2d0, 1, 0, VRegKind::kFixedValue},  // 2
    {"B", 0x040, 0, 0, VRegKind::kFixedValue},  // 3
    {"I", 0x040, 0, 0, VRegKind::kFixedValue},  // 4
    {"SLOT", 0x802, 0, 0, VRegKind::kResource},  // 5
    {"EP", 0x002, 0, 0, VRegKind::kExportValue},  // 6
    {"ES", 0x002, 0, 0, VRegKind::kExportValue},  // 7
    {"EZ", 0x002, 0, 0, VRegKind::kExportValue},  // 8
    {"EZS", 0x002, 0, 0, VRegKind::kExportValue},  // 9
    {"EC", 0x002, 0, 0, VRegKind::kExportValue},  // 10
    {"EM", 0x002, 0, 0, VRegKind::kExportValue},  // 11
    {"F", 0x040, 0, 0, VRegKind::kFixedValue},  // 12
    {"K", 0x2c0, 2, 0, VRegKind::kFixedValue},  // 13
    {"KI", 0x2c0, 2, 0, VRegKind::kFixedValue},  // 14
    {"KB", 0x0c0, 2, 0, VRegKind::kFixedValue},  // 15
    {"BARY_HOS", 0x101, 0, 0, VRegKind::kStandardIndex},  // 16
    {"PRIM", 0x101, 0, 0, VRegKind::kPrimitiveIndex},  // 17
    {"QUAD", 0x101, 0, 0, VRegKind::kStandardIndex},  // 18
    {"P", 0x201, 0, 0, VRegKind::kPhysical},  // 19
    {"AP", 0x103, 0, 0, VRegKind::kInterpolator},  // 20
    {"AV", 0x101, 0, 0, VRegKind::kInterpolator},  // 21
    {"PARAM", 0x003, 0, 0, VRegKind::kInterpolator},  // 22
    {"IN", 0xb03, 0, 0, VRegKind::kInterpolator},  // 23
    {"INTEX", 0xb03, 0, 0, VRegKind::kInterpolator},  // 24
    {"INC0", 0x303, 0, 0, VRegKind::kInterpolator},  // 25
    {"INC1", 0x303, 0, 0, VRegKind::kInterpolator},  // 26
    {"INFOG", 0x903, 0, 0, VRegKind::kInterpolator},  // 27
    {"INS", 0x103, 0, 0, VRegKind::kInterpolator},  // 28
    {"V", 0x001, 0, 0, VRegKind::kTempValue},  // 29
    {"FACE", 0x301, 0, 0, VRegKind::kInterpolator},  // 30
    {"SPRITE", 0x301, 0, 0, VRegKind::kInterpolator},  // 31
    {"LOD", 0x000, 0, 0, VRegKind::kResource},  // 32
    {"GRAD", 0x000, 0, 0, VRegKind::kResource},  // 33
    {"SI", 0x001, 0, 0, VRegKind::kStandardIndex},  // 34
    {"A", 0x000, 0, 0, VRegKind::kResource},  // 35
    {"KN", 0x000, 0, 0, VRegKind::kResource},  // 36
    {"MFN", 0x000, 0, 0, VRegKind::kResource},  // 37
    {"WP", 0x301, 0, 0, VRegKind::kInterpolator},  // 38
    {"PRIMC", 0x301, 0, 0, VRegKind::kInterpolator},  // 39
    {"PRIMT", 0x301, 0, 0, VRegKind::kInterpolator},  // 40
    {"PIVO", 0xb03, 0, 0, VRegKind::kInterpolator},  // 41
    {"SA", 0x001, 0, 0, VRegKind::kTempValue},  // 42
    {"CBI", 0x2c0, 4, 0x402, VRegKind::kAddrIndexedSet},  // 43
    {"LOOP", 0x080, 0, 0x301, VRegKind::kLoopRegister},  // 44
    {"CLI", 0x2c0, 3, 0x401, VRegKind::kLoopIndexedConstSet},  // 45
    {"VLI", 0x300, 0, 0x201, VRegKind::kLoopIndexedInputSet},  // 46
    {"OLI", 0x002, 0, 0x101, VRegKind::kLoopIndexedOutputSet},  // 47
    {"ADDR", 0x000, 0, 0, VRegKind::kExportAddress},  // 48
    {"MEM", 0x000, 0, 0, VRegKind::kExportSlot},  // 49
    {"IC_RSC", 0x000, 0, 0, VRegKind::kResource},  // 50
    {"P_RSC", 0x000, 0, 0, VRegKind::kResource},  // 51
    {"M_RSC", 0x000, 0, 0, VRegKind::kResource},  // 52
    {"TXK", 0x000, 0, 0, VRegKind::kResource},  // 53
    {"PSB", 0x000, 0, 0, VRegKind::kNone},  // 54
    {"U", 0x040, 0, 0, VRegKind::kFixedValue},  // 55
    {"ENC", 0x0c0, 2, 0, VRegKind::kFixedValue},  // 56
    {"FP", 0x2c0, 2, 0, VRegKind::kFixedValue},  // 57
    {"PRED", 0x000, 0, 0, VRegKind::kResource},  // 58
    {"Mix", 0x000, 0, 0, VRegKind::kResource},  // 59
    {"Vx", 0x340, 0, 0, VRegKind::kVertexRegister},  // 60
    {"Call_RSC", 0x000, 0, 0, VRegKind::kResource},  // 61
    {"BLK", 0x000, 0, 0, VRegKind::kResource},  // 62
    {"TBI", 0x000, 0, 0x302, VRegKind::kAddrIndexedSet},  // 63
    {"SMB", 0x000, 0, 0, VRegKind::kExportSlot},  // 64
    {"SMI", 0x000, 0, 0, VRegKind::kExportSlot},  // 65
    {"cb", 0x000, 0, 0, VRegKind::kExportSlot},  // 66
    {"indexed_cb", 0x000, 0, 0, VRegKind::kResource},  // 67
    {"RTA", 0x002, 0, 0, VRegKind::kExportSlot},  // 68
    {"CLD", 0x002, 0, 0, VRegKind::kExportSlot},  // 69
    {"CUD", 0x002, 0, 0, VRegKind::kExportSlot},  // 70
    {"VPA", 0x002, 0, 0, VRegKind::kExportSlot},  // 71
    {"TPL", 0x000, 0, 0, VRegKind::kResource},  // 72
    {"icb", 0x080, 0, 0, VRegKind::kImmedConstBuffer},  // 73
    {"kc", 0x080, 0, 0, VRegKind::kResource},  // 74
    {"kc_al", 0x080, 0, 0x401, VRegKind::kResource},  // 75
    {"CK", 0x000, 0, 0, VRegKind::kResource},  // 76
    {"ORI", 0x002, 0, 0x102, VRegKind::kLoopIndexedOutputSet},  // 77
    {"TRI", 0x000, 0, 0x301, VRegKind::kLoopIndexedTempSet},  // 78
    {"OMSK", 0x002, 0, 0, VRegKind::kExportValue},  // 79
    {"P", 0x000, 0, 0, VRegKind::kExportSlot},  // 80
    {"G", 0x000, 0, 0, VRegKind::kExportSlot},  // 81
    {"EPSFOG", 0x002, 0, 0, VRegKind::kExportValue},  // 82
    {"SR", 0x200, 0, 0, VRegKind::kSharedRegister},  // 83
    {"I_TID", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 84
    {"I_TIDF", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 85
    {"A_TID", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 86
    {"A_TIDF", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 87
    {"T_BID", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 88
    {"T_BIDF", 0x001, 0, 0, VRegKind::kThreadOrBlockInfo},  // 89
    {"F_T", 0x000, 0, 0, VRegKind::kResource},  // 90
    {"LDS", 0x000, 0, 0, VRegKind::kExportSlot},  // 91
    {"GDS", 0x000, 0, 0, VRegKind::kExportSlot},  // 92
    {"CF_INDEX", 0x000, 0, 0, VRegKind::kResource},  // 93
    {"AR", 0x000, 0, 0x600, VRegKind::kResource},  // 94
    {"SBI", 0x000, 0, 0x502, VRegKind::kAddrIndexedSet},  // 95
    {"UAV", 0x000, 0, 0, VRegKind::kExportSlot},  // 96
    {"RBUF", 0x000, 0, 0, VRegKind::kExportSlot},  // 97
    {"H_WID", 0x040, 0, 0, VRegKind::kFixedValue},  // 98
    {"SE_ID", 0x040, 0, 0, VRegKind::kFixedValue},  // 99
    {"AC_MASK", 0x040, 0, 0, VRegKind::kFixedValue},  // 100
    {"LDS_Q", 0x000, 0, 0, VRegKind::kExportSlot},  // 101
    {"LDS_PARAM", 0x000, 0, 0, VRegKind::kInterpolator},  // 102
    {"BARY_COORD", 0x101, 0, 0, VRegKind::kInterpolator},  // 103
    {"DOMAIN", 0x101, 0, 0, VRegKind::kDomainLocation},  // 104
    {"OCP_ID", 0x101, 0, 0, VRegKind::kOutputCPID},  // 105
    {"PHASE_IID", 0x001, 0, 0, VRegKind::kTempValue},  // 106
    {"GS_INSTANCE_ID", 0x001, 0, 0, VRegKind::kGsInstanceId},  // 107
    {"THIS", 0x040, 0, 0, VRegKind::kFixedValue},  // 108
    {"LOAD_STORE_OFFSET", 0x040, 0, 0, VRegKind::kFixedValue},  // 109
    {"EF", 0x002, 0, 0, VRegKind::kExportValue},  // 110
    {"EZLE", 0x002, 0, 0, VRegKind::kExportValue},  // 111
    {"EZGE", 0x002, 0, 0, VRegKind::kExportValue},  // 112
    {"EZVEC4", 0x002, 0, 0, VRegKind::kExportValue},  // 113
    {"LDS_PARAM_BASE", 0x040, 0, 0, VRegKind::kFixedValue},  // 114
    {"NEW_PRIM_MASK_PIXQUAD", 0x040, 0, 0, VRegKind::kFixedValue},  // 115
    {"NEW_RPIM_MASK_PIXEL", 0x040, 0, 0, VRegKind::kFixedValue},  // 116
    {"SINST", 0x001, 0, 0, VRegKind::kStreamInstance},  // 117
};

namespace OpTables {

// The IL register type of each register type, -1 where there is none.
inline constexpr int32_t ir2il_reg_mapping[kNumRegTypes] = {
    4, -1, 1, 0, 2, 15, 14, 13, 26, 27, 25, -1, -1, -1, -1, -1, 8, 9, 10, -1, -1, 7, -1, 15, 17,
    18, 19, 16, -1, -1, 21, 20, -1, -1, 6, -1, -1, -1, 22, 23, 24, 11, 3, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 39, -1, 41, 42, 43, 44, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 50, 52, -1, -1, 54, -1, 55, 56, 57, 58, -1, -1, -1,
    0,
};

}  // namespace OpTables

// These predicates index the table without a range check. kNumRegTypes, the operand value that
// names no register, is one past the last row and must be ruled out before the call. The masked
// bits convert to bool, so a nonzero result such as 0x200 is true.
constexpr bool RegTypeIsGpr(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropGpr; }
constexpr bool RegTypeIsGprOrUsrConst(OpTables::RegType t) {
  // One of the two bits is enough: R passes by 0x001, C by 0x010.
  return vreg_props_table[t].flags & (kRegPropGpr | kRegPropUsrConst);
}
constexpr bool RegTypeIsExport(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropExport; }
// Decided by number: EP, ES, CLD, CUD and EF.
constexpr bool RegTypeIsPositionExport(OpTables::RegType t) {
  // The flags cannot make this distinction: EP has 0x002, and so has EZ, which is not a position
  // export.
  return t == OpTables::kRegEP || t == OpTables::kRegES || t == OpTables::kRegCLD || t == OpTables::kRegCUD ||
         t == OpTables::kRegEF;
}
constexpr bool RegTypeIsFixed(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropFixed; }
constexpr bool RegTypeIsConst(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropConst; }
constexpr bool RegTypeIsInterp(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropInterp; }
constexpr bool RegTypeFourChan(OpTables::RegType t) { return vreg_props_table[t].flags & kRegPropFourChan; }
// The low byte of the constant-type field.
constexpr int ConstType(OpTables::RegType t) { return static_cast<int>(vreg_props_table[t].constType & 0xff); }
