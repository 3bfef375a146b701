// Indexing and swizzles. A constant index or a swizzle only rewrites the
// Operand on top of the stack; a run-time index computes the element's
// register index into an index temporary (scaled by the element's register
// count, plus a base offset, accumulated over nested indexes) and leaves
// element 0 addressed through it. Arrays of varyings and temporaries indexed
// at run time move into indexable temporaries; uniforms are addressed in
// place.
#include <cmath>
#include <cstdint>

#include "translator/kyv_compiler.h"

namespace {

constexpr uint32_t kNoRegisterBit = 0x8000u;
constexpr uint32_t kReadX = 1u | 1u << 3 | 1u << 6 | 1u << 9;
constexpr uint32_t kAllZero = 5u | 5u << 3 | 5u << 6 | 5u << 9;

bool IsMatrixOrArray(const Symbol* s) { return s->GetIsArray() || IsMatrixCxR(s->GetType().dimension); }

}  // namespace

// Records elements [first, end) as used on the output varying that the left
// side of an index or an assignment names: the function writes its shadow,
// and the link declares the varying's used elements. The varying is the one
// of that name among those the function referenced (without a name, the
// last one referenced).
void MarkOutputVaryingElements(std::vector<Symbol*>& varyings, TIntermTyped* left, int first, int end) {
  if (left == nullptr || left->getQualifier() != EvqVaryingOut || varyings.empty()) return;
  Symbol* varying = varyings.back();
  if (TIntermSymbol* named = left->getAsSymbolNode()) {
    varying = nullptr;
    for (Symbol* v : varyings) {
      if (v->GetName() == named->getSymbol().c_str()) varying = v;
    }
  }
  if (varying == nullptr) return;
  for (int e = first; e < end; ++e) varying->AddArrayElementUsed(e);
}

int ConstantIndexValue(TIntermTyped* node) {
  TIntermConstantUnion* c = node->getAsConstantUnion();
  if (c == nullptr || c->getUnionArrayPointer() == nullptr) return 0;
  const constUnion& v = c->getUnionArrayPointer()[0];
  switch (node->getBasicType()) {
    case EbtFloat: {
      const float f = v.getFConst();
      // Truncation toward zero, kept inside the int range.
      if (std::isnan(f)) return 0;
      if (!(f > -2147483648.0f)) return INT32_MIN;
      if (!(f < 2147483648.0f)) return INT32_MAX;
      return static_cast<int>(f);
    }
    case EbtInt: return v.getIConst();
    case EbtUInt: return static_cast<int>(v.getUConst());
    case EbtBool: return v.getBConst() ? 1 : 0;
    default: return 0;
  }
}

Operand& ApplySwizzle(Operand& operand, int count, int* selection) {
  Swiz fields[5];
  for (int i = 0; i < 4; ++i) fields[i] = SelectorAt(operand.swizzle, i);
  fields[4] = 0;
  uint32_t word = operand.swizzle;
  for (int i = 0; i < count; ++i) {
    if (selection[i] < 0 || selection[i] > 4) selection[i] = 4;
    if (i < 4) word = WithSelector(word, i, fields[selection[i]]);
  }
  for (int i = count < 0 ? 0 : count; i < 4; ++i) word = WithSelector(word, i, 0);
  operand.swizzle = word;
  return operand;
}

bool CheckSamplerIndirectIndexing(TIntermNode* node) {
  TIntermBinary* b = node != nullptr ? node->getAsBinaryNode() : nullptr;
  while (b != nullptr && (b->getOp() == EOpIndexDirect || b->getOp() == EOpIndexDirectStruct)) {
    TIntermTyped* left = b->getLeft();
    b = left != nullptr ? left->getAsBinaryNode() : nullptr;
  }
  return b != nullptr && b->getOp() == EOpIndexIndirect;
}

void TKyvCompiler::TraverseVectorSwizzle(TIntermBinary* node) {
  TraverseNode(node->getLeft());
  TIntermTyped* right = node->getRight();
  TIntermAggregate* fields = right != nullptr ? right->getAsAggregate() : nullptr;
  if (fields == nullptr) return;
  int selection[4] = {0, 0, 0, 0};
  int count = 0;
  for (TIntermNode* n : fields->getSequence()) {
    TIntermTyped* t = n != nullptr ? n->getAsTyped() : nullptr;
    if (t == nullptr) return;
    // A selection has four places; further selectors would select nothing.
    if (count < 4) selection[count++] = ConstantIndexValue(t);
  }
  if (operandStack.empty()) return;
  ApplySwizzle(operandStack.back(), count, selection);
}

