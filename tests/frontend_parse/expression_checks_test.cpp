// The checks on expressions: l-values, constant, integer and boolean
// expressions, constructor calls and switch bodies.
#include <string>
#include <vector>

#include "tests/frontend_parse/parse_fixture.h"

namespace parsetest {
namespace {

// Builds small expression trees by hand and passes them to the checks directly, so no shader text
// has to be parsed to reach a given node shape.
class ExpressionCheckTest : public ParseTest {
 protected:
  // The node takes the type of its left operand whatever the operator is, so an index node keeps
  // the array type instead of the element type. That is enough for the l-value tests, which look
  // at the operators and at the base symbol.
  TIntermBinary* Binary(TOperator op, TIntermTyped* left, TIntermTyped* right) {
    TIntermBinary* b = new TIntermBinary(op);
    b->setLeft(left);
    b->setRight(right);
    b->setType(left->getTypeRef());
    return b;
  }
  TIntermBinary* Swizzle(TIntermTyped* base, std::initializer_list<int> offsets) {
    TVectorFields f{};
    // f starts zeroed, so num serves both as the next free slot and as the final count. Offsets
    // are component indexes: {0, 1} stands for .xy.
    for (int o : offsets) f.offsets[f.num++] = o;
    return Binary(EOpVectorSwizzle, base, intermediate->addSwizzle(f, 0));
  }
  // Runs the check at line 7 with op "="; answers its result and the log.
  std::pair<bool, std::string> LValue(TIntermTyped* node) {
    // The log is cleared first, so the text returned belongs to this one call.
    ClearLog();
    const bool failed = context->lValueErrorCheck(Loc(0, 7), "=", node);
    return {failed, Log()};
  }
};

// Each qualifier that forbids writing has its own wording, while the frame around it stays the
// same: the operator, then the symbol's name in quotes, then the reason in parentheses.
TEST_F(ExpressionCheckTest, LValueMessagesByQualifier) {
  struct Case {
    TQualifier qualifier;
    const char* message;
  };
  const Case cases[] = {
      {EvqConst, "can't modify a const"},
      {EvqConstReadOnly, "can't modify a const"},
      {EvqAttribute, "can't modify an attribute"},
      {EvqVaryingIn, "can't modify a varying"},
      {EvqUniform, "can't modify a uniform"},
      {EvqUniformBlock, "can't modify a default Uniform Block member"},
      {EvqInput, "can't modify an input"},
      {EvqVertexID, "can't modify gl_VertexID"},
      {EvqInstanceID, "can't modify gl_InstanceID"},
      {EvqFace, "can't modify gl_FrontFace"},
      {EvqFragCoord, "can't modify gl_FragCoord"},
  };
  for (const Case& k : cases) {
    auto [failed, log] = LValue(Sym("v", Vec(EbtFloat, 4, k.qualifier)));
    EXPECT_TRUE(failed) << k.qualifier;
    EXPECT_EQ(log, std::string("ERROR: 0:7: '=' :  l-value required \"v\" (") + k.message + ")\n") << k.qualifier;
  }
  // Writable qualifiers pass.
  for (TQualifier q : {EvqTemporary, EvqGlobal, EvqVaryingOut, EvqFragOut, EvqOut, EvqInOut, EvqIn, EvqPosition,
                       EvqFragColor, EvqFragData, EvqOutput}) {
    // EvqIn is among the writable ones because a plain in parameter is a local copy in GLSL. A
    // const in parameter has EvqConstReadOnly and is refused above.
    auto [failed, log] = LValue(Sym("v", Vec(EbtFloat, 4, q)));
    EXPECT_FALSE(failed) << q;
    EXPECT_EQ(log, "") << q;
  }
}

// Some types cannot be assigned whatever their qualifier. The samplers are given EvqIn, which
// passes for a float vector, so the basic type must be what causes the error.
TEST_F(ExpressionCheckTest, LValueMessagesByBasicType) {
  for (TBasicType sampler : {EbtSampler2D, EbtSamplerCube, EbtSampler2DArrayShadow, EbtUSampler3D,
                             EbtSamplerExternalOES, EbtSamplerExternalNV12}) {
    auto [failed, log] = LValue(Sym("s", Scalar(sampler, EvqIn)));
    EXPECT_TRUE(failed) << sampler;
    EXPECT_EQ(log, "ERROR: 0:7: '=' :  l-value required \"s\" (can't modify a sampler)\n") << sampler;
  }
  auto [failed, log] = LValue(Sym("n", Scalar(EbtVoid)));
  EXPECT_TRUE(failed);
  EXPECT_EQ(log, "ERROR: 0:7: '=' :  l-value required \"n\" (can't modify void)\n");
}

TEST_F(ExpressionCheckTest, LValueOfNodesThatAreNotSymbols) {
  // A constant: the message alone in parentheses.
  auto [constFailed, constLog] = LValue(Floats({1.0f}));
  EXPECT_TRUE(constFailed);
  EXPECT_EQ(constLog, "ERROR: 0:7: '=' :  l-value required (can't modify a const)\n");
  // A temporary result of an operation: no extra text.
  TIntermUnary* negation = new TIntermUnary(EOpNegative, Scalar(EbtFloat));
  negation->setOperand(Sym("a", Scalar(EbtFloat)));
  auto [unaryFailed, unaryLog] = LValue(negation);
  EXPECT_TRUE(unaryFailed);
  EXPECT_EQ(unaryLog, "ERROR: 0:7: '=' :  l-value required \n");
  // Binary operators other than indexing and swizzles, including a block member.
  for (TOperator op : {EOpAdd, EOpIndexDirectBlock, EOpComma}) {
    // Both operands are writable symbols, so the operator alone decides. EOpComma is refused too,
    // although its right operand could be assigned by itself.
    auto [failed, log] = LValue(Binary(op, Sym("a", Scalar(EbtFloat)), Sym("b", Scalar(EbtFloat))));
    EXPECT_TRUE(failed) << op;
    EXPECT_EQ(log, "ERROR: 0:7: '=' :  l-value required \n") << op;
  }
}

// The check walks down the left operands of index and swizzle nodes until it reaches the base, so
// the base decides whether the whole expression can be written. A swizzle adds one rule of its
// own, that no component may occur twice.
TEST_F(ExpressionCheckTest, LValueThroughIndexingAndSwizzles) {
  TIntermTyped* v = Sym("v", Vec(EbtFloat, 4));
  // Component 0 occurs twice, so an assignment would store two values in one place. The reversed
  // swizzle below names four different components and is accepted.
  auto [dupFailed, dupLog] = LValue(Swizzle(v, {0, 1, 0}));
  EXPECT_TRUE(dupFailed);
  EXPECT_EQ(dupLog, "ERROR: 0:7: '=' :  l-value of swizzle cannot have duplicate components \n");

  auto [okFailed, okLog] = LValue(Swizzle(v, {3, 2, 1, 0}));
  EXPECT_FALSE(okFailed);
  EXPECT_EQ(okLog, "");

  // u[1].xy with u a uniform array: the symbol's message.
  TIntermTyped* u = Sym("u", ArrayOf(Vec(EbtFloat, 4, EvqUniform), 3));
  // The path goes from the swizzle to the index node and then to u, two levels down, and the
  // message names u.
  auto [uFailed, uLog] = LValue(Swizzle(Binary(EOpIndexDirect, u, Ints({1})), {0, 1}));
  EXPECT_TRUE(uFailed);
  EXPECT_EQ(uLog, "ERROR: 0:7: '=' :  l-value required \"u\" (can't modify a uniform)\n");

  // An error on the left of a swizzle is reported before duplicates are looked for.
  auto [leftFailed, leftLog] = LValue(Swizzle(Sym("c", Vec(EbtFloat, 4, EvqConst)), {0, 0}));
  EXPECT_TRUE(leftFailed);
  EXPECT_EQ(leftLog, "ERROR: 0:7: '=' :  l-value required \"c\" (can't modify a const)\n");

  // Indirect and structure indexing pass through to the base.
  auto [indirectFailed, indirectLog] =
      LValue(Binary(EOpIndexIndirect, Sym("w", ArrayOf(Vec(EbtFloat, 4), 3)), Sym("i", Scalar(EbtInt))));
  EXPECT_FALSE(indirectFailed);
  auto [structFailed, structLog] =
      LValue(Binary(EOpIndexDirectStruct, Sym("s", Scalar(EbtFloat, EvqAttribute)), Ints({0})));
  // The attribute qualifier sits on the base, so this shows that the error comes back up through a
  // structure index.
  EXPECT_TRUE(structFailed);
  EXPECT_EQ(structLog, "ERROR: 0:7: '=' :  l-value required \"s\" (can't modify an attribute)\n");
}

// constErrorCheck and integerErrorCheck take no location and report at the line stored in the
// node, hence the Loc passed to those symbols. boolErrorCheck is given the location separately.
TEST_F(ExpressionCheckTest, ConstIntegerAndBoolChecks) {
  TIntermTyped* constant = Floats({1.0f});
  TIntermTyped* variable = Sym("x", Scalar(EbtFloat), Loc(0, 9));
  EXPECT_FALSE(context->constErrorCheck(constant));
  EXPECT_TRUE(context->constErrorCheck(variable));

  // Signed and unsigned scalars both count as integers. An integer vector does not, as the
  // two-component case below shows.
  EXPECT_FALSE(context->integerErrorCheck(Sym("i", Scalar(EbtInt)), "[]"));
  EXPECT_FALSE(context->integerErrorCheck(Sym("u", Scalar(EbtUInt)), "[]"));
  EXPECT_TRUE(context->integerErrorCheck(Sym("f", Scalar(EbtFloat), Loc(0, 10)), "[]"));
  EXPECT_TRUE(context->integerErrorCheck(Sym("iv", Vec(EbtInt, 2), Loc(0, 11)), "[]"));

  EXPECT_FALSE(context->boolErrorCheck(Loc(0, 12), Sym("b", Scalar(EbtBool))));
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 13), Sym("bv", Vec(EbtBool, 2))));
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 14), Sym("ba", ArrayOf(Scalar(EbtBool), 2))));
  EXPECT_TRUE(context->boolErrorCheck(Loc(0, 15), Sym("i", Scalar(EbtInt))));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:9: '' : constant expression required ",
                         "ERROR: 0:10: '[]' : integer expression required ",
                         "ERROR: 0:11: '[]' : integer expression required ",
                         "ERROR: 0:13: '' : boolean expression expected ",
                         "ERROR: 0:14: '' : boolean expression expected ",
                         "ERROR: 0:15: '' : boolean expression expected ",
                     }));
}

