// Evaluation on known inputs: exact result bits of the opcode classes'
// EvalBool, EvalDot and Eval.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "backend/opcodes/opcode_classes.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;

// Comparing raw bits instead of floats keeps +0 and -0 apart and lets a NaN be compared at all,
// which float equality could not do.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
float AsFloat(uint32_t u) { return std::bit_cast<float>(u); }

// Bit 32 lies above every 32-bit result, so a declined evaluation cannot be confused with a real
// value, not even with 0.
constexpr uint64_t kDeclines = uint64_t{1} << 32;  // EvalBool declined
// Used only as an expected value. Eval never returns it, so the loop over the cases has to
// translate it into a NaN test.
constexpr uint64_t kSomeNaN = uint64_t{1} << 33;   // any NaN (the default NaN's sign varies by machine)
constexpr uint32_t kUnwritten = 0x7FFFFFFEu;       // what the callers preset
// The two infinities are const and not constexpr because F is an ordinary function.
const uint32_t kInf = F(std::numeric_limits<float>::infinity());
const uint32_t kNegInf = F(-std::numeric_limits<float>::infinity());
constexpr uint32_t kNaN = 0x7FC00000u;
// Differs from kNaN in the sign bit alone. The rounding conversions depend on that bit: they give
// 0x80000000 for this one and 0x7FFFFFFF for kNaN.
constexpr uint32_t kNegNaN = 0xFFC00000u;
constexpr uint32_t kPlusZero = 0;
constexpr uint32_t kMinusZero = 0x80000000u;
constexpr uint32_t kPi = 0x40490FDBu;
constexpr uint32_t kHalfPi = 0x3FC90FDBu;
constexpr uint32_t kTrue = 0xFFFFFFFFu;

// Gathers the two helpers that every test below goes through. The compiler and its opcode table
// come from the base fixture.
struct OpcodeEvalTest : OpcodeFixture {
  // Returns the table entry without a null check. Some opcode numbers have no entry, so a caller
  // must pass an opcode that has one.
  OpcodeInfo* Op(O::Op op) { return compiler->opcodeTable[op]; }
  // EvalBool's result bits, or kDeclines when it declined (and left the
  // result as it was).
  uint64_t Eval(O::Op op, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    NumberRep in[4];
    // Operands start at index 1. Slot 0 gets a conspicuous pattern so that an evaluator that read
    // it by mistake would give a visibly wrong result.
    in[0].u = 0xDEADBEEFu;
    in[1].u = a;
    in[2].u = b;
    in[3].u = c;
    NumberRep r;
    // The preset makes a write detectable: after a decline, the check below requires exactly this
    // value to be still there.
    r.u = kUnwritten;
    if (Op(op)->EvalBool(r, in, compiler)) return r.u;
    EXPECT_EQ(r.u, kUnwritten) << op;
    return kDeclines;
  }
};

// One row of the edge-case table. Operands that an opcode does not use are mostly 0, and expected
// has 64 bits so that it can also hold kDeclines or kSomeNaN.
struct Case {
  const char* what;
  O::Op op;
  uint32_t a, b, c;
  uint64_t expected;
};

