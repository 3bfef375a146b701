#include "frontend/fold_functions.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A column-major square matrix of constant cells: M(c, r) is row r of column c.
struct Matrix {
  const constUnion* cells;
  int rows;
  float operator()(int c, int r) const { return cells[c * rows + r].getFConst(); }
};

// The determinants as the translator forms them.
float Determinant2(const Matrix& m) { return m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0); }

float Determinant3(const Matrix& m) {
  // Cofactors of column 0, then their products with column 0.
  const float t0 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
  const float t1 = m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0);
  const float t2 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
  return (m(0, 0) * t0 - m(0, 1) * t1) + m(0, 2) * t2;
}

float Determinant4(const Matrix& m) {
  // Two-by-two minors of columns 0-1 (a) and of columns 2-3 (b), by row pair.
  auto a = [&](int i, int j) { return m(0, i) * m(1, j) - m(0, j) * m(1, i); };
  auto b = [&](int i, int j) { return m(2, i) * m(3, j) - m(2, j) * m(3, i); };
  // Four products, then two more added to the first two lanes, then the lanes
  // summed pairwise.
  float x = a(0, 1) * b(2, 3);
  float y = -a(0, 2) * b(1, 3);
  const float z = a(0, 3) * b(1, 2);
  const float w = a(1, 2) * b(0, 3);
  x = x + (-a(1, 3)) * b(0, 2);
  y = y + a(2, 3) * b(0, 1);
  return (x + z) + (y + w);
}

// The inverse of a square matrix of size n into out (column-major): the
// adjugate scaled by the reciprocal of the determinant; no test for a zero
// determinant, as at execution time.
void Inverse(const Matrix& m, int n, constUnion* out) {
  auto set = [&](int c, int r, float v) { out[c * n + r].setFConst(v); };
  if (n == 2) {
    const float d = 1.0f / Determinant2(m);
    set(0, 0, m(1, 1) * d);
    set(0, 1, (0.0f - m(0, 1)) * d);
    set(1, 0, (0.0f - m(1, 0)) * d);
    set(1, 1, m(0, 0) * d);
    return;
  }
  if (n == 3) {
    // Column j of the adjugate: products of the other two columns' rows.
    float adj[3][3];
    for (int j = 0; j < 3; ++j) {
      const int r1 = (j + 1) % 3, r2 = (j + 2) % 3;
      adj[j][0] = m(1, r1) * m(2, r2) - m(1, r2) * m(2, r1);
      adj[j][1] = m(0, r2) * m(2, r1) - m(0, r1) * m(2, r2);
      adj[j][2] = m(0, r1) * m(1, r2) - m(0, r2) * m(1, r1);
    }
    const float det = (m(0, 0) * adj[0][0] + m(0, 1) * adj[1][0]) + m(0, 2) * adj[2][0];
    const float d = 1.0f / det;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) set(j, i, adj[j][i] * d);
    return;
  }
  // Size 4: each cofactor is a 3x3 determinant of the matrix without one row
  // and one column; the reciprocal gets one Newton-Raphson step as the
  // translator's estimate does.
  float adj[4][4];
  float det = 0.0f;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float minor[9];
      int k = 0;
      for (int cc = 0; cc < 4; ++cc) {
        if (cc == c) continue;
        for (int rr = 0; rr < 4; ++rr)
          if (rr != r) minor[k++] = m(cc, rr);
      }
      constUnion cells[9];
      for (int i = 0; i < 9; ++i) cells[i].setFConst(minor[i]);
      const float cofactor = Determinant3(Matrix{cells, 3}) * (((c + r) & 1) != 0 ? -1.0f : 1.0f);
      // The inverse's row c of column r is the cofactor of row r, column c.
      adj[r][c] = cofactor;
      if (c == 0) det += m(0, r) * cofactor;
    }
  }
  const float estimate = 1.0f / det;
  const float d = estimate + (estimate - det * (estimate * estimate));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) set(c, r, adj[c][r] * d);
}

// Round to the nearest integer, ties to even, as a 32-bit integer; the value
// has been clamped to the 16-bit range first.
uint32_t RoundField(float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(v))); }

float Clamp(float v, float low, float high) {
  // NaN gives the lower bound.
  return v > high ? high : (v >= low ? v : low);
}

}  // namespace