// A table of constructor calls, named by what they would look like in a shader. The check returns
// true after reporting an error and also fills in the constructed type.
TEST_F(ExpressionCheckTest, ConstructorErrorCheck) {
  const TType f = Scalar(EbtFloat);
  const TType cf = Scalar(EbtFloat, EvqConst);
  const TType S = Struct("S", {{"a", f}, {"b", f}});
  const TType sampler = Scalar(EbtSampler2D);
  const TType withSampler = Struct("T", {{"s", sampler}});
  struct Case {
    const char* name;
    TOperator op;
    TType result;
    std::vector<TType> params;
    // The check receives the arguments in two forms: the parameter types collected in the
    // function, which it counts, and the argument node, whose own type is tested for void and
    // samplers. The two need not match in this table.
    TType argument;  // type of the argument node handed to the check
    const char* message;  // empty: passes
  };
  // Components are added up until the target is full. vec3(vec2, vec2) passes because the second
  // argument is still needed after 2 of 3, while in vec2(float, float, float) the third comes
  // after 2 of 2. A single scalar or a single matrix is enough for a matrix of another size.
  // mat3(mat2, vec4, float) supplies exactly 4 + 4 + 1 = 9 components, so only the rule on matrix
  // arguments can refuse it.
  const Case cases[] = {
      {"vec4(float)", EOpConstructVec4, Vec(EbtFloat, 4), {f}, f, ""},
      {"vec4(float, float)", EOpConstructVec4, Vec(EbtFloat, 4), {f, f}, f, "not enough data provided for construction"},
      {"vec2(float, float, float)", EOpConstructVec2, Vec(EbtFloat, 2), {f, f, f}, f, "too many arguments"},
      {"vec4(vec2, vec2)", EOpConstructVec4, Vec(EbtFloat, 4), {Vec(EbtFloat, 2), Vec(EbtFloat, 2)}, f, ""},
      // The last argument may carry surplus components.
      {"vec3(vec2, vec2)", EOpConstructVec3, Vec(EbtFloat, 3), {Vec(EbtFloat, 2), Vec(EbtFloat, 2)}, f, ""},
      {"mat3(mat4)", EOpConstructMat3x3, Mat(3, 3), {Mat(4, 4)}, Mat(4, 4), ""},
      {"mat4(mat3)", EOpConstructMat4x4, Mat(4, 4), {Mat(3, 3)}, Mat(3, 3), ""},
      {"mat2(float)", EOpConstructMat2x2, Mat(2, 2), {f}, f, ""},
      {"mat2(vec2, vec2)", EOpConstructMat2x2, Mat(2, 2), {Vec(EbtFloat, 2), Vec(EbtFloat, 2)}, f, ""},
      {"mat3(vec2)", EOpConstructMat3x3, Mat(3, 3), {Vec(EbtFloat, 2)}, f, "not enough data provided for construction"},
      {"mat3(mat2, vec4, float)", EOpConstructMat3x3, Mat(3, 3), {Mat(2, 2), Vec(EbtFloat, 4), f}, f,
       "if a matrix argument is given to a matrix constructor, it is an error to have any other arguments."},
      {"mat2(mat2, float)", EOpConstructMat2x2, Mat(2, 2), {Mat(2, 2), f}, f, "too many arguments"},
      {"float[3](float, float)", EOpConstructFloat, ArrayOf(f, 3), {f, f}, f,
       "array constructor needs one argument per array element"},
      {"vec4(float[2])", EOpConstructVec4, Vec(EbtFloat, 4), {ArrayOf(f, 2)}, f,
       "constructing from a non-dereferenced array"},
      {"vec4(sampler2D)", EOpConstructVec4, Vec(EbtFloat, 4), {Scalar(EbtSampler2D)}, Scalar(EbtSampler2D),
       "cannot convert a sampler"},
      {"vec4(void)", EOpConstructVec4, Vec(EbtFloat, 4), {Scalar(EbtVoid)}, Scalar(EbtVoid),
       "cannot convert a void"},
      {"S(float, float)", EOpConstructStruct, S, {f, f}, f, ""},
      {"S(float)", EOpConstructStruct, S, {f}, f,
       "Number of constructor parameters does not match the number of structure fields"},
      {"S(float, float, float)", EOpConstructStruct, S, {f, f, f}, f,
       "Number of constructor parameters does not match the number of structure fields"},
      {"vec4(cf, cf, cf, cf)", EOpConstructVec4, Vec(EbtFloat, 4), {cf, cf, cf, cf}, cf, ""},
      // A structure constructor takes a sampler member's argument; only void is refused.
      {"T(sampler2D)", EOpConstructStruct, withSampler, {sampler}, sampler, ""},
      {"T(void)", EOpConstructStruct, withSampler, {Scalar(EbtVoid)}, Scalar(EbtVoid), "cannot convert a void"},
  };
  for (const Case& k : cases) {
    ClearLog();
    TFunction* fn = new TFunction(NewPoolTString("c"), k.result, k.op);
    for (const TType& p : k.params) {
      // Constructor parameters have no name, and the type is copied so that the parameter does not
      // point into the table.
      TParameter param{nullptr, new TType(p)};
      fn->addParameter(param);
    }
    // Starts as void, which no row has as its result, so the last comparison shows that the type
    // is filled in even when the check fails.
    TType type(EbtVoid);
    const bool failed = context->constructorErrorCheck(Loc(0, 9), Sym("arg", k.argument), *fn, k.op, &type);
    const std::string expected = *k.message ? std::string("ERROR: 0:9: 'constructor' : ") + k.message + " \n" : "";
    EXPECT_EQ(failed, *k.message != '\0') << k.name;
    EXPECT_EQ(Log(), expected) << k.name;
    EXPECT_EQ(type.getBasicType(), k.result.getBasicType()) << k.name;
  }
}

