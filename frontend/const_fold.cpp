// Folding of operator nodes whose operands are all constants.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "frontend/fold_functions.h"
#include "frontend/intermediate.h"

namespace {

// Reinterprets the 32 bits as a float through memcpy, since reading them through a cast pointer
// would break the aliasing rules; 0x3F800000 gives 1.0f.
float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The single-precision factors of radians, degrees and log2: pi/180, 180/pi and
// 1/ln 2 rounded to the nearest float. They are the same bits the translator
// multiplies by at run time, so a folded call and a run-time call agree.
constexpr uint32_t kRadiansFactorBits = 0x3C8EFA35u;
constexpr uint32_t kDegreesFactorBits = 0x42652EE1u;
constexpr uint32_t kLog2FactorBits = 0x3FB8AA3Bu;
// The largest finite float, which fold stores for a float division by zero in place of an
// infinity.
constexpr uint32_t kLargestFloatBits = 0x7F7FFFFFu;

// What each binary operator folds as.
enum BinaryFold : unsigned char {
  // Has to stay first with the value 0: the table below is zero-initialized, so an operator
  // without an entry reads as this kind and fold refuses it.
  kBinNone,
  kBinArith,
  // Division is kept apart from kBinArith because it needs a zero test and a guard for the one
  // signed quotient that overflows.
  kBinDivide,
  kBinShiftRight,
  kBinShiftLeft,
  kBinBitwise,
  kBinRemainder,
  kBinEqual,
  kBinNotEqual,
  kBinRelational,
  kBinLogical,
  kBinLogicalXor,
  kBinVectorTimesMatrix,
  kBinMatrixTimesVector,
  kBinMatrixTimesMatrix,
  // Known but not folded: fold answers null for it without a message, whereas kBinNone reports an
  // internal error.
  kBinModf,
};

// Indexed by operator and built at compile time. The size ends at EOpMatrixTimesMatrix, so an
// entry for a larger operator needs a larger array; fold checks the operator against this size
// before it looks it up.
constexpr auto kBinaryFolds = [] {
  std::array<BinaryFold, EOpMatrixTimesMatrix + 1> t{};
  // The products with a scalar belong here because fold first widens the scalar to the size of the
  // other operand, after which they work cell by cell. The true matrix products need sums over
  // rows and columns and have kinds of their own.
  t[EOpAdd] = t[EOpSub] = t[EOpMul] = t[EOpVectorTimesScalar] = t[EOpMatrixTimesScalar] = kBinArith;
  t[EOpDiv] = kBinDivide;
  t[EOpRightShift] = kBinShiftRight;
  t[EOpLeftShift] = kBinShiftLeft;
  t[EOpAnd] = t[EOpInclusiveOr] = t[EOpExclusiveOr] = kBinBitwise;
  t[EOpMod] = kBinRemainder;
  t[EOpEqual] = kBinEqual;
  t[EOpNotEqual] = kBinNotEqual;
  t[EOpLessThan] = t[EOpGreaterThan] = t[EOpLessThanEqual] = t[EOpGreaterThanEqual] = kBinRelational;
  t[EOpLogicalOr] = t[EOpLogicalAnd] = kBinLogical;
  t[EOpLogicalXor] = kBinLogicalXor;
  t[EOpVectorTimesMatrix] = kBinVectorTimesMatrix;
  t[EOpMatrixTimesVector] = kBinMatrixTimesVector;
  t[EOpMatrixTimesMatrix] = kBinMatrixTimesMatrix;
  t[EOpModf] = kBinModf;
  return t;
}();

// What each unary operator folds as.
enum UnaryFold : unsigned char {
  kUnNone,
  kUnLength,
  kUnNormalize,
  kUnAny,
  kUnAll,
  kUnVectorNot,
  kUnNegate,
  kUnLogicalNot,
  kUnBitwiseNot,
  kUnFloatFunction,  // reads the cell as a float, writes a float
  kUnAbs,
  kUnSign,
  kUnBitsToInt,
  kUnBitsToUint,
  kUnBitsToFloat,
  kUnShaped,  // a result of another shape: see fold_functions.h
};

// The unary counterpart of kBinaryFolds, with the same zero default, so an operator that is not
// listed is refused.
constexpr auto kUnaryFolds = [] {
  std::array<UnaryFold, EOpAll + 1> t{};
  t[EOpLength] = kUnLength;
  t[EOpNormalize] = kUnNormalize;
  t[EOpAny] = kUnAny;
  t[EOpAll] = kUnAll;
  t[EOpVectorLogicalNot] = kUnVectorNot;
  t[EOpNegative] = kUnNegate;
  t[EOpLogicalNot] = kUnLogicalNot;
  t[EOpBitwiseNot] = kUnBitwiseNot;
  // The loops rely on the order of the operator enumeration: an operator inserted between two ends
  // becomes a float function by itself, and folds to 0 unless FloatFunction gets a case for it.
  for (int op = EOpRadians; op <= EOpAtanh; ++op) t[op] = kUnFloatFunction;
  for (int op = EOpExp; op <= EOpInverseSqrt; ++op) t[op] = kUnFloatFunction;
  for (int op = EOpFloor; op <= EOpFract; ++op) t[op] = kUnFloatFunction;
  for (int op = EOpDFdx; op <= EOpFwidth; ++op) t[op] = kUnFloatFunction;
  t[EOpAbs] = kUnAbs;
  t[EOpSign] = kUnSign;
  t[EOpFloatBitsToInt] = kUnBitsToInt;
  t[EOpFloatBitsToUint] = kUnBitsToUint;
  t[EOpIntBitsToFloat] = t[EOpUintBitsToFloat] = kUnBitsToFloat;
  for (int op = EOpPackSnorm2x16; op <= EOpUnpackHalf2x16; ++op) t[op] = kUnShaped;
  t[EOpTranspose] = t[EOpDeterminant] = t[EOpInverse] = kUnShaped;
  t[EOpIsNan] = t[EOpIsInf] = kUnShaped;
  return t;
}();

bool IsCellType(TBasicType t) { return t == EbtFloat || t == EbtInt || t == EbtBool || t == EbtUInt; }

// Same basic type (one of the four) and the same value.
bool CellsEqual(const constUnion& a, const constUnion& b) {
  // The tags have to match before the values count, so int 1 and uint 1 are different.
  if (a.getType() != b.getType() || !IsCellType(a.getType())) return false;
  switch (a.getType()) {
    // Compared as floats and not as bits: 0.0 equals -0.0, and a NaN differs even from itself.
    case EbtFloat: return a.getFConst() == b.getFConst();
    case EbtBool: return (a.getBits() & 0xff) == (b.getBits() & 0xff);
    default: return a.getBits() == b.getBits();
  }
}

// Looks at the low byte alone, where constUnion keeps a bool.
bool BoolByte(const constUnion& c) { return (c.getBits() & 0xff) != 0; }

// Cell i of an array of n cells; a short array repeats its last cell rather than
// being read past its end.
const constUnion& Cell(const constUnion* cells, int64_t n, int64_t i) { return cells[i < n ? i : n - 1]; }

// The caller passes the tag because the same 32 result bits serve int and uint.
constUnion IntCell(uint32_t bits, TBasicType t) {
  constUnion c;
  c.setBits(bits, t);
  return c;
}

constUnion FloatCell(float f) {
  constUnion c;
  c.setFConst(f);
  return c;
}

// a op b by the left cell's type: float, wrapping int and uint; bool gives int 0.
constUnion Arith(TOperator op, const constUnion& a, const constUnion& b) {
  switch (a.getType()) {
    case EbtFloat: {
      const float x = a.getFConst(), y = b.getFConst();
      // Whatever is not an addition or subtraction multiplies, so callers have to reduce the
      // product operators to EOpMul first, as fold does.
      return FloatCell(op == EOpAdd ? x + y : op == EOpSub ? x - y : y * x);
    }
    case EbtInt:
    case EbtUInt: {
      // Signed cells are also worked as unsigned, because signed overflow is undefined in C++. The
      // low 32 bits are the same: 0x7FFFFFFF + 1 gives 0x80000000, which an int cell reads as
      // INT_MIN.
      const uint32_t x = a.getUConst(), y = b.getUConst();
      return IntCell(op == EOpAdd ? x + y : op == EOpSub ? x - y : x * y, a.getType());
    }
    default:
      return IntCell(0, EbtInt);
  }
}

// Rounds to the nearest whole number, with ties going to the even neighbour. 2.5 has the floor 2,
// which is even, and gives 2; 3.5 has the odd floor 3 and gives 4; -2.5 has the odd floor -3 and
// gives -2.
float RoundEven(float x) {
  const float fl = std::floor(x);
  const float f = x - fl;
  if (f > 0.5f) return std::ceil(x);
  if (f == 0.5f) return std::fmod(fl, 2.0f) != 0.0f ? std::ceil(x) : fl;  // parity without converting
  return fl;
}

// Computes one cell in single precision. Arguments outside a function's domain are not checked and
// give what the math library gives, such as NaN for the square root of -1.
float FloatFunction(TOperator op, float x) {
  switch (op) {
    case EOpRadians: return x * BitsToFloat(kRadiansFactorBits);
    case EOpDegrees: return x * BitsToFloat(kDegreesFactorBits);
    case EOpSin: return std::sin(x);
    case EOpCos: return std::cos(x);
    case EOpTan: return std::tan(x);
    case EOpAsin: return std::asin(x);
    case EOpAcos: return std::acos(x);
    case EOpAtan: return std::atan(x);
    case EOpSinh: return std::sinh(x);
    case EOpCosh: return std::cosh(x);
    case EOpTanh: return std::tanh(x);
    case EOpAsinh: {
      // odd, worked on |x|: x + sqrt(x*x + 1) cancels to 0 for large negative x
      const float m = std::log(std::sqrt(x * x + 1.0f) + std::fabs(x));
      return x < 0.0f ? -m : m;
    }
    case EOpAcosh: return std::log(std::sqrt(x * x - 1.0f) + x);
    case EOpAtanh: return std::log((x + 1.0f) / (1.0f - x)) * 0.5f;
    case EOpExp: return std::exp(x);
    case EOpLog: return std::log(x);
    case EOpExp2: return std::exp2(x);
    // The product with the factor is deliberate: std::log2 could differ from the run-time result
    // in the last bit.
    case EOpLog2: return std::log(x) * BitsToFloat(kLog2FactorBits);
    case EOpSqrt: return std::sqrt(x);
    case EOpInverseSqrt: return 1.0f / std::sqrt(x);
    case EOpFloor: return std::floor(x);
    case EOpCeil: return std::ceil(x);
    // Rounds toward zero by choosing the side: 1.5 takes the floor 1, -1.5 the ceiling -1.
    case EOpTrunc: return x > 0.0f ? std::floor(x) : std::ceil(x);
    // A half goes up, unlike in RoundEven: 2.5 gives 3 and -2.5 gives -2.
    case EOpRound: return x - std::floor(x) >= 0.5f ? std::ceil(x) : std::floor(x);
    case EOpRoundEven: return RoundEven(x);
    // Measured from the floor, so a negative argument has a positive fraction: -0.25 gives 0.75.
    case EOpFract: return x - std::floor(x);
    default: return 0.0f;  // dFdx, dFdy, fwidth of a constant
  }
}

}  // namespace

