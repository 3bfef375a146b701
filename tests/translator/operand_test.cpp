// Operands: masks from a Symbol's shape, modifiers, swizzle tests and the
// reverse swizzle of a swizzled destination.
#include <gtest/gtest.h>

#include "translator/operand.h"
#include "translator/symbol.h"

namespace {

SymbolType Shape(uint32_t dimension) {
  SymbolType t;
  t.dimension = dimension;
  t.precision = EbpHigh;
  return t;
}

// Selector word of four selectors, x first.
constexpr uint32_t Word(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 3 | z << 6 | w << 9; }

TEST(TranslatorCoreOperand, DefaultsAreIdentityAndNoIndex) {
  Operand op;
  EXPECT_EQ(op.symbol, nullptr);
  EXPECT_EQ(op.swizzle, 0x8D1u);
  EXPECT_EQ(op.swizzle, Word(1, 2, 3, 4));
  EXPECT_EQ(op.componentIndexSwizzle, 0x8D1u);
  EXPECT_EQ(op.indexRegister, 0u);
  EXPECT_EQ(op.baseRegister, -1);
}

TEST(TranslatorCoreOperand, SetMaskFollowsShapeAndComponent) {
  constexpr uint32_t kFlags = (1u << 12) | (1u << 13) | (1u << 16);
  constexpr uint32_t kOffset2 = 2u << 14;
  struct Case {
    uint32_t dimension;
    uint32_t component;
    uint32_t id;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      // Unassigned id: no position used, flags and offset kept.
      {SD_VEC4, 0, kNoId, 0x8D1 | kFlags | kOffset2, kFlags | kOffset2},
      {SD_SCALAR, 2, 8192, 0x8D1, 3},
      {SD_SCALAR, 0, 8192, 0x8D1 | kFlags, 1 | kFlags},
      {SD_SCALAR, 3, 8192, 0, 4},
      {SD_VEC2, 0, 8192, 0x8D1, 0x11},
      {SD_IVEC2, 1, 8192, 0x8D1, 0x23},
      {SD_UVEC2, 2, 8192, 0x8D1, 0x23},
      {SD_VEC2, 3, 8192, 0x8D1 | kOffset2, 0x8D1 | kOffset2},  // unchanged
      {SD_VEC3, 0, 8192, 0x8D1, 0xD1},
      {SD_VEC3, 1, 8192, 0x8D1, 0x11A},
      {SD_VEC3, 2, 8192, 0x0A, 0x0A},  // unchanged
      {SD_MAT3X3, 0, 8192, 0x8D1 | kOffset2, 0xD1},  // three rows: offset cleared
      {SD_MAT4X4, 0, 8192, 0x0A | kOffset2 | kFlags, 0x8D1 | kOffset2 | kFlags},  // kept
      {SD_MAT4X2, 0, 8192, 0x8D1 | kOffset2, 0x11},
      {SD_STRUCT, 0, 8192, 0x0A, 0x8D1},
      {SD_UNIFORM_BUFFER, 0, 3, 0, 0x8D1},
      {SD_SAMPLER2D, 0, 0, 0x0A, 0x0A},  // samplers: unchanged
      {SD_BVEC3, 0, 8192, 0x0A, 0x0A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " component " << c.component);
    Symbol s(Shape(c.dimension), SF_TEMP, c.id, false);
    s.SetField(c.component);
    Operand op;
    op.symbol = &s;
    op.swizzle = c.before;
    op.SetMask();
    EXPECT_EQ(op.swizzle, c.after);
  }
}

TEST(TranslatorCoreOperand, ScalarMaskAndModifier) {
  Operand op;
  op.swizzle = Word(1, 2, 3, 4) | (1u << 13);
  op.SetScalarMask(2);
  EXPECT_EQ(op.swizzle, Word(0, 0, 3, 0) | (1u << 13));
  op.SetScalarMask(4);
  EXPECT_EQ(op.swizzle, Word(0, 0, 3, 0) | (1u << 13));

  op.swizzle = 0x8D1u | (1u << 12) | (1u << 16) | (3u << 14);
  const Operand copy = op.SetModifier(6, 2, 2, 5, 14);  // offset and selectors keep their low bits
  EXPECT_EQ(op.swizzle, Word(2, 2, 5, 6) | (2u << 14) | (1u << 12) | (1u << 16));
  EXPECT_EQ(copy.swizzle, op.swizzle);
  EXPECT_EQ(op.RegisterOffset(), 2u);
}

TEST(TranslatorCoreOperand, VectorDimension) {
  struct Case {
    uint32_t dimension;
    SymbolFreq freq;
    uint32_t swizzle;
    int expected;
  } cases[] = {
      {SD_VEC3, SF_UNIFORM_BUFFER, 0x8D1, 3},
      {SD_VEC3, SF_UNIFORM, 0x8D1, 4},
      {SD_VEC3, SF_UNIFORM_BUFFER, Word(1, 2, 3, 0), 3},
      {SD_VEC2, SF_UNIFORM_BUFFER, Word(1, 2, 3, 0), 2},
      {SD_VEC2, SF_UNIFORM_BUFFER, Word(1, 2, 0, 0), 2},
      {SD_VEC4, SF_UNIFORM_BUFFER, 0x8D1, 4},
      {SD_SCALAR, SF_TEMP, Word(0, 3, 0, 0), 1},
      {SD_SCALAR, SF_TEMP, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " swizzle " << c.swizzle);
    Symbol s(Shape(c.dimension), c.freq, 0, false);
    Operand op;
    op.symbol = &s;
    op.swizzle = c.swizzle;
    EXPECT_EQ(op.GetVectorDimension(), c.expected);
  }
}

TEST(TranslatorCoreOperand, RealSwizzlesAndILSelects) {
  struct Case {
    uint32_t swizzle;
    bool real;
  } cases[] = {
      {0xC1, false},  // mask x, z
      {0x0A, true},   // y, x
      {0x8D1, false},
      {0, false},
      {Word(0, 0, 0, 5), true},  // a constant in w
      {Word(1, 1, 0, 0), true},
  };
  for (const Case& c : cases) {
    Operand op;
    op.swizzle = c.swizzle;
    EXPECT_EQ(IsRealSwizzle(op), c.real) << c.swizzle;
  }
  const uint32_t selects[8] = {6, 0, 1, 2, 3, 4, 5, 6};
  for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(GetSwizzle(s), selects[s]) << s;
}

TEST(TranslatorCoreOperand, ReverseSwizzleOfZX) {
  Operand swizzled;
  swizzled.swizzle = Word(3, 1, 0, 0);  // v.zx
  Operand destination;
  destination.swizzle = 0x8D1u | (1u << 16);
  Operand source;
  source.swizzle = 0x8D1u | (1u << 13);
  SetReverseSwizzle(source, destination, swizzled);
  EXPECT_EQ(destination.swizzle, Word(1, 0, 3, 0) | (1u << 16));  // mask x, z
  EXPECT_EQ(source.swizzle, Word(2, 5, 1, 5) | (1u << 13));       // y, 0.0, x, 0.0

  // Constants and unused positions in the swizzled destination are skipped.
  swizzled.swizzle = Word(4, 6, 0, 7);
  SetReverseSwizzle(source, destination, swizzled);
  EXPECT_EQ(destination.swizzle & 0xFFF, Word(0, 0, 0, 4));
  EXPECT_EQ(source.swizzle & 0xFFF, Word(5, 5, 5, 1));
}

}  // namespace