TEST_F(OpcodeEvalTest, EdgeCasesGiveTheirExactBits) {
  // Some rows pin down asymmetric rules. In IrMulFloat a zero first operand gives +0 whatever the
  // second is, so -0 x 5 is +0, while 3 x -0 stays -0. Shift counts count modulo 32: 1 shifted
  // left by 33 is 1 << 1 = 2. A float select takes b when its test of a against zero holds and c
  // otherwise; a NaN fails each test and yields c. IrF2IntRpi rounds halves upward: -2.5 + 0.5 =
  // -2 and 2.5 + 0.5 = 3.
  const Case cases[] = {
      {"0 x NaN", O::IrMulFloat, kPlusZero, kNaN, 0, kPlusZero},
      {"0 x inf", O::IrMulFloat, kPlusZero, kInf, 0, kPlusZero},
      {"-0 x 5", O::IrMulFloat, kMinusZero, F(5), 0, kPlusZero},
      {"3 x -0 keeps the sign", O::IrMulFloat, F(3), kMinusZero, 0, kMinusZero},
      {"3 x 2", O::IrMulFloat, F(3), F(2), 0, F(6)},
      {"IEEE 0 x inf", O::IrMulIEEE, kPlusZero, kInf, 0, kSomeNaN},
      {"IEEE 3 x -0", O::IrMulIEEE, F(3), kMinusZero, 0, kMinusZero},
      {"scalar IEEE 0 x inf", O::IrMul, kPlusZero, kInf, 0, kSomeNaN},
      {"inf x 0 + 2", O::IrMulAddFloat, kInf, kPlusZero, F(2), F(2)},
      {"2 x 3 + 1", O::IrMulAddFloat, F(2), F(3), F(1), F(7)},
      {"add", O::IrAddFloat, F(1.5f), F(2.25f), 0, F(3.75f)},
      {"scalar add", O::IrAdd, F(-1), F(1), 0, kPlusZero},
      {"max(-0, +0)", O::IrMaxFloat, kMinusZero, kPlusZero, 0, kPlusZero},
      {"max(+0, -0)", O::IrMaxFloat, kPlusZero, kMinusZero, 0, kPlusZero},
      {"min(-0, +0)", O::IrMinFloat, kMinusZero, kPlusZero, 0, kMinusZero},
      {"min(+0, -0)", O::IrMinFloat, kPlusZero, kMinusZero, 0, kMinusZero},
      {"max(NaN, 5)", O::IrMaxFloat, kNaN, F(5), 0, F(5)},
      {"max(5, NaN)", O::IrMaxFloat, F(5), kNaN, 0, F(5)},
      {"min(NaN, 5)", O::IrMinFloat, kNaN, F(5), 0, F(5)},
      {"min(-3, 2)", O::IrMinFloat, F(-3), F(2), 0, F(-3)},
      {"NaN-aware max of two NaNs", O::IrMaxDx10, 0x7FC00001u, 0xFFC00002u, 0, 0xFFC00002u},
      {"NaN-aware min of two NaNs", O::IrMinDx10, 0x7FC00001u, 0xFFC00002u, 0, 0xFFC00002u},
      {"NaN-aware max(5, NaN)", O::IrMaxDx10, F(5), kNaN, 0, F(5)},
      {"NaN-aware min(-0, +0)", O::IrMinDx10, kMinusZero, kPlusZero, 0, kMinusZero},
      {"move keeps NaN bits", O::IrMovFloat, 0xFFC01234u, 0, 0, 0xFFC01234u},
      {"floor(-0.5)", O::IrFloorFloat, F(-0.5f), 0, 0, F(-1)},
      {"fract(-0.25)", O::IrFractFloat, F(-0.25f), 0, 0, F(0.75f)},
      {"trunc(-0.5)", O::IrTruncFloat, F(-0.5f), 0, 0, kMinusZero},
      {"trunc(-1.5)", O::IrTruncFloat, F(-1.5f), 0, 0, F(-1)},
      {"trunc(2.75)", O::IrTruncFloat, F(2.75f), 0, 0, F(2)},
      {"exp of +0", O::IrExp, kPlusZero, 0, 0, F(1)},
      {"log(1)", O::IrLogIEEE, F(1), 0, 0, kPlusZero},
      {"log(0)", O::IrLogIEEE, kPlusZero, 0, 0, kDeclines},
      {"log(-0)", O::IrLogClamp, kMinusZero, 0, 0, kDeclines},
      {"log(-2)", O::IrLogClamp, F(-2), 0, 0, kDeclines},
      {"1 / -0", O::IrRecipIEEE, kMinusZero, 0, 0, kNegInf},
      {"1 / +0", O::IrRecipIEEE, kPlusZero, 0, 0, kDeclines},
      {"1 / 4", O::IrRecipClamp, F(4), 0, 0, F(0.25f)},
      {"1 / -2", O::IrRecipFF, F(-2), 0, 0, F(-0.5f)},
      {"second IrRecipIEEE, 1 / -0", static_cast<O::Op>(450), kMinusZero, 0, 0, kNegInf},
      {"rsq(NaN)", O::IrRecipSqrtIEEE, kNaN, 0, 0, kDeclines},
      {"rsq(1)", O::IrRecipSqrtClamp, F(1), 0, 0, F(1)},
      {"rsq(0)", O::IrRecipSqrtFF, kPlusZero, 0, 0, kDeclines},
      {"rsq(-4)", O::IrRecipSqrtIEEE, F(-4), 0, 0, kDeclines},
      {"rsq(4)", O::IrRecipSqrtIEEE, F(4), 0, 0, F(0.5f)},
      {"sqrt(-4)", O::IrSqrt, F(-4), 0, 0, kDeclines},
      {"sqrt(-0)", O::IrSqrt, kMinusZero, 0, 0, kDeclines},
      {"sqrt(+0)", O::IrSqrt, kPlusZero, 0, 0, kPlusZero},
      {"sqrt(1)", O::IrSqrt, F(1), 0, 0, F(1)},
      {"sqrt(6.25)", O::IrSqrt, F(6.25f), 0, 0, F(2.5f)},
      {"sin(-pi/2)", O::IrSin, kHalfPi | 0x80000000u, 0, 0, F(-1)},
      {"sin(pi/2)", O::IrSin, kHalfPi, 0, 0, F(1)},
      {"sin(-pi)", O::IrSin, kPi | 0x80000000u, 0, 0, kPlusZero},
      {"sin(-0)", O::IrSin, kMinusZero, 0, 0, kMinusZero},
      {"cos(pi)", O::IrCos, kPi, 0, 0, F(-1)},
      {"cos(-pi/2)", O::IrCos, kHalfPi | 0x80000000u, 0, 0, kPlusZero},
      {"cos(-0)", O::IrCos, kMinusZero, 0, 0, F(1)},

      {"rounding -2.5", O::IrF2IntRpi, F(-2.5f), 0, 0, static_cast<uint32_t>(-2)},
      {"rounding 2.5", O::IrF2IntRpi, F(2.5f), 0, 0, 3},
      {"rounding -2.6", O::IrF2IntRpi, F(-2.6f), 0, 0, static_cast<uint32_t>(-3)},
      {"rounding negative NaN", O::IrF2IntRpi, kNegNaN, 0, 0, 0x80000000u},
      {"rounding NaN", O::IrF2IntRpi, kNaN, 0, 0, 0x7FFFFFFFu},
      {"rounding 3e9", O::IrF2IntRpi, F(3e9f), 0, 0, 0x7FFFFFFFu},
      {"floor conversion -0.5", O::IrF2IntFloor, F(-0.5f), 0, 0, kTrue},
      {"floor conversion of negative NaN", O::IrF2IntFloor, kNegNaN, 0, 0, 0x80000000u},
      {"truncation of NaN", O::IrF2Int, kNegNaN, 0, 0, 0},
      {"truncation -2.5", O::IrF2Int, F(-2.5f), 0, 0, static_cast<uint32_t>(-2)},
      {"truncation -inf", O::IrF2Int, kNegInf, 0, 0, 0x80000000u},
      {"unsigned 3e9", O::IrF2UInt, F(3e9f), 0, 0, 0xB2D05E00u},
      {"unsigned -0", O::IrF2UInt, kMinusZero, 0, 0, 0},
      {"unsigned +inf", O::IrF2UInt, kInf, 0, 0, 0xFFFFFFFFu},
      {"unsigned NaN", O::IrF2UInt, kNaN, 0, 0, 0},
      {"to half: 1.0 stays", O::IrFlt32ToFlt16, F(1), 0, 0, F(1)},
      {"to half: 0 declines", O::IrFlt32ToFlt16, kPlusZero, 0, 0, kDeclines},
      {"to half: 65536 declines", O::IrFlt32ToFlt16, F(65536), 0, 0, kDeclines},
      {"to half: 65504 stays", O::IrFlt32ToFlt16, F(65504), 0, 0, F(65504)},
      {"to half: 2^-14 stays", O::IrFlt32ToFlt16, F(std::ldexp(1.0f, -14)), 0, 0, F(std::ldexp(1.0f, -14))},
      {"to half: 2^-15 declines", O::IrFlt32ToFlt16, F(std::ldexp(1.0f, -15)), 0, 0, kDeclines},
      {"to half: 11 mantissa bits decline", O::IrFlt32ToFlt16, F(1.0f + std::ldexp(1.0f, -11)), 0, 0, kDeclines},
      {"to half: infinity declines", O::IrFlt32ToFlt16, kInf, 0, 0, kDeclines},
      {"half to int16: -40000", O::IrFlt16ToInt16, F(-40000), 0, 0, 0x00008000u},
      {"half to int16: -32768", O::IrFlt16ToInt16, F(-32768), 0, 0, 0xFFFF8000u},
      {"half to int16: 40000", O::IrFlt16ToInt16, F(40000), 0, 0, 32767},
      {"float to uint16 has no 16-bit clamp", O::IrFlt32ToUint16, F(70000), 0, 0, 70000},
      {"int32 to int16 declines", O::IrInt32ToInt16, 5, 0, 0, kDeclines},
      {"uint32 to half has no evaluation", O::IrUint32ToFlt16, 5, 0, 0, kDeclines},
      {"int16 to half has no evaluation", O::IrInt16ToFlt16, 5, 0, 0, kDeclines},

      {"most negative / -1", O::IrDivSInt, 0x80000000u, kTrue, 0, 0x80000000u},
      {"signed / 0", O::IrDivSInt, 7, 0, 0, 0xFFFFFFFFu},
      {"-7 / 2 toward zero", O::IrDivSInt, static_cast<uint32_t>(-7), 2, 0, static_cast<uint32_t>(-3)},
      {"unsigned / 0", O::IrDivUInt, 7, 0, 0, 0xFFFFFFFFu},
      {"unsigned % 0", O::IrModUInt, 7, 0, 0, 0xFFFFFFFFu},
      {"pre-numbering / 0", O::IrUDivPreVn, 7, 0, 123, 0xFFFFFFFFu},
      {"pre-numbering % 0", O::IrUModPreVn, 7, 0, 123, 0xFFFFFFFFu},
      {"shift left by 33", O::IrLshlInt, 1, 33, 0, 2},
      {"logical right by 33", O::IrLshrInt, 0x80000000u, 33, 0, 0x40000000u},
      {"arithmetic right by 33", O::IrAshrInt, 0x80000000u, 33, 0, 0xC0000000u},
      {"unsigned right by 33", O::IrShrUInt, 0x80000000u, 33, 0, 0x40000000u},

      {"select on -0", O::IrCndEFloat, kMinusZero, F(1), F(2), F(1)},
      {"select on NaN (equal)", O::IrCndEFloat, kNaN, F(1), F(2), F(2)},
      {"select on NaN (greater)", O::IrCndGTFloat, kNaN, F(1), F(2), F(2)},
      {"select on NaN (greater or equal)", O::IrCndGEFloat, kNaN, F(1), F(2), F(2)},
      {"select on -0 (greater or equal)", O::IrCndGEFloat, kMinusZero, 0xFFC01234u, F(2), 0xFFC01234u},
      {"integer select on -1", O::IrCndGEInt, kTrue, 1, 2, 2},
      {"integer select on 0", O::IrCndGTInt, 0, 1, 2, 2},

      {"+0 = -0 as floats", O::IrSetEFloat, kPlusZero, kMinusZero, 0, F(1)},
      {"NaN != NaN", O::IrSetNEFloat, kNaN, kNaN, 0, F(1)},
      {"NaN >= 1 is false", O::IrSetGEFloat, kNaN, F(1), 0, 0},
      {"2 > 1 as floats", O::IrSetGTFloat, F(2), F(1), 0, F(1)},
      {"+0 = -0 with an integer result", O::IrSetE_Dx10, kPlusZero, kMinusZero, 0, kTrue},
      {"NaN != 1 with an integer result", O::IrSetNE_Dx10, kNaN, F(1), 0, kTrue},
      {"NaN > 1 with an integer result", O::IrSetGTDx10, kNaN, F(1), 0, 0},
      {"0x80000000 > 1 unsigned", O::IrSetGTUint, 0x80000000u, 1, 0, kTrue},
      {"0x80000000 > 1 signed", O::IrSetGTInt, 0x80000000u, 1, 0, 0},
      {"-1 >= -1 unsigned", O::IrSetGEUint, kTrue, kTrue, 0, kTrue},
      {"+0 = -0 as integers", O::IrSetEInt, kPlusZero, kMinusZero, 0, 0},
      {"+0 != -0 as integers", O::IrSetNEInt, kPlusZero, kMinusZero, 0, kTrue},
      // The generic sets have no second operand and do not evaluate.
      {"generic equal", O::IrSetE, 1, 1, 0, kDeclines},
      {"generic greater", O::IrSetGT, 2, 1, 0, kDeclines},
      {"generic greater or equal", O::IrSetGE, 1, 1, 0, kDeclines},
      {"generic not equal", O::IrSetNE, 1, 2, 0, kDeclines},
  };
  for (const Case& c : cases) {
    uint64_t got = Eval(c.op, c.a, c.b, c.c);
    // A NaN result has no fixed bits, so only its class is tested. The range test comes first: a
    // declined evaluation fails there, before the cast to 32 bits would cut the marker down to 0.
    if (c.expected == kSomeNaN) {
      EXPECT_TRUE(got < kDeclines && std::isnan(AsFloat(static_cast<uint32_t>(got)))) << c.what << ": 0x"
                                                                                         << std::hex << got;
    } else {
      // The comparison is 64 bits wide, so an unexpected decline shows up as 0x100000000 and not
      // as a zero result.
      EXPECT_EQ(got, c.expected) << c.what << ": 0x" << std::hex << got << " instead of 0x" << c.expected;
    }
  }
}