Symbol* TKyvCompiler::FindIndexTemp(const Operand& op) {
  if (op.indexSymbol != nullptr && op.indexSymbol->GetILID() == op.indexRegister &&
      op.indexSymbol->GetITempILID() == -1) {
    return op.indexSymbol;
  }
  for (auto it = ownedSymbols.rbegin(); it != ownedSymbols.rend(); ++it) {
    Symbol* s = *it;
    // Local variables and the compiler's own temporaries.
    const SymbolFreq freq = s->GetFreq();
    if ((freq == SF_TEMP || freq == SF_IMMEDIATE) && s->GetILID() == op.indexRegister && s->GetITempILID() == -1) {
      return s;
    }
  }
  return nullptr;
}

void TKyvCompiler::TraverseIndexDirect(TIntermBinary* node) {
  TIntermTyped* leftNode = node->getLeft();
  TraverseNode(leftNode);
  TIntermTyped* right = node->getRight();
  if (right == nullptr || leftNode == nullptr || operandStack.empty()) return;
  int k = ConstantIndexValue(right);

  TIntermSymbol* leftSymbol = leftNode->getAsSymbolNode();
  if (leftNode->getQualifier() == EvqUniform && leftSymbol != nullptr) {
    bool intBool = false;
    for (Symbol* u : currentFunction->uniforms) {
      if (u->GetName() != leftSymbol->getSymbol().c_str()) continue;
      u->AddArrayElementUsed(k);
      intBool = intBool || u->GetIntBool();
    }
    if (intBool) {
      SymbolType t = GetTypeFromTType(&leftNode->getTypeRef());
      t.arraySize = static_cast<uint32_t>(k) + 1;
      Operand converted;
      AddIntToBoolConversionLogic(t, converted);
    }
  }

  Operand l = operandStack.back();
  if (l.symbol == nullptr) return;
  l.symbol->AddArrayElementUsed(k);
  MarkOutputVaryingElements(currentFunction->varyings, leftNode, k, k + 1);
  if (!IsMatrixOrArray(l.symbol)) {
    ApplySwizzle(operandStack.back(), 1, &k);
    return;
  }

  Symbol* source = l.symbol;
  const bool inITemp = source->GetITempILID() != -1;
  Operand e;
  if (l.indexRegister < 1) {
    e = GetSubElement(source, k);
    if (e.symbol == nullptr) return;
    if (inITemp) {
      const uint32_t d = source->GetType().dimension;
      if (source->GetIsArray() && d != SD_STRUCT && !IsMatrixCxR(d)) {
        e.symbol->SetITempAssociation(source);
        currentFunction->temps.push_back(e.symbol);
      } else {
        e.symbol->SetITempAssociation(source->GetITempILID(), static_cast<unsigned>(source->GetStructStartReg()),
                                      static_cast<unsigned>(source->GetStructStartReg()),
                                      source->GetType().RegistersPerElement());
      }
    }
    e.symbol->AddArrayElementUsed(k);
  } else {
    // m[i][2]: the constant offset joins the run-time index.
    e = GetSubElement(source, 0);
    if (e.symbol == nullptr) return;
    if (inITemp) {
      e.symbol->SetITempAssociation(source);
      currentFunction->temps.push_back(e.symbol);
    }
    e.symbol->AddArrayElementUsed(k);
    Symbol* x = FindIndexTemp(l);
    if (x == nullptr) {
      internalError("no index temporary for a constant index");
      return;
    }
    double c = static_cast<double>(k) * e.symbol->GetType().RegistersPerElement();
    // Within a structure the index counts from the structure's base: a
    // uniform's base register or the start of the indexable temp. A
    // constant is read in place, its index counting from the element's own
    // registers, so nothing is added for it (it has no temp to start from).
    const bool inPlace = source->GetFreq() != SF_UNIFORM && source->GetITempILID() == -1;
    if (l.baseRegister != -1 && !inPlace) {
      const uint32_t b = source->GetFreq() == SF_UNIFORM ? static_cast<uint32_t>(l.baseRegister)
                                                         : e.symbol->GetITempStartReg();
      c += static_cast<double>(e.symbol->GetILID() - b);
    }
    IL_Float lanes = IL_Float::Of(static_cast<float>(c), 0.0f, 0.0f, 0.0f);
    Operand literal;
    literal.symbol = SymbolFromFloatConstantDefinition(&lanes, DefaultPrecision());
    Operand xo;
    xo.symbol = x;
    xo.SetMask();
    Push(xo);
    Push(literal);
    Push(xo);
    AddVectorOp(IL_OP_ADD, 3);
    Pop();
    e.indexRegister = x->GetILID();
    e.indexSymbol = x;
  }
  e.SetMask();
  // A column of a negated matrix ((-m)[1]) is read negated.
  e.swizzle ^= (e.swizzle ^ l.swizzle) & operand_bits::kNegate;
  Pop();
  Push(e);
}

