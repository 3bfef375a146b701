// The translator's reference to a value: an IL symbol with the component
// selection, source modifiers and dynamic-index parts needed to address it.
// Operands are copied by value and own nothing.
#pragma once

#include <cstdint>

class Symbol;

// A 3-bit selector: 0 position unused, 1-4 component x-w, 5 the constant 0.0,
// 6 the constant 1.0 (sources only).
using Swiz = uint32_t;

namespace operand_bits {
constexpr uint32_t kSelectors = 0xFFFu;
constexpr uint32_t kInvert = 1u << 12;
constexpr uint32_t kNegate = 1u << 13;
constexpr uint32_t kRegisterOffsetShift = 14;
constexpr uint32_t kRegisterOffset = 3u << kRegisterOffsetShift;
constexpr uint32_t kSaturate = 1u << 16;
// x, y, z, w.
constexpr uint32_t kIdentity = 0x8D1u;
}  // namespace operand_bits

// The selector of position i (0 x .. 3 w) of a selector word.
constexpr Swiz SelectorAt(uint32_t word, int i) { return (word >> (3 * i)) & 7u; }
constexpr uint32_t WithSelector(uint32_t word, int i, Swiz s) {
  return (word & ~(7u << (3 * i))) | ((s & 7u) << (3 * i));
}

struct Operand {
  Symbol* symbol = nullptr;
  // Scalar temporary holding the integer copy of a dynamic register index (or
  // a sampler array's index expression); null while not relative.
  Symbol* indexSymbol = nullptr;
  // Bits 0-11 the four selectors, 12 invert, 13 negate, 14-15 register offset
  // (on a texture destination: the texel offset's component count), 16
  // saturate.
  uint32_t swizzle = operand_bits::kIdentity;
  // IL number of the temporary that holds a dynamic register index; 0 means
  // not indexed. Kept unsigned: writers store 0 or an IL id of 1 or more, so
  // "0 = none" and "below 1 = not relative" read the same.
  uint32_t indexRegister = 0;
  uint32_t componentIndexRegister = 0;
  uint32_t componentIndexSwizzle = operand_bits::kIdentity;
  // When set, the operand is the one component of its register whose number
  // (0-3) the first selected component of this symbol holds.
  Symbol* componentIndexSymbol = nullptr;
  // The packed texel offset of a texture-instruction destination.
  uint32_t offsetWord = 0;
  // IL id of the first register of an enclosing structure; -1 for none.
  int32_t baseRegister = -1;

  // Sets the selectors from the shape and stored component of the symbol.
  void SetMask();
  // Keeps position c (0-3) and clears the other three; other c change nothing.
  void SetScalarMask(int c);
  // Stores four selectors and the register offset (low two bits), keeping the
  // flags, and answers a copy of the whole operand.
  Operand SetModifier(unsigned offset, Swiz x, Swiz y, Swiz z, Swiz w);
  // Number of used positions, capped for three- and four-position reads of
  // small uniform-block members; 1 for a component chosen at run time.
  int GetVectorDimension() const;

  uint32_t RegisterOffset() const {
    return (swizzle & operand_bits::kRegisterOffset) >> operand_bits::kRegisterOffsetShift;
  }
};

// Some position selects other than nothing or its own component.
bool IsRealSwizzle(const Operand& op);
// How many of op's selectors, from the first, hold its value: the used ones,
// which come first; of a uniform-block vec2 or vec3 read as a whole register,
// those before the first that reads past the member's own components
// (padding, or the next member). A swizzle of the member (b.yxyy) reads only
// its components, so all four count.
int ValueSelectorCount(const Operand& op);
// Turns a swizzled destination into a write mask on destination and the
// matching source swizzle on source, for writing through a temporary.
void SetReverseSwizzle(Operand& source, Operand& destination, const Operand& swizzled);
// The IL component select of a selector: s - 1 for 1-6, 6 for 0 and 7.
uint32_t GetSwizzle(Swiz s);
// Composes the component numbers selection[0 .. count-1] (0-3) with the
// operand's selectors; the clamped numbers are written back into selection.
Operand& ApplySwizzle(Operand& operand, int count, int* selection);
