/*
 * Turns a symbol's shape, basic type, precision and storage class into the numbers the IL and GL
 * sides need. Fixed tables indexed by the header's enumerations supply names, GL types and
 * built-in varying rows, so table order and enumeration order must change together. Construction
 * and SetType both end in UpdateARBType, which fills the two GL type fields; the register queries
 * compute their answer afresh from the current type, storage class and IL id. Array-element
 * records, indexable-temporary associations and uniform records are separate state that callers
 * add later and that the copy constructor carries over.
 */
#include "translator/symbol.h"

#include "il_opcodes.h"
#include "platform/pvx.h"

// Indexed by SymbolFreq, so entries follow the enumerators' order: index 13 is SF_IMMEDIATE.
const char* const symbolFreq2Str[kSymbolFreqs] = {
    "SF_CONSTANT",     "SF_UNIFORM",        "SF_ATTRIBUTE",     "SF_VARYING",      "SF_BUILTIN_VARYING",
    "SF_BUILTIN_TEXCOORD", "SF_TEMP",       "SF_PCOLOR",        "SF_DEPTH",        "SF_PS_OUT_FOG",
    "SF_PS_LINE_COORD", "SF_POS",           "SF_SPRITE",        "SF_IMMEDIATE",    "SF_FRAGCOORD",
    "SF_FACE",         "SF_CLIPVERTEX",     "SF_DEPTH_VEC4",    "SF_VERTEX_ID",    "SF_INSTANCE_ID",
    "SF_UNIFORM_BUFFER",
};

// Indexed by SymbolDimension. The seven external shapes (29-35) share one name, so a printed name
// does not identify the layout. SD_INVALID is 58, one past the last entry, and must not be used as
// an index.
const char* const symbolType2Str[kSymbolDimensions] = {
    "scalar",
    "vec2", "vec3", "vec4",
    "bvec2", "bvec3", "bvec4",
    "ivec2", "ivec3", "ivec4",
    "uvec2", "uvec3", "uvec4",
    "mat2", "mat3", "mat4",
    "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
    "sampler1D", "sampler2D", "sampler3D", "samplerCube",
    "samplerExternalOES",
    "samplerExternalOES", "samplerExternalOES", "samplerExternalOES",
    "samplerExternalOES", "samplerExternalOES", "samplerExternalOES",
    "sampler2D_601_Y2R", "sampler2D_709_Y2R", "sampler2D_601_R2Y", "sampler2D_709_R2Y", "samplerY2Y",
    "sampler1DShadow", "sampler2DShadow", "samplerCubeShadow", "sampler2DArray", "sampler2DArrayShadow",
    "isampler2D", "isampler3D", "isamplerCube", "isampler2DArray",
    "usampler2D", "usampler3D", "usamplerCube", "usampler2DArray",
    "sampler2DRect", "sampler2DRectShadow",
    "struct", "uniform_buffer",
};

// The row position is what a built-in varying symbol stores as its IL id; the last column is a
// different number, the position plus one. Reordering rows changes the meaning of stored ids.
const BuiltInVarying sBuiltInVaryings[kBuiltInVaryings] = {
    {"gl_PointCoord", IL_REGTYPE_SPRITECOORD, 0, 1},
    {"gl_LineCoord", IL_REGTYPE_PRIMCOORD, 0, 2},
};

