// Small helpers of the program binary tests: writing a sample, loading bytes
// from an exact-size heap block, and patching words with the size and
// checksum fixed up afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "include/program_binary.h"
#include "platform/pvx.h"
#include "tests/support/program_binary_samples.h"

namespace vxtest {

using Bytes = std::vector<uint8_t>;

inline uint32_t WordAt(const Bytes& b, size_t off) {
  return uint32_t{b[off]} | uint32_t{b[off + 1]} << 8 | uint32_t{b[off + 2]} << 16 |
         uint32_t{b[off + 3]} << 24;
}

inline void PutWord(Bytes& b, size_t off, uint32_t w) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(w >> (8 * i));
}

// Word 0 and the checksum made right for the bytes as they now are.
inline void FixUp(Bytes& b) {
  PutWord(b, 0, static_cast<uint32_t>(b.size()));
  PutWord(b, 4, __program_binary_hash(b.data() + 8, static_cast<uint32_t>(b.size() - 8)));
}

inline Bytes Write(_linker_data2_t* d, const char* s1 = pb::kString1,
                   const char* s2 = pb::kString2) {
  std::vector<int> ints = pb::AttributeInts(*d);
  void* out = nullptr;
  uint32_t size = 0;
  int r = tvx_build_program_binary(d, ints.data(), s1, s2, &size, &out);
  Bytes b;
  if (r == 0) b.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
  tvx_destroy_program_binary(out);
  return b;
}

// Writes a freshly made sample and releases it.
inline Bytes WriteSample(_linker_data2_t* (*make)()) {
  _linker_data2_t* d = make();
  Bytes b = Write(d);
  __free_linker_data(d);
  return b;
}

// One load over an exact-size copy of the bytes; owns what the load returned.
// The attribute integers get room for max_attributes entries, at most 64.
struct Loaded {
  int result = -1;
  _linker_data2_t* data = nullptr;
  char* string1 = nullptr;
  char* string2 = nullptr;
  std::vector<int> ints;

  explicit Loaded(const Bytes& b, int max_attributes = 64, bool want_strings = true)
      : ints(max_attributes > 0 && max_attributes < 64 ? max_attributes : 64, -7) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
    if (!b.empty()) std::memcpy(copy, b.data(), b.size());
    result = tvx_load_program_binary(static_cast<uint32_t>(b.size()), copy, &data, max_attributes,
                                     ints.data(), want_strings ? &string1 : nullptr,
                                     want_strings ? &string2 : nullptr);
    std::free(copy);
  }
  ~Loaded() {
    __free_linker_data(data);
    os_free(string1);
    os_free(string2);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
};

// A sample owned for the length of a test.
struct Sample {
  _linker_data2_t* d;
  explicit Sample(_linker_data2_t* data) : d(data) {}
  ~Sample() { __free_linker_data(d); }
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  _linker_data2_t* operator->() { return d; }
};

}  // namespace vxtest
