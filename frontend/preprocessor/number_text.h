// Values of the preprocessor's integer-constant spellings, shared by the
// tokenizer and the replay of recorded constants. Nothing here reports.
#pragma once

#include <cstdint>

// The value of a hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading decimal digits of text as a number. Digits that would carry the
// value past 64 bits are not accumulated any more (the value saturates), so any
// spelling gives a defined result; every spelling that fits keeps its exact value.
uint64_t DecimalTextValue(const char* text);
// One digit of that value: value x 10 + digit, or value unchanged once it is
// past the point where one more digit could carry it past 64 bits.
inline uint64_t DecimalDigitStep(uint64_t value, int digit) {
  constexpr uint64_t kLimit = (UINT64_MAX - 9) / 10;
  return value > kLimit ? value : value * 10 + static_cast<uint64_t>(digit);
}

// The 32-bit value the tokenizer gives an integer spelling: hexadecimal after
// 0x (digits stop counting once the value reaches 2^28), octal for 0 followed by
// octal digits (stops at 2^29), decimal otherwise (the low 32 bits). A u suffix
// does not change the bits.
int IntegerTextValue(const char* text);

// The value of a decimal floating-point spelling (digits, an optional point and
// fraction, an optional exponent; whatever follows is ignored), the same double
// as os_atof gives for it. Spellings of up to 19 significant digits with a
// power of ten up to 22 are converted here with one exact operation; every
// other spelling goes to os_atof.
double DecimalTextToDouble(const char* text);

// 10^k as a double for 0 <= k <= 22 (every such power is exact).
double ExactPowerOfTen(int k);
