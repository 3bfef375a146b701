// The hyperbolic functions: instruction shapes, literals and values against
// the C++ library.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

class TranslatorBuiltinHyperbolic : public vxtest::TranslatorNodeTest {
 protected:
  // Each NewUniform call takes the next id, so two calls of a built-in in one function read two
  // different variables.
  int next_ = 1;
  TIntermSymbol* NewUniform(int size) { return Uniform(next_++, "x", Ty(EbtFloat, size)); }
};

// Both functions are (e^x ± e^-x) / 2. The exponential is emitted once per component, so a vec3
// needs three for x and three for -x, then one vector sub or add and one vector division: eight in
// all.
TEST_F(TranslatorBuiltinHyperbolic, SinhAndCoshShapes) {
  for (TOperator op : {EOpSinh, EOpCosh}) {
    SCOPED_TRACE(op == EOpSinh ? "sinh" : "cosh");
    NewFunction();
    Run(Un(op, NewUniform(3), Ty(EbtFloat, 3)));
    const auto s = Decode();
    ASSERT_EQ(s.size(), 8u) << vxtest::ILText(fn().code);
    for (int i = 0; i < 6; ++i) {
      // Indices 0 to 2 must read x as it is and 3 to 5 must read it negated. Mixing up the two
      // groups would leave cosh unchanged but flip the sign of sinh.
      EXPECT_EQ(s[i].opcode, static_cast<uint32_t>(IL_OP_EXN));
      // The second three read -x.
      EXPECT_EQ(s[i].srcs[0].negate[0], i >= 3) << i;
    }
    // The only instruction in which the two expansions differ.
    EXPECT_EQ(s[6].opcode, static_cast<uint32_t>(op == EOpSinh ? IL_OP_SUB : IL_OP_ADD));
    EXPECT_EQ(s[7].opcode, static_cast<uint32_t>(IL_OP_DIV));
    EXPECT_EQ(s[7].control & 3u, 3u);  // inf_else_max
    // The shared 2.0 row is defined once per function.
    const size_t once = fn().literalCode.size();
    // Without this check the later comparison would also hold if no literal were emitted at all.
    EXPECT_GT(once, 0u);
    Run(Un(op, NewUniform(3), Ty(EbtFloat, 3)));
    EXPECT_EQ(fn().literalCode.size(), once);
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
  }
}

TEST_F(TranslatorBuiltinHyperbolic, InverseFunctionsReadOneThroughASelector) {
  struct Case {
    TOperator op;
    // The full opcode sequence for a scalar argument, compared in order.
    std::vector<uint32_t> ops;
  } cases[] = {
      // (worked on |x|, the sign put back last)
      {EOpAsinh, {IL_OP_MUL, IL_OP_ADD, IL_OP_SQRT, IL_OP_ABS, IL_OP_ADD, IL_OP_LN, IL_OP_SGN, IL_OP_MUL}},
      {EOpAcosh, {IL_OP_MUL, IL_OP_SUB, IL_OP_SQRT, IL_OP_ADD, IL_OP_LN}},
      {EOpAtanh, {IL_OP_ADD, IL_OP_SUB, IL_OP_DIV, IL_OP_LN, IL_OP_DIV}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op));
    NewFunction();
    const Operand r = Run(Un(k.op, NewUniform(1), Ty(EbtFloat)));
    EXPECT_EQ(Opcodes(), k.ops);
    // Only atanh's final halving reads a literal (the shared 2.0 row).
    EXPECT_EQ(fn().literalCode.empty(), k.op != EOpAtanh);
    // Exactly one source reads 1.0 in all four components, from a temporary
    // no instruction writes.
    int ones = 0;
    for (const auto& s : Decode()) {
      EXPECT_NE(s.dst.number, 0u);
      for (const auto& src : s.srcs) {
        // Selector value 5 stands for the constant 1.0 in a lane. With all four lanes constant,
        // nothing is taken from the register itself, so it may be one that was never written.
        if (src.component[0] == 5 && src.component[1] == 5 && src.component[2] == 5 && src.component[3] == 5) {
          ++ones;
          EXPECT_EQ(src.type, kTemp);
          // A source register that some instruction writes would mean the one was read through a
          // live value instead of an unused temporary.
          for (const auto& w : Decode()) EXPECT_NE(w.dst.number, src.number);
        }
      }
    }
    // atanh is ln((1 + x) / (1 - x)) / 2 and needs the one twice. asinh and acosh need it once,
    // for x * x + 1 and x * x - 1.
    EXPECT_EQ(ones, k.op == EOpAtanh ? 2 : 1);
    EXPECT_NE(r.symbol, nullptr);
  }
}

