// Literal-constant packing of a patched stage, the source-select shift and
// the float-to-half conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "il_float2half.h"
#include "il_opcodes.h"
#include "linker_builder.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

constexpr uint32_t kModifierBit = 1u << 23;
constexpr uint32_t kFloat = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kHalf = IL_REGTYPE_CONST_HALF;
constexpr uint32_t kInt = IL_REGTYPE_CONST_INT;
constexpr uint32_t kPlain = 0xFFFFFFFFu;

// A patched stage in the making: one contiguous block of definitions, then
// one `mov` per read, each into its own temporary.
struct Stage {
  struct Def {
    uint32_t type;
    uint32_t number;
    uint32_t values[4];
  };
  struct Read {
    uint32_t type;
    uint32_t number;
    uint32_t selects;  // kPlain: a source without a modifier
  };

  Stage(const std::vector<Def>& defs, const std::vector<Read>& reads) {
    for (const Def& d : defs) {
      stream.push_back(IL_OP_DEF);
      ConstDecl decl;
      decl.regType = d.type;
      decl.number = d.number;
      decl.position = stream.size();
      // A half definition is written with the float register type.
      stream.push_back((d.type == kHalf ? kFloat : d.type) << 16 | d.number);
      for (int c = 0; c < 4; ++c) {
        decl.values[c] = d.values[c];
        stream.push_back(d.values[c]);
      }
      decls.push_back(decl);
    }
    uint32_t temp = 0;
    for (const Read& r : reads) {
      stream.push_back(IL_OP_MOV);
      stream.push_back(IL_REGTYPE_TEMP << 16 | temp++);
      ConstUse use;
      use.position = stream.size();
      stream.push_back(r.type << 16 | r.number | (r.selects != kPlain ? kModifierBit : 0u));
      if (r.selects != kPlain) {
        use.modifierPosition = stream.size();
        stream.push_back(r.selects);
      }
      uses.push_back(use);
    }
  }
  // The register number and the selects the k-th read ends with.
  uint32_t ReadNumber(size_t k) const { return stream[uses[k].position] & 0xFFFFu; }
  uint32_t ReadSelects(size_t k) const { return stream[uses[k].modifierPosition]; }
  std::vector<uint32_t> Block(size_t definitions) const {
    return std::vector<uint32_t>(stream.begin(), stream.begin() + static_cast<long>(6 * definitions));
  }

  std::vector<uint32_t> stream;
  std::vector<ConstDecl> decls;
  std::vector<ConstUse> uses;
  SymbolMapById constArrays;
};

constexpr uint32_t kXXXX = 0x0000, kYYYY = 0x1111, kZZZZ = 0x2222, kXYZW = 0x3210;

TEST(LinkerAssemblyConstants, EqualLiteralsOfTwoFunctionsBecomeOneDefinition) {
  const uint32_t one = Bits(1.0f);
  Stage s({{kFloat, 0, {one, 0, 0, 0}}, {kFloat, 1, {one, 0, 0, 0}}}, {{kFloat, 0, kXXXX}, {kFloat, 1, kXXXX}});
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  EXPECT_EQ(s.Block(2), (std::vector<uint32_t>{IL_OP_DEF, kFloat << 16 | 0, one, 0, 0, 0, IL_OP_NOP, IL_OP_NOP,
                                               IL_OP_NOP, IL_OP_NOP, IL_OP_NOP, IL_OP_NOP}));
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(s.ReadNumber(k), 0u);
    EXPECT_EQ(s.ReadSelects(k), kXXXX);
  }
}

TEST(LinkerAssemblyConstants, ScalarLiteralsPackIntoTheComponentsOfOneDefinition) {
  const uint32_t half = Bits(0.5f), two = Bits(2.0f), three = Bits(3.0f);
  // Read .xxxx, the third one negated in every component: the negate bits
  // and the bits above the selects stay.
  Stage s({{kFloat, 4, {half, 0, 0, 0}}, {kFloat, 5, {two, 0, 0, 0}}, {kFloat, 6, {three, 0, 0, 0}}},
          {{kFloat, 4, kXXXX}, {kFloat, 5, kXXXX}, {kFloat, 6, 0x00018888}});
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  const std::vector<uint32_t> block = s.Block(3);
  EXPECT_EQ(std::vector<uint32_t>(block.begin(), block.begin() + 5),
            (std::vector<uint32_t>{IL_OP_DEF, kFloat << 16 | 4, half, two, three}));
  EXPECT_EQ(std::vector<uint32_t>(block.begin() + 6, block.end()), std::vector<uint32_t>(12, IL_OP_NOP));
  const uint32_t selects[] = {kXXXX, kYYYY, 0x0001AAAA};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s.ReadNumber(k), 4u);
    EXPECT_EQ(s.ReadSelects(k), selects[k]) << k;
  }
}

