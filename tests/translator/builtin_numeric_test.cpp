// Multi-argument numeric built-ins: the instruction forms and source orders,
// the saturating clamp, pow's scalar form and arity check, and the values of
// the expansions through the IL evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

class TranslatorBuiltinNumeric : public vxtest::TranslatorNodeTest {
 protected:
  int next_ = 1;
  TIntermSymbol* U(TBasicType basic, int size) { return Uniform(next_++, "u", Ty(basic, size)); }
  TIntermSymbol* U(int size) { return U(EbtFloat, size); }
  // Counts the constant symbols the translator currently owns. Comparing the count before and
  // after a call shows whether constants created for it were released again.
  size_t OwnedConstants() {
    size_t n = 0;
    for (const Symbol* s : tr().GetOwnedSymbols()) n += s->GetFreq() == SF_CONSTANT ? 1 : 0;
    return n;
  }
};

TEST_F(TranslatorBuiltinNumeric, OneInstructionFormsAndTheirSourceOrder) {
  struct Case {
    TOperator op;
    TBasicType basic;
    // Whether integer operations are switched on. Without them an int min uses the same opcode as
    // a float min.
    bool integer;
    uint32_t il;
  } cases[] = {
      {EOpMin, EbtFloat, false, IL_OP_MIN},  {EOpMax, EbtFloat, false, IL_OP_MAX},
      {EOpMin, EbtUInt, true, IL_OP_U_MIN},  {EOpMax, EbtInt, true, IL_OP_I_MAX},
      {EOpMin, EbtInt, false, IL_OP_MIN},    {EOpMul, EbtFloat, false, IL_OP_MUL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op) + " " + std::to_string(k.basic));
    // Set before the function is translated, as the choice of opcode depends on it.
    IntegerOperations(k.integer);
    NewFunction();
    TIntermSymbol* a = U(k.basic, 3);
    TIntermSymbol* b = U(k.basic, 3);
    const uint32_t ra = Reg(a), rb = Reg(b);
    const Operand r = Run(Ctor(k.op, Ty(k.basic, 3), {a, b}));
    // op T, b, a: the last argument is source 0.
    const auto s = Decode();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].opcode, k.il);
    EXPECT_EQ(s[0].dst.number, r.symbol->GetILID());
    // The reversed order has no effect on the result of these opcodes, but it is part of the
    // emitted form, and the test keeps it fixed.
    EXPECT_EQ(s[0].srcs[0].number, rb);
    EXPECT_EQ(s[0].srcs[1].number, ra);
  }
  // mix(x, y, w) is lrp T, w, y, x; with a boolean selector cmov_logical T, s, y, x.
  for (bool boolean : {false, true}) {
    NewFunction();
    TIntermSymbol* x = U(4);
    TIntermSymbol* y = U(4);
    TIntermSymbol* w = boolean ? U(EbtBool, 4) : U(4);
    const uint32_t rx = Reg(x), ry = Reg(y), rw = Reg(w);
    Run(Ctor(boolean ? EOpMixBool : EOpMix, Ty(EbtFloat, 4), {x, y, w}));
    const auto s = Decode();
    ASSERT_EQ(s.size(), 1u);
    // lrp weights its second source by the first and its third by the remainder, so y has to come
    // before x: w = 0.25, x = 2 and y = 6 give 1.5 + 1.5 = 3. The conditional move likewise takes
    // y where the selector is true.
    EXPECT_EQ(s[0].opcode, static_cast<uint32_t>(boolean ? IL_OP_CMOV_LOGICAL : IL_OP_LRP));
    ASSERT_EQ(s[0].srcs.size(), 3u);
    EXPECT_EQ(s[0].srcs[0].number, rw);
    EXPECT_EQ(s[0].srcs[1].number, ry);
    EXPECT_EQ(s[0].srcs[2].number, rx);
  }
}

