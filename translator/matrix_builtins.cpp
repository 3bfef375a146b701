// transpose, determinant and inverse as straight-line IL on single registers:
// no loop, no branch and no literal (0.0 comes from the zero selector). While
// a routine emits, each matrix it addresses is viewed as a one-register
// vector, so that the emission core writes one instruction per call; the
// saved types are written back before the result is pushed.
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

using opseq::Dst;
using opseq::Emit;
using opseq::Src;
using opseq::Whole;

namespace {

// By matrix dimension minus SD_MAT2X2: columns, rows and the vector view of
// one column of the transposed shape.
constexpr int kColumns[9] = {2, 2, 2, 3, 3, 3, 4, 4, 4};
constexpr int kRows[9] = {2, 3, 4, 2, 3, 4, 2, 3, 4};
constexpr uint32_t kViewDimension[9] = {SD_VEC2, SD_VEC2, SD_VEC2, SD_VEC3, SD_VEC3,
                                        SD_VEC3, SD_VEC4, SD_VEC4, SD_VEC4};

// Gives the Symbol another dimension, keeping every other part of its type.
void View(Symbol* s, uint32_t dimension) {
  SymbolType t = s->GetType();
  t.dimension = dimension;
  s->SetType(t);
}

// A Symbol given a one-register view while a routine emits, with the type
// to write back afterwards.
struct Viewed {
  Symbol* symbol;
  SymbolType saved;
};
Viewed ViewAs(Symbol* s, uint32_t dimension) {
  Viewed v{s, s->GetType()};
  View(s, dimension);
  return v;
}
void Restore(const Viewed& v) { v.symbol->SetType(v.saved); }

// The start of every determinant and inverse: the result temporary of the
// node's type, allocated before the argument is translated (so it is
// numbered first), and the argument's Operand. False when the argument left
// no Symbol; the result alone is pushed then.
bool StartMatrixCall(TKyvCompiler& c, TIntermUnary* node, Operand& r, Operand& m) {
  r = Whole(c.GetNewTemp(c.GetTypeFromNode(node)));
  c.TraverseNode(node->getOperand());
  m = c.Pop();
  if (m.symbol == nullptr) {
    c.Push(r);
    return false;
  }
  // An argument on the other side of highp than the result is converted
  // whole first: the routines read it through a one-register view, and a
  // source converted through that view would keep only the view's
  // components of its first column.
  const bool highArgument = m.symbol->GetType().precision == EbpHigh;
  const bool highResult = r.symbol->GetType().precision == EbpHigh;
  if (highArgument != highResult) {
    SymbolType copy = m.symbol->GetType();
    copy.precision = copy.defaultPrecision = r.symbol->GetType().precision;
    copy.arraySize = 1;
    copy.isArray = 0;
    Operand converted = Whole(c.GetNewTemp(copy));
    converted.SetMask();
    c.Push(m);
    c.Push(converted);
    c.AddVectorOp(IL_OP_MOV, 2);
    m = c.Pop();
  }
  return true;
}

// The determinant is component x of its temporary; the other components
// hold by-products, so the value goes on with the scalar's own selection
// (a constructor or a vector operation reads x alone, replicated).
void PushDeterminant(TKyvCompiler& c, Operand r) {
  r.SetMask();
  c.Push(r);
}

// The word with only the selectors and the register offset replaced.
Operand Identity(Operand op) { return op.SetModifier(0, 1, 2, 3, 4); }

// A scalar destination: the identity word with its first field naming
// component c (0-3).
Operand ScalarDst(Operand op, int c) {
  const Swiz s = static_cast<Swiz>(c + 1);
  return op.SetModifier(0, s, 2, 3, 4);
}
// Component c of register k, replicated.
Operand Rep(Operand op, unsigned k, int c) {
  const Swiz s = static_cast<Swiz>(c + 1);
  return op.SetModifier(k, s, s, s, s);
}

}  // namespace