TEST(LinkerAssemblyConstants, WholeReadsKeepTheirRegistersAndBroadcastsGiveOneComponent) {
  const uint32_t v[] = {Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)};
  const uint32_t w[] = {Bits(5.0f), Bits(6.0f), Bits(7.0f), Bits(8.0f)};
  // .xyzw written out as a modifier and a source without one both read the
  // whole register.
  for (uint32_t whole : {kXYZW, kPlain}) {
    SCOPED_TRACE(whole);
    Stage s({{kFloat, 0, {v[0], v[1], v[2], v[3]}}, {kFloat, 1, {w[0], w[1], w[2], w[3]}}},
            {{kFloat, 0, whole}, {kFloat, 1, kYYYY}});
    TKyvLinker::MarkUsedInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
    EXPECT_EQ(std::vector<uint8_t>(s.decls[0].used, s.decls[0].used + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(std::vector<uint8_t>(s.decls[1].used, s.decls[1].used + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
    std::vector<ConstDecl> packed;
    TKyvLinker::PackInlineConstants(packed, s.decls);
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0].number, 0u);
    EXPECT_EQ(std::vector<uint32_t>(packed[0].values, packed[0].values + 4),
              std::vector<uint32_t>(v, v + 4));
    EXPECT_EQ(packed[1].number, 1u);
    EXPECT_EQ(packed[1].values[0], w[1]);
    // Two packed for two defined: nothing is smaller, the stream stays.
    const std::vector<uint32_t> before = s.stream;
    TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
    EXPECT_EQ(s.stream, before);
  }
}

TEST(LinkerAssemblyConstants, DistinctWholeDefinitionsAreLeftUntouched) {
  Stage s({{kFloat, 2, {Bits(1.0f), 1, 2, 3}}, {kFloat, 3, {Bits(2.0f), 4, 5, 6}}, {kHalf, 4, {7, 8, 9, 10}}},
          {{kFloat, 2, kXYZW}, {kFloat, 3, kPlain}, {kHalf, 4, 0x0123}});
  const std::vector<uint32_t> before = s.stream;
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  EXPECT_EQ(s.stream, before);
}

// A read that selects only 0.0 and 1.0 (the third source of a dot product
// that adds nothing) names its register but reads none of it. After the
// block packs, its old number lies past the packed block; it must move onto
// the block too, or it names a register the stage no longer defines (the
// top of the constant file, where the driver keeps values of its own).
TEST(LinkerAssemblyConstants, ReadsOfOnlyZeroAndOneMoveOntoThePackedBlock) {
  const uint32_t half = Bits(0.5f), two = Bits(2.0f), three = Bits(3.0f);
  constexpr uint32_t kZeros = 0x4444, kOnes = 0x5555, kNegatedZeros = 0x0001CCCC;
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t number;
    uint32_t selects;
    uint32_t number_after;
    uint32_t selects_after;
  };
  // Definitions 20-23 pack into register 20 (0.5, 2.0, 3.0 in x, y, z).
  const Case cases[] = {
      {"zeros of the last definition", kFloat, 23, kZeros, 20, kZeros},
      {"ones of the second", kFloat, 21, kOnes, 20, kOnes},
      // the negate bits and the bits above the selects stay
      {"negated zeros", kFloat, 22, kNegatedZeros, 20, kNegatedZeros},
      // a register no definition of the block names (one of the literals
      // every function shares) is no old number of the block: it stays
      {"a register outside the block", kFloat, 210, kZeros, 210, kZeros},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s({{kFloat, 20, {half, 0, 0, 0}},
             {kFloat, 21, {two, 0, 0, 0}},
             {kFloat, 22, {three, 0, 0, 0}},
             {kFloat, 23, {half, 0, 0, 0}}},
            {{kFloat, 20, kXXXX}, {kFloat, 21, kXXXX}, {kFloat, 22, kXXXX}, {c.type, c.number, c.selects}});
    TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
    const std::vector<uint32_t> block = s.Block(4);
    EXPECT_EQ(std::vector<uint32_t>(block.begin(), block.begin() + 5),
              (std::vector<uint32_t>{IL_OP_DEF, kFloat << 16 | 20, half, two, three}));
    EXPECT_EQ(std::vector<uint32_t>(block.begin() + 6, block.end()), std::vector<uint32_t>(18, IL_OP_NOP));
    EXPECT_EQ(s.ReadNumber(2), 20u);
    EXPECT_EQ(s.ReadSelects(2), kZZZZ);
    EXPECT_EQ(s.ReadNumber(3), c.number_after);
    EXPECT_EQ(s.stream[s.uses[3].position] >> 16, c.type | kModifierBit >> 16);
    EXPECT_EQ(s.ReadSelects(3), c.selects_after);
  }
}

