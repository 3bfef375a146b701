// Literal constants: the literal-definition records of a function, the
// constant Symbols that read them, the constant-union node visitor and the
// shared literal rows.
//
// With integer operations on, int, uint and bool literals are written from
// their integer values: passing them through a 32-bit float would round
// values beyond 2^24 and turn uint values of 2^31 and up, or -1 taken as a
// uint, into wrong numbers.
#include <cmath>
#include <cstring>
#include <new>

#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Float to 32-bit integers, truncating toward zero: NaN gives 0, values out of
// range saturate (negative values give 0 for unsigned).
uint32_t FloatToInt32(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f <= -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}

uint32_t FloatToUint32(float f) {
  if (std::isnan(f) || f <= 0.0f) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(f);
}

bool IsIntegerKind(uint32_t t) { return t == EbtInt || t == EbtUInt || t == EbtBool; }

// The shared literal rows: 3.0, 2.0, 180/pi, pi/180 and 0.5, 0, 0, 0.
constexpr uint32_t kSharedLiteralRows[2][4] = {
    {0x40400000u, 0x40000000u, 0x42652EE1u, 0x3C8EFA35u},
    {0x3F000000u, 0u, 0u, 0u},
};

constexpr uint64_t kNoRow = ~uint64_t{0};

}  // namespace

IL_Float IL_Float::Of(float x, float y, float z, float w) {
  IL_Float v;
  v.bits[0] = FloatBits(x);
  v.bits[1] = FloatBits(y);
  v.bits[2] = FloatBits(z);
  v.bits[3] = FloatBits(w);
  return v;
}

float IL_Float::Lane(int i) const { return BitsFloat(bits[i & 3]); }

void TKyvCompiler::AddConstantDefinitionBits(const uint32_t lanes[4], TPrecision precision, unsigned id) {
  std::vector<uint32_t>& out = currentFunction->literalCode;
  out.push_back(IL_OP_DEF);
  // No modifier follows the register of a definition.
  out.push_back((id & 0xFFFFu) | iltok::ConstType(precision == EbpHigh) << 16);
  for (int i = 0; i < 4; ++i) out.push_back(lanes[i]);
}

void TKyvCompiler::AddConstantDefinition(const IL_Float* values, TPrecision precision, unsigned id,
                                         TBasicType type) {
  uint32_t lanes[4];
  for (int i = 0; i < 4; ++i) {
    const float f = values->Lane(i);
    if (IntegerOperations() && type == EbtUInt) {
      lanes[i] = FloatToUint32(f);
    } else if (IntegerOperations() && (type == EbtInt || type == EbtBool)) {
      lanes[i] = FloatToInt32(f);
    } else {
      lanes[i] = values->bits[i];
    }
  }
  AddConstantDefinitionBits(lanes, precision, id);
}

Symbol* TKyvCompiler::NewLiteralSymbol(TPrecision precision, TBasicType basicType) {
  const TType literal(basicType, EvqConst, 4, false, false, precision);
  const SymbolType type = GetTypeFromTType(&literal);
  KyvFunction& f = *currentFunction;
  const uint32_t id = f.TakeLiteralIds(1);
  CheckRegisterRange(id, 1, 0xFFFF);
  return Own(new Symbol(type, SF_CONSTANT, id, false));
}

Symbol* TKyvCompiler::SymbolFromFloatConstantDefinition(IL_Float* values, TPrecision precision) {
  Symbol* s = NewLiteralSymbol(precision, EbtFloat);
  AddConstantDefinition(values, static_cast<TPrecision>(s->GetType().precision), s->GetILID(), EbtFloat);
  return s;
}

Symbol* TKyvCompiler::SymbolFromBitsDefinition(const uint32_t lanes[4], TPrecision precision, TBasicType basicType) {
  Symbol* s = NewLiteralSymbol(precision, basicType);
  AddConstantDefinitionBits(lanes, static_cast<TPrecision>(s->GetType().precision), s->GetILID());
  return s;
}

Symbol* TKyvCompiler::SymbolFromNumberConstantDefinition(int* values, TPrecision precision, TBasicType basicType) {
  if (IntegerOperations() && IsIntegerKind(basicType)) {
    uint32_t lanes[4];
    for (int i = 0; i < 4; ++i) lanes[i] = static_cast<uint32_t>(values[i]);
    return SymbolFromBitsDefinition(lanes, precision, basicType);
  }
  Symbol* s = NewLiteralSymbol(precision, basicType);
  const IL_Float converted = IL_Float::Of(static_cast<float>(values[0]), static_cast<float>(values[1]),
                                          static_cast<float>(values[2]), static_cast<float>(values[3]));
  AddConstantDefinition(&converted, static_cast<TPrecision>(s->GetType().precision), s->GetILID(), EbtFloat);
  return s;
}

