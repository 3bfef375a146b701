// One-argument built-ins: the one-instruction forms, integer abs and sign,
// isnan and isinf on the bit pattern, and the transcendental functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;

// The copy keeps the exact pattern, so -0.0f gives 0x80000000 and a NaN keeps its mantissa, both
// of which a comparison of float values would lose.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class TranslatorBuiltinOneArgument : public vxtest::TranslatorNodeTest {
 protected:
  // Runs the code with the uniform's lanes set; answers the result's lanes.
  vxtest::ILEvaluator::Lanes Eval(const Operand& r, const vxtest::ILEvaluator::Lanes& in) {
    // This reads the current fn(), so call it before NewFunction() starts the next case.
    vxtest::ILEvaluator eval;
    const vxtest::ILOperandView u = UniformRegister();
    eval.SetBits(u.type, u.number, in);
    std::string error;
    EXPECT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
    const auto s = Decode();
    // The result's register type is taken from the last statement's destination, so that statement
    // must be the one that writes the result. With no statements the type falls back to kTemp.
    const uint32_t type = s.empty() ? kTemp : s.back().dst.type;
    return eval.GetBits(type, r.symbol->GetILID());
  }
  // Each uniform made through NewUniform() takes the next id, so two of them in one test do not
  // collide.
  int next_ = 1;
  TIntermSymbol* NewUniform(TBasicType basic, int size, TPrecision p = EbpHigh) {
    return Uniform(next_++, "x", Ty(basic, size, p));
  }
};

TEST_F(TranslatorBuiltinOneArgument, OneInstructionForms) {
  // The names do not pair up by spelling: the natural exp maps to IL_OP_EXN, while IL_OP_EXP
  // belongs to exp2. Likewise log is IL_OP_LN and log2 is IL_OP_LOG. Both round and roundEven go
  // to IL_OP_ROUND_NEAR.
  struct Case {
    TOperator op;
    uint32_t il;
  } cases[] = {{EOpFloor, IL_OP_FLR},       {EOpCeil, IL_OP_CLG},       {EOpFract, IL_OP_FRC},
               {EOpTrunc, IL_OP_TRC},       {EOpRound, IL_OP_ROUND_NEAR}, {EOpRoundEven, IL_OP_ROUND_NEAR},
               {EOpAsin, IL_OP_ASIN},       {EOpAcos, IL_OP_ACOS},      {EOpSqrt, IL_OP_SQRT},
               {EOpInverseSqrt, IL_OP_RSQ}, {EOpExp, IL_OP_EXN},        {EOpLog, IL_OP_LN},
               {EOpExp2, IL_OP_EXP},        {EOpLog2, IL_OP_LOG}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op));
    NewFunction();
    Run(Un(k.op, NewUniform(EbtFloat, 1), Ty(EbtFloat)));
    // Comparing the whole list also fails on a stray move or conversion beside the expected
    // instruction.
    EXPECT_EQ(Opcodes(), std::vector<uint32_t>{k.il});
  }
}

// A vec4 sine becomes eight statements, and the order matters here: all four range reductions come
// first, then the four sines.
TEST_F(TranslatorBuiltinOneArgument, TrigonometryIsReducedPerComponent) {
  Run(Un(EOpSin, NewUniform(EbtFloat, 4), Ty(EbtFloat, 4)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_PIREDUCE, IL_OP_PIREDUCE, IL_OP_PIREDUCE, IL_OP_PIREDUCE,
                                              IL_OP_SIN, IL_OP_SIN, IL_OP_SIN, IL_OP_SIN}));
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
  // A value kept in an indexable temporary: one vector instruction each.
  TIntermSymbol* v = Var(50, "v", Ty(EbtFloat, 4));
  // The variable is translated once on its own to obtain its Symbol, because the association must
  // be in place before the cosine is translated.
  Symbol* s = Run(v).symbol;
  s->SetITempAssociation(3, s->GetILID(), s->GetILID(), 1);
  Run(Un(EOpCos, v, Ty(EbtFloat, 4)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_PIREDUCE, IL_OP_COS}));
}

