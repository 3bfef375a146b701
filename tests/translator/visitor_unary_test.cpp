// The unary visitor: modifiers for negation and not, the boolean select,
// conversions, radians, the bit reinterpretations, length, the derivatives
// and any/all, on hand-made nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
// Uniforms are read as float constants numbered from 0x8000, so this type with 0x8000 means the
// first uniform of the current function throughout the tests.
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

class TranslatorVisitorUnary : public vxtest::TranslatorNodeTest {};

// Without integer operations a minus emits no code: it flips the kNegate bit in the Operand's
// swizzle, and the instruction that later reads the Operand applies it. Flipping means that a
// second minus cancels the first, where merely setting the bit would leave -(-x) negative.
TEST_F(TranslatorVisitorUnary, NegationIsAFlagUnlessIntegersAreOn) {
  const TType f = Ty(EbtFloat);
  TIntermSymbol* x = Var(1, "x", f);
  Operand once = Run(Un(EOpNegative, x, f));
  EXPECT_NE(once.swizzle & operand_bits::kNegate, 0u);
  EXPECT_TRUE(fn().code.empty());
  Operand twice = Run(Un(EOpNegative, Un(EOpNegative, x, f), f));
  EXPECT_EQ(twice.swizzle & operand_bits::kNegate, 0u);
  EXPECT_TRUE(fn().code.empty());

  // Make starts over with integer operations on. Local numbering begins again, so i is 8192 and
  // the result of the inegate takes the next register, 8193.
  Make(EShLangVertex, 300, true);
  const TType i = Ty(EbtInt);
  Operand r = Run(Un(EOpNegative, Var(2, "i", i), i));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_I_NEGATE)
                                      .Dst(Pinned(kTemp, 8193), "x___")
                                      .Src(Pinned(kTemp, 8192), "xxxx")}));
  EXPECT_EQ(r.symbol->GetILID(), 8193u);
}

// The same split as for negation: a kInvert flag with no code when bools are held as floats, and
// real instructions when they are held as integers.
TEST_F(TranslatorVisitorUnary, LogicalNot) {
  const TType b = Ty(EbtBool);
  Operand r = Run(Un(EOpLogicalNot, Var(1, "b", b), b));
  EXPECT_NE(r.swizzle & operand_bits::kInvert, 0u);
  EXPECT_TRUE(fn().code.empty());

  Make(EShLangVertex, 300, true);
  Run(Un(EOpLogicalNot, Var(1, "b", b), b));
  // inot is refused by the reader's table: read the tokens. ine takes seven
  // (opcode, destination and two sources with their modifiers), inot five.
  const std::vector<uint32_t>& code = fn().code;
  // The ine fills tokens 0 to 6 and the inot 7 to 11: opcode at 7, destination and its modifier at
  // 8 and 9, source and its swizzle at 10 and 11. The checks below index by this layout, so the
  // size must hold first.
  ASSERT_EQ(code.size(), 12u);
  EXPECT_EQ(code[0] & 0xFFFFu, static_cast<uint32_t>(IL_OP_I_NE));
  EXPECT_EQ(code[7] & 0xFFFFu, static_cast<uint32_t>(IL_OP_I_NOT));
  // inot reads what ine wrote.
  EXPECT_EQ(code[10] & 0xFFFFu, code[1] & 0xFFFFu);
  // The compare reads a zero literal.
  EXPECT_FALSE(fn().literalCode.empty());
}

// All four conversions share one form, since without integer operations ints and bools are both
// held as floats: compare with zero, then give 1.0 or 0.0.
TEST_F(TranslatorVisitorUnary, BooleanSelectWithoutIntegerOperations) {
  struct Case {
    TOperator op;
    TBasicType from;
    TBasicType to;
  } cases[] = {{EOpConvIntToBool, EbtInt, EbtBool},
               {EOpConvFloatToBool, EbtFloat, EbtBool},
               {EOpConvBoolToInt, EbtBool, EbtInt},
               {EOpConvBoolToFloat, EbtBool, EbtFloat}};
  for (const Case& c : cases) {
    // A new function per case puts the uniform back at 0x8000 and leaves a single statement to
    // match.
    NewFunction();
    Operand r = Run(Un(c.op, Uniform(1, "v", Ty(c.from)), Ty(c.to)));
    // cmp r, v != 0 ? 1.0 : 0.0 with the constants read through selectors.
    const auto d = Pinned(kTemp, r.symbol->GetILID());
    // The result register serves as both value sources, but the selectors 1111 and 0000 read
    // constants in place of its components. Its old content does not matter, and no literal has to
    // be declared.
    EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_CMP, IL_RELOP_NE)
                                        .Dst(d, "x___")
                                        .Src(Pinned(kConst, 0x8000), "xxxx")
                                        .Src(d, "1111")
                                        .Src(d, "0000")}))
        << c.op;
    EXPECT_TRUE(fn().literalCode.empty()) << c.op;
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0) << c.op;
  }
}

