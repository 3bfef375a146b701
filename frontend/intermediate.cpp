/*
 * Builds the nodes of the shader syntax tree and checks their types. The math builders fit the
 * operands to each other through addConversion, let promote check the pair and settle the result
 * type, and fold constant operands into a new constant; null tells the caller that the types do
 * not fit. Lists are collected in aggregates whose operator is still EOpNull: growAggregate
 * extends them and setAggregateOperator closes them. After parsing, postProcess labels the root
 * and remove releases what the tree holds outside the pool.
 */
#include "frontend/intermediate.h"

#include <climits>
#include <cmath>

#include "platform/pvx.h"

namespace {

bool IsIntOrUint(TBasicType t) { return t == EbtInt || t == EbtUInt; }
// Bool is left out, so addBinaryMath refuses it for arithmetic and ordering but admits it
// separately for equality.
bool IsNumeric(TBasicType t) { return t == EbtInt || t == EbtUInt || t == EbtFloat; }

// Conversion operator by (target, source) basic type; EOpNull where there is none.
// Rows and columns: float, int, bool, uint.
constexpr TOperator kConversion[4][4] = {
    /* to float */ {EOpNull, EOpConvIntToFloat, EOpConvBoolToFloat, EOpConvUintToFloat},
    /* to int   */ {EOpConvFloatToInt, EOpNull, EOpConvBoolToInt, EOpConvIntUint},
    /* to bool  */ {EOpConvFloatToBool, EOpConvIntToBool, EOpNull, EOpConvIntToBool},
    /* to uint  */ {EOpConvFloatToUint, EOpConvIntUint, EOpConvBoolToInt, EOpNull},
};

// Row or column of a basic type in the conversion table; -1 outside the four.
int ConversionIndex(TBasicType t) {
  // The numbers must follow the row and column order of kConversion. Changing one without the
  // other would pick wrong operators with no error.
  switch (t) {
    case EbtFloat: return 0;
    case EbtInt: return 1;
    case EbtBool: return 2;
    case EbtUInt: return 3;
    default: return -1;
  }
}

// A float constant to a 32-bit integer: toward zero, held at the int range, NaN
// to 0 (what the target's signed conversion gives).
int32_t FloatToIntSaturated(float f) {
  // NaN has to be caught first: comparisons with it are false, so it would slip through both range
  // tests and reach the cast, whose result is then undefined.
  if (std::isnan(f)) return 0;
  // 2147483648 is 2 to the power 31, which a float holds exactly, while INT_MAX itself is not a
  // float value. Casting anything outside the range is undefined, so both ends are held: 3e9 gives
  // INT_MAX, -3e9 gives INT_MIN, and -2.7 passes through to -2.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int32_t>(f);
}

// Shape of an operand: nominal size, matrix flag, column size.
void SetShape(TType& t, const TType& from) {
  t.setNominalSize(from.getNominalSize());
  t.setMatrix(from.isMatrix());
  t.setColumnSize(from.getColumnSize());
}

// A computed value takes its shape from an operand but never its qualifier: the sum of two
// constants that could not be folded is a temporary, not a constant.
TType ResultType(TBasicType b, const TType& shape) {
  TType t(b, EvqTemporary);
  SetShape(t, shape);
  return t;
}

// One bool for the whole comparison, also when the operands are vectors, matrices or structures.
TType BoolScalar() { return TType(EbtBool, EvqTemporary, 1); }

// The assignments whose right operand takes part in the arithmetic.
bool IsAssignment(TOperator op) {
  // Forms such as EOpVectorTimesScalarAssign are not listed because promote derives them from
  // EOpMulAssign, and it asks this question before it changes op.
  switch (op) {
    case EOpAssign: case EOpAddAssign: case EOpSubAssign: case EOpMulAssign: case EOpDivAssign:
    case EOpModAssign: case EOpAndAssign: case EOpInclusiveOrAssign: case EOpExclusiveOrAssign:
    case EOpLeftShiftAssign: case EOpRightShiftAssign:
      return true;
    default:
      return false;
  }
}

bool IsAddSubDiv(TOperator op) {
  switch (op) {
    case EOpAdd: case EOpSub: case EOpDiv: case EOpAddAssign: case EOpSubAssign: case EOpDivAssign:
      return true;
    default:
      return false;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Promotion.

bool TIntermBinary::promote(TInfoSink&) {
  // Checks the operands, sets the result type and may replace op by a more exact one, such as
  // EOpMul by EOpMatrixTimesVector. Both operands must be set beforehand. On false the type may
  // already have been changed, so the caller has to drop the node, as the builders here do.
  const TType& L = left->getTypeRef();
  const TType& R = right->getTypeRef();
  const TBasicType lbt = L.getBasicType();
  const TBasicType rbt = R.getBasicType();

  if ((L.isArray() || R.isArray()) && L != R) return false;
  // This is the default result: the left operand's basic type and shape. The cases below that
  // return true without a setType of their own rely on it.
  setType(ResultType(lbt, L));

  // Whole arrays of equal type can be compared or assigned; any other operator on them is refused.
  if (L.isArray()) {
    if (op == EOpEqual || op == EOpNotEqual) {
      setType(BoolScalar());
      return true;
    }
    return op == EOpAssign;
  }

  if (L.isScalar() && R.isScalar()) {
    switch (op) {
      case EOpAdd: case EOpSub: case EOpMul: case EOpDiv:
      case EOpAddAssign: case EOpSubAssign: case EOpMulAssign: case EOpDivAssign:
        // Mixed int and float scalars pass here with the left type as result, but addBinaryMath
        // and addAssign do not get this far with them, since addConversion has already refused the
        // pair.
        return (lbt == rbt && IsNumeric(lbt)) || (lbt == EbtFloat && IsIntOrUint(rbt)) ||
               (IsIntOrUint(lbt) && rbt == EbtFloat);
      case EOpLeftShift: case EOpRightShift: case EOpLeftShiftAssign: case EOpRightShiftAssign:
        // The sides may differ in signedness: an int shifted by a uint is accepted and stays an
        // int.
        return IsIntOrUint(lbt) && IsIntOrUint(rbt);
      case EOpAnd: case EOpInclusiveOr: case EOpExclusiveOr:
      case EOpAndAssign: case EOpInclusiveOrAssign: case EOpExclusiveOrAssign:
      case EOpMod: case EOpModAssign:
        return lbt == rbt && IsIntOrUint(lbt);
      case EOpEqual: case EOpNotEqual:
        if (lbt != rbt) return false;
        setType(BoolScalar());
        return true;
      case EOpLessThan: case EOpGreaterThan: case EOpLessThanEqual: case EOpGreaterThanEqual:
        if (lbt != rbt || !IsNumeric(lbt)) return false;
        setType(BoolScalar());
        return true;
      case EOpLogicalOr: case EOpLogicalXor: case EOpLogicalAnd:
        if (lbt != EbtBool || rbt != EbtBool) return false;
        setType(BoolScalar());
        return true;
      default:
        // Plain assignment of scalars ends up here. Both shapes are already known to be scalar, so
        // equal basic types are enough.
        return lbt == rbt;
    }
  }

  // At least one operand is a vector or a matrix. An assignment's result has
  // the type of its l-value, so a scalar l-value takes only a scalar operand.
  if (IsAssignment(op) && L.isScalar()) return false;
  // These work component by component, so the shapes must be equal or one side must be a scalar.
  if (IsAddSubDiv(op)) {
    if (lbt != rbt) return false;
    if (L.isScalar()) {
      // The scalar is applied to each component, so the result takes the other side's shape: float
      // plus a vector of 3 gives a vector of 3.
      setType(ResultType(lbt, R));
      return true;
    }
    if (L.isVector()) {
      if (R.isMatrix()) return false;
      // Two vectors must have the same size.
      return R.isScalar() || R.getNominalSize() == L.getNominalSize();
    }
    // L is a matrix.
    if (R.isScalar()) return true;
    // Both dimensions have to agree; 2 columns of 3 cannot be added to 3 columns of 2.
    if (R.isMatrix()) return R.getNominalSize() == L.getNominalSize() && R.getColumnSize() == L.getColumnSize();
    return false;
  }

  switch (op) {
    case EOpMul:
      if (L.isScalar()) {
        if (R.isVector()) {
          // Only the operator changes, the operands are not swapped. Whoever reads an
          // EOpVectorTimesScalar or EOpMatrixTimesScalar node must therefore expect the scalar on
          // either side.
          op = EOpVectorTimesScalar;
        } else {
          op = EOpMatrixTimesScalar;
        }
        setType(ResultType(lbt, R));
        return true;
      }
      if (L.isVector()) {
        if (R.isScalar()) {
          op = EOpVectorTimesScalar;
          return true;
        }
        if (R.isVector()) {
          if (L.getNominalSize() != R.getNominalSize()) return false;
          setType(ResultType(lbt, R));
          return true;
        }
        // For a matrix the nominal size counts the columns and the column size their height. The
        // vector acts as a row, so its length must equal the column height, and the result has one
        // component per column: a vector of 3 times 2 columns of 3 gives a vector of 2.
        if (L.getNominalSize() != R.getColumnSize()) return false;
        op = EOpVectorTimesMatrix;
        setType(TType(lbt, EvqTemporary, R.getNominalSize()));
        return true;
      }
      // L is a matrix.
      if (R.isScalar()) {
        op = EOpMatrixTimesScalar;
        return true;
      }
      if (R.isVector()) {
        // The mirrored case: the vector needs one component per column, and the result is as long
        // as a column. Two columns of 3 times a vector of 2 gives a vector of 3.
        if (L.getNominalSize() != R.getNominalSize()) return false;
        op = EOpMatrixTimesVector;
        setType(TType(lbt, EvqTemporary, L.getColumnSize()));
        return true;
      }
      // The left side needs as many columns as the right side's columns are high. The result has
      // the right side's column count and the left side's height: 3 columns of 2 times 4 columns
      // of 3 gives 4 columns of 2.
      if (L.getNominalSize() != R.getColumnSize()) return false;
      op = EOpMatrixTimesMatrix;
      setType(TType(lbt, EvqTemporary, R.getNominalSize(), true, false, EbpUndefined, L.getColumnSize()));
      return true;

    case EOpMulAssign:
      if (L.isScalar()) return false;
      if (L.isVector()) {
        if (R.isScalar()) {
          op = EOpVectorTimesScalarAssign;
          return true;
        }
        if (R.isVector()) {
          if (L.getNominalSize() != R.getNominalSize()) return false;
          setType(ResultType(lbt, R));
          return true;
        }
        // The product is stored back into the vector and must keep its length, so only a square
        // matrix of that size will do.
        if (L.getInstanceSize() != R.getColumnSize() || R.getColumnSize() != R.getNominalSize()) return false;
        op = EOpVectorTimesMatrixAssign;
        setType(TType(lbt, EvqTemporary, R.getNominalSize()));
        return true;
      }
      // L is a matrix. A vector on the right would turn the node into a product
      // that no longer assigns: refused.
      if (R.isScalar()) {
        op = EOpMatrixTimesScalarAssign;
        return true;
      }
      if (R.isVector()) return false;
      // The right side must be square so that the product keeps the left side's shape: 2 columns
      // of 3 times a 2 by 2 matrix is again 2 columns of 3.
      if (L.getNominalSize() != R.getColumnSize() || R.getColumnSize() != R.getNominalSize()) return false;
      op = EOpMatrixTimesMatrixAssign;
      setType(TType(lbt, EvqTemporary, R.getNominalSize(), true, false, EbpUndefined, L.getColumnSize()));
      return true;

    case EOpLeftShift: case EOpRightShift: case EOpLeftShiftAssign: case EOpRightShiftAssign:
      // A scalar is shifted by a scalar only: the result has the first
      // operand's shape.
      if (!IsIntOrUint(lbt) || !IsIntOrUint(rbt)) return false;
      if (L.isMatrix() || R.isMatrix() || L.isScalar()) return false;
      if (R.isVector()) return L.getInstanceSize() == R.getInstanceSize();
      return true;

    case EOpAnd: case EOpInclusiveOr: case EOpExclusiveOr:
      if (L.isMatrix() || R.isMatrix()) return false;
      if (L.isVector() && R.isVector() && L.getInstanceSize() != R.getInstanceSize()) return false;
      // A scalar on the left is combined with each component of the vector, so the result takes
      // the vector's shape. The type may be set before the check below because a false result
      // makes the caller discard the node.
      if (L.isScalar()) setType(ResultType(rbt, R));
      return lbt == rbt && IsIntOrUint(lbt);

    case EOpAndAssign: case EOpInclusiveOrAssign: case EOpExclusiveOrAssign:
      // A scalar on the left was refused further up, so this turns away matrices.
      if (!L.isVector()) return false;
      if (!(R.isScalar() || (R.isVector() && R.getInstanceSize() == L.getInstanceSize()))) return false;
      return lbt == rbt && IsIntOrUint(lbt);

    case EOpMod: case EOpModAssign:
      // Integer operands only, of one basic type.
      if (lbt != rbt || !IsIntOrUint(lbt)) return false;
      if (L.isMatrix() || R.isMatrix()) return false;
      if (L.isVector()) return R.isScalar() || R.getInstanceSize() == L.getInstanceSize();
      // L scalar, R vector.
      setType(ResultType(rbt, R));
      return true;

    case EOpEqual: case EOpNotEqual:
      if (L != R) return false;
      setType(BoolScalar());
      return true;

    case EOpAssign:
      // Assignment does not spread a scalar over a vector: the shapes must agree exactly, so a
      // float cannot be assigned to a vector of 3.
      return lbt == rbt && L.getNominalSize() == R.getNominalSize() && L.getColumnSize() == R.getColumnSize() &&
             L.isMatrix() == R.isMatrix() && L.isVector() == R.isVector();

    default:
      return false;
  }
}

bool TIntermUnary::promote(TInfoSink&) {
  const TType& t = operand->getTypeRef();
  const TBasicType bt = t.getBasicType();
  switch (op) {
    case EOpNegative: case EOpPostIncrement: case EOpPostDecrement: case EOpPreIncrement: case EOpPreDecrement:
      if (!IsNumeric(bt)) return false;
      break;
    case EOpLogicalNot:
      if (bt != EbtBool || !t.isScalar()) return false;
      break;
    case EOpBitwiseNot:
      if (!IsIntOrUint(bt) || t.isMatrix()) return false;
      break;
    // These return instead of breaking, so the setType at the end is skipped and the node keeps
    // the type it already has.
    case EOpVectorLogicalNot: case EOpAbs: case EOpSign: case EOpAny: case EOpAll:
      return true;
    default:
      // Relies on the enum order: everything between the two named operators is accepted without a
      // check and without setting a type. A new operator placed in between would be accepted as
      // well.
      if (op >= EOpFloatBitsToInt && op <= EOpUnpackHalf2x16) return true;
      // All remaining operators take float operands only, so a sine of an int is refused, not
      // converted.
      if (bt != EbtFloat) return false;
      break;
  }
  setType(t);
  return true;
}

// ---------------------------------------------------------------------------
// Builders.

TIntermSymbol* TIntermediate::addSymbol(int id, const TString& name, const TType& type, int line) {
  TIntermSymbol* node = new TIntermSymbol(id, name, type);
  node->setLine(line);
  return node;
}

// The array must hold at least as many cells as the type calls for: readers such as
// promoteConstantUnion take the count from the type and cannot see the array's length.
TIntermConstantUnion* TIntermediate::addConstantUnion(constUnion* values, const TType& type, int line) {
  TIntermConstantUnion* node = new TIntermConstantUnion(values, type);
  node->setLine(line);
  return node;
}

TIntermTyped* TIntermediate::addBinaryMath(TOperator op, TIntermTyped* left, TIntermTyped* right, int line,
                                          TSymbolTable&) {
  if (left == nullptr || right == nullptr) return nullptr;
  const TType& L = left->getTypeRef();
  const TType& R = right->getTypeRef();
  switch (op) {
    case EOpAdd: case EOpSub: case EOpMul: case EOpDiv:
      // Looking at the left side is enough, because addConversion below accepts the pair only when
      // the basic types are the same.
      if (!IsNumeric(L.getBasicType())) return nullptr;
      break;
    case EOpRightShift: case EOpLeftShift:
      if (!IsIntOrUint(L.getBasicType()) || !IsIntOrUint(R.getBasicType())) return nullptr;
      break;
    case EOpEqual: case EOpNotEqual:
      // Comparing two arrays stops here, although promote itself would take arrays of equal type.
      if (L.isArray() && R.isArray()) return nullptr;
      if (!(L.getBasicType() == EbtStruct && R.getBasicType() == EbtStruct)) {
        const TBasicType b = L.getBasicType();
        if (b != R.getBasicType() || !(IsNumeric(b) || b == EbtBool)) return nullptr;
      }
      break;
    case EOpLessThan: case EOpGreaterThan: case EOpLessThanEqual: case EOpGreaterThanEqual:
      if (L.isMatrix() || L.isArray() || L.isVector() || !IsNumeric(L.getBasicType())) return nullptr;
      break;
    case EOpLogicalOr: case EOpLogicalXor: case EOpLogicalAnd:
      if (L.getBasicType() != EbtBool || L.isMatrix() || L.isArray() || L.isVector()) return nullptr;
      break;
    default:
      break;
  }

  // Two structures skip addConversion and must simply be of the same type.
  if (L.getStruct() != nullptr && R.getStruct() != nullptr) {
    if (L != R) return nullptr;
  } else {
    // The right side is fitted to the left first, then the left to the right. For the math
    // operators checked above, addConversion returns the operand itself or null, so int plus float
    // is refused and not widened.
    TIntermTyped* converted = addConversion(op, L, right);
    if (converted != nullptr) {
      right = converted;
    } else {
      converted = addConversion(op, right->getTypeRef(), left);
      if (converted == nullptr) return nullptr;
      left = converted;
    }
  }

  TIntermBinary* node = new TIntermBinary(op);
  node->setLine(line != 0 ? line : right->getLine());
  node->setLeft(left);
  node->setRight(right);
  if (!node->promote(infoSink)) {
    delete node;
    return nullptr;
  }

  TIntermConstantUnion* leftConstant = left->getAsConstantUnion();
  TIntermConstantUnion* rightConstant = right->getAsConstantUnion();
  if (leftConstant != nullptr && rightConstant != nullptr) {
    // Folding uses the node's operator and not the parameter, because promote may have replaced
    // it: a vector times a matrix must be folded as EOpVectorTimesMatrix, not component by
    // component. If fold returns null, the unfolded node is kept.
    TIntermTyped* folded = leftConstant->fold(node->getOp(), rightConstant, infoSink);
    if (folded != nullptr) {
      delete node;
      return folded;
    }
  }
  return node;
}

// Returns the node itself when it already fits, a new node when a conversion is needed, or null
// when none is possible. Callers must therefore go on with the result and not with the node they
// passed in.
TIntermTyped* TIntermediate::addConversion(TOperator op, const TType& type, TIntermTyped* node) {
  const TType& from = node->getTypeRef();
  const TBasicType fromBasic = from.getBasicType();
  // The sampler test depends on the sampler types lying side by side in the enum between these
  // two.
  if (fromBasic == EbtVoid || (fromBasic >= EbtSampler3D && fromBasic <= EbtSamplerExternalNV12)) return nullptr;
  if (from == type) return node;
  // A structure fits only its own type, which the line above has already let through, unless one
  // of the two sides is a uniform block.
  if (type.getQualifier() != EvqUniformBlock && from.getQualifier() != EvqUniformBlock &&
      (type.getStruct() != nullptr || from.getStruct() != nullptr))
    return nullptr;
  if (type.isArray() || from.isArray()) return nullptr;

  TBasicType promoteTo;
  // Only the four scalar constructors really change a type. For other operators this is a mere
  // check.
  switch (op) {
    case EOpConstructInt: promoteTo = EbtInt; break;
    case EOpConstructUint: promoteTo = EbtUInt; break;
    case EOpConstructBool: promoteTo = EbtBool; break;
    case EOpConstructFloat: promoteTo = EbtFloat; break;
    case EOpRightShift: case EOpLeftShift: case EOpLeftShiftAssign: case EOpRightShiftAssign:
      return IsIntOrUint(type.getBasicType()) && IsIntOrUint(fromBasic) ? node : nullptr;
    default:
      // Only the basic type is compared: a float against a vector of floats passes, and it is left
      // to promote to judge the shapes.
      return type.getBasicType() == fromBasic ? node : nullptr;
  }

  // Constants are converted now, cell by cell, so no conversion node is left in the tree for them.
  if (TIntermConstantUnion* constant = node->getAsConstantUnion()) return promoteConstantUnion(promoteTo, constant);

  const int to = ConversionIndex(promoteTo);
  const int source = ConversionIndex(fromBasic);
  if (to < 0) {
    infoSink.info.message(EPrefixInternalError, "Bad promotion type", node->getLine());
    return nullptr;
  }
  // The test for -1 has to come before the table access. EOpNull then covers both a source outside
  // the table and the diagonal, where source and target are the same basic type.
  const TOperator conversion = source < 0 ? EOpNull : kConversion[to][source];
  if (conversion == EOpNull) {
    infoSink.info.message(EPrefixInternalError, "Bad promotion node", node->getLine());
    return nullptr;
  }
  // Only the basic type changes, the shape stays: converting a vector of 3 ints to float gives a
  // vector of 3 floats.
  TType t(promoteTo, EvqTemporary, from.getNominalSize(), from.isMatrix(), from.isArray(), EbpUndefined,
          from.getColumnSize());
  TIntermUnary* unary = new TIntermUnary(conversion, t);
  unary->setLine(node->getLine());
  unary->setOperand(node);
  return unary;
}

TIntermTyped* TIntermediate::promoteConstantUnion(TBasicType promoteTo, TIntermConstantUnion* node) {
  const TType& from = node->getTypeRef();
  const int64_t count = ConstantCellCount(from);
  // The type checks count only when there are cells to convert, so an empty constant passes with
  // any type.
  if (count > 0 && ConversionIndex(promoteTo) < 0) {
    infoSink.info.message(EPrefixInternalError, "Incorrect data type found", node->getLine());
    return nullptr;
  }
  const constUnion* source = node->getUnionArrayPointer();
  const TBasicType fromBasic = from.getBasicType();
  if (ConversionIndex(fromBasic) < 0 && count > 0) {
    infoSink.info.message(EPrefixInternalError, "Cannot promote", node->getLine());
    return nullptr;
  }
  // At least one cell is allocated, so that even an empty constant has an array behind it.
  constUnion* cells = new constUnion[count > 0 ? static_cast<size_t>(count) : 1];
  for (int64_t i = 0; i < count && source != nullptr; ++i) {
    const constUnion& c = source[i];
    switch (promoteTo) {
      case EbtFloat:
        switch (fromBasic) {
          case EbtFloat: cells[i].setFConst(c.getFConst()); break;
          case EbtInt: cells[i].setFConst(static_cast<float>(c.getIConst())); break;
          case EbtUInt: cells[i].setFConst(static_cast<float>(c.getUConst())); break;
          default: cells[i].setFConst(c.getBConst() ? 1.0f : 0.0f); break;
        }
        break;
      case EbtInt:
      case EbtUInt: {
        // Int and uint share one path that works on the 32 bits and then tags the cell with the
        // target type. A float of -1.0 becomes int -1, or as uint the same bits, 4294967295.
        uint32_t bits;
        switch (fromBasic) {
          case EbtFloat: bits = static_cast<uint32_t>(FloatToIntSaturated(c.getFConst())); break;
          case EbtInt: case EbtUInt: bits = c.getUConst(); break;
          default: bits = c.getBConst() ? 1u : 0u; break;
        }
        cells[i].setBits(bits, promoteTo);
        break;
      }
      default:  // bool
        switch (fromBasic) {
          // Anything but zero is true, so 0.25 gives true, and so does NaN, which is unequal to
          // zero.
          case EbtFloat: cells[i].setBConst(c.getFConst() != 0.0f); break;
          case EbtInt: case EbtUInt: cells[i].setBConst(c.getUConst() != 0); break;
          default: cells[i].setBConst(c.getBConst()); break;
        }
        break;
    }
  }
  // The source's qualifier is kept, so a converted constant still counts as one where EvqConst is
  // tested, as in addComma.
  TType t(promoteTo, from.getQualifier(), from.getNominalSize(), from.isMatrix(), from.isArray(), EbpUndefined,
          from.getColumnSize());
  // The constructor above takes only the array flag, so both sizes have to be copied separately.
  if (from.isArray()) {
    t.setArraySize(from.getArraySize());
    t.setMaxArraySize(from.getMaxArraySize());
  }
  return addConstantUnion(cells, t, node->getLine());
}

TIntermTyped* TIntermediate::addUnaryMath(TOperator op, TIntermNode* childNode, int line, TSymbolTable&) {
  // A null child and a child without a type end alike, in an internal error message and null.
  TIntermTyped* child = childNode != nullptr ? childNode->getAsTyped() : nullptr;
  if (child == nullptr) {
    infoSink.info.message(EPrefixInternalError, "Bad type in AddUnaryMath", line);
    return nullptr;
  }
  const TType& t = child->getTypeRef();
  switch (op) {
    case EOpNegative: case EOpPostIncrement: case EOpPostDecrement: case EOpPreIncrement: case EOpPreDecrement:
      if (t.getBasicType() == EbtStruct || t.getBasicType() == EbtUniformBuffer || t.isArray()) return nullptr;
      break;
    case EOpLogicalNot:
      if (t.getBasicType() != EbtBool || t.isMatrix() || t.isArray() || t.isVector()) return nullptr;
      break;
    default:
      break;
  }

  // Void serves as the mark for "not a scalar constructor". The four constructors become
  // conversions to the child's own shape and never reach the unary node below.
  TBasicType constructTo = EbtVoid;
  switch (op) {
    case EOpConstructInt: constructTo = EbtInt; break;
    case EOpConstructUint: constructTo = EbtUInt; break;
    case EOpConstructBool: constructTo = EbtBool; break;
    case EOpConstructFloat: constructTo = EbtFloat; break;
    default: break;
  }
  if (constructTo != EbtVoid) {
    TType target(constructTo, EvqTemporary, t.getNominalSize(), t.isMatrix(), t.isArray(), EbpUndefined,
                 t.getColumnSize());
    return addConversion(op, target, child);
  }

  TIntermUnary* node = new TIntermUnary(op);
  node->setLine(line != 0 ? line : child->getLine());
  node->setOperand(child);
  if (!node->promote(infoSink)) {
    delete node;
    return nullptr;
  }
  // Folding comes after promote, so fold sees only operands whose types were accepted. The null
  // stands for the missing second operand.
  if (TIntermConstantUnion* constant = child->getAsConstantUnion()) {
    TIntermTyped* folded = constant->fold(op, nullptr, infoSink);
    if (folded != nullptr) return folded;
  }
  return node;
}

TIntermTyped* TIntermediate::addAssign(TOperator op, TIntermTyped* left, TIntermTyped* right, int line) {
  if (left == nullptr || right == nullptr) return nullptr;
  TIntermBinary* node = new TIntermBinary(op);
  node->setLine(line != 0 ? line : left->getLine());
  // Only the right side is fitted, since the left is the storage and its type is fixed. The result
  // may be the right operand itself or a new node, so it is this one that goes into the tree.
  TIntermTyped* converted = addConversion(op, left->getTypeRef(), right);
  if (converted == nullptr) {
    delete node;
    return nullptr;
  }
  node->setLeft(left);
  node->setRight(converted);
  if (!node->promote(infoSink)) {
    delete node;
    return nullptr;
  }
  return node;
}

// Neither checks the operands nor works out a result type, since promote is not called: the caller
// has to set the type of the node. The index may be null as far as the line number is concerned,
// but the base is stored unchecked.
TIntermTyped* TIntermediate::addIndex(TOperator op, TIntermTyped* base, TIntermTyped* index, int line) {
  TIntermBinary* node = new TIntermBinary(op);
  node->setLine(line != 0 ? line : (index != nullptr ? index->getLine() : 0));
  node->setLeft(base);
  node->setRight(index);
  return node;
}

TIntermTyped* TIntermediate::setAggregateOperator(TIntermNode* node, TOperator op, int line) {
  TIntermAggregate* aggregate;
  // A null node, such as an empty argument list, gives an aggregate without children.
  if (node == nullptr) {
    aggregate = new TIntermAggregate;
  } else if (node->getAsAggregate() != nullptr && node->getAsAggregate()->getOp() == EOpNull) {
    // An open list is closed in place and keeps its children.
    aggregate = node->getAsAggregate();
  } else {
    aggregate = new TIntermAggregate;
    // Anything else becomes the single child of a new aggregate. This includes an aggregate that
    // already has an operator: in f(g(x)) the call g(x) must stay one argument and not have its
    // operator overwritten.
    aggregate->getSequence().push_back(node);
    if (line == 0) line = node->getLine();
  }
  return auxAggregateOperator(aggregate, op, line);
}

TIntermTyped* TIntermediate::auxAggregateOperator(TIntermAggregate* node, TOperator op, int line) {
  if (node == nullptr) return nullptr;
  node->setOperator(op);
  if (line != 0) node->setLine(line);
  TIntermSequence& sequence = node->getSequence();
  // Must come before the loop: an empty sequence has no child that is not constant and would
  // otherwise go on to folding.
  if (sequence.empty()) return node;
  for (TIntermNode* child : sequence) {
    if (child == nullptr || child->getAsConstantUnion() == nullptr) return node;
  }
  // Reached only when each child is a constant. If no folded value comes back, the aggregate
  // itself is returned.
  TIntermTyped* folded = foldAggregate(op, sequence, infoSink);
  return folded != nullptr ? folded : node;
}

TIntermAggregate* TIntermediate::growAggregate(TIntermNode* left, TIntermNode* right, int line) {
  if (left == nullptr && right == nullptr) return nullptr;
  TIntermAggregate* aggregate = nullptr;
  // Only a list without an operator may be extended. Called with a and b, this makes a new list of
  // two; called again with that list and c, it appends c to the same node. A finished call on the
  // left is wrapped as a child instead.
  if (left != nullptr && left->getAsAggregate() != nullptr && left->getAsAggregate()->getOp() == EOpNull) {
    aggregate = left->getAsAggregate();
  } else {
    aggregate = new TIntermAggregate;
    // A new sequence that takes two nodes at once (the first two arguments of
    // a call) gets room for both in one allocation.
    if (left != nullptr && right != nullptr) aggregate->getSequence().reserve(2);
    if (left != nullptr) aggregate->getSequence().push_back(left);
  }
  // Null nodes are left out and not stored, so no null child enters a sequence here.
  if (right != nullptr) aggregate->getSequence().push_back(right);
  if (line != 0) aggregate->setLine(line);
  return aggregate;
}

// Always makes a new level, even around an open list, which growAggregate would have extended.
TIntermAggregate* TIntermediate::makeAggregate(TIntermNode* node, int line) {
  if (node == nullptr) return nullptr;
  TIntermAggregate* aggregate = new TIntermAggregate;
  aggregate->getSequence().push_back(node);
  aggregate->setLine(line != 0 ? line : node->getLine());
  return aggregate;
}

// The statement form: either block may be null, and a constant condition is not folded away.
TIntermNode* TIntermediate::addSelection(TIntermTyped* cond, TIntermNodePair code, int line) {
  TIntermSelection* node = new TIntermSelection(cond, code.node1, code.node2);
  node->setLine(line);
  return node;
}

TIntermTyped* TIntermediate::addSelection(TIntermTyped* cond, TIntermTyped* trueBlock, TIntermTyped* falseBlock,
                                         int line) {
  if (cond == nullptr || trueBlock == nullptr || falseBlock == nullptr) return nullptr;
  // EOpSequence is no constructor and no shift, so addConversion only checks that the basic types
  // agree and inserts nothing. A choice between int and float is refused in both directions.
  TIntermTyped* converted = addConversion(EOpSequence, trueBlock->getTypeRef(), falseBlock);
  if (converted != nullptr) {
    falseBlock = converted;
  } else {
    converted = addConversion(EOpSequence, falseBlock->getTypeRef(), trueBlock);
    if (converted == nullptr) return nullptr;
    trueBlock = converted;
  }
  TIntermConstantUnion* c = cond->getAsConstantUnion();
  // Folds only when the condition and both branches are constants. With a constant condition but a
  // branch that is not constant, the whole selection node is built.
  if (c != nullptr && trueBlock->getAsConstantUnion() != nullptr && falseBlock->getAsConstantUnion() != nullptr &&
      c->getUnionArrayPointer() != nullptr) {
    return c->getUnionArrayPointer()[0].getBConst() ? trueBlock : falseBlock;
  }
  TIntermSelection* node = new TIntermSelection(cond, trueBlock, falseBlock, trueBlock->getTypeRef());
  node->setLine(line);
  return node;
}

// A switch shares the node type of an if: the body takes the place of the true block, the false
// block is null, and the flag is what tells the two apart.
TIntermNode* TIntermediate::addSelection(TIntermTyped* expression, TIntermAggregate* body, int line) {
  TIntermSelection* node = new TIntermSelection(expression, body, nullptr);
  node->setSwitch(true);
  node->setLine(line);
  return node;
}

TIntermTyped* TIntermediate::addComma(TIntermTyped* left, TIntermTyped* right, int line) {
  if (left == nullptr || right == nullptr) return right;
  // A constant on the left has no effect, so the right one alone is the value and remains a
  // constant.
  if (left->getQualifier() == EvqConst && right->getQualifier() == EvqConst) return right;
  TIntermAggregate* aggregate = growAggregate(left, right, line);
  // Setting the operator closes the list, so a, b, c nests: the node for a, b is no longer open
  // and becomes the first child of the next comma.
  aggregate->setOperator(EOpComma);
  TType t = right->getTypeRef();
  // The right operand may be a constant while the left is not. Without this the expression would
  // pass for a constant as a whole.
  t.changeQualifier(EvqTemporary);
  aggregate->setType(t);
  return aggregate;
}

TIntermAggregate* TIntermediate::addSwizzle(TVectorFields& fields, int line) {
  TIntermAggregate* node = new TIntermAggregate(EOpSequence);
  node->setLine(line);
  // The count is held between 0 and 4, so a bad one cannot lead to a negative allocation or to
  // reading more than four offsets.
  const int num = fields.num < 0 ? 0 : (fields.num > 4 ? 4 : fields.num);
  // Swizzles are among the most frequent nodes: the offsets get their whole
  // sequence at once, share one type to copy from, and take their cells
  // from one block (each node reads only its own).
  const TType offsetType(EbtInt, EvqConst, 1);
  node->getSequence().reserve(static_cast<size_t>(num));
  constUnion* cells = num > 0 ? new constUnion[num] : nullptr;
  for (int i = 0; i < num; ++i) {
    cells[i].setIConst(fields.offsets[i]);
    // Offsets 0 and 2 give two int constants, 0 and 2, in that order.
    node->getSequence().push_back(addConstantUnion(cells + i, offsetType, line));
  }
  return node;
}

// Parts that the loop does not have are passed as null. testFirst is false for a loop that runs
// its body before the first test.
TIntermNode* TIntermediate::addLoop(TIntermNode* body, TIntermTyped* test, TIntermTyped* terminal, bool testFirst,
                                    int line) {
  TIntermLoop* node = new TIntermLoop(body, test, terminal, testFirst);
  node->setLine(line);
  return node;
}

// For branches without a value, such as break, continue or a plain return.
TIntermBranch* TIntermediate::addBranch(TOperator op, int line) { return addBranch(op, nullptr, line); }

TIntermBranch* TIntermediate::addBranch(TOperator op, TIntermTyped* expression, int line) {
  TIntermBranch* node = new TIntermBranch(op, expression);
  node->setLine(line);
  return node;
}

bool TIntermediate::postProcess(TIntermNode* root, EShLanguage) {
  if (root == nullptr) return true;
  TIntermAggregate* aggregate = root->getAsAggregate();
  // A root that is still an open list becomes a sequence, so that outputTree prints it as one and
  // does not report an operator that was never set.
  if (aggregate != nullptr && aggregate->getOp() == EOpNull) aggregate->setOperator(EOpSequence);
  return true;
}

void TIntermediate::remove(TIntermNode* root) {
  // Deleting a node gives nothing back: its memory and that of its members
  // belong to the pool. The one thing the walk frees is the heap copy of a
  // pragma table that function definitions hold, and a parsed shader's
  // definitions are the root's children. When every copy alive in the process
  // sits on the root or one of its children, releasing those does all that
  // walking the whole tree would do; otherwise the tree is walked.
  TIntermAggregate* top = root != nullptr ? root->getAsAggregate() : nullptr;
  // Without an aggregate at the root there are no children to count here, so the general walk
  // takes over.
  if (top == nullptr) {
    RemoveAllTreeNodes(root);
    return;
  }
  int held = top->getPragmaTable() != nullptr ? 1 : 0;
  for (TIntermNode* child : top->getSequence()) {
    TIntermAggregate* definition = child != nullptr ? child->getAsAggregate() : nullptr;
    if (definition != nullptr && definition->getPragmaTable() != nullptr) ++held;
  }
  // The live count covers the whole process. If three copies are found here and four are alive,
  // the fourth sits deeper in this tree or in another one, and only the full walk can tell which.
  if (held != TIntermAggregate::livePragmaTables()) {
    RemoveAllTreeNodes(root);
    return;
  }
  for (TIntermNode* child : top->getSequence()) {
    if (TIntermAggregate* definition = child != nullptr ? child->getAsAggregate() : nullptr) {
      // Called for each aggregate child, with or without a table, so releasePragmaTable has to
      // accept a node that holds none.
      definition->releasePragmaTable();
    }
  }
  top->releasePragmaTable();
}
