// The binary visitor: arithmetic, shifts and bitwise operators, comparisons,
// the vector and matrix products, assignment and the compound assignments.
// Division, the logical operators and the access operators are handed whole
// to their own routines.
//
// Operand orders (L the left value, R the right one): "swapped" leaves R, L
// with L on top, "plain" leaves L, R with R on top. With a result temporary T
// pushed above them AddVectorOp(op, 3) computes T = L op R in swapped order
// and T = R op L in plain order.
#include <utility>
#include <vector>

#include "translator/kyv_compiler.h"

namespace {

// Deeper operand trees than these are refused rather than walked: the walk
// recurses once per level.
constexpr int kMaxBinaryDepth = 500;
constexpr uint32_t kMaxExpressionNesting = 1000;

// Whether a path below node holds more than limit binary nodes (node
// counted), found without recursion; stops at the first such path.
bool DeeperThan(TIntermBinary* node, int limit) {
  std::vector<std::pair<TIntermBinary*, int>> pending = {{node, 1}};
  while (!pending.empty()) {
    const auto [b, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    for (TIntermTyped* child : {b->getLeft(), b->getRight()}) {
      TIntermBinary* c = child != nullptr ? child->getAsBinaryNode() : nullptr;
      if (c != nullptr) pending.push_back({c, depth + 1});
    }
  }
  return false;
}

enum class Order { kSubtree, kSwapped, kPlain };

// The value operators whose operands are walked without TraverseBinarySubTree
// and so take its depth limit here: a chain of them (a && b && ...) recurses
// once per level as well.
bool DepthGuarded(TOperator op) {
  switch (op) {
    case EOpRightShift: case EOpLeftShift: case EOpAnd: case EOpInclusiveOr: case EOpExclusiveOr:
    case EOpEqual: case EOpNotEqual: case EOpLessThan: case EOpGreaterThan: case EOpLessThanEqual:
    case EOpGreaterThanEqual: case EOpVectorTimesScalar: case EOpVectorTimesMatrix: case EOpMatrixTimesVector:
    case EOpMatrixTimesScalar: case EOpLogicalOr: case EOpLogicalXor: case EOpLogicalAnd: case EOpMod:
    case EOpMatrixTimesMatrix:
      return true;
    default:
      return false;
  }
}

bool HasBinaryChild(TIntermBinary* node) {
  TIntermTyped* left = node->getLeft();
  TIntermTyped* right = node->getRight();
  return (left != nullptr && left->getAsBinaryNode() != nullptr) ||
         (right != nullptr && right->getAsBinaryNode() != nullptr);
}

bool IsYuvLayout(TLayout layout) {
  return layout == ElqRgb2Yuv601 || layout == ElqRgb2Yuv709 || layout == ElqYuv2Yuv;
}

}  // namespace

// m op= s with a scalar s: the operation is made column by column, each
// column written before the next is read, and s may be a component of m
// itself (m *= m[0].y): s is copied to a temporary first, so every column
// takes the value s had before the assignment. The stack holds s, m and
// keeps that order; any other update is left as it is.
void TKyvCompiler::HoldScalarOfMatrixUpdate(TIntermBinary* node) {
  if (!node->getLeft()->isMatrix() || node->getRight()->isMatrix() || operandStack.size() < 2) return;
  const Operand m = Pop();
  PushResultTemp(node->getRight());  // s, T
  AddVectorOp(IL_OP_MOV, 2);  // T = s, leaving T
  Push(m);
}

Operand TKyvCompiler::PushResultTemp(TIntermTyped* node) {
  Operand t;
  t.symbol = GetNewTemp(GetTypeFromNode(node));
  t.SetMask();
  Push(t);
  return t;
}

bool TKyvCompiler::EnterExpression(TIntermTyped* node) {
  if (expressionNesting >= kMaxExpressionNesting) {
    internalError("Running out of stack depth");
    PushResultTemp(node);
    return false;
  }
  ++expressionNesting;
  return true;
}

void TKyvCompiler::TraverseBinarySubTree(TIntermBinary* node) {
  if (HasBinaryChild(node) && DeeperThan(node, kMaxBinaryDepth)) {
    internalError("Running out of stack depth");
    PushResultTemp(node);
    PushResultTemp(node);
    return;
  }
  TraverseNode(node->getLeft());
  TraverseNode(node->getRight());
}

void TKyvCompiler::TraverseBinaryNode(TIntermBinary* node) {
  if (!EnterExpression(node)) return;
  if (!RefusedOnTarget(node)) VisitBinary(node);
  LeaveExpression();
}

void TKyvCompiler::VisitBinary(TIntermBinary* node) {
  if (DepthGuarded(node->getOp()) && HasBinaryChild(node) && DeeperThan(node, kMaxBinaryDepth)) {
    internalError("Running out of stack depth");
    PushResultTemp(node);
    return;
  }
  auto operands = [&](Order order) {
    if (order == Order::kSubtree) {
      TraverseBinarySubTree(node);
    } else {
      TraverseNode(node->getLeft());
      TraverseNode(node->getRight());
    }
    if (order != Order::kPlain) StackSwap();
  };
  auto vectorOp = [&](Order order, ILOpCode op) {
    operands(order);
    PushResultTemp(node);
    AddVectorOp(op, 3);
  };
  auto basicTypeOfTop = [&]() -> uint32_t {
    const Symbol* s = operandStack.empty() ? nullptr : operandStack.back().symbol;
    return s != nullptr ? s->GetBasicType() : static_cast<uint32_t>(EbtFloat);
  };
  // The compare's own temporary: of the value's type for an integer compare,
  // otherwise a scalar float.
  auto compareTemp = [&](bool integerForm) {
    Operand t;
    const Symbol* top = operandStack.empty() ? nullptr : operandStack.back().symbol;
    if (top != nullptr && integerForm) {
      t.symbol = GetNewTemp(SymbolType(top->GetType()));
    } else {
      t.symbol = GetNewTemp(SD_SCALAR, DefaultPrecision());
    }
    t.SetMask();
    Push(t);
    return t;
  };
  auto equality = [&](ILRelOp relop, ILOpCode reduce) {
    operands(Order::kPlain);
    compareTemp(IntegerOperations());
    AddCompareOp(relop, 3, true, reduce);
  };
  auto relational = [&](Order order, ILOpCode signedOp, ILOpCode unsignedOp, ILRelOp floatRelation) {
    operands(order);
    const bool integerForm = IntegerOperations() && basicTypeOfTop() != EbtFloat;
    const Operand t = compareTemp(integerForm);
    const uint32_t basic = t.symbol->GetBasicType();
    if (basic == EbtInt) {
      AddVectorOp(signedOp, 3);
    } else if (basic == EbtUInt) {
      AddVectorOp(unsignedOp, 3);
    } else {
      AddCompareOp(floatRelation, 3, true, IL_OP_MUL);
    }
    if (integerForm) {
      Operand result = PushResultTemp(node);
      AddConversion();
      AddIntToBoolConversionLogic(GetTypeFromNode(node), result);
    }
  };
  auto compound = [&](ILOpCode op) {
    operands(Order::kSwapped);
    HoldScalarOfMatrixUpdate(node);
    Push(operandStack.empty() ? Operand() : operandStack.back());
    AddVectorOp(op, 3);
  };

  switch (node->getOp()) {
    case EOpAdd: vectorOp(Order::kSubtree, IL_OP_ADD); break;
    case EOpSub: vectorOp(Order::kSubtree, IL_OP_SUB); break;
    case EOpMul: vectorOp(Order::kSubtree, IL_OP_MUL); break;
    case EOpDiv: TraverseDiv(node); break;
    case EOpRightShift: {
      operands(Order::kSwapped);
      const Operand t = PushResultTemp(node);
      AddVectorOp(t.symbol->GetBasicType() == EbtUInt ? IL_OP_U_SHR : IL_OP_I_SHR, 3);
      break;
    }
    case EOpLeftShift: vectorOp(Order::kSwapped, IL_OP_I_SHL); break;
    case EOpAnd: vectorOp(Order::kSwapped, IL_OP_AND); break;
    case EOpInclusiveOr: vectorOp(Order::kSwapped, IL_OP_I_OR); break;
    case EOpExclusiveOr: vectorOp(Order::kSwapped, IL_OP_I_XOR); break;
    case EOpEqual: equality(IL_RELOP_EQ, IL_OP_MUL); break;
    case EOpNotEqual: equality(IL_RELOP_NE, IL_OP_ADD); break;
    case EOpLessThan: relational(Order::kSwapped, IL_OP_I_LT, IL_OP_U_LT, IL_RELOP_LT); break;
    case EOpGreaterThan: relational(Order::kPlain, IL_OP_I_LT, IL_OP_U_LT, IL_RELOP_LT); break;
    case EOpLessThanEqual: relational(Order::kPlain, IL_OP_I_GE, IL_OP_U_GE, IL_RELOP_GE); break;
    case EOpGreaterThanEqual: relational(Order::kSwapped, IL_OP_I_GE, IL_OP_U_GE, IL_RELOP_GE); break;
    case EOpVectorTimesScalar: vectorOp(Order::kSwapped, IL_OP_MUL); break;
    case EOpVectorTimesMatrix:
      operands(Order::kPlain);
      PushResultTemp(node);
      AddMatrixOp();
      break;
    case EOpMatrixTimesVector:
      operands(Order::kSwapped);
      PushResultTemp(node);
      AddReverseMatrixOp();
      break;
    case EOpMatrixTimesScalar: vectorOp(Order::kSwapped, IL_OP_MUL); break;
    case EOpLogicalOr: TraverseLogicalOr(node); break;
    case EOpLogicalXor: TraverseLogicalXor(node); break;
    case EOpLogicalAnd: TraverseLogicalAnd(node); break;
    case EOpIndexDirect: TraverseIndexDirect(node); break;
    case EOpIndexIndirect: TraverseIndexIndirect(node); break;
    case EOpIndexDirectStruct: TraverseStructDot(node); break;
    case EOpIndexDirectBlock: TraverseIndexUniformBuffer(node); break;
    case EOpVectorSwizzle: TraverseVectorSwizzle(node); break;
    case EOpMod: TraverseMod(node); break;
    case EOpModf:
      TraverseNode(node->getRight());
      TraverseNode(node->getLeft());
      PushResultTemp(node);
      AddModfOp();
      break;
    case EOpMatrixTimesMatrix:
      operands(Order::kSwapped);
      PushResultTemp(node);
      AddMatrixTimesMatrixOp();
      break;
    case EOpAssign: {
      TraverseNode(node->getLeft());
      Symbol* target = operandStack.empty() ? nullptr : operandStack.back().symbol;
      TraverseNode(node->getRight());
      Symbol* value = operandStack.empty() ? nullptr : operandStack.back().symbol;
      const std::vector<Symbol*> globals = currentFunction->globals;
      StackSwap();

      const TType leftType = node->getLeft()->getType();
      if (IsYuvLayout(leftType.getLayoutQualifier())) {
        AddYUVOutputPatching(leftType.getLayoutQualifier(), leftType.getPrecision());
        break;
      }
      if (currentFunction->name == globalFunction.name && target != nullptr) {
        bool global = false;
        for (const Symbol* g : globals) global = global || g == target;
        if (global && (value == nullptr || value->GetFreq() != SF_CONSTANT)) {
          // Both Operands stay; the statement drops them.
          internalError("Right side must be a constant expression");
          break;
        }
      }
      if (target != nullptr && target->GetIsArray()) {
        // A whole array copied: every element of both sides is used, so
        // the link gives a uniform array all its registers and declares and
        // exports every element of an output varying.
        const int elements = static_cast<int>(target->GetType().arraySize);
        for (int e = 0; e < elements; ++e) {
          target->AddArrayElementUsed(e);
          if (value != nullptr && value->GetIsArray()) value->AddArrayElementUsed(e);
        }
        MarkOutputVaryingElements(currentFunction->varyings, node->getLeft(), 0, elements);
      }
      if (target == nullptr || target->GetType().dimension != SD_STRUCT) {
        AddVectorOp(IL_OP_MOV, 2);
        break;
      }
      // Structure: members of mixed precision are moved as they are;
      // otherwise both sides take the members' one precision.
      bool high = false;
      bool lower = false;
      if (TTypeList* members = leftType.getStruct()) {
        for (const TTypeLine& line : *members) {
          if (line.type == nullptr) continue;
          const TPrecision p = line.type->getPrecision();
          high = high || p == EbpHigh;
          lower = lower || p == EbpLow || p == EbpMedium;
        }
      }
      if (!(high && lower)) {
        Operand l = Pop();
        Operand r = Pop();
        const uint16_t p = high ? EbpHigh : EbpMedium;
        for (Symbol* s : {r.symbol, l.symbol}) {
          if (s == nullptr) continue;
          s->GetType().precision = p;
          s->GetType().defaultPrecision = p;
        }
        Push(r);
        Push(l);
      }
      AddVectorOp(IL_OP_MOV, 2);
      break;
    }
    case EOpAddAssign: compound(IL_OP_ADD); break;
    case EOpSubAssign: compound(IL_OP_SUB); break;
    case EOpMulAssign: compound(IL_OP_MUL); break;
    case EOpVectorTimesMatrixAssign: TraverseVectorTimesMatrixAssign(node); break;
    case EOpVectorTimesScalarAssign: compound(IL_OP_MUL); break;
    case EOpMatrixTimesScalarAssign: compound(IL_OP_MUL); break;
    case EOpMatrixTimesMatrixAssign: TraverseMatrixTimesMatrixAssign(node); break;
    case EOpDivAssign: TraverseDivAssign(node); break;
    case EOpModAssign: TraverseModAssign(node); break;
    case EOpAndAssign: compound(IL_OP_AND); break;
    case EOpInclusiveOrAssign: compound(IL_OP_I_OR); break;
    case EOpExclusiveOrAssign: compound(IL_OP_I_XOR); break;
    case EOpLeftShiftAssign: compound(IL_OP_I_SHL); break;
    case EOpRightShiftAssign: {
      operands(Order::kSwapped);
      const Operand target = operandStack.empty() ? Operand() : operandStack.back();
      const bool unsignedTarget = target.symbol != nullptr && target.symbol->GetBasicType() == EbtUInt;
      Push(target);
      AddVectorOp(unsignedTarget ? IL_OP_U_SHR : IL_OP_I_SHR, 3);
      break;
    }
    default:
      internalError("unexpected operator");
      PushResultTemp(node);
      break;
  }
}
