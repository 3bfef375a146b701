// The value-number space of one compile attempt and its records: one
// KnownNumber per distinct 32-bit constant seen (numbers -3, -4, ...), one
// UnknownNumber per unknown value (numbers 5, 6, ...), and the hash and compare
// callbacks of the eight tables that find equal values. The Compiler owns the
// four tables of the attempt (known numbers by number and by value, unknown
// numbers by number and by the operation that made them); the CFG keeps four
// per dominator depth of the renaming walk (operations, results, shuffles and
// inferred values).
//
// Everything here is placed in the Compiler's scratch arena and dies with it.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"

class CurrentValue;
class IRInst;
class VRegInfo;

struct KnownNumber {
  NumberRep value;
  int32_t vn;
  // 0 when made; 2 once preloaded into a machine constant register.
  uint8_t sourceKind;
  // Bit 0: the negation of the origin value; bit 1: the origin under an
  // output shift.
  uint8_t derivation;
  VRegInfo* sourceReg;
  uint32_t sourceChannel;
  uint32_t originValue;
  uint32_t shiftCode;
};

struct UnknownNumber {
  int32_t vn;
  // The record of the operation that produced the value (null for a bare
  // number) and the channel of that operation (-1 for a bare number).
  CurrentValue* source;
  int32_t sourceChannel;
  uint32_t sign;
  uint32_t bound;
  uint8_t offsetFlag;
  int32_t offsetConst;
  uint8_t factorFlag;
  int32_t factorConst;
  int32_t baseValue;
  uint32_t baseChannel;
  IRInst* baseInst;
  uint8_t multipleFlag;
  int32_t multipleBase;
  uint32_t multiplier;
  uint8_t additiveInverseFlag;
  int32_t additiveInverseOf;
  uint8_t mulInverseFlag;
  int32_t mulInverseOf;
};

// Table callbacks: compare(entry, key) answers 0 for equal; hash(key).
int HashKVal(void* key);
int CmpKVal(void* entry, void* key);
int HashKNumber(void* key);
int CmpKNumber(void* entry, void* key);
int HashUkVal(void* key);
int CmpUkVal(void* entry, void* key);
int HashUkSrc(void* key);
int CmpUkSrc(void* entry, void* key);
int HashOperation(void* key);
int CmpOperation(void* entry, void* key);
int HashResult(void* key);
int CmpResult(void* entry, void* key);
int HashShuffle(void* key);
int CmpShuffle(void* entry, void* key);
int HashInfer(void* key);
int CmpInfer(void* entry, void* key);

// Bucket count of the Compiler's tables.
inline constexpr int kCompilerTableBuckets = 1024;
