// The driver layer's growable IL token buffer.
#pragma once

#include <stdint.h>

// Tokens grow in steps of 128. While `enabled` is zero appends are ignored, and a
// walk over the stream fails. The owner frees `tokens` with delete[]; the
// patchers never free a stream buffer.
struct __GLKYVILStream {
  uint32_t count = 0;       // tokens in use
  uint32_t capacity = 0;    // tokens allocated
  uint32_t enabled = 1;
  uint32_t* tokens = nullptr;  // null when capacity is 0

  // Appends one token.
  void addILToken(uint32_t token);
  // Appends an IL comment: the COMMENT opcode, the text length in words, then
  // `length` bytes of `text` padded with blanks to whole words (no NUL).
  void addILComment(uint32_t length, const char* text);

 private:
  // Grows the buffer to `newCapacity` tokens keeping the tokens in use. On
  // failure the stream keeps its buffer and is disabled.
  bool grow(uint64_t newCapacity);
};
