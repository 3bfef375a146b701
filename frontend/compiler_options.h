// The compile options a compiler handle keeps and hands to the parse context,
// built by the front-end interface from the caller's options record.
#pragma once

#include <cstdint>

#include "frontend/base_types.h"
#include "sh_interface.h"

// Field order is fixed: the translator and the linker read the record as a
// whole. The default member values are the copy a compile uses when the caller
// gives no options record.
//
// Some words are known to the translator by what they mean: optionWord53 is
// the target-profile selector, samplerHighPrecision the uniform-highp flag,
// precisionWord2 the attribute-highp flag and optionWord14 the vertex-constant
// count. The translator counts its four default precisions from
// varyingPrecision on: its first (the precision of its own temporaries and
// literals, and of gl_PointCoord) is varyingPrecision, its second (the built-in
// constants) uniformPrecision, its third (the built-in variables)
// builtinPrecision, and its fourth is `reserved`.
struct TCompilerOptions {
  uint32_t generateCode = 1;
  uint8_t allowDoubleUnderscore = 0;
  uint8_t optionFlag2 = 0;
  uint8_t optionFlag3 = 1;
  void* optionPointer = nullptr;
  uint32_t optionWord53 = 0;
  uint32_t integerOperations = 0;
  uint32_t forceHighPrecision = 0;
  uint32_t samplerHighPrecision = 0;
  uint32_t expressionHighPrecision = 0;
  uint32_t precisionWord2 = 0;
  uint32_t varyingHighPrecision = 0;
  uint32_t builtinHighPrecision = 0;
  uint32_t optionWord14 = 0;
  uint32_t optionWord15 = 0;
  uint32_t optionWord16 = 0;
  // Precisions (TPrecision values): high (3) when the matching high-precision
  // switch is on, medium (2) otherwise.
  uint32_t defaultFragmentPrecision = EbpHigh;
  uint32_t varyingPrecision = EbpHigh;
  uint32_t uniformPrecision = EbpHigh;
  uint32_t builtinPrecision = EbpHigh;
  uint32_t reserved = 0;  // always 0
  uint32_t glslVersion = 0;
  int32_t sourceStringCount = 0;
  const char* sourceStrings[16] = {};
};

// The copy of a caller's record (the defaults above for null). Of the source
// strings at most 16 are copied, and none for a count of 0 or less; the count
// kept is the number copied.
TCompilerOptions CompilerOptionsFrom(const ShCompilerOptions* options);
