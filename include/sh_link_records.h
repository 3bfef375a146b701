// The symbol records a linked program's lists hold, as the linker hands them
// out through its list queries (a count and a pointer to the first record).
// These are the fields in their order; the linker owns the records and their
// text fields (NUL-terminated arrays). Only the uniform record's assignment
// copies texts (see there); nothing here frees them.
#ifndef VORNIX_INCLUDE_SH_LINK_RECORDS_H
#define VORNIX_INCLUDE_SH_LINK_RECORDS_H

#include <stdint.h>

// One vertex attribute.
struct ShAttributeInfo {
  char* name;
  uint32_t type;  // GL type enumerant
  uint32_t ilRegister;
  int32_t location;  // -1 when none was given
  int32_t registerCount;
};

// One varying that survived the match of the two stages.
struct ShVaryingInfo {
  char* name;
  uint32_t type;
  int32_t elementCount;  // array size, 1 for a non-array
  uint32_t ilRegister;
  uint32_t builtinSemantic;
  uint32_t isFlat;
  uint32_t component;
};

// One uniform: a scalar, vector, matrix, array element or structure member.
// A register of -1 means the stage does not use the uniform.
struct ShUniformInfo {
  char* name;
  uint32_t type;
  uint32_t isArray;
  int32_t arraySize;
  int32_t registerCount;
  int32_t arrayLength;
  char* baseName;
  int32_t vsRegister;
  uint32_t vsComponent;  // 0-3
  int32_t fsRegister;
  uint32_t fsComponent;  // 0-3
  uint32_t usedElementMask;
  int32_t blockIndex;
  int32_t arrayStride;
  int32_t matrixStride;
  uint32_t isRowMajor;
  uint32_t noPrefix;
  uint32_t precision;
#ifdef __cplusplus
  // A cleared record. Copy construction is a plain field copy (the texts are
  // shared); assignment makes the target own copies of both texts: it frees
  // the target's texts (array delete), duplicates the source's (a null text
  // stays null) and copies every other field. The record has no destructor:
  // whoever keeps records that own their texts frees them.
  ShUniformInfo() = default;
  ShUniformInfo(const ShUniformInfo&) = default;
  ShUniformInfo& operator=(const ShUniformInfo& other);
#endif
};

// One sampler, or one element of a sampler array.
struct ShSamplerInfo {
  char* name;
  uint32_t type;  // GL sampler type enumerant
  uint32_t isArray;
  int32_t arraySize;
  int32_t arrayLength;
  char* baseName;
  uint8_t usedInFragment;
  uint8_t usedInVertex;
  int16_t vsExternalIndex;
  int16_t fsExternalIndex;
};

#endif  // VORNIX_INCLUDE_SH_LINK_RECORDS_H