namespace {

// The built-in varying row of an IL id; null for an id outside the table (a
// stray or unassigned id must not read past its two rows).
const BuiltInVarying* BuiltInRow(uint32_t id) {
  return id < static_cast<uint32_t>(kBuiltInVaryings) ? &sBuiltInVaryings[id] : nullptr;
}

constexpr uint32_t kBadGLType = 0xBAADC0DEu;

// The ES 1.00 GL type by shape alone (kBadGLType where a shape has none).
constexpr uint32_t kGLTypeByDimension[kSymbolDimensions] = {
    0x1406,                                         // scalar
    0x8B50, 0x8B51, 0x8B52,                         // vec2-vec4
    kBadGLType, kBadGLType, kBadGLType,             // bvec
    0x8B53, 0x8B54, 0x8B55,                         // ivec
    0x8DC6, 0x8DC7, 0x8DC8,                         // uvec
    kBadGLType, kBadGLType, kBadGLType,             // mat2-mat4
    0x8B5A, 0x8B65, 0x8B66, 0x8B67, 0x8B5B, 0x8B68, 0x8B69, 0x8B6A, 0x8B5C,  // matCxR
    kBadGLType, 0x8B5E, 0x8B5F, 0x8B60,             // sampler1D-samplerCube
    0x8D66,                                         // external image
    0x8BCD, 0x8BCE, 0x8BCF, 0x8BD1, 0x8BD0, 0x8FBA, // external YUV layouts
    0x8BE3, 0x8BE4, 0x8BE5, 0x8BE6, 0x8BE7,         // colour conversion
    kBadGLType, 0x8B62, 0x8DC5, 0x8DC1, 0x8DC4,     // shadow and array samplers
    0x8DCA, 0x8DCB, 0x8DCC, 0x8DCF,                 // isampler
    0x8DD2, 0x8DD3, 0x8DD4, 0x8DD7,                 // usampler
    kBadGLType, kBadGLType,                         // rectangle samplers
    0xACDC,                                         // struct marker
    0x8A11,                                         // uniform buffer
};

// The ES 3.00 GL type of a vector of n components (0 for a scalar) by basic
// type; float for any basic type other than int, bool and uint.
uint32_t TypedVectorGLType(uint32_t n, uint32_t basicType) {
  static constexpr uint32_t kByBasic[4][4] = {
      {0x1406, 0x8B50, 0x8B51, 0x8B52},  // float
      {0x1404, 0x8B53, 0x8B54, 0x8B55},  // int
      {0x8B56, 0x8B57, 0x8B58, 0x8B59},  // bool
      {0x1405, 0x8DC6, 0x8DC7, 0x8DC8},  // uint
  };
  // The row follows the basic type and the column is the component count minus one, so n must stay
  // within 0-3. An unsigned three-component vector takes row 3, column 2: 0x8DC7.
  const uint32_t row = basicType == EbtInt ? 1 : basicType == EbtBool ? 2 : basicType == EbtUInt ? 3 : 0;
  return kByBasic[row][n];
}

// Component count minus one of the vector shapes, or -1.
int VectorIndex(uint32_t d) {
  // The bvec shapes are not listed, so they answer -1 like matrices and samplers.
  switch (d) {
    case SD_SCALAR: return 0;
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: return 1;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: return 2;
    case SD_VEC4: case SD_IVEC4: case SD_UVEC4: return 3;
    default: return -1;
  }
}

}  // namespace

// The records free their own texts.
UniformInfoList::~UniformInfoList() = default;

void UniformInfoList::Append(const ShUniformInfo& record) { records_.push_back(record); }

uint32_t SymbolType::RegistersPerElement() const {
  // Layout matters only for the non-square matrices; a square one has as many rows as columns.
  const bool rowMajor = matrixLayout == EmlRowMajor;
  switch (dimension) {
    case SD_MAT2X2: case SD_SAMPLER_EXTERNAL_NV21: case SD_SAMPLER_EXTERNAL_NV12TILED:
    case SD_SAMPLER_EXTERNAL_NV12:
      return 2;
    case SD_MAT3X3: case SD_SAMPLER_EXTERNAL: case SD_SAMPLER_EXTERNAL_YV12: case SD_SAMPLER2D_601_Y2R:
    case SD_SAMPLER2D_709_Y2R: case SD_SAMPLER_Y2Y:
      return 3;
    case SD_MAT4X4:
      return 4;
    case SD_MAT2X3: case SD_MAT2X4: case SD_MAT3X2: case SD_MAT3X4: case SD_MAT4X2: case SD_MAT4X3:
      // For SD_MAT2X3 (17) the offset from SD_MAT2X2 is 1, giving 2 columns and 3 rows: 3
      // registers when row-major, otherwise 2.
      return rowMajor ? getNumRows() : getNumCols();
    case SD_STRUCT: case SD_UNIFORM_BUFFER:
      return structRegisterCount;
    default:
      break;
  }
  // The bvec shapes and SD_MAT2 to SD_MAT4 match neither range and end at 0, whereas the packed
  // count below gives those matrices 2 to 4.
  if (dimension <= SD_VEC4 || (dimension >= SD_IVEC2 && dimension <= SD_UVEC4)) return 1;
  if (IsSamplerDimension(dimension)) return 1;  // the single-plane samplers
  return 0;
}

