// Directives and macros through a loop that mirrors the token pump: dispatch,
// #define/#undef and expansion, conditionals and #if expressions, #line,
// #error, #pragma and #version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pp_pump.h"
#include "support/log_capture.h"

namespace {

using pptest::PumpHarness;

struct PpCase {
  const char* name;
  std::vector<std::string> strings;
  std::string output;
  std::vector<std::string> messages;
  int language = 1;
};

void RunTable(const std::vector<PpCase>& cases) {
  for (const PpCase& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::LogCapture log;
    PumpHarness h(c.language);
    EXPECT_EQ(h.Run(c.strings), c.output);
    EXPECT_EQ(h.Messages(), c.messages);
  }
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Directives, Dispatch) {
  RunTable({
      {"empty directives", {"#\n# 123\nx"}, "x", {}},
      {"unknown directive", {"#foo\nx y"}, "x y", {" Invalid Directive foo"}},
      {"directive lines in a row", {"#define A 1\n#define B A\nB"}, "1", {}},
      {"extension after a declaration under 300",
       {"#version 300 es\nint a;\n#extension GL_OES_texture_3D : enable\nb"},
       "int a ; b",
       {"Extension directives must occur before any non-preprocessor tokens."}},
      {"extension after a declaration under 100",
       {"#version 100\nint a;\n#extension GL_OES_texture_3D : enable\nb"}, "int a ; b", {}},
      {"declaration in an earlier string",
       {"#version 300 es\nint a;\n", "#extension GL_OES_texture_3D : enable\nb"}, "int a ; b", {}},
      {"end of input inside a group", {"#ifdef GL_ES\nx\n"}, "x", {"#endif missing."}},
  });
}

TEST(Directives, Macros) {
  std::string manyParams = "#define M(";
  for (int i = 1; i <= 70; ++i) manyParams += (i > 1 ? ",p" : "p") + std::to_string(i);
  manyParams += ") p1 p64\nM(" + Repeat("a,", 63) + "z)";
  RunTable({
      {"built-in names in #ifdef",
       {"#ifdef GL_ES\na\n#endif\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nb\n#endif\n"
        "#ifdef GL_LOWEST_BUILTIN\nc\n#endif\n#ifdef __LINE__\nd\n#endif\n"
        "#ifdef __FILE__\ne\n#endif\n#ifdef __VERSION__\nf\n#endif\n"},
       "a b c", {}},
      {"built-in names in code", {"GL_ES GL_LOWEST_BUILTIN GL_FRAGMENT_PRECISION_HIGH"},
       "1 GL_LOWEST_BUILTIN 1", {}},
      {"parenthesis after a blank", {"#define F (x) x\nF"}, "( x ) x", {}},
      {"one parameter", {"#define F(x) x+x\nF(3)"}, "3 + 3", {}},
      {"empty parameter list", {"#define E() 7\nE()"}, "7 ( )", {}},
      {"redefining built-ins",
       {"#define version 2\n#define es 1\n#define extension 3\n#define GL_ES 2\nGL_ES"}, "1",
       {"must not redefine builtins", "must not redefine builtins", "must not redefine builtins",
        "must not redefine builtins"}},
      {"marker redefined empty and with a body",
       {"#define GL_LOWEST_BUILTIN\n#define GL_LOWEST_BUILTIN 1\n"}, "",
       {"new macro body must match the old macro body"}},
      {"GL_ prefix in the application's strings", {"#define GL_FOO 1\n#define GL_FOO 1\nGL_FOO"},
       "GL_FOO",
       {": name must not start with GL_", "new macro body must match the old macro body"}},
      {"identical redefinition", {"#define A 1+2\n#define A 1+2\nA"}, "1 + 2", {}},
      // Whitespace that ends the line (before a comment, a tab) is no part of
      // the body: the same tokens redefine, and a body ending in a
      // function-like name calls it with the parenthesis after the use.
      {"trailing whitespace is no part of the body",
       {"#define A 1+2 /* c */\n#define A 1+2\n#define A 1+2\t// d\n#define B F \n#define F(a) [a]\nA B(3)"},
       "1 + 2 [ 3 ]", {}},
      {"blank before a call's parenthesis in a body", {"#define F(a) [a]\n#define G(x) F (x)  F  (x+1)\nG(2) F z"},
       "[ 2 ] [ 2 + 1 ] F z", {}},
      {"blanks make bodies differ", {"#define B 1+2\n#define B 1 + 2\nB"}, "1 + 2",
       {"new macro body must match the old macro body"}},
      {"different identifiers differ", {"#define C x\n#define C y\nC"}, "x",
       {"new macro body must match the old macro body"}},
      {"different parameter count", {"#define D(a) a\n#define D(a,b) a\n"}, "",
       {"must not redefine a macro with different number of arguments"}},
      {"undef with trailing token", {"#undef X Y\n"}, "Y", {"spurious tokens trailing an #undef"}},
      {"undef of an unknown name", {"#undef NEVER\nx"}, "x", {}},
      {"undef then define again", {"#define U 1\n#undef U\nU\n#define U 2\nU"}, "U 2", {}},
      {"undef of a built-in", {"#undef GL_ES\nGL_ES"}, "1", {"cannot #undef a builtin"}},
      {"too few arguments", {"#define M(a) a\nM() z"}, "M z", {" Too few args in Macro  M"}},
      {"two empty arguments", {"#define M(a,b) [a|b]\nM(,)"}, "[ | ]", {}},
      {"too many arguments", {"#define M(a,b) a\nM(a,b,c) z"}, "M z",
       {" Too many args in Macro  M"}},
      {"end of input in a call", {"#define M(a) a\nM(1"}, "M", {" EOF in Macro  M"}},
      {"nested parentheses in an argument", {"#define M(a,b) b a\nM((1,2),3)"}, "3 ( 1 , 2 )", {}},
      {"name without a call", {"#define f(a) a\nf x"}, "f x", {}},
      {"self reference expands once", {"#define S S+1\nS"}, "S + 1", {}},
      {"argument is expanded first", {"#define ONE 1\n#define ID(a) a\nID(ONE)"}, "1", {}},
      {"nested calls", {"#define F(a) (a)\nF(F(F(2)))"}, "( ( ( 2 ) ) )", {}},
      {"body ends in a function-like name", {"#define A F\n#define F(a) [a]\nA(1) z"}, "[ 1 ] z",
       {}},
      {"arguments run past two bodies", {"#define B A\n#define A F\n#define F(a,b) b a\nB(1,2)"},
       "2 1", {}},
      {"line, file, version", {"a\n", "\n\n\n\n\n\n__LINE__ __FILE__ __VERSION__"}, "a 7 1 300", {}},
      {"version by grammar", {"__VERSION__"}, "100", {}, 0},
      {"parameter used 100 times", {"#define H(p) " + Repeat("p ", 100) + "\nH(x)"},
       [] {
         std::string s = "x";
         for (int i = 1; i < 100; ++i) s += " x";
         return s;
       }(),
       {}},
      {"more than 64 parameters", {manyParams}, "a z", {"too many macro parameters"}},
      {"backslash continues a body", {"#define L 1 \\\n + 2\nL"}, "1 + 2", {}},
  });
}

TEST(Directives, Conditionals) {
  std::string nested64, nested65;
  for (int i = 0; i < 64; ++i) nested64 += "#if 1\n";
  nested64 += "x\n";
  for (int i = 0; i < 64; ++i) nested64 += "#endif\n";
  for (int i = 0; i < 65; ++i) nested65 += "#if 1\n";
  for (int i = 0; i < 65; ++i) nested65 += "#endif\n";
  const std::string skippedDeep =
      "#if 0\n" + Repeat("#if 1\n", 70) + Repeat("#else\n#endif\n", 70) + "#endif\nx";
  RunTable({
      {"elif chain", {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif"}, "b", {}},
      {"elif not evaluated", {"#if 1\na\n#elif UNDEFINED_NAME\nb\n#endif"}, "a", {}},
      {"unresolved identifier", {"#if UNDEFINED_NAME\na\n#endif"}, "a",
       {"unresolved identifier", "unexpected tokens following an #if or #elif."}},
      {"short circuits are quiet", {"#if 0 && U\na\n#endif\n#if 1 || U\nb\n#endif"}, "b", {}},
      // && and || are truth values like ! and the comparisons: 1 or 0.
      {"logical operators give 1 or 0",
       {"#if (2 || 0) == 1\na\n#endif\n#if (1 && 5) == 1\nb\n#endif\n#if (0 || 7) + (3 && 4) == 2\nc\n#endif\n"
        "#if (0 && 5) == 0 && (0 || 0) == 0\nd\n#endif\n#if (6 || 0) * 3 == 18\ne\n#endif"},
       "a b c d", {}},
      {"defined forms",
       {"#define X\n#if defined X\na\n#endif\n#if defined(X)\nb\n#endif\n#if !defined(X)\nc\n"
        "#endif\n#if !defined(Y)\nd\n#endif"},
       "a b d", {}},
      {"defined alone", {"#if defined\na\n#endif"}, "a", {"#if requires a target identifier."}},
      {"unbalanced parenthesis", {"#if (1\na\n#endif"}, "a", {"unbalanced parenthesis"}},
      {"empty #if", {"#if\na\n#endif"}, "a", {"malformed preprocessor directive"}},
      {"float in #if", {"#if 1.0\na\n#endif"}, "a",
       {"malformed preprocessor directive", "unexpected tokens following an #if or #elif."}},
      {"64 nested groups", {nested64}, "x", {}},
      {"65 nested groups", {nested65}, "", {"max #if nesting depth exceeded"}},
      {"deep nesting inside a skipped group", {skippedDeep}, "x", {}},
      // Comments in a row are counted on a skipped line as anywhere else.
      {"1023 comments in a row in a skipped group", {"#if 0\n" + Repeat("/**/", 1023) + "a /**/ b\n#endif\nc"}, "c",
       {}},
      {"1024 comments in a row in a skipped group", {"#if 0\n" + Repeat("/**/", 1024) + "a\n#endif\nc"}, "c",
       {"Token is too long"}},
      {"second else", {"#if 1\na\n#else\nb\n#else\nc\n#endif\nd"}, "a d",
       {"#else after an #else"}},
      {"else at the start", {"#else\nx"}, "x", {"#else after an #else"}},
      {"else after a closed group", {"#if 1\n#endif\n#else\nx\n#endif\ny"}, "y",
       {"#else mismatch"}},
      {"endif without group", {"#endif\nx"}, "x", {"#endif mismatch"}},
      {"mismatch then else", {"#endif\n#endif\n#else\nx"}, "x",
       {"#endif mismatch", "#endif mismatch", "#else after an #else"}},
      {"tokens after endif", {"#if 1\nx\n#endif foo\n"}, "x",
       {"unexpected tokens following #endif.", "#endif missing."}},
      {"ifdef of a number", {"#ifdef 3\na\n#endif"}, "a", {"ifdef needs an identifier"}},
      {"ifndef", {"#ifndef NOPE\na\n#else\nb\n#endif"}, "a", {}},
      {"skipped group with else taken", {"#ifdef NOPE\na\n#else\nb\n#endif"}, "b", {}},
      {"expression after a macro", {"#define TWO 2\n#if TWO * 3 == 6\na\n#endif"}, "a", {}},
  });
}

TEST(Directives, ExpressionValues) {
  struct Case {
    const char* expression;
    bool taken;
  } cases[] = {
      {"7 / 0", false},          {"7 % 0", true},          {"1 << 33", true},
      {"-1 >> 31", true},        {"-2 * -3 == 6", true},   {"~0 == -1", true},
      // && and || give 1 or 0, not the operand that decided
      {"2 + 3 * 4 == 14", true}, {"(2 || 0) == 1", true},  {"(1 && 5) == 1", true},
      {"(2 || 0) == 2", false},  {"(1 && 5) == 5", false},
      {"(-2147483647 - 1) / -1 == -2147483647 - 1", true}, {"(-2147483647 - 1) % -1 == 0", true},
      {"2147483647 + 1 < 0", true}, {"10 - 4 - 3 == 3", true}, {"(1 | 6) ^ 3 == 4", true},
      {"5 > 3 && 3 >= 3 && 2 < 3 && 3 <= 3 && 1 != 2", true}, {"!5", false},
      {"-(-2147483647 - 1) < 0", true}, {"1 << -31 == 2", true},
      // Relative precedence without parentheses. Each row is a low b high c for
      // two neighbouring levels, and grouping it from the left, (a low b) high c,
      // gives the other answer; so swapping any two levels, or giving two the
      // same level, fails at least one row.
      {"1 || 0 && 0", true},   // 1 || (0 && 0); (1 || 0) && 0 is 0
      {"0 && 0 | 1", false},   // 0 && (0 | 1); (0 && 0) | 1 is 1
      {"1 | 1 ^ 1", true},     // 1 | (1 ^ 1); (1 | 1) ^ 1 is 0
      {"1 ^ 1 & 0", true},     // 1 ^ (1 & 0); (1 ^ 1) & 0 is 0
      {"1 & 2 == 2", true},    // 1 & (2 == 2); (1 & 2) == 2 is 0
      {"0 == 1 > 2", true},    // 0 == (1 > 2); (0 == 1) > 2 is 0
      {"1 < 1 << 1", true},    // 1 < (1 << 1); (1 < 1) << 1 is 0
      {"2 >> 1 + 1", false},   // 2 >> (1 + 1); (2 >> 1) + 1 is 2
      {"1 + 1 * 0", true},     // 1 + (1 * 0); (1 + 1) * 0 is 0
      {"0 & 0 | 1", true},     // (0 & 0) | 1; 0 & (0 | 1) is 0
      // The logical operators against the bit operators further up.
      {"1 || 1 ^ 1", true},    // 1 || (1 ^ 1); (1 || 1) ^ 1 is 0
      {"1 || 1 & 0", true},    // 1 || (1 & 0); (1 || 1) & 0 is 0
      {"0 && 0 ^ 1", false},   // 0 && (0 ^ 1); (0 && 0) ^ 1 is 1
      // The other operators of the shared levels, each as the lower and as the
      // higher of a pair, so that a wrong level for any one of them fails.
      {"1 != 1 < 2", false},   // 1 != (1 < 2); (1 != 1) < 2 is 1
      {"1 & 2 != 0", true},    // 1 & (2 != 0); (1 & 2) != 0 is 0
      {"2 > 1 << 1", false},   // 2 > (1 << 1); (2 > 1) << 1 is 2
      {"1 >= 1 << 1", false},  // 1 >= (1 << 1); (1 >= 1) << 1 is 2
      {"2 <= 1 << 1", true},   // 2 <= (1 << 1); (2 <= 1) << 1 is 0
      {"1 == 2 < 1", false},   // 1 == (2 < 1); (1 == 2) < 1 is 1
      {"0 == 1 >= 2", true},   // 0 == (1 >= 2); (0 == 1) >= 2 is 0
      {"1 == 2 <= 1", false},  // 1 == (2 <= 1); (1 == 2) <= 1 is 1
      {"1 << 1 + 1 == 4", true},  // 1 << (1 + 1); (1 << 1) + 1 is 3
      {"1 < 4 >> 1", true},    // 1 < (4 >> 1); (1 < 4) >> 1 is 0
      {"2 - 1 * 2", false},    // 2 - (1 * 2); (2 - 1) * 2 is 2
      {"1 << 1 - 2", true},    // 1 << (1 - 2), a shift by 31; (1 << 1) - 2 is 0
      {"2 - 2 / 2", true},     // 2 - (2 / 2); (2 - 2) / 2 is 0
      {"2 + 2 % 2", true},     // 2 + (2 % 2); (2 + 2) % 2 is 0
      // Unary operators bind tighter than every binary one.
      {"-2 + 2", false},       // (-2) + 2; -(2 + 2) is -4
      {"!1 + 1", true},        // (!1) + 1; !(1 + 1) is 0
  };
  for (const Case& c : cases) {
    vxtest::LogCapture log;
    PumpHarness h;
    const std::string src = std::string("#if ") + c.expression + "\ny\n#else\nn\n#endif";
    EXPECT_EQ(h.Run(src), c.taken ? "y" : "n") << c.expression;
    EXPECT_TRUE(h.Messages().empty()) << c.expression;
  }
}

TEST(Directives, LineErrorPragmaVersion) {
  RunTable({
      {"line 0", {"#line 0\n__LINE__"}, "1", {}},
      {"line and string", {"#line 10 3\n__LINE__ __FILE__"}, "10 3", {}},
      {"line expression", {"#line 5+5\n__LINE__"}, "10", {}},
      {"negative line", {"#line -1\nx"}, "x",
       {"#line needs a valid line number, i.e. an integer constant expression"}},
      {"too many tokens", {"#line 10 3 x\n"}, "", {"#line directive has too many tokens."}},
      {"bad string number", {"#line 10 x\n"}, "",
       {"unresolved identifier",
        "#line needs a valid source-string-number, i.e. an integer constant expression"}},
      {"error directive", {"#error Stop 42 here\nx"}, "x", {" Stop 42 here"}},
      {"empty error directive", {"#error\n"}, "", {""}},
      {"version 300", {"#version 300 es\nx"}, "x", {}},
      {"version 100", {"#version 100\nx"}, "x", {}},
      {"version 200", {"#version 200\nx"}, "x", {"#version number unsupported"}},
      {"version after a declaration", {"int a;\n#version 100\n"}, "int a ;",
       {"#version must occur before any other statement in the program"}},
      {"version in the second string", {"\n", "#version 100\n"}, "",
       {"#version must occur before any other statement in the program"}},
      {"version 300 without es", {"#version 300\nint x;\ny"}, "y",
       {"#version 300 must be followed by es identifier",
        "#version is followed by spurious tokens"}},
      {"version without number", {"#version\nx"}, "x", {"#version needs a version number"}},
  });
}

TEST(Directives, ReportsOnTheDirectiveLine) {
  vxtest::LogCapture log;
  PumpHarness h;
  h.Run("a\n#error Stop 42 here\n#define GL_ES 2\n#line -1\nb");
  EXPECT_EQ(h.InfoLog(),
            "ERROR: 0:2: '' :     GLSL compile error:   Stop 42 here\n"
            "ERROR: 0:3: 'GL_ES' :     GLSL compile error:  must not redefine builtins\n"
            "ERROR: 0:4: '' :     GLSL compile error:  "
            "#line needs a valid line number, i.e. an integer constant expression\n");
}

TEST(Directives, ErrorTextStaysLiteral) {
  vxtest::LogCapture log;
  PumpHarness h;
  h.Run("#error %d %s %n\n");
  EXPECT_EQ(h.Messages(), (std::vector<std::string>{" % d % s % n"}));
}

TEST(Directives, Pragmas) {
  struct Case {
    const char* source;
    bool optimize, debug, flat;
    std::vector<std::string> messages;
  } cases[] = {
      {"#pragma optimize(off)\n", false, false, false, {}},
      {"#pragma optimize(off)\n#pragma optimize (on)\n", true, false, false, {}},
      {"#pragma optimize(on\n", true, false, false, {"optimize pragma syntax is incorrect"}},
      {"#pragma optimize[off)\n", true, false, false, {"\"(\" expected after 'optimize' keyword"}},
      {"#pragma optimize(maybe)\n", true, false, false,
       {"\"on\" or \"off\" expected after '(' for 'optimize' pragma"}},
      {"#pragma optimize(off]\n", false, false, false, {"\")\" expected to end 'optimize' pragma"}},
      {"#pragma debug(on)\n", true, true, false, {}},
      {"#pragma debug(maybe)\n", true, false, false, {}},
      {"#pragma GL_TVX_flat_varying\n", true, false, true, {}},
      {"#pragma GL_TVX_flat_varying x\n", true, false, false,
       {"GL_TVX_flat_varying pragma syntax is incorrect"}},
      {"#pragma STDGL invariant(all)\n", true, false, false, {}},
      {"#pragma\n#pragma 3 x\n", true, false, false, {}},
  };
  for (const Case& c : cases) {
    vxtest::LogCapture log;
    PumpHarness h;
    h.Run(std::string(c.source) + "x");
    EXPECT_EQ(h.context.pragmaOptimize, c.optimize) << c.source;
    EXPECT_EQ(h.context.pragmaDebug, c.debug) << c.source;
    EXPECT_EQ(h.context.flatVaryingPragma, c.flat) << c.source;
    EXPECT_EQ(h.Messages(), c.messages) << c.source;
  }
  // A long pragma grows its token list; diagnostics name the pragma's line.
  vxtest::LogCapture log;
  PumpHarness h;
  EXPECT_EQ(h.Run("a\n#pragma optimize(" + Repeat("x ", 40) + ")\nb"), "a b");
  EXPECT_EQ(h.InfoLog(), "ERROR: 0:2: '' :     GLSL error: optimize pragma syntax is incorrect\n");
}

// Deep nesting is bounded instead of exhausting the stack.
TEST(Directives, DeepNestingIsBounded) {
  {
    vxtest::LogCapture log;
    PumpHarness h;
    const std::string src =
        "#if " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\nx\n#endif\ny";
    EXPECT_EQ(h.Run(src), "x y");
    ASSERT_FALSE(h.Messages().empty());
    EXPECT_EQ(h.Messages()[0], "#if expression nested too deeply");
  }
  {
    vxtest::LogCapture log;
    PumpHarness h;
    const std::string src = "#if " + std::string(100000, '!') + "1\nx\n#endif\ny";
    EXPECT_EQ(h.Run(src), "x y");
    EXPECT_EQ(h.Messages()[0], "#if expression nested too deeply");
  }
  // Every level of calls reads the rest of the call again: far deeper input
  // spends the expansion budget before it reaches the nesting limit, and the
  // call is dropped.
  const struct {
    int depth;
    const char* first;
    const char* tail;
  } kCalls[] = {
      {1000, "macro calls nested too deeply", " end"},
      {100000, "macro expansion too large", "end"},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.depth);
    vxtest::LogCapture log;
    PumpHarness h;
    const std::string src =
        "#define F(a) a\n" + Repeat("F(", c.depth) + "1" + std::string(c.depth, ')') + " end";
    const std::string out = h.Run(src);
    const std::string tail = c.tail;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    ASSERT_FALSE(h.Messages().empty());
    EXPECT_EQ(h.Messages()[0], c.first);
  }
}

// A macro far down a degenerate tree is still found, and the tree is released
// without recursion.
TEST(Directives, LongMacroChains) {
  vxtest::LogCapture log;
  PumpHarness h;
  std::vector<std::pair<int, std::string>> names;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = "m" + std::to_string(i);
    names.emplace_back(h.atoms->LookUpAddString(n.c_str()), n);
  }
  // Ascending keys make every node the right child of the one before.
  std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
    return AtomTable::Reverse(a.first) < AtomTable::Reverse(b.first);
  });
  // (A plain token every 100 lines keeps each pump call under its 1024 reads.)
  std::string src, expected;
  for (size_t i = 0; i < names.size(); ++i) {
    src += "#define " + names[i].second + " 1\n";
    if (i % 100 == 99) {
      src += "t\n";
      expected += "t ";
    }
  }
  src += names.back().second + "\n#ifdef " + names.back().second + "\nyes\n#endif";
  EXPECT_EQ(h.Run(src), expected + "1 yes");
  EXPECT_EQ(h.Messages(), std::vector<std::string>{});

  // A chain of a million nodes is deleted iteratively.
  PreSymbol* root = nullptr;
  for (int i = 0; i < 1000000; ++i) {
    PreSymbol* s = new PreSymbol;
    s->right = root;
    root = s;
  }
  const unsigned released = PreSymbol::releases;
  PreSymbol::DeleteTree(root);
  EXPECT_EQ(PreSymbol::releases - released, 1000000u);
}