// Compares two structure values whose cells lie flat, member after member. Both sides follow the
// one type given, so both arrays must hold at least the cells that type calls for.
bool CompareStruct(const TType& type, const constUnion* left, const constUnion* right) {
  const TTypeList* members = type.getStruct();
  if (members == nullptr) return true;
  int64_t index = 0;
  for (const TTypeLine& m : *members) {
    const int64_t n = ConstantCellCount(*m.type);
    // A nested structure goes back through CompareStructure, not CompareStruct, since the member
    // may itself be an array of structures.
    if (m.type->getBasicType() == EbtStruct) {
      if (!CompareStructure(*m.type, left + index, right + index)) return false;
    } else {
      for (int64_t i = 0; i < n; ++i)
        if (!CellsEqual(left[index + i], right[index + i])) return false;
    }
    // Steps past the whole member, nested ones included, so that the next member starts at its own
    // first cell. After a three-cell member at index 0 the next one is read from index 3.
    index += n;
  }
  return true;
}

// Handles the array level and leaves a single structure to CompareStruct. With 3 elements of 4
// cells the elements start at cells 0, 4 and 8, and the first one that differs ends the
// comparison.
bool CompareStructure(const TType& type, const constUnion* left, const constUnion* right) {
  if (!type.isArray()) return CompareStruct(type, left, right);
  // Works on a copy stripped of its array marks, so the cell count below is that of one element
  // and the caller's type stays as it was.
  TType element = type;
  element.setArray(false);
  element.setArraySize(0);
  element.setMaxArraySize(0);
  const int64_t n = ConstantCellCount(element);
  for (int64_t k = 0; k < type.getArraySize(); ++k) {
    if (!CompareStruct(element, left + n * k, right + n * k)) return false;
  }
  return true;
}

