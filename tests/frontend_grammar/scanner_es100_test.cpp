// The ES 1.00 token set, scanner and grammar sizes. Expected token numbers and
// values are worked out from the token list and the literal rules.
#include "glsl2_parser.hpp"
#include "grammar_harness.h"

namespace grammartest {

const GrammarHooks kEs100 = {0,
                             yy2lex,
                             yy2parse,
                             yy2PaYYParse,
                             yy2lex_destroy,
                             {IDENTIFIER, TYPE_NAME, FIELD_SELECTION, INTCONSTANT, -1, FLOATCONSTANT, BOOLCONSTANT}};

namespace {

TEST(ScannerTokenNumbers, Es100) {
  const struct {
    int token;
    int number;
  } cases[] = {
      {ATTRIBUTE, 258},     {IDENTIFIER, 295}, {TYPE_NAME, 296}, {FLOATCONSTANT, 297},
      {INTCONSTANT, 298},   {BOOLCONSTANT, 299}, {FIELD_SELECTION, 300}, {LEFT_PAREN, 322},
      {SEMICOLON, 332},     {PRECISION, 350},  {FLAT, 351},
  };
  for (const auto& c : cases) EXPECT_EQ(c.token, c.number);
}

TEST(ParserDriverFigures, Es100) {
  // The branches of an if and the body of a do loop are statement_with_scope,
  // whose unbraced form opens a scope in a mid-rule: three rules (its two
  // forms and the mid-rule), two nonterminals and three states (the
  // sub-statement read as a braced block, after the mid-rule, and after the
  // unbraced statement) more than the grammar without it (223, 84, 339).
  EXPECT_EQ(yy2GrammarFigures.rules, 226);
  EXPECT_EQ(yy2GrammarFigures.terminals, 97);
  EXPECT_EQ(yy2GrammarFigures.nonterminals, 86);
  EXPECT_EQ(yy2GrammarFigures.states, 342);
  // 151 rules and the generator's default rule.
  EXPECT_EQ(yy2ScannerRules, 152);
}

void RunCases(const std::vector<ScanCase>& cases) { RunScanCases(kEs100, cases); }

TEST(ScannerEs100, WordsAndLiterals) {
  RunCases({
      {{"int_"}, {{IDENTIFIER, "int_"}}, ""},
      {{"float2"}, {{IDENTIFIER, "float2"}}, ""},
      {{"iff"}, {{IDENTIFIER, "iff"}}, ""},
      {{"int"}, {{INT, ""}}, ""},
      {{"true", "false"}, {{BOOLCONSTANT, "true"}, {BOOLCONSTANT, "false"}}, ""},
      {{"0"}, {{INTCONSTANT, "0"}}, ""},
      {{"00"}, {{INTCONSTANT, "0"}}, ""},
      {{"017"}, {{INTCONSTANT, "15"}}, ""},
      {{"0x1F"}, {{INTCONSTANT, "31"}}, ""},
      {{"0x"}, {{INTCONSTANT, "0"}, {IDENTIFIER, "x"}}, ""},
      {{"08"}, {{0, ""}}, "ERROR: 0:1: '08' : Invalid Octal number. \n"},
      // No range check: the value is the low 32 bits.
      {{"2147483648"}, {{INTCONSTANT, "-2147483648"}}, ""},
      {{"4294967296"}, {{INTCONSTANT, "0"}}, ""},
      {{"1.0f"}, {{FLOATCONSTANT, "1"}, {IDENTIFIER, "f"}}, ""},
      {{"1e"}, {{INTCONSTANT, "1"}, {IDENTIFIER, "e"}}, ""},
      {{"1."}, {{FLOATCONSTANT, "1"}}, ""},
      {{".5"}, {{FLOATCONSTANT, "0.5"}}, ""},
      {{"1e5"}, {{FLOATCONSTANT, "100000"}}, ""},
      {{"2.5e-1"}, {{FLOATCONSTANT, "0.25"}}, ""},
      // A text of one less than the read size, and its blank, fill the read.
      {{std::string(8191, 'a')}, {{IDENTIFIER, std::string(8191, 'a')}}, ""},
  });
}

TEST(ScannerEs100, OperatorsFieldsAndStrayCharacters) {
  RunCases({
      {{"<%", "%>", "<:", ":>"}, {{LEFT_BRACE, ""}, {RIGHT_BRACE, ""}, {LEFT_BRACKET, ""}, {RIGHT_BRACKET, ""}}, ""},
      {{"<<=", "<<", ">>=", "^^", "++", "--", "!="},
       {{LEFT_ASSIGN, ""}, {LEFT_OP, ""}, {RIGHT_ASSIGN, ""}, {XOR_OP, ""}, {INC_OP, ""}, {DEC_OP, ""}, {NE_OP, ""}},
       ""},
      {{"v", ".", "x"}, {{IDENTIFIER, "v"}, {DOT, ""}, {FIELD_SELECTION, "x"}}, ""},
      {{"v.x"}, {{IDENTIFIER, "v"}, {DOT, ""}, {FIELD_SELECTION, "x"}}, ""},
      {{".", "int", "int"}, {{DOT, ""}, {FIELD_SELECTION, "int"}, {INT, ""}}, ""},
      // After a DOT only a name is a field; a digit is a stray character.
      {{".", "1"}, {{DOT, ""}, {0, ""}}, "FLEX: Unknown char 1\n"},
      {{"$"}, {{0, ""}}, "FLEX: Unknown char $\n"},
      {{"`", "a"}, {{0, ""}, {IDENTIFIER, "a"}}, "FLEX: Unknown char `\n"},
      {{"/*", "a", "*", "*/", "b"}, {{IDENTIFIER, "b"}}, ""},
      {{"/*", "a"}, {{0, ""}}, "ERROR: 0:1: '' : End of shader found before end of comment. \n"},
  });
}

TEST(ScannerEs100, WordsOfTheVersion) {
  RunCases({
      {{"flat"}, {{FLAT, ""}}, ""},
      {{"smooth", "centroid", "layout", "uint", "case"},
       {{IDENTIFIER, "smooth"}, {IDENTIFIER, "centroid"}, {IDENTIFIER, "layout"}, {IDENTIFIER, "uint"},
        {IDENTIFIER, "case"}},
       ""},
      {{"switch"}, {{0, ""}}, "ERROR: 0:1: 'switch' : Reserved word. \n"},
      {{"default"}, {{0, ""}}, "ERROR: 0:1: 'default' : Reserved word. \n"},
      {{"packed"}, {{0, ""}}, "ERROR: 0:1: 'packed' : Reserved word. \n"},
      {{"sampler2DShadow"}, {{0, ""}}, "ERROR: 0:1: 'sampler2DShadow' : Reserved word. \n"},
      {{"superp"}, {{0, ""}}, "ERROR: 0:1: 'superp' : Reserved word. \n"},
      {{"usingx"}, {{IDENTIFIER, "usingx"}}, ""},
  });
}

// Every token but DOT carries the location word the preprocessor keeps.
TEST(ScannerEs100, TokensCarryTheLocationWord) {
  GrammarHarness h(kEs100);
  h.Feed({"a", ".", "b", "1"});
  *h.cpp->lineWord = Loc(2, 7);
  int lines[4];
  for (int& line : lines) {
    YYSTYPE cell;
    std::memset(&cell, 0, sizeof cell);
    cell.line = -1;
    h.hooks.lex(&cell, *h.context);
    line = cell.line;
  }
  EXPECT_EQ(lines[0], Loc(2, 7));
  EXPECT_EQ(lines[1], -1);
  EXPECT_EQ(lines[2], Loc(2, 7));
  EXPECT_EQ(lines[3], Loc(2, 7));
}

// A restart keeps the start condition; destroying the scanner at the end of a
// compile clears it, so the next compile starts in INITIAL.
TEST(ScannerEs100, DestroyStartsTheNextScanInInitial) {
  GrammarHarness h(kEs100);
  EXPECT_EQ(h.ScanTokens({"v", "."}), (std::vector<Tok>{{IDENTIFIER, "v"}, {DOT, ""}}));
  EXPECT_EQ(h.ScanTokens({"int"}), (std::vector<Tok>{{FIELD_SELECTION, "int"}}));
  EXPECT_EQ(h.ScanTokens({"."}), (std::vector<Tok>{{DOT, ""}}));
  yy2lex_destroy();
  EXPECT_EQ(h.ScanTokens({"int"}), (std::vector<Tok>{{INT, ""}}));
}

}  // namespace
}  // namespace grammartest
