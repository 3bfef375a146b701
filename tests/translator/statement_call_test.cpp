// Calls of user functions: the argument moves into the argument registers,
// `call` with its call-site word, the moves back of the return value and of
// the out and inout arguments, matrices in indexable temporaries, the guard
// after an early return; and the aggregate dispatch's own cases (comma,
// operators without a lowering).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ILStatementView;

class TranslatorStatementCall : public vxtest::TranslatorTest {
 protected:
  std::vector<ILStatementView> Statements(const char* name) {
    std::vector<ILStatementView> s;
    const KyvFunction* f = Function(name);
    if (f == nullptr || f->code.size() < 3) {
      ADD_FAILURE() << "no function " << name;
      return s;
    }
    text = vxtest::ILText(std::vector<uint32_t>(f->code.begin() + 2, f->code.end() - 1));
    std::string error;
    if (!vxtest::DecodeILStatements(std::vector<uint32_t>(f->code.begin() + 2, f->code.end() - 1), s, error)) {
      ADD_FAILURE() << error;
      s.clear();
    }
    return s;
  }
  static size_t Find(const std::vector<ILStatementView>& s, uint32_t opcode, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i) {
      if (s[i].opcode == opcode) return i;
    }
    return s.size();
  }
  std::string text;
};

TEST_F(TranslatorStatementCall, ValueCallMovesIntoRegisterZeroAndBackIntoATemporary) {
  ASSERT_EQ(Compile("precision mediump float; uniform float u; float f(float a){ return a * 2.0; }"
                    "void main(){ gl_FragColor = vec4(f(u) + f(u)); }"),
            1)
      << log;
  const std::vector<ILStatementView> s = Statements("main(");
  const size_t c0 = Find(s, IL_OP_CALL);
  ASSERT_LT(c0 + 1, s.size()) << text;
  ASSERT_GE(c0, 1u);
  // mov a0, u ; call 0 ; mov T, a0
  EXPECT_EQ(s[c0 - 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c0 - 1].dst.number, 0u);
  EXPECT_EQ(s[c0 - 1].srcs[0].number, 0x8000u);
  EXPECT_EQ(s[c0].trailing, (std::vector<uint32_t>{0}));
  EXPECT_EQ(s[c0 + 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c0 + 1].srcs[0].number, 0u);
  EXPECT_GE(s[c0 + 1].dst.number, 8192u);
  // The second call: word 1 and a second entry for the same callee.
  const size_t c1 = Find(s, IL_OP_CALL, c0 + 1);
  ASSERT_LT(c1, s.size()) << text;
  EXPECT_EQ(s[c1].trailing, (std::vector<uint32_t>{1}));
  EXPECT_NE(s[c1 + 1].dst.number, s[c0 + 1].dst.number);
  const KyvFunction* main = Function("main(");
  ASSERT_EQ(main->callSites.size(), 2u);
  EXPECT_EQ(main->callSites[0].callee, main->callSites[1].callee);
  EXPECT_EQ(main->callSites[0].callee, Function(main->callSites[0].callee)->name);
}

TEST_F(TranslatorStatementCall, OutArgumentsPassNothingInAndAllComeBack) {
  ASSERT_EQ(Compile("precision mediump float; uniform vec2 v;"
                    "void g(out float a, inout vec2 b){ a = 1.0; b = b + v; }"
                    "void main(){ float x; vec2 y = v; g(x, y); gl_FragColor = vec4(x, y, 0.0); }"),
            1)
      << log;
  const std::vector<ILStatementView> s = Statements("main(");
  const size_t c = Find(s, IL_OP_CALL);
  ASSERT_LT(c + 2, s.size()) << text;
  ASSERT_GE(c, 1u);
  // Only b goes in, at register 1; nothing is written into register 0.
  EXPECT_EQ(s[c - 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c - 1].dst.number, 1u);
  for (size_t i = 0; i < c; ++i) EXPECT_FALSE(s[i].hasDst && s[i].dst.number == 0u) << text;
  // No return value: a back from register 0, b from register 1.
  EXPECT_EQ(s[c + 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c + 1].srcs[0].number, 0u);
  EXPECT_EQ(s[c + 2].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c + 2].srcs[0].number, 1u);
  EXPECT_EQ(s[c + 2].dst.number, s[c - 1].srcs[0].number);  // into y
  // The callee has no call of its own, so the reader takes it whole.
  for (const KyvFunction* f : translator().GetFunctions()) {
    if (f->name == "main(") continue;
    EXPECT_EQ(vxtest::ReadTranslatedIL(f->literalCode, f->code), 0) << f->name;
  }
}

