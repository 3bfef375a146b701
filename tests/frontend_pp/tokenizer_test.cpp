// The preprocessor tokenizer: one table of inputs to token codes, values, texts
// and messages, and a few cases that need more than the table.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "pp_harness.h"
#include "support/log_capture.h"

namespace {

using pptest::PpHarness;

constexpr int kAny = INT_MIN + 7;  // value not checked

struct Tok {
  int code;
  const char* text = nullptr;  // checked when given
  int ival = kAny;
};

struct LexCase {
  const char* name;
  std::string source;
  std::vector<Tok> tokens;
  std::vector<std::string> messages;
  int language = 1;
  bool blankMode = false;
};

// The token just read (code): its text, its integer value unless kAny, and
// for a floating-point constant its value.
void ExpectTokenRead(PpHarness& h, int code, const std::string& text, int ival, float fval) {
  const pptest::Token got = h.Describe(code);
  EXPECT_EQ(got.text, text);
  if (ival != kAny) {
    EXPECT_EQ(got.ival, ival);
  }
  if (code == 267) {
    EXPECT_EQ(h.value.fval, fval);
  }
}

// The messages of the error reports in the info log, in order.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> out;
  const std::string marker = "GLSL compile error:  ";
  size_t pos = 0;
  while ((pos = log.find(marker, pos)) != std::string::npos) {
    pos += marker.size();
    const size_t end = log.find('\n', pos);
    out.push_back(log.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::vector<LexCase>& Cases() {
  static const std::string kLongString(1025, 's');
  static const std::vector<LexCase> cases = {
      {"backslash joins identifier", "ab\\ q\ncd", {{270, "abcd"}}, {}},
      {"backslash at end of input", "ab\\", {{270, "ab"}}, {}},
      {"hex", "0x1F", {{271, "0x1F", 31}}, {}},
      {"hex upper and suffix", "0XaBu", {{271, "0XaBu", 0xab}}, {}},
      {"hex nine digits", "0x123456789", {{271, "0x123456789", 0x12345678}},
       {"Hexadecimal constant overflow"}},
      // The overflow test comes before each digit is taken: a value of 2^28 or
      // more takes no further digit. 0x0FFFFFFF is below 2^28, so its last F
      // still fits; 0x10000000 is 2^28 and refuses the ninth digit.
      {"hex largest that fits", "0xFFFFFFFF", {{271, "0xFFFFFFFF", -1}}, {}},
      {"hex first that does not fit", "0x100000000", {{271, "0x100000000", 0x10000000}},
       {"Hexadecimal constant overflow"}},
      {"hex reaching 2^28 on its last digit", "0x10000000", {{271, "0x10000000", 0x10000000}}, {}},
      {"hex overflow reported once", "0x1000000000u", {{271, "0x1000000000u", 0x10000000}},
       {"Hexadecimal constant overflow"}},
      // The same for octal against 2^29: 03777777777 is 2^29 - 1.
      {"octal largest that fits", "037777777777", {{271, "037777777777", -1}}, {}},
      {"octal first that does not fit", "040000000000", {{271, "040000000000", 0x20000000}},
       {"Octal constant overflow"}},
      {"octal reaching 2^29 on its last digit", "04000000000", {{271, "04000000000", 0x20000000}},
       {}},
      {"hex without digits", "0xg", {{271, "0x", 0}, {270, "g"}}, {"Invalid hexadecimal constant"}},
      {"octal", "017", {{271, "017", 15}}, {}},
      {"octal then non-octal digit", "018", {{271, "01", 1}, {271, "8", 8}}, {}},
      {"octal overflow", "077777777777", {{271, nullptr, 1073741823}}, {"Octal constant overflow"}},
      {"zero then nine is decimal", "09", {{271, "09", 9}}, {}},
      {"zero", "0", {{271, "0", 0}}, {}},
      {"zero unsigned", "0u", {{271, "0u", 0}}, {}},
      {"largest unsigned", "4294967295u", {{271, "4294967295u", -1}}, {}},
      {"unsigned overflow", "4294967296u", {{271, "4294967296u", 0}}, {"Decimal constant overflow"}},
      {"signed overflow", "2147483648", {{271, "2147483648", INT_MIN}}, {"Decimal constant overflow"}},
      {"largest signed", "2147483647", {{271, "2147483647", INT_MAX}}, {}},
      {"many digits saturate, one message", std::string(40, '9'), {{271}},
       {"Decimal constant overflow"}},
      {"float with exponent", "1.5e-3", {{267, "1.5e-3"}}, {}},
      {"float f suffix dropped", "2.5f", {{267, "2.5"}}, {}},
      {"integer with f is float", "12f", {{267, "12"}}, {}},
      {"integer with h", "12h", {{267, "12"}, {270, "h"}}, {}},
      {"octal spelling as float", "017.5", {{267, "017.5"}}, {}},
      {"exponent without digits", "1e", {{267, "1e"}}, {"Invalid Floating point exponent"}},
      {"leading point", ".5", {{267, ".5"}}, {}},
      {"two points between digits", "1..2", {{267, "1."}, {267, ".2"}}, {}},
      {"two points between names", "a..b", {{270, "a"}, {46}, {46}, {270, "b"}}, {}},
      {"shift assign", "a<<=b", {{270, "a"}, {281}, {270, "b"}}, {}},
      {"shift", "a<<b", {{270, "a"}, {273}, {270, "b"}}, {}},
      {"right shifts", "a>>=b>>c", {{270}, {280}, {270}, {269}, {270}}, {}},
      {"digraph", "<:", {{285}}, {}},
      {"operators",
       "!= %= %> && &= *= ++ += -- -= :> == ^= ^^ |= || >= <= <% /= ! % & * + - : = ^ | < > / ~",
       {{275}, {260}, {288}, {257}, {282}, {263}, {277}, {261}, {274}, {259}, {286}, {264},
        {284}, {265}, {283}, {276}, {268}, {272}, {287}, {262}, {'!'}, {'%'}, {'&'}, {'*'},
        {'+'}, {'-'}, {':'}, {'='}, {'^'}, {'|'}, {'<'}, {'>'}, {'/'}, {'~'}},
       {}},
      {"other characters are themselves", "#$@`\x01\xa8", {{'#'}, {'$'}, {'@'}, {'`'}, {1}, {0xa8}},
       {}},
      {"whitespace flag", "a (b", {{270, "a", 0}, {'(', nullptr, 1}, {270, "b", 0}}, {}},
      {"newlines are tokens", "a\nb", {{270}, {10}, {270}}, {}},
      {"block comment gives no newline", "a/*x\ny\nz*/b", {{270, "a"}, {270, "b"}}, {}},
      {"unterminated block comment", "a/* never", {{270, "a"}}, {"EOF found inside comment"}},
      {"comment with stars", "a/** x ***/b", {{270}, {270}}, {}},
      {"most stars", "/*" + std::string(1023, '*') + "x*/a", {{270, "a"}}, {}},
      {"too many stars", "/*" + std::string(1024, '*') + "x*/", {{'*'}, {'/'}},
       {"Comment is too long"}},
      {"1023 comments in a row", Repeat("/**/", 1023) + "a", {{270, "a"}}, {}},
      {"comment is no whitespace", "a /* c */b /* d */ c", {{270, "a", 0}, {270, "b", 0}, {270, "c", 1}}, {}},
      {"1024 comments in a row", Repeat("/**/", 1024) + "a", {{266}, {270, "a"}},
       {"Token is too long"}},
      {"line comment ES 3.00 continues", "// c \\\nx\ny", {{10}, {270, "y"}}, {}},
      {"line comment ES 1.00 does not", "// c \\\nx\ny", {{10}, {270, "x"}, {10}, {270, "y"}},
       {}, 0},
      {"line comment at end of input", "a // end", {{270}}, {}},
      // Only a backslash right before the line end continues the comment.
      {"line comment backslash inside", "// a\\b\nx", {{10}, {270, "x"}}, {}},
      {"line comment backslash after text", "// a\\b \\\nx\ny", {{10}, {270, "y"}}, {}},
      {"blank run before a name sets the flag", "x \t \t y", {{270, "x", 0}, {270, "y", 1}}, {}},
      {"blank run before a line end", "a \t \nb", {{270, "a"}, {10}, {270, "b"}}, {}},
      {"comment in blank mode is one blank", "a/* a * b */b", {{270, "a"}, {32}, {270, "b"}}, {},
       1, true},
      {"whitespace in blank mode", "a  \t b", {{270}, {32}, {270}}, {}, 1, true},
      {"blank run before a line end in blank mode", "a \nb", {{270}, {32}, {10}, {270}}, {}, 1,
       true},
      {"string with escaped quote", "\"a\\\"b\"", {{278, "a\"b"}}, {}},
      {"newline inside string", "\"a\nb", {{266}, {10}, {270, "b"}}, {"Premature end of line"}},
      {"end of input inside string", "\"ab", {{266}}, {"Premature end of line"}},
      {"string of 1025 characters", "\"" + std::string(1025, 's') + "\"",
       {{278, kLongString.c_str()}}, {}},
      {"string too long", "\"" + std::string(1026, 's') + "\"", {{266}, {266}},
       {"String is too long", "Premature end of line"}},
      {"identifier of 1025 characters", std::string(1025, 'i'), {{270}}, {}},
      {"identifier too long", std::string(1026, 'i') + " x", {}, {"Symbol is too long"}},
      {"constant too long", std::string(1026, '1'), {{271}, {271, "1", 1}},
       {"Constant is too long", "Decimal constant overflow"}},
      {"float too long", "1." + std::string(1030, '5'), {{267}},
       {"Floating point constant is too long"}},
  };
  return cases;
}

TEST(Tokenizer, TableOfInputs) {
  for (const LexCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    vxtest::LogCapture log;
    PpHarness h(c.language);
    h.SetSource(c.source);
    h.first->blankTokenMode = c.blankMode ? 1 : 0;
    const std::vector<pptest::Token> got = h.All();
    ASSERT_EQ(got.size(), c.tokens.size()) << c.source.substr(0, 60);
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].code, c.tokens[i].code);
      if (c.tokens[i].text != nullptr) {
        EXPECT_EQ(got[i].text, c.tokens[i].text);
      }
      if (c.tokens[i].ival != kAny) {
        EXPECT_EQ(got[i].ival, c.tokens[i].ival);
      }
    }
    EXPECT_EQ(Messages(h.InfoLog()), c.messages);
    EXPECT_EQ(h.context.errorFlag, !c.messages.empty());
  }
}

