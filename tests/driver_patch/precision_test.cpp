// The precision patcher: half register types to full precision, half literal
// constants widened, conversions turned into moves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "driver/precision_patcher.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kHT = IL_REGTYPE_HALF_TEMP;
constexpr uint32_t kC = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kHC = IL_REGTYPE_CONST_HALF;

// The body behind a pixel header, patched; the header is checked and dropped.
Tokens Patch(const Tokens& body, bool* failed = nullptr) {
  Stream in(Cat({{kLang, kPixelVersion}, body}));
  Output out;
  ZenthoPrecisionPatcher p(&out.stream);
  const bool f = ILScanner::Scan(&p, in.stream);
  if (failed != nullptr) *failed = f;
  EXPECT_EQ(p.GetError(), "");
  Tokens t = out.tokens();
  EXPECT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], kLang);
  EXPECT_EQ(t[1], kPixelVersion);
  return Tokens(t.begin() + 2, t.end());
}

TEST(DriverPatchPrecision, HalfAndFullRegistersMeet) {
  EXPECT_EQ(Patch(I(Op(IL_OP_ADD), {R(kHT, 7), R(kT, 7), M(kHT, 7, 0x1032)})),
            I(Op(IL_OP_ADD), {R(kT, 7), R(kT, 7), M(kT, 7, 0x1032)}));
}

TEST(DriverPatchPrecision, RegisterTypeTable) {
  const struct {
    uint32_t from, to;
  } cases[] = {
      {IL_REGTYPE_CONST_HALF, IL_REGTYPE_CONST_FLOAT}, {IL_REGTYPE_HALF_TEMP, IL_REGTYPE_TEMP},
      {IL_REGTYPE_HALF_VERTEX, IL_REGTYPE_VERTEX},     {IL_REGTYPE_HALF_INTERP, IL_REGTYPE_INTERP},
      {IL_REGTYPE_HALF_PCOLOR, IL_REGTYPE_PCOLOR},     {IL_REGTYPE_HALF_ITEMP, IL_REGTYPE_ITEMP},
      {IL_REGTYPE_HALF_INPUT, IL_REGTYPE_HALF_INPUT},  {IL_REGTYPE_HALF_OUTPUT, IL_REGTYPE_HALF_OUTPUT},
      {IL_REGTYPE_DEPTH_VEC4, IL_REGTYPE_DEPTH_VEC4},  {kT, kT},
  };
  for (const auto& c : cases) {
    // Number and every other bit stay.
    EXPECT_EQ(ZenthoPrecisionPatcher::RemapToken(Reg(c.from, 0x1234, kMod | kImm | (1u << 30))),
              Reg(c.to, 0x1234, kMod | kImm | (1u << 30)))
        << c.from;
  }
}

TEST(DriverPatchPrecision, HalfConstantsAreWidened) {
  EXPECT_EQ(Patch({Op(IL_OP_DEF), Reg(kHC, 2), 0x3C00, 0xBC00, 0x0000, 0x7C00}),
            (Tokens{Op(IL_OP_DEF), Reg(kC, 2), 0x3F800000, 0xBF800000, 0x00000000, 0x7F800000}));
  // A subnormal half, a negative zero, the largest half and a NaN keeping its
  // mantissa; only the low 16 bits of a value word count.
  EXPECT_EQ(Patch({Op(IL_OP_DEF), Reg(kHC, 3), 0x0001, 0x8000, 0xFFFF7BFF, 0x7E01}),
            (Tokens{Op(IL_OP_DEF), Reg(kC, 3), 0x33800000, 0x80000000, 0x477FE000, 0x7FC02000}));
  // Float constants keep their bits.
  const Tokens f = {Op(IL_OP_DEF), Reg(kC, 4), 0x3C00, 0x7FC00001, 0xDEADBEEF, 1};
  EXPECT_EQ(Patch(f), f);
}

