// Single- to half-precision conversion of an IL literal lane.
#ifndef VORNIX_INCLUDE_IL_FLOAT2HALF_H
#define VORNIX_INCLUDE_IL_FLOAT2HALF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The 16 bits of the half-precision value of the float whose 32 bits are
// given. The mantissa is truncated, never rounded. Any NaN gives 0x7FFF; a
// finite magnitude above 65504 gives 0x7FFF for a positive and 0xFFFF for a
// negative value (the largest-magnitude NaN pattern of that sign, kept for
// the readers that rely on it); infinities keep their sign; values below the
// smallest half denormal become a zero of their sign.
__attribute__((visibility("default"))) uint16_t IL_Float2Half(uint32_t bits);

#ifdef __cplusplus
}
#endif

#endif
