// Expression messages of whole compiles through the front-end interface (the
// built-in variables stand in for declarations), and a call action that ends
// the parse, run by the parser itself.
#include <string>

#include "frontend_compile/compile_fixture.h"
#include "grammar_harness.h"

namespace {

using GrammarExprCompile = compiletest::FrontEndTest;
using compiletest::Compile;

const char kSummary1[] = "ERROR: 1 compilation errors.  No code generated.\n\n";

bool HasError(const std::string& log) { return log.find("ERROR: 0:") != std::string::npos; }

// ES 1.00 keeps the integer operators for the pack and unpack languages; ES
// 3.00 has them in every shader.
TEST_F(GrammarExprCompile, IntegerOperatorsByVersion) {
  const struct {
    const char* expression;
    const char* op;
  } cases[] = {
      {"1 % 2", "%"}, {"1 << 2", "<<"}, {"8 >> 2", ">>"}, {"3 & 6", "&"},
      {"3 | 6", "|"}, {"3 ^ 6", "^"},  {"~1", "~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string source = std::string("void main() { ") + c.expression + "; }";
    for (EShLanguage stage : {EShLangVertex, EShLangFragment}) {
      EXPECT_EQ(Compile(source.c_str(), stage, 100).log,
                "ERROR: 0:1: '" + std::string(c.op) + "' :  supported in pack/unpack shaders only  \n" + kSummary1);
      EXPECT_FALSE(HasError(Compile(source.c_str(), stage, 300).log));
    }
  }
  // "*" and "/" are vertex and fragment operators in both versions.
  EXPECT_FALSE(HasError(Compile("void main() { 6 * 2 / 3; }", EShLangFragment, 100).log));
}

// The gate of an assignment operator reports when the operator is read,
// before the right-hand side; the assignment is then refused on its own.
TEST_F(GrammarExprCompile, AssignmentOperatorGateComesBeforeTheRightHandSide) {
  EXPECT_EQ(Compile("void main() { y %= x; }").log,
            "ERROR: 0:1: 'y' : undeclared identifier \n"
            "ERROR: 0:1: '%=' :  supported in pack/unpack shaders only  \n"
            "ERROR: 0:1: 'x' : undeclared identifier \n"
            "ERROR: 0:1: 'assign' :  cannot convert from 'float' to 'float'\n"
            "ERROR: 4 compilation errors.  No code generated.\n\n");
}

TEST_F(GrammarExprCompile, IntegerConstantRange) {
  const char* source = "void main() {\n  65535;\n  65536;\n}";
  EXPECT_EQ(Compile(source, EShLangFragment, 100).log,
            std::string("ERROR: 0:3: '' :  integer constant overflow \n") + kSummary1);
  EXPECT_FALSE(HasError(Compile(source, EShLangFragment, 300).log));
}

// A failed operation stands in as its left operand or as false, so the
// enclosing expression reports nothing more.
TEST_F(GrammarExprCompile, FailedOperationsGoOn) {
  const std::string fragCoord = "'FragCoord 4-component vector of float'";
  const struct {
    const char* statement;
    std::string error;
  } cases[] = {
      {"(gl_FragCoord < gl_FragCoord) || true;",
       "ERROR: 0:1: '<' :  wrong operand types  no operation '<' exists that takes a left-hand operand of type " +
           fragCoord + " and a right operand of type " + fragCoord + " (or there is no acceptable conversion)\n"},
      {"(gl_FragCoord + gl_FragCoord.xy) * 2.0;",
       "ERROR: 0:1: '+' :  wrong operand types  no operation '+' exists that takes a left-hand operand of type " +
           fragCoord +
           " and a right operand of type '2-component vector of float' (or there is no acceptable conversion)\n"},
      {"(true ? 1 : 2.0) + 1.0;",
       "ERROR: 0:1: ':' :  wrong operand types  no operation ':' exists that takes a left-hand operand of type "
       "'const int' and a right operand of type 'const float' (or there is no acceptable conversion)\n"},
      {"1.0 ? 2.0 : 3.0;", "ERROR: 0:1: '' : boolean expression expected \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(Compile((std::string("void main() { ") + c.statement + " }").c_str()).log, c.error + kSummary1);
  }
}

// ES 1.00: gl_FragColor and gl_FragData exclude each other, looked for one
// level below the assignment.
TEST_F(GrammarExprCompile, FragmentColourOrData) {
  EXPECT_EQ(Compile("void main() {\n"
                    "  gl_FragColor = gl_FragCoord;\n"
                    "  gl_FragData[0] = gl_FragCoord;\n"
                    "  gl_FragData[0].x = 1.0;\n"
                    "}")
                .log,
            std::string("ERROR: 0:3: 'bad assignment' :  bad assignment Cannot assign to gl_FragColor and gl_FragData "
                        "in the same program\n") +
                kSummary1);
  EXPECT_FALSE(HasError(Compile("void main() { gl_FragData[0] = gl_FragCoord; gl_FragData[0].x = 1.0; }").log));
}

// Calls of the standard functions resolve through their overloads and carry
// their return types.
TEST_F(GrammarExprCompile, StandardFunctionCalls) {
  EXPECT_EQ(Compile("void main() {\n"
                    "  gl_FragColor.x = dot(gl_FragCoord, gl_FragCoord) + sin(gl_FragCoord.y) + pow(2.0, 3.0);\n"
                    "  gl_FragColor.y = sin(1);\n"
                    "  gl_FragColor.z = clamp(gl_FragCoord, 0.0, 1.0);\n"
                    "}")
                .log,
            "ERROR: 0:3: 'sin' : no matching overloaded function found \n"
            "ERROR: 0:4: 'assign' :  cannot convert from '4-component vector of float' to 'float'\n"
            "ERROR: 2 compilation errors.  No code generated.\n\n");
}

// A declaration after a use of a declared name: the declaration rule reads the
// declarator list's node, never the name's symbol left in a token's cell.
TEST_F(GrammarExprCompile, DeclarationAfterAUse) {
  EXPECT_FALSE(HasError(Compile("void main() { gl_FragColor = gl_FragCoord; }\nfloat x;\nfloat y, z;").log));
}

// A one-parameter built-in whose operation refuses its argument ends the
// parse through the parser's error path, without a syntax error of its own.
TEST(GrammarExprParse, RefusedUnaryBuiltInEndsTheParse) {
  for (const grammartest::GrammarHooks* hooks : {&grammartest::kEs100, &grammartest::kEs300}) {
    SCOPED_TRACE(hooks->language);
    grammartest::GrammarHarness h(*hooks);
    TFunction* negated = new TFunction(NewPoolTString("negated"), TType(EbtBool), EOpLogicalNot);
    TParameter parameter = {nullptr, new TType(EbtFloat)};
    negated->addParameter(parameter);
    ASSERT_TRUE(h.table->getLevel(0)->insert(*negated));
    EXPECT_EQ(h.Parse({"void", "main", "(", ")", "{", "negated", "(", "1.0", ")", ";", "undeclared", ";", "}"}), 1);
    EXPECT_EQ(h.Log(),
              "ERROR: 0:1: 'Internal Error' :  wrong operand type built in unary operator function.  Type: const "
              "float\n");
    EXPECT_TRUE(h.context->errorFlag);
  }
}

}  // namespace
