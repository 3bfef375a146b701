// The translator's type of a front-end type, and the registers structures and
// uniform blocks take.
#include "translator/type_mapping.h"

#include "translator/kyv_compiler.h"

namespace {

// Sampler basic types (5-31) to shapes.
constexpr uint32_t kSamplerDimensions[EbtSamplerExternalNV12 - EbtSampler2D + 1] = {
    SD_SAMPLER2D,                   // sampler2D
    SD_SAMPLER3D,                   // sampler3D
    SD_SAMPLERCUBE,                 // samplerCube
    SD_SAMPLER2D_SHADOW,            // sampler2DShadow
    SD_SAMPLERCUBE_SHADOW,          // samplerCubeShadow
    SD_SAMPLER2D_ARRAY,             // sampler2DArray
    SD_SAMPLER2D_ARRAY_SHADOW,      // sampler2DArrayShadow
    SD_ISAMPLER2D,                  // isampler2D
    SD_ISAMPLER3D,                  // isampler3D
    SD_ISAMPLERCUBE,                // isamplerCube
    SD_ISAMPLER2D_ARRAY,            // isampler2DArray
    SD_USAMPLER2D,                  // usampler2D
    SD_USAMPLER3D,                  // usampler3D
    SD_USAMPLERCUBE,                // usamplerCube
    SD_USAMPLER2D_ARRAY,            // usampler2DArray
    SD_SAMPLER_EXTERNAL,            // samplerExternalOES
    SD_SAMPLER2D_601_Y2R,           // sampler2D_601Y2R
    SD_SAMPLER2D_709_Y2R,           // sampler2D_709_Y2R
    SD_SAMPLER2D_601_R2Y,           // sampler2D_601_R2Y
    SD_SAMPLER2D_709_R2Y,           // sampler2D_709_R2Y
    SD_SAMPLER_Y2Y,                 // sampler2D_Y2Y
    SD_SAMPLER_EXTERNAL_YUYV,       // YUYV samplerExternalOES
    SD_SAMPLER_EXTERNAL_UYVY,       // UYVY samplerExternalOES
    SD_SAMPLER_EXTERNAL_NV21,       // NV21 samplerExternalOES
    SD_SAMPLER_EXTERNAL_NV12TILED,  // NV12Tiled samplerExternalOES
    SD_SAMPLER_EXTERNAL_YV12,       // YV12 samplerExternalOES
    SD_SAMPLER_EXTERNAL_NV12,       // NV12 samplerExternalOES
};

// Components of a vector shape (bool vectors included), 0 for other shapes.
int VectorWidth(uint32_t d) {
  switch (d) {
    case SD_VEC2: case SD_BVEC2: case SD_IVEC2: case SD_UVEC2: return 2;
    case SD_VEC3: case SD_BVEC3: case SD_IVEC3: case SD_UVEC3: return 3;
    case SD_VEC4: case SD_BVEC4: case SD_IVEC4: case SD_UVEC4: return 4;
    default: return 0;
  }
}

// A block member lies in the same place for both stages, so the vertex and the fragment fields get
// equal values.
void Place(ShUniformInfo& record, int32_t reg, int32_t component) {
  record.vsRegister = record.fsRegister = reg;
  record.vsComponent = record.fsComponent = static_cast<uint32_t>(component);
}

// Clamps the requested count to the list, so a count past the end covers the whole list and a null
// list gives 0.
size_t MemberCount(const TVector<TTypeLine>* members, unsigned long count) {
  if (members == nullptr) return 0;
  return count < members->size() ? count : members->size();
}

}  // namespace

std::string FieldNameOf(const TType* type) {
  const TString* name = type->getFieldName();
  return name != nullptr ? std::string(name->c_str()) : std::string();
}

