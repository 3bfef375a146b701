// v *= M and A *= B: the product goes into a temporary first (the variable is
// one of its own sources) and is moved back; the right operand is translated
// before the left one.
#include "translator/kyv_compiler.h"

void TKyvCompiler::TraverseVectorTimesMatrixAssign(TIntermBinary* node) {
  TraverseNode(node->getRight());
  TraverseNode(node->getLeft());  // M, v
  const Operand v = operandStack.back();
  StackSwap();  // v, M
  PushResultTemp(node);
  AddMatrixOp();
  Push(v);
  AddVectorOp(IL_OP_MOV, 2);
}

void TKyvCompiler::TraverseMatrixTimesMatrixAssign(TIntermBinary* node) {
  TraverseNode(node->getRight());
  TraverseNode(node->getLeft());  // B, A
  const Operand a = operandStack.back();
  PushResultTemp(node);
  AddMatrixTimesMatrixOp();  // D = A * B
  Push(a);
  AddVectorOp(IL_OP_MOV, 2);
}
