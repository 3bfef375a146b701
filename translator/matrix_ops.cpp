// The matrix products: row vector times matrix (one dot product per column),
// matrix times column vector (a multiply and a chain of multiply-adds over
// the columns) and matrix times matrix (one of those per right-hand column).
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

using namespace iltok;

namespace {

int Columns(uint32_t d) { return IsMatrixCxR(d) ? static_cast<int>((d - SD_MAT2X2) / 3) + 2 : 1; }

Operand WithRegisterOffset(Operand op, uint32_t k) {
  op.swizzle = (op.swizzle & ~operand_bits::kRegisterOffset) | (k & 3u) << operand_bits::kRegisterOffsetShift;
  return op;
}

Operand AllSelect(Operand op, Swiz s) {
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | s | s << 3 | s << 6 | s << 9;
  return op;
}

}  // namespace

Operand TKyvCompiler::MatrixColumn(const Operand& m, int c) {
  // A matrix picked at a run-time index (u_m[k]) is read at the index,
  // column c at register offset c from it.
  Operand column =
      m.indexRegister >= 1 ? WithRegisterOffset(m, static_cast<uint32_t>(c)) : GetSubElement(m.symbol, c);
  // A negated matrix (-m) reads every column negated.
  column.swizzle ^= (column.swizzle ^ m.swizzle) & operand_bits::kNegate;
  return column;
}

void TKyvCompiler::AddMatrixOp() {
  const Operand d = Pop();
  const Operand m = Pop();
  const Operand v = Pop();
  ILOpCode op = static_cast<ILOpCode>(IL_OP_NOP);
  int n = 3;
  switch (v.GetVectorDimension()) {
    case 4: op = IL_OP_DP4; break;
    case 3: op = IL_OP_DP3; break;
    case 2: op = IL_OP_DP2ADD; n = 4; break;
    default: break;
  }
  if (m.symbol != nullptr && IsMatrixCxR(m.symbol->GetType().dimension)) {
    constexpr uint32_t kComponentMask[4] = {1, 16, 192, 2048};
    const int columns = Columns(m.symbol->GetType().dimension);
    for (int c = 0; c < columns; ++c) {
      Operand dc = d;
      dc.swizzle = (dc.swizzle & ~operand_bits::kSelectors) | kComponentMask[c];
      Operand column = MatrixColumn(m, c);
      if (op == IL_OP_DP2ADD) Push(AllSelect(v, 5));
      Push(v);
      Push(column);
      Push(dc);
      AddVectorOp(op, n);
      Pop();
    }
  }
  Push(d);
}

void TKyvCompiler::AddReverseMatrixOp() {
  const Operand d = Pop();
  const Operand m = Pop();
  const Operand v = Pop();
  const int columns = m.symbol != nullptr ? Columns(m.symbol->GetType().dimension) : 1;
  // Summed from the last column to the first.
  const int last = columns - 1;
  Push(WithRegisterOffset(m, static_cast<uint32_t>(last)));
  Push(AllSelect(v, SelectorAt(v.swizzle, last)));
  Push(d);
  AddVectorOp(IL_OP_MUL, 3);
  for (int k = last - 1; k >= 0; --k) {
    const Operand sum = Pop();
    Push(sum);
    Push(WithRegisterOffset(m, static_cast<uint32_t>(k)));
    Push(AllSelect(v, SelectorAt(v.swizzle, k)));
    Push(d);
    AddVectorOp(IL_OP_MAD, 4);
  }
}

void TKyvCompiler::AddMatrixTimesMatrixOp() {
  if (operandStack.empty() || operandStack.back().symbol == nullptr) return;
  const Operand d = Pop();
  const Operand l = Pop();
  const Operand r = Pop();
  // Every instruction written into D covers one column register while D
  // reads as its column vector.
  const SymbolType saved = d.symbol->GetType();
  SymbolType column = saved;
  switch (IsMatrixCxR(saved.dimension) ? (saved.dimension - SD_MAT2X2) % 3 : 3) {
    case 0: column.dimension = SD_VEC2; break;
    case 1: column.dimension = SD_VEC3; break;
    case 2: column.dimension = SD_VEC4; break;
    default: break;
  }
  d.symbol->SetType(column);
  const int columns = r.symbol != nullptr ? Columns(r.symbol->GetType().dimension) : 2;
  for (int j = 0; j < (columns < 2 ? 2 : columns); ++j) {
    Push(WithRegisterOffset(r, static_cast<uint32_t>(j)));
    Push(l);
    Operand dj = WithRegisterOffset(d, static_cast<uint32_t>(j));
    Push(dj);
    AddReverseMatrixOp();
    Pop();
  }
  d.symbol->SetType(saved);
  Push(WithRegisterOffset(d, 0));
}