// The callee's registers: a at 0, b at 1 (the copy of b follows the return
// value), m in an indexable temporary; 1 + 1 + 2 parameter registers and the
// return value and the copy of b: 6.
TEST_F(TranslatorStatementCall, CalleeRegistersOfValueOutAndMatrixParameters) {
  ASSERT_EQ(Compile("precision mediump float; uniform mat2 u; uniform float w;"
                    "float f(in float a, out vec4 b, inout mat2 m){ b = vec4(a); m = mat2(a); return a; }"
                    "void main(){ vec4 b; mat2 m = u; float r = f(w, b, m); gl_FragColor = b * r + vec4(m * vec2(r), 0.0, 1.0); }"),
            1)
      << log;
  const KyvFunction* f = Function("f(f1;vf4;mf22;");
  if (f == nullptr) {
    for (const KyvFunction* g : translator().GetFunctions()) {
      if (g->name != "main(") f = g;
    }
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->argumentRegisterCount, 6u);
  const std::vector<ILStatementView> callee = Statements(f->name.c_str());
  ASSERT_GE(callee.size(), 2u);
  // The body ends with the return value into 0, then the copy of b into 1.
  const ILStatementView& last = callee.back();
  EXPECT_EQ(last.opcode, static_cast<uint32_t>(IL_OP_MOV)) << text;
  EXPECT_EQ(last.dst.number, 1u) << text;
  bool readsA = false;
  for (const ILStatementView& v : callee) {
    for (const auto& src : v.srcs) readsA = readsA || (src.number == 0 && src.type != IL_REGTYPE_CONST_HALF);
  }
  EXPECT_TRUE(readsA) << text;

  // The caller: after the call the value from 0, b from 1, m from its
  // indexable temporary.
  const std::vector<ILStatementView> s = Statements("main(");
  const size_t c = Find(s, IL_OP_CALL);
  ASSERT_LT(c + 3, s.size()) << text;
  EXPECT_EQ(s[c + 1].srcs[0].number, 0u);
  EXPECT_EQ(s[c + 2].srcs[0].number, 1u);
  EXPECT_EQ(s[c + 3].srcs[0].type == IL_REGTYPE_ITEMP || s[c + 3].srcs[0].type == IL_REGTYPE_HALF_ITEMP, true)
      << text;
}

// Matrix arguments of a function declared before and defined after main: the
// first call creates the block (ids n, n + 1), a second call reuses them.
TEST_F(TranslatorStatementCall, MatrixArgumentsShareTheCalleeBlockIds) {
  ASSERT_EQ(Compile("precision mediump float; uniform mat2 u; uniform vec4 p; float f(mat2 a, mat2 b);"
                    "void main(){ gl_FragColor = p * f(u, u) * f(u, u); }"
                    "float f(mat2 a, mat2 b){ return 1.0; }"),
            1)
      << log;
  const KyvFunction* main = Function("main(");
  ASSERT_EQ(main->temps.size(), 4u);
  const int n = main->temps[0]->GetITempILID();
  std::vector<int> ids;
  for (const Symbol* t : main->temps) ids.push_back(t->GetITempILID());
  EXPECT_EQ(ids, (std::vector<int>{n, n + 1, n, n + 1}));
  EXPECT_EQ(translator().itempCounter, static_cast<uint32_t>(n + 2));
}

