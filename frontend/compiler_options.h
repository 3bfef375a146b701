// The compile options a compiler handle keeps and hands to the parse context,
// built by the front-end interface from the caller's options record.
#pragma once

#include <cstdint>

#include "frontend/base_types.h"

// Field order is fixed: the translator and the linker read the record as a
// whole. The default member values are the copy a compile uses when the caller
// gives no options record.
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