uint32_t FloatToHalfBits(float f) {
  const uint32_t x = FloatBits(f);
  const uint32_t sign = (x >> 16) & 0x8000u;
  const uint32_t exponent = (x >> 23) & 0xffu;
  uint32_t mantissa = x & 0x7fffffu;
  if (exponent == 0xffu) return sign | 0x7c00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u);
  const int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 31) return sign | 0x7c00u;
  if (e <= 0) {
    // A half subnormal, or zero when below half of the smallest one.
    if (e < -10) return sign;
    mantissa |= 0x800000u;
    const int shift = 14 - e;
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t middle = 1u << (shift - 1);
    if (rest > middle || (rest == middle && (half & 1u) != 0)) ++half;
    return sign | half;
  }
  uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1fffu;
  // A carry out of the mantissa raises the exponent, up to infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0)) ++half;
  return sign | half;
}

float HalfBitsToFloat(uint32_t half) {
  const uint32_t sign = (half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1fu;
  const uint32_t mantissa = half & 0x3ffu;
  if (exponent == 0) {
    const float f = std::ldexp(static_cast<float>(mantissa), -24);
    return sign != 0 ? -f : f;
  }
  if (exponent == 31) return BitsFloat(sign | 0x7f800000u | (mantissa << 13));
  return BitsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

bool FoldShapedFunction(TOperator op, const TType& type, const constUnion* values, constUnion*& cells,
                        TType& resultType) {
  const int64_t count = ConstantCellCount(type);
  if (count <= 0 || type.isArray()) return false;
  const TQualifier q = type.getQualifier();
  const TPrecision p = type.getPrecision();
  switch (op) {
    case EOpIsNan:
    case EOpIsInf:
      if (type.getBasicType() != EbtFloat || type.isMatrix()) return false;
      cells = new constUnion[static_cast<size_t>(count)];
      for (int64_t i = 0; i < count; ++i) {
        const float f = values[i].getFConst();
        cells[i].setBConst(op == EOpIsNan ? std::isnan(f) : std::isinf(f));
      }
      resultType = TType(EbtBool, q, type.getNominalSize());
      return true;

    case EOpTranspose: {
      if (!type.isMatrix()) return false;
      const int columns = type.getNominalSize();
      const int rows = type.getColumnSize();
      cells = new constUnion[static_cast<size_t>(count)];
      for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) cells[r * columns + c] = values[c * rows + r];
      resultType = TType(EbtFloat, q, rows, true, false, p, columns);
      return true;
    }

    case EOpDeterminant:
    case EOpInverse: {
      const int n = type.getNominalSize();
      if (!type.isMatrix() || type.getColumnSize() != n || n < 2 || n > 4) return false;
      const Matrix m{values, n};
      if (op == EOpDeterminant) {
        cells = new constUnion[1];
        cells[0].setFConst(n == 2 ? Determinant2(m) : n == 3 ? Determinant3(m) : Determinant4(m));
        resultType = TType(EbtFloat, q, 1, false, false, p);
      } else {
        cells = new constUnion[static_cast<size_t>(count)];
        Inverse(m, n, cells);
        resultType = type;
      }
      return true;
    }

    case EOpPackSnorm2x16:
    case EOpPackUnorm2x16:
    case EOpPackHalf2x16: {
      if (count != 2 || type.getBasicType() != EbtFloat) return false;
      uint32_t field[2];
      for (int i = 0; i < 2; ++i) {
        const float v = values[i].getFConst();
        if (op == EOpPackSnorm2x16)
          field[i] = RoundField(Clamp(v, -1.0f, 1.0f) * 32767.0f) & 0xffffu;
        else if (op == EOpPackUnorm2x16)
          field[i] = RoundField(Clamp(v, 0.0f, 1.0f) * 65535.0f) & 0xffffu;
        else
          field[i] = FloatToHalfBits(v);
      }
      cells = new constUnion[1];
      cells[0].setUConst((field[1] << 16) + field[0]);
      resultType = TType(EbtUInt, q, 1, false, false, p);
      return true;
    }

    case EOpUnpackSnorm2x16:
    case EOpUnpackUnorm2x16:
    case EOpUnpackHalf2x16: {
      if (count != 1 || type.getBasicType() != EbtUInt) return false;
      const uint32_t word = values[0].getUConst();
      const uint32_t fields[2] = {word & 0xffffu, word >> 16};
      cells = new constUnion[2];
      for (int i = 0; i < 2; ++i) {
        float v;
        if (op == EOpUnpackSnorm2x16)
          v = Clamp(static_cast<float>(static_cast<int16_t>(fields[i])) / 32767.0f, -1.0f, 1.0f);
        else if (op == EOpUnpackUnorm2x16)
          v = static_cast<float>(fields[i]) / 65535.0f;
        else
          v = HalfBitsToFloat(fields[i]);
        cells[i].setFConst(v);
      }
      resultType = TType(EbtFloat, q, 2, false, false, p);
      return true;
    }

    default:
      return false;
  }
}