// Runs the emitted cmp on values. Negative zero compares equal to zero and must give 0.0, while
// -3.5 is nonzero and must give 1.0, not its own value.
TEST_F(TranslatorVisitorUnary, BooleanSelectValues) {
  for (float x : {0.0f, -0.0f, 1.0f, -3.5f}) {
    NewFunction();
    Operand r = Run(Un(EOpConvFloatToBool, Uniform(1, "f", Ty(EbtFloat)), Ty(EbtBool)));
    vxtest::ILEvaluator eval;
    eval.Set(kConst, 0x8000, x, x, x, x);
    std::string error;
    ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
    EXPECT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 0), x != 0.0f ? 1.0f : 0.0f) << x;
  }
}

// Without integer operations an int is already held as a float, so int to float is a plain mov,
// and float to int needs trc to drop the fraction.
TEST_F(TranslatorVisitorUnary, ConversionOpcodes) {
  struct Case {
    bool integer;
    TOperator op;
    TBasicType from;
    TBasicType to;
    uint32_t opcode;
  } cases[] = {{false, EOpConvIntToFloat, EbtInt, EbtFloat, IL_OP_MOV},
               {false, EOpConvFloatToInt, EbtFloat, EbtInt, IL_OP_TRC},
               // With integer operations they travel as cvt.
               {true, EOpConvIntToFloat, EbtInt, EbtFloat, IL_OP_CVT},
               {true, EOpConvFloatToInt, EbtFloat, EbtInt, IL_OP_CVT}};
  for (const Case& c : cases) {
    // Integer support is set when the translator is made, so each case makes its own.
    Make(EShLangVertex, c.integer ? 300 : 0, c.integer);
    Run(Un(c.op, Var(1, "v", Ty(c.from)), Ty(c.to)));
    std::vector<vxtest::ILStatementView> s;
    std::string error;
    ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
    ASSERT_EQ(s.size(), 1u) << vxtest::ILText(fn().code);
    EXPECT_EQ(s[0].opcode, c.opcode) << c.op << " " << c.integer;
  }
}

// The value is a vec3, yet the mul writes all four components of its destination.
TEST_F(TranslatorVisitorUnary, RadiansWritesTheWholeRegister) {
  const TType v3 = Ty(EbtFloat, 3);
  Operand r = Run(Un(EOpRadians, Uniform(1, "v", v3), v3));
  ASSERT_EQ(fn().code.size() > 0, true);
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].opcode, IL_OP_MUL);
  // A component value of 1 means written; it must hold for w as well, which the vec3 does not use.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s[0].dst.component[i], 1u) << i;
  // pi/180 in single precision times the value.
  vxtest::ILEvaluator eval;
  eval.Set(kConst, 0x8000, 180.0f, 90.0f, -45.0f);
  ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
  const float k = 0.0174532924f;
  // The float comparison allows a few units in the last place. For 180 the result is about
  // 3.14159, and for -45 in z about -0.7854.
  EXPECT_FLOAT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 0), 180.0f * k);
  EXPECT_FLOAT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 2), -45.0f * k);
}

// The two directions differ in cost: int bits read as float change just the type of the value,
// while float bits read as int go through a register.
TEST_F(TranslatorVisitorUnary, BitReinterpretations) {
  Make(EShLangVertex, 300, true);
  // intBitsToFloat of a highp uniform: no instruction; the uniform's own
  // Symbol stays int, the value read is a float copy of it.
  TIntermSymbol* u = Uniform(1, "u", Ty(EbtInt));
  Operand r = Run(Un(EOpIntBitsToFloat, u, Ty(EbtFloat)));
  EXPECT_TRUE(fn().code.empty());
  ASSERT_EQ(fn().uniforms.size(), 1u);
  // Retyping the uniform's own Symbol would change how later references to u are read, so the
  // float type has to sit on the copy.
  EXPECT_EQ(fn().uniforms[0]->GetBasicType(), static_cast<uint32_t>(EbtInt));
  EXPECT_EQ(r.symbol->GetBasicType(), static_cast<uint32_t>(EbtFloat));
  EXPECT_EQ(r.symbol->GetARBType(true), 0x1406u);
  // The copy keeps the uniform's id, so it reads the same constant register under another type.
  EXPECT_EQ(r.symbol->GetILID(), 0x8000u);

  // floatBitsToInt: always one move into a highp temporary.
  Operand i = Run(Un(EOpFloatBitsToInt, Uniform(2, "f", Ty(EbtFloat)), Ty(EbtInt)));
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  // The first conversion emitted nothing, so this one statement belongs to floatBitsToInt.
  ASSERT_EQ(s.size(), 1u) << vxtest::ILText(fn().code);
  EXPECT_EQ(s[0].dst.type, kTemp);
  EXPECT_EQ(i.symbol->GetType().precision, EbpHigh);
  EXPECT_EQ(i.symbol->GetARBType(true), 0x1404u);
}