TEST_F(TranslatorStatementCall, CallAfterAnEarlyReturnIsGuarded) {
  ASSERT_EQ(Compile("precision mediump float; uniform bool b; uniform vec4 p;"
                    "float h(){ return 3.0; }"
                    "float f(){ if (b) return 2.0; return h(); }"
                    "void main(){ gl_FragColor = p * f(); }"),
            1)
      << log;
  const KyvFunction* f = Function("f(");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->earlyReturnFlag.symbol, nullptr);
  const std::vector<ILStatementView> s = Statements("f(");
  const size_t c = Find(s, IL_OP_CALL);
  ASSERT_LT(c + 2, s.size()) << text;
  ASSERT_GE(c, 1u);
  EXPECT_EQ(s[c - 1].opcode, static_cast<uint32_t>(IL_OP_IFC)) << text;
  EXPECT_EQ(s[c - 1].control, static_cast<uint32_t>(IL_RELOP_LE));
  EXPECT_EQ(s[c - 1].srcs[0].number, f->earlyReturnFlag.symbol->GetILID());
  // The value move comes before the guard's endif.
  EXPECT_EQ(s[c + 1].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[c + 2].opcode, static_cast<uint32_t>(IL_OP_ENDIF)) << text;
}

// The dispatch on hand-made nodes.
class TranslatorStatementDispatch : public vxtest::TranslatorNodeTest {};

TEST_F(TranslatorStatementDispatch, CommaLeavesTheLastOperand) {
  TIntermSymbol* a = Var(1, "a", Ty(EbtFloat));
  TIntermSymbol* b = Var(2, "b", Ty(EbtFloat));
  TIntermSymbol* c = Var(3, "c", Ty(EbtFloat, 3));
  TIntermAggregate* comma = Ctor(EOpComma, Ty(EbtFloat, 3), {a, b, c});
  const Operand last = Run(comma);
  ASSERT_NE(last.symbol, nullptr);
  EXPECT_EQ(last.symbol, fn().localSymbols[3]);

  // A void call among the operands leaves nothing to drop: the Operand below
  // the comma stays where it is.
  TIntermAggregate* call = Ctor(EOpFunctionCall, TType(EbtVoid), {});
  call->setName("g(");
  Operand below;
  below.symbol = fn().localSymbols[1];
  tr().Push(below);
  const Operand value = Run(Ctor(EOpComma, Ty(EbtFloat), {call, Var(2, "b", Ty(EbtFloat))}));
  EXPECT_EQ(value.symbol, fn().localSymbols[2]);
  EXPECT_EQ(tr().Pop().symbol, fn().localSymbols[1]);
  EXPECT_TRUE(tr().Succeeded()) << Log();
}

TEST_F(TranslatorStatementDispatch, UnknownBranchOperatorIsReported) {
  const size_t depth = tr().StackDepth();
  tr().TraverseNode(new TIntermBranch(EOpSequence, nullptr));
  EXPECT_EQ(tr().StackDepth(), depth);
  EXPECT_TRUE(fn().code.empty());
  EXPECT_NE(Log().find("Internal compiler error: unexpected branch operation\n"), std::string::npos) << Log();
}

TEST_F(TranslatorStatementDispatch, CallsLeaveOneValueOrNone) {
  TIntermAggregate* value = Ctor(EOpFunctionCall, Ty(EbtFloat), {Var(1, "x", Ty(EbtFloat))});
  value->setName("f(f1;");
  value->getQualifierList().push_back(EvqIn);
  value->getPrecisionList().push_back(EbpHigh);
  Run(value);
  TIntermAggregate* none = Ctor(EOpFunctionCall, TType(EbtVoid), {});
  none->setName("g(");
  const size_t depth = tr().StackDepth();
  tr().TraverseNode(none);
  EXPECT_EQ(tr().StackDepth(), depth);
  ASSERT_EQ(fn().callSites.size(), 2u);
  EXPECT_EQ(fn().callSites[1].callee, "g(");
  EXPECT_TRUE(tr().Succeeded()) << Log();
}

TEST_F(TranslatorStatementDispatch, OperatorsWithoutALoweringAreReportedAndStillLeaveAValue) {
  for (int op : {257, 330, 5}) {
    SCOPED_TRACE(op);
    Make(EShLangFragment, 0, false);
    TIntermAggregate* node = Ctor(static_cast<TOperator>(op), Ty(EbtFloat, 4), {Var(1, "x", Ty(EbtFloat))});
    const Operand left = Run(node);
    EXPECT_NE(left.symbol, nullptr);
    EXPECT_FALSE(tr().Succeeded());
    EXPECT_NE(Log().find("Internal compiler error: unexpected operator\n"), std::string::npos) << Log();
    // The operands of an unknown operator are not translated.
    EXPECT_TRUE(fn().code.empty());
  }
}

