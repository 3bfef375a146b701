// The symbol records a linked program's lists hold, as the linker hands them
// out through its list queries (a count and a pointer to the first record).
// These are the fields in their order.
//
// Every text field is a NUL-terminated character array that the record owns:
// it comes from ShDuplicateText (array new), is duplicated by copy
// construction and assignment (assignment first frees the target's arrays)
// and freed by the destructor; a null text stays null. So a vector of records
// may grow, be copied or be cleared without losing or sharing a text. Set a
// text field only to an array the record may own.
#ifndef VORNIX_INCLUDE_SH_LINK_RECORDS_H
#define VORNIX_INCLUDE_SH_LINK_RECORDS_H

#include <stdint.h>

#include <vector>

// A copy of the text in an array of its own length plus one (array new); null
// for null.
char* ShDuplicateText(const char* text);

// One vertex attribute.
struct ShAttributeInfo {
  char* name = nullptr;
  uint32_t type = 0;  // GL type enumerant
  uint32_t ilRegister = 0;
  int32_t location = 0;  // -1 when none was given
  int32_t registerCount = 0;

  ShAttributeInfo() = default;
  ShAttributeInfo(const ShAttributeInfo& other);
  ShAttributeInfo& operator=(const ShAttributeInfo& other);
  ~ShAttributeInfo();
};

// One varying that survived the match of the two stages.
struct ShVaryingInfo {
  char* name = nullptr;
  uint32_t type = 0;
  int32_t elementCount = 0;  // array size, 1 for a non-array; a structure's register count
  uint32_t ilRegister = 0;
  uint32_t builtinSemantic = 0;  // built-in varyings: 1 gl_PointCoord, 2 gl_LineCoord
  uint32_t isFlat = 0;
  uint32_t component = 0;

  ShVaryingInfo() = default;
  ShVaryingInfo(const ShVaryingInfo& other);
  ShVaryingInfo& operator=(const ShVaryingInfo& other);
  ~ShVaryingInfo();
};

// One uniform: a scalar, vector, matrix, array element or structure member.
// A register of -1 means the stage does not use the uniform.
struct ShUniformInfo {
  char* name = nullptr;
  uint32_t type = 0;
  uint32_t isArray = 0;
  int32_t arraySize = 0;
  int32_t registerCount = 0;
  int32_t arrayLength = 0;
  char* baseName = nullptr;
  int32_t vsRegister = 0;
  uint32_t vsComponent = 0;  // 0-3
  int32_t fsRegister = 0;
  uint32_t fsComponent = 0;  // 0-3
  uint32_t usedElementMask = 0;
  int32_t blockIndex = 0;
  int32_t arrayStride = 0;
  int32_t matrixStride = 0;
  uint32_t isRowMajor = 0;
  uint32_t noPrefix = 0;
  uint32_t precision = 0;

  ShUniformInfo() = default;
  ShUniformInfo(const ShUniformInfo& other);
  ShUniformInfo& operator=(const ShUniformInfo& other);
  ~ShUniformInfo();
};

// One sampler, or one element of a sampler array.
struct ShSamplerInfo {
  char* name = nullptr;
  uint32_t type = 0;  // GL sampler type enumerant
  uint32_t isArray = 0;
  int32_t arraySize = 0;
  int32_t arrayLength = 0;
  char* baseName = nullptr;
  uint8_t usedInFragment = 0;
  uint8_t usedInVertex = 0;
  int16_t vsExternalIndex = 0;
  int16_t fsExternalIndex = 0;

  ShSamplerInfo() = default;
  ShSamplerInfo(const ShSamplerInfo& other);
  ShSamplerInfo& operator=(const ShSamplerInfo& other);
  ~ShSamplerInfo();
};

// One register row of a vertex output, or one fragment colour output element.
struct ShOutputInfo {
  char* name = nullptr;
  char* baseName = nullptr;
  uint32_t type = 0;
  uint32_t reserved = 0;
  int32_t arraySize = 0;
  uint32_t ilRegister = 0;
  uint32_t registerType = 0;  // IL register type
  int32_t componentCount = 0;
  uint32_t valueKind = 0;  // fragment outputs: 1 int, 2 uint, 0 otherwise
  int32_t drawBuffer = 0;
  uint32_t layout = 0;
  uint32_t writeMask = 0;  // vertex rows: the components written

  ShOutputInfo() = default;
  ShOutputInfo(const ShOutputInfo& other);
  ShOutputInfo& operator=(const ShOutputInfo& other);
  ~ShOutputInfo();
};

// One uniform block. The member vectors copy their records deeply with it.
struct ShUniformBufferInfo {
  char* name = nullptr;
  char* baseName = nullptr;  // the block's second name, or null
  int32_t vsRegister = 0;
  int32_t fsRegister = 0;
  int32_t elementSize = 0;
  uint32_t elementCount = 0;
  uint32_t usedElementMask = 0;
  std::vector<ShUniformInfo> members;
  std::vector<ShUniformInfo> activeMembers;
  int32_t memberCount = 0;
  int32_t activeMemberCount = 0;
  uint8_t usedInVertex = 0;
  uint8_t usedInFragment = 0;

  ShUniformBufferInfo() = default;
  ShUniformBufferInfo(const ShUniformBufferInfo& other);
  ShUniformBufferInfo& operator=(const ShUniformBufferInfo& other);
  ~ShUniformBufferInfo();
};

#endif  // VORNIX_INCLUDE_SH_LINK_RECORDS_H