TEST_F(ExpressionCheckTest, ConstructorTypeQualifierAndArraySize) {
  // The argument node is a plain float for every call, so differences in the outcome come from the
  // result type and the parameter list alone.
  auto check = [&](const TType& result, std::initializer_list<TType> params, TOperator op, TType& type) {
    TFunction* fn = Function("c", result, params, op);
    return context->constructorErrorCheck(Loc(0, 2), Sym("arg", Scalar(EbtFloat)), *fn, op, &type);
  };
  // All arguments const: the constructed type is const.
  TType type;
  EXPECT_FALSE(check(Vec(EbtFloat, 2), {Scalar(EbtFloat, EvqConst), Scalar(EbtFloat, EvqConst)}, EOpConstructVec2,
                     type));
  EXPECT_EQ(type.getQualifier(), EvqConst);
  // One argument that is not const is enough to make the result a temporary. The same type object
  // is reused from the call before, so its const qualifier has to be overwritten.
  EXPECT_FALSE(check(Vec(EbtFloat, 2), {Scalar(EbtFloat, EvqConst), Scalar(EbtFloat)}, EOpConstructVec2, type));
  EXPECT_EQ(type.getQualifier(), EvqTemporary);

  // An unsized array constructor takes its size from the arguments.
  EXPECT_FALSE(check(ArrayOf(Scalar(EbtFloat), 0), {Scalar(EbtFloat), Scalar(EbtFloat)}, EOpConstructFloat, type));
  EXPECT_TRUE(type.isArray());
  EXPECT_EQ(type.getArraySize(), 2);

  // No arguments: const, and not enough data.
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(check(Vec(EbtFloat, 4), {}, EOpConstructVec4, type));
  // With no arguments there is none that is not const, so the type comes out const even though the
  // call fails.
  EXPECT_EQ(type.getQualifier(), EvqConst);
  EXPECT_EQ(Log(), "ERROR: 0:2: 'constructor' : not enough data provided for construction \n");
}

