/*
 * Builds a value's type from the grammar's record or as a deep copy, and derives from it the
 * overload code, the component count, a readable description and equality. Structure types carry a
 * pointer to a member list that several types may share, and that pointer serves as the
 * structure's identity, so the copy constructor has to preserve sharing. Counting is mutually
 * recursive: ConstantCellCount asks getStructSize, which sums the members through listSize, which
 * calls ConstantCellCount for each one. Counts are kept in 64 bits on the way and capped before
 * they are stored as int.
 */
#include "frontend/types.h"

#include <climits>

#include "platform/pvx.h"

TType::TType(const TPublicType& p)
    : arraySize(p.arraySize),
      columnSize(static_cast<int>(p.columnSize)),
      invariant(static_cast<uint8_t>(p.invariant)),
      flat(static_cast<uint8_t>(p.flat)),
      centroid(static_cast<uint8_t>(p.centroid)),
      precision(static_cast<uint16_t>(p.precision)),
      defaultPrecision(static_cast<uint16_t>(p.defaultPrecision)),
      layout(static_cast<TLayout>(p.layout)),
      blockLayout(static_cast<TBlockLayout>(p.blockLayout)),
      matrixLayout(static_cast<TMatrixLayout>(p.matrixLayout)),
      location(p.location) {
  setBasicType(static_cast<TBasicType>(p.type));
  changeQualifier(static_cast<TQualifier>(p.qualifier));
  setNominalSize(static_cast<int>(p.size));
  setMatrix(p.matrix);
  setArray(p.array);
  // The member list is shared with the structure's type, while the name is copied into a new pool
  // string. If blockType below also has a name, that one replaces this.
  if (p.structType != nullptr) {
    members = p.structType->getStruct();
    if (p.structType->getTypeName() != nullptr) typeName = NewPoolTString(p.structType->getTypeName()->c_str());
  }
  if (p.blockType != nullptr) {
    blockMembers = p.blockType->getStruct();
    if (p.blockType->getTypeName() != nullptr) typeName = NewPoolTString(p.blockType->getTypeName()->c_str());
  }
}

// The location starts again at -1 and the array size link at null; block members keep pointing to
// the source's list.
TType::TType(const TType& source, TStructureMap& remap)
    : packed(source.packed),
      arraySize(source.arraySize),
      columnSize(source.columnSize),
      blockMembers(source.blockMembers),
      structSize(source.structSize),
      maxArraySize(source.maxArraySize),
      invariant(source.invariant),
      flat(source.flat),
      centroid(source.centroid),
      precision(source.precision),
      defaultPrecision(source.defaultPrecision),
      layout(source.layout),
      blockLayout(source.blockLayout),
      matrixLayout(source.matrixLayout),
      location(-1),
      translated(source.translated) {
  // Types that shared a member list in the source must share one copy too, because operator==
  // compares list pointers. The same remap therefore has to serve the whole cloning run; a fresh
  // one per type would make equal structures differ.
  if (source.members != nullptr) {
    auto found = remap.find(source.members);
    if (found != remap.end()) {
      members = found->second;
    } else {
      members = new TTypeList;
      for (const TTypeLine& m : *source.members) {
        TType* copy = new TType(*m.type, remap);
        members->push_back({copy, m.line});
      }
      remap[source.members] = members;
    }
  }
  if (source.fieldName != nullptr) fieldName = NewPoolTString(source.fieldName->c_str());
  if (source.typeName != nullptr) typeName = NewPoolTString(source.typeName->c_str());
  if (source.mangledName != nullptr) mangledName = NewPoolTString(source.mangledName->c_str());
}

// Leaves the qualifier, the flat flag and the member lists as they were, but clears centroid and
// sets both precisions to p.
void TType::setType(TBasicType t, int s, bool m, bool a, int aS, bool inv, TPrecision p, int colSize) {
  setBasicType(t);
  setNominalSize(s);
  setMatrix(m);
  setArray(a);
  arraySize = aS;
  invariant = inv & 1;
  precision = defaultPrecision = static_cast<uint16_t>(p);
  centroid = 0;
  columnSize = colSize;
}

void TType::setType(TBasicType t, int s, bool m, TType* structType, int colSize) {
  setBasicType(t);
  setNominalSize(s);
  setMatrix(m);
  columnSize = colSize;
  // A null structType keeps the previous member list instead of clearing it.
  if (structType != nullptr) members = structType->getStruct();
}

void TType::setTypeName(const TString& n) { typeName = NewPoolTString(n.c_str()); }

void TType::setFieldName(const TString& n) { fieldName = NewPoolTString(n.c_str()); }

