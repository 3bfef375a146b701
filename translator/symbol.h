// The translator's IL-level symbols: the shape and storage-class enumerations,
// the type record `SymbolType`, the symbol record `Symbol` with its register
// rules and GL types, and the table of the built-in varyings. The IL linker
// copies and reads the same records.
//
// Symbols live on the general heap; the translator's owned-Symbol list owns
// them. They outlive the front-end pool, except for the member list a
// structure or block type points at (`SymbolType::members`), which is only
// read while the tree is alive and afterwards compared by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/base_types.h"
#include "frontend/types.h"
#include "sh_link_records.h"

// The shape of a symbol.
enum SymbolDimension : uint32_t {
  SD_SCALAR = 0,
  SD_VEC2 = 1,
  SD_VEC3 = 2,
  SD_VEC4 = 3,
  SD_BVEC2 = 4,
  SD_BVEC3 = 5,
  SD_BVEC4 = 6,
  SD_IVEC2 = 7,
  SD_IVEC3 = 8,
  SD_IVEC4 = 9,
  SD_UVEC2 = 10,
  SD_UVEC3 = 11,
  SD_UVEC4 = 12,
  SD_MAT2 = 13,
  SD_MAT3 = 14,
  SD_MAT4 = 15,
  // matCxR is SD_MAT2X2 + 3 (C - 2) + (R - 2).
  SD_MAT2X2 = 16,
  SD_MAT2X3 = 17,
  SD_MAT2X4 = 18,
  SD_MAT3X2 = 19,
  SD_MAT3X3 = 20,
  SD_MAT3X4 = 21,
  SD_MAT4X2 = 22,
  SD_MAT4X3 = 23,
  SD_MAT4X4 = 24,
  SD_SAMPLER1D = 25,
  SD_SAMPLER2D = 26,
  SD_SAMPLER3D = 27,
  SD_SAMPLERCUBE = 28,
  SD_SAMPLER_EXTERNAL = 29,
  SD_SAMPLER_EXTERNAL_YUYV = 30,
  SD_SAMPLER_EXTERNAL_UYVY = 31,
  SD_SAMPLER_EXTERNAL_NV21 = 32,
  SD_SAMPLER_EXTERNAL_NV12TILED = 33,
  SD_SAMPLER_EXTERNAL_YV12 = 34,
  SD_SAMPLER_EXTERNAL_NV12 = 35,
  SD_SAMPLER2D_601_Y2R = 36,
  SD_SAMPLER2D_709_Y2R = 37,
  SD_SAMPLER2D_601_R2Y = 38,
  SD_SAMPLER2D_709_R2Y = 39,
  SD_SAMPLER_Y2Y = 40,
  SD_SAMPLER1D_SHADOW = 41,
  SD_SAMPLER2D_SHADOW = 42,
  SD_SAMPLERCUBE_SHADOW = 43,
  SD_SAMPLER2D_ARRAY = 44,
  SD_SAMPLER2D_ARRAY_SHADOW = 45,
  SD_ISAMPLER2D = 46,
  SD_ISAMPLER3D = 47,
  SD_ISAMPLERCUBE = 48,
  SD_ISAMPLER2D_ARRAY = 49,
  SD_USAMPLER2D = 50,
  SD_USAMPLER3D = 51,
  SD_USAMPLERCUBE = 52,
  SD_USAMPLER2D_ARRAY = 53,
  SD_SAMPLER2D_RECT = 54,
  SD_SAMPLER2D_RECT_SHADOW = 55,
  SD_STRUCT = 56,
  SD_UNIFORM_BUFFER = 57,
  // Not a shape: what the type mapping answers for a size it has no shape for.
  SD_INVALID = 58,
};
constexpr int kSymbolDimensions = 58;

inline bool IsSamplerDimension(uint32_t d) { return d >= SD_SAMPLER1D && d <= SD_SAMPLER2D_RECT_SHADOW; }
inline bool IsMatrixCxR(uint32_t d) { return d >= SD_MAT2X2 && d <= SD_MAT4X4; }

// The storage class of a symbol.
enum SymbolFreq : uint32_t {
  SF_CONSTANT = 0,
  SF_UNIFORM = 1,
  SF_ATTRIBUTE = 2,
  SF_VARYING = 3,
  SF_BUILTIN_VARYING = 4,
  SF_BUILTIN_TEXCOORD = 5,
  SF_TEMP = 6,
  SF_PCOLOR = 7,
  SF_DEPTH = 8,
  SF_PS_OUT_FOG = 9,
  SF_PS_LINE_COORD = 10,
  SF_POS = 11,
  SF_SPRITE = 12,
  SF_IMMEDIATE = 13,
  SF_FRAGCOORD = 14,
  SF_FACE = 15,
  SF_CLIPVERTEX = 16,
  SF_DEPTH_VEC4 = 17,
  SF_VERTEX_ID = 18,
  SF_INSTANCE_ID = 19,
  SF_UNIFORM_BUFFER = 20,
};
constexpr int kSymbolFreqs = 21;

