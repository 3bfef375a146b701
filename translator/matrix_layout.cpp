// The copy of a row-major matrix of a uniform block (one register per row)
// into a column-major temporary (one register per column), one scalar move
// per element. A source reached through a run-time index reads each row
// through an index temporary of its own (the index plus the row), since the
// index register carries the whole displacement of a relative operand.
#include "translator/kyv_compiler.h"

void TKyvCompiler::ChangeMatrixLayout(int k) {
  Operand d = Pop();
  const Operand s = Pop();
  if (s.symbol == nullptr) {
    internalError("Invalid source symbol");
    return;
  }
  if (d.symbol == nullptr) {
    internalError("Invalid dest symbol");
    return;
  }
  const SymbolType savedSource = s.symbol->GetType();
  const SymbolType savedDestination = d.symbol->GetType();
  const int32_t base = s.symbol->GetUboOffset();

  SymbolType destination = savedDestination;
  if (destination.arraySize > 1) destination.arraySize = 1;
  SymbolType source = savedSource;
  const uint32_t columns = savedSource.getNumCols();
  const uint32_t rows = savedSource.getNumRows();
  if (savedSource.isMatrix()) {
    // Both become one column vector (as many components as rows).
    source.dimension = destination.dimension = rows - 1;
  }
  // Row r of matrix k through a run-time index: index + rows * k + r.
  std::vector<uint32_t> rowIndex;
  if (s.indexRegister >= 1 && savedSource.isMatrix()) {
    Symbol* x = FindIndexTemp(s);
    if (x == nullptr) {
      internalError("no index temporary for a row-major matrix");
      return;
    }
    SymbolType scalar;
    scalar.basicType = x->GetBasicType();
    scalar.precision = x->GetType().precision;
    scalar.defaultPrecision = x->GetType().defaultPrecision;
    for (uint32_t r = 0; r < rows; ++r) {
      Symbol* row = AddToIndex(x, static_cast<int32_t>(rows) * k + static_cast<int32_t>(r), GetNewTemp(scalar));
      rowIndex.push_back(row->GetILID());
    }
  }
  s.symbol->SetType(source);
  d.symbol->SetType(destination);

  constexpr uint32_t kModifiers = operand_bits::kInvert | operand_bits::kNegate;
  for (uint32_t c = 0; c < columns; ++c) {
    for (uint32_t r = 0; r < rows; ++r) {
      // Component c of row register r of matrix k.
      Operand from = s;
      const Swiz sel = c + 1;
      from.swizzle = (s.swizzle & kModifiers) | sel | sel << 3 | sel << 6 | sel << 9;
      s.symbol->SetUboOffset(base + static_cast<int32_t>(rows) * k + static_cast<int32_t>(r));
      if (!rowIndex.empty()) {
        from.indexRegister = rowIndex[r];
        from.indexSymbol = nullptr;
      }
      // Into component r of column register c.
      Operand to = d;
      to.swizzle = (d.swizzle & kModifiers) | c << operand_bits::kRegisterOffsetShift |
                   static_cast<uint32_t>(r + 1) << (3 * r);
      Push(from);
      Push(to);
      AddVectorOp(IL_OP_MOV, 2);
      Pop();
    }
  }
  s.symbol->SetType(savedSource);
  d.symbol->SetType(savedDestination);
  s.symbol->SetUboOffset(base);
  d.swizzle = (d.swizzle & ~(operand_bits::kSelectors | operand_bits::kRegisterOffset)) | operand_bits::kIdentity;
  Push(d);
}