// Contrast with sinh and cosh, whose second call adds no literal: here the literal code doubles.
// The argument is clamped before the exponentials, because e^100 is beyond the float range and the
// quotient would lose its value.
TEST_F(TranslatorBuiltinHyperbolic, TanhDefinesItsLiteralsOnEveryCall) {
  Run(Un(EOpTanh, NewUniform(1), Ty(EbtFloat)));
  EXPECT_EQ(Opcodes(), (std::vector<uint32_t>{IL_OP_SUB, IL_OP_CMP, IL_OP_CLAMP, IL_OP_EXN, IL_OP_EXN, IL_OP_SUB,
                                              IL_OP_ADD, IL_OP_MUL, IL_OP_DIV, IL_OP_MUL}));
  const size_t once = fn().literalCode.size();
  Run(Un(EOpTanh, NewUniform(1), Ty(EbtFloat)));
  EXPECT_EQ(fn().literalCode.size(), 2 * once);
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
}

// Evaluates op on four values of one vec4 uniform, optionally negated
// first, and compares with the reference.
struct ValueCase {
  TOperator op;
  const char* name;
  // Works in double, so the expected value carries far less rounding than the float result it is
  // compared with.
  double (*reference)(double);
  // Consumed four at a time, one per lane of the vec4.
  std::vector<float> inputs;
};

TEST_F(TranslatorBuiltinHyperbolic, ValuesAgainstTheLibrary) {
  // The asinh inputs include -8192 because x + sqrt(x * x + 1) fails there in float: x * x is
  // 2^26, adding 1 is lost, the sum is 0 and its logarithm is useless. Working on |x| avoids that.
  // Inputs for acosh start at 1 and those for atanh stay inside (-1, 1), where the functions are
  // finite.
  const ValueCase cases[] = {
      {EOpSinh, "sinh", [](double x) { return std::sinh(x); }, {-20, -3.5f, -0.25f, 0, 0.001f, 1, 7.25f, 20}},
      {EOpCosh, "cosh", [](double x) { return std::cosh(x); }, {-20, -3.5f, -0.25f, 0, 0.001f, 1, 7.25f, 20}},
      {EOpTanh, "tanh", [](double x) { return std::tanh(x); },
       {-100, -20, -10, -1.5f, -0.01f, 0, 0.5f, 3, 9.9f, 20, 87.5f, 100}},
      {EOpAsinh, "asinh", [](double x) { return std::asinh(x); }, {-4, -1, -0.5f, 0, 0.3f, 1, 5, 20, -8192, -100, -20, 8192}},
      {EOpAcosh, "acosh", [](double x) { return std::acosh(x); }, {1, 1.001f, 1.5f, 2, 3.75f, 10, 20, 100}},
      {EOpAtanh, "atanh", [](double x) { return std::atanh(x); }, {-0.9f, -0.5f, -0.1f, 0, 0.2f, 0.5f, 0.75f, 0.9f}},
  };
  for (const ValueCase& k : cases) {
    // The second pass feeds the built-in a negated operand, which sinh, for one, has to combine
    // with its own negation when it reads -x.
    for (bool negated : {false, true}) {
      for (size_t at = 0; at < k.inputs.size(); at += 4) {
        SCOPED_TRACE(std::string(k.name) + (negated ? " of -y" : "") + " from input " + std::to_string(at));
        NewFunction();
        TIntermTyped* x = NewUniform(4);
        if (negated) x = Un(EOpNegative, x, Ty(EbtFloat, 4));
        const Operand r = Run(Un(k.op, x, Ty(EbtFloat, 4)));
        float in[4];
        for (int c = 0; c < 4; ++c) {
          // A block that runs past the list repeats its first input. The present lists have 8 or
          // 12 entries and fill their blocks; with 5, lanes 1 to 3 of the second block would
          // repeat input 4.
          const size_t i = at + static_cast<size_t>(c) < k.inputs.size() ? at + static_cast<size_t>(c) : at;
          // Negated, the uniform holds -x so that the function still sees x.
          in[c] = negated ? -k.inputs[i] : k.inputs[i];
        }
        vxtest::ILEvaluator eval;
        eval.Set(kConst, UniformRegister().number, in[0], in[1], in[2], in[3]);
        std::string error;
        ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
        for (int c = 0; c < 4; ++c) {
          // Derived from the stored float rather than the table, so the reference sees exactly the
          // number the evaluator saw.
          const double arg = negated ? -static_cast<double>(in[c]) : in[c];
          const double want = k.reference(arg);
          const float got = eval.Get(kTemp, r.symbol->GetILID(), c);
          // The absolute part governs results near zero and the relative part the large ones:
          // sinh(20) is about 2.4e8, which allows an error of roughly 485.
          EXPECT_NEAR(got, want, 2e-5 + 2e-6 * std::fabs(want)) << k.name << "(" << arg << ")";
        }
      }
    }
  }
}

}  // namespace
