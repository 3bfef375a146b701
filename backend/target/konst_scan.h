// The walk over a constant-availability mask (272 bits used) that hands out
// integer and boolean constant registers, shared by the base target and
// Zentho.
#pragma once

#include <cstdint>

// Bits of an availability mask that name registers.
inline constexpr int kKonstMaskBits = 272;

// The first index from start, in steps of step, whose bit is set, walking no
// further than 0..limit-1; -1 when start lies outside that range or the walk
// leaves it. A step of 0 tests start alone.
int ScanKonstMask(const uint32_t* mask, int start, int step, int limit);

// The next register of a type with count registers: upward from cursor, or
// downward, where the first downward scan of a shader (started clear) starts
// at count - 1. The cursor moves one step past the register found; a scan
// that finds none leaves the cursor at -1, so every later one fails too. A
// null mask has no register.
int NextKonstFromMask(const uint32_t* mask, int32_t& cursor, int count, bool downward,
                      uint8_t& started);
