// Names, source counts and categories of the Zentho machine-code opcodes and
// fields, as the decoder and the disassembler print and classify them. All of
// it is constant data; every lookup is bounded by the table it indexes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcode {

// Taking the table by array reference lets N be deduced from its declaration, so the bound follows
// when a table grows or shrinks; a plain pointer would not bind here. Two cases yield none: an
// index past the end and a null gap inside. With kTextureFetchNames, 1 gives "SAMPLE", while 5 (a
// gap) and 40 (past the end) both give none. The fallback is returned untouched, so a caller
// passing null must be ready to get null back.
template <size_t N>
constexpr const char* NameOr(const char* const (&table)[N], uint32_t i, const char* none) {
  // The bound test has to stand first: && then skips the read of table[i] when i is out of range.
  // Because i is unsigned, a negative value converted on the way in becomes a huge index and fails
  // the same test.
  return i < N && table[i] != nullptr ? table[i] : none;
}

// CF opcodes 0-12.
inline constexpr const char* kCfOpcodeNames[13] = {
    "NOP",  "EXEC",     "EXEC_END", "EXEC_COND", "COND_EXEC_END", "COND_PRED_EXEC", "COND_PRED_EXEC_END",
    "loop", "loop_end", "CCALL",    "ret",       "JUMP",          "ALLOC"};

// Vector opcodes 0-31; 30 and 31 are not used by the hardware.
inline constexpr const char* kVectorOpNames[32] = {
    "ADDv",         "MULv",
    "MAXv",         "MINv",
    "SETEv",        "SETGTv",
    "SETGTEv",      "SETNEv",
    "FRACv",        "TRUNCv",
    "FLOORv",       "MULADDv",
    "CNDEv",        "CNDGTEv",
    "CNDGTv",       "DOT4v",
    "DOT3v",        "DOT2ADDv",
    "CUBEv",        "MAX4v",
    "PRED_SETE_PUSHv", "PRED_SETNE_PUSHv",
    "PRED_SETGT_PUSHv", "PRED_SETGTE_PUSHv",
    "KILLEv",       "KILLGTv",
    "KILLGTEv",     "KILLNEv",
    "DSTv",         "MOVAv",
    "**UnknownALUOp30**", "**UnknownALUOp31**"};

// Sources read by vector opcodes 0-29; the unused opcodes have none that the
// listing could know.
inline constexpr uint8_t kVectorOpSources[32] = {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 3, 3, 3, 3, 2,
                                                 2, 3, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0};

// Scalar opcodes 0-63: 0-49 named by the hardware (41 unused), 50 retains the
// previous result, 51-63 are not used (the assembler writes 63 for a constant
// form it cannot encode).
inline constexpr const char* kScalarOpNames[64] = {
    "ADDs",          "ADD_PREVs",        "MULs",           "MUL_PREVs",
    "MUL_PREV2s",    "MAXs",             "MINs",           "SETEs",
    "SETGTs",        "SETGTEs",          "SETNEs",         "FRACs",
    "TRUNCs",        "FLOORs",           "EXP_IEEEs",      "LOG_CLAMPs",
    "LOG_IEEEs",     "RECIP_CLAMPs",     "RECIP_FFs",      "RECIP_IEEEs",
    "RECIPSQ_CLAMPs", "RECIPSQ_FFs",     "RECIPSQ_IEEEs",  "MOVAs",
    "MOVA_FLOORs",   "SUBs",             "SUB_PREVs",      "PRED_SETEs",
    "PRED_SETNEs",   "PRED_SETGTs",      "PRED_SETGTEs",   "PRED_SET_INVs",
    "PRED_SET_POPs", "PRED_SET_CLRs",    "PRED_SET_RESTOREs", "KILLEs",
    "KILLGTs",       "KILLGTEs",         "KILLNEs",        "KILLONEs",
    "SQRT_IEEE",     "opcode_41",        "MUL_CONST_0s",   "MUL_CONST_1s",
    "ADD_CONST_0s",  "ADD_CONST_1s",     "SUB_CONST_0s",   "SUB_CONST_1s",
    "SINs",          "COSs",             "RETAIN_PREV",    "**UnknownALUOp51**",
    "**UnknownALUOp52**", "**UnknownALUOp53**", "**UnknownALUOp54**", "**UnknownALUOp55**",
    "**UnknownALUOp56**", "**UnknownALUOp57**", "**UnknownALUOp58**", "**UnknownALUOp59**",
    "**UnknownALUOp60**", "**UnknownALUOp61**", "**UnknownALUOp62**", "**UnknownALUOp63**"};

