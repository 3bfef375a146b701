// The early-return analyser, the guards that keep writes after a return from
// taking effect, and the two small operand-stack primitives.
#include "translator/kyv_analyzer.h"
#include "translator/kyv_compiler.h"


// Each call clears result and returnSeen, so the answer for one function does not leak into the
// next. A lone return outside loops with nothing after it gives false.
bool TKyvAnalyzer::FunctionHasEarlyReturn(TIntermAggregate* function) {
  result = 0;
  returnSeen = 0;
  active = 1;
  TraverseNode(function);
  active = 0;
  return result != 0;
}

void TKyvAnalyzer::TraverseBinaryNode(TIntermBinary* node) {
  // Left operand, then right, with the left spine walked without recursion.
  WalkLeftSpine(
      node, [&](TIntermNode* leftmost) { TraverseNode(leftmost); },
      [&](TIntermBinary* b) { TraverseNode(b->getRight()); });
}

void TKyvAnalyzer::TraverseUnaryNode(TIntermUnary* node) { TraverseNode(node->getOperand()); }
void TKyvAnalyzer::TraverseSymbolNode(TIntermSymbol*) {}
void TKyvAnalyzer::TraverseConstantNode(TIntermConstantUnion*) {}

void TKyvAnalyzer::TraverseAggregateNode(TIntermAggregate* node) {
  for (TIntermNode* child : node->getSequence()) {
    // The test runs before each child, so a return counts as early here only when a sibling
    // follows it. In { if (c) return; x = b; } the return sets returnSeen inside the nested node,
    // and the assignment after it then sets result.
    if (active != 0 && returnSeen != 0) result = 1;
    TraverseNode(child);
  }
}

void TKyvAnalyzer::TraverseSelectionNode(TIntermSelection* node) {
  TraverseNode(node->getCondition());
  if (node->getTrueBlock() != nullptr) TraverseNode(node->getTrueBlock());
  if (node->getFalseBlock() != nullptr) TraverseNode(node->getFalseBlock());
}

void TKyvAnalyzer::TraverseBranchNode(TIntermBranch* node) {
  if (node->getFlowOp() != EOpReturn || active == 0) return;
  // A return in a loop is early even if it is the only one, as later iterations would otherwise
  // still run.
  if (loopDepth > 0) result = 1;
  if (returnSeen == 0) {
    returnSeen = 1;
  } else {
    // A second return also counts: if (c) return a; else return b; gives true although no
    // statement follows either one.
    result = 1;
  }
}

void TKyvAnalyzer::TraverseLoopNode(TIntermLoop* node) {
  ++loopDepth;
  if (node->isTestFirst() && node->getTest() != nullptr) TraverseNode(node->getTest());
  if (node->getBody() != nullptr) TraverseNode(node->getBody());
  if (node->getTerminal() != nullptr) TraverseNode(node->getTerminal());
  --loopDepth;
}

// Expects the destination of the coming write on top of the stack. True means an IF was opened and
// an ENDIF is owed.
bool TKyvCompiler::AddEarlyReturnIf() {
  KyvFunction& f = *currentFunction;
  if (f.earlyReturnInUse == 0 || f.returnedMark == 0 || f.guardedSinceReturn != 0) return false;
  if (operandStack.empty()) return false;
  const Symbol* d = operandStack.back().symbol;
  if (d == nullptr) return false;
  const uint32_t id = d->GetILID();
  // A write to a function's own local has no effect after the return, so only destinations that
  // outlive the function are guarded. The id range includes both ends.
  const bool outlives = d->GetIsOutOrInOut() || (id >= 4608 && id <= 8191) || f.name == "main(";
  if (!outlives) return false;
  OpenIfNotReturned();
  return true;
}

void TKyvCompiler::OpenIfNotReturned() {
  const Operand& flag = currentFunction->earlyReturnFlag;
  Push(flag);
  AddIfConditionOp(IL_RELOP_LE, static_cast<TPrecision>(flag.symbol != nullptr ? flag.symbol->GetType().precision : 0), 5);
}

bool TKyvCompiler::OpenStatementReturnGuard() {
  KyvFunction& f = *currentFunction;
  if (f.earlyReturnInUse == 0 || f.returnedMark == 0 || f.guardedSinceReturn != 0) return false;
  OpenIfNotReturned();
  // While this is set, AddEarlyReturnIf and the guard around calls stay out, so a statement is not
  // guarded twice.
  f.guardedSinceReturn = 1;
  return true;
}

void TKyvCompiler::CloseStatementReturnGuard() {
  // The guard opened only outside any other with no return since, so what
  // follows it is there again.
  currentFunction->guardedSinceReturn = 0;
  currentFunction->code.push_back(IL_OP_ENDIF);
}

void TKyvCompiler::AddEarlyReturnEndIf() {
  const KyvFunction& f = *currentFunction;
  if (f.earlyReturnInUse != 0 && f.returnedMark != 0) currentFunction->code.push_back(IL_OP_ENDIF);
}

void TKyvCompiler::StackSwap() {
  // With L, R on the stack, a is R and b is L. Pushing a first leaves R, L, with the left operand
  // on top.
  const Operand a = Pop();
  const Operand b = Pop();
  Push(a);
  Push(b);
}

void TKyvCompiler::InsertILComment(const std::string&) {}
void TKyvCompiler::InsertILComment(int) {}