TEST_F(OpcodeEvalTest, SineAndCosineTestTheTargetsArgument) {
  // The target doubles the argument: pi/4 becomes exactly pi/2.
  Test()->argumentScale = 2.0f;
  // These are kPi's mantissa bits with the exponent lowered by two. Doubling raises the exponent
  // by one and gives exactly kHalfPi, 0x3FC90FDB, with no rounding.
  uint32_t quarterPi = 0x3F490FDBu;
  EXPECT_EQ(Eval(O::IrSin, quarterPi | 0x80000000u), F(-1));
  // An exact +0 shows that the scaled argument was recognized as pi/2. A computed cosine of that
  // float would be about -4.4e-8, since the float lies slightly above the true pi/2.
  EXPECT_EQ(Eval(O::IrCos, quarterPi), kPlusZero);
}

// Every set encodes an outcome in its own format; value numbering builds the
// constant of a compare with a known outcome from it.
TEST_F(OpcodeEvalTest, EvalEncodesTheOutcomeInTheResultFormat) {
  // The generic sets belong here too: they decline in EvalBool but still encode a known outcome,
  // as float 1 or 0.
  const O::Op floatOne[] = {O::IrSetEFloat, O::IrSetGTFloat, O::IrSetGEFloat, O::IrSetNEFloat,
                            O::IrSetE,      O::IrSetGT,      O::IrSetGE,      O::IrSetNE};
  const O::Op allOnes[] = {O::IrSetE_Dx10, O::IrSetGTDx10, O::IrSetGE_Dx10, O::IrSetNE_Dx10, O::IrSetEInt,
                           O::IrSetGTInt,  O::IrSetGEInt,  O::IrSetGTUint,  O::IrSetGEUint,  O::IrSetNEInt};
  // Calls the opcode's own Eval, which takes an outcome and no operands, unlike the fixture's
  // helper of the same name. The preset shows whether anything was written.
  auto encode = [&](O::Op op, bool outcome) {
    NumberRep r;
    r.u = kUnwritten;
    Op(op)->Eval(r, outcome);
    return r.u;
  };
  for (O::Op op : floatOne) {
    EXPECT_EQ(encode(op, true), F(1)) << op;
    // False is 0 in both formats, so only the true outcome tells them apart. The two Returns
    // queries must agree with the encoding, and exactly one of them holds for each set.
    EXPECT_EQ(encode(op, false), 0u) << op;
    EXPECT_TRUE(Op(op)->ReturnsZeroOrFloatOne()) << op;
    EXPECT_FALSE(Op(op)->ReturnsIntMinOneOrZero()) << op;
  }
  for (O::Op op : allOnes) {
    EXPECT_EQ(encode(op, true), kTrue) << op;
    EXPECT_EQ(encode(op, false), 0u) << op;
    EXPECT_TRUE(Op(op)->ReturnsIntMinOneOrZero()) << op;
    EXPECT_FALSE(Op(op)->ReturnsZeroOrFloatOne()) << op;
  }
  // The base writes nothing.
  EXPECT_EQ(encode(O::IrCmp2, true), kUnwritten);
  EXPECT_EQ(encode(O::IrKillEFloat, true), kUnwritten);
}