TEST(Tokenizer, FloatValues) {
  struct Case {
    const char* source;
    float value;
  } cases[] = {
      {"1.5e-3", 0.0015f}, {".5", 0.5f},     {"2.", 2.0f},      {"017.5", 17.5f},
      {"1e3", 1000.0f},    {"12f", 12.0f},   {"0.0", 0.0f},     {"3.25E+2", 325.0f},
      {"0e999999", 0.0f},  {"1e-99999", 0.0f},
  };
  for (const Case& c : cases) {
    PpHarness h;
    h.SetSource(c.source);
    ASSERT_EQ(h.Next(), 267) << c.source;
    EXPECT_EQ(h.value.fval, c.value) << c.source;
  }
  PpHarness h;
  h.SetSource("1e99999999999999");
  ASSERT_EQ(h.Next(), 267);
  EXPECT_TRUE(std::isinf(h.value.fval));
  EXPECT_FALSE(h.context.errorFlag);
}

// A value is built from its mantissa digits as one integer up to 19 digits
// and from the digit text beyond; a constant cut back at the length limit
// keeps its first digit and the digits read after the cut.
TEST(Tokenizer, FloatValuesAroundNineteenDigits) {
  struct Case {
    std::string source;
    float value;
  } cases[] = {
      {"999999999999999999.9", 1e18f},                 // 19 digits
      {"1234567890123456789.0", 1.23456789e18f},       // 20 digits
      {"12345678901234567890123.5e-4", 1.2345679e18f},  // 24 digits
      {"0.00000000000000000001234", 1.234e-20f},        // leading zeros count
      {"1." + std::string(1030, '5'), 1.5555555f},      // "15555555" after the cut
  };
  for (const Case& c : cases) {
    vxtest::LogCapture log;
    PpHarness h;
    h.SetSource(c.source);
    ASSERT_EQ(h.Next(), 267) << c.source;
    EXPECT_FLOAT_EQ(h.value.fval, c.value) << c.source;
  }
}