TEST_F(TranslatorBuiltinNumeric, ClampForms) {
  struct Case {
    const char* name;
    // A bound of one element is a scalar applied to all three components of x.
    std::vector<float> lo, hi;  // empty: a uniform bound
    TBasicType basic;
    bool integer;
    std::vector<uint32_t> ops;
  } cases[] = {
      {"scalar 0 and 1", {0.0f}, {1.0f}, EbtFloat, false, {IL_OP_MOV}},
      {"vec3 0 and 1", {0, 0, 0}, {1, 1, 1}, EbtFloat, false, {IL_OP_MOV}},
      {"one lower component 0.5", {0, 0.5f, 0}, {1, 1, 1}, EbtFloat, false, {IL_OP_CLAMP}},
      {"upper bound 2", {0.0f}, {2.0f}, EbtFloat, false, {IL_OP_CLAMP}},
      {"uniform bounds", {}, {}, EbtFloat, false, {IL_OP_CLAMP}},
      {"ivec3 with integers", {}, {}, EbtInt, true, {IL_OP_I_MAX, IL_OP_I_MIN}},
      {"uvec3 with integers", {}, {}, EbtUInt, true, {IL_OP_U_MAX, IL_OP_U_MIN}},
      {"ivec3 without integers", {}, {}, EbtInt, false, {IL_OP_CLAMP}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IntegerOperations(k.integer);
    NewFunction();
    TIntermSymbol* x = U(k.basic, 3);
    const uint32_t rx = Reg(x);
    TIntermTyped* lo = k.lo.empty() ? static_cast<TIntermTyped*>(U(k.basic, 3)) : Const(k.lo);
    TIntermTyped* hi = k.hi.empty() ? static_cast<TIntermTyped*>(U(k.basic, 3)) : Const(k.hi);
    // Taken after the bound nodes exist but before the call is translated, so constant symbols
    // made during translation would show up as a higher count.
    const size_t constantsBefore = OwnedConstants();
    const Operand r = Run(Ctor(EOpClamp, Ty(k.basic, 3), {x, lo, hi}));
    EXPECT_EQ(Opcodes(), k.ops);
    const auto s = Decode();
    // The saturated move is allowed only if every component of the lower bound is 0 and every one
    // of the upper bound is 1. A single 0.5 among the lower components, or an upper bound of 2,
    // keeps the real clamp.
    if (k.ops.size() == 1 && k.ops[0] == IL_OP_MOV) {
      // One saturated move, and the two bound constants are gone.
      EXPECT_TRUE(s[0].dst.saturate);
      EXPECT_EQ(s[0].srcs[0].number, rx);
      EXPECT_EQ(OwnedConstants(), constantsBefore);
    } else if (k.ops.size() == 1) {
      // clamp T, x, lo, hi
      EXPECT_EQ(s[0].srcs[0].number, rx);
    } else {
      // max T, lo, x then min T, hi, T
      EXPECT_EQ(s[0].srcs[1].number, rx);
      // The second instruction must read the first one's result and write the same register. With
      // x = -3 and bounds 0 and 5, max leaves 0 and min keeps it; reading x again would give -3.
      EXPECT_EQ(s[1].srcs[1].number, r.symbol->GetILID());
      EXPECT_EQ(s[1].dst.number, r.symbol->GetILID());
    }
  }
}

// pow works on a single lane, so a vec3 is normally expanded into three instructions. An argument
// with an indexable-temporary association changes this to one instruction for the whole vector.
TEST_F(TranslatorBuiltinNumeric, PowIsScalarUnlessAnArgumentIsIndexable) {
  Run(Ctor(EOpPow, Ty(EbtFloat, 3), {U(3), U(3)}));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_POW, IL_OP_POW, IL_OP_POW}));
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);

  TIntermSymbol* v = Var(60, "v", Ty(EbtFloat, 3));
  Symbol* s = Run(v).symbol;
  // The association is attached to the symbol after a first translation has created it and before
  // the call that should notice it.
  s->SetITempAssociation(2, s->GetILID(), s->GetILID(), 1);
  Run(Ctor(EOpPow, Ty(EbtFloat, 3), {U(3), v}));
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{IL_OP_POW});
}

// The call reports an error and emits nothing, but still leaves an operand behind, so the caller's
// pop stays valid and translation can go on to collect further errors.
TEST_F(TranslatorBuiltinNumeric, PowWithOneArgumentFailsAndKeepsTheStack) {
  const Operand r = Run(Ctor(EOpPow, Ty(EbtFloat), {U(1)}));
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("Builtin function pow() must have two parameters."), std::string::npos);
  EXPECT_NE(r.symbol, nullptr);
  EXPECT_TRUE(fn().code.empty());
}

TEST_F(TranslatorBuiltinNumeric, StepReadsItsValuesFromTheResultRegister) {
  // The scalar edge is repeated across the lanes while x keeps its own components.
  const Operand r = Run(Ctor(EOpStep, Ty(EbtFloat, 2), {Const({0.5f}), U(2)}));
  const auto T = Pinned(kTemp, r.symbol->GetILID());
  // sub T, x, edge; cmp(lt, 0.0) T, T, T.0000, T.1111 (a vec2 reads xyyy).
  EXPECT_TRUE(MatchIL(fn().code,
                      {ExpectIL(IL_OP_SUB).Dst(T, "xy__").Src(Named(kConst, "x"), "xyyy").Src(Named(kConst, "e"), "xxxx"),
                       ExpectIL(IL_OP_CMP, IL_RELOP_LT).Dst(T, "xy__").Src(T, "xyyy").Src(T, "0000").Src(T, "1111")}));
}

