/*
 * Grows one heap block and writes little-endian words, complemented strings and raw bytes into it.
 * Each write goes through Extend, which zero-fills what it adds and calls Reserve when the
 * capacity is short. Once `failed` is set, both refuse further work, so a writer can run through
 * its fields and test the flag at the end.
 */
#include "driver/program_binary/output_buffer.h"

#include "driver/program_binary/binary_format.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {
// The size word is 32 bits, so no binary may be longer.
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;
}  // namespace

bool OutputBuffer::Reserve(size_t bytes) {
  if (failed) return false;
  if (bytes <= capacity) return true;
  void* grown = os_realloc(data, bytes);
  if (grown == nullptr) {
    failed = true;
    return false;
  }
  data = static_cast<uint8_t*>(grown);
  capacity = bytes;
  return true;
}

bool OutputBuffer::Extend(uint64_t new_length) {
  if (failed) return false;
  if (new_length <= length) return true;
  if (new_length > kMaxLength) {
    failed = true;
    return false;
  }
  if (new_length > capacity) {
    uint64_t want = capacity < kWriterReserve ? kWriterReserve : capacity;
    while (want < new_length) want *= 2;
    // With a capacity of 3 GiB and 3.5 GiB needed, doubling gives 6 GiB, past the limit, so
    // exactly 3.5 GiB is asked for.
    if (want > kMaxLength) want = new_length;
    if (!Reserve(static_cast<size_t>(want))) return false;
  }
  os_memset(data + length, 0, static_cast<size_t>(new_length - length));
  length = static_cast<size_t>(new_length);
  return true;
}

void OutputBuffer::WordAt(uint64_t offset, uint32_t value) {
  if (!Extend(offset + 4)) return;
  uint8_t* p = data + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

uint64_t OutputBuffer::StringAt(uint64_t offset, const char* text) {
  uint64_t n = (text != nullptr ? os_strlen(text) : 0) + 1;
  if (!Extend(offset + n)) return offset + n;
  uint8_t* p = data + offset;
  // For null text n is 1, so the loop does not run and text is not touched.
  for (uint64_t i = 0; i + 1 < n; ++i) p[i] = static_cast<uint8_t>(~static_cast<uint8_t>(text[i]));
  p[n - 1] = kMaskedTerminator;
  return offset + n;
}

void OutputBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return;
  uint64_t at = length;
  if (!Extend(at + count)) return;
  os_memcpy(data + at, bytes, count);
}

void OutputBuffer::Release() {
  os_free(data);
  data = nullptr;
  length = capacity = 0;
}

}  // namespace vx::program_binary
