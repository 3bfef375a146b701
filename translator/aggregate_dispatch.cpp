// The aggregate dispatch: statement sequences, function definitions and their
// parameters, the comma operator, constructors and every built-in function
// with more than one argument, each handed to its lowering by the node's
// operator.
#include "translator/kyv_compiler.h"
#include "translator/sampler_calls.h"

namespace {

// Relational operator of the component-wise comparison built-ins, equal ..
// greaterThanEqual in operator order.
constexpr ILRelOp kComparisonRelOps[] = {IL_RELOP_EQ, IL_RELOP_NE, IL_RELOP_LT,
                                         IL_RELOP_GT, IL_RELOP_LE, IL_RELOP_GE};

bool IsComparison(TOperator op) { return op >= EOpVectorEqual && op <= EOpGreaterThanEqual; }

}  // namespace

void TKyvCompiler::TraverseAggregateNode(TIntermAggregate* node) {
  const TOperator op = node->getOp();
  switch (op) {
    case EOpSequence: TraverseSequence(node); return;
    case EOpFunction: TraverseFunction(node); return;
    case EOpParameters: TraverseParameters(node); return;
    default: break;
  }

  // Everything else is an expression: its nesting is limited like that of
  // the binary and unary visits, since calls and constructors recurse too.
  const bool hasValue = node->getTypeRef().getBasicType() != EbtVoid;
  if (!EnterExpression(node)) {
    if (!hasValue) Pop();  // a void call leaves nothing
    return;
  }

  const bool intOps = IntegerOperations();
  const SymbolType type = GetTypeFromNode(node);
  switch (op) {
    case EOpFunctionCall: TraverseFunctionCall(node); break;
    case EOpMul: TraverseSimpleVectorBuiltin(node, IL_OP_MUL, 3); break;
    case EOpComma: {
      // Every operand but the last is evaluated for its effects only; a void
      // call among them leaves nothing, so the stack is cut back to its depth
      // rather than popped once.
      TIntermSequence& operands = node->getSequence();
      for (size_t i = 0; i < operands.size(); ++i) {
        const size_t depth = StackDepth();
        TraverseNode(operands[i]);
        if (i + 1 < operands.size()) TrimStack(depth);
      }
      break;
    }
    case EOpAtan: TraverseATan(node); break;
    case EOpPow: TraversePow(node); break;
    case EOpMod: TraverseMod(node); break;
    case EOpMin:
    case EOpMax: {
      const bool isMin = op == EOpMin;
      ILOpCode il = isMin ? IL_OP_MIN : IL_OP_MAX;
      if (intOps && type.basicType == EbtInt) il = isMin ? IL_OP_I_MIN : IL_OP_I_MAX;
      if (intOps && type.basicType == EbtUInt) il = isMin ? IL_OP_U_MIN : IL_OP_U_MAX;
      TraverseSimpleVectorBuiltin(node, il, 3);
      break;
    }
    case EOpClamp: TraverseClamp(node); break;
    case EOpMix: TraverseSimpleVectorBuiltin(node, IL_OP_LRP, 4); break;
    case EOpMixBool: TraverseMixBool(node); break;
    case EOpStep: TraverseStep(node); break;
    case EOpSmoothStep: TraverseSmoothStep(node); break;
    case EOpDistance: TraverseDistance(node); break;
    case EOpDot: TraverseDot(node); break;
    case EOpCross: TraverseCross(node); break;
    case EOpFaceForward: TraverseFaceForward(node); break;
    case EOpReflect: TraverseReflect(node); break;
    case EOpRefract: TraverseRefract(node); break;
    case EOpOuterProduct: TraverseOuterProduct(node); break;
    case EOpModf: TraverseModf(node); break;
    case EOpItof:
    case EOpFtoi:
      // Conversions the front end has already applied: nothing is written;
      // an expression still leaves one Operand.
      if (hasValue) PushResultTemp(node);
      break;
    case EOpConstructStruct: TraverseConstructStruct(node); break;
    default:
      if (IsComparison(op)) {
        TraverseComparison(node, kComparisonRelOps[op - EOpVectorEqual]);
        if (intOps) {
          // The float 0.0/1.0 result becomes a value of the node's own type.
          Operand r;
          r.symbol = GetNewTemp(type);
          r.SetMask();
          Push(r);
          AddConversion();
          Operand normalised;
          AddIntToBoolConversionLogic(type, normalised);
        }
      } else if (op >= EOpConstructInt && op <= EOpConstructUVec4) {
        Construct(type, node->getSequence());
      } else if (op >= EOpConstructMat2x2 && op <= EOpConstructMat4x4) {
        ConstructMatrix(type, node->getSequence());
      } else if (const SamplerCallDescription* d = FindSamplerCall(op)) {
        GenerateSamplerAccess(node, d->withOptional, d->withoutOptional, d->projective, d->shadow, d->lod, d->offset,
                              d->offsetArgument);
      } else {
        internalError("unexpected operator");
        // An expression leaves one Operand even when it cannot be lowered,
        // so the enclosing handler does not take one that is not its own.
        if (hasValue) PushResultTemp(node);
      }
      break;
  }
  LeaveExpression();
}

void TKyvCompiler::TraverseSequence(TIntermAggregate* node) {
  for (TIntermNode* child : node->getSequence()) {
    const size_t depth = StackDepth();
    // A statement after a return runs whole under the guard; jumps and case
    // labels keep their place in the structure (a return guards itself).
    const bool guarded = child != nullptr && child->getKind() != EIntermBranch && OpenStatementReturnGuard();
    TraverseNode(child);
    TrimStack(depth);
    if (guarded) CloseStatementReturnGuard();
  }
}
