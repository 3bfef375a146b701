// transpose, determinant and inverse: the instruction shapes, the restored
// argument types and the numbers, against a double-precision reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/visitor_nodes.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

// A column-major n x n matrix of doubles: m[c][r].
using Matrix = std::vector<std::vector<double>>;

// Entries lie within -1 and 1, and those on the diagonal are moved 3 away from zero with a random
// sign, so their magnitude is between 2 and 4. That makes nearly singular draws unlikely, which
// the tolerances of the random test depend on.
Matrix WellConditioned(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix m(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) m[c][r] = u(rng) + (c == r ? (u(rng) < 0 ? -3.0 : 3.0) : 0.0);
  }
  return m;
}

// Gauss-Jordan with partial pivoting; the determinant on the way.
Matrix Inverse(Matrix a, double& det) {
  const size_t n = a.size();
  // Work on rows: a[r][c].
  Matrix rows(n, std::vector<double>(2 * n, 0.0));
  for (size_t r = 0; r < n; ++r) {
    // The input is column-major while elimination works on rows, so the indices swap here and swap
    // back when the result is copied out.
    for (size_t c = 0; c < n; ++c) rows[r][c] = a[c][r];
    // The right half starts as the identity and collects the inverse while the left half is
    // reduced to the identity.
    rows[r][n + r] = 1.0;
  }
  det = 1.0;
  for (size_t k = 0; k < n; ++k) {
    size_t p = k;
    for (size_t r = k + 1; r < n; ++r) {
      // Taking the largest remaining entry of the column as pivot limits rounding growth and
      // avoids dividing by a zero when another row has something better. The matrix must be
      // nonsingular, as the pivot is divided by unchecked.
      if (std::fabs(rows[r][k]) > std::fabs(rows[p][k])) p = r;
    }
    if (p != k) {
      std::swap(rows[p], rows[k]);
      // Exchanging two rows changes the sign of the determinant.
      det = -det;
    }
    const double pivot = rows[k][k];
    // The determinant is the product of the pivots before they are scaled to 1. For columns (4, 2)
    // and (7, 6) the pivots are 4 and 6 - 2 * 1.75 = 2.5, which gives 10.
    det *= pivot;
    for (double& v : rows[k]) v /= pivot;
    for (size_t r = 0; r < n; ++r) {
      if (r == k) continue;
      // Copied before the inner loop, since that loop overwrites rows[r][k] with zero and later
      // columns still need the factor.
      const double f = rows[r][k];
      for (size_t c = 0; c < 2 * n; ++c) rows[r][c] -= f * rows[k][c];
    }
  }
  Matrix inv(n, std::vector<double>(n));
  for (size_t c = 0; c < n; ++c) {
    for (size_t r = 0; r < n; ++r) inv[c][r] = rows[r][n + c];
  }
  return inv;
}

class TranslatorBuiltinMatrix : public vxtest::TranslatorNodeTest {
 protected:
  // Translates op(m) of an n x n uniform m holding the matrix and evaluates
  // the code; answers the result's first temporary register.
  uint32_t Evaluate(TOperator op, const Matrix& m, const TType& resultType, vxtest::ILEvaluator& eval) {
    // The size of m also serves as the variable's id below, so a test may call this repeatedly for
    // one size and still mean the same uniform.
    const int n = static_cast<int>(m.size());
    // One variable per size: an id names one variable for the whole test.
    const Operand r = Run(Un(op, Uniform(n, "m", Mat(n, n)), resultType));
    const uint32_t base = UniformRegister().number;
    for (int c = 0; c < n; ++c) {
      // Lanes beyond the matrix's rows are set to zero.
      float v[4] = {0, 0, 0, 0};
      for (int row = 0; row < n; ++row) v[row] = static_cast<float>(m[c][row]);
      // Column c of a uniform matrix occupies the register c after the base.
      eval.Set(kConst, base + static_cast<uint32_t>(c), v[0], v[1], v[2], v[3]);
    }
    std::string error;
    // EXPECT rather than ASSERT, because the function returns a value and ASSERT is limited to
    // void functions.
    EXPECT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error << vxtest::ILText(fn().code);
    EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0);
    return r.symbol->GetILID();
  }
};