// The invariant is that next is the first untouched register while the open row, if there is one,
// lies in a register already counted. Opening a row therefore answers next + 1, and filling it
// answers next unchanged. For float, vec2, float from register 0: the float takes 0.x and opens
// the row with 1 used, the vec2 is aligned to component 2 and closes it, and the last float opens
// register 1. Component 1 of register 0 stays unused.
int PackStd140UniformBufferMember(ShUniformInfo& record, std::vector<ILPartial>& openRow, int next,
                                  const SymbolType& type) {
  const bool open = !openRow.empty();
  ILPartial* row = open ? &openRow.back() : nullptr;
  const uint32_t d = type.dimension;
  if (d == SD_SCALAR) {
    if (!open) {
      Place(record, next, 0);
      openRow.push_back({next, 1});
      return next + 1;
    }
    Place(record, row->reg, row->used);
    // The scalar has just taken component 3, so the row is full and must be dropped; otherwise a
    // later member would be placed at component 4.
    if (row->used == 3) {
      openRow.clear();
    } else {
      ++row->used;
    }
    return next;
  }
  // A matrix starts on a fresh register and takes whole ones. The open row is given up, so a
  // scalar after the matrix cannot go back into the gap before it.
  if (IsMatrixCxR(d)) {
    openRow.clear();
    Place(record, next, 0);
    return next + static_cast<int>(type.RegistersPerElement());
  }
  switch (VectorWidth(d)) {
    case 2:
      if (!open) {
        Place(record, next, 0);
        openRow.push_back({next, 2});
        return next + 1;
      }
      // Two components may start at 0 or 2. With one component used, component 1 is skipped; in
      // both cases the row is full afterwards.
      if (row->used == 1 || row->used == 2) {
        Place(record, row->reg, 2);
        openRow.clear();
        return next;
      }
      if (row->used == 0) {
        Place(record, row->reg, 0);
        row->used = 2;
        return next;
      }
      // Two components cannot start at the row's last component.
      openRow.clear();
      Place(record, next, 0);
      openRow.push_back({next, 2});
      return next + 1;
    case 3:
      if (open && row->used == 0) {
        Place(record, row->reg, 0);
        row->used = 3;
        return next;
      }
      // Three components do not fit behind anything already in the row. The new row stays open
      // with 3 used, so in vec3, float the float lands in component 3 of the same register and
      // next does not move.
      openRow.clear();
      Place(record, next, 0);
      openRow.push_back({next, 3});
      return next + 1;
    case 4: {
      if (open) {
        // Copied before the clear, because row points into openRow and would dangle after it.
        const ILPartial closed = *row;
        openRow.clear();
        if (closed.used == 0) {
          Place(record, closed.reg, 0);
          return next;
        }
      }
      Place(record, next, 0);
      return next + 1;
    }
    // Shapes that are neither scalar, vector nor matrix take no space here, and the record is left
    // as it came.
    default:
      return next;
  }
}

