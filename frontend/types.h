// The front end's type of a value, a variable or a function result, and the
// compact record from which the grammar builds one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/base_types.h"
#include "frontend/pool_alloc.h"

class TType;

// One member of a structure or uniform block.
struct TTypeLine {
  TType* type;
  int line;
};
// A member list; several types may share one.
using TTypeList = TVector<TTypeLine>;

// Source member lists to their copies, for deep copies of whole symbol tables.
using TStructureMap = TMap<TTypeList*, TTypeList*>;

// The grammar's type record. The widths are fixed: the grammar packs and tests
// the fields directly.
struct TPublicType {
  unsigned type : 8;  // TBasicType
  unsigned qualifier : 6;
  unsigned matrixLayout : 4;
  unsigned blockLayout : 4;
  unsigned layout : 4;
  unsigned reserved0 : 6;  // kept when the grammar resets a public type
  int16_t arraySize;
  int16_t location;  // -1 when none
  unsigned line : 16;
  unsigned size : 3;
  unsigned columnSize : 3;
  unsigned precision : 2;
  unsigned defaultPrecision : 2;
  unsigned array : 1;
  unsigned invariant : 1;
  unsigned flat : 1;
  unsigned centroid : 1;
  unsigned matrix : 1;
  unsigned reserved1 : 1;
  TType* structType;
  TType* blockType;
};
static_assert(offsetof(TPublicType, arraySize) == 4 && offsetof(TPublicType, location) == 6,
              "TPublicType: one 32-bit word of fields, then the 16-bit size and location");

class TType {
 public:
  VX_POOL_NEW_DELETE

  // Float scalar temporary.
  TType() : TType(EbtFloat) {}
  // Every other field cleared; location -1. Inline: the tree builders make
  // one for nearly every node, mostly from constants, so the packed word
  // folds to a single store.
  explicit TType(TBasicType t, TQualifier q = EvqTemporary, int s = 1, bool m = false,
                 bool a = false, TPrecision p = EbpUndefined, int colSize = 1)
      : columnSize(colSize), precision(static_cast<uint16_t>(p)) {
    setBasicType(t);
    TType::changeQualifier(q);
    setNominalSize(s);
    setMatrix(m);
    setArray(a);
  }
  explicit TType(const TPublicType& p);
  // Deep copy for cloning symbol tables.
  TType(const TType& source, TStructureMap& remap);
  TType(const TType&) = default;
  TType& operator=(const TType&) = default;

  virtual ~TType() {}

  virtual void setType(TBasicType t, int s, bool m, bool a, int aS, bool inv, TPrecision p,
                       int colSize);
  virtual void setType(TBasicType t, int s, bool m, TType* structType, int colSize);
  virtual void setTypeName(const TString& n);
  virtual void setFieldName(const TString& n);
  virtual const TString* getTypeName() const { return typeName; }
  virtual const TString* getFieldName() const { return fieldName; }
  virtual TBasicType getBasicType() const { return static_cast<TBasicType>(packed & 0xff); }
  virtual TQualifier getQualifier() const { return static_cast<TQualifier>((packed >> 8) & 0x7f); }
  virtual TLayout getLayoutQualifier() const { return layout; }
  virtual TBlockLayout getBlockLayoutQualifier() const { return blockLayout; }
  virtual TMatrixLayout getMatrixLayoutQualifier() const { return matrixLayout; }
  virtual void changeQualifier(TQualifier q) { setBits(8, 7, static_cast<uint32_t>(q)); }
  virtual void setLayoutQualifier(TLayout l) { layout = l; }
  virtual void setBlockLayoutQualifier(TBlockLayout l) { blockLayout = l; }
  virtual void setMatrixLayoutQualifier(TMatrixLayout l) { matrixLayout = l; }
  virtual int getNominalSize() const { return static_cast<int8_t>((packed >> 15) & 0xff); }
  virtual int getColumnSize() const { return columnSize; }
  virtual int getInstanceSize() const {
    return isMatrix() ? getNominalSize() * columnSize : getNominalSize();
  }
  virtual bool isInvariant() const { return invariant != 0; }
  virtual void setInvariant(bool b) { invariant = b & 1; }
  virtual bool isFlat() const { return flat != 0; }
  virtual void setFlat(bool b) { flat = b & 1; }
  virtual bool isCentroid() const { return centroid != 0; }
  virtual void setCentroid(bool b) { centroid = b & 1; }
  virtual TPrecision getPrecision() const { return static_cast<TPrecision>(precision); }
  virtual void setPrecision(TPrecision p) { precision = static_cast<uint16_t>(p); }
  virtual TPrecision getDefPrecision() const { return static_cast<TPrecision>(defaultPrecision); }
  virtual void setDefPrecision(TPrecision p) { defaultPrecision = static_cast<uint16_t>(p); }
  virtual void setLocationId(int l) { location = l; }
  virtual int getLocationId() const { return location; }
  virtual bool isScalar() const { return getNominalSize() == 1 && !isMatrix(); }
  virtual bool isMatrix() const { return (packed >> 23) & 1; }
  virtual bool isArray() const { return (packed >> 24) & 1; }
  virtual bool isVector() const { return !isMatrix() && getNominalSize() > 1; }

