// The token pump and the batches of the parser driver: what reaches the
// scanner, where the input ends, and what a batch leaves behind.
#include <string>

#include "compile_fixture.h"
#include "frontend/preprocessor/input_stream.h"

namespace compiletest {
namespace {

using FrontEndPump = FrontEndTest;

using Texts = std::vector<std::string>;

const std::string kPumpError = "ERROR: 0:1: '' :     GLSL compile error:  ";

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST_F(FrontEndPump, TextsHandedOver) {
  const struct {
    std::string source;
    Texts texts;
  } cases[] = {
      // Keywords and names arrive as their text, operators as their characters,
      // string literals as a placeholder; numbers as their spelling.
      {"float a && \"s\" <<= 0x1F 2.5", {"float", "a", "&&", "<string-const>", "<<=", "0x1F", "2.5"}},
      // A macro name is never handed over; its expansion is.
      {"#define X a + b\nX;", {"a", "+", "b", ";"}},
      {"#define F(p) (p * p)\nF(y)", {"(", "y", "*", "y", ")"}},
      // A directive on the first line and directives in a row are all run (the
      // previous token stays a newline across them).
      {"#define A 1\n#define B A\n#undef A\n#define A 2\nB", {"2"}},
      // Comments, newlines and blanks never reach the scanner.
      {"a /* x\ny */ b // z\n\n\tc", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ParserFixture f;
    EXPECT_EQ(f.Texts(c.source), c.texts);
    EXPECT_EQ(f.Log(), "");
  }
}

// Every hand-over answers the text's length (the scanner's input routine adds
// the blank); a text as long as the read or longer is not copied.
TEST_F(FrontEndPump, HandOverLengthsAndTheTooLongAnswer) {
  ParserFixture f;
  f.StartBatch({"float x"});
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(f.parser->GetLexToken(buffer, 5), 5);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(f.cpp->tokenDelivered, 1);
  EXPECT_EQ(f.parser->GetLexToken(buffer, 2), 1);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(f.parser->GetLexToken(buffer, sizeof buffer), 0);
  EXPECT_EQ(f.parser->GetTokenCount(), 3);
  f.EndBatch();
}

TEST_F(FrontEndPump, MisplacedDirectiveEndsTheInput) {
  ParserFixture f;
  EXPECT_EQ(f.Texts("int a; #define X 1\nfloat b;"), (Texts{"int", "a", ";"}));
  EXPECT_EQ(f.Log(), kPumpError + "preprocessor command must not be preceded by any other statement in that line\n");
  EXPECT_TRUE(f.context->errorFlag);
}

// An open conditional is reported once at the end of the input, however the
// input ends: on a newline, on a token that ends the last string (its stream is
// gone before the end is seen), or inside a skipped group.
TEST_F(FrontEndPump, UnterminatedConditionalIsReportedOnEveryWayOut) {
  const struct {
    const char* source;
    int line;
  } cases[] = {
      {"#ifdef GL_ES\nint a;\n", 3},
      {"#ifdef GL_ES\nint a", 2},
      {"#ifdef GL_ES\nint a;", 2},
      {"#ifdef X\nint a;\n", 3},
      {"#ifdef X", 1},
      {"#if 1\n#else\nint a;", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ParserFixture f;
    f.Texts(c.source);
    EXPECT_EQ(f.Log(), "ERROR: 0:" + std::to_string(c.line) + ": '' :     GLSL compile error:  #endif missing.\n");
  }
  EXPECT_EQ(Compile("#ifdef GL_ES\nvoid main() {}").log,
            "ERROR: 0:2: '' :     GLSL compile error:  #endif missing.\n"
            "ERROR: 1 compilation errors.  No code generated.\n\n");
}

// Lines without a token in a row do not end the input, however many there are
// (empty lines, comment lines, directive lines).
TEST_F(FrontEndPump, LongRunsOfLinesWithoutTokens) {
  for (const std::string& line : {std::string("\n"), std::string("// note\n"), std::string("#define Y 1\n")}) {
    SCOPED_TRACE(line);
    {
      ParserFixture f;
      EXPECT_EQ(f.Texts("float\n" + Repeat(line, 2000) + "x;"), (Texts{"float", "x", ";"}));
      EXPECT_EQ(f.Log(), "");
    }
    // A compile starts from an empty pool, so no fixture may live across it.
    EXPECT_EQ(Compile(("void\n" + Repeat(line, 2000) + "main() {}").c_str()).log,
              "No errors.  No code generation or linking was requested.\n");
  }
}

TEST_F(FrontEndPump, NullAndEmptyStrings) {
  // A null later string refuses the batch before anything is parsed.
  {
    ParserFixture f;
    EXPECT_EQ(f.Parse({"int a = ;", nullptr}), 1);
    EXPECT_EQ(f.Log(), "ERROR: 0:? : '' : Null shader source string \n");
    EXPECT_TRUE(f.context->errorFlag);
  }
  EXPECT_EQ(Compile({"void main() {}", nullptr}).log,
            "ERROR: 0:? : '' : Null shader source string \n"
            "ERROR: 1 compilation errors.  No code generated.\n\n");
  // Empty strings are passed over, the first ones too; the locations keep the
  // string numbers.
  EXPECT_EQ(Compile({"", "void main() { int a = ; }"}).log,
            "ERROR: 1:1: ';' : Syntax error:  syntax error\n"
            "ERROR: 1 compilation errors.  No code generated.\n\n");
  EXPECT_EQ(Compile({"", "", "void main() {\n", "", "int a = ; }"}).log,
            "ERROR: 4:1: ';' : Syntax error:  syntax error\n"
            "ERROR: 1 compilation errors.  No code generated.\n\n");
  const Compiled empty = Compile({"", ""});
  EXPECT_EQ(empty.log, "WARNING: 0 Empty shader. No code generated.\n\n");
  EXPECT_EQ(empty.result, 0);
  // A "#version" in the first string that is not empty still comes first.
  EXPECT_EQ(Compile({"", "#version 300 es\nvoid main() { switch (1) { default: break; } }"}, EShLangFragment, 300).log,
            "No errors.  No code generation or linking was requested.\n");
}

// A parse that stops inside a macro expansion leaves streams on the input; the
// batch releases them (the counters of made and released streams agree once
// the preprocessor is gone, and the sanitizer build reports any leak).
TEST_F(FrontEndPump, StreamsLeftByAnEarlyEndAreReleased) {
  const char* sources[] = {
      "#define M a b c\nint M;",
      "#define F(x) x x\n#define G(y) F(y) F(y)\nint G(k);",
      "#define M int a = ;\nM",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const uint32_t macroIn = MacroStream::allocations;
    const uint32_t macroOut = MacroStream::releases;
    const uint32_t inputIn = InputStream::allocations;
    const uint32_t inputOut = InputStream::releases;
    {
      ParserFixture f;
      EXPECT_EQ(f.Parse(source), 1);
      EXPECT_NE(f.Log().find("Syntax error"), std::string::npos) << f.Log();
      EXPECT_EQ(f.cpp->currentStream, f.cpp->bottomStream);
    }
    EXPECT_GT(MacroStream::allocations, macroIn);
    EXPECT_EQ(MacroStream::allocations - macroIn, MacroStream::releases - macroOut);
    EXPECT_EQ(InputStream::allocations - inputIn, InputStream::releases - inputOut);
  }
}

// Macros, the conditional state and the version carry over from one batch to
// the next (the preamble's defines reach the application's strings).
TEST_F(FrontEndPump, StateCarriesOverBetweenBatches) {
  ParserFixture f;
  EXPECT_EQ(f.Parse("#define KEEP float\n"), 0);
  EXPECT_EQ(f.Texts("KEEP x;"), (Texts{"float", "x", ";"}));
  EXPECT_EQ(f.Log(), "");
}

}  // namespace
}  // namespace compiletest