// The selector xy00 puts zeros in place of the components a vec2 lacks. For (3, 4) the length is
// 5; a stale 12 in z would make it 13.
TEST_F(TranslatorVisitorUnary, LengthReadsZeroInTheUnusedComponents) {
  const TType v2 = Ty(EbtFloat, 2);
  Run(Un(EOpLength, Uniform(1, "v", v2), Ty(EbtFloat)));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_LEN).Dst(Named(kTemp, "r"), "x___").Src(Pinned(kConst, 0x8000), "xy00")}));
}

// dFdy takes a dsy and then a mov that negates all four components, while dFdx is a dsx alone.
TEST_F(TranslatorVisitorUnary, DerivativesInY_AreNegated) {
  const TType v4 = Ty(EbtFloat, 4);
  Run(Un(EOpDFdy, Uniform(1, "p", v4), v4));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DSY).Dst(Named(kTemp, "r")).Src(Pinned(kConst, 0x8000)),
                                  ExpectIL(IL_OP_MOV).Dst(Named(kTemp, "r")).Src(Named(kTemp, "r")).Neg("xyzw")}));
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
  NewFunction();
  Run(Un(EOpDFdx, Uniform(1, "p", v4), v4));
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_DSX).Dst(Named(kTemp, "r")).Src(Pinned(kConst, 0x8000))}));
}

// Covers all 16 bool vectors, with bit i of the counter as component i. For bits = 5 the vector is
// (1, 0, 1, 0), so any gives 1.0 and all gives 0.0; all is 1.0 just for 15.
TEST_F(TranslatorVisitorUnary, AnyAndAllOverEveryBoolVector) {
  for (int bits = 0; bits < 16; ++bits) {
    for (TOperator op : {EOpAny, EOpAll}) {
      NewFunction();
      Operand r = Run(Un(op, Uniform(1, "b", Ty(EbtBool, 4)), Ty(EbtBool)));
      vxtest::ILEvaluator eval;
      auto lane = [&](int i) { return (bits >> i & 1) != 0 ? 1.0f : 0.0f; };
      eval.Set(kConst, 0x8000, lane(0), lane(1), lane(2), lane(3));
      std::string error;
      ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
      const float expected = op == EOpAny ? (bits != 0 ? 1.0f : 0.0f) : (bits == 15 ? 1.0f : 0.0f);
      EXPECT_EQ(eval.Get(kTemp, r.symbol->GetILID(), 0), expected) << bits << " " << op;
      EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
    }
  }
}

// Add and less-than are binary operators, and 200 is cast in as a raw number. The visitor emits
// nothing for them but must still push a result, or the parent node would pop from an unbalanced
// stack.
TEST_F(TranslatorVisitorUnary, UnknownOperatorsStillLeaveOneOperand) {
  const TType f = Ty(EbtFloat);
  for (TOperator op : {EOpAdd, EOpLessThan, static_cast<TOperator>(200)}) {
    NewFunction();
    Operand r = Run(Un(op, Var(1, "x", f), f));
    EXPECT_NE(r.symbol, nullptr);
    EXPECT_TRUE(fn().code.empty());
  }
  // Errors collect in the translator, not in the function, so they outlast NewFunction and can be
  // checked after the loop.
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Internal compiler error: unexpected operator\n"), std::string::npos);
}

TEST_F(TranslatorVisitorUnary, DeterminantOfAnUnsupportedSizeLeavesOneOperand) {
  // A 1x1 "matrix" operand: reported, and the stack keeps its balance.
  Operand r = Run(Un(EOpDeterminant, Var(1, "x", Ty(EbtFloat)), Ty(EbtFloat)));
  EXPECT_NE(r.symbol, nullptr);
  EXPECT_FALSE(tr().Succeeded());
}

}  // namespace