// A half stage whose reads all select 0.0 or 1.0 packs to nothing; the reads
// still move to where the block begins, so none names a register past it.
TEST(LinkerAssemblyConstants, ReadsOfOnlyZeroAndOneWhenNothingIsPacked) {
  const uint32_t quarter = Bits(0.25f);
  Stage s({{kHalf, 30, {quarter, 0, 0, 0}}, {kHalf, 31, {quarter, quarter, 0, 0}}},
          {{kHalf, 31, 0x4444}, {kHalf, 30, 0x5555}});
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  EXPECT_EQ(s.Block(2), std::vector<uint32_t>(12, IL_OP_NOP));
  EXPECT_EQ(s.ReadNumber(0), 30u);
  EXPECT_EQ(s.ReadSelects(0), 0x4444u);
  EXPECT_EQ(s.ReadNumber(1), 30u);
  EXPECT_EQ(s.ReadSelects(1), 0x5555u);
}

// Half literals match as half records but are written with the float
// register type; the loop constants come first, renumbered from 0.
TEST(LinkerAssemblyConstants, HalfDefinitionsAreWrittenAsFloatAndLoopConstantsRenumbered) {
  const uint32_t quarter = Bits(0.25f);
  Stage s({{kInt, 3, {65535, 0, 1, 0}},
           {kHalf, 8, {quarter, quarter, quarter, quarter}},
           {kHalf, 9, {quarter, quarter, quarter, quarter}}},
          {{kInt, 3, kPlain}, {kHalf, 8, kXXXX}, {kHalf, 9, kZZZZ}});
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  const std::vector<uint32_t> block = s.Block(3);
  EXPECT_EQ(std::vector<uint32_t>(block.begin(), block.begin() + 9),
            (std::vector<uint32_t>{IL_OP_DEF, kInt << 16 | 0, 65535, 0, 1, 0, IL_OP_DEF, kFloat << 16 | 8, quarter}));
  EXPECT_EQ(std::vector<uint32_t>(block.begin() + 12, block.end()), std::vector<uint32_t>(6, IL_OP_NOP));
  EXPECT_EQ(s.ReadNumber(0), 0u);
  // Both half reads find 0.25 first in x of the packed definition.
  EXPECT_EQ(s.ReadNumber(1), 8u);
  EXPECT_EQ(s.ReadSelects(1), kXXXX);
  EXPECT_EQ(s.ReadNumber(2), 8u);
  EXPECT_EQ(s.ReadSelects(2), kXXXX);
}