  // Non-virtual field access.
  void setBasicType(TBasicType t) { setBits(0, 8, static_cast<uint32_t>(t)); }
  void setNominalSize(int s) { setBits(15, 8, static_cast<uint32_t>(s) & 0xff); }
  void setMatrix(bool m) { setBits(23, 1, m & 1); }
  void setArray(bool a) { setBits(24, 1, a & 1); }
  void setColumnSize(int c) { columnSize = c; }
  int getArraySize() const { return arraySize; }
  void setArraySize(int s) { arraySize = s; }
  int getMaxArraySize() const { return maxArraySize; }
  void setMaxArraySize(int s) { maxArraySize = s; }
  // The size an array is used with: the larger of declared and raised size.
  int getUsedArraySize() const { return arraySize > maxArraySize ? arraySize : maxArraySize; }
  TType* getArraySizeLink() const { return arraySizeLink; }
  void setArraySizeLink(TType* t) { arraySizeLink = t; }
  TTypeList* getStruct() const { return members; }
  void setStruct(TTypeList* l) { members = l; }
  TTypeList* getBlockMembers() const { return blockMembers; }
  void setBlockMembers(TTypeList* l) { blockMembers = l; }
  const TString* getMangledNameCache() const { return mangledName; }
  void setMangledNameCache(TString* s) { mangledName = s; }
  bool isTranslated() const { return translated != 0; }
  void setTranslated(bool b) { translated = b & 1; }
  uint32_t getPackedWord() const { return packed; }

  // Appends the type's code (overloading and the lazy built-in library).
  void buildMangledName(TString& s) const;
  // Component count of a structure or block; cached after the first walk.
  int getStructSize();
  // Component count of the block member list; not cached.
  int getDefaultUboSize() const;
  // Readable text such as "uniform array of 4-component vector of float".
  TString getCompleteString() const;

  // Equality as the tree builders test it: shape, array size and member list;
  // qualifier, precision and names do not take part.
  bool operator==(const TType& o) const;
  bool operator!=(const TType& o) const { return !(*this == o); }

 private:
  void setBits(int at, int width, uint32_t v) {
    const uint32_t mask = ((1u << width) - 1) << at;
    packed = (packed & ~mask) | ((v << at) & mask);
  }
  static int64_t listSize(const TTypeList* list);

  // bits 0-7 basic type; 8-14 qualifier; 15-22 nominal size (signed); 23 matrix;
  // 24 array; 25-31 kept as they are.
  uint32_t packed = 0;
  int arraySize = 0;
  int columnSize = 1;
  TTypeList* members = nullptr;
  TTypeList* blockMembers = nullptr;
  int structSize = 0;
  int maxArraySize = 0;
  TType* arraySizeLink = nullptr;
  TString* fieldName = nullptr;
  TString* mangledName = nullptr;
  TString* typeName = nullptr;
  uint8_t invariant = 0;
  uint8_t flat = 0;
  uint8_t centroid = 0;
  uint16_t precision = EbpUndefined;
  uint16_t defaultPrecision = EbpUndefined;
  TLayout layout = ElqNone;
  TBlockLayout blockLayout = EblNone;
  TMatrixLayout matrixLayout = EmlNone;
  int location = -1;
  // Written only by the translator, with the translator's meaning: it marks
  // structure and block symbols it has laid out, and with that the structures
  // whose registers are counted with uniform-block packing. The front end clears
  // it in every constructor and copies it in the deep copy.
  uint8_t translated = 0;
};

// Component count of a type: the structure size of structures and blocks, else
// the instance size; arrays times the larger of declared and used size.
int64_t ConstantCellCount(const TType& type);