void TKyvCompiler::Transpose() {
  Operand d = Pop();
  const Operand s = Pop();
  if (d.symbol == nullptr || s.symbol == nullptr) {
    Push(Identity(d));
    return;
  }
  const SymbolType savedSource = s.symbol->GetType();
  const SymbolType savedDestination = d.symbol->GetType();
  const uint32_t dimension = savedSource.dimension;
  int columns = 0;
  int rows = 0;
  if (dimension >= SD_MAT2X2 && dimension <= SD_MAT4X4) {
    const uint32_t i = dimension - SD_MAT2X2;
    columns = kColumns[i];
    rows = kRows[i];
    View(s.symbol, kViewDimension[i]);
    View(d.symbol, kViewDimension[i]);
  }
  // Row r of the source becomes column register r of the destination, one
  // component per source column.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Operand dst = d;
      dst.SetModifier(static_cast<unsigned>(r), c == 0 ? 1 : 0, c == 1 ? 2 : 0, c == 2 ? 3 : 0, c == 3 ? 4 : 0);
      Emit(*this, IL_OP_MOV, {Rep(s, static_cast<unsigned>(c), r)}, dst);
    }
  }
  s.symbol->SetType(savedSource);
  d.symbol->SetType(savedDestination);
  Push(Identity(d));
}

void TKyvCompiler::TraverseDeterminant(TIntermUnary* node) {
  switch (node->getOperand()->getNominalSize()) {
    case 2: Determinant2x2(node); break;
    case 3: Determinant3x3(node); break;
    case 4: Determinant4x4(node); break;
    default: break;
  }
}

void TKyvCompiler::TraverseInverse(TIntermUnary* node) {
  switch (node->getOperand()->getNominalSize()) {
    case 2: Inverse2x2(node); break;
    case 3: Inverse3x3(node); break;
    case 4: Inverse4x4(node); break;
    default: break;
  }
}

// The frame of the three determinants: the float result is allocated before
// the argument is translated, the argument is viewed as a vec3 while the
// body writes into the working temporaries, and the result is pushed.
// Answers false when the argument left no Symbol (nothing is emitted then).
bool TKyvCompiler::DeterminantFrame(TIntermUnary* node, int temps, Operand* t, Operand& r, Operand& m,
                                    SymbolType& saved) {
  if (!StartMatrixCall(*this, node, r, m)) return false;
  saved = m.symbol->GetType();
  View(m.symbol, SD_VEC3);
  for (int i = 0; i < temps; ++i) t[i] = Whole(GetNewTemp(GetTypeFromNode(node)));
  return true;
}

void TKyvCompiler::Determinant2x2(TIntermUnary* node) {
  Operand t[2], r, m;
  SymbolType saved;
  if (!DeterminantFrame(node, 2, t, r, m, saved)) return;
  Emit(*this, IL_OP_MUL, {Src(m, 0), Src(m, 1, "yxzw")}, t[0]);
  Emit(*this, IL_OP_SUB, {t[0], Src(t[0], 0, "yyzw")}, t[1]);
  Emit(*this, IL_OP_MOV, {t[1]}, r);
  m.symbol->SetType(saved);
  PushDeterminant(*this, r);
}

void TKyvCompiler::Determinant3x3(TIntermUnary* node) {
  Operand t[5], r, m;
  SymbolType saved;
  if (!DeterminantFrame(node, 5, t, r, m, saved)) return;
  // Cofactors of column 0, then their dot product with column 0.
  Emit(*this, IL_OP_MUL, {Src(m, 1, "yxxw"), Src(m, 2, "zzyw")}, t[0]);
  Emit(*this, IL_OP_MUL, {Src(m, 1, "zzyw"), Src(m, 2, "yxxw")}, t[1]);
  Emit(*this, IL_OP_SUB, {t[0], t[1]}, t[2]);
  Emit(*this, IL_OP_MUL, {Src(m, 0), t[2]}, t[3]);
  Emit(*this, IL_OP_SUB, {t[3], Src(t[3], 0, "yyzw")}, t[4]);
  Emit(*this, IL_OP_ADD, {t[4], Src(t[3], 0, "zyzw")}, t[4]);
  Emit(*this, IL_OP_MOV, {t[4]}, r);
  m.symbol->SetType(saved);
  PushDeterminant(*this, r);
}