// Destination column k gathers component k of every source column, one single-lane move per entry.
// The write mask picks the destination row and the replicated selector picks the source row.
TEST_F(TranslatorBuiltinMatrix, TransposeMovesRowByRow) {
  // mat2x3 source (2 columns, 3 rows) into a mat3x2: the six moves in order.
  const Operand d = Run(Un(EOpTranspose, Uniform(1, "s", Mat(2, 3)), Mat(3, 2)));
  const uint32_t D = d.symbol->GetILID();
  const uint32_t S = UniformRegister().number;
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D), "x___").Src(Pinned(kConst, S), "xxxx"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D), "_y__").Src(Pinned(kConst, S + 1), "xxxx"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D + 1), "x___").Src(Pinned(kConst, S), "yyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D + 1), "_y__").Src(Pinned(kConst, S + 1), "yyyy"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D + 2), "x___").Src(Pinned(kConst, S), "zzzz"),
                                  ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, D + 2), "_y__").Src(Pinned(kConst, S + 1), "zzzz")}));
  // The operand must name the whole matrix from its first register, with no trace of the column or
  // lane written last. Other bits of the swizzle word are masked off and not judged.
  EXPECT_EQ(d.swizzle & (operand_bits::kSelectors | operand_bits::kRegisterOffset), operand_bits::kIdentity);
  EXPECT_EQ(d.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT3X2));
}

TEST_F(TranslatorBuiltinMatrix, TransposeValuesAndCounts) {
  struct Case {
    int columns, rows;
    // One move per matrix entry, that is columns times rows.
    size_t moves;
  } cases[] = {{4, 2, 8}, {3, 3, 9}, {2, 4, 8}, {4, 4, 16}};
  int id = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.columns) + "x" + std::to_string(k.rows));
    // A variable of its own per shape (one id names one variable).
    const Operand d = Run(Un(EOpTranspose, Uniform(id++, "s", Mat(k.columns, k.rows)), Mat(k.rows, k.columns)));
    EXPECT_EQ(Decode().size(), k.moves);
    const uint32_t S = UniformRegister().number;
    vxtest::ILEvaluator eval;
    for (int c = 0; c < k.columns; ++c) {
      // Entry (column c, row r) is 10c + r + 1.
      const float b = static_cast<float>(10 * c + 1);
      // All four lanes get a number even when the matrix has fewer rows; for the 4x2 shape the
      // values 3 and 4 of column 0 must not turn up in the result.
      eval.Set(kConst, S + static_cast<uint32_t>(c), b, b + 1, b + 2, b + 3);
    }
    std::string error;
    ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
    for (int c = 0; c < k.rows; ++c) {
      for (int r = 0; r < k.columns; ++r) {
        // Column c, row r of the result is column r, row c of the source. In the 4x2 case, result
        // column 1, row 3 expects 10 * 3 + 1 + 1 = 32.
        EXPECT_EQ(eval.Get(kTemp, d.symbol->GetILID() + static_cast<uint32_t>(c), r),
                  static_cast<float>(10 * r + c + 1))
            << c << " " << r;
      }
    }
  }
}

TEST_F(TranslatorBuiltinMatrix, TransposeOfANonMatrixEmitsNothing) {
  Symbol* s = Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 8300);
  Symbol* d = Sym(Type(SD_MAT2X2, EbpHigh), SF_TEMP, 8400);
  tr().Push(Op(s));
  // The destination goes on top of the source, with a swizzle that is not the identity and a
  // register offset of 1, so that the check after the call can tell a reset operand from an
  // untouched one.
  tr().Push(Op(d, 0x11u | (1u << operand_bits::kRegisterOffsetShift)));
  tr().Transpose();
  // Two operands went in and one must remain, even when there is nothing to transpose; otherwise
  // the stack would be out of step for the enclosing expression.
  ASSERT_EQ(tr().StackDepth(), 1u);
  const Operand r = tr().Pop();
  EXPECT_EQ(r.symbol, d);
  EXPECT_EQ(r.swizzle, operand_bits::kIdentity);
  EXPECT_TRUE(fn().code.empty());
}