// The constant answers of every class: the result kinds, the rounding mode and
// the extra coordinate channels a fetch reads.
TEST_F(OpcodeEvalTest, ResultKindsRoundingAndFetchMasks) {
  // The lists hold opcode numbers, that is, indices into opcodeTable. The loop below checks both
  // directions: a listed opcode must give the special answer and an unlisted one must not.
  const std::vector<int> intMinusOneOrZero = {186, 187, 188, 189, 205, 206, 207, 208, 209, 210};
  const std::vector<int> zeroOrFloatOne = {38, 39, 40, 41, 89, 90, 91, 92};
  const std::vector<int> roundsToNearest = {42, 97};
  // One bit per channel, x in bit 0 up to w in bit 3: 0x8 is w, 0xC is z and w, 0xB is x, y and w.
  // No opcode stands in two lists, so the order of the entries does not matter.
  const struct {
    unsigned mask;
    std::vector<int> ops;
  } fetchMasks[] = {
      {0x8, {105, 107, 275, 276, 277, 278, 280, 283, 298, 299, 301, 302, 304, 309, 310, 313, 314, 316, 317, 319, 323, 324}},
      {0xB, {114, 115, 169, 297, 312}},
      {0xC, {282, 284, 303, 305, 318, 320, 333}},
  };
  auto in = [](const std::vector<int>& v, int op) { return std::find(v.begin(), v.end(), op) != v.end(); };
  // Walks the whole table and not just the listed numbers, so a new opcode class with a special
  // answer fails here until its number is added to the matching list.
  for (int op = 0; op < O::kNumOps; ++op) {
    OpcodeInfo* o = compiler->opcodeTable[op];
    // Numbers without a class have no object to ask.
    if (o == nullptr) continue;
    unsigned mask = 0;
    for (const auto& m : fetchMasks)
      if (in(m.ops, op)) mask = m.mask;
    EXPECT_EQ(o->ReturnsIntMinOneOrZero(), in(intMinusOneOrZero, op)) << op;
    EXPECT_EQ(o->ReturnsZeroOrFloatOne(), in(zeroOrFloatOne, op)) << op;
    EXPECT_EQ(o->InternalRoundingMode(), in(roundsToNearest, op) ? 1 : 0) << op;
    EXPECT_EQ(o->ReadArgsForFetch(), mask) << op;
  }
  // Among them: the plain fetch reads no extra channel, the compare-and-bias
  // sample z and w; kills, predicate sets and the compares are no sets.
  EXPECT_EQ(Op(O::IrFetchTextureMap)->ReadArgsForFetch(), 0u);
  EXPECT_EQ(Op(O::IrSampleCB)->ReadArgsForFetch(), 0xCu);
  // The loop above knows these opcodes only by number. Here they are named, which also ties the
  // expectation to the enumerators.
  for (O::Op op : {O::IrKillEFloat, O::IrKillGEUint, O::IrKillNE, O::IrPredSetE, O::IrPredSetGTInt, O::IrCmp1D, O::IrCmp2}) {
    EXPECT_FALSE(Op(op)->ReturnsIntMinOneOrZero()) << op;
    EXPECT_FALSE(Op(op)->ReturnsZeroOrFloatOne()) << op;
  }
}

