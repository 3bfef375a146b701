// Constructors of scalars, vectors, arrays and matrices, the folding of
// adjacent constant arguments, and the small type routines beside them: the
// SymbolType of a typed node and the GL type enumerant of a front-end type.
//
// A constructor builds its value in a new temporary with moves. Vector
// arguments pass through a staging vec4 (or, with integer operations, a
// temporary of the target's own type) so that each argument lands, converted,
// at the target position its components start at.
#include <algorithm>
#include <new>

#include "frontend/pool_alloc.h"
#include "translator/kyv_compiler.h"

namespace {

// Every position reads 0.0 / 1.0.
constexpr uint32_t kAllZero = 0xB6Du;

// The staging register read so that its x lands at position 0-3.
constexpr uint32_t kStagingRead[4] = {0x8D1u, 0x68Cu, 0x463u, 0x31Au};

// Component count of a scalar or vector shape; 0 for every other shape.
int VectorComponents(uint32_t d) {
  switch (d) {
    case SD_SCALAR: return 1;
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: return 2;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: return 3;
    case SD_VEC4: case SD_IVEC4: case SD_UVEC4: return 4;
    default: return 0;
  }
}

// Components a matrix constructor counts for an argument of the shape; 0 for
// an unsupported shape.
int ArgumentComponents(const SymbolType& t) {
  if (t.isMatrix()) return static_cast<int>(t.getNumCols() * t.getNumRows());
  return VectorComponents(t.dimension);
}

// Selector word writing positions [from, to) of a destination.
uint32_t MaskFrom(int from, int to) {
  uint32_t word = 0;
  for (int i = std::max(from, 0); i < std::min(to, 4); ++i) word = WithSelector(word, i, static_cast<Swiz>(i + 1));
  return word;
}

uint32_t WithSelectors(uint32_t word, uint32_t selectors) {
  return (word & ~operand_bits::kSelectors) | (selectors & operand_bits::kSelectors);
}

}  // namespace

SymbolType TKyvCompiler::GetTypeFromNode(TIntermTyped* node) {
  const TType type = node->getType();
  SymbolType t = GetTypeFromTType(&type);
  t.flat = type.isFlat() ? 1 : 0;
  return t;
}

uint32_t GetARBTypeFromTType(const TType* type) {
  const TBasicType basic = type->getBasicType();
  const int size = type->getNominalSize();
  if (IsSampler(basic)) return 0x8B5E;
  if (basic == EbtFloat && type->isMatrix()) {
    static constexpr uint32_t kMatrices[3][3] = {
        {0x8B5A, 0x8B65, 0x8B66},
        {0x8B67, 0x8B5B, 0x8B68},
        {0x8B69, 0x8B6A, 0x8B5C},
    };
    const int columns = size;
    const int rows = type->getColumnSize();
    if (columns < 2 || columns > 4 || rows < 2 || rows > 4) return 0x1404;
    return kMatrices[columns - 2][rows - 2];
  }
  static constexpr uint32_t kVectors[4][4] = {
      {0x1406, 0x8B50, 0x8B51, 0x8B52},  // float
      {0x1404, 0x8B53, 0x8B54, 0x8B55},  // int
      {0x1405, 0x8DC6, 0x8DC7, 0x8DC8},  // uint
      {0x8B56, 0x8B57, 0x8B58, 0x8B59},  // bool
  };
  int row = -1;
  switch (basic) {
    case EbtFloat: row = 0; break;
    case EbtInt: row = 1; break;
    case EbtUInt: row = 2; break;
    case EbtBool: row = 3; break;
    default: return 0x1404;
  }
  if (type->isMatrix() || size < 1 || size > 4) return 0x1404;
  return kVectors[row][size - 1];
}

int TKyvCompiler::DetermineConstructorPrecision(int n) const {
  int p = 1;
  if (n < 1) return p;
  const size_t depth = operandStack.size();
  const size_t count = std::min(static_cast<size_t>(n), depth);
  for (size_t i = depth - count; i < depth; ++i) {
    const Symbol* s = operandStack[i].symbol;
    if (s != nullptr) p = std::max(p, static_cast<int>(s->GetType().precision));
  }
  return p;
}