// Display names, for diagnostics only.
extern const char* const symbolFreq2Str[kSymbolFreqs];
extern const char* const symbolType2Str[kSymbolDimensions];

// The first component (0-3) a value occupies in its register.
using ShRegisterField = uint32_t;

constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The built-in varyings, indexed by the IL id of an SF_BUILTIN_VARYING symbol.
struct BuiltInVarying {
  const char* name;
  uint32_t regType;
  uint32_t regNumber;
  uint32_t id;
};
constexpr int kBuiltInVaryings = 2;
extern const BuiltInVarying sBuiltInVaryings[kBuiltInVaryings];

// The type of a symbol. Copies are deep (the member types are copied).
struct SymbolType {
  uint32_t dimension = SD_SCALAR;
  // The precision word: precision in the low half, default precision in the
  // high half; both are TPrecision values (3 = high).
  uint16_t precision = EbpUndefined;
  uint16_t defaultPrecision = EbpUndefined;
  uint32_t basicType = EbtFloat;
  uint32_t arraySize = 1;
  uint8_t isArray = 0;
  uint8_t flat = 0;
  // Registers of one element of a structure or block.
  uint32_t structRegisterCount = 0;
  // The front-end member list of a structure or block (not owned).
  TTypeList* members = nullptr;
  uint32_t matrixLayout = EmlNone;
  uint32_t blockLayout = EblNone;
  std::vector<SymbolType> memberTypes;

  bool isMatrix() const { return IsMatrixCxR(dimension); }
  // R and C of a matCxR shape; 0 for other shapes.
  uint32_t getNumRows() const { return isMatrix() ? (dimension - SD_MAT2X2) % 3 + 2 : 0; }
  uint32_t getNumCols() const { return isMatrix() ? (dimension - SD_MAT2X2) / 3 + 2 : 0; }
  // Registers of one element: a matrix one per column, or per row when it is
  // row-major; one per plane of an external image; the stored count of a
  // structure or block.
  uint32_t RegistersPerElement() const;
  // The same with every sampler 1 and matrices by their columns whatever the
  // layout.
  uint32_t PackedRegistersPerElement() const;
};

// The records of a structure uniform's leaves or of a block's members, with
// the texts they own. Symbols share one list through a reference-counted
// handle, so the list lives as long as the last Symbol that refers to it.
class UniformInfoList {
 public:
  UniformInfoList() = default;
  UniformInfoList(const UniformInfoList&) = delete;
  UniformInfoList& operator=(const UniformInfoList&) = delete;
  ~UniformInfoList();

  // Appends an owned copy of the record.
  void Append(const ShUniformInfo& record);
  std::vector<ShUniformInfo>& records() { return records_; }
  const std::vector<ShUniformInfo>& records() const { return records_; }

 private:
  std::vector<ShUniformInfo> records_;
};
using UniformInfoHandle = std::shared_ptr<UniformInfoList>;

class Symbol {
 public:
  // A symbol of the type and storage class at an IL id; every other field at
  // its default and both GL types computed.
  Symbol(const SymbolType& type, SymbolFreq freq, unsigned id, bool isArray);
  // A copy addressing the same register: every field but the used and
  // integer-bool flags, which start cleared, and with a list of its own
  // holding copies of the source's uniform records.
  explicit Symbol(const Symbol* other);
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;

