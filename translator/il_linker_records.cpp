// The linker's records own their texts; copies duplicate them.
#include "translator/il_linker_records.h"

#include "platform/pvx.h"

char* ShDuplicateText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = os_strlen(text) + 1;
  char* copy = new char[n];
  os_strlcpy(copy, text, n);
  return copy;
}

namespace {

// Replaces an owned text by a copy of another; the copy is made before the
// old text goes, so a record may be assigned from itself or its own text.
void ReplaceText(char*& field, const char* text) {
  char* copy = ShDuplicateText(text);
  delete[] field;
  field = copy;
}

}  // namespace

ShAttributeInfo::ShAttributeInfo(const ShAttributeInfo& other) { *this = other; }
ShAttributeInfo::~ShAttributeInfo() { delete[] name; }
ShAttributeInfo& ShAttributeInfo::operator=(const ShAttributeInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  type = other.type;
  ilRegister = other.ilRegister;
  location = other.location;
  registerCount = other.registerCount;
  return *this;
}

ShVaryingInfo::ShVaryingInfo(const ShVaryingInfo& other) { *this = other; }
ShVaryingInfo::~ShVaryingInfo() { delete[] name; }
ShVaryingInfo& ShVaryingInfo::operator=(const ShVaryingInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  type = other.type;
  elementCount = other.elementCount;
  ilRegister = other.ilRegister;
  builtinSemantic = other.builtinSemantic;
  isFlat = other.isFlat;
  component = other.component;
  return *this;
}

ShUniformInfo::ShUniformInfo(const ShUniformInfo& other) { *this = other; }
ShUniformInfo::~ShUniformInfo() {
  delete[] name;
  delete[] baseName;
}
ShUniformInfo& ShUniformInfo::operator=(const ShUniformInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  ReplaceText(baseName, other.baseName);
  type = other.type;
  isArray = other.isArray;
  arraySize = other.arraySize;
  registerCount = other.registerCount;
  arrayLength = other.arrayLength;
  vsRegister = other.vsRegister;
  vsComponent = other.vsComponent;
  fsRegister = other.fsRegister;
  fsComponent = other.fsComponent;
  usedElementMask = other.usedElementMask;
  blockIndex = other.blockIndex;
  arrayStride = other.arrayStride;
  matrixStride = other.matrixStride;
  isRowMajor = other.isRowMajor;
  noPrefix = other.noPrefix;
  precision = other.precision;
  return *this;
}

ShSamplerInfo::ShSamplerInfo(const ShSamplerInfo& other) { *this = other; }
ShSamplerInfo::~ShSamplerInfo() {
  delete[] name;
  delete[] baseName;
}
ShSamplerInfo& ShSamplerInfo::operator=(const ShSamplerInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  ReplaceText(baseName, other.baseName);
  type = other.type;
  isArray = other.isArray;
  arraySize = other.arraySize;
  arrayLength = other.arrayLength;
  usedInFragment = other.usedInFragment;
  usedInVertex = other.usedInVertex;
  vsExternalIndex = other.vsExternalIndex;
  fsExternalIndex = other.fsExternalIndex;
  return *this;
}

ShOutputInfo::ShOutputInfo(const ShOutputInfo& other) { *this = other; }
ShOutputInfo::~ShOutputInfo() {
  delete[] name;
  delete[] baseName;
}
ShOutputInfo& ShOutputInfo::operator=(const ShOutputInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  ReplaceText(baseName, other.baseName);
  type = other.type;
  reserved = other.reserved;
  arraySize = other.arraySize;
  ilRegister = other.ilRegister;
  registerType = other.registerType;
  componentCount = other.componentCount;
  valueKind = other.valueKind;
  drawBuffer = other.drawBuffer;
  layout = other.layout;
  writeMask = other.writeMask;
  return *this;
}

