// IL token stream format: field layouts, static decoders and the shared opcode
// and texture-kind property tables.
//
// A stream is an array of 32-bit tokens: the language token, the version token,
// then instructions up to END. An instruction is its instruction token, its
// modifier and extra tokens, at most one destination operand, its source operands
// and its additional tokens; the operand counts are a property of the opcode and
// come from the translation table (il2ir_table.h).
#ifndef VORNIX_BACKEND_IL_IL_FORMAT_H
#define VORNIX_BACKEND_IL_IL_FORMAT_H

#include <stdint.h>

#include "il_opcodes.h"

class Compiler;

namespace ilfmt {

// Instruction token (IL_OpCode).
constexpr uint32_t Opcode(uint32_t tok) { return tok & 0xFFFFu; }
constexpr uint32_t Control(uint32_t tok) { return (tok >> 16) & 0x3FFFu; }
constexpr bool HasPrimaryMod(uint32_t tok) { return (tok >> 31) & 1u; }
constexpr bool HasSecondaryMod(uint32_t tok) { return (tok >> 30) & 1u; }
constexpr uint32_t RelOpField(uint32_t tok) { return (tok >> 16) & 0x7u; }

// Operand token (IL_Dst, IL_Src).
constexpr uint32_t RegNum(uint32_t tok) { return tok & 0xFFFFu; }
constexpr uint32_t RegType(uint32_t tok) { return (tok >> 16) & 0x7Fu; }
constexpr bool HasMod(uint32_t tok) { return (tok >> 23) & 1u; }
constexpr uint32_t RelMode(uint32_t tok) { return (tok >> 24) & 0x3u; }
constexpr bool HasSecondIndex(uint32_t tok) { return (tok >> 26) & 1u; }
constexpr bool HasImmediate(uint32_t tok) { return (tok >> 27) & 1u; }

constexpr uint32_t kModBit = 1u << 23;
constexpr uint32_t kSecondIndexBit = 1u << 26;
constexpr uint32_t kImmediateBit = 1u << 27;

// Version token (IL_Version).
constexpr uint32_t ShaderType(uint32_t version) { return (version >> 16) & 0xFFu; }
// Language token (IL_Lang).
constexpr uint32_t LanguageCode(uint32_t lang) { return lang & 0xFFu; }

// Source modifier (IL_Src_Mod).
constexpr uint32_t SrcSelect(uint32_t mod, uint32_t c) { return (mod >> (4 * c)) & 0x7u; }
constexpr bool SrcNegate(uint32_t mod, uint32_t c) { return (mod >> (4 * c + 3)) & 1u; }
constexpr bool SrcInvert(uint32_t mod) { return (mod >> 16) & 1u; }
constexpr bool SrcBias(uint32_t mod) { return (mod >> 17) & 1u; }
constexpr bool SrcX2(uint32_t mod) { return (mod >> 18) & 1u; }
constexpr bool SrcSign(uint32_t mod) { return (mod >> 19) & 1u; }
constexpr bool SrcAbs(uint32_t mod) { return (mod >> 20) & 1u; }
constexpr uint32_t SrcDivComp(uint32_t mod) { return (mod >> 21) & 0x7u; }
constexpr bool SrcClamp(uint32_t mod) { return (mod >> 24) & 1u; }

// Destination modifier (IL_Dst_Mod).
constexpr uint32_t DstWriteMode(uint32_t mod, uint32_t c) { return (mod >> (2 * c)) & 0x3u; }
constexpr bool DstSaturate(uint32_t mod) { return (mod >> 8) & 1u; }
constexpr uint32_t DstShift(uint32_t mod) { return (mod >> 9) & 0xFu; }

// Register types whose values have a single component: an operand of such a type
// without a modifier token reads x in all components (source) or writes x only
// (destination).
bool IsScalarRegType(uint32_t regType);

// Operations that compute one value from one channel of each source (the
// channel its swizzle selects for w) and write that value into every written
// channel: sqrt, rsq, rcp, exp, exn, log, ln, logp, sin, cos, tan, asin,
// acos and pow. The reader gives their operands a modifier token even when the
// stream has none, so that a statement writing several channels can be
// translated one channel at a time.
bool IsOneChannelOp(uint32_t op);

// The source-modifier folding of a literal constant: applies select, invert or
// bias, x2, sign, divcomp, abs and negate (in that order) to the four values.
// False when the modifier cannot be folded: a select of 6 or 7 in any component,
// or a divcomp above 3.
bool FoldSrcModifier(const float in[4], uint32_t mod, float out[4]);

}  // namespace ilfmt

// Static decoders of the token format. An operand is passed as a pointer to its
// operand token; the token after it is its modifier token when bit 23 is set.
// The length operations count tokens by the static rules only (no sample-family
// extra tokens, no second index after relative mode 1, no second-index token of
// a two-dimensional destination) and read as far as the operand reaches: callers
// pass operands that lie wholly inside their buffer.
struct ILFormatDecode {
  // Write mode (0-3) of component c; 1 without a modifier token or for c above 3.
  static uint32_t Mask(const uint32_t* dst, uint32_t c);
  // 3-bit select of component c; c without a modifier token; 0xFFFFFFFF above 3.
  static uint32_t Swizzle(const uint32_t* src, uint32_t c);
  // The modifier token masked with 0x8888; 0 without a modifier token.
  static uint32_t AllNegates(const uint32_t* src);
  // Negate bit of component c; 0 without a modifier token or for c above 3.
  static uint32_t Negate(const uint32_t* src, uint32_t c);
  // Destination: some component is written with 0.0 or 1.0.
  static bool HasZeroOrOne(const uint32_t* dst);
  // Source: some component selects 0.0 or 1.0. The two operand kinds share the
  // token pointer type, so the source form has a name of its own.
  static bool HasZeroOrOneSrc(const uint32_t* src);
  // Store the language code (bits 0-7) as the current CFG's language.
  static void SetLanguage(uint32_t token, Compiler* compiler);
  // Store the shader type as the current CFG's shader kind and make the stage's
  // target current.
  static void SetVersion(uint32_t token, Compiler* compiler);
  static uint32_t OpcodeTokenLength(const uint32_t* p);
  static uint32_t SrcTokenLength(const uint32_t* p);
  static uint32_t DstTokenLength(const uint32_t* p);
};

// One row per opcode 0-358. Only the name is read (by the IL text printer).
struct ILPropsRow {
  uint32_t opcode;
  const char* name;
  uint64_t props;
};
constexpr int kILPropsRows = 359;
extern const ILPropsRow il_props_table[kILPropsRows];

// One row per texture kind (ILPixTexUsage 0-12): index, name, the mask of the
// coordinate components the kind uses (0x1 x, 0x2 y, 0x4 z, 0x8 w), a zero word.
struct ILPixTexPropsRow {
  uint64_t index;
  const char* name;
  uint32_t coordMask;
  uint32_t zero;
};
constexpr int kILPixTexRows = 13;
extern const ILPixTexPropsRow il_pixtex_props_table[kILPixTexRows];

#endif  // VORNIX_BACKEND_IL_IL_FORMAT_H
