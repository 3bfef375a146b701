// The fetch record of a texture or gradient fetch: the sampler state the
// assembler encodes into the fetch word, made by the fetch's setup in the IR
// arena and pointed at from words 5-6 of the instruction's per-kind data.
// Merging of equal texture fetches compares every field.
#pragma once

#include <cstddef>
#include <cstdint>

struct FetchRecord {
  // 3 (7 for the anisotropic and arbitrary filters) selects no filter of the
  // instruction's own.
  uint16_t magFilter = 3;
  uint16_t minFilter = 3;
  uint16_t mipFilter = 3;
  uint16_t anisoFilter = 7;
  uint16_t arbitraryFilter = 7;
  uint16_t volumeMagFilter = 3;
  uint16_t volumeMinFilter = 3;
  // Fields 7-11 are named after the IL translation that writes them. The
  // encoder reads 7 as "computed level of detail" (1: the hardware computes it)
  // and 8 as "register level of detail" (0: no level-of-detail register).
  // Whether coordinates are normalised is not kept here but in the
  // instruction's coordinate-mode word.
  uint16_t biasKind = 1;        // 1 relative, 0 absolute
  uint16_t biasMode = 0;        // 1 for a biased fetch
  uint16_t centreSampling = 1;  // 1 centre, 0 centroid
  uint16_t reserved10 = 0;
  uint16_t lodBias = 0;
  // Texel offsets in fixed point with four fraction bits.
  uint16_t offsetX = 0;
  uint16_t offsetY = 0;
  uint16_t offsetZ = 0;
  uint16_t padding = 0;
  uint32_t sampler = 0;  // read as a 32-bit word at byte 32
};

static_assert(offsetof(FetchRecord, offsetX) == 24);
static_assert(offsetof(FetchRecord, sampler) == 32);