// More than 256 mantissa digits: the value is 0 and the constant is reported.
TEST(Tokenizer, TooManyMantissaDigits) {
  vxtest::LogCapture log;
  PpHarness h;
  h.SetSource("1." + std::string(300, '0'));
  ASSERT_EQ(h.Next(), 267);
  EXPECT_EQ(h.value.fval, 0.0f);
}

// A token may continue from one source string into the next.
TEST(Tokenizer, TokenCrossesSourceStrings) {
  PpHarness h;
  h.SetStrings({"in", "t x", "=0", "x1F"});
  const std::vector<pptest::Token> got = h.All();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].text, "int");
  EXPECT_EQ(got[1].text, "x");
  EXPECT_EQ(got[2].code, '=');
  EXPECT_EQ(got[3].code, 271);
  EXPECT_EQ(got[3].ival, 31);
}

// Numbers read in place go on in the next source string as any other
// reading does: digits, point, exponent and suffix alike, and the line end
// or the end of the input after them is put back as always.
TEST(Tokenizer, NumbersCrossSourceStrings) {
  struct Expect {
    int code;
    std::string text;
    int ival = kAny;    // integer constants
    float fval = 0.0f;  // floating-point constants
  };
  struct Case {
    std::vector<std::string> strings;
    std::vector<Expect> tokens;
  };
  const Case cases[] = {
      {{"12", "34 x"}, {{271, "1234", 1234}, {270, "x"}}},
      {{"1.", "5e-", "3;"}, {{267, "1.5e-3", kAny, 0.0015f}, {';', ""}}},
      {{"1e", "+2f"}, {{267, "1e+2", kAny, 100.0f}}},
      {{"07", "7u"}, {{271, "077u", 63}}},
      {{"0", "9"}, {{271, "09", 9}}},
      {{"25", "\n6"}, {{271, "25", 25}, {10, ""}, {271, "6", 6}}},
      {{"4", "294967296"}, {{271, "4294967296", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strings[0] + "|" + c.strings[1]);
    vxtest::LogCapture log;
    PpHarness h;
    h.SetStrings(c.strings);
    for (const Expect& e : c.tokens) {
      const int code = h.Next();
      ASSERT_EQ(code, e.code);
      ExpectTokenRead(h, code, e.text, e.ival, e.fval);
    }
    EXPECT_EQ(h.Next(), -1);
  }
}

// Numbers followed by an ordinary character, around the lengths that matter
// (integer digits that overflow, mantissas past 64 bits, long exponents, a
// missing exponent): their texts, values and messages, and the character
// after the constant is the next token.
TEST(Tokenizer, NumbersFollowedByOrdinaryCharacters) {
  struct Case {
    std::string source;
    int code;
    std::string text;
    int ival;    // integer constants (kAny: not checked)
    float fval;  // floating-point constants
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"7;", 271, "7", 7, 0.0f, {}},
      {"0;", 271, "0", 0, 0.0f, {}},
      {"0u;", 271, "0u", 0, 0.0f, {}},
      {"0X1;", 271, "0X1", 1, 0.0f, {}},
      {"0.5;", 267, "0.5", kAny, 0.5f, {}},
      {"0e1;", 267, "0e1", kAny, 0.0f, {}},
      {"7u;", 271, "7u", 7, 0.0f, {}},
      {"999999999;", 271, "999999999", 999999999, 0.0f, {}},
      {"2147483647;", 271, "2147483647", INT_MAX, 0.0f, {}},
      {"2147483648;", 271, "2147483648", INT_MIN, 0.0f, {"Decimal constant overflow"}},
      {"4294967295U;", 271, "4294967295U", -1, 0.0f, {}},
      // 19 and 20 digits, and 2^64 - 1, whose 20th digit finds the value past
      // the point where it still fits: the low 32 bits of 1844674407370955161.
      {"1234567890123456789;", 271, "1234567890123456789", 2112454933, 0.0f, {"Decimal constant overflow"}},
      {"12345678901234567890;", 271, "12345678901234567890", -350287150, 0.0f, {"Decimal constant overflow"}},
      {"18446744073709551615;", 271, "18446744073709551615", -1717986919, 0.0f, {"Decimal constant overflow"}},
      {"0x1F;", 271, "0x1F", 31, 0.0f, {}},
      {"0XaBu;", 271, "0XaBu", 0xab, 0.0f, {}},
      {"0xFFFFFFFF;", 271, "0xFFFFFFFF", -1, 0.0f, {}},
      {"0x123456789;", 271, "0x123456789", 0x12345678, 0.0f, {"Hexadecimal constant overflow"}},
      {"0x;", 271, "0x", 0, 0.0f, {"Invalid hexadecimal constant"}},
      {"1.5e-3;", 267, "1.5e-3", kAny, 0.0015f, {}},
      {"1.e2;", 267, "1.e2", kAny, 100.0f, {}},
      {"3.25E+2f;", 267, "3.25E+2", kAny, 325.0f, {}},
      {"12f;", 267, "12", kAny, 12.0f, {}},
      {"12e1F;", 267, "12e1", kAny, 120.0f, {}},
      {"1e;", 267, "1e", kAny, 1.0f, {"Invalid Floating point exponent"}},
      {"1e+;", 267, "1e+", kAny, 1.0f, {"Invalid Floating point exponent"}},
      {"1e-99999;", 267, "1e-99999", kAny, 0.0f, {}},
      {"1e-999999;", 267, "1e-999999", kAny, 0.0f, {}},
      {"25.0;", 267, "25.0", kAny, 25.0f, {}},
      // 19 and 20 mantissa digits.
      {"123456789.0123456789;", 267, "123456789.0123456789", kAny, 123456789.0123456789f, {}},
      {"123456789.01234567891;", 267, "123456789.01234567891", kAny, 123456789.01234567891f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    vxtest::LogCapture log;
    PpHarness h;
    h.SetSource(c.source);
    const int code = h.Next();
    ASSERT_EQ(code, c.code);
    ExpectTokenRead(h, code, c.text, c.ival, c.fval);
    EXPECT_EQ(h.Next(), ';');
    EXPECT_EQ(h.Next(), -1);
    EXPECT_EQ(Messages(h.InfoLog()), c.messages);
  }
  // The character after the constant starts the next token: an h after an
  // integer ends a floating-point constant, an x after digits likewise.
  PpHarness h;
  h.SetSource("12h 3x;");
  EXPECT_EQ(h.Next(), 267);
  EXPECT_EQ(h.Describe(267).text, "12");
  EXPECT_EQ(h.Next(), 270);
  EXPECT_EQ(h.Next(), 267);
  EXPECT_EQ(h.Describe(267).text, "3");
  EXPECT_EQ(h.Next(), 270);
  EXPECT_EQ(h.Next(), ';');
}

// Names, blank runs and comments that a source string ends inside of go on
// in the next string.
TEST(Tokenizer, CommentsAndBlanksCrossSourceStrings) {
  struct Case {
    const char* name;
    std::vector<std::string> strings;
    std::vector<std::string> texts;  // "\n" for a newline token
  };
  const Case cases[] = {
      {"block comment", {"a/* one", " two *", "/b"}, {"a", "b"}},
      {"line comment", {"a // c", "ont", "\nb"}, {"a", "\n", "b"}},
      {"blank run", {"a \t", " \t", "b"}, {"a", "b"}},
      {"name over three strings", {"ab", "c", "d e"}, {"abcd", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpHarness h;
    h.SetStrings(c.strings);
    std::vector<std::string> got;
    for (const pptest::Token& t : h.All()) got.push_back(t.code == 10 ? "\n" : t.text);
    EXPECT_EQ(got, c.texts);
    EXPECT_EQ(h.InfoLog(), "");
  }
}

// The character after an operator or a '.' is looked at in place when it
// stands in the same string; when it is in the next string, behind a line
// end, or missing, it is read and put back as before, and the pairs form
// the same tokens.
TEST(Tokenizer, OperatorsCompletedInPlaceOrAcrossStrings) {
  struct Case {
    const char* name;
    std::vector<std::string> strings;
    std::vector<int> codes;
  };
  const int id = CPP_IDENTIFIER;
  const Case cases[] = {
      {"pairs in one string", {"a+=b^^c|=d&&e%>f"},
       {id, CPP_ADD_ASSIGN, id, CPP_XOR_OP, id, CPP_OR_ASSIGN, id, CPP_AND_OP, id, CPP_DIGRAPH_PERCENT_GT, id}},
      {"second character not part of the operator", {"a+b-(c*)d!e"}, {id, '+', id, '-', '(', id, '*', ')', id, '!', id}},
      {"second character in the next string", {"a +", "= b &", "& c %", ">"},
       {id, CPP_ADD_ASSIGN, id, CPP_AND_OP, id, CPP_DIGRAPH_PERCENT_GT}},
      {"operator ends the last string", {"a +", "+", "b -"}, {id, CPP_INC_OP, id, '-'}},
      {"line end after the operator", {"a !\n=b *\r\n=c"}, {id, '!', '\n', '=', id, '*', '\n', '=', id}},
      {"dot before a digit in the next string", {"x.", "5 y.z"}, {id, CPP_FLOATCONSTANT, id, '.', id}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpHarness h;
    h.SetStrings(c.strings);
    std::vector<int> got;
    for (const pptest::Token& t : h.All()) got.push_back(t.code);
    EXPECT_EQ(got, c.codes);
    EXPECT_EQ(h.InfoLog(), "");
  }
}

// Names are looked up where they stand in the source text. A table too
// small for them grows while they are read (its probe sequences run out),
// and every name still gets the next atom in order and keeps its own text,
// whatever ends it: a blank, a tab, a line end, an operator, the end.
TEST(Tokenizer, NamesReadInPlaceIntoATableThatGrows) {
  GetGlobalPoolAllocator().push();
  {
    TInfoSink sink;
    TParseContext context(sink);
    AtomTable* atoms = new AtomTable(101, 4096, 0);
    ASSERT_TRUE(atoms->Initialised());
    CPPStruct* cpp = new CPPStruct(atoms, context);
    int lineWord = 1;
    cpp->lineWord = &lineWord;
    context.preprocessor = cpp;
    context.atomTable = atoms;
    constexpr int kNames = 400;
    const char* const kEnds[] = {" ", "\t", "\n", "+", ";"};
    std::string text;
    for (int i = 0; i < kNames; ++i) text += "name" + std::to_string(i) + kEnds[i % 5];
    const int base = atoms->NextFree();
    InputStream* in = new InputStream(1, nullptr, text.data(), cpp, atoms);
    cpp->currentStream = in;
    yystypepp v{};
    int names = 0;
    for (int t = in->LexScan(&v); t != -1; t = cpp->currentStream != nullptr ? cpp->currentStream->LexScan(&v) : -1) {
      if (t != CPP_IDENTIFIER) continue;
      ASSERT_LT(names, kNames);
      EXPECT_EQ(v.atom, base + names);
      EXPECT_EQ(atoms->GetAtomString(v.atom), "name" + std::to_string(names));
      ++names;
    }
    EXPECT_EQ(names, kNames);
    EXPECT_GT(atoms->Hash().GetSize(), 101) << "the table had to grow";
    for (int i = 0; i < kNames; ++i) {
      EXPECT_EQ(atoms->LookUpAddString(("name" + std::to_string(i)).c_str()), base + i);
    }
    EXPECT_EQ(sink.info.str(), "");
    cpp->currentStream = nullptr;
    delete in;
    delete cpp;
    delete atoms;
  }
  GetGlobalPoolAllocator().pop();
}

// A name ended by a line end leaves the line end to the next token, which
// counts the line. At line 65535, where the count stays put going up but
// not coming back down, the name's line end takes the line word one lower
// until that line end is read.
TEST(Tokenizer, NamesEndedByLineEnds) {
  struct Step {
    int code;
    int line;        // line part of the line word after the token
    int streamLine;  // the stream's own count
  };
  struct Case {
    const char* source;
    int startLine;
    std::vector<Step> steps;
  } cases[] = {
      {"a\nbb\nc", 1, {{270, 1, 1}, {'\n', 2, 2}, {270, 2, 2}, {'\n', 3, 3}, {270, 3, 3}}},
      {"a\r\nb\rc", 1, {{270, 1, 1}, {'\n', 2, 2}, {270, 2, 2}, {'\n', 3, 3}, {270, 3, 3}}},
      {"x\ny", 0xffff, {{270, 0xfffe, 1}, {'\n', 0xffff, 2}, {270, 0xffff, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PpHarness h;
    h.SetSource(c.source);
    h.lineWord = c.startLine;
    for (const Step& step : c.steps) {
      ASSERT_EQ(h.Next(), step.code);
      EXPECT_EQ(h.lineWord & 0xffff, step.line);
      EXPECT_EQ(h.first->line, step.streamLine);
    }
    EXPECT_EQ(h.Next(), -1);
  }
}

// A number ended by a line end leaves the line end to the next token, as a
// name does; a message given while that line end is in hand (it has been
// read, and is put back after) counts its line.
TEST(Tokenizer, NumbersEndedByLineEnds) {
  struct Case {
    const char* source;
    int startLine;
    int code;
    const char* text;
    int line;        // line part of the line word after the number
    int streamLine;  // the stream's own count after the number
    int lineAfter;   // line part after the line end token
    std::string log;
  } cases[] = {
      {"7\n", 1, 271, "7", 1, 1, 2, ""},
      {"0\n", 1, 271, "0", 1, 1, 2, ""},
      {"0\r\n", 1, 271, "0", 1, 1, 2, ""},
      {"0\n", 0xffff, 271, "0", 0xfffe, 1, 0xffff, ""},
      {"0x1Fu\n", 5, 271, "0x1Fu", 5, 1, 6, ""},
      {"017\n", 1, 271, "017", 1, 1, 2, ""},
      {"1.5e-3\n", 1, 267, "1.5e-3", 1, 1, 2, ""},
      {"2.0f\n", 1, 267, "2.0", 1, 1, 2, ""},
      {"25\r\n", 1, 271, "25", 1, 1, 2, ""},
      {"0x\n", 1, 271, "0x", 1, 1, 2, "ERROR: 0:2: '' :     GLSL compile error:  Invalid hexadecimal constant\n"},
      {"1e\n", 3, 267, "1e", 3, 1, 4, "ERROR: 0:4: '' :     GLSL compile error:  Invalid Floating point exponent\n"},
      {"1e+\r\n", 1, 267, "1e+", 1, 1, 2,
       "ERROR: 0:2: '' :     GLSL compile error:  Invalid Floating point exponent\n"},
      {"7\n", 0xffff, 271, "7", 0xfffe, 1, 0xffff, ""},
      {"0x\n", 0xffff, 271, "0x", 0xfffe, 1, 0xffff,
       "ERROR: 0:65535: '' :     GLSL compile error:  Invalid hexadecimal constant\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    vxtest::LogCapture log;
    PpHarness h;
    h.SetSource(c.source);
    h.lineWord = c.startLine;
    ASSERT_EQ(h.Next(), c.code);
    EXPECT_EQ(h.Describe(c.code).text, c.text);
    EXPECT_EQ(h.lineWord & 0xffff, c.line);
    EXPECT_EQ(h.first->line, c.streamLine);
    ASSERT_EQ(h.Next(), '\n');
    EXPECT_EQ(h.lineWord & 0xffff, c.lineAfter);
    EXPECT_EQ(h.first->line, c.streamLine + 1);
    EXPECT_EQ(h.Next(), -1);
    EXPECT_EQ(h.InfoLog(), c.log);
  }
}

// A line comment gives its line end as a token, counted once in the line word
// and in the stream; at line 65535 the line word stays there.
TEST(Tokenizer, LineCommentsCountTheirLineEnd) {
  struct Case {
    const char* source;
    int startLine;
    int line;  // line part of the line word after the comment's line end
    int streamLine;
  } cases[] = {
      {"// c\nb", 1, 2, 2},
      {"a // c d\nb", 7, 8, 2},
      {"/* x */ // c\nb", 1, 2, 2},
      {"// c\nb", 0xfffe, 0xffff, 2},
      {"// c\nb", 0xffff, 0xffff, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PpHarness h;
    h.SetSource(c.source);
    h.lineWord = c.startLine;
    int t = h.Next();
    if (t == 270) t = h.Next();
    ASSERT_EQ(t, '\n');
    EXPECT_EQ(h.lineWord & 0xffff, c.line);
    EXPECT_EQ(h.first->line, c.streamLine);
    ASSERT_EQ(h.Next(), 270);
    EXPECT_EQ(h.Describe(270).text, "b");
    EXPECT_EQ(h.lineWord & 0xffff, c.line);
    EXPECT_EQ(h.Next(), -1);
  }
}

}  // namespace