ShUniformBufferInfo::ShUniformBufferInfo(const ShUniformBufferInfo& other) { *this = other; }
ShUniformBufferInfo::~ShUniformBufferInfo() {
  delete[] name;
  delete[] baseName;
}
ShUniformBufferInfo& ShUniformBufferInfo::operator=(const ShUniformBufferInfo& other) {
  if (this == &other) return *this;
  ReplaceText(name, other.name);
  ReplaceText(baseName, other.baseName);
  vsRegister = other.vsRegister;
  fsRegister = other.fsRegister;
  elementSize = other.elementSize;
  elementCount = other.elementCount;
  usedElementMask = other.usedElementMask;
  members = other.members;
  activeMembers = other.activeMembers;
  memberCount = other.memberCount;
  activeMemberCount = other.activeMemberCount;
  usedInVertex = other.usedInVertex;
  usedInFragment = other.usedInFragment;
  return *this;
}

namespace {

// GL sampler types of the dimensions 26 to 53. The two external layouts at 33
// and 34 break the ascending order of their neighbours on purpose.
constexpr uint32_t kSamplerGLTypes[28] = {
    0x8B5E, 0x8B5F, 0x8B60,                          // 2D, 3D, cube
    0x8D66,                                          // external image
    0x8BCD, 0x8BCE, 0x8BCF, 0x8BD1, 0x8BD0, 0x8FBA,  // YUYV, UYVY, NV21, NV12Tiled, YV12, NV12
    0x8BE3, 0x8BE4, 0x8BE5, 0x8BE6, 0x8BE7,          // colour conversions
    0,                                               // 1D shadow
    0x8B62, 0x8DC5, 0x8DC1, 0x8DC4,                  // 2D shadow, cube shadow, 2D array (shadow)
    0x8DCA, 0x8DCB, 0x8DCC, 0x8DCF,                  // isampler
    0x8DD2, 0x8DD3, 0x8DD4, 0x8DD7,                  // usampler
};

}  // namespace

uint32_t SamplerGLType(uint32_t dimension) {
  if (dimension < SD_SAMPLER2D || dimension > SD_USAMPLER2D_ARRAY) return 0;
  return kSamplerGLTypes[dimension - SD_SAMPLER2D];
}

// The translator's own element count is this rule (boolean vectors, the
// square shapes 13-15 and anything above 57 count 0).
uint32_t LayoutRegistersPerElement(const SymbolType& type) { return type.RegistersPerElement(); }

// The translator's packed count is this rule for every shape it knows; a
// value past the shapes counts as one register.
uint32_t ColumnRegistersPerElement(const SymbolType& type) {
  if (type.dimension >= static_cast<uint32_t>(kSymbolDimensions)) return 1;
  return type.PackedRegistersPerElement();
}

uint32_t OutputWriteMask(uint32_t dimension, uint32_t field) {
  if (dimension == SD_SCALAR) return field < 4 ? 1u << field : 1u;
  if (dimension >= SD_SAMPLER1D) return 1;
  switch ((dimension - 1) % 3) {
    case 0: return field == 0 ? 0x3u : 0xCu;  // two rows
    case 1: return 0x7u;
    default: return 0xFu;
  }
}

int64_t ComponentCount(const SymbolType& type) {
  int64_t per = 1;
  const uint32_t d = type.dimension;
  switch (d) {
    case SD_VEC2: case SD_BVEC2: case SD_IVEC2: case SD_UVEC2: per = 2; break;
    case SD_VEC3: case SD_BVEC3: case SD_IVEC3: case SD_UVEC3: per = 3; break;
    case SD_VEC4: case SD_BVEC4: case SD_IVEC4: case SD_UVEC4: per = 4; break;
    case SD_MAT2: per = 4; break;
    case SD_MAT3: per = 9; break;
    case SD_MAT4: per = 16; break;
    case SD_STRUCT: case SD_UNIFORM_BUFFER: per = type.structRegisterCount; break;
    default:
      if (type.isMatrix()) per = int64_t{type.getNumCols()} * type.getNumRows();
      break;
  }
  return per * int64_t{type.arraySize};
}
