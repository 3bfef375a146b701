// Function definitions and the translation unit: the function and parameter
// nodes, the definition checks, the parameters' scope, the pragma state a
// function node carries, and the tree root of sources with no declaration or a
// late syntax error.
#include <string>

#include "decl_fixture.h"
#include "statement_fixture.h"

namespace {

using compiletest::Compile;
using decltest::Parsed;
using stmttest::Errors;
using stmttest::kNoErrors;

using GrammarStmtFunction = compiletest::FrontEndTest;

TIntermAggregate* AggregateOf(TIntermNode* node) { return node != nullptr ? node->getAsAggregate() : nullptr; }

// A source of comments only has no external declaration: the root stays null
// and the compile ends with the empty-shader warning, in both versions (an
// input that delivered no token reports no syntax error).
TEST_F(GrammarStmtFunction, SourceWithoutDeclarations) {
  for (int version : {100, 300}) {
    SCOPED_TRACE(version);
    const char* source = "// a comment\n/* and\n another */\n";
    {
      // A compile starts from an empty pool: no fixture may live across it.
      Parsed p(source, version);
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.Log(), "");
      EXPECT_EQ(p.Context().treeRoot, nullptr);
    }
    const compiletest::Compiled c = Compile(source, EShLangFragment, version);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.log, "WARNING: 0 Empty shader. No code generated.\n\n");
  }
  const compiletest::Compiled correct = Compile("void main() {}");
  EXPECT_EQ(correct.result, 1);
  EXPECT_EQ(correct.log, kNoErrors);
}

TEST_F(GrammarStmtFunction, FunctionNode) {
  Parsed p("\nvoid main(void) {}");
  EXPECT_EQ(p.Log(), "");
  TIntermAggregate* function = AggregateOf(p.Context().treeRoot);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->getOp(), EOpFunction);
  EXPECT_EQ(function->getName(), "main(");
  EXPECT_EQ(function->getBasicType(), EbtVoid);
  EXPECT_EQ(function->getLine(), 2);
  // The parameter list, and no body child.
  ASSERT_EQ(function->getSequence().size(), 1u);
  TIntermAggregate* parameters = AggregateOf(function->getSequence()[0]);
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(parameters->getOp(), EOpParameters);
  EXPECT_TRUE(parameters->getSequence().empty());

  // Named and unnamed parameters each give a symbol node; the body follows.
  Parsed q("vec2 f(float a, vec2) { return vec2(a); }");
  EXPECT_EQ(q.Log(), "");
  function = AggregateOf(q.Context().treeRoot);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->getName(), "f(f1;vf2;");
  EXPECT_EQ(function->getTypeRef().getNominalSize(), 2);
  ASSERT_EQ(function->getSequence().size(), 2u);
  TIntermSequence& list = AggregateOf(function->getSequence()[0])->getSequence();
  ASSERT_EQ(list.size(), 2u);
  TIntermSymbol* a = list[0]->getAsSymbolNode();
  TIntermSymbol* unnamed = list[1]->getAsSymbolNode();
  ASSERT_TRUE(a != nullptr && unnamed != nullptr);
  EXPECT_EQ(a->getSymbol(), "a");
  EXPECT_EQ(a->getQualifier(), EvqIn);
  EXPECT_NE(a->getId(), 0);
  EXPECT_EQ(unnamed->getSymbol(), "");
  EXPECT_EQ(unnamed->getId(), 0);
  EXPECT_EQ(unnamed->getNominalSize(), 2);
  EXPECT_EQ(AggregateOf(function->getSequence()[1])->getOp(), EOpSequence);
}

