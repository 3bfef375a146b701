// Constant arrays among a stage's literal definitions: an array read through
// the address register keeps one element per register in a row, wherever
// it lies among the stage's definitions, and the literals around it keep
// their values. Each read is resolved as the back end would resolve it
// (definition number of the base register plus the index, then the
// modifier's select) on the stream the packing leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::Shape;

constexpr uint32_t kFloat = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kHalf = IL_REGTYPE_CONST_HALF;
constexpr uint32_t kModifierBit = 1u << 23;
constexpr uint32_t kAddressRegister = 1u << 24;
constexpr uint32_t kWhole = 0xFFFFFFFFu;  // a read without a modifier

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
float Value(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

struct Def {
  uint32_t type, number;
  float values[4];
};
struct Read {
  uint32_t type, number, selects;
  bool relative;
};

// A patched stage: the definitions, then one mov per read.
struct Stage {
  Stage(const std::vector<Def>& defs, const std::vector<Read>& reads) {
    for (const Def& d : defs) {
      stream.push_back(IL_OP_DEF);
      ConstDecl decl;
      decl.regType = d.type;
      decl.number = d.number;
      decl.position = stream.size();
      stream.push_back((d.type == kHalf ? kFloat : d.type) << 16 | d.number);
      for (int c = 0; c < 4; ++c) {
        decl.values[c] = Bits(d.values[c]);
        stream.push_back(decl.values[c]);
      }
      decls.push_back(decl);
    }
    uint32_t temp = 0;
    for (const Read& r : reads) {
      stream.push_back(IL_OP_MOV);
      stream.push_back(IL_REGTYPE_TEMP << 16 | temp++);
      ConstUse use;
      use.position = stream.size();
      stream.push_back(r.type << 16 | r.number | (r.selects != kWhole ? kModifierBit : 0u) |
                       (r.relative ? kAddressRegister : 0u));
      if (r.selects != kWhole) {
        use.modifierPosition = stream.size();
        stream.push_back(r.selects);
      }
      // The address register component a relative read names.
      if (r.relative) stream.push_back(0);
      uses.push_back(use);
    }
    definitions = defs.size();
  }
  ~Stage() { TKyvLinker::DestroySymbolMap(constArrays); }

  // Component c of what read k gets with the address register at `index`;
  // false when no definition has that number.
  bool Resolve(size_t k, uint32_t index, int c, float& value) const {
    const uint32_t token = stream[uses[k].position];
    const uint32_t selects = (token & kModifierBit) ? stream[uses[k].modifierPosition] : 0x3210u;
    const uint32_t number = (token & 0xFFFFu) + index;
    for (size_t d = 0; d < definitions; ++d) {
      const size_t at = 6 * d;
      if (stream[at] != IL_OP_DEF || (stream[at + 1] & 0xFFFFu) != number) continue;
      value = Value(stream[at + 2 + ((selects >> (4 * c)) & 7u)]);
      return true;
    }
    return false;
  }

  std::vector<uint32_t> stream;
  std::vector<ConstDecl> decls;
  std::vector<ConstUse> uses;
  SymbolMapById constArrays;
  size_t definitions = 0;
};

constexpr uint32_t kXXXX = 0x0000, kXYYY = 0x1110;

// Checks that read k with each index 0..elements-1 gets the element's
// components as listed.
void ExpectElements(const Stage& s, size_t k, const std::vector<std::vector<float>>& elements) {
  for (uint32_t i = 0; i < elements.size(); ++i) {
    for (size_t c = 0; c < elements[i].size(); ++c) {
      float got = 0.0f;
      ASSERT_TRUE(s.Resolve(k, i, static_cast<int>(c), got)) << "no definition for element " << i;
      EXPECT_EQ(got, elements[i][c]) << "element " << i << " component " << c;
    }
  }
}

TEST(LinkerConstantArrays, AnArrayReadByARunTimeIndexKeepsOneElementPerRegister) {
  Builder b;
  const struct Case {
    const char* name;
    std::vector<Def> defs;
    std::vector<Read> reads;  // the last one is the array read
    int32_t key;
    SymbolType array;
    std::vector<std::vector<float>> elements;
    // The literal reads before it, and the value each must get in x.
    std::vector<float> literals;
  } cases[] = {
      {"float[8] alone",
       {{kFloat, 0, {0.0f}}, {kFloat, 1, {0.1f}}, {kFloat, 2, {0.2f}}, {kFloat, 3, {0.3f}},
        {kFloat, 4, {0.4f}}, {kFloat, 5, {0.5f}}, {kFloat, 6, {0.6f}}, {kFloat, 7, {0.7f}}},
       {{kFloat, 0, kXXXX, true}},
       0, Shape(SD_SCALAR, EbpHigh, 8),
       {{0.0f}, {0.1f}, {0.2f}, {0.3f}, {0.4f}, {0.5f}, {0.6f}, {0.7f}},
       {}},
      // A uniform takes register 0; two scalar literals come first, the
      // second equal to the array's first element.
      {"float[3] behind two literals, from register 1",
       {{kFloat, 1, {2.5f}}, {kFloat, 2, {0.5f}}, {kFloat, 3, {0.5f}}, {kFloat, 4, {1.5f}}, {kFloat, 5, {2.5f}}},
       {{kFloat, 1, kXXXX, false}, {kFloat, 2, kXXXX, false}, {kFloat, 3, kXXXX, true}},
       3, Shape(SD_SCALAR, EbpHigh, 3),
       {{0.5f}, {1.5f}, {2.5f}},
       {2.5f, 0.5f}},
      // A literal vector equal to the array's first element, read whole
      // before the array.
      {"vec2[3] behind an equal vector",
       {{kFloat, 0, {0.25f, 0.5f}}, {kFloat, 1, {0.25f, 0.5f}}, {kFloat, 2, {0.75f, 0.5f}}, {kFloat, 3, {1.5f, 0.25f}},
        {kFloat, 4, {3.0f}}},
       {{kFloat, 0, kWhole, false}, {kFloat, 4, kXXXX, false}, {kFloat, 1, kXYYY, true}},
       1, Shape(SD_VEC2, EbpHigh, 3),
       {{0.25f, 0.5f}, {0.75f, 0.5f}, {1.5f, 0.25f}},
       {0.25f, 3.0f}},
      {"half float[4] after a literal",
       {{kHalf, 2, {4.0f}}, {kHalf, 3, {1.0f}}, {kHalf, 4, {2.0f}}, {kHalf, 5, {3.0f}}, {kHalf, 6, {4.0f}}},
       {{kHalf, 2, kXXXX, false}, {kHalf, 3, kXXXX, true}},
       3, Shape(SD_SCALAR, EbpMedium, 4),
       {{1.0f}, {2.0f}, {3.0f}, {4.0f}},
       {4.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s(c.defs, c.reads);
    s.constArrays[c.key] = new Symbol(b.Sym("a", c.array, SF_CONSTANT));
    TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
    for (size_t k = 0; k < c.literals.size(); ++k) {
      float got = 0.0f;
      ASSERT_TRUE(s.Resolve(k, 0, 0, got)) << "literal read " << k;
      EXPECT_EQ(got, c.literals[k]) << "literal read " << k;
    }
    ExpectElements(s, c.reads.size() - 1, c.elements);
  }
}

// Read with constant indices only, an array's elements may still be packed
// like any literal: each read keeps its value.
TEST(LinkerConstantArrays, ConstantIndexReadsOfAnArrayStillPack) {
  Builder b;
  Stage s({{kFloat, 0, {0.5f}}, {kFloat, 1, {1.5f}}, {kFloat, 2, {2.5f}}},
          {{kFloat, 2, kXXXX, false}, {kFloat, 0, kXXXX, false}});
  s.constArrays[0] = new Symbol(b.Sym("a", Shape(SD_SCALAR, EbpHigh, 3), SF_CONSTANT));
  TKyvLinker::CollapseInlineConstants(s.stream, s.constArrays, s.decls, s.uses);
  const float expected[] = {2.5f, 0.5f};
  for (size_t k = 0; k < 2; ++k) {
    float got = 0.0f;
    ASSERT_TRUE(s.Resolve(k, 0, 0, got));
    EXPECT_EQ(got, expected[k]) << k;
  }
}

}  // namespace
