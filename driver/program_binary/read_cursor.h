// The reader's bounded cursor over an untrusted binary. Every read tests its
// own bounds in 64-bit arithmetic, so no offset near 4 GiB can wrap; the first
// failure is kept in `error` and later reads take no data.
#pragma once

#include <cstdint>

namespace vx::program_binary {

enum ReadError : uint32_t {
  kReadOk = 0,
  kReadOutOfMemory = 1,
  kReadPastEnd = 2,
  kReadBadMarker = 3,
};

struct ProgramBinReadBuffer_ {
  const uint8_t* base;
  uint32_t size;
  uint32_t highWater;  // end of the furthest successful read; the next record starts here
  uint32_t error;
};

// A word, a byte field (the low byte of a word slot) or a halfword at `offset`;
// 0 when the read fails or an error is already set.
uint32_t prg_bin_rd_word(ProgramBinReadBuffer_* c, uint64_t offset);
uint8_t prg_bin_rd_byte(ProgramBinReadBuffer_* c, uint64_t offset);
uint16_t prg_bin_rd_half(ProgramBinReadBuffer_* c, uint64_t offset);
// The section marker at highWater; a missing or unreadable one sets error 3.
// Returns true when the marker was read.
bool prg_bin_rd_marker(ProgramBinReadBuffer_* c);
// A masked string at highWater into a new os_malloc block (null for the
// terminator alone, or without a destination). `length`, when given, receives
// the string's length without its NUL.
void prg_bin_rd_string(ProgramBinReadBuffer_* c, char** destination, uint32_t* length = nullptr);
// `count` raw bytes at highWater into a new os_malloc block; a count of 0
// allocates nothing and stores null.
void prg_bin_rd_bytes(ProgramBinReadBuffer_* c, uint32_t count, uint8_t** destination);

// Bytes from highWater to the end.
inline uint64_t BytesLeft(const ProgramBinReadBuffer_* c) { return c->size - c->highWater; }

}  // namespace vx::program_binary