// Sources read by scalar opcodes 0-49.
inline constexpr uint8_t kScalarOpSources[50] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 1, 1};

// Categories of the vector and scalar opcodes (-1: not an operation).
inline constexpr int8_t kVectorOpCategory[32] = {1, 1, 4, 4, 4, 4, 4, 4, 0, 0, 0, 2, 3, 3, 3, 5,
                                                 5, 6, 9, 0, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, -1, -1};
// These numbers are a separate scale from the vector ones: KILLEv is 8 there, KILLEs is 6 here,
// and 8 here belongs to opcode 50 alone. Opcode 50 has a name and a category but lies one past
// kScalarOpSources, so a category other than -1 does not prove that the source count may be read.
// The element type must stay signed for -1 to survive.
inline constexpr int8_t kScalarOpCategory[64] = {
    1, 2, 1, 2, 2, 1, 1, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  7,  7,  1,  2,  5,  5,  5,  5,  5,
    5, 5, 5, 6, 6, 6, 6, 6, 0, -1, 3, 3, 3, 3, 3, 3, 0, 0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Texture fetch opcodes 1-4, 16-19 and 24-27.
inline constexpr const char* kTextureFetchNames[32] = {
    nullptr,  "SAMPLE",  "SAMPLE_3DNOISE", "SAMPLE_SHADOWMAP", "SAMPLE_MS", nullptr, nullptr, nullptr,
    nullptr,  nullptr,   nullptr,          nullptr,            nullptr,     nullptr, nullptr, nullptr,
    "GETBORDERCOLORFRACTION", "GETCOMPTEXLOD", "GETGRADIENT", "GETWEIGHTS", nullptr, nullptr, nullptr,
    nullptr,  "SETTEXLOD", "SETGRADIENTH", "SETGRADIENTV", "SETFILTER4WEIGHTS", nullptr, nullptr,
    nullptr,  nullptr};

// Code 3 has no entry, so NameOr answers it with the fallback.
inline constexpr const char* kFilterNames[3] = {"POINT", "LINEAR", "ARBITRARY"};
// Agrees with kFilterNames for 0 and 1 but not for 2, so the two tables cannot be merged.
inline constexpr const char* kMipFilterNames[3] = {"POINT", "LINEAR", "BASEMAP"};
inline constexpr const char* kVolumeFilterNames[2] = {"POINT", "LINEAR"};
inline constexpr const char* kAnisoFilterNames[7] = {"DISABLED", "MAX_1", "MAX_2", "MAX_4",
                                                     "MAX_8",    "MAX_16", "??"};
// The low bit picks SYM or ASYM and the rest the size: code 3 is size 1, odd, hence
// "FILTER4x2_ASYM".
inline constexpr const char* kArbFilterNames[7] = {"FILTER2x4_SYM",  "FILTER2x4_ASYM", "FILTER4x2_SYM",
                                                   "FILTER4x2_ASYM", "FILTER4x4_SYM",  "FILTER4x4_ASYM",
                                                   "??"};
// Entry 0 is null, which makes NameOr return the caller's fallback, whereas entry 3 is the
// printable text "0". The null also keeps this table out of the AllNamed checks.
inline constexpr const char* kRegLodNames[4] = {nullptr, "use_lod_reg_per_quad", "use_lod_reg_per_pixel",
                                                "0"};
inline constexpr const char* kConstSelectNames[3] = {"L", "M", "H"};
// Entry 0 is the text "0", not null, so NameOr prints it instead of the fallback.
inline constexpr const char* kAllocKindNames[4] = {"0", "POSITION", "PARAM/PIXEL", "MEMORY"};

// Vertex data formats 0-60.
inline constexpr const char* kDataFormatNames[61] = {
    "FMT_1_reverse",          "FMT_1",
    "FMT_8",                  "FMT_1_5_5_5",
    "FMT_5_6_5",              "FMT_6_5_5",
    "FMT_8_8_8_8",            "FMT_2_10_10_10",
    "FMT_8_A",                "FMT_8_B",
    "FMT_8_8",                "FMT_CR",
    "FMT_Y1",                 "FMT_SHADOW",
    "FMT_8_8_8_8_A",          "FMT_4_4_4_4",
    "FMT_10_11_11",           "FMT_11_11_10",
    "FMT_DXT1",               "FMT_DXT2_3",
    "FMT_4_5",                "FMT_DXV",
    "FMT_24_8",               "FMT_24_8_FLOAT",
    "FMT_16",                 "FMT_16_16",
    "FMT_16_16_16_16",        "FMT_16_EXPAND",
    "FMT_16_16_EXPAND",       "FMT_16_16_16_16_EXPAND",
    "FMT_16_FLOAT",           "FMT_16_16_FLOAT",
    "FMT_16_16_16_16_FLOAT",  "FMT_32",
    "FMT_32_32",              "FMT_32_32_32_32",
    "FMT_32_FLOAT",           "FMT_32_32_FLOAT",
    "FMT_32_32_32_32_FLOAT",  "FMT_32_AS_8",
    "FMT_32_AS_8_8",          "FMT_16_MPEG",
    "FMT_16_16_MPEG",         "FMT_8_INTERLACED",
    "FMT_32_AS_8_INTERLACED", "FMT_32_AS_8_8_INTERLACED",
    "FMT_16_INTERLACED",      "FMT_16_MPEG_INTERLACED",
    "FMT_16_16_INTERLACED",   "FMT_DXN",
    "FMT_8_8_8_8_AS_16_16_16_16", "FMT_DXT1_AS_16_16_16_16",
    "FMT_DXT2_3_AS_16_16_16_16",  "FMT_DXT4_5_AS_16_16_16_16",
    "FMT_2_10_10_10_AS_16_16_16_16", "FMT_10_11_11_AS_16_16_16_16",
    "FMT_11_11_10_AS_16_16_16_16",   "FMT_32_32_32_FLOAT",
    "FMT_DXT3A",              "FMT_DXT5A",
    "FMT_CTX1"};

// Letters of channel c of a source swizzle, indexed by its 2-bit code.
inline constexpr const char* kSwizzleLetters[4] = {"xyzw", "yzwx", "zwxy", "wxyz"};

// Being constexpr, it can run inside static_assert and stop the build. A forgotten comma is caught
// too: the two literals join, later names move down one, and the last slot becomes null. Two
// swapped names go unnoticed.
template <size_t N>
constexpr bool AllNamed(const char* const (&table)[N]) {
  for (const char* name : table) {
    if (name == nullptr) return false;
  }
  return true;
}
// A short table would leave its last names null.
static_assert(AllNamed(kCfOpcodeNames) && AllNamed(kVectorOpNames) && AllNamed(kScalarOpNames));
static_assert(AllNamed(kDataFormatNames) && AllNamed(kAnisoFilterNames) && AllNamed(kArbFilterNames));
// This table has deliberate gaps, so AllNamed would reject it; two positions are probed instead.
// Dropping one nullptr filler ahead of "SETTEXLOD" moves "SETFILTER4WEIGHTS" from 27 to 26 and
// leaves 27 null, which fails the check.
static_assert(kTextureFetchNames[27] != nullptr && kTextureFetchNames[16] != nullptr);

}  // namespace zcode
