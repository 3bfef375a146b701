/*
 * Edits and measures the packed selector word that says which register components an operand reads
 * or writes. SetMask derives the selectors from the symbol's shape and stored component, and the
 * other setters change the same word in place. The free functions read it back three bits per
 * position, and SetReverseSwizzle spreads a reordered write over a source and a destination word.
 */
#include "translator/operand.h"

#include "translator/symbol.h"

using namespace operand_bits;

namespace {

// Register-component count of the shapes whose mask depends on the stored
// component: 1, 2 or 3; 4 for the whole-register shapes; 0 for shapes the mask
// leaves alone.
int MaskWidth(uint32_t d) {
  switch (d) {
    case SD_SCALAR:
      return 1;
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: case SD_MAT2X2: case SD_MAT3X2: case SD_MAT4X2:
      return 2;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: case SD_MAT2X3: case SD_MAT3X3: case SD_MAT4X3:
      return 3;
    case SD_VEC4: case SD_IVEC4: case SD_UVEC4: case SD_MAT2X4: case SD_MAT3X4: case SD_MAT4X4:
    case SD_STRUCT: case SD_UNIFORM_BUFFER:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void Operand::SetMask() {
  if (symbol == nullptr) return;
  if (symbol->GetILID() == kNoId) {
    swizzle &= ~kSelectors;
    return;
  }
  const uint32_t c = symbol->GetField();
  uint32_t selectors = 0;
  switch (MaskWidth(symbol->GetType().dimension)) {
    case 1:
      // A component number with no matching layout leaves the whole word as it was, here and in
      // the narrower cases below.
      if (c > 3) return;
      selectors = c + 1;
      break;
    case 2:
      if (c == 0) {
        // Selectors x, y; the other half of the register, 0x23, is 3 and 4, so z, w.
        selectors = 0x11;
      } else if (c == 1 || c == 2) {
        selectors = 0x23;
      } else {
        return;
      }
      break;
    case 3:
      if (c == 0) {
        selectors = 0xD1;
      } else if (c == 1) {
        // Octal 432: positions 0 to 2 select y, z, w.
        selectors = 0x11A;
      } else {
        return;
      }
      break;
    case 4:
      // Whole registers keep their register offset (the column of a matrix).
      swizzle = (swizzle & ~kSelectors) | kIdentity;
      return;
    default:
      return;
  }
  // Unlike whole registers, narrower shapes also lose their register offset; saturate, negate and
  // invert survive.
  swizzle = (swizzle & ~(kSelectors | kRegisterOffset)) | selectors;
}

void Operand::SetScalarMask(int c) {
  if (c < 0 || c > 3) return;
  // The selector at position c is kept, not replaced by component c: yxzw with c = 0 still reads
  // y.
  const uint32_t keep = 7u << (3 * c);
  swizzle &= ~(kSelectors & ~keep);
}

Operand Operand::SetModifier(unsigned offset, Swiz x, Swiz y, Swiz z, Swiz w) {
  uint32_t word = swizzle & ~(kSelectors | kRegisterOffset);
  word |= (x & 7u) | ((y & 7u) << 3) | ((z & 7u) << 6) | ((w & 7u) << 9);
  word |= (offset & 3u) << kRegisterOffsetShift;
  swizzle = word;
  return *this;
}

int Operand::GetVectorDimension() const {
  // One component chosen at run time, whatever the selectors of its vector.
  if (componentIndexSymbol != nullptr) return 1;
  return ValueSelectorCount(*this);
}

int ValueSelectorCount(const Operand& op) {
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (SelectorAt(op.swizzle, i) != 0) ++n;
  }
  if (op.symbol == nullptr || op.symbol->GetFreq() != SF_UNIFORM_BUFFER || n < 3) return n;
  const uint32_t d = op.symbol->GetType().dimension;
  if (d != SD_VEC2 && d != SD_VEC3) return n;
  // The member's components in its register: [lo, lo + width).
  const int width = d == SD_VEC2 ? 2 : 3;
  // A member not stored at component 0 is taken to end at w, as in SetMask: a vec3 covers 1 to 3.
  const int lo = op.symbol->GetField() == 0 ? 0 : 4 - width;
  for (int i = 0; i < n; ++i) {
    const int c = static_cast<int>(SelectorAt(op.swizzle, i)) - 1;
    // Constant and unused selectors fall outside 0 to 3 and never end the count. A vec3 at
    // component 0 read as xyzw stops at w and gives 3.
    if (c >= 0 && c <= 3 && (c < lo || c >= lo + width)) return i;
  }
  return n;
}

bool IsRealSwizzle(const Operand& op) {
  for (int i = 0; i < 4; ++i) {
    const Swiz s = SelectorAt(op.swizzle, i);
    if (s != 0 && s != static_cast<Swiz>(i + 1)) return true;
  }
  return false;
}

// For a destination zx, the mask becomes x and z, and the source reads y, 0.0, x, 0.0. The
// source's own selectors are replaced, so its value must lie in order from x. If a component
// repeats, the later position wins.
void SetReverseSwizzle(Operand& source, Operand& destination, const Operand& swizzled) {
  bool set[4] = {false, false, false, false};
  uint32_t dst = destination.swizzle;
  uint32_t src = source.swizzle;
  for (int i = 0; i < 4; ++i) {
    const Swiz s = SelectorAt(swizzled.swizzle, i);
    if (s < 1 || s > 4) continue;
    const int k = static_cast<int>(s) - 1;
    dst = WithSelector(dst, k, static_cast<Swiz>(k + 1));
    src = WithSelector(src, k, static_cast<Swiz>(i + 1));
    set[k] = true;
  }
  for (int k = 0; k < 4; ++k) {
    if (set[k]) continue;
    dst = WithSelector(dst, k, 0);
    src = WithSelector(src, k, 5);
  }
  destination.swizzle = dst;
  source.swizzle = src;
}

uint32_t GetSwizzle(Swiz s) { return s >= 1 && s <= 6 ? s - 1 : 6; }
