// The call actions run on hand-built cells: the length method, user and
// built-in calls with their lookups, folding and retyping, and constructors
// with their operators, stage gate, precisions and array sizes.
#include <cmath>

#include "action_fixture.h"

namespace actiontest {
namespace {

using GrammarExprCalls = ActionTest;
using GrammarExprConstructors = ActionTest;

// A sized array answers its length from its type, so the result is a folded const int of 5. The
// loop repeats the same expectations with no argument and with one float argument, and neither may
// bring a report.
TEST_F(GrammarExprCalls, LengthMethod) {
  TIntermTyped* sized = Sym("a", ArrayOf(Scalar(EbtFloat), 5));
  // The first element spells out its type because a braced range takes its element type from its
  // elements, and a bare inner brace list gives none to deduce.
  for (std::vector<TIntermTyped*> args : {std::vector<TIntermTyped*>{}, {Sym("x", Scalar(EbtFloat))}}) {
    SCOPED_TRACE(args.size());
    TIntermTyped* node = Method(sized, "length", args);
    ASSERT_NE(node->getAsConstantUnion(), nullptr);
    EXPECT_EQ(IntAt(node), 5);
    EXPECT_EQ(node->getTypeRef().getCompleteString(), "const int");
    EXPECT_EQ(node->getLine(), L(14));
  }
  EXPECT_EQ(Log(), "");

  // Size 0 stands for an array declared without a size. The report does not stop the action: a
  // node still comes back, and its value is 0.
  TIntermTyped* node = Method(Sym("u", ArrayOf(Scalar(EbtFloat), 0)), "length", {});
  EXPECT_EQ(Log(), "ERROR: 0:14: 'length' :  array must be declared with a size before using this method\n");
  EXPECT_EQ(IntAt(node), 0);

  // Not an array: the method is refused and then looked up as a function.
  ClearLog();
  // Two reports come from the one call, the refused method first and then the failed lookup. What
  // is left is the same constant float 0.0 that a misspelt function name gives in the next test.
  node = Method(Sym("v", Vec(EbtFloat, 4)), "length", {});
  EXPECT_EQ(Log(),
            "ERROR: 0:14: '' : methods are not supported \n"
            "ERROR: 0:14: 'length' : no matching overloaded function found \n");
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  EXPECT_EQ(FloatAt(node), 0.0f);
}

// Follows a call from its lookup to the finished aggregate: the record found supplies the return
// type, the mangled name and the qualifier and precision lists, while the arguments become the
// children.
TEST_F(GrammarExprCalls, UserFunctions) {
  // The two writable parameters carry a precision and the middle one has none, so the precision
  // list checked below must hold medium, undefined and high in that order.
  TType outFloat(EbtFloat, EvqOut, 1, false, false, EbpMedium);
  TType inoutInt(EbtInt, EvqInOut, 1, false, false, EbpHigh);
  DeclareFunction(1, "f", Vec(EbtFloat, 2), {outFloat, Scalar(EbtFloat, EvqIn), inoutInt});

  TIntermTyped* x = Sym("x", Scalar(EbtFloat));
  TIntermTyped* i = Sym("i", Scalar(EbtInt));
  TIntermTyped* node = CallNamed("f", {x, Float(1.0f), i});
  EXPECT_EQ(Log(), "");
  TIntermAggregate* call = node->getAsAggregate();
  // An assertion, not an expectation: the lines below dereference call, so a null has to end the
  // test here.
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->getOp(), EOpFunctionCall);
  EXPECT_TRUE(call->isUserDefined());
  // The mangled name is the function's name, an opening parenthesis and one code with a semicolon
  // per parameter: f1 for each float, i1 for the int. Qualifiers leave no trace in it, so the out
  // float and the in float both read f1.
  EXPECT_EQ(call->getName(), "f(f1;f1;i1;");
  EXPECT_EQ(call->getTypeRef().getCompleteString(), "2-component vector of float");
  EXPECT_EQ(call->getLine(), L(12));
  ASSERT_EQ(call->getSequence().size(), 3u);
  // The pointers are compared, so the argument's own node must become the child, not a copy of it.
  EXPECT_EQ(call->getSequence()[0], x);
  EXPECT_EQ(call->getQualifierList(), (TQualifierList{EvqOut, EvqIn, EvqInOut}));
  EXPECT_EQ(call->getPrecisionList(), (TPrecisionList{EbpMedium, EbpUndefined, EbpHigh}));

