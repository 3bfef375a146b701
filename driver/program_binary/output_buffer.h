// The writer's growable output: every field is written at an offset relative
// to a record's position, the buffer growing with zero bytes as needed. Growth
// goes through os_realloc and a failure is remembered, so the writer can
// answer its failure result instead of aborting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::program_binary {

struct OutputBuffer {
  uint8_t* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  bool failed = false;  // an allocation failed or the binary would pass 4 GiB

  // Makes room for `bytes` in total; false (and `failed`) when that fails.
  bool Reserve(size_t bytes);
  // The current length, which is where the next record starts.
  uint32_t Position() const { return static_cast<uint32_t>(length); }
  // Little-endian word at `offset`, extending the buffer with zeros to offset + 4.
  void WordAt(uint64_t offset, uint32_t value);
  // Masked string at `offset`: every byte and the NUL complemented; null is
  // the terminator alone. Returns the offset after the string.
  uint64_t StringAt(uint64_t offset, const char* text);
  // Bytes appended unchanged.
  void Append(const void* bytes, size_t count);
  void Release();

 private:
  bool Extend(uint64_t new_length);
};

}  // namespace vx::program_binary