void TKyvCompiler::FoldConstants(TVector<TIntermNode*>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    TIntermConstantUnion* first = args[i] != nullptr ? args[i]->getAsConstantUnion() : nullptr;
    if (first == nullptr) continue;
    int total = first->getSize();
    if (total >= 4) continue;
    size_t end = i + 1;
    while (end < args.size() && total < 4) {
      TIntermConstantUnion* next = args[end] != nullptr ? args[end]->getAsConstantUnion() : nullptr;
      if (next == nullptr || total + next->getSize() > 4) break;
      total += next->getSize();
      ++end;
    }
    if (end - i < 2) continue;

    void* storage = GetGlobalPoolAllocator().allocate(sizeof(constUnion) * static_cast<size_t>(total));
    if (storage == nullptr) {
      internalError("out of memory folding constant arguments");
      return;
    }
    constUnion* values = static_cast<constUnion*>(storage);
    for (int v = 0; v < total; ++v) new (&values[v]) constUnion();
    int at = 0;
    TPrecision precision = EbpUndefined;
    TBasicType basic = EbtFloat;
    for (size_t k = i; k < end; ++k) {
      TIntermConstantUnion* c = args[k]->getAsConstantUnion();
      const int n = c->getSize();
      for (int v = 0; v < n; ++v) values[at++] = c->getUnionArrayPointer()[v];
      precision = std::max(precision, c->getPrecision());
      basic = c->getBasicType();
    }
    TType type(basic, EvqConst, total);
    type.setPrecision(precision);
    TIntermConstantUnion* merged = new TIntermConstantUnion(values, type);
    merged->setLine(first->getLine());
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(end));
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(i), merged);
  }
}

void TKyvCompiler::SplitMatrixArguments(const TVector<TIntermNode*>& args, size_t depth, int components) {
  // A matrix gives a vector its components column by column: each column
  // it has to give stands in the matrix's place as one vector argument of
  // its row count.
  int before = 0;  // components of the arguments before the one at i
  for (TIntermNode* a : args) {
    TIntermTyped* typed = a != nullptr ? a->getAsTyped() : nullptr;
    if (typed != nullptr) before += ArgumentComponents(GetTypeFromNode(typed));
  }
  for (size_t i = args.size(); i-- > 0;) {
    TIntermTyped* arg = args[i] != nullptr ? args[i]->getAsTyped() : nullptr;
    if (arg == nullptr) continue;
    const SymbolType t = GetTypeFromNode(arg);
    before -= ArgumentComponents(t);
    if (!arg->isMatrix() || arg->isArray()) continue;
    const Operand m = operandStack[depth + i];
    const int rows = static_cast<int>(t.getNumRows());
    if (m.symbol == nullptr || rows < 2) continue;
    const int cols = std::clamp((components - before + rows - 1) / rows, 1, static_cast<int>(t.getNumCols()));
    const auto at = operandStack.begin() + static_cast<std::ptrdiff_t>(depth + i);
    operandStack.insert(at + 1, static_cast<size_t>(cols - 1), Operand());
    for (int j = 0; j < cols; ++j) {
      // (a negated matrix, -m, or one picked at a run-time index, u_m[k],
      // is read as such)
      Operand column = MatrixColumn(m, j);
      if (column.symbol != nullptr && column.symbol != m.symbol) column.symbol->SetITempAssociation(m.symbol);
      column.swizzle = WithSelectors(column.swizzle, MaskFrom(0, rows));
      operandStack[depth + i + static_cast<size_t>(j)] = column;
    }
  }
}

