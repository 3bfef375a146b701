// Token codes of the GLSL preprocessor. A character token is its byte value;
// the multi-character operators, the digraphs and the token classes have fixed
// codes from 257 on. The atom table gives each of these codes its fixed atom, so
// an operator's code is also the atom that holds its spelling.
#pragma once

enum PpToken : int {
  PP_EOF = -1,          // end of the input
  PP_NEWLINE = '\n',    // every line end
  PP_BLANK = ' ',       // a run of whitespace in blank-token mode

  CPP_AND_OP = 257,     // &&
  CPP_UNUSED_258 = 258, // no atom, no token
  CPP_SUB_ASSIGN = 259, // -=
  CPP_MOD_ASSIGN = 260, // %=
  CPP_ADD_ASSIGN = 261, // +=
  CPP_DIV_ASSIGN = 262, // /=
  CPP_MUL_ASSIGN = 263, // *=
  CPP_EQ_OP = 264,      // ==
  CPP_XOR_OP = 265,     // ^^
  CPP_ERROR_SY = 266,   // the tokenizer's error token ("error" only with the error-atom switch)
  CPP_FLOATCONSTANT = 267,
  CPP_GE_OP = 268,      // >=
  CPP_RIGHT_OP = 269,   // >>
  CPP_IDENTIFIER = 270,
  CPP_INTCONSTANT = 271,
  CPP_LE_OP = 272,      // <=
  CPP_LEFT_OP = 273,    // <<
  CPP_DEC_OP = 274,     // --
  CPP_NE_OP = 275,      // !=
  CPP_OR_OP = 276,      // ||
  CPP_INC_OP = 277,     // ++
  CPP_STRCONSTANT = 278,
  CPP_TYPEIDENTIFIER = 279,  // never produced by the tokenizer; recorded like an identifier
  CPP_RIGHT_ASSIGN = 280,    // >>=
  CPP_LEFT_ASSIGN = 281,     // <<=
  CPP_AND_ASSIGN = 282,      // &=
  CPP_OR_ASSIGN = 283,       // |=
  CPP_XOR_ASSIGN = 284,      // ^=
  CPP_DIGRAPH_LT_COLON = 285,    // <:
  CPP_DIGRAPH_COLON_GT = 286,    // :>
  CPP_DIGRAPH_LT_PERCENT = 287,  // <%
  CPP_DIGRAPH_PERCENT_GT = 288,  // %>

  CPP_FIRST_USER_ATOM = 289,  // "<*** end fixed atoms ***>", the first atom handed out
};

// Longest text of an identifier, string literal or number (without its NUL).
constexpr int kPpMaxTokenText = 1025;
// Size of the token value's text buffer.
constexpr int kPpTokenTextSize = 1026;