uint32_t SymbolType::PackedRegistersPerElement() const {
  // Tested first so that multi-plane samplers count once: SD_SAMPLER_EXTERNAL_NV21 is 1 here but 2
  // in RegistersPerElement.
  if (IsSamplerDimension(dimension)) return 1;
  if (dimension >= SD_MAT2 && dimension <= SD_MAT4) return dimension - SD_MAT2 + 2;
  if (isMatrix()) return getNumCols();
  if (dimension <= SD_VEC4 || (dimension >= SD_IVEC2 && dimension <= SD_UVEC4)) return 1;
  if (dimension == SD_STRUCT || dimension == SD_UNIFORM_BUFFER) return structRegisterCount;
  return 0;
}

Symbol::Symbol(const SymbolType& t, SymbolFreq f, unsigned id, bool array)
    : ilId(id), type(t), freq(f), isArray(array ? 1 : 0) {
  UpdateARBType();
}

// Members are listed by hand, so a new field keeps its default in copies until it is added here.
Symbol::Symbol(const Symbol* o)
    : name(o->name),
      typeName(o->typeName),
      ilId(o->ilId),
      type(o->type),
      freq(o->freq),
      arbType(o->arbType),
      arbTypeHalti(o->arbTypeHalti),
      field(o->field),
      isArray(o->isArray),
      defaultUbo(o->defaultUbo),
      itempId(o->itempId),
      uboOffset(o->uboOffset),
      itempStartReg(o->itempStartReg),
      structStartReg(o->structStartReg),
      itempSize(o->itempSize),
      isOutOrInOut(o->isOutOrInOut),
      invariant(o->invariant),
      flat(o->flat),
      centroid(o->centroid),
      derived(o->derived),
      arrayElementsUsed(o->arrayElementsUsed),
      elementIndex(o->elementIndex),
      location(o->location),
      layout(o->layout),
      blockLayout(o->blockLayout),
      matrixLayout(o->matrixLayout) {
  // Copying the records instead of the handle keeps later changes to one symbol's list out of the
  // other's.
  if (const std::vector<ShUniformInfo>* records = o->GetUniformInfo()) SetUniformInfo(*records);
}

// Overwrites any GL type stored through SetARBType. SetBasicType and edits through the mutable
// GetType do not recompute, so they need an UpdateARBType call if the GL types are to follow.
void Symbol::SetType(const SymbolType& t) {
  type = t;
  UpdateARBType();
}

void Symbol::UpdateARBType() {
  arbType = kBadGLType;
  arbTypeHalti = kBadGLType;
  const uint32_t d = type.dimension;
  // The bound check leaves the marker in place for SD_INVALID, which has no table entry.
  if (d < static_cast<uint32_t>(kSymbolDimensions)) arbType = kGLTypeByDimension[d];
  const int vector = VectorIndex(d);
  if (vector >= 0) {
    arbTypeHalti = TypedVectorGLType(static_cast<uint32_t>(vector), type.basicType);
  } else if (IsMatrixCxR(d) || d == SD_STRUCT) {
    arbTypeHalti = kGLTypeByDimension[d];
  } else {
    // Samplers, uniform buffers, bvec shapes and SD_MAT2 to SD_MAT4 get all ones here, not
    // kBadGLType.
    arbTypeHalti = 0xFFFFFFFFu;
  }
}

uint32_t Symbol::GetRegType() const {
  // Any precision other than EbpHigh, undefined included, selects the half register type where a
  // pair exists.
  const bool high = type.precision == EbpHigh;
  switch (freq) {
    case SF_CONSTANT: case SF_UNIFORM: return high ? IL_REGTYPE_CONST_FLOAT : IL_REGTYPE_CONST_HALF;
    case SF_ATTRIBUTE: return high ? IL_REGTYPE_VERTEX : IL_REGTYPE_HALF_VERTEX;
    case SF_VARYING: return high ? IL_REGTYPE_INTERP : IL_REGTYPE_HALF_INTERP;
    case SF_BUILTIN_VARYING: {
      const BuiltInVarying* row = BuiltInRow(ilId);
      return row != nullptr ? row->regType : IL_REGTYPE_LAST;
    }
    case SF_BUILTIN_TEXCOORD: return IL_REGTYPE_SPRITECOORD;
    case SF_TEMP: case SF_IMMEDIATE: return high ? IL_REGTYPE_TEMP : IL_REGTYPE_HALF_TEMP;
    case SF_PCOLOR: return high ? IL_REGTYPE_PCOLOR : IL_REGTYPE_HALF_PCOLOR;
    case SF_DEPTH: return IL_REGTYPE_DEPTH;
    case SF_PS_OUT_FOG: return IL_REGTYPE_PS_OUT_FOG;
    case SF_PS_LINE_COORD: return IL_REGTYPE_PRIMCOORD;
    case SF_POS: return IL_REGTYPE_POS;
    case SF_SPRITE: return IL_REGTYPE_SPRITE;
    case SF_FRAGCOORD: return IL_REGTYPE_WINCOORD;
    case SF_FACE: return IL_REGTYPE_FACE;
    case SF_CLIPVERTEX: return IL_REGTYPE_CLIP;
    case SF_DEPTH_VEC4: return IL_REGTYPE_DEPTH_VEC4;
    case SF_VERTEX_ID: return IL_REGTYPE_INDEX;
    case SF_INSTANCE_ID: return IL_REGTYPE_SHADER_INSTANCE_ID;
    case SF_UNIFORM_BUFFER: return IL_REGTYPE_BUFF;
  }
  // Every enumerator has a case above, so this is reached only by a value outside the enumeration.
  return IL_REGTYPE_LAST;
}