uint32_t TKyvCompiler::ConstantLane(const constUnion& entry, uint32_t readAs, uint32_t memberType) {
  if (IntegerOperations() && IsIntegerKind(memberType)) {
    switch (readAs) {
      case EbtInt: case EbtUInt: return entry.getBits();
      case EbtBool: return entry.getBConst() ? 1u : 0u;
      case EbtFloat:
        return memberType == EbtUInt ? FloatToUint32(entry.getFConst()) : FloatToInt32(entry.getFConst());
      default: return 0;
    }
  }
  switch (readAs) {
    case EbtFloat: return entry.getBits();
    case EbtInt: return FloatBits(static_cast<float>(entry.getIConst()));
    case EbtUInt: return FloatBits(static_cast<float>(entry.getUConst()));
    case EbtBool: return FloatBits(entry.getBConst() ? 1.0f : 0.0f);
    default: return 0;
  }
}

void TKyvCompiler::TraverseConstantNode(TIntermConstantUnion* node) {
  TType& type = *node->getTypePointer();
  TVector<TTypeLine> single;
  TVector<TTypeLine>* members = type.getStruct();
  const bool aggregate = members != nullptr &&
                         (type.getBasicType() == EbtStruct || type.getBasicType() == EbtUniformBuffer);
  if (!aggregate) {
    single.push_back({&type, node->getLine()});
    members = &single;
  }
  SymbolType symbolType = GetTypeFromTType(&type);
  symbolType.flat = type.isFlat() ? 1 : 0;

  KyvFunction& f = *currentFunction;
  const uint32_t count = symbolType.arraySize * symbolType.RegistersPerElement();
  const uint32_t id = f.TakeLiteralIds(count);
  CheckRegisterRange(id, count, 0xFFFF);
  Symbol* s = new (std::nothrow) Symbol(symbolType, SF_CONSTANT, id, type.isArray());
  if (s == nullptr) {
    internalError("Out of memory!");
    return;
  }
  Own(s);
  if (!aggregate) {
    s->SetLayout(static_cast<uint32_t>(type.getLayoutQualifier()));
    s->SetBlockLayout(static_cast<uint32_t>(type.getBlockLayoutQualifier()));
    s->SetMatrixLayout(static_cast<uint32_t>(type.getMatrixLayoutQualifier()));
  }

  int registerOffset = 0;
  int componentIndex = 0;
  // Every element of an array of structures has its own values and
  // registers, one after the other.
  const uint32_t elements = aggregate && type.isArray() ? symbolType.arraySize : 1;
  for (uint32_t e = 0; e < elements; ++e) RecursiveStructConstDef(node, members, registerOffset, componentIndex, s);

  Operand op;
  op.symbol = s;
  op.SetMask();
  Push(op);
}

