// The token words the translator writes: register tokens, modifiers and the
// words that follow an operand.
#pragma once

#include <cstdint>

#include "il_opcodes.h"
#include "translator/operand.h"

namespace iltok {

constexpr uint32_t kModifierFollows = 1u << 23;
constexpr uint32_t kRelativeShift = 24;
constexpr uint32_t kImmediateFollows = 1u << 27;
constexpr uint32_t kControlShift = 16;
constexpr uint32_t kOpcodeMask = 0xFFFFu;
constexpr uint32_t kModifierFlags = 3u << 30;
// Source modifier: the negate bit of every component, invert, divide by w.
constexpr uint32_t kNegateAll = 0x8888u;
constexpr uint32_t kSrcInvert = 1u << 16;
constexpr uint32_t kDivideByW = 3u << 21;
constexpr uint32_t kDstSaturate = 1u << 8;

// A register token with a modifier token after it. The register number is the
// low 16 bits.
constexpr uint32_t Register(uint32_t number, uint32_t type, uint32_t relativeMode = 0, bool immediate = false) {
  return (number & 0xFFFFu) | ((type & 0x7Fu) << 16) | kModifierFollows | ((relativeMode & 3u) << kRelativeShift) |
         (immediate ? kImmediateFollows : 0u);
}
// The address-register component word of relative mode 1.
constexpr uint32_t AddressComponent(uint32_t c) { return (c & 7u) << 17; }
// A destination modifier writing component c only.
constexpr uint32_t WriteOnly(uint32_t c) { return 1u << (2 * c); }
constexpr uint32_t WithOpcode(uint32_t token, uint32_t opcode) { return (token & ~kOpcodeMask) | opcode; }
constexpr uint32_t Opcode(uint32_t token) { return token & kOpcodeMask; }
// The full-precision type for highp, the half one otherwise.
constexpr uint32_t TempType(bool high) { return high ? IL_REGTYPE_TEMP : IL_REGTYPE_HALF_TEMP; }
constexpr uint32_t ITempType(bool high) { return high ? IL_REGTYPE_ITEMP : IL_REGTYPE_HALF_ITEMP; }
constexpr uint32_t ConstType(bool high) { return high ? IL_REGTYPE_CONST_FLOAT : IL_REGTYPE_CONST_HALF; }

// The source modifier of an Operand's selector word: the component selects
// (an unused x reads none, 6; every later unused position repeats the one
// before it), negate in all four fields and invert.
constexpr uint32_t SourceModifier(uint32_t word) {
  uint32_t modifier = 0;
  Swiz previous = 0;
  for (int i = 0; i < 4; ++i) {
    Swiz s = SelectorAt(word, i);
    if (s == 0 && i > 0) s = previous;
    previous = s;
    modifier |= (s >= 1 && s <= 6 ? s - 1 : 6u) << (4 * i);
  }
  if ((word & operand_bits::kNegate) != 0) modifier |= kNegateAll;
  if ((word & operand_bits::kInvert) != 0) modifier |= kSrcInvert;
  return modifier;
}

// The opcodes whose sources are converted to the destination's precision
// (the vector and scalar lowerings share the list).
constexpr uint16_t kPrecisionFixOpcodes[] = {
    IL_OP_ABS,     IL_OP_ACOS,   IL_OP_ADD,       IL_OP_ASIN,   IL_OP_ATAN,  IL_OP_CLAMP, IL_OP_CLG,
    IL_OP_CMP,     IL_OP_COS,    IL_OP_CRS,       IL_OP_DIST,   IL_OP_DIV,   IL_OP_DP2ADD, IL_OP_DP3,
    IL_OP_DP4,     IL_OP_DSX,    IL_OP_DSY,       IL_OP_EXN,    IL_OP_EXP,   IL_OP_FACEFORWARD, IL_OP_FLR,
    IL_OP_FRC,     IL_OP_FWIDTH, IL_OP_LEN,       IL_OP_LN,     IL_OP_LOG,   IL_OP_LOGP,  IL_OP_LRP,
    IL_OP_MAD,     IL_OP_MAX,    IL_OP_MIN,       IL_OP_MOV,    IL_OP_MOVA,  IL_OP_MUL,   IL_OP_NOISE,
    IL_OP_NRM,     IL_OP_PIREDUCE, IL_OP_POW,     IL_OP_RCP,    IL_OP_REFLECT, IL_OP_RSQ, IL_OP_SGN,
    IL_OP_SIN,     IL_OP_SQRT,   IL_OP_SUB,       IL_OP_TAN,    IL_OP_TRC,   IL_OP_I_ADD, IL_OP_I_MAX,
    IL_OP_U_DIV,   IL_OP_U_MAX,  IL_OP_U_MUL,     IL_OP_FTOI,   IL_OP_ITOF,  IL_OP_I_DIV,
};
static_assert(sizeof kPrecisionFixOpcodes / sizeof kPrecisionFixOpcodes[0] == 55, "55 opcodes");

constexpr bool TakesPrecisionFix(uint32_t opcode) {
  for (uint16_t op : kPrecisionFixOpcodes) {
    if (op == opcode) return true;
  }
  return false;
}

}  // namespace iltok