TEST_F(TranslatorStatementDispatch, ConversionOperatorsWriteNothing) {
  for (TOperator op : {EOpItof, EOpFtoi}) {
    Make(EShLangFragment, 0, false);
    Run(Ctor(op, Ty(EbtFloat), {Var(1, "x", Ty(EbtInt))}));
    EXPECT_TRUE(fn().code.empty());
    EXPECT_TRUE(tr().Succeeded()) << Log();
  }
}

// A two-plane external image counts one argument register on both sides, so
// the float after it is register 1 for the caller and for the callee.
TEST_F(TranslatorStatementDispatch, SamplerArgumentTakesOneRegisterOnBothSides) {
  const TType image = Ty(EbtSamplerExternalNV12, 1, EbpLow, EvqUniform);
  // The caller: f(s, x).
  TIntermAggregate* call = Ctor(EOpFunctionCall, Ty(EbtFloat), {Var(1, "s", image), Var(2, "x", Ty(EbtFloat))});
  call->setName("f(s21;f1;");
  call->getQualifierList().push_back(EvqIn);
  call->getQualifierList().push_back(EvqIn);
  call->getPrecisionList().push_back(EbpLow);
  call->getPrecisionList().push_back(EbpHigh);
  Run(call);
  ASSERT_EQ(fn().callArguments.size(), 1u);
  std::vector<ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0].opcode, static_cast<uint32_t>(IL_OP_MOV));
  EXPECT_EQ(s[0].dst.number, 1u) << vxtest::ILText(fn().code);
  EXPECT_EQ(s[1].opcode, static_cast<uint32_t>(IL_OP_CALL));

  // The callee's parameters (s, x): x is read from register 1.
  NewFunction().name = "f(s21;f1;";
  TType in = image;
  in.changeQualifier(EvqIn);
  TIntermAggregate* parameters =
      Ctor(EOpParameters, TType(EbtVoid), {Var(3, "s", in), Var(4, "x", Ty(EbtFloat, 1, EbpHigh, EvqIn))});
  tr().TraverseNode(parameters);
  s.clear();
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  ASSERT_EQ(s.size(), 1u) << vxtest::ILText(fn().code);
  EXPECT_EQ(s[0].srcs[0].number, 1u) << vxtest::ILText(fn().code);
  EXPECT_TRUE(tr().Succeeded()) << Log();
}

// With integer operations on, the comparison built-ins' float 0.0/1.0 result
// is converted into the node's own type (cvt) and normalised; off, it stays.
TEST_F(TranslatorStatementDispatch, ComparisonBuiltinsConvertTheirResultWithIntegerOperations) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Make(EShLangFragment, 300, on);
    TIntermAggregate* less =
        Ctor(EOpLessThan, Ty(EbtBool, 2), {Var(1, "a", Ty(EbtFloat, 2)), Var(2, "b", Ty(EbtFloat, 2))});
    const size_t before = fn().code.size();
    const Operand result = Run(less);
    std::vector<ILStatementView> s;
    std::string error;
    ASSERT_TRUE(vxtest::DecodeILStatements(
        std::vector<uint32_t>(fn().code.begin() + static_cast<long>(before), fn().code.end()), s, error))
        << error;
    if (!on) {
      // Whatever the comparison wrote, no conversion follows it.
      for (const ILStatementView& v : s) EXPECT_NE(v.opcode, static_cast<uint32_t>(IL_OP_CVT));
      continue;
    }
    ASSERT_FALSE(s.empty());
    size_t cvt = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i].opcode == IL_OP_CVT) {
        cvt = i;
        break;
      }
    }
    ASSERT_LT(cvt, s.size()) << vxtest::ILText(fn().code);
    // The normalisation follows the conversion and the result is its own.
    EXPECT_GT(s.size(), cvt + 1);
    ASSERT_NE(result.symbol, nullptr);
    EXPECT_EQ(s.back().dst.number, result.symbol->GetILID());
  }
}

}  // namespace
