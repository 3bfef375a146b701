// The IL usage summary over arbitrary token streams: it must never read past the
// stream's last token, whatever the opcodes and operand bits claim.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "driver/il_program_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = size / 4;
  if (count > 1u << 16) return 0;
  // An exact-size buffer, so that any read past the end is caught.
  uint32_t* tokens = new uint32_t[count ? count : 1];
  if (count != 0) std::memcpy(tokens, data, count * 4);
  __GLKYVILStream stream;
  stream.tokens = tokens;
  stream.count = static_cast<uint32_t>(count);
  stream.capacity = stream.count;
  for (uint32_t chip : {50u, 55u}) {
    ILProgramInfo info(stream, chip);
    (void)info;
  }
  delete[] tokens;
  return 0;
}
