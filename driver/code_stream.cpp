#include "driver/code_stream.h"

#include "platform/pvx.h"

bool CodeStreamSize(uint32_t linkerKind, uint32_t codeLength, uint32_t roundSelector,
                    uint32_t* size) {
  if (linkerKind == SH_LINKER_DATA_KIND_ZENTHO) {
    // A length of 9 or more 2048-byte units is the whole code area.
    *size = (codeLength >> 11) >= 9 ? kZenthoMaxCodeBytes : codeLength;
    return true;
  }
  if (linkerKind == SH_LINKER_DATA_KIND_TOLVI) {
    const uint64_t unit = roundSelector == 4 ? 128 : 32;
    const uint64_t rounded = (uint64_t{codeLength} + unit - 1) / unit * unit;
    if (rounded > UINT32_MAX) return false;
    *size = static_cast<uint32_t>(rounded);
    return true;
  }
  return false;
}

int FillCodeStream(_sh_code_stream_t* stream, uint32_t linkerKind, const void* code,
                   uint32_t codeLength, uint32_t variantKind, uint32_t roundSelector) {
  stream->size = 0;
  stream->kind = variantKind;
  stream->code = nullptr;
  uint32_t size = 0;
  if (!CodeStreamSize(linkerKind, codeLength, roundSelector, &size)) return -1;
  if (size == 0) return 0;
  if (code == nullptr) return -1;
  auto* copy = static_cast<uint8_t*>(os_malloc(size));
  if (copy == nullptr) return -1;
  const uint32_t copied = codeLength < size ? codeLength : size;
  os_memcpy(copy, code, copied);
  if (copied < size) os_memset(copy + copied, 0, size - copied);
  stream->size = size;
  stream->code = copy;
  return 0;
}

