// The operand tokens of an IL statement as the translation hands them to the
// target: the first token of a destination or source operand (bits 0-15 the
// register number, 16-22 the ILRegType, 23 a modifier token follows, 24-25
// relative addressing, 26 second index, 27 immediate index).
#pragma once

#include <cstdint>

struct IL_Dst {
  uint32_t token;
};

struct IL_Src {
  uint32_t token;
};