TEST_F(GrammarStmtFunction, DefinitionChecks) {
  stmttest::ExpectLogs({
      {"float f(float);\nfloat f(float x) { return x; }\nfloat f(float y) { return y; }",
       "ERROR: 0:3: 'f' : function already has a body \n", 1},
      {"int main() { return 0; }", "ERROR: 0:1: 'int' :  main function cannot return a value\n", 1},
      {"void main(float x) {}", "ERROR: 0:1: 'main' : function cannot take any parameter(s) \n", 1},
      {"int main(int a) { return a; }",
       "ERROR: 0:1: 'main' : function cannot take any parameter(s) \n"
       "ERROR: 0:1: 'int' :  main function cannot return a value\n",
       2},
      {"float g(float a, float a) { return a; }", "ERROR: 0:1: 'a' : redefinition \n", 1},
      // The body shares the parameters' scope; they end with the function.
      {"float f(float x) { float x = 1.0; return x; }", "ERROR: 0:1: 'x' : redefinition \n", 1},
      {"float f(float x) { return x; }\nvoid main() { x; }", "ERROR: 0:2: 'x' : undeclared identifier \n", 1},
      // The message's location is the prototype's.
      {"float n(\n)\n{\n}", "ERROR: 0:2: '' : function does not return a value: n\n", 1},
  });
  EXPECT_EQ(Compile("float f(float);\nfloat f(float x) { return x; }\nvoid main() { f(1.0); }").log, kNoErrors);
}

// Both parameters of one name become symbol nodes; the second is not declared.
TEST_F(GrammarStmtFunction, RepeatedParameterName) {
  Parsed p("float g(float a, int a) { return a; }");
  EXPECT_EQ(p.Log(), "ERROR: 0:1: 'a' : redefinition \n");
  TIntermAggregate* function = AggregateOf(p.Context().treeRoot);
  ASSERT_NE(function, nullptr);
  TIntermSequence& list = AggregateOf(function->getSequence()[0])->getSequence();
  ASSERT_EQ(list.size(), 2u);
  TIntermSymbol* first = list[0]->getAsSymbolNode();
  TIntermSymbol* second = list[1]->getAsSymbolNode();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(first->getSymbol(), "a");
  EXPECT_EQ(second->getSymbol(), "a");
  EXPECT_EQ(first->getBasicType(), EbtFloat);
  EXPECT_EQ(second->getBasicType(), EbtInt);
  EXPECT_NE(first->getId(), second->getId());
}

// A function node carries the pragma state in force at its end.
TEST_F(GrammarStmtFunction, PragmaState) {
  Parsed p("void f() {}\n#pragma optimize(off)\n#pragma debug(on)\nvoid main() {}");
  EXPECT_EQ(p.Log(), "");
  TIntermAggregate* root = AggregateOf(p.Context().treeRoot);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->getSequence().size(), 2u);
  TIntermAggregate* f = AggregateOf(root->getSequence()[0]);
  TIntermAggregate* main = AggregateOf(root->getSequence()[1]);
  ASSERT_TRUE(f != nullptr && main != nullptr);
  EXPECT_TRUE(f->getOptimize());
  EXPECT_FALSE(f->getDebug());
  EXPECT_FALSE(main->getOptimize());
  EXPECT_TRUE(main->getDebug());
  for (TIntermAggregate* function : {f, main}) {
    ASSERT_NE(function->getPragmaTable(), nullptr);
    EXPECT_TRUE(function->getPragmaTable()->empty());
  }
}

// The root holds what was built before a syntax error ends the parse.
TEST_F(GrammarStmtFunction, RootAfterEveryExternalDeclaration) {
  Parsed p("void f() {}\nint a = ;");
  EXPECT_EQ(p.Log(), "ERROR: 0:2: ';' : Syntax error:  syntax error\n");
  TIntermAggregate* root = AggregateOf(p.Context().treeRoot);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getOp(), EOpFunction);
  EXPECT_EQ(root->getName(), "f(");

  // Declarations without code add nothing; the root gathers the rest in
  // source order.
  Parsed q("uniform float u;\nvoid f() {}\nfloat g = 1.0;\nvoid main() {}");
  EXPECT_EQ(q.Log(), "");
  root = AggregateOf(q.Context().treeRoot);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getOp(), EOpNull);
  ASSERT_EQ(root->getSequence().size(), 3u);
  EXPECT_EQ(AggregateOf(root->getSequence()[0])->getName(), "f(");
  EXPECT_EQ(AggregateOf(root->getSequence()[1])->getOp(), EOpSequence);
  EXPECT_EQ(AggregateOf(root->getSequence()[2])->getName(), "main(");
}

}  // namespace