// Appends to s without clearing it, which lets members recurse into the same string. A
// four-component float vector gives "vf4", a float array of 4 gives "f1[4]", and a structure S of
// nominal size 1 holding a float and a two-component vector gives "struct-S-f1-vf21".
void TType::buildMangledName(TString& s) const {
  if (isMatrix())
    s += 'm';
  else if (isVector())
    s += 'v';

  switch (getBasicType()) {
    case EbtFloat: s += 'f'; break;
    case EbtInt: s += 'i'; break;
    case EbtBool: s += 'b'; break;
    case EbtUInt: s += 'u'; break;
    case EbtSampler2D: s += "s2"; break;
    case EbtSampler3D: s += "s3"; break;
    case EbtSamplerCube: s += "sC"; break;
    case EbtSampler2DShadow: s += "sS2"; break;
    case EbtSamplerCubeShadow: s += "sSC"; break;
    case EbtSampler2DArray: s += "s2A"; break;
    case EbtSampler2DArrayShadow: s += "s2SA"; break;
    case EbtISampler2D: s += "is2"; break;
    case EbtISampler3D: s += "is3"; break;
    case EbtISamplerCube: s += "isC"; break;
    case EbtISampler2DArray: s += "is2A"; break;
    case EbtUSampler2D: s += "us2"; break;
    case EbtUSampler3D: s += "us3"; break;
    case EbtUSamplerCube: s += "usC"; break;
    case EbtUSampler2DArray: s += "us2A"; break;
    case EbtStruct:
    case EbtUniformBuffer: {
      s += getBasicType() == EbtStruct ? "struct-" : "ubo-";
      if (typeName != nullptr) s += *typeName;
      if (members != nullptr) {
        for (const TTypeLine& m : *members) {
          s += '-';
          m.type->buildMangledName(s);
        }
      }
      break;
    }
    default:
      // External and colour-conversion samplers share the 2D code.
      if (getBasicType() >= EbtSamplerExternalOES && getBasicType() <= EbtSamplerExternalNV12) s += "s2";
      break;
  }

  // One character holds the size, so the code is a digit only for sizes 0 to 9.
  s += static_cast<char>('0' + getNominalSize());
  if (isMatrix()) {
    s += 'x';
    s += static_cast<char>('0' + columnSize);
  }
  if (isArray()) {
    char buf[16];
    // The declared size goes in, not the raised one; the longest int with brackets and terminator
    // takes 14 bytes.
    os_snprintf(buf, sizeof buf, "[%d]", arraySize);
    s += buf;
  }
}

int64_t TType::listSize(const TTypeList* list) {
  // Summed in 64 bits and held at INT_MAX: nested arrays of structures can
  // exceed the 32-bit range.
  int64_t total = 0;
  for (const TTypeLine& m : *list) {
    total += ConstantCellCount(*m.type);
    // Stopping here also keeps the sum from overflowing: the total is at most INT_MAX before each
    // addition, and a single member's count stays below 2^62.
    if (total > INT_MAX) return INT_MAX;
  }
  return total;
}

int64_t ConstantCellCount(const TType& type) {
  TType& t = const_cast<TType&>(type);  // the structure size is cached on the type
  int64_t n = (t.getBasicType() == EbtStruct || t.getBasicType() == EbtUniformBuffer) ? t.getStructSize()
                                                                                        : t.getInstanceSize();
  if (t.isArray()) {
    // An array of four-component vectors declared with size 0 and raised to 3 counts 4 * 3 = 12.
    // With neither size positive the count is 0.
    const int used = t.getUsedArraySize();
    n *= used > 0 ? used : 0;
  }
  return n < 0 ? 0 : n;
}

int TType::getStructSize() {
  if (members == nullptr) return 0;
  // Zero doubles as "not counted yet", so an empty structure is walked on every call. Members
  // added after a nonzero count are not seen, so the list must be complete before the first call.
  if (structSize != 0) return structSize;
  structSize = static_cast<int>(listSize(members));
  return structSize;
}

int TType::getDefaultUboSize() const {
  if (blockMembers == nullptr) return 0;
  return static_cast<int>(listSize(blockMembers));
}

TString TType::getCompleteString() const {
  char buf[160];
  int n = 0;
  // snprintf reports the length it wanted to write, which may exceed the space left. Holding n at
  // 159 keeps the next size argument at least 1, so long text is cut off rather than written past
  // the buffer.
  auto add = [&](int written) {
    if (written > 0) n += written;
    if (n > static_cast<int>(sizeof buf) - 1) n = sizeof buf - 1;
  };
  buf[0] = '\0';
  const TQualifier q = getQualifier();
  if (q != EvqTemporary && q != EvqGlobal) add(os_snprintf(buf + n, sizeof buf - n, "%s ", getQualifierString(q)));
  if (isArray()) add(os_snprintf(buf + n, sizeof buf - n, "array of "));
  if (isMatrix())
    add(os_snprintf(buf + n, sizeof buf - n, "%dX%d matrix of ", getNominalSize(), columnSize));
  else if (getNominalSize() > 1)
    add(os_snprintf(buf + n, sizeof buf - n, "%d-component vector of ", getNominalSize()));
  add(os_snprintf(buf + n, sizeof buf - n, "%s", getBasicString(getBasicType())));
  return TString(buf);
}

bool TType::operator==(const TType& o) const {
  if (getBasicType() != o.getBasicType() || getNominalSize() != o.getNominalSize() ||
      isMatrix() != o.isMatrix() || columnSize != o.columnSize || isArray() != o.isArray())
    return false;
  if (isArray() && arraySize != o.arraySize) return false;
  // Compares pointers, not contents: two structures with identical fields but separate lists are
  // unequal.
  return members == o.members;
}
