// The machine-code copy that a linker-data code stream owns, shared by the
// fillers of both GPU generations.
#pragma once

#include <stdint.h>

#include "include/linker_data.h"

// Longest code a Zentho (kind 10) stream carries: the whole code area of the
// target. Longer lengths are capped to it.
inline constexpr uint32_t kZenthoMaxCodeBytes = 18432;

// Size of the stream made from `codeLength` bytes of code for linker-data kind
// `linkerKind` (SH_LINKER_DATA_KIND_ZENTHO or _TOLVI). Kind 20 rounds up to a
// multiple of 128 bytes when `roundSelector` is 4 and of 32 otherwise. Returns
// false when the kind is neither or the rounded size does not fit 32 bits.
bool CodeStreamSize(uint32_t linkerKind, uint32_t codeLength, uint32_t roundSelector,
                    uint32_t* size);

// Fills `stream` with an os_malloc'ed copy of `code` (`codeLength` bytes); bytes
// past the code up to the stream size are zero. `variantKind` becomes the
// stream's kind. A stream of size 0 holds a null pointer. Returns 0, or -1 when
// the size is not representable, the code is missing or the copy cannot be
// allocated; the stream then holds size 0 and a null pointer.
int FillCodeStream(_sh_code_stream_t* stream, uint32_t linkerKind, const void* code,
                   uint32_t codeLength, uint32_t variantKind, uint32_t roundSelector);