TEST_F(TranslatorBuiltinOneArgument, ZeroModeOnScalarLogarithms) {
  Run(Un(EOpLog, NewUniform(EbtFloat, 2), Ty(EbtFloat, 2)));
  const auto s = Decode();
  // Two components give two scalar statements. Asserting the count first keeps the loop below from
  // passing on an empty list.
  ASSERT_EQ(s.size(), 2u);
  for (const auto& st : s) EXPECT_EQ(st.control & 3u, 3u);
}

// With integer operations off, an int value is held as a float. Float to int then only truncates,
// and int to float is a plain move.
TEST_F(TranslatorBuiltinOneArgument, ConversionsByIntegerSetting) {
  struct Case {
    TOperator op;
    TBasicType from, to;
    bool integer;
    uint32_t il;
    uint32_t formats;  // (destination << 4 | source) for cvt
  } cases[] = {
      {EOpConvFloatToInt, EbtFloat, EbtInt, true, IL_OP_CVT, 0x20},
      {EOpConvFloatToInt, EbtFloat, EbtInt, false, IL_OP_TRC, 0},
      {EOpConvIntToFloat, EbtInt, EbtFloat, true, IL_OP_CVT, 0x02},
      {EOpConvIntToFloat, EbtInt, EbtFloat, false, IL_OP_MOV, 0},
      {EOpConvFloatToUint, EbtFloat, EbtUInt, true, IL_OP_CVT, 0x10},
      {EOpConvUintToFloat, EbtUInt, EbtFloat, true, IL_OP_CVT, 0x01},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op) + (k.integer ? " on" : " off"));
    IntegerOperations(k.integer);
    NewFunction();
    Run(Un(k.op, NewUniform(k.from, 3), Ty(k.to, 3)));
    const auto s = Decode();
    // The operand has three components, so a single statement also shows that the conversion is
    // not split per component.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].opcode, k.il);
    // The formats are compared for cvt only; the 0 in the other rows is a filler. For float to
    // int, 0x20 is destination 2 (i32) and source 0 (f32).
    if (k.il == IL_OP_CVT) {
      EXPECT_EQ(s[0].control & 0xFFu, k.formats);
    }
  }
}

TEST_F(TranslatorBuiltinOneArgument, IntegerAbsAndSign) {
  IntegerOperations(true);
  const Operand a = Run(Un(EOpAbs, NewUniform(EbtInt, 4), Ty(EbtInt, 4)));
  // The absolute value is max(x, -x): for -5 the negation gives 5, and the signed maximum of 5 and
  // -5 is 5.
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_I_NEGATE, IL_OP_I_MAX}));
  // -2147483647 is the most negative input whose negation still fits in 32 signed bits.
  const auto lanes = Eval(a, {static_cast<uint32_t>(-5), 7, 0, static_cast<uint32_t>(-2147483647)});
  EXPECT_EQ(lanes, (vxtest::ILEvaluator::Lanes{5, 7, 0, 2147483647u}));

  NewFunction();
  // The integer sign goes through float: -9 becomes -9.0, SGN gives -1.0, and the second
  // conversion turns that into the integer -1, which is 0xFFFFFFFF in the lane.
  const Operand s = Run(Un(EOpSign, NewUniform(EbtInt, 4), Ty(EbtInt, 4)));
  const auto st = Decode();
  ASSERT_EQ(st.size(), 3u);
  EXPECT_EQ(st[0].opcode, static_cast<uint32_t>(IL_OP_CVT));
  EXPECT_EQ(st[1].opcode, static_cast<uint32_t>(IL_OP_SGN));
  EXPECT_EQ(st[2].opcode, static_cast<uint32_t>(IL_OP_CVT));
  // All three steps write the result's own register number, so no additional temporary number is
  // used.
  for (const auto& x : st) EXPECT_EQ(x.dst.number, s.symbol->GetILID());
  EXPECT_EQ(Eval(s, {static_cast<uint32_t>(-9), 0, 4, 1}),
            (vxtest::ILEvaluator::Lanes{static_cast<uint32_t>(-1), 0, 1, 1}));

  // Floats, or integers without integer operations: one instruction.
  IntegerOperations(false);
  NewFunction();
  Run(Un(EOpAbs, NewUniform(EbtInt, 2), Ty(EbtInt, 2)));
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_ABS});
  NewFunction();
  IntegerOperations(true);
  // The operand's type counts as well as the setting: a float sign needs no conversions even with
  // integer operations on.
  Run(Un(EOpSign, NewUniform(EbtFloat, 2), Ty(EbtFloat, 2)));
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_SGN});
}