TEST_F(TranslatorBuiltinNumeric, SmoothstepIsSixInstructionsAndOneSharedRow) {
  Run(Ctor(EOpSmoothStep, Ty(EbtFloat, 4), {U(4), U(4), U(4)}));
  const auto s = Decode();
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_SUB, IL_OP_SUB, IL_OP_DIV, IL_OP_MUL, IL_OP_MAD, IL_OP_MUL}));
  // Saturating the division does the clamping of t to 0..1, so no separate clamp is emitted.
  EXPECT_TRUE(s[2].dst.saturate);
  const size_t once = fn().literalCode.size();
  // Only the code is emptied. The function and its literals stay, so the second call must find the
  // row already defined.
  fn().code.clear();
  Run(Ctor(EOpSmoothStep, Ty(EbtFloat, 4), {U(4), U(4), U(4)}));
  EXPECT_EQ(fn().literalCode.size(), once);
}

// The whole part is truncated one component at a time into the out argument, then the fraction is
// formed by subtraction. The order matters, because the subtraction needs the finished whole part.
TEST_F(TranslatorBuiltinNumeric, ModfWritesTheWholePartAndAnswersTheFraction) {
  TIntermSymbol* i = Var(70, "i", Ty(EbtFloat, 2));
  const uint32_t ri = Reg(i);
  const Operand r = Run(Ctor(EOpModf, Ty(EbtFloat, 2), {U(2), i}));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_TRC, IL_OP_TRC, IL_OP_SUB, IL_OP_SUB}));
  const auto s = Decode();
  EXPECT_EQ(s[0].dst.number, ri);
  EXPECT_EQ(s[2].dst.number, r.symbol->GetILID());
}

// Values through the evaluator: each built-in over generated vec4 inputs
// against the formula written out here.
TEST_F(TranslatorBuiltinNumeric, ValuesAgainstFormulas) {
  struct Case {
    const char* name;
    TOperator op;
    // Number of arguments in use. Formulas with two ignore their third parameter.
    int args;
    float (*formula)(float a, float b, float c);
  } cases[] = {
      {"clamp", EOpClamp, 3, [](float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); }},
      {"mix", EOpMix, 3, [](float x, float y, float w) { return x * (1 - w) + y * w; }},
      {"step", EOpStep, 2, [](float e, float x, float) { return x < e ? 0.0f : 1.0f; }},
      {"smoothstep", EOpSmoothStep, 3,
       [](float e0, float e1, float x) {
         // The clamp keeps t in 0..1 outside the edges; halfway between them t = 0.5 gives 0.25 *
         // 2 = 0.5.
         const float t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0f), 1.0f);
         return t * t * (3 - 2 * t);
       }},
      {"mod", EOpMod, 2, [](float x, float y, float) { return x - y * std::floor(x / y); }},
      {"pow", EOpPow, 2, [](float x, float y, float) { return std::pow(x, y); }},
      {"min", EOpMin, 2, [](float a, float b, float) { return std::fmin(a, b); }},
      {"max", EOpMax, 2, [](float a, float b, float) { return std::fmax(a, b); }},
  };
  // Four lanes per row; the bounds of clamp and the edges of smoothstep
  // ordered; pow on positive bases.
  const float inputs[3][8] = {{-2.5f, -0.75f, 0.0f, 0.3f, 1.0f, 2.25f, 7.5f, -9.0f},
                              {1.5f, 0.25f, 2.0f, 0.9f, 3.0f, -1.25f, 2.5f, 4.0f},
                              {3.0f, 1.0f, 4.0f, 1.6f, 5.0f, 0.5f, 8.0f, 6.5f}};
  for (const Case& k : cases) {
    for (int half = 0; half < 2; ++half) {
      SCOPED_TRACE(std::string(k.name) + " lanes " + std::to_string(4 * half));
      NewFunction();
      // Only the first k.args entries are filled, so every later loop has to stop there too.
      TIntermSymbol* u[3];
      uint32_t reg[3];
      for (int a = 0; a < k.args; ++a) {
        u[a] = U(4);
        reg[a] = Reg(u[a]);
      }
      TIntermAggregate* call =
          k.args == 2 ? Ctor(k.op, Ty(EbtFloat, 4), {u[0], u[1]}) : Ctor(k.op, Ty(EbtFloat, 4), {u[0], u[1], u[2]});
      const Operand r = Run(call);
      vxtest::ILEvaluator eval;
      float in[3][4];
      for (int a = 0; a < k.args; ++a) {
        for (int c = 0; c < 4; ++c) {
          float v = inputs[a][4 * half + c];
          // The offset keeps the base above zero, where pow is defined for any exponent: -2.5
          // becomes 3 and 0 becomes 0.5.
          if (k.op == EOpPow && a == 0) v = std::fabs(v) + 0.5f;
          // Taking the smaller of the two rows as the lower bound and the larger as the upper one
          // guarantees lo <= hi, whatever the table holds.
          if (k.op == EOpClamp && a > 0) v = a == 1 ? std::fmin(inputs[1][4 * half + c], inputs[2][4 * half + c])
                                                    : std::fmax(inputs[1][4 * half + c], inputs[2][4 * half + c]);
          // Lane c gets the edges c - 1 and c + 2, always 3 apart, so the division is never by
          // zero. In lane 1 of the first half, x = 1 gives t = 1/3 and a result of 7/27.
          if (k.op == EOpSmoothStep && a < 2) v = a == 0 ? -1.0f + static_cast<float>(c) : 2.0f + static_cast<float>(c);
          // The weights run from 0 to 0.85, staying inside the range where mix blends rather than
          // extrapolates.
          if (k.op == EOpMix && a == 2) v = 0.25f * static_cast<float>(c) + 0.1f * static_cast<float>(half);
          in[a][c] = v;
        }
        eval.Set(kConst, reg[a], in[a][0], in[a][1], in[a][2], in[a][3]);
      }
      std::string error;
      ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
      for (int c = 0; c < 4; ++c) {
        // The formula uses the adjusted inputs, not the raw table. For mod in lane 0, -2.5 and 1.5
        // give -2.5 + 3 = 0.5, which a remainder that truncates instead of flooring would miss.
        const float want = k.formula(in[0][c], in[1][c], k.args == 3 ? in[2][c] : 0.0f);
        // The relative part matters for pow, whose largest case is 9.5 to the fourth, about 8145,
        // and so may differ by roughly 0.08.
        EXPECT_NEAR(eval.Get(kTemp, r.symbol->GetILID(), c), want, 1e-5f + 1e-5f * std::fabs(want)) << "lane " << c;
      }
    }
  }
}