void TKyvCompiler::Construct(SymbolType type, TVector<TIntermNode*>& args) {
  const int c = VectorComponents(type.dimension);
  const size_t depth = StackDepth();

  // Each argument of an array constructor is one element: constants next
  // to each other stay apart (merged they would fill one element).
  if (type.isArray == 0) FoldConstants(args);
  for (TIntermNode* arg : args) {
    TraverseNode(arg);
    if (StackDepth() > depth && operandStack.back().symbol != nullptr) operandStack.back().symbol->SetUsedFlag(1);
  }
  if (StackDepth() - depth == args.size()) SplitMatrixArguments(args, depth, c);

  Operand result;
  result.symbol = GetNewTemp(type);
  result.SetMask();
  Symbol* r = result.symbol;
  if (r->GetIsArray() && r->GetITempILID() == -1) {
    r->SetITempAssociation(static_cast<int>(itempCounter++), r->GetILID(), r->GetILID(), r->GetRegisterUsed());
    currentFunction->temps.push_back(r);
  }

  const int k = static_cast<int>(StackDepth() - depth);
  const int precision = DetermineConstructorPrecision(k);
  Operand staging;
  if (IntegerOperations() && type.basicType != EbtFloat) {
    staging.symbol = GetNewTemp(SymbolType(type));
  } else {
    staging.symbol = GetNewTemp(SD_VEC4, static_cast<TPrecision>(precision));
  }

  if (k < 2) {
    Push(result);
    AddVectorOp(IL_OP_MOV, 2);
  } else {
    StackReverse(static_cast<unsigned long>(k));
    const uint32_t elements = r->GetIsArray() ? type.arraySize : 1;
    for (uint32_t e = 0; e < elements; ++e) {
      Operand element = result;
      if (r->GetIsArray()) {
        element = GetSubElement(r, static_cast<int>(e));
        if (element.symbol != nullptr) element.symbol->SetITempAssociation(r);
      }
      int pos = 0;
      while (pos < c && StackDepth() > depth) {
        // Components the argument supplies; an Operand without selectors
        // (left by an earlier error) still takes one position.
        const int m = std::max(operandStack.back().GetVectorDimension(), 1);
        Push(staging);
        AddVectorOp(IL_OP_MOV, 2);
        Operand h = Pop();
        h.swizzle = WithSelectors(h.swizzle, kStagingRead[pos]);
        Operand target = element;
        target.swizzle = WithSelectors(target.swizzle, MaskFrom(pos, pos + m));
        Push(h);
        Push(target);
        AddVectorOp(IL_OP_MOV, 2);
        Pop();
        pos += m;
      }
      if (c >= 1 && c <= 3) {
        // The components the type does not use hold 0.0.
        Operand zero = staging;
        zero.swizzle = WithSelectors(zero.swizzle, kAllZero);
        Operand target = element;
        target.swizzle = WithSelectors(target.swizzle, MaskFrom(c, 4));
        Push(zero);
        Push(target);
        AddVectorOp(IL_OP_MOV, 2);
        Pop();
      }
    }
    Push(result);
  }

  // Surplus arguments go; the result keeps the mask of its shape.
  Operand value = Pop();
  TrimStack(depth);
  value.SetMask();
  Push(value);
}

Operand TKyvCompiler::PlainScalar(Operand s) {
  if (s.symbol == nullptr || s.componentIndexSymbol == nullptr) return s;
  SymbolType scalar;
  scalar.dimension = SD_SCALAR;
  scalar.basicType = s.symbol->GetType().basicType;
  scalar.precision = scalar.defaultPrecision = s.symbol->GetType().precision;
  Operand plain;
  plain.symbol = GetNewTemp(scalar);
  plain.SetMask();
  Push(s);
  Push(plain);
  AddVectorOp(IL_OP_MOV, 2);
  Pop();
  return plain;
}

void TKyvCompiler::AddArbitraryMovToMatrix(int rows, Operand& matrix, int position, TIntermTyped* argument,
                                           int components) {
  if (rows < 1 || matrix.symbol == nullptr) return;
  // A component picked at run time (v[k]) is chosen from the selectors the
  // operand carries; the moves below shift those to the rows they fill, so
  // it is chosen first.
  if (!operandStack.empty()) Push(PlainScalar(Pop()));
  const SymbolType argumentType = GetTypeFromNode(argument);
  const int width =
      argumentType.isMatrix() ? static_cast<int>(argumentType.getNumCols()) : VectorComponents(argumentType.dimension);
  if (width < 1) return;
  int used = 0;      // components already taken from the current source register
  int register_ = 0;  // source register index
  int remaining = components;
  while (remaining > 0) {
    const int column = position / rows;
    int row = position - column * rows;
    int run = std::min(remaining, rows - row);
    position += run;
    remaining -= run;
    while (run > 0) {
      Operand target = GetSubElement(matrix.symbol, column);
      target.swizzle = WithSelectors(target.swizzle, MaskFrom(row, 4));
      const int n = std::min(width - used, run);
      const Operand value = Pop();
      Operand source = value;
      if (row > 0) {
        for (int p = row; p < 4; ++p) source.swizzle = WithSelector(source.swizzle, p, SelectorAt(value.swizzle, p - row));
      } else if (used > 0) {
        for (int p = 0; p <= 3 - used; ++p) {
          source.swizzle = WithSelector(source.swizzle, p, SelectorAt(value.swizzle, p + used));
        }
      }
      source.swizzle = (source.swizzle & ~operand_bits::kRegisterOffset) |
                       ((static_cast<uint32_t>(register_) & 3u) << operand_bits::kRegisterOffsetShift);
      Push(source);
      Push(target);
      AddVectorOp(IL_OP_MOV, 2);
      Pop();
      Push(value);
      run -= n;
      row += n;
      if (used + n == width) {
        ++register_;
        used = 0;
      } else {
        used += n;
      }
    }
  }
}

