// Static decoders of the IL token format and the shared property tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/il/il_format.h"

namespace {

// Feeds hand-built tokens to the static decoders and compares the lengths, swizzles, masks and
// negations they report. Op puts the opcode in the low 16 bits and the control field above it, Reg
// puts the register type above a 16-bit number, and the flag constants are or-ed in to announce
// tokens that follow. The later tests run float literals through source modifiers and check the
// shared property tables row by row. No state passes from one test to another.
constexpr uint32_t Op(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
// Reg(4, 1) is 0x00040001. The type has bits 16 to 22 to itself; from bit 23 on the flags below
// begin.
constexpr uint32_t Reg(uint32_t type, uint32_t num) { return (type << 16) | num; }
// Announces a modifier token directly after the register token: swizzle and negation for a source,
// write mask for a destination.
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
// The index is itself a full operand that may bring its own modifier and further nesting, whereas
// kRel1 is followed by one plain token.
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t k2D = 1u << 26;
// Adds one immediate token, which comes after the tokens of the relative index.
constexpr uint32_t kImm = 1u << 27;
// On an opcode token, bits 30 and 31 announce one extra token apiece, except for the opcodes
// singled out in the length test.
constexpr uint32_t kB30 = 1u << 30;
constexpr uint32_t kB31 = 1u << 31;

TEST(ILFormat, OpcodeTokenLength) {
  struct Case {
    uint32_t tok, len;
  } cases[] = {
      {Op(IL_OP_OUTPUT) | kB30 | kB31, 1},  // always one token
      {Op(IL_OP_DCLPIN) | kB30, 1},         // bit 30 counts nothing for DCLPIN
      {Op(IL_OP_DCLPIN) | kB30 | kB31, 2},
      {Op(IL_OP_ADD), 1},
      {Op(IL_OP_ADD) | kB31, 2},
      {Op(IL_OP_ADD) | kB30, 2},
      {Op(IL_OP_TEXLD, 0x3FFF) | kB30 | kB31, 3},
  };
  // TEXLD with both bits gives 1 + 1 + 1 = 3. Its control value 0x3FFF fills bits 16 to 29, which
  // shows that the neighbouring control bits add nothing to the length.
  for (const Case& c : cases) EXPECT_EQ(ILFormatDecode::OpcodeTokenLength(&c.tok), c.len) << std::hex << c.tok;
}

// Lengths are sums over the flags. Reg(1, 4) with kMod, kRel1 and kImm takes 1 + 1 + 1 + 1 = 4
// tokens; the register-relative case takes 1, then 2 for the index operand with its modifier, then
// 1 immediate.
TEST(ILFormat, OperandTokenLengths) {
  struct Case {
    std::vector<uint32_t> toks;
    uint32_t src, dst;
  } cases[] = {
      {{Reg(4, 0)}, 1, 1},
      {{Reg(4, 0) | kMod, 0x3210}, 2, 2},
      {{Reg(1, 4) | kRel1, 0}, 2, 2},
      {{Reg(1, 4) | kMod | kRel1 | kImm, 0, 0, 7}, 4, 4},
      // register-relative: index operand with its modifier
      {{Reg(30, 0) | kRel2 | kImm, Reg(4, 2) | kMod, 0x0000, 5}, 4, 4},
      // register-relative with a second index: two nested operands
      {{Reg(31, 0) | kRel2 | k2D, Reg(4, 2) | kMod, 0, Reg(4, 3), }, 4, 4},
      // second index without relative addressing: a nested operand for sources only
      {{Reg(31, 2) | k2D | kImm, 5, Reg(4, 1) | kMod, 0}, 4, 2},
  };
  // Both decoders get the same tokens. They part in the last case alone, where the source length
  // includes the two-token nested operand and the destination length stops after the immediate.
  for (const Case& c : cases) {
    EXPECT_EQ(ILFormatDecode::SrcTokenLength(c.toks.data()), c.src) << std::hex << c.toks[0];
    EXPECT_EQ(ILFormatDecode::DstTokenLength(c.toks.data()), c.dst) << std::hex << c.toks[0];
  }
}

TEST(ILFormat, DeeplyNestedOperandIsCountedWithoutRunningAway) {
  // A crafted chain of register-relative operands, one token each.
  std::vector<uint32_t> chain(10000, Reg(4, 0) | kRel2);
  // The last token of the chain asks for a further operand too, so the walk can end inside the
  // vector only if the decoder limits how deep it follows.
  uint32_t n = ILFormatDecode::SrcTokenLength(chain.data());
  // The exact limit is left open: at least one nested operand must be counted, and the result must
  // stay far below the 10,000 tokens supplied.
  EXPECT_GT(n, 1u);
  EXPECT_LT(n, 64u);
}

TEST(ILFormat, ComponentDecoders) {
  const uint32_t plainSrc[] = {Reg(4, 1)};
  const uint32_t plainDst[] = {Reg(4, 1)};
  // With no modifier token the defaults apply: identity swizzle, all components written, nothing
  // negated. The arrays hold a single token, so a decoder that looked for a modifier regardless
  // would read past them.
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(ILFormatDecode::Swizzle(plainSrc, c), c);
    EXPECT_EQ(ILFormatDecode::Mask(plainDst, c), 1u);
    EXPECT_EQ(ILFormatDecode::Negate(plainSrc, c), 0u);
  }
  // Components above 3 do not exist. Swizzle reports this with all bits set, while Mask gives the
  // same 1 as for a written component.
  EXPECT_EQ(ILFormatDecode::Swizzle(plainSrc, 4), 0xFFFFFFFFu);
  EXPECT_EQ(ILFormatDecode::Mask(plainDst, 4), 1u);
  EXPECT_EQ(ILFormatDecode::AllNegates(plainSrc), 0u);
  EXPECT_FALSE(ILFormatDecode::HasZeroOrOne(plainDst));
  EXPECT_FALSE(ILFormatDecode::HasZeroOrOneSrc(plainSrc));

  // y z x w, x negated, w negated, abs
  const uint32_t src[] = {Reg(4, 1) | kMod, 0x8 | 0x1 | (0x2 << 4) | (0x0 << 8) | (0xB << 12) | (1u << 20)};
  // A source component owns four bits: three for the select and the top one for negation. The 0xB
  // in the w position is therefore 8 + 3, select 3 negated.
  EXPECT_EQ(ILFormatDecode::Swizzle(src, 0), 1u);
  EXPECT_EQ(ILFormatDecode::Swizzle(src, 1), 2u);
  EXPECT_EQ(ILFormatDecode::Swizzle(src, 2), 0u);
  EXPECT_EQ(ILFormatDecode::Swizzle(src, 3), 3u);
  EXPECT_EQ(ILFormatDecode::Negate(src, 0), 1u);
  EXPECT_EQ(ILFormatDecode::Negate(src, 1), 0u);
  EXPECT_EQ(ILFormatDecode::Negate(src, 3), 1u);
  EXPECT_EQ(ILFormatDecode::Negate(src, 5), 0u);
  // The negation bits stay where they are in the modifier: 0x8 for x and 0x8000 for w.
  EXPECT_EQ(ILFormatDecode::AllNegates(src), 0x8008u);
  EXPECT_FALSE(ILFormatDecode::HasZeroOrOneSrc(src));
  const uint32_t srcOne[] = {Reg(4, 1) | kMod, 0x5210};  // w reads 1.0
  EXPECT_TRUE(ILFormatDecode::HasZeroOrOneSrc(srcOne));
  const uint32_t srcZero[] = {Reg(4, 1) | kMod, 0x3214};  // x reads 0.0
  EXPECT_TRUE(ILFormatDecode::HasZeroOrOneSrc(srcZero));

  // x written, y not, z forced 0.0, w forced 1.0
  const uint32_t dst[] = {Reg(4, 0) | kMod, 0x1 | (0x0 << 2) | (0x2 << 4) | (0x3 << 6)};
  // A destination component owns two bits, so the four values above pack into 0xE1.
  EXPECT_EQ(ILFormatDecode::Mask(dst, 0), 1u);
  EXPECT_EQ(ILFormatDecode::Mask(dst, 1), 0u);
  EXPECT_EQ(ILFormatDecode::Mask(dst, 2), 2u);
  EXPECT_EQ(ILFormatDecode::Mask(dst, 3), 3u);
  EXPECT_TRUE(ILFormatDecode::HasZeroOrOne(dst));
  const uint32_t dstAll[] = {Reg(4, 0) | kMod, 0x55};
  EXPECT_FALSE(ILFormatDecode::HasZeroOrOne(dstAll));
}

TEST(ILFormat, ScalarRegisterTypes) {
  const uint32_t scalar[] = {7, 13, 16, 21, 26, 27, 36, 39, 42, 44, 46, 52, 53, 55, 56, 57};
  int n = 0;
  // 128 values exhaust the seven type bits between the register number and kMod.
  for (uint32_t t = 0; t < 128; ++t) {
    bool want = false;
    for (uint32_t s : scalar) want |= (s == t);
    EXPECT_EQ(ilfmt::IsScalarRegType(t), want) << "type " << t;
    n += want;
  }
  // Counts distinct types, so a repeated entry or one above 127 in the list would bring the total
  // below 16.
  EXPECT_EQ(n, 16);
}

TEST(ILFormat, SourceModifierFolding) {
  // The inputs and expected results are exact in binary, which is why plain equality works below.
  const float in[4] = {1.0f, -2.0f, 0.5f, 4.0f};
  float out[4];
  struct Case {
    uint32_t mod;
    float want[4];
  } cases[] = {
      {0x3210, {1.0f, -2.0f, 0.5f, 4.0f}},
      {0x0000, {1.0f, 1.0f, 1.0f, 1.0f}},
      {0x5421, {-2.0f, 0.5f, 0.0f, 1.0f}},  // y z 0 1
      {0x3218, {-1.0f, -2.0f, 0.5f, 4.0f}},  // x negated
      {0x3210 | (1u << 16), {0.0f, 3.0f, 0.5f, -3.0f}},                 // invert: 1 - v
      {0x3210 | (1u << 16) | (1u << 17), {-0.5f, 2.5f, 0.0f, -3.5f}},   // invert + bias: 0.5 - v
      {0x3210 | (1u << 17), {0.5f, -2.5f, 0.0f, 3.5f}},                 // bias: v - 0.5
      {0x3210 | (1u << 18), {2.0f, -4.0f, 1.0f, 8.0f}},                 // x2
      {0x3210 | (1u << 17) | (1u << 19), {1.0f, -1.0f, 0.0f, 1.0f}},    // bias, then sign
      // x2, divide by w (8), abs, negate y: 0.25, -0.5, 0.125, 1
      {0x3290 | (1u << 18) | (3u << 21) | (1u << 20), {0.25f, -0.5f, 0.125f, 1.0f}},
      {0x3210 | (1u << 21), {-0.5f, 1.0f, -0.25f, -2.0f}},               // divide by y
  };
  // The steps run in a fixed order: swizzle, invert, bias, doubling, sign, division, absolute
  // value, negation. In the 0x3290 case the order shows in y: -2 doubles to -4, divides by 8 to
  // -0.5, becomes 0.5 and only then turns into -0.5.
  for (const Case& c : cases) {
    ASSERT_TRUE(ilfmt::FoldSrcModifier(in, c.mod, out)) << std::hex << c.mod;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.want[i]) << std::hex << c.mod << " component " << i;
  }
  // Selects 6 and 7 and divcomp 4 (or the invalid 5-7) cannot be folded.
  for (uint32_t mod : {0x3216u, 0x7210u, 0x3610u, 0x3210u | (4u << 21), 0x3210u | (7u << 21)}) {
    // The five values put select 6 in x, select 7 in w, select 6 in z, and then divcomp 4 and 7,
    // so one bad component is enough to refuse the whole fold.
    EXPECT_FALSE(ilfmt::FoldSrcModifier(in, mod, out)) << std::hex << mod;
  }
}