void TKyvCompiler::RecursiveStructConstDef(TIntermConstantUnion* node, TVector<TTypeLine>* members,
                                           int& registerOffset, int& componentIndex, Symbol* symbol) {
  if (members == nullptr || symbol == nullptr) return;
  const constUnion* entries = node->getUnionArrayPointer();
  const int64_t available = entries != nullptr ? ConstantCellCount(node->getTypeRef()) : 0;
  // Entries past the node's values read as zero; the front end never makes
  // such a node, so it is reported.
  auto entry = [&](int64_t i) -> constUnion {
    if (i >= 0 && i < available) return entries[i];
    if (constantValuesReported == 0) {
      constantValuesReported = 1;
      internalError("constant has too few values");
    }
    return constUnion();
  };
  KyvFunction& f = *currentFunction;
  const uint32_t base = symbol->GetILID();
  auto associate = [&]() {
    symbol->SetITempAssociation(static_cast<int>(base), base, base, symbol->GetType().arraySize);
  };
  auto listArray = [&]() {
    for (Symbol* listed : f.constArrays) {
      if (listed == symbol) return;
    }
    f.constArrays.push_back(symbol);
  };
  // Every register is defined with the register type the constant's own
  // Symbol is read through: a member of another precision (an int member,
  // mediump by default in the fragment stage) defined under its own type
  // would not be the register the reads of the structure name.
  auto define = [&](const uint32_t lanes[4], const SymbolType&, int64_t reg) {
    AddConstantDefinitionBits(lanes, static_cast<TPrecision>(symbol->GetType().precision),
                              base + static_cast<uint32_t>(reg));
  };

  for (TTypeLine& line : *members) {
    TType* mt = line.type;
    if (mt == nullptr) continue;
    const SymbolType t = GetTypeFromTType(mt);
    const int64_t a = t.arraySize;
    if (mt->getBasicType() == EbtStruct) {
      const int64_t elements = mt->isArray() ? a : 1;
      for (int64_t e = 0; e < elements; ++e) {
        RecursiveStructConstDef(node, mt->getStruct(), registerOffset, componentIndex, symbol);
      }
      continue;
    }
    if (mt->isMatrix()) {
      const int64_t columns = mt->getNominalSize();
      const int64_t rows = mt->getColumnSize();
      // An array of matrices is a constant array like an array of vectors:
      // an element read by a run-time index must find its columns defined
      // in a row.
      if (a != 1) associate();
      if (a != 1 && symbol->GetIsArray()) listArray();
      if (a == 1 && !symbol->GetIsArray() && IsMatrixCxR(symbol->GetType().dimension)) {
        f.constMatrices.push_back(symbol);
      }
      for (int64_t e = 0; e < a; ++e) {
        for (int64_t c = 0; c < columns; ++c) {
          uint32_t lanes[4] = {0, 0, 0, 0};
          for (int64_t r = 0; r < rows && r < 4; ++r) {
            lanes[r] = ConstantLane(entry(componentIndex + (e * columns + c) * rows + r), t.basicType, t.basicType);
          }
          define(lanes, t, registerOffset + e * columns + c);
        }
      }
      componentIndex += static_cast<int>(columns * rows * a);
      registerOffset += static_cast<int>(t.RegistersPerElement() * a);
      continue;
    }
    if (mt->isVector()) {
      const int64_t size = mt->getNominalSize();
      if (a != 1) associate();
      for (int64_t k = 0; k < a; ++k) {
        uint32_t lanes[4] = {0, 0, 0, 0};
        for (int64_t i = 0; i < size && i < 4; ++i) {
          lanes[i] = ConstantLane(entry(componentIndex + k * size + i), t.basicType, t.basicType);
        }
        define(lanes, t, registerOffset + k);
      }
      if (a != 1 && symbol->GetIsArray()) listArray();
      componentIndex += static_cast<int>(size * a);
      registerOffset += static_cast<int>(t.RegistersPerElement() * a);
      continue;
    }
    // A scalar, or an array of scalars: one register per element, value in x.
    const int64_t n = mt->isArray() ? mt->getUsedArraySize() : 1;
    if (symbol->GetIsArray()) {
      associate();
      listArray();
    }
    for (int64_t j = 0; j < n; ++j) {
      const constUnion v = entry(componentIndex + j);
      const uint32_t lanes[4] = {ConstantLane(v, v.getType(), t.basicType), 0, 0, 0};
      define(lanes, t, registerOffset + j);
    }
    componentIndex += static_cast<int>(n);
    registerOffset += static_cast<int>(n);
  }
}

Operand TKyvCompiler::GetConstOperand(int index, TPrecision precision) {
  if (index < 0 || index >= 8) {
    internalError("unknown shared literal");
    return Operand();
  }
  const int row = index / 4;
  const int lane = index % 4;
  KyvFunction& f = *currentFunction;
  uint64_t& slot = f.literalRowCache[row];
  if (slot == kNoRow || slot >= ownedSymbols.size()) {
    SymbolType type;
    type.dimension = SD_VEC4;
    type.basicType = EbtFloat;
    type.precision = type.defaultPrecision = static_cast<uint16_t>(precision);
    slot = ownedSymbols.size();
    const uint32_t id = f.TakeLiteralIds(1);
    CheckRegisterRange(id, 1, 0xFFFF);
    Symbol* s = Own(new Symbol(type, SF_CONSTANT, id, false));
    AddConstantDefinitionBits(kSharedLiteralRows[row], precision, s->GetILID());
  }
  Operand op;
  op.symbol = ownedSymbols[slot];
  const Swiz s = static_cast<Swiz>(lane + 1);
  op.swizzle = s | s << 3 | s << 6 | s << 9;
  return op;
}