void TKyvCompiler::ConstructMatrix(SymbolType type, TVector<TIntermNode*>& args) {
  FoldConstants(args);
  const size_t depth = StackDepth();
  for (TIntermNode* arg : args) TraverseNode(arg);
  const size_t pushed = StackDepth() - depth;
  StackReverse(pushed);
  const size_t afterArguments = StackDepth();
  const int rows = static_cast<int>(type.getNumRows());
  const int cols = static_cast<int>(type.getNumCols());

  Operand result;
  result.symbol = GetNewTemp(type);
  result.SetMask();
  Symbol* r = result.symbol;

  TIntermTyped* first = !args.empty() && args[0] != nullptr ? args[0]->getAsTyped() : nullptr;
  const bool oneScalar = args.size() == 1 && first != nullptr && GetTypeFromNode(first).dimension == SD_SCALAR;
  const bool fromMatrix = first != nullptr && first->isMatrix();

  if (rows < 2 || cols < 2) {
    internalError("Only 1-float, n-vector, and float matrix constructors are supported.");
  } else if (oneScalar && pushed > 0) {
    // The scalar on the diagonal, 0.0 elsewhere: constant selectors, no
    // literal.
    // A component picked at run time (m[i][j], v[j]) is chosen from the
    // selectors the operand carries, so it is chosen before the diagonal
    // selectors below replace them.
    const Operand s = PlainScalar(Pop());
    const Swiz first_ = SelectorAt(s.swizzle, 0);
    for (int j = 0; j < cols; ++j) {
      Operand column = GetSubElement(r, j);
      Operand source = s;
      uint32_t word = kAllZero;
      if (j < rows) word = WithSelector(word, j, first_);
      source.swizzle = WithSelectors(source.swizzle, word);
      appendOpCode(IL_OP_MOV, column, &source, 1);
    }
  } else if (fromMatrix) {
    // The overlapping part of the source, the rest from the identity.
    const uint32_t elements = r->GetIsArray() ? type.arraySize : 1;
    for (uint32_t e = 0; e < elements && StackDepth() > depth; ++e) {
      const Operand m = Pop();
      Symbol* ms = m.symbol;
      const int srcRows = ms != nullptr ? static_cast<int>(ms->GetType().getNumRows()) : 0;
      const int srcCols = ms != nullptr ? static_cast<int>(ms->GetType().getNumCols()) : 0;
      Symbol* target = r;
      if (r->GetIsArray()) target = GetSubElement(r, static_cast<int>(e)).symbol;
      for (int j = 0; j < cols; ++j) {
        Operand column = GetSubElement(target, j);
        Operand source;
        uint32_t word = 0;
        if (j < srcCols) {
          // (a negated matrix, -m, or one picked at a run-time index, u_m[k],
          // is read as such)
          source = MatrixColumn(m, j);
          if (source.symbol != nullptr && source.symbol != ms) source.symbol->SetITempAssociation(ms);
          for (int row = 0; row < 4; ++row) {
            const Swiz s = row < srcRows ? static_cast<Swiz>(row + 1) : (row == j ? 6u : 5u);
            word = WithSelector(word, row, s);
          }
        } else {
          source = column;
          for (int row = 0; row < 4; ++row) word = WithSelector(word, row, row == j ? 6u : 5u);
        }
        source.swizzle = WithSelectors(source.swizzle, word);
        appendOpCode(IL_OP_MOV, column, &source, 1);
        if (j < srcCols && j >= srcRows && j < 4 && (source.swizzle & operand_bits::kNegate) != 0) {
          // A negated source reads the identity's 1.0 in a row it lacks
          // negated too: that row is written again from a plain read.
          Operand one = column;
          uint32_t ones = 0;
          for (int row = 0; row < 4; ++row) ones = WithSelector(ones, row, 6u);
          one.swizzle = WithSelectors(one.swizzle & ~operand_bits::kNegate, ones);
          Operand row = column;
          row.swizzle = WithSelectors(row.swizzle, MaskFrom(j, j + 1));
          appendOpCode(IL_OP_MOV, row, &one, 1);
        }
      }
    }
  } else {
    const int total = rows * cols;
    int pos = 0;
    size_t i = 0;
    while (pos < total) {
      TIntermTyped* arg = i < args.size() && args[i] != nullptr ? args[i]->getAsTyped() : nullptr;
      const int count = arg != nullptr ? ArgumentComponents(GetTypeFromNode(arg)) : 0;
      if (arg == nullptr || count == 0 || total - pos < count || StackDepth() <= depth) {
        internalError("Only 1-float, n-vector, and float matrix constructors are supported.");
        break;
      }
      AddArbitraryMovToMatrix(rows, result, pos, arg, count);
      pos += count;
      Pop();
      ++i;
    }
  }

  TrimStack(afterArguments);
  Push(result);
}