// A loop is a node without a type, so it cannot be an argument. One float would be enough for a
// vec2, which leaves the node itself as the cause of the error.
TEST_F(ExpressionCheckTest, ConstructorArgumentWithoutType) {
  TFunction* fn = Function("c", Vec(EbtFloat, 2), {Scalar(EbtFloat)}, EOpConstructVec2);
  TIntermNode* loop = intermediate->addLoop(nullptr, nullptr, nullptr, true, 0);
  TType type;
  EXPECT_TRUE(context->constructorErrorCheck(Loc(0, 3), loop, *fn, EOpConstructVec2, &type));
  EXPECT_EQ(Log(), "ERROR: 0:3: 'constructor' : constructor argument does not have a type \n");
}

// Models a switch body as one flat list in which labels are branch nodes standing between the
// statements, not parents of them.
class SwitchTest : public ParseTest {
 protected:
  TIntermNode* Case(int value) { return intermediate->addBranch(EOpCase, Ints({value}), 0); }
  TIntermNode* Default() { return intermediate->addBranch(EOpDefault, 0); }
  TIntermNode* Statement() { return Sym("s", Scalar(EbtFloat)); }
  std::string Check(std::initializer_list<TIntermNode*> statements, bool& failed) {
    ClearLog();
    TIntermAggregate* body = List(statements);
    body->setLine(Loc(0, 20));
    failed = context->switchStmtListCheck(body);
    return Log();
  }
};