TEST_F(TranslatorBuiltinOneArgument, NanAndInfinityOnTheBits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    TPrecision precision;
    // Both tests need every exponent bit set, and the mantissa then tells them apart. 0x7C01 has
    // the full exponent 0x7C00 and mantissa 1, so it is a NaN; 0xFC00 has mantissa 0, so it is an
    // infinity; 0x7BFF lacks an exponent bit and is finite.
    uint32_t exponentMask, mantissaMask;
    vxtest::ILEvaluator::Lanes in;
    // These are flags for each component, not register contents; the loop at the end turns a 1
    // into the truth value of the current setting.
    uint32_t nan[4], inf[4];
  } cases[] = {
      {EbpHigh, 0x7F800000u, 0x7FFFFFu, {Bits(nan), Bits(inf), Bits(-inf), Bits(1.5f)}, {1, 0, 0, 0}, {0, 1, 1, 0}},
      {EbpHigh, 0x7F800000u, 0x7FFFFFu, {Bits(-0.0f), Bits(3.4e38f), 0x00000001u, 0xFFC00001u}, {0, 0, 0, 1},
       {0, 0, 0, 0}},
      // Half patterns: NaN, +inf, -inf, 1.0.
      {EbpMedium, 0x7C00u, 0x3FFu, {0x7E00u, 0x7C00u, 0xFC00u, 0x3C00u}, {1, 0, 0, 0}, {0, 1, 1, 0}},
      // The largest half, a half subnormal, 0 and a signalling NaN.
      {EbpMedium, 0x7C00u, 0x3FFu, {0x7BFFu, 0x0001u, 0u, 0x7C01u}, {0, 0, 0, 1}, {0, 0, 0, 0}},
  };
  for (bool integer : {true, false}) {
    for (const Case& k : cases) {
      for (bool isNan : {true, false}) {
        SCOPED_TRACE(std::string(isNan ? "isnan" : "isinf") + (integer ? " integer" : " float") + " precision " +
                     std::to_string(k.precision));
        IntegerOperations(integer);
        // Literal code accumulates within a function, so the fixed offsets checked below hold only
        // in a fresh one.
        NewFunction();
        const Operand r = Run(Un(isNan ? EOpIsNan : EOpIsInf, NewUniform(EbtFloat, 4, k.precision),
                                 Ty(EbtBool, 4, k.precision)));
        // The masks are integer bits whatever the setting.
        const std::vector<uint32_t>& lit = fn().literalCode;
        // Three literal definitions take six tokens each, with the four values starting at the
        // third token. The first values therefore sit at 2, 8 and 14, and the size check guards
        // those indices.
        ASSERT_GE(lit.size(), 18u);
        EXPECT_EQ(lit[2], k.exponentMask);
        EXPECT_EQ(lit[8], k.mantissaMask);
        EXPECT_EQ(lit[14], 0u);
        const auto out = Eval(r, k.in);
        const uint32_t* want = isNan ? k.nan : k.inf;
        for (int c = 0; c < 4; ++c) {
          // A 16-bit register holds 1.0 as a half.
          const uint32_t truth = integer ? 1u : (k.precision == EbpHigh ? Bits(1.0f) : 0x3C00u);
          EXPECT_EQ(out[static_cast<size_t>(c)], want[c] != 0 ? truth : 0u) << "component " << c;
        }
      }
    }
  }
}

}  // namespace