TEST_F(OpcodeEvalTest, DotProductsAddInTheirOrder) {
  // Each vector must have four elements, because the copy loop reads all four channels. Here the
  // array index is the channel, x to w, and not the operand number as in EvalBool.
  auto dot = [&](O::Op op, std::vector<float> a, std::vector<float> b, std::vector<float> c) {
    NumberRep va[4], vb[4], vc[4];
    for (int k = 0; k < 4; ++k) {
      va[k].f = a[k];
      vb[k].f = b[k];
      vc[k].f = c[k];
    }
    NumberRep r;
    // EvalDot's effect is judged by r alone: if the preset survives, nothing was evaluated.
    r.u = kUnwritten;
    Op(op)->EvalDot(r, va, vb, vc, compiler);
    return r.u;
  };
  // Multiplying by one leaves each product equal to its channel of a, so the results depend only
  // on the order of the additions.
  const std::vector<float> ones = {1, 1, 1, 1};
  const std::vector<float> none = {0, 0, 0, 0};
  // Near 1e20 neighboring floats are far more than 1 apart, so 1 + big is big again. In the first
  // check (1 + big) - big is 0, while adding x and z first would leave 1. The 7 in w must not show
  // up. For IrDot4, (1 + big) + (-big + 1) is 0, where a running sum would end at 1.
  const float big = 1e20f;
  // (y + x) + z: the z product comes last.
  EXPECT_EQ(dot(O::IrDot3, {big, 1, -big, 7}, ones, none), kPlusZero);
  // The zero rule: 0 times infinity adds +0.
  EXPECT_EQ(dot(O::IrDot3, {0, 2, 3, 0}, {std::numeric_limits<float>::infinity(), 1, 1, 0}, none), F(5));
  // (y + x) + (z + w), not a running sum.
  EXPECT_EQ(dot(O::IrDot4, {big, 1, -big, 1}, ones, none), kPlusZero);
  // (c.z + x) + y.
  EXPECT_EQ(dot(O::IrDot2Add, {big, 1, 0, 0}, ones, {0, 0, -big, 0}), F(1));
  // Fused: (1 + 2^-12)^2 - (1 + 2^-11) is 2^-24, which a rounded product loses.
  const float e = 1.0f + std::ldexp(1.0f, -12);
  // Put in x with a factor of 1, so that its product is exact. The square of e is 1 + 2^-11 +
  // 2^-24. Floats just above 1 are 2^-23 apart, so a separately rounded product falls back to 1 +
  // 2^-11 and the sum would be 0 instead of 2^-24.
  const float p = -(1.0f + std::ldexp(1.0f, -11));
  EXPECT_EQ(dot(O::IrDot4IEEE, {p, e, 0, 0}, {1, e, 0, 0}, none), F(std::ldexp(1.0f, -24)));
  // fma(y) + c.z: 2^-24 + 2^-23, exact.
  EXPECT_EQ(dot(O::IrDot2AddIEEE, {p, e, 0, 0}, {1, e, 0, 0}, {0, 0, std::ldexp(1.0f, -23), 0}),
            F(3.0f * std::ldexp(1.0f, -24)));
  // No dot-product evaluation of its own: nothing is written.
  EXPECT_EQ(dot(O::IrDot3IEEE, ones, ones, ones), kUnwritten);
  // With all operands 1, any evaluation would give a small number, never the preset pattern.
  EXPECT_EQ(dot(O::IrDot4_8S, ones, ones, ones), kUnwritten);
}