void TKyvCompiler::TraverseIndexIndirect(TIntermBinary* node) {
  TIntermTyped* leftNode = node->getLeft();
  // A matrix picked from a local or varying array at a constant index and
  // then indexed at run time (l[1][j]): the constant index is addressed as
  // a run-time one, so both indices count from the array's own registers
  // (the element alone would count from register 0 of the array).
  TIntermBinary* inner = leftNode != nullptr ? leftNode->getAsBinaryNode() : nullptr;
  TIntermTyped* array = inner != nullptr ? inner->getLeft() : nullptr;
  if (inner != nullptr && inner->getOp() == EOpIndexDirect && array != nullptr && array->isArray() &&
      array->isMatrix() && array->getQualifier() != EvqUniform) {
    TraverseIndexIndirect(inner);
  } else {
    TraverseNode(leftNode);
  }
  Operand l = Pop();
  if (l.symbol == nullptr || leftNode == nullptr) {
    TraverseNode(node->getRight());
    Pop();
    Push(l);
    return;
  }
  const bool integer = IntegerOperations();
  auto scalarTemp = [&](TPrecision precision) {
    SymbolType t;
    t.precision = t.defaultPrecision = static_cast<uint16_t>(precision);
    t.basicType = integer ? EbtInt : EbtFloat;
    Operand o;
    o.symbol = GetNewTemp(t);
    o.SetMask();
    return o;
  };
  // Emits op dst <- a, b (b omitted for n == 2) and drops the destination.
  auto emit = [&](ILOpCode op, const Operand& dst, const Operand& a, const Operand* b) {
    if (b != nullptr) Push(*b);
    Push(a);
    Push(dst);
    AddVectorOp(op, b != nullptr ? 3 : 2);
    Pop();
  };

  Operand t;
  if (l.indexRegister < 1) {
    t = scalarTemp(leftNode->getPrecision());
    Operand zero = t;
    zero.swizzle = kAllZero;
    emit(IL_OP_MOV, t, zero, nullptr);
  } else {
    t.symbol = l.indexSymbol != nullptr ? l.indexSymbol : FindIndexTemp(l);
    if (t.symbol == nullptr) {
      internalError("no index temporary for a run-time index");
      TraverseNode(node->getRight());
      Pop();
      Push(l);
      return;
    }
    t.SetMask();
  }

  // A matrix or array held in plain registers that no indexable temporary
  // backs (an attribute, which the target addresses relatively only through
  // the loop counter, or the value of an expression, whose registers are
  // written already) is read at a run-time index from a copy in an
  // indexable temporary of its own.
  if (l.indexRegister < 1 && l.symbol->GetITempILID() == -1 && IsMatrixOrArray(l.symbol) &&
      l.symbol->GetType().dimension != SD_STRUCT &&
      (l.symbol->GetFreq() == SF_ATTRIBUTE ||
       ((l.symbol->GetFreq() == SF_IMMEDIATE || l.symbol->GetFreq() == SF_TEMP) && l.symbol->GetName().empty()))) {
    Operand copy;
    copy.symbol = GetNewTemp(l.symbol->GetType());
    copy.symbol->SetITempAssociation(static_cast<int>(itempCounter++), copy.symbol->GetILID(),
                                     copy.symbol->GetRegisterUsed());
    currentFunction->temps.push_back(copy.symbol);
    copy.SetMask();
    emit(IL_OP_MOV, copy, l, nullptr);
    l.symbol = copy.symbol;
    // The copy holds the values as read, negated already.
    l.swizzle &= ~operand_bits::kNegate;
  }

  Symbol* source = l.symbol;
  const SymbolType& type = source->GetType();
  if (type.basicType == EbtStruct && l.baseRegister == -1) l.baseRegister = static_cast<int32_t>(source->GetILID());
  l.indexSymbol = t.symbol;

  if (IsSamplerDimension(type.dimension)) {
    // The sampler call reads the index expression from the operand.
    TraverseNode(node->getRight());
    const Operand r = Pop();
    l.indexSymbol = r.symbol;
    Push(l);
    return;
  }
  if (!IsMatrixOrArray(source)) {
    // A vector component chosen at run time.
    TraverseNode(node->getRight());
    Operand r = Pop();
    if (r.symbol != nullptr && (r.componentIndexSymbol != nullptr || r.indexRegister >= 1)) {
      // The index is itself a component chosen at run time (v[i[k]]) or an
      // element read through a relative address (v[a[k]]): the component
      // selection keeps a plain register and its selector only, so the
      // index is read into a scalar of its own first.
      SymbolType scalar;
      scalar.dimension = SD_SCALAR;
      scalar.basicType = r.symbol->GetType().basicType;
      scalar.precision = scalar.defaultPrecision = r.symbol->GetType().precision;
      Operand plain;
      plain.symbol = GetNewTemp(scalar);
      plain.SetMask();
      emit(IL_OP_MOV, plain, r, nullptr);
      r = plain;
    }
    l.componentIndexRegister = r.indexRegister;
    l.componentIndexSwizzle = r.swizzle;
    l.componentIndexSymbol = r.symbol;
    Push(l);
    return;
  }

  // A row-major block matrix is copied only once its index is known.
  const bool rowMajorInBlock = source->GetFreq() == SF_UNIFORM_BUFFER && IsMatrixCxR(type.dimension) &&
                               source->GetIsArray() && source->GetMatrixLayout() == EmlRowMajor;
  Operand e = GetSubElement(source, 0, !rowMajorInBlock);
  if (e.symbol == nullptr) {
    TraverseNode(node->getRight());
    Pop();
    Push(l);
    return;
  }
  // The element reads the components of its own shape (b[k] of a float
  // array in a block is one component of its register, not four).
  e.SetMask();
  e.indexSymbol = t.symbol;
  if (type.dimension == SD_STRUCT) e.baseRegister = l.baseRegister;
  TraverseNode(node->getRight());
  const uint32_t arraySize = type.arraySize;
  if (source->GetIsArray()) {
    for (uint32_t i = 0; i < arraySize; ++i) source->AddArrayElementUsed(static_cast<int>(i));
    MarkOutputVaryingElements(currentFunction->varyings, leftNode, 0, static_cast<int>(arraySize));
  }

  // Registers per element and the offset of element 0 from the registers
  // the index counts from.
  uint32_t stride = 1;
  if (source->GetIsArray()) {
    stride = IsMatrixCxR(type.dimension) || source->GetFreq() != SF_UNIFORM ? type.RegistersPerElement()
                                                                             : type.PackedRegistersPerElement();
  }
  int64_t offset = 0;
  if (source->GetFreq() == SF_UNIFORM_BUFFER) {
    // An array of blocks has no offset of its own (unset): its elements
    // count from the first block's first register.
    offset = source->GetUboOffset() == -1 ? 0 : source->GetUboOffset();
  } else if (source->GetFreq() == SF_UNIFORM) {
    offset = static_cast<int64_t>(source->GetILID()) - l.baseRegister;
  } else {
    offset = static_cast<int64_t>(source->GetILID()) - source->GetITempStartReg();
  }

  const Operand t2 = scalarTemp(leftNode->getPrecision());
  auto literal = [&](int64_t value) {
    Operand o;
    if (integer) {
      int lanes[4] = {static_cast<int>(value), 0, 0, 0};
      o.symbol = SymbolFromNumberConstantDefinition(lanes, DefaultPrecision(), EbtInt);
    } else {
      IL_Float lanes = IL_Float::Of(static_cast<float>(value), 0.0f, 0.0f, 0.0f);
      o.symbol = SymbolFromFloatConstantDefinition(&lanes, DefaultPrecision());
    }
    o.swizzle = kReadX;
    return o;
  };
  const Operand ks = literal(stride);
  const Operand ko = literal(offset);
  const ILOpCode add = integer ? IL_OP_I_ADD : IL_OP_ADD;

  const Operand r = Pop();
  if (stride < 2) {
    emit(IL_OP_MOV, t2, r, nullptr);
  } else {
    emit(IL_OP_MOV, t2, ks, nullptr);
    emit(integer ? IL_OP_U_MUL : IL_OP_MUL, t2, r, &t2);
  }
  if (source->GetFreq() == SF_UNIFORM_BUFFER) {
    emit(add, t2, ko, &t2);
  } else if (offset >= 1 && l.baseRegister != -1) {
    emit(add, t2, ko, &t2);
    const uint32_t id = (source->GetILID() & kNoRegisterBit) != 0 ? static_cast<uint32_t>(l.baseRegister)
                                                                   : source->GetITempStartReg();
    source->SetILID(id);
    e.symbol->SetILID(id);
  }
  // Nested indexes accumulate in T.
  emit(add, t, t, &t2);
  e.indexRegister = t.symbol->GetILID();

  const SymbolFreq freq = source->GetFreq();
  if (freq == SF_VARYING || freq == SF_TEMP || freq == SF_IMMEDIATE) {
    if (source->GetITempILID() == -1) {
      source->SetITempAssociation(static_cast<int>(itempCounter), source->GetILID(), source->GetILID(),
                                  arraySize * type.RegistersPerElement());
      itempCounter += 1;
      currentFunction->temps.push_back(source);
    }
    e.symbol->SetITempAssociation(source);
  }
  // An element or column of a negated matrix ((-m)[j]) is read negated.
  e.swizzle ^= (e.swizzle ^ l.swizzle) & operand_bits::kNegate;
  Push(e);
  if (rowMajorInBlock) RowMajorFixUp(e.symbol, EmlRowMajor);
}
