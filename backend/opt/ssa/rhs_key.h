// The right-hand-side key of a value-numbering record: the identity of the
// operation an instruction computes, compared byte for byte by the operation
// table. A key is one block: three pointers to its per-operand arrays, then the
// compared part, which is the fixed part followed by the three arrays of n
// entries each (entry 0 included, so n = k + 1 for k operation inputs). Every
// field is a 32-bit word and the arrays follow each other without gaps, so
// clearing the compared part makes every compared byte deterministic.
#pragma once

#include <cstddef>
#include <cstdint>

struct RHSKeyFixed {
  // Kinds 20, 36 and 37 with a fetch record: its first 32 bytes and the word
  // that follows them; 0 otherwise.
  uint32_t fetchRecord[8];
  uint32_t fetchTail;
  uint32_t opcode;
  // The instruction's per-kind words (zero for a phi); the fetch-record
  // pointer in them is cleared when the record's content was copied.
  uint32_t classData[12];
  // Destination key: type and number (0 for a renamed destination) and an
  // identity word that keeps instructions apart which must never be equal.
  uint32_t dstType;
  uint32_t dstNumber;
  uint32_t identity;
  uint32_t clamp;
  uint32_t shift;
};
static_assert(sizeof(RHSKeyFixed) == 108);

struct RHSKey {
  // Entry i: per channel the negate flag of operand i, then per channel its
  // absolute-value flag.
  uint32_t (*modifiers)[8];
  // Entry i: the value number operand i supplies in each channel.
  int32_t (*numbers)[4];
  // Entry i: the relative-address offset of operand i.
  uint32_t* offsets;
  RHSKeyFixed fixed;  // the compared part starts here
};

// Bytes of one entry across the three arrays.
inline constexpr size_t kRHSEntryBytes = 8 * sizeof(uint32_t) + 4 * sizeof(int32_t) + sizeof(uint32_t);

// The compared length of a key with n entries per array.
constexpr uint64_t RHSComparedLength(uint32_t n) { return sizeof(RHSKeyFixed) + uint64_t{n} * kRHSEntryBytes; }
// The entries per array of a key of that compared length.
constexpr uint32_t RHSEntries(uint64_t comparedLength) {
  return comparedLength < sizeof(RHSKeyFixed) ? 0u
                                              : static_cast<uint32_t>((comparedLength - sizeof(RHSKeyFixed)) / kRHSEntryBytes);
}