  // A constant for an out parameter: the l-value report, then the call's own,
  // at the argument; the call is still built with its lists.
  DeclareFunction(1, "g", Scalar(EbtVoid), {outFloat});
  ClearLog();
  node = CallNamed("g", {Float(2.0f, L(3))});
  EXPECT_EQ(Log(),
            "ERROR: 0:12: 'assign' :  l-value required (can't modify a const)\n"
            "ERROR: 0:3: 'Error' : Constant value cannot be passed for 'out' or 'inout' parameters. \n");
  ASSERT_NE(node->getAsAggregate(), nullptr);
  EXPECT_EQ(node->getAsAggregate()->getQualifierList(), (TQualifierList{EvqOut}));

  // A misspelt name: the lookup's report, and the float 0.0 goes on.
  ClearLog();
  node = CallNamed("ff", {x});
  EXPECT_EQ(Log(), "ERROR: 0:12: 'ff' : no matching overloaded function found \n");
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  EXPECT_EQ(FloatAt(node), 0.0f);
  EXPECT_TRUE(context->errorFlag);
}

// The first argument of DeclareFunction is 0 here and 1 for the user functions above, and this
// decides whether a call counts as user-defined. The operator given last decides whether the call
// becomes an operation; radians is declared without one.
TEST_F(GrammarExprCalls, BuiltInFunctions) {
  DeclareFunction(0, "sin", Scalar(EbtFloat), {Scalar(EbtFloat)}, EOpSin);
  DeclareFunction(0, "pow", Scalar(EbtFloat), {Scalar(EbtFloat), Scalar(EbtFloat)}, EOpPow);
  DeclareFunction(0, "dot", Scalar(EbtFloat), {Vec(EbtFloat, 3), Vec(EbtFloat, 3)}, EOpDot);
  DeclareFunction(0, "radians", Scalar(EbtFloat), {Scalar(EbtFloat)});
  TIntermTyped* x = Sym("x", Scalar(EbtFloat), L(4));

  // One parameter and an operator: a unary operation at the argument's line.
  TIntermTyped* node = CallNamed("sin", {Float(1.0f)});
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  // The sine is inexact, so the comparison allows a few units in the last place. The results of
  // pow and dot further down are whole numbers and are compared exactly.
  EXPECT_FLOAT_EQ(FloatAt(node), 0.84147098f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  node = CallNamed("sin", {x});
  EXPECT_EQ(OpOf(node), EOpSin);
  EXPECT_EQ(node->getLine(), L(4));
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");

  // More parameters: an operator aggregate, folded when all are constant.
  node = CallNamed("pow", {Float(2.0f), Float(3.0f)});
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(FloatAt(node), 8.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  // One variable among the arguments is enough to prevent folding: the node keeps its operator,
  // and its type is float without const.
  node = CallNamed("pow", {x, Float(3.0f)});
  EXPECT_EQ(OpOf(node), EOpPow);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  // The folded dot product leaves its arguments' vector type for the result's.
  node = CallNamed("dot", {Floats({1, 2, 3}, Vec(EbtFloat, 3)), Floats({4, 5, 6}, Vec(EbtFloat, 3))});
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  // 1 * 4 + 2 * 5 + 3 * 6 = 32.
  EXPECT_EQ(FloatAt(node), 32.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");

  // A built-in without an operator is a call, not a user-defined one.
  node = CallNamed("radians", {x});
  ASSERT_NE(node->getAsAggregate(), nullptr);
  // The operator is the same as for a user function, so the user-defined flag and the mangled name
  // are what tell the two kinds of call apart.
  EXPECT_EQ(OpOf(node), EOpFunctionCall);
  EXPECT_FALSE(node->getAsAggregate()->isUserDefined());
  EXPECT_EQ(node->getAsAggregate()->getName(), "radians(f1;");
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(ended);
}

// A one-parameter built-in whose operation refuses the argument ends the
// parse; the action has written its own report.
TEST_F(GrammarExprCalls, RefusedUnaryBuiltInEndsTheParse) {
  // The declared parameter is a float, so the lookup accepts the argument. The refusal comes
  // later, when the logical not is built on a float operand.
  DeclareFunction(0, "negated", Scalar(EbtBool), {Scalar(EbtFloat)}, EOpLogicalNot);
  // Unlike a failed lookup, which goes on with 0.0, this path gives no node at all, and the ended
  // flag has to be set along with it.
  EXPECT_EQ(CallNamed("negated", {Float(1.0f, L(3))}), nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(Log(),
            "ERROR: 0:3: 'Internal Error' :  wrong operand type built in unary operator function.  Type: const "
            "float\n");
}

TEST_F(GrammarExprCalls, UnsizedArrayArgument) {
  YYSTYPE generic = Arguments(Named("h", L(2)), {Sym("u", ArrayOf(Scalar(EbtFloat), 0), L(3))}, L(2));
  EXPECT_EQ(Log(), "ERROR: 0:3: 'Error' : arrays used as function arguments must be declared with a size \n");
  EXPECT_EQ(generic.interm.function->getParamCount(), 1);
  EXPECT_EQ(generic.line, L(2));
}

TEST_F(GrammarExprConstructors, Operators) {
  const struct {
    TGrammar grammar;
    // For a matrix the second argument of Public is the number of columns and the fifth the number
    // of rows: 3 and 2 give mat3x2. The ES 1.00 rows leave the fifth out and get square matrices.
    TPublicType type;
    TOperator op;
  } cases[] = {
      {EGrammarEs100, Public(EbtFloat), EOpConstructFloat},
      {EGrammarEs100, Public(EbtFloat, 2), EOpConstructVec2},
      {EGrammarEs100, Public(EbtFloat, 4), EOpConstructVec4},
      {EGrammarEs100, Public(EbtFloat, 2, 0, true), EOpConstructMat2x2},
      {EGrammarEs100, Public(EbtFloat, 3, 0, true), EOpConstructMat3x3},
      {EGrammarEs100, Public(EbtFloat, 4, 0, true), EOpConstructMat4x4},
      {EGrammarEs100, Public(EbtInt), EOpConstructInt},
      {EGrammarEs100, Public(EbtInt, 3), EOpConstructIVec3},
      {EGrammarEs100, Public(EbtBool), EOpConstructBool},
      {EGrammarEs100, Public(EbtBool, 4), EOpConstructBVec4},
      {EGrammarEs300, Public(EbtFloat, 2, 0, true, 3), static_cast<TOperator>(154)},
      {EGrammarEs300, Public(EbtFloat, 4, 0, true, 4), static_cast<TOperator>(161)},
      {EGrammarEs300, Public(EbtFloat, 3, 0, true, 2), EOpConstructMat3x2},
      {EGrammarEs300, Public(EbtFloat, 4, 0, true, 3), EOpConstructMat4x3},
      {EGrammarEs300, Public(EbtUInt), EOpConstructUint},
      {EGrammarEs300, Public(EbtUInt, 2), EOpConstructUVec2},
      {EGrammarEs300, Public(EbtUInt, 4), EOpConstructUVec4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    Configure(c.grammar, EShLangVertex);
    TFunction* record = ConstructorRecord(c.type).interm.function;
    EXPECT_EQ(record->getBuiltInOp(), c.op);
    // A constructor's record has no name in front of the parenthesis and no parameters yet; the
    // operator alone identifies it at this point.
    EXPECT_EQ(record->getMangledName(), "(");
    EXPECT_EQ(record->getParamCount(), 0);
  }
  EXPECT_EQ(Log(), "");
}

// A type without a constructor is reported and goes on as the float
// constructor.
TEST_F(GrammarExprConstructors, TypesWithoutConstructor) {
  const struct {
    TGrammar grammar;
    TPublicType type;
    // The type as the report spells it. The size is not part of it: the two-component unsigned
    // type is reported as uint. The same basic type has constructors in ES 3.00, as the table
    // above shows, so that row depends on its grammar.
    const char* token;
  } cases[] = {
      {EGrammarEs100, Public(EbtSampler2D, 1, 13), "sampler2D"},
      {EGrammarEs100, Public(EbtUInt, 2, 13), "uint"},
      {EGrammarEs300, Public(EbtVoid, 1, 13), "void"},
      {EGrammarEs300, Public(EbtSamplerExternalOES, 1, 13), "samplerExternalOES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    Configure(c.grammar, EShLangFragment);
    ClearLog();
    // A variable, not a constant, so that the constructor is not folded and its operator can still
    // be read from the node.
    TIntermTyped* x = Sym("x", Scalar(EbtFloat));
    TIntermTyped* node = Construct(c.type, {x});
    EXPECT_EQ(Log(), "ERROR: 0:13: '" + std::string(c.token) + "' : cannot construct this type \n");
    EXPECT_EQ(OpOf(node), EOpConstructFloat);
    EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  }
}

TEST_F(GrammarExprConstructors, IntegerAndBoolVectorsInPackLanguages) {
  // The stage gate reports but does not refuse: all four languages go on to the same folded ivec2,
  // and the log alone differs.
  for (EShLanguage language : {EShLangVertex, EShLangFragment, EShLangPack, EShLangUnpack}) {
    SCOPED_TRACE(language);
    Configure(EGrammarEs100, language);
    ClearLog();
    TIntermTyped* node = Construct(Public(EbtInt, 2, 13), {Int(1)});
    const bool gated = language == EShLangPack || language == EShLangUnpack;
    EXPECT_EQ(Log(), gated ? "ERROR: 0:13: 'ivec2' :  supported in vertex/fragment shaders only  \n" : "");
    ASSERT_NE(node->getAsConstantUnion(), nullptr);
    EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of int");
    // One scalar fills both components of the vector, so the second component must be 1 as well.
    EXPECT_EQ(IntAt(node, 1), 1);
  }
  Configure(EGrammarEs300, EShLangPack);
  for (const auto& c : {std::pair{Public(EbtUInt, 3, 13), "uvec3"}, std::pair{Public(EbtBool, 4, 13), "bvec4"}}) {
    ClearLog();
    // No argument is passed and no call is completed, so the report must come while the type is
    // turned into its record.
    ConstructorRecord(c.first);
    EXPECT_EQ(Log(), "ERROR: 0:13: '" + std::string(c.second) + "' :  supported in vertex/fragment shaders only  \n");
  }
}

// A vector constructor drops its type's own precision in both grammars and keeps the default
// precision in ES 1.00 alone. A structure constructor keeps both values in either grammar.
TEST_F(GrammarExprConstructors, Precisions) {
  TPublicType vec = Public(EbtFloat, 4);
  vec.precision = EbpMedium;
  vec.defaultPrecision = EbpHigh;
  TType structure(EbtStruct);
  structure.setStruct(new TTypeList);
  TPublicType s = Public(EbtStruct);
  // The public type and its copies in the table below point to this local type, so it has to live
  // until the last record is built.
  s.structType = &structure;
  s.precision = EbpLow;
  s.defaultPrecision = EbpHigh;
  const struct {
    TGrammar grammar;
    TPublicType type;
    TPrecision precision;
    TPrecision defaultPrecision;
  } cases[] = {
      {EGrammarEs100, vec, EbpUndefined, EbpHigh},
      {EGrammarEs300, vec, EbpUndefined, EbpUndefined},
      {EGrammarEs100, s, EbpLow, EbpHigh},
      {EGrammarEs300, s, EbpLow, EbpHigh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.type);
    Configure(c.grammar, EShLangFragment);
    TFunction* record = ConstructorRecord(c.type).interm.function;
    EXPECT_EQ(record->getReturnType().getPrecision(), c.precision);
    EXPECT_EQ(record->getReturnType().getDefPrecision(), c.defaultPrecision);
  }
  // This runs under the grammar configured last in the loop, ES 3.00.
  EXPECT_EQ(ConstructorRecord(s).interm.function->getBuiltInOp(), EOpConstructStruct);
}

// A refused constructor call stands in as an empty constructor of the type.
TEST_F(GrammarExprConstructors, RefusedArguments) {
  TIntermTyped* node = Construct(Public(EbtFloat, 2), {Float(1), Float(2), Float(3)});
  EXPECT_EQ(Log(), "ERROR: 0:13: 'constructor' : too many arguments \n");
  ASSERT_NE(node->getAsAggregate(), nullptr);
  EXPECT_EQ(OpOf(node), EOpConstructVec2);
  EXPECT_TRUE(node->getAsAggregate()->getSequence().empty());
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of float");
  EXPECT_EQ(node->getLine(), L(13));
}

// An array constructor without a size takes the argument count, up to the
// largest array size.
TEST_F(GrammarExprConstructors, UnsizedArrayTakesTheArgumentCount) {
  Configure(EGrammarEs300, EShLangFragment);
  TPublicType unsized = Public(EbtFloat);
  // The array flag is set and no size is given, which is the form an unsized array type has when
  // it reaches the constructor.
  unsized.array = 1;
  TIntermTyped* node = Construct(unsized, {Float(1), Float(2), Float(3)});
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(node->isArray());
  EXPECT_EQ(node->getTypeRef().getArraySize(), 3);

  // 32767 is the largest value of a signed 16-bit integer, so the pair tests the last accepted
  // count and the first refused one.
  for (int count : {32767, 32768}) {
    SCOPED_TRACE(count);
    ClearLog();
    // Float runs once and the vector repeats its pointer, so every argument is the same constant
    // node.
    std::vector<TIntermTyped*> args(static_cast<size_t>(count), Float(0.5f));
    node = Construct(unsized, args);
    if (count == 32767) {
      EXPECT_EQ(Log(), "");
      EXPECT_EQ(node->getTypeRef().getArraySize(), 32767);
    } else {
      EXPECT_EQ(Log(), "ERROR: 0:13: 'constructor' : array size too large \n");
      EXPECT_EQ(node->getTypeRef().getArraySize(), 0);
      EXPECT_TRUE(node->getAsAggregate()->getSequence().empty());
    }
  }
}

}  // namespace
}  // namespace actiontest