uint32_t Symbol::GetRegId() const {
  switch (freq) {
    case SF_CONSTANT: case SF_UNIFORM: case SF_ATTRIBUTE: case SF_VARYING: case SF_BUILTIN_TEXCOORD:
    case SF_TEMP: case SF_PCOLOR: case SF_IMMEDIATE: case SF_FRAGCOORD: case SF_FACE: case SF_UNIFORM_BUFFER:
      // An unassigned id reads as register 0, so a caller cannot tell it from a real register 0 by
      // this result.
      return ilId == kNoId ? 0 : ilId;
    case SF_BUILTIN_VARYING: {
      const BuiltInVarying* row = BuiltInRow(ilId);
      return row != nullptr ? row->regNumber : 0;
    }
    default:
      return 0;
  }
}

uint32_t Symbol::GetRegisterUsed() const { return type.arraySize * type.RegistersPerElement(); }

uint32_t Symbol::GetPackedRegisterUsed() const { return type.arraySize * type.PackedRegistersPerElement(); }

uint32_t Symbol::GetSparsePackedRegisterUsed() const {
  // An array of 10 vec4 with only elements 2 and 7 recorded counts 2 registers instead of 10, and
  // 0 if none is recorded.
  if (isArray == 0) return GetPackedRegisterUsed();
  return type.PackedRegistersPerElement() * static_cast<uint32_t>(arrayElementsUsed.size());
}

void Symbol::AddArrayElementUsed(int i) {
  // Indices are stored without a range check; skipping duplicates matters because the sparse count
  // uses the list's size.
  if (!hasArrayElement(i)) arrayElementsUsed.push_back(i);
}

bool Symbol::hasArrayElement(int i) const {
  for (int e : arrayElementsUsed) {
    if (e == i) return true;
  }
  return false;
}

int Symbol::GetMaxArrayElementUsed() const {
  int best = -1;
  // Lets the first element replace the initial -1 even when it is smaller: a list holding only -5
  // yields -5.
  bool any = false;
  for (int e : arrayElementsUsed) {
    if (!any || e > best) best = e;
    any = true;
  }
  return best;
}

void Symbol::SetITempAssociation(int id, unsigned start, unsigned size) {
  SetITempAssociation(id, start, start, size);
}

void Symbol::SetITempAssociation(int id, unsigned start, unsigned structStart, unsigned size) {
  itempId = id;
  itempStartReg = start;
  structStartReg = static_cast<int32_t>(structStart);
  itempSize = size;
}

void Symbol::SetITempAssociation(const Symbol* other) {
  itempId = other->itempId;
  itempStartReg = other->itempStartReg;
  structStartReg = other->structStartReg;
  // SetITempAssociation with explicit numbers stores a size of 0 unchanged, and GetITempSize reads
  // it as 1; here the 1 itself is stored.
  itempSize = other->itempSize == 0 ? 1 : other->itempSize;
}

void Symbol::SetUniformInfo(const std::vector<ShUniformInfo>& records) {
  auto list = std::make_shared<UniformInfoList>();
  list->records().reserve(records.size());
  // The new list is filled before the handle is replaced, so the argument may be this symbol's own
  // current records. Symbols sharing the old list keep it.
  for (const ShUniformInfo& r : records) list->Append(r);
  uniformInfo = list;
}