void TKyvCompiler::Determinant4x4(TIntermUnary* node) {
  Operand t[10], r, m;
  SymbolType saved;
  if (!DeterminantFrame(node, 10, t, r, m, saved)) return;
  // Laplace expansion of the 2x2 minors of columns 0-1 against those of
  // columns 2-3.
  Emit(*this, IL_OP_MUL, {Src(m, 0, "xzxy"), Src(m, 1, "yxwz")}, t[0]);
  Emit(*this, IL_OP_MUL, {Src(m, 0, "yxwz"), Src(m, 1, "xzxy")}, t[1]);
  Emit(*this, IL_OP_MUL, {Src(m, 2, "zyyx"), Src(m, 3, "wwzw")}, t[2]);
  Emit(*this, IL_OP_MUL, {Src(m, 2, "wwzw"), Src(m, 3, "zyyx")}, t[3]);
  Emit(*this, IL_OP_MUL, {Src(m, 0, "wzzw"), Src(m, 1, "ywzw")}, t[4]);
  Emit(*this, IL_OP_MUL, {Src(m, 2, "xxxx"), Src(m, 3, "zzzy")}, Dst(t[4], 0, "__zw"));
  Emit(*this, IL_OP_MUL, {Src(m, 0, "ywzw"), Src(m, 1, "wzzw")}, t[5]);
  Emit(*this, IL_OP_MUL, {Src(m, 2, "zzzy"), Src(m, 3, "xxxx")}, Dst(t[5], 0, "__zw"));
  Emit(*this, IL_OP_SUB, {t[0], t[1]}, t[6]);
  Emit(*this, IL_OP_SUB, {t[2], t[3]}, t[7]);
  Emit(*this, IL_OP_SUB, {t[4], t[5]}, t[8]);
  Emit(*this, IL_OP_MUL, {t[6], t[7]}, t[9]);
  Emit(*this, IL_OP_MAD, {Src(t[8], 0, "xy00"), Src(t[8], 0, "zw00"), t[9]}, t[9]);
  Emit(*this, IL_OP_ADD, {t[9], Src(t[9], 0, "zwzw")}, t[9]);
  Emit(*this, IL_OP_ADD, {t[9], Src(t[9], 0, "yyzw")}, t[9]);
  Emit(*this, IL_OP_MOV, {t[9]}, r);
  m.symbol->SetType(saved);
  PushDeterminant(*this, r);
}

void TKyvCompiler::Inverse2x2(TIntermUnary* node) {
  Operand r, m;
  if (!StartMatrixCall(*this, node, r, m)) return;
  const Viewed viewR = ViewAs(r.symbol, SD_VEC2);
  const Viewed viewM = ViewAs(m.symbol, SD_VEC2);
  const auto precision = static_cast<TPrecision>(node->getType().getPrecision());
  const Operand t = Whole(GetNewTemp(SD_VEC2, precision));
  // The adjugate: (d, -b) and (-c, a), negation as 0.0 minus the value.
  // Only the two components of a column are written: the columns' z and w
  // hold nothing, and a difference of two reads of a channel that holds
  // nothing (taken as 0.0 by the back end) may read two different registers.
  Emit(*this, IL_OP_MOV, {Src(m, 1, "yyzw")}, Dst(r, 0, "xy__"));
  Emit(*this, IL_OP_SUB, {Src(m, 0, "00zw"), Src(m, 0)}, Dst(r, 0, "_y__"));
  Emit(*this, IL_OP_SUB, {Src(m, 1, "0yzw"), Src(m, 1)}, Dst(r, 1, "xy__"));
  Emit(*this, IL_OP_MOV, {Src(m, 0, "xxzw")}, Dst(r, 1, "_y__"));
  Emit(*this, IL_OP_MUL, {Src(m, 0), Src(m, 1, "yxzw")}, Dst(t, 0, "xy__"));
  Emit(*this, IL_OP_SUB, {Src(t, 0, "xxxx"), Src(t, 0, "yyyy")}, t);
  Emit(*this, IL_OP_RCP, {t}, t);
  Emit(*this, IL_OP_MUL, {t, Src(r, 0)}, Dst(r, 0, "xy__"));
  Emit(*this, IL_OP_MUL, {t, Src(r, 1)}, Dst(r, 1, "xy__"));
  Restore(viewM);
  Restore(viewR);
  Push(r);
}

