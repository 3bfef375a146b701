// Constant-index access without a copy: a Symbol naming the registers of one
// array element or one matrix column, and where an element of an array inside
// a uniform block lies.
#include <string>

#include "translator/kyv_compiler.h"

namespace {

// The vector shape of a matrix's columns; scalar for any other shape.
uint32_t ColumnDimension(uint32_t d) {
  if (!IsMatrixCxR(d)) return SD_SCALAR;
  switch ((d - SD_MAT2X2) % 3) {
    case 0: return SD_VEC2;
    case 1: return SD_VEC3;
    default: return SD_VEC4;
  }
}

// The size of an element in a uniform block, in components.
uint32_t BlockElementSize(const SymbolType& t, uint32_t blockLayout, uint32_t matrixLayout) {
  const bool padded = blockLayout == EblStd140;
  const bool rowMajor = matrixLayout == EmlRowMajor;
  switch (t.dimension) {
    case SD_SCALAR: return padded ? 4 : 1;
    case SD_VEC2: case SD_BVEC2: case SD_IVEC2: case SD_UVEC2: return padded ? 4 : 2;
    case SD_VEC3: case SD_VEC4: case SD_BVEC3: case SD_BVEC4: case SD_IVEC3: case SD_IVEC4: case SD_UVEC3:
    case SD_UVEC4:
      return 4;
    case SD_MAT2X2: return 8;
    case SD_MAT2X3: return rowMajor ? 12 : 8;
    case SD_MAT2X4: return rowMajor ? 16 : 8;
    case SD_MAT3X2: return rowMajor ? 8 : 12;
    case SD_MAT3X3: return 12;
    case SD_MAT3X4: return rowMajor ? 16 : 12;
    case SD_MAT4X2: return rowMajor ? 8 : 16;
    case SD_MAT4X3: return rowMajor ? 12 : 16;
    case SD_MAT4X4: return 16;
    case SD_STRUCT: case SD_UNIFORM_BUFFER: return 4 * t.structRegisterCount;
    default: return 1;
  }
}

}  // namespace

bool TKyvCompiler::GetUniformBufferArraySubElement(Symbol* element, Symbol* array, int index,
                                                   SymbolType& elementType) {
  const uint32_t arrayDim = array->GetType().dimension;
  const uint32_t i = static_cast<uint32_t>(index);
  const int32_t offset = array->GetUboOffset();
  if (array->IsDefaultUbo()) {
    bool counted = false;
    if (arrayDim == SD_UNIFORM_BUFFER) {
      element->SetUboOffset(static_cast<int32_t>(elementType.RegistersPerElement() * i * elementType.arraySize));
    } else {
      const uint32_t position =
          array->GetField() + BlockElementSize(elementType, array->GetBlockLayout(), array->GetMatrixLayout()) * i;
      element->SetUboOffset(offset + static_cast<int32_t>(position / 4));
      element->SetField(position % 4);
      if (arrayDim == SD_STRUCT) element->SetTypeName(array->GetTypeName());
      counted = true;
    }
    element->SetDefaultUbo();
    element->SetBlockLayout(array->GetBlockLayout());
    element->SetMatrixLayout(array->GetMatrixLayout());
    return counted;
  }
  bool counted = false;
  if (arrayDim == SD_UNIFORM_BUFFER) {
    element->SetILID(array->GetILID() + i);
  } else {
    const uint32_t position =
        array->GetField() + BlockElementSize(elementType, array->GetBlockLayout(), array->GetMatrixLayout()) * i;
    element->SetField(position % 4);
    // Struct arrays too are placed by whole registers: the size counts
    // components, four to a register.
    element->SetUboOffset(offset + static_cast<int32_t>(position / 4));
    counted = true;
  }
  element->SetTypeName(array->GetTypeName());
  if (arrayDim == SD_STRUCT || arrayDim == SD_UNIFORM_BUFFER) {
    element->SetBlockLayout(array->GetBlockLayout());
    element->SetMatrixLayout(array->GetMatrixLayout());
    if (const std::vector<ShUniformInfo>* records = array->GetUniformInfo()) element->SetUniformInfo(*records);
  }
  return counted;
}

Operand TKyvCompiler::GetSubElement(Symbol* source, int index, bool convertRowMajor) {
  Operand result;
  if (source == nullptr) {
    internalError("sub-element of a missing symbol");
    return result;
  }
  const uint32_t i = static_cast<uint32_t>(index);
  const SymbolType& sourceType = source->GetType();
  if (source->GetIsArray()) {
    SymbolType elementType = sourceType;
    elementType.arraySize = 1;
    elementType.isArray = 0;
    Symbol* element = nullptr;
    bool counted = false;
    if (source->GetFreq() != SF_UNIFORM_BUFFER) {
      element = Own(new Symbol(elementType, source->GetFreq(), source->GetILID() + i * elementType.RegistersPerElement(),
                               false));
    } else {
      Symbol* inBlock = new Symbol(elementType, SF_UNIFORM_BUFFER, source->GetILID(), false);
      counted = GetUniformBufferArraySubElement(inBlock, source, index, elementType);
      if (convertRowMajor && IsMatrixCxR(sourceType.dimension) && source->GetMatrixLayout() == EmlRowMajor) {
        // The caller left the array's Operand on the stack; the element is
        // read from there into a column-major temporary.
        Operand t;
        t.symbol = GetNewTemp(elementType);
        t.SetMask();
        Push(t);
        ChangeMatrixLayout(index);
        SymbolType single = t.symbol->GetType();
        single.arraySize = 1;
        single.isArray = 0;
        t.symbol->SetType(single);
        delete inBlock;
        element = t.symbol;
      } else {
        element = Own(inBlock);
      }
    }
    element->SetName(source->GetName() + "[" + std::to_string(index) + "]");
    element->SetElementIndex(i);
    result.symbol = element;
    if (!counted) result.SetMask();
    return result;
  }

  SymbolType columnType;
  columnType.dimension = ColumnDimension(sourceType.dimension);
  columnType.precision = columnType.defaultPrecision = sourceType.precision;
  columnType.basicType = EbtFloat;
  columnType.arraySize = 1;
  Symbol* column = nullptr;
  if (source->GetFreq() != SF_UNIFORM_BUFFER) {
    column = Own(new Symbol(columnType, source->GetFreq(), source->GetILID() + i * columnType.RegistersPerElement(),
                            false));
    if (sourceType.dimension >= SD_MAT2 && sourceType.dimension <= SD_MAT4X4) {
      // A matrix held in an indexable temporary inside a larger value (a
      // structure member, an array element) counts its columns from that
      // value's first register, as the matrix itself does.
      const bool inside = source->GetITempILID() != -1 && source->GetStructStartReg() != -1;
      const unsigned start = inside ? static_cast<unsigned>(source->GetStructStartReg()) : source->GetILID();
      column->SetITempAssociation(source->GetITempILID(), source->GetILID(), start, 1);
      column->SetILID(source->GetILID() + i);
    }
  } else {
    column = Own(new Symbol(columnType, SF_UNIFORM_BUFFER, source->GetILID(), false));
    column->SetUboOffset(source->GetUboOffset() + static_cast<int32_t>(columnType.RegistersPerElement() * i));
  }
  column->SetName(source->GetName());
  column->SetElementIndex(i);
  result.symbol = column;
  result.SetMask();
  return result;
}
