// The token value shared by a reader and the streams it calls: each LexScan
// fills the parts that belong to the token it returns.
#pragma once

#include "frontend/preprocessor/token_codes.h"

struct yystypepp {
  // An integer constant's value; for every other token 1 when whitespace came
  // directly before it and 0 otherwise.
  int ival;
  float fval;  // a floating-point constant's value
  int atom;    // the atom of an identifier or a string literal
  char text[kPpTokenTextSize];  // the spelling of a number, NUL-terminated
};
