// The statement rules of both grammars through whole compiles: the trees of
// loops, conditions and the dangling else as the tree listing shows them, the
// scopes of default precisions, the ES 3.00 switch with its labels, and the
// jump statements with their messages.
#include <string>

#include "action_fixture.h"
#include "statement_fixture.h"

namespace {

using compiletest::Compile;
using stmttest::CompileListing;
using stmttest::Errors;
using stmttest::ExpectLogs;
using stmttest::kNoErrors;

using GrammarStmtTree = compiletest::FrontEndTest;
using GrammarStmtScopes = compiletest::FrontEndTest;
using GrammarStmtSwitch = compiletest::FrontEndTest;
using GrammarStmtJumps = compiletest::FrontEndTest;

class GrammarStmtActions : public actiontest::ActionTest {};
using actiontest::L;

TEST_F(GrammarStmtTree, ForLoopIsASequenceOfItsInitAndTheLoop) {
  const stmttest::Listing declared = CompileListing(
      "void main() {\n"
      "  for (int i = 0; i < 4; i++) {}\n"
      "}");
  EXPECT_EQ(declared.log, "");
  EXPECT_EQ(declared.tree,
            "0:1Function - void main(\n"
            "0:1  Function Parameters: \n"
            "0:2  Sequence\n"
            "0:2    Sequence\n"
            "0:2      Sequence\n"
            "0:2        move second child to first child (int)\n"
            "0:2          'i' (int)\n"
            "0:2          0 (const int)\n"
            "0:2      Loop with condition tested first\n"
            "0:2        Loop Condition\n"
            "0:2        Compare Less Than (bool)\n"
            "0:2          'i' (int)\n"
            "0:2          4 (const int)\n"
            "0:2        No loop body\n"
            "0:2        Loop Terminal Expression\n"
            "0:2        Post-Increment (int)\n"
            "0:2          'i' (int)\n");

  // Without an init statement the sequence holds the loop alone.
  EXPECT_EQ(CompileListing("void main() {\n  for (;;) {}\n}").tree,
            "0:1Function - void main(\n"
            "0:1  Function Parameters: \n"
            "0:2  Sequence\n"
            "0:2    Sequence\n"
            "0:2      Loop with condition tested first\n"
            "0:2        No loop condition\n"
            "0:2        No loop body\n");
}

// The declared condition variable lives in the loop's scope; the test is the
// initializer, not an assignment.
TEST_F(GrammarStmtTree, WhileConditionDeclaresItsVariable) {
  const stmttest::Listing l = CompileListing(
      "bool f() { return true; }\n"
      "void main() {\n"
      "  while (bool b = f()) { b; }\n"
      "}");
  EXPECT_EQ(l.log, "");
  EXPECT_EQ(l.tree,
            "0:? Sequence\n"
            "0:1  Function - bool f(\n"
            "0:1    Function Parameters: \n"
            "0:1    Sequence\n"
            "0:1      Branch: Return with expression\n"
            "0:1        true (const bool)\n"
            "0:2  Function - void main(\n"
            "0:2    Function Parameters: \n"
            "0:3    Sequence\n"
            "0:3      Loop with condition tested first\n"
            "0:3        Loop Condition\n"
            "0:3        Function Call: f( (bool)\n"
            "0:3        Loop Body\n"
            "0:3        Sequence\n"
            "0:3          'b' (bool)\n");
  // Outside the loop the name is gone.
  EXPECT_EQ(Compile("bool f() { return true; }\nvoid main() {\n  while (bool b = f()) {}\n  b;\n}").log,
            Errors("ERROR: 0:4: 'b' : undeclared identifier \n", 1));
}

TEST_F(GrammarStmtTree, ElseBelongsToTheInnerIf) {
  // One line, so that the ES 3.00 form differs only in its line number.
  const std::string source = "uniform bool a, b; void x() {} void y() {} void main() { if (a) if (b) x(); else y(); }";
  const std::string tree =
      "0:? Sequence\n"
      "0:1  Function - void x(\n"
      "0:1    Function Parameters: \n"
      "0:1  Function - void y(\n"
      "0:1    Function Parameters: \n"
      "0:1  Function - void main(\n"
      "0:1    Function Parameters: \n"
      "0:1    Sequence\n"
      "0:1      Test condition and select (void)\n"
      "0:1        Condition\n"
      "0:1        'a' (uniform bool)\n"
      "0:1        true case\n"
      "0:1        Test condition and select (void)\n"
      "0:1          Condition\n"
      "0:1          'b' (uniform bool)\n"
      "0:1          true case\n"
      "0:1          Function Call: x( (void)\n"
      "0:1          false case\n"
      "0:1          Function Call: y( (void)\n";
  EXPECT_EQ(CompileListing(source.c_str()).tree, tree);
  std::string second = tree;
  for (size_t at = second.find("0:1"); at != std::string::npos; at = second.find("0:1", at)) second[at + 2] = '2';
  EXPECT_EQ(CompileListing(("#version 300 es\n" + source).c_str(), EShLangFragment, 300).tree, second);
}

// Empty blocks and empty statements leave no node: main keeps only its
// parameter list.
TEST_F(GrammarStmtTree, EmptyStatementsLeaveNoNode) {
  for (const char* source : {"void main() { {} ; { ; ; } }", "void main() {}"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(CompileListing(source).tree, "0:1Function - void main(\n0:1  Function Parameters: \n");
  }
}

// A comma inside a function body is a sequence operator, not an error.
TEST_F(GrammarStmtTree, CommaInsideAFunction) {
  EXPECT_EQ(Compile("void main() { float a = 1.0, b = 2.0; a = 3.0, b = 4.0; }").log, kNoErrors);
  EXPECT_EQ(Compile("float a = 1.0, b = (a, 2.0);").log,
            Errors("ERROR: 0:1: 'at global level' : invalid sequence operator \n", 1));
}

TEST_F(GrammarStmtTree, ConditionsMustBeScalarBooleans) {
  // The do loop reports at its final ";".
  EXPECT_EQ(Compile("void main() {\n  int x = 1;\n  do {\n  } while (x)\n  ;\n}").log,
            Errors("ERROR: 0:5: '' : boolean expression expected \n", 1));
  ExpectLogs({
      // The if statement at the line of "if", a condition at its expression.
      {"void main() {\n  if (\n1.0) {}\n}", "ERROR: 0:2: '' : boolean expression expected \n", 1},
      {"void main() {\n  while (\n  vec2(1.0) == vec2(1.0) && 2 > 1) {}\n  while (1) {}\n}",
       "ERROR: 0:4: '' : boolean expression expected \n", 1},
      {"void main() {\n  for (; bvec2(true).x;) {}\n  for (; bvec2(true);) {}\n}",
       "ERROR: 0:3: '' : boolean expression expected \n", 1},
      // A declared condition variable must be a bool, at the identifier.
      {"void main() {\n  while (int\n  n = 1) {}\n}", "ERROR: 0:3: '' : boolean expression expected \n", 1},
  });
}

// Default precisions: a precision statement lasts to the end of its block; an
// ES 1.00 braced loop body shares the loop's scope, so its statement changes
// the enclosing block's default; directly in a function body it changes the
// global default.
TEST_F(GrammarStmtScopes, DefaultPrecisionsFollowTheBlocks) {
  const stmttest::Listing es300 = CompileListing(
      "#version 300 es\n"
      "precision highp float;\n"
      "void main() {\n"
      "  float a = 0.0;\n"
      "  {\n"
      "    precision lowp float;\n"
      "    float b = 0.0;\n"
      "  }\n"
      "  float c = 0.0;\n"
      "  for (int i = 0; i < 1; i++) { precision lowp float; float d = 0.0; }\n"
      "  float e = 0.0;\n"
      "  precision mediump float;\n"
      "  float f = 0.0;\n"
      "}\n"
      "void other() { float g = 0.0; }",
      EShLangFragment, 300);
  EXPECT_EQ(es300.log, "");
  // int keeps the fragment stage's initial medium throughout.
  const std::map<std::string, int> expected300 = {{"a", EbpHigh}, {"b", EbpLow},    {"c", EbpHigh},   {"d", EbpLow},
                                                  {"e", EbpHigh}, {"f", EbpMedium}, {"g", EbpMedium}, {"i", EbpMedium}};
  EXPECT_EQ(es300.precisions, expected300);

  // ES 1.00 fragment shaders start at medium.
  const stmttest::Listing es100 = CompileListing(
      "void main() {\n"
      "  float a = 0.0;\n"
      "  {\n"
      "    for (int i = 0; i < 1; i++) { precision highp float; float d = 0.0; }\n"
      "    float e = 0.0;\n"
      "  }\n"
      "  float f = 0.0;\n"
      "  precision highp float;\n"
      "}\n"
      "void other() { float g = 0.0; }");
  EXPECT_EQ(es100.log, "");
  const std::map<std::string, int> expected100 = {{"a", EbpMedium}, {"d", EbpHigh}, {"e", EbpHigh},
                                                  {"f", EbpMedium}, {"g", EbpHigh}, {"i", EbpMedium}};
  EXPECT_EQ(es100.precisions, expected100);
}

// Names declared in a block end with it; a for loop's names end with the loop.
TEST_F(GrammarStmtScopes, NamesEndWithTheirScope) {
  EXPECT_EQ(Compile("void main() {\n  { float a; }\n  a;\n  for (int i = 0; i < 2; i++) {}\n  i;\n}").log,
            Errors("ERROR: 0:3: 'a' : undeclared identifier \n"
                   "ERROR: 0:5: 'i' : undeclared identifier \n",
                   2));
  // ES 3.00: a braced loop body has a scope of its own inside the loop's.
  EXPECT_EQ(
      Compile("#version 300 es\nvoid main() { for (int i = 0; i < 2; i++) { int i = 1; } }", EShLangFragment, 300).log,
      kNoErrors);
  EXPECT_EQ(Compile("void main() { for (int i = 0; i < 2; i++) { int i = 1; } }").log,
            Errors("ERROR: 0:1: 'i' : redefinition \n", 1));
}

TEST_F(GrammarStmtSwitch, BreakContinueAndLabels) {
  const std::string head = "#version 300 es\nvoid main() {\n  int x = 1;\n";
  const std::string nested =
      "No case label can be nested inside other control flow nested within their corresponding switch";
  const std::string nestedDefault =
      "No default label can be nested inside other control flow nested within their corresponding switch";
  std::vector<stmttest::LogCase> cases = {
      {"  switch (x) { case 0: break; }\n", "", 0},
      {"  switch (x) {\n  case 0: continue;\n  }\n",
       "ERROR: 0:5: '' : continue statement only allowed in loop statements \n", 1},
      {"  for (;;) { switch (x) { case 0: continue; } }\n", "", 0},
      {"  switch (x) { case 0: if (x == 0) {\n  case 1: x = 2; } break; }\n", "ERROR: 0:5: '' : " + nested + " \n", 1},
      {"  switch (x) { case 0: while (true) {\n  default: x = 2; } break; }\n",
       "ERROR: 0:5: '' : " + nestedDefault + " \n", 1},
      // A switch inside a loop inside a switch opens label scopes of its own.
      {"  switch (x) { case 0: for (;;) { switch (x) { case 1: break; default: break; } break; } break; }\n", "", 0},
      {"  switch (x) { default: x = 1;\n  default: x = 2; }\n", "ERROR: 0:5: '' : " + nestedDefault + " \n", 1},
      // A switch with its default label gives back its own entry: a stray
      // label after it is outside any switch.
      {"  switch (x) { default: x = 1; }\n  default: x = 2;\n", "ERROR: 0:5: '' : " + nestedDefault + " \n", 1},
      {"  switch (x) { case 0: x = 1; }\n  case 1: x = 2;\n", "ERROR: 0:5: '' : " + nested + " \n", 1},
      {"  switch (x) {\n  case 1u: break; }\n",
       "ERROR: 0:5: '' : Case label has to be a constant integer expression \n", 1},
      {"  int y = 2;\n  switch (x) {\n  case\n  y: break; }\n", "ERROR: 0:7: '' : constant expression required \n", 1},
      {"  float f = 1.0;\n  switch (\n  f) { default: break; }\n", "ERROR: 0:6: '' : integer expression required \n",
       1},
      {"  uint u = 1u;\n  switch (u) { case 2: break; }\n", "", 0},
      // A switch on a uint takes uint labels; an int switch does not.
      {"  uint u = 1u;\n  switch (u) { case 2u: break; case 0xffffffffu: break; default: break; }\n", "", 0},
      {"  switch (x) { case 1: break;\n  case 2u: break; }\n",
       "ERROR: 0:5: '' : Case label has to be a constant integer expression \n", 1},
      // Labels are scalars; 2u and 2 are the same value.
      {"  switch (x) {\n  case ivec2(1, 2): break; }\n",
       "ERROR: 0:5: '' : Case label has to be a constant integer expression \n", 1},
      {"  uint u = 1u;\n  switch (u) { case 2u: break;\n  case 2: break; }\n",
       "ERROR: 0:5: '' : Duplicated constant expression in a case label \n", 1},
      {"  break;\n", "ERROR: 0:4: '' : break statement only allowed in loop and switch statements \n", 1},
  };
  for (stmttest::LogCase& c : cases) {
    c.source = head + c.source + "}";
    c.version = 300;
  }
  ExpectLogs(cases);
}

// The switch node: the expression, the body as a sequence, no false block.
TEST_F(GrammarStmtSwitch, SwitchNode) {
  const stmttest::Listing l = CompileListing(
      "#version 300 es\nvoid main() {\n  int x = 1;\n  switch (x) {\n  case 2: x = 3; break;\n  default: break;\n  }\n"
      "  switch (x) {}\n}",
      EShLangFragment, 300);
  EXPECT_EQ(l.log, "");
  EXPECT_EQ(l.tree,
            "0:2Function - void main(\n"
            "0:2  Function Parameters: \n"
            "0:3  Sequence\n"
            "0:3    Sequence\n"
            "0:3      move second child to first child (int)\n"
            "0:3        'x' (int)\n"
            "0:3        1 (const int)\n"
            "0:4    Test condition and select (void)\n"
            "0:4      Condition\n"
            "0:4      'x' (int)\n"
            "0:4      true case\n"
            "0:5      Sequence\n"
            "0:5        Branch: Unknown Branch with expression\n"
            "0:5          2 (const int)\n"
            "0:5        move second child to first child (int)\n"
            "0:5          'x' (int)\n"
            "0:5          3 (const int)\n"
            "0:5        Branch: Break\n"
            "0:6        Branch: Unknown Branch\n"
            "0:6        Branch: Break\n");
}

TEST_F(GrammarStmtJumps, LoopJumpsAndDiscard) {
  ExpectLogs({
      {"void main() {\n  continue;\n  break;\n}",
       "ERROR: 0:2: '' : continue statement only allowed in loops \n"
       "ERROR: 0:3: '' : break statement only allowed in loops \n",
       2, EShLangFragment, 100},
      {"#version 300 es\nvoid main() {\n  continue;\n}",
       "ERROR: 0:3: '' : continue statement only allowed in loop statements \n", 1, EShLangFragment, 300},
      {"void main() { for (;;) { while (true) { continue; } break; } do { break; } while (true); }", "", 0,
       EShLangVertex, 100},
      // A function body starts outside every loop.
      {"void f() {\n  break;\n}\nvoid main() { for (;;) { f(); } }",
       "ERROR: 0:2: '' : break statement only allowed in loops \n", 1, EShLangFragment, 100},
      {"void main() {\n  discard;\n}", "ERROR: 0:2: 'discard' :  supported in fragment shaders only  \n", 1,
       EShLangVertex, 100},
      {"#version 300 es\nvoid main() {\n  discard;\n}",
       "ERROR: 0:3: 'discard' :  supported in fragment shaders only  \n", 1, EShLangVertex, 300},
      {"void main() { discard; }", "", 0, EShLangFragment, 100},
  });
}

TEST_F(GrammarStmtJumps, Returns) {
  ExpectLogs({
      {"float f() {\n  return 1;\n}", "ERROR: 0:2: 'return' : function return is not matching type: \n", 1},
      {"float f() {\n  return;\n}",
       "ERROR: 0:2: 'return' : non-void function must return a value \n"
       "ERROR: 0:1: '' : function does not return a value: f\n",
       2},
      {"void g() {\n  return 1.0;\n}", "ERROR: 0:2: 'return' : void function cannot return a value \n", 1},
      {"vec2 v() {\n  return vec3(1.0);\n}", "ERROR: 0:2: 'return' : function return is not matching type: \n", 1},
      {"float k() {\n  float a[2];\n  return a;\n}", "ERROR: 0:3: 'return' : function return is not matching type: \n",
       1},
      // Precisions and qualifiers are not compared.
      {"mediump float h(highp float x) { return x; }\nconst float c = 1.0;\nfloat m() { return c; }", "", 0},
      // One return with a value anywhere is enough.
      {"float h() { if (false) return 1.0; }\nvoid main() { return; }", "", 0},
      {"float n() {}\nvoid main() {}", "ERROR: 0:1: '' : function does not return a value: n\n", 1},
  });
}

// A returned value without a precision takes the function's (ES 3.00 also as
// its default precision); a value with a precision keeps it.
TEST_F(GrammarStmtActions, ReturnedValueTakesTheFunctionsPrecision) {
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    SCOPED_TRACE(g);
    Configure(g, EShLangVertex);
    TType returned(EbtFloat, EvqTemporary, 1);
    returned.setPrecision(EbpLow);
    context->currentFunctionType = &returned;
    TIntermConstantUnion* plain = Float(1.0f);
    TIntermConstantUnion* given = Float(2.0f);
    given->setPrecision(EbpHigh);
    const YYSTYPE r = Reduce(ActReturnValue, {Cell(L(3)), NodeCell(plain), Cell(L(3))});
    Reduce(ActReturnValue, {Cell(L(4)), NodeCell(given), Cell(L(4))});
    EXPECT_EQ(plain->getPrecision(), EbpLow);
    EXPECT_EQ(plain->getTypeRef().getDefPrecision(), g == EGrammarEs300 ? EbpLow : EbpUndefined);
    EXPECT_EQ(given->getPrecision(), EbpHigh);
    TIntermBranch* branch = r.interm.node->getAsBranchNode();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->getFlowOp(), EOpReturn);
    EXPECT_EQ(branch->getExpression(), plain);
    EXPECT_EQ(branch->getLine(), L(3));
    EXPECT_TRUE(context->functionReturnsValue);
    EXPECT_EQ(Log(), "");
  }
}

