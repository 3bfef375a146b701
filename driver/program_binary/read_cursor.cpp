/*
 * Reads fields out of a size-bounded byte buffer and tracks how far it has come. Fixed-offset
 * reads go through Take, which moves highWater forward only, so the fields of a record can be read
 * in any order. Marker, string and raw-byte reads start at highWater instead, so a record's last
 * fixed field must be read before its strings.
 */
#include "driver/program_binary/read_cursor.h"

#include "driver/program_binary/binary_format.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {

// Bounds and error rules shared by the fixed-offset reads: true when `width`
// bytes at `offset` may be read.
bool Take(ProgramBinReadBuffer_* c, uint64_t offset, uint64_t width) {
  if (offset + width > c->size) {
    c->error = kReadPastEnd;
    return false;
  }
  if (c->error != kReadOk) return false;
  uint64_t end = offset + width;
  if (end > c->highWater) c->highWater = static_cast<uint32_t>(end);
  return true;
}

uint32_t LoadWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t prg_bin_rd_word(ProgramBinReadBuffer_* c, uint64_t offset) {
  return Take(c, offset, 4) ? LoadWord(c->base + offset) : 0;
}

uint8_t prg_bin_rd_byte(ProgramBinReadBuffer_* c, uint64_t offset) {
  // Tests the whole four-byte slot though one byte is used, so that highWater passes the slot: a
  // byte at offset 20 takes it to at least 24.
  return Take(c, offset, 4) ? c->base[offset] : 0;
}

uint16_t prg_bin_rd_half(ProgramBinReadBuffer_* c, uint64_t offset) {
  if (!Take(c, offset, 2)) return 0;
  return static_cast<uint16_t>(c->base[offset] | c->base[offset + 1] << 8);
}

bool prg_bin_rd_marker(ProgramBinReadBuffer_* c) {
  uint64_t p = c->highWater;
  if (p + 4 > c->size || c->error != kReadOk) {
    c->error = kReadBadMarker;
    return false;
  }
  c->highWater = static_cast<uint32_t>(p + 4);
  if (LoadWord(c->base + p) != kMarker) {
    c->error = kReadBadMarker;
    return false;
  }
  return true;
}

void prg_bin_rd_string(ProgramBinReadBuffer_* c, char** destination, uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (c->error != kReadOk) return;
  uint64_t p = c->highWater;
  uint64_t k = 0;
  for (;; ++k) {
    // Without a terminator the scan stops at size, and highWater stays where the string began.
    if (p + k >= c->size) {
      c->error = kReadPastEnd;
      return;
    }
    if (c->base[p + k] == kMaskedTerminator) break;
  }
  c->highWater = static_cast<uint32_t>(p + k + 1);
  if (length != nullptr) *length = static_cast<uint32_t>(k);
  // Without a destination the string is skipped: highWater has already passed it and its length is
  // still reported.
  if (k == 0 || destination == nullptr) {
    if (destination != nullptr) *destination = nullptr;
    return;
  }
  char* text = static_cast<char*>(os_malloc(static_cast<size_t>(k + 1)));
  *destination = text;
  if (text == nullptr) {
    c->error = kReadOutOfMemory;
    return;
  }
  for (uint64_t i = 0; i < k; ++i) text[i] = static_cast<char>(~c->base[p + i]);
  text[k] = '\0';
}

void prg_bin_rd_bytes(ProgramBinReadBuffer_* c, uint32_t count, uint8_t** destination) {
  if (c->error != kReadOk) return;
  uint64_t p = c->highWater;
  if (count > c->size || p + count > c->size) {
    c->error = kReadPastEnd;
    return;
  }
  c->highWater = static_cast<uint32_t>(p + count);
  *destination = nullptr;
  if (count == 0) return;
  uint8_t* bytes = static_cast<uint8_t*>(os_malloc(count));
  *destination = bytes;
  if (bytes == nullptr) {
    c->error = kReadOutOfMemory;
    return;
  }
  os_memcpy(bytes, c->base + p, count);
}

}  // namespace vx::program_binary