TEST_F(TranslatorBuiltinNumeric, ModfValues) {
  TIntermSymbol* i = Var(80, "i", Ty(EbtFloat, 4));
  // The out argument is a plain variable and lives in a temporary, so its value is read back from
  // kTemp and not from kConst.
  const uint32_t ri = Reg(i);
  TIntermSymbol* x = U(4);
  const uint32_t rx = Reg(x);
  const Operand r = Run(Ctor(EOpModf, Ty(EbtFloat, 4), {x, i}));
  vxtest::ILEvaluator eval;
  eval.Set(kConst, rx, 2.75f, -1.5f, 0.0f, -7.25f);
  std::string error;
  ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
  // Truncation goes toward zero, so -1.5 splits into -1 and -0.5; flooring would give -2 and 0.5.
  // These numbers are exact in binary, which permits plain equality.
  const float whole[4] = {2.0f, -1.0f, 0.0f, -7.0f};
  const float fraction[4] = {0.75f, -0.5f, 0.0f, -0.25f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(eval.Get(kTemp, ri, c), whole[c]);
    EXPECT_EQ(eval.Get(kTemp, r.symbol->GetILID(), c), fraction[c]);
  }
}

class TranslatorBuiltinMainRoad : public vxtest::TranslatorTest {};

// Runs whole shaders from source text, so the parser and everything ahead of the built-ins take
// part, unlike the tests on hand-built nodes above.
TEST_F(TranslatorBuiltinMainRoad, SaturatedClampAndTheReaderCheck) {
  const char* shaders[] = {
      "precision mediump float; uniform float x; void main(){ gl_FragColor = vec4(clamp(x, 0.0, 1.0)); }",
      "precision mediump float; uniform vec4 a; uniform vec4 b; uniform float w;"
      " void main(){ gl_FragColor = mix(a, b, w) + vec4(dot(a.xyz, b.xyz)); }",
      "precision mediump float; uniform vec4 a; uniform vec4 b;"
      " void main(){ gl_FragColor = pow(a, b) + smoothstep(vec4(0.1), vec4(0.9), a) + floor(b); }",
  };
  for (const char* source : shaders) {
    SCOPED_TRACE(source);
    ASSERT_EQ(Compile(source), 1) << log;
    const KyvFunction* main = Function("main(");
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(vxtest::ReadTranslatedIL(main->literalCode, main->code), 0);
  }
  // The loop has left the result of its last shader behind, so the clamp shader is compiled again
  // before its code is inspected.
  ASSERT_EQ(Compile(shaders[0]), 1) << log;
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(Function("main(")->code, s, error)) << error;
  int saturatedMoves = 0;
  for (const auto& st : s) {
    EXPECT_NE(st.opcode, static_cast<uint32_t>(IL_OP_CLAMP));
    // The destination is examined only for statements that have one. Moves without saturation are
    // not counted, since they can come from building the vec4.
    if (st.opcode == IL_OP_MOV && st.hasDst && st.dst.saturate) ++saturatedMoves;
  }
  EXPECT_EQ(saturatedMoves, 1);
}

}  // namespace