  void SetName(const std::string& n) {
    name = n;
    derived = 1;
  }
  const std::string& GetName() const { return name; }
  void SetTypeName(const std::string& n) { typeName = n; }
  const std::string& GetTypeName() const { return typeName; }
  // Copies the type and recomputes the GL types.
  void SetType(const SymbolType& t);
  SymbolType& GetType() { return type; }
  const SymbolType& GetType() const { return type; }
  void SetFreq(SymbolFreq f) { freq = f; }
  SymbolFreq GetFreq() const { return freq; }
  void SetILID(uint32_t id) { ilId = id; }
  uint32_t GetILID() const { return ilId; }
  void SetField(ShRegisterField f) { field = f; }
  ShRegisterField GetField() const { return field; }
  void SetBasicType(uint32_t t) { type.basicType = t; }
  uint32_t GetBasicType() const { return type.basicType; }
  bool GetIsArray() const { return isArray != 0; }
  // The square-matrix shapes as well as matCxR.
  bool GetIsMatrix() const { return type.dimension >= SD_MAT2 && type.dimension <= SD_MAT4X4; }
  void SetDefaultUbo() { defaultUbo = 1; }
  bool IsDefaultUbo() const { return defaultUbo != 0; }
  void SetUboOffset(int32_t o) { uboOffset = o; }
  int32_t GetUboOffset() const { return uboOffset; }
  void SetITempILID(int32_t id) { itempId = id; }
  int32_t GetITempILID() const { return itempId; }
  uint32_t GetITempStartReg() const { return itempStartReg; }
  void SetStructStartReg(int32_t r) { structStartReg = r; }
  int32_t GetStructStartReg() const { return structStartReg; }
  uint32_t GetITempSize() const { return itempSize == 0 ? 1 : itempSize; }
  void SetInvariantFlag(int v) { invariant = v & 1; }
  bool GetInvariantFlag() const { return invariant != 0; }
  void SetFlatFlag(int v) { flat = v & 1; }
  bool GetFlatFlag() const { return flat != 0; }
  void SetCentroidFlag(int v) { centroid = v & 1; }
  bool GetCentroidFlag() const { return centroid != 0; }
  void SetIsOutOrInOut(int v) { isOutOrInOut = v & 1; }
  bool GetIsOutOrInOut() const { return isOutOrInOut != 0; }
  void SetUsedFlag(int v) { used = v & 1; }
  bool GetUsedFlag() const { return used != 0; }
  void SetIntBool(int v) { intBool = v & 1; }
  bool GetIntBool() const { return intBool != 0; }
  bool GetDerived() const { return derived != 0; }
  void SetElementIndex(uint32_t i) { elementIndex = i; }
  uint32_t GetElementIndex() const { return elementIndex; }
  void SetLocation(int32_t l) { location = l; }
  int32_t GetLocation() const { return location; }
  void SetLayout(uint32_t l) { layout = l; }
  uint32_t GetLayout() const { return layout; }
  void SetBlockLayout(uint32_t l) { blockLayout = l; }
  uint32_t GetBlockLayout() const { return blockLayout; }
  void SetMatrixLayout(uint32_t l) { matrixLayout = l; }
  uint32_t GetMatrixLayout() const { return matrixLayout; }

  // The GL type of the ES 3.00 field when es300 is set, else of the ES 1.00
  // field.
  void SetARBType(uint32_t glType, bool es300) { (es300 ? arbTypeHalti : arbType) = glType; }
  uint32_t GetARBType(bool es300) const { return es300 ? arbTypeHalti : arbType; }
  // Recomputes both GL types from the shape and the basic type.
  void UpdateARBType();

  // Register rules: the IL register type and number under which the symbol is
  // addressed, and the registers it takes.
  uint32_t GetRegType() const;
  uint32_t GetRegId() const;
  uint32_t GetRegisterUsed() const;
  uint32_t GetPackedRegisterUsed() const;
  // Arrays count only their recorded elements.
  uint32_t GetSparsePackedRegisterUsed() const;

  // The distinct array elements the shader uses, in first-use order.
  void AddArrayElementUsed(int i);
  bool hasArrayElement(int i) const;
  // The largest recorded element, or -1 (all ones) when none is recorded.
  int GetMaxArrayElementUsed() const;
  std::vector<int>& GetArrayElementsUsed() { return arrayElementsUsed; }

  // The indexable temporary that holds the value.
  void SetITempAssociation(int id, unsigned start, unsigned size);
  void SetITempAssociation(int id, unsigned start, unsigned structStart, unsigned size);
  // Copies the other symbol's association; a size of 0 becomes 1.
  void SetITempAssociation(const Symbol* other);

  // Gives the symbol a list of its own with copies of the records.
  void SetUniformInfo(const std::vector<ShUniformInfo>& records);
  // Makes the symbol share an existing list.
  void ShareUniformInfo(const UniformInfoHandle& list) { uniformInfo = list; }
  const UniformInfoHandle& GetUniformInfoHandle() const { return uniformInfo; }
  // The records, or null when the symbol has none.
  const std::vector<ShUniformInfo>* GetUniformInfo() const {
    return uniformInfo ? &uniformInfo->records() : nullptr;
  }

  // True for a location 0-3 (a location taken unsigned below 4).
  bool checkSymbolLocation() const { return static_cast<uint32_t>(location) < 4; }

 private:
  std::string name;
  std::string typeName;
  uint32_t ilId;
  SymbolType type;
  SymbolFreq freq;
  uint32_t arbType = 0xDEADC0DEu;
  uint32_t arbTypeHalti = 0xDEADC0DEu;
  ShRegisterField field = 0;
  uint8_t isArray;
  uint8_t intBool = 0;
  uint8_t used = 0;
  uint8_t defaultUbo = 0;
  int32_t itempId = -1;
  int32_t uboOffset = -1;
  uint32_t itempStartReg = 12345;
  int32_t structStartReg = -1;
  uint32_t itempSize = 0;
  uint8_t isOutOrInOut = 0;
  uint8_t invariant = 0;
  uint8_t flat = 0;
  uint8_t centroid = 0;
  // Set whenever SetName names the symbol.
  uint8_t derived = 0;
  UniformInfoHandle uniformInfo;
  std::vector<int> arrayElementsUsed;
  uint32_t elementIndex = 0;
  int32_t location = -1;
  uint32_t layout = 0;
  uint32_t blockLayout = 0;
  uint32_t matrixLayout = 0;
};