// The shape is decided in a fixed order: matrix, vector, structure or block, sampler, and scalar
// for what is left. The basic type is stored separately, so an int vector that gets a float shape
// can still be recognised as int.
SymbolType TKyvCompiler::GetTypeFromTType(const TType* t) {
  SymbolType type;
  type.precision = static_cast<uint16_t>(t->getPrecision());
  type.defaultPrecision = static_cast<uint16_t>(t->getDefPrecision());
  const int basic = t->getBasicType();
  type.basicType = static_cast<uint32_t>(basic);
  TTypeList* members = t->getStruct();
  if (t->isMatrix()) {
    const int columns = t->getNominalSize();
    const int rows = t->getColumnSize();
    // Shapes are numbered by columns first, then rows. A matrix of 3 columns and 2 rows is
    // SD_MAT2X2 + 3, one of 4 by 4 is SD_MAT2X2 + 8. Sizes outside 2 to 4 would run into other
    // enumerators and become SD_INVALID.
    type.dimension = columns >= 2 && columns <= 4 && rows >= 2 && rows <= 4
                         ? SD_MAT2X2 + 3 * static_cast<uint32_t>(columns - 2) + static_cast<uint32_t>(rows - 2)
                         : SD_INVALID;
  } else if (t->isVector()) {
    const int size = t->getNominalSize();
    if (size < 2 || size > 4) {
      type.dimension = SD_INVALID;
    } else if (IntegerOperations() && basic == EbtUInt) {
      // The offsets depend on the order of the SymbolDimension values: size 3 gives 11 for uint, 8
      // for int and 2 for float. Without integer operations int and uint vectors get the float
      // shape too.
      type.dimension = static_cast<uint32_t>(size + 8);
    } else if (IntegerOperations() && basic == EbtInt) {
      type.dimension = static_cast<uint32_t>(size + 5);
    } else {
      // Bool vectors are float vectors.
      type.dimension = static_cast<uint32_t>(size - 1);
    }
  } else if (members != nullptr) {
    type.dimension = basic == EbtUniformBuffer ? SD_UNIFORM_BUFFER : SD_STRUCT;
  } else if (IsSampler(basic)) {
    // The table has one entry for each basic type from EbtSampler2D to EbtSamplerExternalNV12, in
    // enumerator order; a new sampler type needs its entry at the same place.
    type.dimension = kSamplerDimensions[basic - EbtSampler2D];
  } else {
    type.dimension = SD_SCALAR;
  }

  if (t->isArray()) {
    // An array declared without a size is as long as its use: the front end
    // records the highest index used plus one.
    const int declared = t->getArraySize();
    const int size = declared != 0 ? declared : t->getMaxArraySize();
    // An unsized array that has no recorded use keeps isArray set with size 0, so it adds nothing
    // to a register count.
    type.arraySize = size > 0 ? static_cast<uint32_t>(size) : 0;
    type.isArray = 1;
  }

  if (type.dimension == SD_STRUCT || type.dimension == SD_UNIFORM_BUFFER) {
    const unsigned long n = members->size();
    if (t->isTranslated()) {
      // Inside a uniform block: nested structures are counted with the
      // block's packing too.
      std::vector<TType*> marked;
      for (TTypeLine& m : *members) {
        // Types already marked are left out of the list, so the loop at the end clears just the
        // marks set here. A structure type used by two members is recorded once.
        if (m.type != nullptr && m.type->getBasicType() == EbtStruct && !m.type->isTranslated()) {
          m.type->setTranslated(true);
          marked.push_back(m.type);
        }
      }
      type.structRegisterCount =
          GetUBOPackedStructRegisterUsed(members, n, t->getBlockLayoutQualifier(), t->getMatrixLayoutQualifier());
      for (TType* m : marked) m->setTranslated(false);
    } else {
      // Outside a block there is no packing, and the members are simply added up.
      type.structRegisterCount = GetStructRegisterUsed(members, n);
    }
  }
  type.matrixLayout = static_cast<uint32_t>(t->getMatrixLayoutQualifier());
  type.blockLayout = static_cast<uint32_t>(t->getBlockLayoutQualifier());
  type.members = members;
  return type;
}

// Members do not share registers here: a vec2 and a float of one register each count 2, while
// block packing would put both into a single register.
unsigned TKyvCompiler::GetStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count) {
  unsigned total = 0;
  const size_t n = MemberCount(members, count);
  for (size_t i = 0; i < n; ++i) {
    const TType* m = (*members)[i].type;
    if (m == nullptr) continue;
    const SymbolType t = GetTypeFromTType(m);
    total += t.arraySize * t.RegistersPerElement();
  }
  return total;
}

// With null for the records, the symbol and the position, the layout runs for its count alone. A
// partly filled last register counts as a whole one.
unsigned TKyvCompiler::GetUBOPackedStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count,
                                                      TBlockLayout blockLayout, TMatrixLayout matrixLayout) {
  // The placement of the block's member records decides the count, so that
  // what the register count says and where the members go always agree.
  return static_cast<unsigned>(LayOutBlockMembers(nullptr, members, count, nullptr, blockLayout, matrixLayout, nullptr));
}
