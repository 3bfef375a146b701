// The tokens of an IL statement as the translation hands them around: the
// instruction token, the first token of a destination or source operand (bits
// 0-15 the register number, 16-22 the ILRegType, 23 a modifier token follows,
// 24-25 relative addressing, 26 second index, 27 immediate index), the
// relative-address word, and the decoded form of an indexed operand.
//
// An operand pointer points into the iterator's statement buffer: the tokens
// that follow it are the operand's own modifier, relative and immediate tokens
// as the iterator read them.
#pragma once

#include <cstdint>

struct IL_OpCode {
  uint32_t token;
};

struct IL_Dst {
  uint32_t token;
};

struct IL_Src {
  uint32_t token;
};

// Bits 0-15 the address register number, bit 16 the loop register (aL)
// instead, bits 17-19 the component (0-3 x-w; 4 and above are refused).
struct IL_Rel_Addr {
  uint32_t token;
};

// One dimension of a decoded indexed source operand (CFG::ParseIndexedToken
// fills one record per dimension: the second only for an operand with a
// second index).
struct DecodeIndex {
  const uint32_t* token = nullptr;
  // The first dimension's modifier token; null without one (and always null
  // in the second record).
  const uint32_t* modifier = nullptr;
  // Relative mode 1: the address word. Relative mode 2: the index register's
  // operand token, then (rel2) its modifier token.
  const uint32_t* rel = nullptr;
  const uint32_t* rel2 = nullptr;
  // The immediate-offset token when bit 27 is set; else the register number
  // when the dimension is not register-relative; else 0.
  uint32_t index = 0;
};

// The code of a channel letter in the expansion programs' notation: 'x' 4,
// 'y' 5, 'z' 6, 'w' 7, '0' 2, '1' 3, '_' 1; 0 for any character outside '0',
// '1', '_' and 't' to '{'.
uint32_t GetChMask(char c);

// What the geometry-vertex source expansion needs of the translation: the
// input register that carries the instance id and the write mask of
// the channels that hold it (a SwizzleOrMaskInfo value: 0 written, 1 not).
struct SGV_INFO {
  int32_t reg;
  uint32_t mask;
};