TEST_F(SwitchTest, Rules) {
  bool failed = false;
  EXPECT_EQ(Check({Statement(), Case(1), Statement()}, failed),
            "ERROR: 0:20: '' : No statements are allowed in a switch statement before the first case statement \n");
  EXPECT_TRUE(failed);
  // The default label is the last entry, so nothing follows it before the end of the switch.
  EXPECT_EQ(Check({Case(1), Statement(), Default()}, failed),
            "ERROR: 0:20: '' : It is an error to have no statement between a label and the end of the switch "
            "statement \n");
  EXPECT_TRUE(failed);
  // The two labels with value 1 have another label between them, so comparing neighbours would not
  // be enough to find the repeat.
  EXPECT_EQ(Check({Case(1), Statement(), Case(2), Case(1), Statement()}, failed),
            "ERROR: 0:20: '' : Duplicated constant expression in a case label \n");
  EXPECT_TRUE(failed);
  // Two default labels are not looked for here.
  EXPECT_EQ(Check({Default(), Statement(), Default(), Statement()}, failed), "");
  EXPECT_FALSE(failed);
  // Labels may follow each other directly: Case(1) and Case(2) share the statement after them. The
  // rule about missing statements concerns the end of the body, not the gap between labels.
  EXPECT_EQ(Check({Case(1), Case(2), Statement(), Default(), Statement()}, failed), "");
  EXPECT_FALSE(failed);
}

TEST_F(SwitchTest, CaseValueOfANonConstantLabelIsZero) {
  bool failed = false;
  TIntermNode* variableLabel = intermediate->addBranch(EOpCase, Sym("x", Scalar(EbtInt)), 0);
  // The label on x has no constant to read and counts as 0, so it collides with Case(0). The
  // duplicate is all that is reported; that the label is not constant goes unmentioned by this
  // check.
  EXPECT_EQ(Check({Case(0), Statement(), variableLabel, Statement()}, failed),
            "ERROR: 0:20: '' : Duplicated constant expression in a case label \n");
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace parsetest