// The binary32 value of a binary16 pattern, computed from its fields: the
// mantissa scaled by a power of two; infinities and NaNs keep the sign and
// the ten mantissa bits in bits 13-22.
uint32_t Widened(uint16_t h) {
  const uint32_t sign = h >> 15;
  const int exponent = (h >> 10) & 31;
  const uint32_t mantissa = h & 1023;
  if (exponent == 31) return sign << 31 | 0x7F800000u | mantissa << 13;
  float v = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                          : std::ldexp(static_cast<float>(1024 + mantissa), exponent - 25);
  if (sign != 0) v = -v;
  return std::bit_cast<uint32_t>(v);
}

TEST(DriverPatchPrecision, EveryHalfPatternWidens) {
  Tokens body;
  Tokens expected;
  for (uint32_t h = 0; h < 65536; h += 4) {
    body.insert(body.end(), {Op(IL_OP_DEF), Reg(kHC, h % 288), h, h + 1, h + 2, h + 3});
    expected.insert(expected.end(), {Op(IL_OP_DEF), Reg(kC, h % 288)});
    for (uint32_t k = 0; k < 4; ++k) expected.push_back(Widened(static_cast<uint16_t>(h + k)));
  }
  const Tokens out = Patch(body);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != expected[i]) {
      ADD_FAILURE() << "word " << i << ": " << std::hex << out[i] << " expected " << expected[i];
      break;
    }
  }
}

TEST(DriverPatchPrecision, ConversionsBecomeMoves) {
  const struct {
    uint32_t op, expected;
  } cases[] = {
      {Op(IL_OP_CVT, 83), Op(IL_OP_FTOI)},
      {Op(IL_OP_CVT, 32), Op(IL_OP_FTOI)},
      {Op(IL_OP_CVT, 51), Op(IL_OP_MOV)},
      {Op(IL_OP_CVT, 48), Op(IL_OP_MOV)},
      {Op(IL_OP_CVT, 3), Op(IL_OP_MOV)},
      {Op(IL_OP_CVT, 0), Op(IL_OP_MOV)},
      {Op(IL_OP_CVT, 83) | 0xC0000000u, Op(IL_OP_FTOI) | 0xC0000000u},  // bits 30, 31 stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Patch(I(c.op, {R(kHT, 1), R(kT, 2)})), I(c.expected, {R(kT, 1), R(kT, 2)})) << std::hex << c.op;
  }
}

TEST(DriverPatchPrecision, HalfIndexRegisters) {
  // Relative mode 2 through a half index register: remapped in every simple
  // form and in a destination, but a derivative is copied as it is.
  const Tokens halfIndexed = {Reg(kHC, 0x8003, kMod | kRel2), 0x3210, Reg(kHT, 9), 0x0000};
  const Tokens fullIndexed = {Reg(kC, 0x8003, kMod | kRel2), 0x3210, Reg(kT, 9), 0x0000};
  const Tokens halfDst = {Reg(kHT, 1, kRel2), Reg(kHT, 8), 0};
  const Tokens fullDst = {Reg(kT, 1, kRel2), Reg(kT, 8), 0};
  EXPECT_EQ(Patch(I(Op(IL_OP_MOV), {halfDst, halfIndexed})), I(Op(IL_OP_MOV), {fullDst, fullIndexed}));
  EXPECT_EQ(Patch(I(Op(IL_OP_ADD), {R(kT, 1), R(kT, 2), halfIndexed})),
            I(Op(IL_OP_ADD), {R(kT, 1), R(kT, 2), fullIndexed}));
  EXPECT_EQ(Patch(I(Op(IL_OP_MAD), {R(kT, 1), halfIndexed, R(kT, 2), halfIndexed})),
            I(Op(IL_OP_MAD), {R(kT, 1), fullIndexed, R(kT, 2), fullIndexed}));
  // Mode 1 has no index register: its address word is not a token.
  const Tokens mode1 = {Reg(kHC, 3, kRel1), Reg(kHT, 9)};
  EXPECT_EQ(Patch(I(Op(IL_OP_MOV), {R(kT, 1), mode1})), I(Op(IL_OP_MOV), {R(kT, 1), {Reg(kC, 3, kRel1), Reg(kHT, 9)}}));
  const Tokens dsx = I(Op(IL_OP_DSX), {halfDst, halfIndexed});
  EXPECT_EQ(Patch(dsx), dsx);
}

