// Selections: if statements and conditional expressions as `ifc` (ne) ...
// `else` ... `endif` blocks, and switch statements as `switch` ... `endswitch`
// with their case labels written by the branch visitor.
#include "translator/kyv_compiler.h"

namespace {

TPrecision PrecisionOf(const Operand& op) {
  return static_cast<TPrecision>(op.symbol != nullptr ? op.symbol->GetType().precision : 0);
}

}  // namespace

void TKyvCompiler::TraverseSelectionNode(TIntermSelection* node) {
  const bool guarded = node->getTypeRef().getBasicType() == EbtVoid && OpenStatementReturnGuard();
  TraverseSelectionStatement(node);
  if (guarded) CloseStatementReturnGuard();
}

void TKyvCompiler::TraverseSelectionStatement(TIntermSelection* node) {
  if (node->isSwitch()) {
    TraverseSwitch(node);
    return;
  }
  const bool expression = node->getTypeRef().getBasicType() != EbtVoid;
  // A conditional expression nests like the other expression visits.
  if (expression && !EnterExpression(node)) return;

  Operand result;
  if (expression) {
    result.symbol = GetNewTemp(GetTypeFromNode(node));
    result.SetMask();
  }

  const size_t depth = StackDepth();
  TraverseNode(node->getCondition());
  if (StackDepth() == depth) Push(Operand());
  const Operand condition = operandStack.back();
  if (IntegerOperations() && condition.symbol != nullptr && condition.symbol->GetBasicType() != EbtFloat) {
    Operand converted;
    converted.symbol = GetNewTemp(static_cast<SymbolDimension>(condition.symbol->GetType().dimension),
                                  PrecisionOf(condition));
    converted.SetMask();
    Push(converted);
    AddConversion();
  }
  AddIfConditionOp(IL_RELOP_NE, PrecisionOf(operandStack.back()), 5);

  // One branch: the conditional expression moves its value into the result,
  // a statement drops whatever its expressions left.
  auto branch = [&](TIntermNode* block) {
    const size_t before = StackDepth();
    TraverseNode(block);
    if (expression) {
      if (StackDepth() == before) Push(Operand());
      Push(result);
      AddVectorOp(IL_OP_MOV, 2);
    }
    TrimStack(before);
  };
  if (node->getTrueBlock() != nullptr) branch(node->getTrueBlock());
  if (node->getFalseBlock() != nullptr) {
    currentFunction->code.push_back(IL_OP_ELSE);
    branch(node->getFalseBlock());
  }
  currentFunction->code.push_back(IL_OP_ENDIF);

  if (expression) {
    TrimStack(depth);
    Push(result);
    LeaveExpression();
  }
}

void TKyvCompiler::TraverseSwitch(TIntermSelection* node) {
  const size_t depth = StackDepth();
  TraverseNode(node->getCondition());
  Operand selector = StackDepth() > depth ? Pop() : Operand();
  TrimStack(depth);
  AppendSimpleOpCode(currentFunction->code, IL_OP_SWITCH, Operand(), &selector, 1, nullptr, false, false);
  TIntermNode* body = node->getTrueBlock();
  if (body != nullptr && body->getAsAggregate() != nullptr) {
    TraverseAggregateNode(body->getAsAggregate());
  } else {
    TraverseNode(body);
  }
  TrimStack(depth);
  currentFunction->code.push_back(IL_OP_ENDSWITCH);
}