// Each if, loop and switch gives back exactly the label-scope entries it took,
// whatever labels its body held.
TEST_F(GrammarStmtActions, LabelScopesAreBalanced) {
  Configure(EGrammarEs300, EShLangFragment);
  const size_t depth = context->defaultLabelScopes.size();
  YYSTYPE none = Cell(L(1));
  Reduce(ActSwitchEnter, {none});
  Reduce(ActIfEnter, {none});
  EXPECT_EQ(context->caseLabelScopes.size(), depth + 2);
  YYSTYPE pair = Reduce(ActIfOnly, {NodeCell(nullptr)});
  Reduce(ActIf, {Cell(L(2)), none, none, NodeCell(Bool(true)), none, pair});
  Reduce(ActDefaultLabel, {Cell(L(3)), Cell(L(3))});
  Reduce(ActDefaultLabel, {Cell(L(4)), Cell(L(4))});
  Reduce(ActSwitch, {Cell(L(1)), none, NodeCell(Int(1)), none, none, none, NodeCell(nullptr), none});
  EXPECT_EQ(context->caseLabelScopes.size(), depth);
  EXPECT_EQ(context->defaultLabelScopes.size(), depth);
  EXPECT_FALSE(context->defaultLabelScopes.back());
  EXPECT_EQ(context->switchNestingLevel, 0);
  EXPECT_EQ(Log(),
            "ERROR: 0:4: '' : No default label can be nested inside other control flow nested within their "
            "corresponding switch \n");
}

}  // namespace