// Redefining a macro while its expansion is still replaying (the directive
// comes from a replayed argument) keeps the old record alive.
// The reports of #define that name the macro come after its body is read. A
// body of new identifiers longer than the atom table's string storage makes the
// storage move; the name must still be the macro's own.
TEST(Directives, DefineNameAfterTheAtomTableGrows) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += " " + std::string(996, 'b') + std::to_string(i);
  struct Case {
    const char* name;
    std::string source;
    std::string report;  // the whole info-log line
  };
  const Case cases[] = {
      {"GL_ prefix", "#define GL_NAME" + body + "\nx",
       pptest::ErrorLine("0:1", ": name must not start with GL_", "GL_NAME")},
      {"different body", "#define M 1\n#define M" + body + "\nx",
       pptest::ErrorLine("0:2", "new macro body must match the old macro body", "M")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::LogCapture log;
    PumpHarness h;
    EXPECT_EQ(h.Run(c.source), "x");
    EXPECT_EQ(h.InfoLog(), c.report);
  }
}

TEST(Directives, RedefinitionDuringExpansion) {
  vxtest::LogCapture log;
  PumpHarness h;
  const std::string out = h.Run("#define F(a) a F\nF(\n#undef F\n#define F 2\n) F");
  EXPECT_EQ(out, "2 2");
}

}  // namespace