TEST(ILFormat, PropertyTable) {
  for (int i = 0; i < kILPropsRows; ++i) {
    // Code can index the table by opcode only while row and opcode number agree; a row inserted in
    // the middle would fail from there on.
    EXPECT_EQ(il_props_table[i].opcode, static_cast<uint32_t>(i));
    ASSERT_NE(il_props_table[i].name, nullptr);
  }
  EXPECT_STREQ(il_props_table[0].name, "UNKNOWN");
  EXPECT_STREQ(il_props_table[3].name, "ADD");
  EXPECT_STREQ(il_props_table[189].name, "Invariant Move");
  EXPECT_STREQ(il_props_table[212].name, "dcl_num_thread_per_group");
  EXPECT_STREQ(il_props_table[348].name, "CVT");
  EXPECT_STREQ(il_props_table[349].name, "I_DIV");
  EXPECT_STREQ(il_props_table[358].name, "BREAK-FROM-SWITCH");
  // The totals catch a changed property in a row that is not named below.
  int sevens = 0, threes = 0;
  for (int i = 0; i < kILPropsRows; ++i) {
    sevens += il_props_table[i].props == 7;
    threes += il_props_table[i].props == 3;
  }
  EXPECT_EQ(sevens, 23);
  EXPECT_EQ(threes, 4);
  EXPECT_EQ(il_props_table[IL_OP_IFC].props, 7u);
  EXPECT_EQ(il_props_table[IL_OP_TARGET].props, 7u);
  EXPECT_EQ(il_props_table[IL_OP_RET_DYN].props, 3u);
  EXPECT_EQ(il_props_table[IL_OP_DEFB].props, 5u);
  EXPECT_EQ(il_props_table[IL_OP_RET_LOGICALNZ].props, 1u);
  EXPECT_EQ(il_props_table[IL_OP_ADD].props, 0u);
}

TEST(ILFormat, TextureKindTable) {
  const char* names[] = {"unknown", "1d",      "2d",        "3d",             "cubemap",
                         "2dmsaa",  "4c",      "buffer",    "1darray",        "2darray",
                         "2d_plus_w", "cubemap_plus_w", "cubemaparray"};
  const uint32_t masks[] = {0x7, 0x1, 0x3, 0x7, 0x7, 0x3, 0xf, 0x1, 0x5, 0x7, 0xb, 0xf, 0x7};
  // Names and masks have 13 entries apiece and are indexed by the row, so a new table row needs an
  // entry in both. Mask bit k stands for coordinate k: 1darray has 0x5, coordinates 0 and 2.
  for (int i = 0; i < kILPixTexRows; ++i) {
    EXPECT_EQ(il_pixtex_props_table[i].index, static_cast<uint64_t>(i));
    EXPECT_STREQ(il_pixtex_props_table[i].name, names[i]);
    EXPECT_EQ(il_pixtex_props_table[i].coordMask, masks[i]);
    EXPECT_EQ(il_pixtex_props_table[i].zero, 0u);
  }
}

}  // namespace
