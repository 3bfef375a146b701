// The ES 3.00 token set, scanner and grammar sizes. Expected token numbers and
// values are worked out from the token list and the literal rules.
#include "glsl3_parser.hpp"
#include "grammar_harness.h"

namespace grammartest {

const GrammarHooks kEs300 = {
    1,
    yy3lex,
    yy3parse,
    yy3PaYYParse,
        yy3lex_destroy,
    {IDENTIFIER, TYPE_NAME, FIELD_SELECTION, INTCONSTANT, UINTCONSTANT, FLOATCONSTANT, BOOLCONSTANT}};

namespace {

TEST(ScannerTokenNumbers, Es300) {
  const struct {
    int token;
    int number;
  } cases[] = {
      {ATTRIBUTE, 258},       {IDENTIFIER, 332}, {TYPE_NAME, 333}, {FLOATCONSTANT, 334},
      {INTCONSTANT, 335},     {BOOLCONSTANT, 336}, {UINTCONSTANT, 337}, {FIELD_SELECTION, 338},
      {LEFT_OP, 339},         {LEFT_PAREN, 360}, {SEMICOLON, 370}, {QUESTION, 383},
      {PRECISION, 388},
  };
  for (const auto& c : cases) EXPECT_EQ(c.token, c.number);
}

TEST(ParserDriverFigures, Es300) {
  // The unbraced form of statement_with_scope opens a scope in a mid-rule:
  // one rule, one nonterminal and one state (after the mid-rule) more than the
  // grammar without it (280, 94, 423).
  EXPECT_EQ(yy3GrammarFigures.rules, 281);
  EXPECT_EQ(yy3GrammarFigures.terminals, 134);
  EXPECT_EQ(yy3GrammarFigures.nonterminals, 95);
  EXPECT_EQ(yy3GrammarFigures.states, 424);
  // 201 rules and the generator's default rule.
  EXPECT_EQ(yy3ScannerRules, 202);
}

void RunCases(const std::vector<ScanCase>& cases) { RunScanCases(kEs300, cases); }

TEST(ScannerEs300, IntegerLiterals) {
  RunCases({
      {{"0"}, {{INTCONSTANT, "0"}}, ""},
      {{"017"}, {{INTCONSTANT, "15"}}, ""},
      {{"017u"}, {{UINTCONSTANT, "15"}}, ""},
      {{"42U"}, {{UINTCONSTANT, "42"}}, ""},
      {{"0x"}, {{INTCONSTANT, "0"}, {IDENTIFIER, "x"}}, ""},
      {{"2147483647"}, {{INTCONSTANT, "2147483647"}}, ""},
      {{"2147483648"}, {{0, ""}}, "ERROR: 0:1: '2147483648' : Integer overflow:  \n"},
      {{"0xFFFFFFFF"}, {{0, ""}}, "ERROR: 0:1: '0xFFFFFFFF' : Integer overflow:  \n"},
      {{"0xFFFFFFFFu"}, {{UINTCONSTANT, "4294967295"}}, ""},
      {{"4294967296u"}, {{0, ""}}, "ERROR: 0:1: '4294967296u' : Unsigned integer overflow:  \n"},
      {{"99999999999999999999"}, {{0, ""}}, "ERROR: 0:1: '99999999999999999999' : Integer overflow:  \n"},
      // An overflow does not carry over into the next literal's conversion.
      {{"99999999999999999999u", "1"},
       {{0, ""}, {INTCONSTANT, "1"}},
       "ERROR: 0:1: '99999999999999999999u' : Unsigned integer overflow:  \n"},
      // An 8 or 9 after a leading 0 is reported rather than read as the octal
      // digits before it (0 and 63).
      {{"08"}, {{0, ""}}, "ERROR: 0:1: '08' : Invalid Octal number. \n"},
      {{"0778"}, {{0, ""}}, "ERROR: 0:1: '0778' : Invalid Octal number. \n"},
      {{"09u"}, {{0, ""}}, "ERROR: 0:1: '09u' : Invalid Octal number. \n"},
      {{"0x89"}, {{INTCONSTANT, "137"}}, ""},
  });
}

TEST(ScannerEs300, FloatLiterals) {
  RunCases({
      {{"1.0f"}, {{FLOATCONSTANT, "1"}}, ""},
      {{"1e5f"}, {{FLOATCONSTANT, "100000"}}, ""},
      {{".5F"}, {{FLOATCONSTANT, "0.5"}}, ""},
      {{"1.5"}, {{FLOATCONSTANT, "1.5"}}, ""},
      {{"1e"}, {{INTCONSTANT, "1"}, {IDENTIFIER, "e"}}, ""},
  });
}

TEST(ScannerEs300, WordsOfTheVersion) {
  RunCases({
      {{"switch", "case", "default"}, {{SWITCH, ""}, {CASE, ""}, {DEFAULT, ""}}, ""},
      {{"sampler2DShadow"}, {{SAMPLER2DSHADOW, ""}}, ""},
      {{"packed"}, {{IDENTIFIER, "packed"}}, ""},
      {{"attribute", "varying"}, {{ATTRIBUTE, ""}, {VARYING, ""}}, ""},
      {{"smooth", "centroid", "layout", "uint", "mat2x3", "usampler2DArray"},
       {{SMOOTH, ""}, {CENTROID, ""}, {LAYOUT, ""}, {UINT, ""}, {MAT2X3, ""}, {USAMPLER2DARRAY, ""}},
       ""},
      {{"<%", "%>", "<:", ":>"}, {{LEFT_BRACE, ""}, {RIGHT_BRACE, ""}, {LEFT_BRACKET, ""}, {RIGHT_BRACKET, ""}}, ""},
      // Reserved words of the group before "lowp" and of the group after it.
      {{"sampler2DMS"}, {{0, ""}}, "ERROR: 0:1: 'sampler2DMS' : Reserved word. \n"},
      {{"superp"}, {{0, ""}}, "ERROR: 0:1: 'superp' : Reserved word. \n"},
      {{"usampler1DArray"}, {{0, ""}}, "ERROR: 0:1: 'usampler1DArray' : Reserved word. \n"},
      {{"v", ".", "int"}, {{IDENTIFIER, "v"}, {DOT, ""}, {FIELD_SELECTION, "int"}}, ""},
  });
}

}  // namespace
}  // namespace grammartest