TEST_F(TranslatorBuiltinMatrix, TwoByTwoDeterminantReadsOnlyXAndY) {
  const Operand r = Run(Un(EOpDeterminant, Uniform(1, "m", Mat(2, 2)), Ty(EbtFloat)));
  const uint32_t M = UniformRegister().number;
  const auto T1 = Named(kTemp, "t1");
  const auto T2 = Named(kTemp, "t2");
  // With columns (a, b) and (c, d), the swapped selector yields (a * d, b * c) in one
  // multiplication, and the subtraction leaves ad - bc in x. For (4, 2) and (7, 6) that is 24 - 14
  // = 10. The z and w lanes carry nothing of use.
  EXPECT_TRUE(MatchIL(fn().code,
                      {ExpectIL(IL_OP_MUL).Dst(T1).Src(Pinned(kConst, M)).Src(Pinned(kConst, M + 1), "yxzw"),
                       ExpectIL(IL_OP_SUB).Dst(T2).Src(T1).Src(T1, "yyzw"),
                       ExpectIL(IL_OP_MOV).Dst(Pinned(kTemp, r.symbol->GetILID())).Src(T2)}));
  // The result comes first, then two working temporaries.
  EXPECT_EQ(r.symbol->GetILID(), 8192u);
  EXPECT_EQ(fn().tempCount, 3u);
}

TEST_F(TranslatorBuiltinMatrix, ExpansionSizes) {
  struct Case {
    TOperator op;
    int n;
    size_t instructions;
    // Counts every register, so a matrix temporary adds one per column.
    uint32_t temps;  // registers
  } cases[] = {
      {EOpDeterminant, 2, 3, 3},   {EOpDeterminant, 3, 7, 6},   {EOpDeterminant, 4, 16, 11},
      // R (n registers), the working temps (mat4: X of 4, eleven, Y of 4).
      {EOpInverse, 2, 9, 2 + 1},   {EOpInverse, 3, 30, 3 + 3}, {EOpInverse, 4, 134, 4 + 4 + 11 + 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.op) + " " + std::to_string(k.n));
    NewFunction();
    const TType type = k.op == EOpDeterminant ? Ty(EbtFloat) : Mat(k.n, k.n);
    const Operand r = Run(Un(k.op, Uniform(k.n, "m", Mat(k.n, k.n)), type));
    EXPECT_EQ(Decode().size(), k.instructions);
    EXPECT_EQ(fn().tempCount, k.temps);
    // No literal: 0.0 is a selector.
    EXPECT_TRUE(fn().literalCode.empty());
    // mat2 and mat3 inverses and every determinant answer the first temp;
    // the mat4 inverse answers Y, the last one.
    const uint32_t last = 8192u + k.temps - (k.op == EOpInverse ? static_cast<uint32_t>(k.n) : 1u);
    EXPECT_EQ(r.symbol->GetILID(), k.op == EOpInverse && k.n == 4 ? last : 8192u);
  }
}

TEST_F(TranslatorBuiltinMatrix, ArgumentAndResultKeepTheirTypes) {
  // The same uniform read twice: determinant(m) + m[0][0] needs m to be a
  // mat3 again afterwards; the inverse's result is a mat3 as well.
  TIntermSymbol* m = Uniform(1, "m", Mat(3, 3, EbpMedium));
  Run(Un(EOpDeterminant, m, Ty(EbtFloat)));
  const Operand inv = Run(Un(EOpInverse, m, Mat(3, 3)));
  EXPECT_EQ(inv.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT3X3));
  // Translating the bare symbol shows the type the variable is left with after both built-ins have
  // worked on it.
  const Operand again = Run(m);
  EXPECT_EQ(again.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT3X3));
  EXPECT_EQ(again.symbol->GetType().precision, EbpMedium);
  const Operand inv4 = Run(Un(EOpInverse, Uniform(2, "q", Mat(4, 4, EbpMedium)), Mat(4, 4, EbpMedium)));
  EXPECT_EQ(inv4.symbol->GetType().dimension, static_cast<uint32_t>(SD_MAT4X4));
  // A new node with the same id and name resolves to the same variable, so this reads back the
  // type of the argument that the mat4 inverse used.
  EXPECT_EQ(Run(Uniform(2, "q", Mat(4, 4, EbpMedium))).symbol->GetType().dimension,
            static_cast<uint32_t>(SD_MAT4X4));
}