TEST(DriverPatchPrecision, WhichInstructionsAreRemapped) {
  const uint32_t h = Reg(kHT, 4), f = Reg(kT, 4);
  const struct {
    const char* what;
    Tokens in, out;
  } cases[] = {
      {"DCLV", {Op(IL_OP_DCLV), Reg(IL_REGTYPE_HALF_VERTEX, 1)}, {Op(IL_OP_DCLV), Reg(IL_REGTYPE_VERTEX, 1)}},
      {"DCLPI", {Op(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_HALF_INTERP, 2)}, {Op(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_INTERP, 2)}},
      {"IFC", {Op(IL_OP_IFC), h, h}, {Op(IL_OP_IFC), f, f}},
      {"IF_LOGICALNZ", {Op(IL_OP_IF_LOGICALNZ), h}, {Op(IL_OP_IF_LOGICALNZ), f}},
      {"IFNZ", {Op(IL_OP_IFNZ), h}, {Op(IL_OP_IFNZ), f}},
      {"KILL", {Op(IL_OP_KILL), h}, {Op(IL_OP_KILL), f}},
      {"MEMEXPORT", {Op(IL_OP_MEMEXPORT), Reg(IL_REGTYPE_INDEX, 2), h}, {Op(IL_OP_MEMEXPORT), Reg(IL_REGTYPE_INDEX, 2), f}},
      {"MEMIMPORT", {Op(IL_OP_MEMIMPORT), h, h}, {Op(IL_OP_MEMIMPORT), f, f}},
      {"TEXLD with modifier word", {Op(IL_OP_TEXLD, 0x8000), 0xABC, h, Reg(IL_REGTYPE_HALF_INTERP, 0)},
       {Op(IL_OP_TEXLD, 0x8000), 0xABC, f, Reg(IL_REGTYPE_INTERP, 0)}},
      {"SAMPLE_B", {Op(IL_OP_SAMPLE_B), h, h, Reg(kHC, 1)}, {Op(IL_OP_SAMPLE_B), f, f, Reg(kC, 1)}},
      {"INDEXED_TEMP_ARRAY", {Op(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_HALF_ITEMP, 0, kImm), 16},
       {Op(IL_OP_INDEXED_TEMP_ARRAY), Reg(IL_REGTYPE_ITEMP, 0, kImm), 16}},
      // Copied as they are.
      {"NRM", {Op(IL_OP_NRM), h, h}, {Op(IL_OP_NRM), h, h}},
      {"DSY", {Op(IL_OP_DSY), h, h}, {Op(IL_OP_DSY), h, h}},
      {"LOOP", {Op(IL_OP_LOOP), Reg(kHT, 1)}, {Op(IL_OP_LOOP), Reg(kHT, 1)}},
      {"SWITCH", {Op(IL_OP_SWITCH), h}, {Op(IL_OP_SWITCH), h}},
      {"OUTPUT", {Op(IL_OP_OUTPUT), Reg(IL_REGTYPE_HALF_PCOLOR, 0)}, {Op(IL_OP_OUTPUT), Reg(IL_REGTYPE_HALF_PCOLOR, 0)}},
      {"INPUT", {Op(IL_OP_INPUT), Reg(IL_REGTYPE_HALF_INTERP, 0)}, {Op(IL_OP_INPUT), Reg(IL_REGTYPE_HALF_INTERP, 0)}},
      {"DCLCB", {Op(IL_OP_DCLCB), Reg(IL_REGTYPE_BUFF, 0, kImm), 4}, {Op(IL_OP_DCLCB), Reg(IL_REGTYPE_BUFF, 0, kImm), 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(Patch(c.in), c.out) << c.what;
}

}  // namespace