// Folds this constant with op into a new constant node that carries this node's line; the operand
// nodes are left unchanged. A null other selects the unary operators. The answer is null when
// nothing was folded, sometimes with a message and sometimes without, so a caller has to test the
// result and not the log.
TIntermTyped* TIntermConstantUnion::fold(TOperator op, TIntermTyped* other, TInfoSink& infoSink) {
  if (values == nullptr) return nullptr;
  const int64_t leftCount = ConstantCellCount(type);

  if (other == nullptr) {
    // Unary operators.
    const UnaryFold kind = op >= 0 && static_cast<size_t>(op) < kUnaryFolds.size() ? kUnaryFolds[op] : kUnNone;
    if (kind == kUnNone) {
      infoSink.info.message(EPrefixInternalError, "Invalid unary operator for constant folding", getLine());
      return nullptr;
    }
    // These functions choose their own cell count, so FoldShapedFunction supplies both the cells
    // and the result type, and the common allocation below is bypassed.
    if (kind == kUnShaped) {
      constUnion* cells = nullptr;
      TType resultType = type;
      if (!FoldShapedFunction(op, type, values, cells, resultType)) {
        infoSink.info.message(EPrefixInternalError, "Unary operation not folded into constant", getLine());
        return nullptr;
      }
      TIntermConstantUnion* node = new TIntermConstantUnion(cells, resultType);
      node->setLine(getLine());
      return node;
    }
    // At least one cell is needed because length, any and all write cells[0] whatever the
    // operand's count is.
    const int64_t n = leftCount > 0 ? leftCount : 1;
    constUnion* cells = new constUnion[static_cast<size_t>(n)];
    TType resultType = type;
    auto notFolded = [&]() -> TIntermTyped* {
      infoSink.info.message(EPrefixInternalError, "Unary operation not folded into constant", getLine());
      return nullptr;
    };
    switch (kind) {
      case kUnLength:
      case kUnNormalize: {
        float sum = 0.0f;
        for (int64_t i = 0; i < leftCount; ++i) sum += values[i].getFConst() * values[i].getFConst();
        const float length = std::sqrt(sum);
        if (kind == kUnLength) {
          cells[0].setFConst(length);
          // The length is a single float however many components the operand had, so the operand's
          // type cannot be reused; qualifier and precision are carried over.
          resultType = TType(EbtFloat, type.getQualifier(), 1);
          resultType.setPrecision(type.getPrecision());
        } else {
          // One reciprocal is multiplied into all components: (3, 4) has length 5, so the scale is
          // 0.2 and the result about (0.6, 0.8).
          const float scale = 1.0f / length;
          for (int64_t i = 0; i < leftCount; ++i) cells[i].setFConst(values[i].getFConst() * scale);
        }
        break;
      }
      case kUnAny:
      case kUnAll: {
        // Starts at the answer for no cells, false for any and true for all; one deciding cell is
        // then enough to flip it.
        bool result = kind == kUnAll;
        for (int64_t i = 0; i < leftCount; ++i) {
          if (kind == kUnAny && BoolByte(values[i])) result = true;
          if (kind == kUnAll && !BoolByte(values[i])) result = false;
        }
        cells[0].setBConst(result);
        resultType = TType(EbtBool, type.getQualifier(), 1);
        break;
      }
      default:
        for (int64_t i = 0; i < leftCount; ++i) {
          const constUnion& c = values[i];
          // The choice follows the tag of the cell, not the type of the node, because the cells
          // carry their own basic type.
          const TBasicType t = c.getType();
          switch (kind) {
            case kUnVectorNot: cells[i].setBConst(!BoolByte(c)); break;
            case kUnNegate:
              if (t == EbtFloat)
                cells[i].setFConst(-c.getFConst());
              else if (t == EbtInt || t == EbtUInt)
                cells[i].setBits(0u - c.getUConst(), t);  // wraps: -INT_MIN is INT_MIN
              else
                return notFolded();
              break;
            case kUnLogicalNot:
              if (t != EbtBool) return notFolded();
              cells[i].setBConst(!BoolByte(c));
              break;
            // A bool is inverted logically: flipping all its bits would turn 1 into 0xFFFFFFFE,
            // which still reads as true.
            case kUnBitwiseNot:
              if (t == EbtInt || t == EbtUInt)
                cells[i].setBits(~c.getUConst(), t);
              else if (t == EbtBool)
                cells[i].setBConst(!BoolByte(c));
              else
                return notFolded();
              break;
            // The bits are read as a float without looking at the tag, so the operand must already
            // hold float cells.
            case kUnFloatFunction: cells[i].setFConst(FloatFunction(op, c.getFConst())); break;
            // The int case negates in unsigned arithmetic, so the absolute value of INT_MIN wraps
            // back to INT_MIN instead of overflowing. A uint is its own absolute value.
            case kUnAbs:
              if (t == EbtFloat)
                cells[i].setFConst(std::fabs(c.getFConst()));
              else if (t == EbtInt)
                cells[i].setBits(c.getIConst() < 0 ? 0u - c.getUConst() : c.getUConst(), EbtInt);
              else if (t == EbtUInt)
                cells[i] = c;
              else
                return notFolded();
              break;
            case kUnSign:
              if (t == EbtFloat) {
                const float x = c.getFConst();
                cells[i].setFConst(x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : x);  // +-0 and NaN stay
              } else if (t == EbtInt) {
                cells[i].setIConst(c.getIConst() > 0 ? 1 : c.getIConst() < 0 ? -1 : 0);
              } else {
                return notFolded();
              }
              break;
            // The bits stay and the tag alone changes: 1.0 becomes the int 1065353216, which is
            // 0x3F800000.
            case kUnBitsToInt: cells[i].setBits(c.getBits(), EbtInt); break;
            case kUnBitsToUint: cells[i].setBits(c.getBits(), EbtUInt); break;
            case kUnBitsToFloat: cells[i].setBits(c.getBits(), EbtFloat); break;
            default: break;
          }
        }
        // The cells were retagged in the loop, and the node's type has to follow so that both name
        // the same basic type.
        if (kind == kUnBitsToInt) resultType.setBasicType(EbtInt);
        if (kind == kUnBitsToUint) resultType.setBasicType(EbtUInt);
        if (kind == kUnBitsToFloat) resultType.setBasicType(EbtFloat);
        break;
    }
    TIntermConstantUnion* node = new TIntermConstantUnion(cells, resultType);
    node->setLine(getLine());
    return node;
  }

  // Binary operators.
  TIntermConstantUnion* rightNode = other->getAsConstantUnion();
  // Folding needs constants on both sides; otherwise the answer is null without a message.
  if (rightNode == nullptr || rightNode->values == nullptr) return nullptr;
  const TType& rightType = rightNode->type;
  const int64_t rightCount = ConstantCellCount(rightType);
  const constUnion* a = values;
  const constUnion* b = rightNode->values;
  int64_t aCount = leftCount;
  int64_t bCount = rightCount;
  TType resultType = type;
  // Brings a scalar operand to the size of the other one, so the cases below can walk both arrays
  // with one index. The copies go into a new array, which leaves the operand's own cells alone.
  if (leftCount >= 2 && rightCount == 1) {
    constUnion* widened = new constUnion[static_cast<size_t>(leftCount)];
    for (int64_t i = 0; i < leftCount; ++i) widened[i] = b[0];
    b = widened;
    bCount = leftCount;
  } else if (leftCount == 1 && rightCount >= 2) {
    constUnion* widened = new constUnion[static_cast<size_t>(rightCount)];
    for (int64_t i = 0; i < rightCount; ++i) widened[i] = a[0];
    a = widened;
    aCount = rightCount;
    // With the scalar on the left the result takes the shape of the right operand: 2.0 * vec3(1,
    // 2, 3) widens the left side to (2, 2, 2) and yields a vec3 (2, 4, 6).
    resultType = rightType;
  }
  const int64_t count = aCount;
  // Cell falls back to index n - 1, so an empty operand must be turned away before any cell is
  // read.
  if (count <= 0 || bCount <= 0) return nullptr;

  // EOpAdd is the lower bound for a binary operator; smaller values and those past the table count
  // as kBinNone.
  const BinaryFold kind =
      op >= EOpAdd && static_cast<size_t>(op) < kBinaryFolds.size() ? kBinaryFolds[op] : kBinNone;
  if (kind == kBinNone) {
    infoSink.info.message(EPrefixInternalError, "Invalid binary operator for constant folding", getLine());
    return nullptr;
  }
  if (kind == kBinModf) return nullptr;

  // A and B read through Cell, so an index past the shorter operand repeats its last cell.
  auto A = [&](int64_t i) -> const constUnion& { return Cell(a, aCount, i); };
  auto B = [&](int64_t i) -> const constUnion& { return Cell(b, bCount, i); };
  auto makeNode = [&](constUnion* cells, const TType& t) {
    TIntermConstantUnion* node = new TIntermConstantUnion(cells, t);
    node->setLine(getLine());
    return node;
  };
  // The type of the comparisons' result: a single constant bool, whatever the operands' shape.
  const TType constBool(EbtBool, EvqConst, 1);

  switch (kind) {
    case kBinArith: {
      // Arith knows three operators, so the vector and matrix products with a scalar are passed on
      // as EOpMul.
      const TOperator cellOp = op == EOpAdd ? EOpAdd : op == EOpSub ? EOpSub : EOpMul;
      constUnion* cells = new constUnion[static_cast<size_t>(count)];
      for (int64_t i = 0; i < count; ++i) cells[i] = Arith(cellOp, A(i), B(i));
      return makeNode(cells, resultType);
    }
    case kBinDivide: {
      const TBasicType t = getBasicType();
      if (t != EbtFloat && t != EbtInt && t != EbtUInt) {
        infoSink.info.message(EPrefixInternalError, "Constant folding cannot be done for \"/\"", getLine());
        return nullptr;
      }
      constUnion* cells = new constUnion[static_cast<size_t>(count)];
      for (int64_t i = 0; i < count; ++i) {
        // The float test is by value, so -0.0 counts as zero too.
        const bool zero = t == EbtFloat ? B(i).getFConst() == 0.0f : B(i).getUConst() == 0;
        if (zero) {
          infoSink.info.message(EPrefixWarning, "Divide by zero error during constant folding", getLine());
          // The folding goes on after the warning with the largest value of the type: the largest
          // finite float, 0x7FFFFFFF or 0xFFFFFFFF. The dividend plays no part, so -1.0 / 0.0 also
          // gives the positive value.
          cells[i].setBits(t == EbtFloat ? kLargestFloatBits : t == EbtInt ? 0x7FFFFFFFu : 0xFFFFFFFFu, t);
        } else if (t == EbtFloat) {
          cells[i].setFConst(A(i).getFConst() / B(i).getFConst());
        } else if (t == EbtInt) {
          const int32_t x = A(i).getIConst(), y = B(i).getIConst();
          // INT_MIN / -1 does not fit an int and is undefined in C++, so the wrapped value INT_MIN
          // is given directly.
          cells[i].setIConst(x == INT32_MIN && y == -1 ? INT32_MIN : x / y);
        } else {
          cells[i].setUConst(A(i).getUConst() / B(i).getUConst());
        }
      }
      return makeNode(cells, resultType);
    }
    case kBinShiftRight:
    case kBinShiftLeft:
    case kBinBitwise:
    case kBinRemainder: {
      constUnion* cells = new constUnion[static_cast<size_t>(count)];
      for (int64_t i = 0; i < count; ++i) {
        const TBasicType t = A(i).getType();
        // Cells other than int and uint have no integer operation and become int 0, as a bool does
        // in Arith.
        if (t != EbtInt && t != EbtUInt) {
          cells[i] = IntCell(0, EbtInt);
          continue;
        }
        const uint32_t x = A(i).getUConst(), y = B(i).getUConst();
        // Keeps the count in 0 to 31, since a C++ shift by 32 or more is undefined; a count of 33
        // shifts by 1.
        const unsigned shift = y & 31u;
        uint32_t r = 0;
        switch (op) {
          case EOpRightShift:
            // An int shifts its sign in and a uint shifts zeros in: -8 >> 1 is -4, while the same
            // bits as a uint give 0x7FFFFFFC.
            r = t == EbtInt ? static_cast<uint32_t>(A(i).getIConst() >> shift) : x >> shift;
            break;
          case EOpLeftShift: r = x << shift; break;
          case EOpAnd: r = x & y; break;
          case EOpInclusiveOr: r = x | y; break;
          case EOpExclusiveOr: r = x ^ y; break;
          // INT_MIN % -1 is answered with 0 directly because C++ leaves it undefined. Otherwise an
          // int remainder takes the sign of the dividend, as in -7 % 3 = -1.
          default:  // remainder; a zero divisor gives a
            if (y == 0)
              r = x;
            else if (t == EbtInt)
              r = A(i).getIConst() == INT32_MIN && B(i).getIConst() == -1
                      ? 0u
                      : static_cast<uint32_t>(A(i).getIConst() % B(i).getIConst());
            else
              r = x % y;
            break;
        }
        cells[i].setBits(r, t);
      }
      return makeNode(cells, resultType);
    }
    case kBinEqual:
    case kBinNotEqual: {
      bool equal = true;
      const TBasicType t = type.getBasicType();
      if (t == EbtStruct || (kind == kBinNotEqual && t == EbtUniformBuffer)) {
        equal = CompareStructure(type, a, b);
      } else {
        // Stops at the first difference, as one unequal cell settles the answer for the whole
        // operand.
        for (int64_t i = 0; i < count && equal; ++i) equal = CellsEqual(A(i), B(i));
      }
      constUnion* cells = new constUnion[1];
      // Inequality is the negated equality, so vec2(1, 2) != vec2(1, 3) is one true and not a
      // value per component. A NaN compared with itself is therefore unequal.
      cells[0].setBConst(kind == kBinEqual ? equal : !equal);
      return makeNode(cells, constBool);
    }
    case kBinRelational: {
      // Only the first cells are compared, so these operators are meant for scalars.
      const constUnion& x = A(0);
      const constUnion& y = B(0);
      bool r = false;
      // Generic so that the comparison runs in the type of the left cell: the bits 0xFFFFFFFF are
      // less than 1 as an int, but greater as a uint.
      auto compare = [op](auto p, auto q) {
        switch (op) {
          case EOpLessThan: return p < q;
          case EOpGreaterThan: return p > q;
          case EOpLessThanEqual: return p <= q;
          default: return p >= q;
        }
      };
      switch (x.getType()) {
        case EbtInt: r = compare(x.getIConst(), y.getIConst()); break;
        case EbtUInt: r = compare(x.getUConst(), y.getUConst()); break;
        case EbtFloat: r = compare(x.getFConst(), y.getFConst()); break;
        default: break;
      }
      constUnion* cells = new constUnion[1];
      cells[0].setBConst(r);
      return makeNode(cells, constBool);
    }
    case kBinLogical:
    case kBinLogicalXor: {
      constUnion* cells = new constUnion[static_cast<size_t>(count)];
      for (int64_t i = 0; i < count; ++i) {
        bool r;
        // Exclusive or of two bools is the same as their being different, so the cell comparison
        // serves for it.
        if (kind == kBinLogicalXor)
          r = !CellsEqual(A(i), B(i));
        else if (op == EOpLogicalOr)
          r = BoolByte(A(i)) || BoolByte(B(i));
        else
          r = BoolByte(A(i)) && BoolByte(B(i));
        cells[i].setBConst(r);
      }
      return makeNode(cells, resultType);
    }
    case kBinVectorTimesMatrix: {
      if (getBasicType() != EbtFloat) {
        infoSink.info.message(EPrefixInternalError, "Constant Folding cannot be done for vector times matrix",
                              getLine());
        return nullptr;
      }
      // Matrix cells are stored column by column, so column j starts at j * rows. Each result cell
      // is the dot product of the vector with one column: (1, 2) times the cells 1, 2, 3, 4 of a
      // 2x2 matrix gives 1*1 + 2*2 = 5 and 1*3 + 2*4 = 11.
      const int columns = rightType.getNominalSize();
      const int rows = rightType.getColumnSize();
      const int size = type.getNominalSize();
      constUnion* cells = new constUnion[columns > 0 ? columns : 1];
      for (int j = 0; j < columns; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < size; ++k) sum += B(static_cast<int64_t>(j) * rows + k).getFConst() * A(k).getFConst();
        cells[j].setFConst(sum);
      }
      // The result has one component per matrix column, which can differ from the vector's size,
      // so a new type is built from the column count.
      TType t(EbtFloat, type.getQualifier(), columns);
      t.setPrecision(type.getPrecision());
      return makeNode(cells, t);
    }
    case kBinMatrixTimesVector: {
      if (rightType.getBasicType() != EbtFloat) {
        infoSink.info.message(EPrefixInternalError, "Constant Folding cannot be done for matrix times vector",
                              getLine());
        return nullptr;
      }
      // Here a row is gathered across the columns, with a step of rows cells between its entries.
      // The matrix cells 1, 2, 3, 4 times (1, 2) give 1*1 + 3*2 = 7 and 2*1 + 4*2 = 10.
      const int columns = type.getNominalSize();
      const int rows = type.getColumnSize();
      constUnion* cells = new constUnion[rows > 0 ? rows : 1];
      for (int i = 0; i < rows; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < columns; ++k) sum += A(static_cast<int64_t>(k) * rows + i).getFConst() * B(k).getFConst();
        cells[i].setFConst(sum);
      }
      // The size of the result is the row count of the matrix, not the size of the vector operand.
      TType t(EbtFloat, type.getQualifier(), rows);
      t.setPrecision(type.getPrecision());
      return makeNode(cells, t);
    }
    case kBinMatrixTimesMatrix: {
      if (getBasicType() != EbtFloat || rightType.getBasicType() != EbtFloat) {
        infoSink.info.message(EPrefixInternalError, "Constant Folding cannot be done for matrix multiply", getLine());
        return nullptr;
      }
      // The product has the columns of the right matrix and the rows of the left one; the inner
      // sum runs over the left columns, which must equal the right rows.
      const int leftColumns = type.getNominalSize();
      const int leftRows = type.getColumnSize();
      const int rightColumns = rightType.getNominalSize();
      const int rightRows = rightType.getColumnSize();
      const int n = rightColumns * leftRows;
      constUnion* cells = new constUnion[n > 0 ? n : 1];
      // Cell (j, i) sums right column j against left row i. Left cells 1, 2, 3, 4 and right cells
      // 5, 6, 7, 8 give 5*1 + 6*3 = 23 first, and 23, 34, 31, 46 in all.
      for (int j = 0; j < rightColumns; ++j) {
        for (int i = 0; i < leftRows; ++i) {
          float sum = 0.0f;
          for (int k = 0; k < leftColumns; ++k)
            sum += B(static_cast<int64_t>(j) * rightRows + k).getFConst() *
                   A(static_cast<int64_t>(k) * leftRows + i).getFConst();
          // Written column by column like the operands, so the result can serve as an operand of a
          // further fold.
          cells[j * leftRows + i].setFConst(sum);
        }
      }
      TType t(EbtFloat, type.getQualifier(), rightColumns, true, false, type.getPrecision(), leftRows);
      return makeNode(cells, t);
    }
    // The kinds without a case, kBinNone and kBinModf, have already returned above.
    default:
      return nullptr;
  }
}
