// Operand texts: registers, indices, relative addressing, write masks, swizzles
// and modifiers, each shown through a `mov` (or a statement with more operands).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_print_fixture.h"

using namespace ilprint;

namespace {

// Prints one-statement token programs and compares the statement's text and error count with
// literal expectations. Each test is a table of operand encodings; Check wraps a body in a
// program, prints it through the fixture and looks at the line between the version line and `end`.
// Bad fields are expected to leave a marker while the statement around them still prints.
struct OperandCase {
  const char* what;
  std::vector<uint32_t> body;
  const char* line;
  // Not the number of markers: `!!!invalidRegUsage(...)!!!` is expected with a count of 0, the
  // other markers with 1.
  uint32_t errors;
};

void Check(const OperandCase& k, uint32_t version = kVs20) {
  Result r = Print(Program(k.body, version));
  // A failed ASSERT returns from Check alone, so later cases still run, and lines[1] is not read
  // when it may not exist.
  ASSERT_EQ(r.lines.size(), 3u) << k.what;
  EXPECT_EQ(r.lines[1], k.line) << k.what;
  EXPECT_EQ(r.errors, k.errors) << k.what;
}

constexpr uint32_t kMov = 71;

// The modifier word holds two bits per component from x up: 0 skips it, 1 writes it, 2 forces
// zero, 3 forces one. So 0xC5 is 1, 1, 0, 3 and prints `.xy_1`. Bit 8 is saturate and the shift
// starts at bit 9; both print on the opcode, ahead of the operand that carries them.
TEST(ILPrintOperands, DestinationModifiersAndMasks) {
  const OperandCase cases[] = {
      {"all written", {Op(kMov), R(0, kMod), 0x55, R(1)}, "mov r0, r1", 0},
      {"saturate", {Op(kMov), R(0, kMod), 0x155, R(1)}, "mov_sat r0, r1", 0},
      {"shift x2", {Op(kMov), R(0, kMod), 0x255, R(1)}, "mov_x2 r0, r1", 0},
      {"saturate and d8", {Op(kMov), R(0, kMod), 0x155 | (6u << 9), R(1)}, "mov_sat_d8 r0, r1", 0},
      {"shift 7", {Op(kMov), R(0, kMod), 0x55 | (7u << 9), R(1)}, "mov!!!invalidShift!!! r0, r1", 1},
      {"xy and w forced to one", {Op(kMov), R(0, kMod), 0xC5, R(1)}, "mov r0.xy_1, r1", 0},
      {"x forced to zero, z w", {Op(kMov), R(0, kMod), 0x52, R(1)}, "mov r0.0_zw, r1", 0},
  };
  for (const OperandCase& k : cases) Check(k);
}

// Each component takes four bits, three for the select and the top one for negation: in 0x3029 the
// x nibble is 9, so x reads y negated. Four equal letters shrink to one, but the constants 0 and 1
// keep four digits. An invalid select ends the swizzle, and its marker precedes the letters
// gathered so far.
TEST(ILPrintOperands, SourceSwizzlesAndModifiers) {
  const OperandCase cases[] = {
      {"yzxw, negate x, abs", {Op(kMov), R(0), R(1, kMod), 0x103029}, "mov r0, r1.yzxw_neg(x)_abs", 0},
      {"xxxx", {Op(kMov), R(0), R(1, kMod), 0x0000}, "mov r0, r1.x", 0},
      {"wwww", {Op(kMov), R(0), R(1, kMod), 0x3333}, "mov r0, r1.w", 0},
      {"0000", {Op(kMov), R(0), R(1, kMod), 0x4444}, "mov r0, r1.0000", 0},
      {"1111", {Op(kMov), R(0), R(1, kMod), 0x5555}, "mov r0, r1.1111", 0},
      {"identity", {Op(kMov), R(0), R(1, kMod), 0x3210}, "mov r0, r1", 0},
      {"negate y and w", {Op(kMov), R(0), R(1, kMod), 0xB290}, "mov r0, r1_neg(yw)", 0},
      {"all flags in order",
       {Op(kMov), R(0), R(1, kMod), 0x13F3210},
       "mov r0, r1_invert_sign_abs_bias_x2_divcomp(y)_clamp",
       0},
      {"divcomp unknown", {Op(kMov), R(0), R(1, kMod), 0x3210 | (4u << 21)}, "mov r0, r1_divcomp(unknown)", 0},
      {"divcomp invalid", {Op(kMov), R(0), R(1, kMod), 0x3210 | (5u << 21)}, "mov r0, r1_divcomp(!!!invalid!!!)", 1},
      {"first select 6", {Op(kMov), R(0), R(1, kMod), 0x3216}, "mov r0, r1!!!invalidCompSel!!!.", 1},
      {"third select 7", {Op(kMov), R(0), R(1, kMod), 0x3710}, "mov r0, r1!!!invalidCompSel!!!.xy", 1},
  };
  for (const OperandCase& k : cases) Check(k);
}

// An address word or nested operand comes before the immediate. In the address word the low bits
// number the register, bit 16 picks the loop counter and the component starts at bit 17, so (1 <<
// 17) | 2 is `a2.y`. Component 0 prints no letter.
TEST(ILPrintOperands, SourceIndices) {
  const OperandCase cases[] = {
      {"two-dimensional cb", {Op(kMov), R(0), Reg(31, 2, kTwoDim), Reg(31, 5)}, "mov r0, cb[2][5]", 0},
      {"second index with its own modifier",
       {Op(kMov), R(0), Reg(31, 2, kTwoDim | kMod), 0x3210, Reg(31, 5, kMod), 0x0000},
       "mov r0, cb[2][5].x",
       0},
      {"indexed temporary", {Op(kMov), R(0), Reg(30, 2)}, "mov r0, x2[0]", 0},
      {"indexed temporary with immediate", {Op(kMov), R(0), Reg(30, 2, kImm), 7}, "mov r0, x2[7]", 0},
      {"cb without second index", {Op(kMov), R(0), Reg(31, 3)}, "mov r0, cb3[0]", 0},
      {"immediate constant buffer", {Op(kMov), R(0), Reg(35, 0, kImm), 9}, "mov r0, icb[9]", 0},
      {"loop counter", {Op(kMov), R(0), Reg(4, 0, kRel1), 1u << 16}, "mov r0, r[al]", 0},
      {"loop counter plus register", {Op(kMov), R(0), Reg(1, 3, kRel1), 1u << 16}, "mov r0, c[al+3]", 0},
      {"address component y", {Op(kMov), R(0), Reg(1, 5, kRel1), (1u << 17) | 2}, "mov r0, c[a2.y+5]", 0},
      {"address component one", {Op(kMov), R(0), Reg(1, 0, kRel1), 5u << 17}, "mov r0, c[a0.1]", 0},
      {"address component 6", {Op(kMov), R(0), Reg(1, 0, kRel1), 6u << 17}, "mov r0, c[a0!!!invalidCompSel!!!.]", 1},
      {"bracketed, address register", {Op(kMov), R(0), Reg(30, 1, kRel1 | kImm), 2, 4}, "mov r0, x1[a2+4]", 0},
      {"register-relative", {Op(kMov), R(0), Reg(30, 1, kRel2 | kImm), R(2, kMod), 0, 4}, "mov r0, x1[r2.x+4]", 0},
      {"this", {Op(kMov), R(0), Reg(54, 3)}, "mov r0, this[3]", 0},
      {"register type 29", {Op(kMov), R(0), Reg(29, 1)}, "mov r0, !!!invalidRegType!!!1", 1},
      {"register type 100", {Op(kMov), R(0), Reg(100, 1)}, "mov r0, !!!invalidRegType!!!1", 1},
  };
  for (const OperandCase& k : cases) Check(k);
}

// The modifier word precedes the second index, as 0x15 precedes 3. For `o` the register number is
// added to the immediate, 2 + 3 = 5, while for `x` it names the array. The refused
// register-relative form consumes no nested operand, so R(1) is still the source.
TEST(ILPrintOperands, DestinationIndices) {
  const OperandCase cases[] = {
      {"two-index with mask", {Op(kMov), Reg(48, 1, kMod | kTwoDim), 0x15, 3, R(1)}, "mov vicp[1][3].xyz_, r1", 0},
      {"output, register-relative", {Op(kMov), Reg(34, 2, kRel2 | kImm), R(0, kMod), 0, 3, R(1)}, "mov o[r0.x+5], r1", 0},
      {"output, plain", {Op(kMov), Reg(34, 5), R(1)}, "mov o5, r1", 0},
      {"output, address register", {Op(kMov), Reg(34, 5, kRel1), 0, R(1)}, "mov o[a0+0], r1", 0},
      {"indexed temporary", {Op(kMov), Reg(30, 1, kImm), 2, R(1)}, "mov x1[2], r1", 0},
      {"temporary, address register", {Op(kMov), Reg(4, 3, kRel1), 0, R(1)}, "mov r[a0+3], r1", 0},
      {"register-relative on a plain type",
       {Op(kMov), Reg(4, 2, kRel2), R(1)},
       "mov rError! Field relative_address == IL_ADDR_REG_RELATIVE not supported for this reg type., r1",
       1},
      {"type 12 in a vertex shader", {Op(kMov), Reg(12, 0), R(1)}, "mov !!!invalidRegUsage(oVtxOut)!!!0, r1", 0},
      {"type 14 in a vertex shader", {Op(kMov), Reg(14, 0), R(1)}, "mov oPos0, r1", 0},
  };
  for (const OperandCase& k : cases) Check(k);
}

// Names depend on the shader type: 12 is `vPixIn` here but a usage marker in a vertex shader, and
// 14 is `oPos` there but a marker here.
TEST(ILPrintOperands, PixelShaderNames) {
  const OperandCase cases[] = {
      {"type 17", {Op(kMov), R(0), Reg(17, 0)}, "mov r0, vT0", 0},
      {"type 62", {Op(kMov), R(0), Reg(62, 1)}, "mov r0, vhInterp1", 0},
      {"type 11", {Op(kMov), Reg(11, 0), R(1)}, "mov !!!invalidRegUsage(oVtxOut)!!!0, r1", 0},
      {"type 14", {Op(kMov), Reg(14, 0), R(1)}, "mov !!!invalidRegUsage(oPos)!!!0, r1", 0},
      {"type 12", {Op(kMov), R(0), Reg(12, 2)}, "mov r0, vPixIn2", 0},
  };
  for (const OperandCase& k : cases) Check(k, kPs20);
}

}  // namespace
