// The sub-statement of an if, an else and a loop holds its own names: a
// declaration that is the whole unbraced branch or body ends with it, in both
// versions, so the name after it is the enclosing one (or none).
#include <string>

#include "statement_fixture.h"

namespace {

using compiletest::Compile;
using stmttest::Errors;
using stmttest::kNoErrors;

using GrammarSubStatementScope = compiletest::FrontEndTest;

struct ScopeCase {
  const char* statement;  // a statement in main that declares "a" in a sub-statement
};

const ScopeCase kDeclaringStatements[] = {
    {"if (true) float a = 0.75;"},
    {"if (false) ; else float a = 0.75;"},
    {"if (true) float a = 0.75; else float a = 0.5;"},
    {"if (true) if (false) ; else float a = 0.75;"},
    {"for (int i = 0; i < 1; i++) float a = 0.75;"},
    {"while (false) float a = 0.75;"},
    {"do float a = 0.75; while (false);"},
};

std::string Es300(const std::string& body) { return "#version 300 es\nprecision mediump float;\n" + body; }

// Read after the statement, "a" is undeclared: the sub-statement's name is gone.
TEST_F(GrammarSubStatementScope, NameEndsWithTheSubStatement) {
  for (const ScopeCase& c : kDeclaringStatements) {
    SCOPED_TRACE(c.statement);
    const std::string body = std::string("void main() {\n  ") + c.statement + "\n  a;\n}";
    EXPECT_EQ(Compile(("precision mediump float;\n" + body).c_str()).log,
              Errors("ERROR: 0:4: 'a' : undeclared identifier \n", 1));
    EXPECT_EQ(Compile(Es300(body).c_str(), EShLangFragment, 300).log,
              Errors("ERROR: 0:5: 'a' : undeclared identifier \n", 1));
  }
}

// A local "a" of the function body stays declared once: the sub-statement's
// "a" lives in a level of its own (no redefinition), and the "a" read after
// it is the function's.
TEST_F(GrammarSubStatementScope, SubStatementShadowsTheEnclosingName) {
  for (const ScopeCase& c : kDeclaringStatements) {
    SCOPED_TRACE(c.statement);
    const std::string body = std::string("void main() {\n  float a = 0.25;\n  ") + c.statement + "\n  a;\n}";
    EXPECT_EQ(Compile(("precision mediump float;\n" + body).c_str()).log, kNoErrors);
    EXPECT_EQ(Compile(Es300(body).c_str(), EShLangFragment, 300).log, kNoErrors);
  }
}

// After the statement, a name declared in one of its sub-statements may be
// declared again in the enclosing block: it is no redefinition.
TEST_F(GrammarSubStatementScope, BranchNamesMayBeDeclaredAgainAfterTheIf) {
  const char* es100 =
      "precision mediump float;\n"
      "void main() {\n"
      "  if (true) float b = 1.0; else float b = 2.0;\n"
      "  float b = 3.0;\n"
      "  do int k = 1; while (false);\n"
      "  int k = 2;\n"
      "}";
  EXPECT_EQ(Compile(es100).log, kNoErrors);
  EXPECT_EQ(Compile(Es300(es100 + std::string("precision mediump float;\n").size()).c_str(), EShLangFragment, 300).log,
            kNoErrors);
}

}  // namespace