void TKyvCompiler::Inverse3x3(TIntermUnary* node) {
  Operand r, m;
  if (!StartMatrixCall(*this, node, r, m)) return;
  const Viewed viewR = ViewAs(r.symbol, SD_SCALAR);
  const Viewed viewM = ViewAs(m.symbol, SD_SCALAR);
  const auto precision = static_cast<TPrecision>(node->getType().getPrecision());
  const Operand p = Whole(GetNewTemp(SD_SCALAR, precision));
  const Operand q = Whole(GetNewTemp(SD_SCALAR, precision));
  const Operand s = Whole(GetNewTemp(SD_SCALAR, precision));

  // Column j of the adjugate: component i is the cofactor of the entry in
  // column i, row j. Each entry is a product pair (column, row) into P and Q.
  struct Factor {
    unsigned column;
    int row;
  };
  struct Product {
    Factor a, b;
  };
  constexpr Product kProducts[3][6] = {
      {{{1, 1}, {2, 2}}, {{1, 2}, {2, 1}}, {{0, 2}, {2, 1}}, {{0, 1}, {2, 2}}, {{0, 1}, {1, 2}}, {{0, 2}, {1, 1}}},
      {{{1, 2}, {2, 0}}, {{1, 0}, {2, 2}}, {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{0, 2}, {1, 0}}, {{0, 0}, {1, 2}}},
      {{{1, 0}, {2, 1}}, {{1, 1}, {2, 0}}, {{0, 1}, {2, 0}}, {{0, 0}, {2, 1}}, {{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}},
  };
  for (unsigned j = 0; j < 3; ++j) {
    for (int k = 0; k < 6; ++k) {
      const Product& pr = kProducts[j][k];
      const Operand& into = k % 2 == 0 ? p : q;
      Emit(*this, IL_OP_MUL, {Rep(m, pr.a.column, pr.a.row), Rep(m, pr.b.column, pr.b.row)}, ScalarDst(into, k / 2),
           true);
    }
    Emit(*this, IL_OP_SUB, {p, q}, Dst(r, j));
  }
  // The determinant along column 0, its reciprocal in every component.
  Emit(*this, IL_OP_MUL, {Rep(m, 0, 0), Rep(r, 0, 0)}, s);
  Emit(*this, IL_OP_MAD, {Rep(m, 0, 1), Rep(r, 1, 0), Rep(s, 0, 0)}, s);
  Emit(*this, IL_OP_MAD, {Rep(m, 0, 2), Rep(r, 2, 0), Rep(s, 0, 0)}, s);
  Emit(*this, IL_OP_RCP, {s}, s);
  Emit(*this, IL_OP_MOV, {Rep(s, 0, 0)}, Rep(s, 0, 1), true);
  Emit(*this, IL_OP_MOV, {Rep(s, 0, 0)}, Rep(s, 0, 2), true);
  for (unsigned j = 0; j < 3; ++j) Emit(*this, IL_OP_MUL, {Src(r, j), s}, Dst(r, j));
  Restore(viewM);
  Restore(viewR);
  Push(r);
}

void TKyvCompiler::Inverse4x4(TIntermUnary* node) {
  Operand r, m;
  if (!StartMatrixCall(*this, node, r, m)) return;
  // X, the transposed argument, of the argument's own type and precision.
  Operand x = Whole(GetNewTemp(SymbolType(m.symbol->GetType())));
  x.SetMask();
  Push(m);
  Push(x);
  Transpose();
  x = Pop();

  const Viewed viewR = ViewAs(r.symbol, SD_VEC4);
  const Viewed viewX = ViewAs(x.symbol, SD_VEC4);
  const auto precision = static_cast<TPrecision>(node->getType().getPrecision());
  auto vec4 = [&]() { return Whole(GetNewTemp(SD_VEC4, precision)); };
  const Operand minor[4] = {vec4(), vec4(), vec4(), vec4()};
  const Operand row[4] = {vec4(), vec4(), vec4(), vec4()};
  const Operand det = vec4();
  const Operand tmp = vec4();
  const Operand prod = vec4();

  auto mov = [&](const Operand& d, const Operand& s) { Emit(*this, IL_OP_MOV, {s}, d); };
  auto mul = [&](const Operand& d, const Operand& a, const Operand& b) { Emit(*this, IL_OP_MUL, {a, b}, d); };
  auto add = [&](const Operand& d, const Operand& a, const Operand& b) { Emit(*this, IL_OP_ADD, {a, b}, d); };
  auto sub = [&](const Operand& d, const Operand& a, const Operand& b) { Emit(*this, IL_OP_SUB, {a, b}, d); };
  const Operand zw = Dst(tmp, 0, "__zw");

  // Gather the rows of the argument (two and two components of the
  // transposed copy), the second and fourth with their halves swapped.
  mov(tmp, Src(x, 0));
  mov(zw, Src(x, 1, "00xy"));
  mov(row[1], Src(x, 2));
  mov(Dst(row[1], 0, "__zw"), Src(x, 3, "00xy"));
  mov(row[0], Src(tmp, 0, "xzzw"));
  mov(Dst(row[0], 0, "__zw"), Src(row[1], 0, "00xz"));
  mov(row[1], Src(row[1], 0, "ywzw"));
  mov(Dst(row[1], 0, "__zw"), Src(tmp, 0, "00yw"));
  mov(tmp, Src(x, 0, "zwzw"));
  mov(zw, Src(x, 1, "00zw"));
  mov(row[3], Src(x, 2, "zwzw"));
  mov(Dst(row[3], 0, "__zw"), Src(x, 3, "00zw"));
  mov(row[2], Src(tmp, 0, "xzzw"));
  mov(Dst(row[2], 0, "__zw"), Src(row[3], 0, "00xz"));
  mov(row[3], Src(row[3], 0, "ywzw"));
  mov(Dst(row[3], 0, "__zw"), Src(tmp, 0, "00yw"));

  // The cofactor updates of a minor K from a row and tmp.
  enum class Update { kSet, kSetMinus, kAdd, kSubtract };
  auto update = [&](Update u, int k, int rw) {
    switch (u) {
      case Update::kSet: mul(minor[k], row[rw], tmp); break;
      case Update::kSetMinus:
        mul(prod, row[rw], tmp);
        sub(minor[k], prod, minor[k]);
        break;
      case Update::kAdd:
        mul(prod, row[rw], tmp);
        add(minor[k], prod, minor[k]);
        break;
      case Update::kSubtract:
        mul(prod, row[rw], tmp);
        sub(minor[k], minor[k], prod);
        break;
    }
  };
  struct Step {
    Update u;
    int minor, row;
  };
  struct Block {
    int a, b;         // the rows multiplied into tmp
    Step first[2];    // after the yxwz shuffle
    Step second[2];   // after the zwxy shuffle
    int finalMinor;   // shuffled by zwxy at the end, or -1
  };
  constexpr Block kBlocks[6] = {
      {2, 3, {{Update::kSet, 0, 1}, {Update::kSet, 1, 0}}, {{Update::kSetMinus, 0, 1}, {Update::kSetMinus, 1, 0}}, 1},
      {1, 2, {{Update::kAdd, 0, 3}, {Update::kSet, 3, 0}}, {{Update::kSubtract, 0, 3}, {Update::kSetMinus, 3, 0}}, 3},
      // Block 3 multiplies row1.zwxy by row3 and swaps row2's halves.
      {1, 3, {{Update::kAdd, 0, 2}, {Update::kSet, 2, 0}}, {{Update::kSubtract, 0, 2}, {Update::kSetMinus, 2, 0}}, 2},
      {0, 1, {{Update::kAdd, 2, 3}, {Update::kSetMinus, 3, 2}}, {{Update::kSetMinus, 2, 3}, {Update::kSubtract, 3, 2}},
       -1},
      {0, 3, {{Update::kSubtract, 1, 2}, {Update::kAdd, 2, 1}}, {{Update::kAdd, 1, 2}, {Update::kSubtract, 2, 1}},
       -1},
      {0, 2, {{Update::kAdd, 1, 3}, {Update::kSubtract, 3, 1}}, {{Update::kSubtract, 1, 3}, {Update::kAdd, 3, 1}},
       -1},
  };
  for (int b = 0; b < 6; ++b) {
    const Block& blk = kBlocks[b];
    if (b == 2) {
      mov(prod, Src(row[1], 0, "zwxy"));
      mul(tmp, prod, row[3]);
    } else {
      mul(tmp, row[blk.a], row[blk.b]);
    }
    mov(tmp, Src(tmp, 0, "yxwz"));
    if (b == 2) mov(row[2], Src(row[2], 0, "zwxy"));
    for (const Step& s : blk.first) update(s.u, s.minor, s.row);
    mov(tmp, Src(tmp, 0, "zwxy"));
    for (const Step& s : blk.second) update(s.u, s.minor, s.row);
    if (blk.finalMinor >= 0) mov(minor[blk.finalMinor], Src(minor[blk.finalMinor], 0, "zwxy"));
  }

  // The determinant in every component and its reciprocal with one
  // Newton-Raphson step (2r - d r r), which needs no constant.
  mul(det, row[0], minor[0]);
  mov(prod, Src(det, 0, "zwxy"));
  add(det, prod, det);
  mov(prod, Src(det, 0, "yxwz"));
  add(det, prod, det);
  Emit(*this, IL_OP_RCP, {det}, tmp);
  mul(prod, tmp, tmp);
  mul(prod, det, prod);
  sub(prod, tmp, prod);
  add(det, tmp, prod);
  mov(det, Src(det, 0, "xxxx"));

  for (unsigned k = 0; k < 4; ++k) {
    mul(minor[k], det, minor[k]);
    mov(Dst(r, k), minor[k]);
  }
  Restore(viewX);
  Restore(viewR);

  // The minors are rows of the inverse: Y, their transpose, is the result.
  Operand y = Whole(GetNewTemp(SymbolType(r.symbol->GetType())));
  y.SetMask();
  Push(r);
  Push(y);
  Transpose();
}