// A whole read of one element of a constant array marks every register of
// the array, and never past the end of the definition list.
TEST(LinkerAssemblyConstants, ConstantArraysAreMarkedWithinTheDefinitionList) {
  linkertest::Builder b;
  struct Case {
    const char* name;
    int32_t key;
    uint32_t size;
    std::vector<std::vector<uint8_t>> used;
  } cases[] = {
      {"inside", 1, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}}},
      {"past the end", 2, 9, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s({{kFloat, 0, {1, 2, 3, 4}}, {kFloat, 1, {5, 6, 7, 8}}, {kFloat, 2, {9, 10, 11, 12}},
             {kFloat, 3, {13, 14, 15, 16}}},
            {{kFloat, 2, kPlain}});
    s.constArrays[c.key] = b.Sym("a", linkertest::Shape(SD_VEC4, EbpHigh, c.size), SF_CONSTANT);
    TKyvLinker::MarkUsedInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(std::vector<uint8_t>(s.decls[k].used, s.decls[k].used + 4), c.used[k]) << k;
    }
  }
}

TEST(LinkerAssemblyConstants, ShiftSourceSwizzleMovesAndOffsetsSelects) {
  struct Case {
    uint32_t word, shift, addend, expected;
  } cases[] = {
      {0x3210, 1, 0, 0x2103},
      {0x0000, 0, 2, 0x2222},
      {0x5555, 0, 3, 0x5555},  // 1.0 stays
      {0x4444, 0, 1, 0x4444},  // 0.0 stays
      {0x7766, 0, 1, 0x6666},  // 6 and 7 give 6
      // negated x moves to y, bits 16-31 pass through
      {0xABCD0018, 0, 1, 0xABCD1129},
      {0x000B3210, 3, 1, 0x000B1032},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftSourceSwizzle(c.word, c.shift, c.addend), c.expected) << std::hex << c.word;
  }
}

TEST(LinkerAssemblyConstants, FloatToHalfTable) {
  struct Case {
    uint32_t bits;
    uint16_t half;
  } cases[] = {
      {0x3F800000, 0x3C00},       // 1.0
      {Bits(-2.0f), 0xC000},      // -2.0
      {Bits(65504.0f), 0x7BFF},   // the largest half
      {Bits(65520.0f), 0x7FFF},   // above it
      {Bits(-65520.0f), 0xFFFF},
      {0x33800000, 0x0001},       // 2^-24
      {0x33000000, 0x0000},       // 2^-25
      {0xFF800000, 0xFC00},       // -inf
      {0x7F800000, 0x7C00},       // +inf
      {0x7FC00000, 0x7FFF},       // NaN
      {0xFF800001, 0x7FFF},       // a negative NaN
      {0x80000000, 0x8000},       // -0.0
      {Bits(1.0f + 1.0f / 2048), 0x3C00},  // truncated, not rounded
  };
  for (const Case& c : cases) EXPECT_EQ(IL_Float2Half(c.bits), c.half) << std::hex << c.bits;
}

// The conversion written in double arithmetic: the value's half exponent
// and its truncated mantissa, with the overflow and NaN patterns.
uint16_t ReferenceHalf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  const uint16_t sign = (bits >> 31) ? 0x8000 : 0;
  if (std::isnan(f)) return 0x7FFF;
  const double a = std::fabs(static_cast<double>(f));
  if (std::isinf(f)) return static_cast<uint16_t>(sign | 0x7C00);
  if (a > 65504.0) return static_cast<uint16_t>(sign | 0x7FFF);
  if (a < std::ldexp(1.0, -14)) return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::floor(a * std::ldexp(1.0, 24))));
  int e = 0;
  const double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
  const uint32_t exponent = static_cast<uint32_t>(e - 1 + 15);
  const uint32_t mantissa = static_cast<uint32_t>(std::floor((m * 2.0 - 1.0) * 1024.0));
  return static_cast<uint16_t>(sign | exponent << 10 | mantissa);
}

TEST(LinkerAssemblyConstants, FloatToHalfAgreesWithDoubleArithmetic) {
  std::vector<uint32_t> inputs;
  for (uint32_t sign : {0u, 1u}) {
    for (uint32_t exponent = 0; exponent < 256; ++exponent) {
      for (uint32_t mantissa : {0u, 1u, 0x1FFFu, 0x2000u, 0x7FFFFFu}) {
        inputs.push_back(sign << 31 | exponent << 23 | mantissa);
      }
    }
  }
  uint32_t seed = 0x9E3779B9u;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    inputs.push_back(seed);
  }
  for (uint32_t x : inputs) ASSERT_EQ(IL_Float2Half(x), ReferenceHalf(x)) << std::hex << x;
}

}  // namespace