namespace {

// A #define replayed from a macro argument whose streams run out while its
// body is still being read: the body goes on from the source text.
TEST(Directives, DefineFromAReplayedArgument) {
  vxtest::LogCapture log;
  PumpHarness h;
  EXPECT_EQ(h.Run("#define F(a) a\nF(\n#define G 1 2) z\nG"), "1 2 z");
}

// An argument is expanded before it replaces its parameter when it holds a
// macro name anywhere, and its __LINE__ names (recorded as their line
// numbers) get their atoms when the argument is looked through, argument by
// argument, as before its expansion.
TEST(Directives, MacroArgumentsArePrescanned) {
  struct Case {
    const char* source;
    const char* out;
  } cases[] = {
      {"#define N 7\n#define P(a, b) b a\nP(x, y z N)", "y z 7 x"},
      {"#define N 7\n#define P(a, b) b a\nP(N x, y)", "y 7 x"},
      {"#define P(a, b) b a\nP(x, y)", "y x"},
      // An argument that is one object-like macro: its body, expanded in
      // turn where it names a macro, a function-like name in it left at the
      // end of the argument, a busy or function-like name left as it is.
      {"#define A 1 + 2\n#define F(x) [x]\nF(A)", "[ 1 + 2 ]"},
      {"#define B 3\n#define A B\n#define F(x) [x]\nF(A)", "[ 3 ]"},
      {"#define A A\n#define F(x) [x]\nF(A)", "[ A ]"},
      {"#define G(y) 5\n#define A G\n#define F(x) [x]\nF(A)(1)", "[ G ] ( 1 )"},
      {"#define G(y) 5\n#define F(x) [x]\nF(G)(1)", "[ G ] ( 1 )"},
      {"#define F(x) [x]\n#define A F(A)\nA", "[ A ]"},
      {"#define L __LINE__\n#define F(x) [x]\n\nF(L)", "[ 4 ]"},
  };
  for (const Case& c : cases) {
    PumpHarness h;
    EXPECT_EQ(h.Run(c.source), c.out) << c.source;
  }
  {
    // The call counts 16 and its one recorded token 1; expanding N inside
    // the argument counts the name read 1, the expansion 16 and each of the
    // five body tokens (blanks included) 2, replayed and recorded; the body
    // of F counts '[', x and ']' and the five tokens of x's replay.
    PumpHarness h;
    EXPECT_EQ(h.Run("#define N 1 2 3\n#define F(x) [x]\nF(N)"), "[ 1 2 3 ]");
    EXPECT_EQ(h.cpp->ExpansionTokensSpent(), 16 + 1 + (1 + 16 + 2 * 5) + 3 + 5);
  }

  // "3" is looked up while the first argument is looked through, "4" while
  // the second one is, so "3" has the earlier atom although it is handed
  // over last.
  PumpHarness h;
  EXPECT_EQ(h.Run("#define N 7\n#define P(a, b) b a\nP(__LINE__,\n__LINE__ N)"), "4 7 3");
  const int three = h.atoms->LookUpAddString("3");
  const int four = h.atoms->LookUpAddString("4");
  EXPECT_EQ(four, three + 1);
}

// While an argument is expanded, a function-like name at its end finds the
// end of the argument, not the '(' in the text after the call, also when the
// expansion of one argument expands another inside it and when later calls
// are expanded the same way. The streams made for this are all released.
TEST(Directives, NameAtTheEndOfAnArgumentIsNotCalled) {
  const uint32_t made = InputStream::allocations;
  const uint32_t gone = InputStream::releases;
  {
    vxtest::LogCapture log;
    PumpHarness h;
    EXPECT_EQ(h.Run("#define F(x) <x>\n#define ID(y) y\n#define W(z) [z]\n"
                    "ID(F) (1) W(ID(F)) (2) W(ID(F) F) (3) ID(F (4))"),
              "< 1 > [ F ] ( 2 ) [ F F ] ( 3 ) < 4 >");
    EXPECT_TRUE(h.Messages().empty());
  }
  EXPECT_EQ(InputStream::allocations - made, InputStream::releases - gone);
}

// The lines of a group not compiled are still read token by token: their
// names and strings get atoms in source order, across a comment and into the
// next source string, and a faulty number is still reported.
TEST(Directives, SkippedLinesReadEveryToken) {
  vxtest::LogCapture log;
  PumpHarness h;
  EXPECT_EQ(h.Run(std::vector<std::string>{"#if 0\nalpha += beta; \"s\" 0x\n",
                                           "gamma /* c\n */ delta\n#endif\nomega"}),
            "omega");
  EXPECT_EQ(h.Messages(), (std::vector<std::string>{"Invalid hexadecimal constant"}));
  const int alpha = h.atoms->LookUpAddString("alpha");
  const char* const later[] = {"beta", "s", "gamma", "delta", "omega"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h.atoms->LookUpAddString(later[i]), alpha + 1 + i) << later[i];
}

}  // namespace