// ---- the integer and conversion evaluators against reference arithmetic over
// a generated range

std::vector<uint32_t> IntegerInputs() {
  // Fixed values for the edges: counts around 32 for the shifts, both sides of the 16-bit sign and
  // width limits, and 0x80000000 with 0xFFFFFFFF for the division that overflows.
  std::vector<uint32_t> v = {0, 1, 2, 3, 7, 8, 31, 32, 33, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu,
                             0xFFFFFFFEu, 0x00008000u, 0x0000FFFFu, 0x00010000u, 0xFFFF7FFFu, 0x12345678u};
  // The fixed seed makes each run test the same values, so a failure can be repeated. The unsigned
  // arithmetic wraps modulo 2^32 by definition.
  uint32_t s = 0x2545F491u;
  for (int k = 0; k < 40; ++k) {
    s = s * 1664525u + 1013904223u;
    v.push_back(s);
    // Full 32-bit values are nearly all large. Shifting by 0 to 28 adds smaller magnitudes, and
    // the modulo keeps the shift below the word width.
    v.push_back(s >> (k % 29));
  }
  return v;
}

std::vector<uint32_t> FloatInputs() {
  // Many values are the last float on one side of a limit and the first on the other: 2147483520
  // and 2147483648 around 2^31, 4294967040 and 4294967296 around 2^32, 32767.998046875 and 32768
  // for 16 bits. 0.49999997 and 8388609 are there because adding 0.5 to them in single precision
  // rounds.
  std::vector<float> f = {0.0f,      -0.0f,       0.5f,          -0.5f,         1.5f,         -1.5f,
                          2.5f,      -2.5f,       0.49999997f,   -0.49999997f,  8388609.0f,   -8388609.0f,
                          65535.5f,  65536.0f,    -65536.0f,     32767.5f,      32767.998046875f, 32768.0f,
                          -32768.0f, -32768.5f,   -32769.0f,     -40000.0f,     2147483520.0f, 2147483648.0f,
                          -2147483520.0f, -2147483648.0f, 4294967040.0f, 4294967296.0f, 1e-40f, -1e-40f,
                          3e9f,      -3e9f};
  std::vector<uint32_t> v;
  for (float x : f) v.push_back(F(x));
  // Given as bit patterns: infinities, NaNs of either sign, a NaN with the quiet bit clear, and
  // the smallest subnormal.
  for (uint32_t u : {kInf, kNegInf, kNaN, kNegNaN, 0x7F800001u, 0x00000001u}) v.push_back(u);
  uint32_t s = 0x9E3779B9u;
  for (int k = 0; k < 300; ++k) {
    s = s * 1664525u + 1013904223u;
    v.push_back(s);  // any bit pattern
    // and values of moderate size, around the conversions' limits
    float scale = std::ldexp(1.0f, static_cast<int>(s % 36) - 4);
    // s >> 8 has 24 bits, which a float holds exactly. Dividing by 2^24 and subtracting 0.5 gives
    // [-0.5, 0.5), and the scale runs from 2^-4 to 2^31, so the magnitudes reach at most 2^30.
    v.push_back(F((static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * scale));
  }
  return v;
}

using IntRef = uint32_t (*)(uint32_t, uint32_t, uint32_t);
using FloatRef = uint64_t (*)(float);

// Reinterprets the bits as two's complement: 0xFFFFFFFF becomes -1.
int32_t S(uint32_t u) { return static_cast<int32_t>(u); }

// A saturating truncation toward zero into [lo, hi], NaN giving 0.
uint32_t Saturate(float a, double lo, double hi) {
  // Must come first: a NaN passes both clamps below, since its comparisons are false, and casting
  // it to an integer is undefined.
  if (std::isnan(a)) return 0;
  // A double holds every 32-bit integer exactly. In single precision the limit 4294967295 would
  // itself round to 4294967296.
  double t = std::trunc(static_cast<double>(a));
  if (t <= lo) t = lo;
  if (t >= hi) t = hi;
  // A negative value goes through int64_t, because converting a negative double straight to an
  // unsigned type is undefined. -2.5 truncates to -2 and ends as 0xFFFFFFFE.
  return lo < 0 ? static_cast<uint32_t>(static_cast<int64_t>(t)) : static_cast<uint32_t>(static_cast<uint64_t>(t));
}

// Rounding conversions: NaN keeps its sign, then the two clamps, then the rule.
uint32_t RoundingClamp(float a, double rounded) {
  // The sign has to be read from the bit, as no comparison with a NaN holds.
  if (std::isnan(a)) return std::signbit(a) ? 0x80000000u : 0x7FFFFFFFu;
  // The clamps test the input and not the rounded value. The largest float below 2^31 is
  // 2147483520, already an integer, so whatever gets past both tests fits into 32 signed bits.
  if (a >= 2147483648.0f) return 0x7FFFFFFFu;
  if (a <= -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int64_t>(rounded));
}

// A value a 16-bit float holds exactly as a normal number.
bool ExactNormalHalf(float a) {
  // Zero is excluded although a half can represent it: IrFlt32ToFlt16 declines on it, as it does
  // on infinities and NaNs.
  if (!std::isfinite(a) || a == 0.0f) return false;
  int e;
  std::frexp(std::fabs(a), &e);  // |a| = m * 2^e, m in [0.5, 1)
  // Since m is below 1, the usual exponent is e - 1. 65504 has 15 and passes, 65536 has 16 and
  // fails; 2^-14 passes and 2^-15 fails.
  if (e - 1 < -14 || e - 1 > 15) return false;
  // Brings the value into [1024, 2048), where an 11-bit significand is a whole number. 65504
  // becomes 2047 and is exact; 1 + 2^-11 becomes 1024.5 and is not.
  double scaled = std::ldexp(static_cast<double>(std::fabs(a)), 11 - e);  // 11 significant bits
  return scaled == std::floor(scaled);
}

TEST_F(OpcodeEvalTest, IntegerEvaluationMatchesReferenceArithmetic) {
  // The references mostly reach the result by another route than a plain 32-bit operation: 64-bit
  // sums and products that are masked afterwards, divisions by powers of two in place of right
  // shifts, and int-to-float conversions by way of an exact double.
  const struct {
    O::Op op;
    IntRef ref;
  } ops[] = {
      {O::IrAddInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} + b) & 0xFFFFFFFFu); }},
      {O::IrSubInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} + (~uint64_t{b} + 1)) & 0xFFFFFFFFu); }},
      {O::IrMaxInt, [](uint32_t a, uint32_t b, uint32_t) { return S(a) > S(b) ? a : b; }},
      {O::IrMinInt, [](uint32_t a, uint32_t b, uint32_t) { return S(a) < S(b) ? a : b; }},
      {O::IrMaxUInt, [](uint32_t a, uint32_t b, uint32_t) { return a > b ? a : b; }},
      {O::IrMinUInt, [](uint32_t a, uint32_t b, uint32_t) { return a < b ? a : b; }},
      {O::IrAshrInt, [](uint32_t a, uint32_t b, uint32_t) {
         // Division truncates toward zero but an arithmetic shift rounds down, so a negative value
         // with a remainder needs one less. For -3 shifted by 1: -3 / 2 is -1 with a remainder,
         // giving -2.
         return static_cast<uint32_t>(static_cast<int64_t>(S(a)) / (int64_t{1} << (b % 32)) -
                                      (S(a) < 0 && static_cast<int64_t>(S(a)) % (int64_t{1} << (b % 32)) != 0 ? 1 : 0));
       }},
      {O::IrLshrInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>(uint64_t{a} / (uint64_t{1} << (b % 32))); }},
      {O::IrShrUInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>(uint64_t{a} / (uint64_t{1} << (b % 32))); }},
      {O::IrLshlInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} * (uint64_t{1} << (b % 32))) & 0xFFFFFFFFu); }},
      {O::IrMulLowInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} * b) & 0xFFFFFFFFu); }},
      {O::IrMulLowUInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} * b) & 0xFFFFFFFFu); }},
      {O::IrMulHiInt, [](uint32_t a, uint32_t b, uint32_t) {
         // The unsigned high word, corrected for each negative factor.
         uint64_t hi = (uint64_t{a} * b) >> 32;
         // Read as unsigned, a negative a is 2^32 too large, which adds b to the high word. For -1
         // times 2 the unsigned high word is 1, and 1 - 2 gives 0xFFFFFFFF, the high word of -2. A
         // wrap below zero is removed by the mask.
         if (S(a) < 0) hi -= b;
         if (S(b) < 0) hi -= a;
         return static_cast<uint32_t>(hi & 0xFFFFFFFFu);
       }},
      {O::IrMulHiUInt, [](uint32_t a, uint32_t b, uint32_t) { return static_cast<uint32_t>((uint64_t{a} * b) >> 32); }},
      {O::IrMadUInt, [](uint32_t a, uint32_t b, uint32_t c) { return static_cast<uint32_t>((uint64_t{a} * b + c) & 0xFFFFFFFFu); }},
      {O::IrMadInt, [](uint32_t a, uint32_t b, uint32_t c) { return static_cast<uint32_t>((uint64_t{a} * b + c) & 0xFFFFFFFFu); }},
      {O::IrAndInt, [](uint32_t a, uint32_t b, uint32_t) { return a & b; }},
      {O::IrOrInt, [](uint32_t a, uint32_t b, uint32_t) { return a | b; }},
      {O::IrXorInt, [](uint32_t a, uint32_t b, uint32_t) { return a ^ b; }},
      {O::IrNotInt, [](uint32_t a, uint32_t, uint32_t) { return 0xFFFFFFFFu - a; }},
      {O::IrDivUInt, [](uint32_t a, uint32_t b, uint32_t) { return b == 0 ? 0xFFFFFFFFu : a / b; }},
      {O::IrUDivPreVn, [](uint32_t a, uint32_t b, uint32_t) { return b == 0 ? 0xFFFFFFFFu : a / b; }},
      {O::IrModUInt, [](uint32_t a, uint32_t b, uint32_t) { return b == 0 ? 0xFFFFFFFFu : a - (a / b) * b; }},
      {O::IrUModPreVn, [](uint32_t a, uint32_t b, uint32_t) { return b == 0 ? 0xFFFFFFFFu : a - (a / b) * b; }},
      {O::IrDivSInt, [](uint32_t a, uint32_t b, uint32_t) {
         if (b == 0) return 0xFFFFFFFFu;
         // The quotient 2^31 does not fit into int32_t, so the division below would be undefined
         // for this pair. It has to be caught before, just like the zero divisor.
         if (a == 0x80000000u && b == 0xFFFFFFFFu) return 0x80000000u;
         return static_cast<uint32_t>(S(a) / S(b));
       }},
      {O::IrUint16ToInt32, [](uint32_t a, uint32_t, uint32_t) { return a; }},
      {O::IrInt16ToInt32, [](uint32_t a, uint32_t, uint32_t) { return (a & 0x8000u) ? (a | 0xFFFF0000u) : (a & 0xFFFFu); }},
      {O::IrInt2F, [](uint32_t a, uint32_t, uint32_t) { return F(static_cast<float>(static_cast<double>(S(a)))); }},
      {O::IrUInt2F, [](uint32_t a, uint32_t, uint32_t) { return F(static_cast<float>(static_cast<double>(a))); }},
      {O::IrUint16ToFlt32, [](uint32_t a, uint32_t, uint32_t) { return F(static_cast<float>(static_cast<double>(a))); }},
      {O::IrInt16ToFlt32, [](uint32_t a, uint32_t, uint32_t) {
         // Only the low 16 bits count and are sign-extended: 0xFFFF gives 65535 - 65536 = -1. The
         // unsigned 16-bit conversions above take all 32 bits instead.
         int v = static_cast<int>(a & 0xFFFFu);
         return F(static_cast<float>(v >= 0x8000 ? v - 0x10000 : v));
       }},
  };
  const std::vector<uint32_t> in = IntegerInputs();
  for (const auto& o : ops) {
    int mismatches = 0;
    for (uint32_t a : in) {
      // Every ordered pair is tried, also for opcodes with one operand. Their result must then
      // stay the same while the unused operands change.
      for (uint32_t b : in) {
        // Derives a varying third operand from the other two, which spares a third nested loop.
        uint32_t c = a ^ (b << 3);
        uint64_t want = o.ref(a, b, c);
        uint64_t got = Eval(o.op, a, b, c);
        // The count goes on after the third mismatch but the messages stop, so a broken opcode
        // does not flood the log. A decline counts as a mismatch, because no reference here
        // returns kDeclines.
        if (got != want && ++mismatches <= 3) {
          ADD_FAILURE() << "opcode " << o.op << " of 0x" << std::hex << a << ", 0x" << b << ", 0x" << c << ": 0x"
                        << got << " instead of 0x" << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "opcode " << o.op;
  }
}

TEST_F(OpcodeEvalTest, ConversionsMatchReferenceArithmetic) {
  // IrF2IntRpi's reference adds 0.5 in single precision on purpose. For 0.49999997 the sum rounds
  // to 1.0 and the result is 1, where a sum in double precision would give 0. IrFlt32ToUint16 and
  // IrFlt32ToInt16 saturate at the 32-bit signed limits, not at 16 bits.
  const struct {
    O::Op op;
    FloatRef ref;
  } ops[] = {
      {O::IrF2Int, [](float a) -> uint64_t { return Saturate(a, -2147483648.0, 2147483647.0); }},
      {O::IrFlt16ToInt32, [](float a) -> uint64_t { return Saturate(a, -2147483648.0, 2147483647.0); }},
      {O::IrFlt32ToUint16, [](float a) -> uint64_t { return Saturate(a, -2147483648.0, 2147483647.0); }},
      {O::IrFlt32ToInt16, [](float a) -> uint64_t { return Saturate(a, -2147483648.0, 2147483647.0); }},
      {O::IrF2UInt, [](float a) -> uint64_t { return std::signbit(a) ? 0u : Saturate(a, 0.0, 4294967295.0); }},
      {O::IrFlt16ToUint32, [](float a) -> uint64_t { return Saturate(a, 0.0, 4294967295.0); }},
      {O::IrFlt16ToUint16, [](float a) -> uint64_t { return std::signbit(a) ? 0u : Saturate(a, 0.0, 65535.0); }},
      {O::IrF2IntFloor, [](float a) -> uint64_t { return RoundingClamp(a, std::floor(static_cast<double>(a))); }},
      // floor of the single-precision sum a + 0.5
      {O::IrF2IntRpi, [](float a) -> uint64_t { return RoundingClamp(a, std::floor(static_cast<double>(a + 0.5f))); }},
      {O::IrFlt16ToInt16, [](float a) -> uint64_t {
         if (std::isnan(a)) return 0;
         if (a >= 32767.998046875f) return 32767;
         // The low clamp is not sign-extended: -40000 gives 0x00008000. Values between -32769 and
         // -32768 skip it and truncate to -32768, which is 0xFFFF8000.
         if (a <= -32769.0f) return 0x8000u;
         return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(static_cast<double>(a))));
       }},
      {O::IrFlt32ToFlt16, [](float a) -> uint64_t { return ExactNormalHalf(a) ? uint64_t{F(a)} : kDeclines; }},
      {O::IrFlt16ToFlt32, [](float a) -> uint64_t { return F(a); }},
  };
  for (const auto& o : ops) {
    int mismatches = 0;
    for (uint32_t a : FloatInputs()) {
      // The reference gets the float and Eval the same value as bits. Both sides are 64 bits wide,
      // so an expected decline from IrFlt32ToFlt16 compares like any other result.
      uint64_t want = o.ref(AsFloat(a));
      uint64_t got = Eval(o.op, a);
      if (got != want && ++mismatches <= 3) {
        ADD_FAILURE() << "opcode " << o.op << " of 0x" << std::hex << a << " (" << AsFloat(a) << "): 0x" << got
                      << " instead of 0x" << want;
      }
    }
    EXPECT_EQ(mismatches, 0) << "opcode " << o.op;
  }
}

}  // namespace
