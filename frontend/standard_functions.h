// The decoder of a mangled call name that the lazy declaration of the standard
// functions reads: only the first and the last argument are decoded, which is
// all that selects one overload of a standard function.
#pragma once

#include <cstddef>

#include "frontend/base_types.h"
#include "frontend/pool_alloc.h"

// Size codes: the nominal size 1 to 4, or for a matrix ten times the nominal
// size plus the column size (mf2x3 gives 23). size2 is 0 for a call with one
// argument. The types are those of the last type letter ("f", "i", "b", "u")
// before each size, EbtVoid when there is none; type2 is EbtVoid for a matrix.
struct TStandardCallArguments {
  int size1;
  int size2;
  TBasicType type1;
  TBasicType type2;
};

// Decodes the arguments that follow the "(" at position open. False when no
// size digit 1 to 4 follows it, or when a matrix code lacks a digit on either
// side of its "x" (a name cut short).
bool DecodeStandardCall(const TString& mangledName, size_t open, TStandardCallArguments& out);