// The outer result takes its temporary before the argument is translated, so it keeps the first
// number although the inverse's instructions are emitted ahead of it. The 37 instructions are the
// two expansions of ExpansionSizes with nothing between them.
TEST_F(TranslatorBuiltinMatrix, DeterminantResultIsNumberedBeforeTheInverse) {
  TIntermUnary* inner = Un(EOpInverse, Uniform(1, "m", Mat(3, 3)), Mat(3, 3));
  const Operand r = Run(Un(EOpDeterminant, inner, Ty(EbtFloat)));
  EXPECT_EQ(r.symbol->GetILID(), 8192u);
  EXPECT_EQ(Decode().size(), 30u + 7u);
}

TEST_F(TranslatorBuiltinMatrix, OtherSizesDispatchNothing) {
  TIntermUnary* node = Un(EOpDeterminant, Uniform(1, "f", Ty(EbtFloat)), Ty(EbtFloat));
  // Called directly instead of through Run, because Run pops a result and none is produced here.
  // The argument's size decides, so a float is ignored by both methods without pushing or
  // emitting.
  tr().TraverseDeterminant(node);
  tr().TraverseInverse(node);
  EXPECT_EQ(tr().StackDepth(), 0u);
  EXPECT_TRUE(fn().code.empty());
}

TEST_F(TranslatorBuiltinMatrix, TwoByTwoInverseByHand) {
  // Columns (a, b) = (4, 2) and (c, d) = (7, 6): ad - bc = 10, so the
  // inverse's columns are (0.6, -0.2) and (-0.7, 0.4).
  vxtest::ILEvaluator eval;
  // The off-diagonal entries 2 and 7 differ on purpose: a transposed result would exchange -0.2
  // and -0.7 and fail.
  const uint32_t R = Evaluate(EOpInverse, {{4, 2}, {7, 6}}, Mat(2, 2), eval);
  EXPECT_NEAR(eval.Get(kTemp, R, 0), 0.6f, 1e-6);
  EXPECT_NEAR(eval.Get(kTemp, R, 1), -0.2f, 1e-6);
  EXPECT_NEAR(eval.Get(kTemp, R + 1, 0), -0.7f, 1e-6);
  EXPECT_NEAR(eval.Get(kTemp, R + 1, 1), 0.4f, 1e-6);
}

TEST_F(TranslatorBuiltinMatrix, RandomMatricesAgainstTheReference) {
  // A fixed seed repeats the same draws on each run, so a trial number in a failure message can be
  // reproduced.
  std::mt19937 rng(20261227);
  for (int n = 2; n <= 4; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE("n=" + std::to_string(n) + " trial " + std::to_string(trial));
      const Matrix m = WellConditioned(n, rng);
      double det = 0.0;
      // Fills det as well, which the determinant check below uses.
      const Matrix inv = Inverse(m, det);

      NewFunction();
      vxtest::ILEvaluator d;
      const uint32_t D = Evaluate(EOpDeterminant, m, Ty(EbtFloat), d);
      // Purely relative, which works because the generated determinants stay clear of zero.
      EXPECT_NEAR(d.Get(kTemp, D, 0), det, 1e-5 * std::fabs(det));

      // The inverse gets its own function and evaluator, so no temporary or literal of the
      // determinant can influence it.
      NewFunction();
      vxtest::ILEvaluator e;
      const uint32_t R = Evaluate(EOpInverse, m, Mat(n, n), e);
      for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
          const double want = inv[c][r];
          // Entries of an inverse can be close to zero even for a good matrix, so an absolute part
          // is added to the relative one.
          EXPECT_NEAR(e.Get(kTemp, R + static_cast<uint32_t>(c), r), want, 1e-5 + 1e-5 * std::fabs(want))
              << "column " << c << " row " << r;
        }
      }
    }
  }
}

}  // namespace