namespace {

using pptest::PumpHarness;

// An argument made of the replay of another argument takes its tokens as
// they were recorded: parentheses hide commas, a comma or ')' outside them
// still ends the argument, and a macro name among them still gets the
// argument expanded before it replaces its parameter.
TEST(Directives, ArgumentsTakenFromReplays) {
  struct Case {
    const char* source;
    const char* out;
  } cases[] = {
      {"#define P(a, b) a|b\n#define Q(x) P(x, x)\nQ((1, 2))", "( 1 , 2 ) | ( 1 , 2 )"},
      // The comma comes from expanding C while Q's argument is prescanned:
      // it ends P's first argument in the middle of the replay.
      {"#define C ,\n#define P(a, b) a|b\n#define Q(x) P(x)\nQ(1 C 2)", "1 | 2"},
      // Likewise a ')' from expanding R ends S's argument, and the rest of
      // the replay follows S's expansion.
      {"#define R )\n#define S(a) <a>\n#define Q(x) S(x) t\nQ(1 R)", "< 1 > ) t"},
      // F's argument is "+ F (1)": F is not busy while the argument is
      // prescanned, so F(1) expands there; past it F is busy.
      {"#define F(a) [a]\n#define G(x) F(x(1))\nG(+ F)", "[ + [ 1 ] ]"},
      // A name recorded with its line number stays a name.
      {"#define P(a, b) b a\n#define Q(x) P(x, x)\nQ(k __LINE__)", "k 3 k 3"},
  };
  for (const Case& c : cases) {
    vxtest::LogCapture log;
    PumpHarness h;
    EXPECT_EQ(h.Run(c.source), c.out) << c.source;
    EXPECT_TRUE(h.Messages().empty()) << c.source;
  }
}

// An argument longer than one block of its recording is taken from the
// replay whole: records that lie across the end of a block, names, numbers
// and parentheses among them, come through as they were recorded.
TEST(Directives, LongArgumentsTakenFromReplays) {
  std::string arg, once;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    arg += "name" + n + " (" + n + ".5) ";
    once += (i == 0 ? "name" : " name") + n + " ( " + n + ".5 )";
  }
  vxtest::LogCapture log;
  PumpHarness h;
  EXPECT_EQ(h.Run("#define P(a, b) a|b\n#define Q(x) P(x, x)\nQ(" + arg + ")"), once + " | " + once);
  EXPECT_TRUE(h.Messages().empty());
}

// Taking an argument from a replay spends the budget as replaying each token
// and recording it does. Q((1, 2)) costs: Q started (16) and its argument
// recorded (5); P's body tokens P ( x , blank x ) replayed (7) and P started
// (16); the argument tokens replayed into a and b (5 + 5) and recorded with
// b's leading blank (5 + 6); P's body a | b (3) with a and b replayed (5 + 6).
TEST(Directives, ArgumentsTakenFromReplaysSpendTheBudget) {
  vxtest::LogCapture log;
  PumpHarness h;
  EXPECT_EQ(h.Run("#define P(a, b) a|b\n#define Q(x) P(x, x)\nQ((1, 2))"), "( 1 , 2 ) | ( 1 , 2 )");
  EXPECT_EQ(h.cpp->ExpansionTokensSpent(), 16 + 5 + 7 + 16 + 10 + 11 + 3 + 11);

  // Spent while a is taken: 42 before its "1", which still fits; the ','
  // after it is replayed (45) but no longer recorded. P stays unexpanded, and
  // the end of Q's body steps down to the source, whose z is read past.
  PumpHarness spent;
  spent.cpp->SetExpansionBudget(45);
  EXPECT_EQ(spent.Run("#define P(a, b) a|b\n#define Q(x) P(x, x)\nQ((1, 2)) z"), "P");
  EXPECT_EQ(spent.Messages(), std::vector<std::string>{"macro expansion too large"});
  EXPECT_EQ(spent.cpp->ExpansionTokensSpent(), 46);
}

}  // namespace
