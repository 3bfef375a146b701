// Division: float `div`, the integer IL divisions, and the float emulation of
// integer division used when integer IL operations are off. The emulation
// computes trunc((a + 0.5 * sign(a)) / b): pushing the dividend half a unit
// away from zero keeps an exact quotient from truncating to one below it.
// The remainder of emulated integers is the dividend less the divisor times
// that quotient.
#include "translator/kyv_compiler.h"

namespace {

bool IsIntegerBasic(uint32_t b) { return b == EbtInt || b == EbtUInt; }

}  // namespace

void TKyvCompiler::TraverseDiv(TIntermBinary* node) {
  TraverseBinarySubTree(node);
  StackSwap();  // R, L
  const uint32_t basic = node->getBasicType();
  if (basic == EbtFloat) {
    PushResultTemp(node);
    AddVectorOp(IL_OP_DIV, 3);
    return;
  }
  if (IntegerOperations() && IsIntegerBasic(basic)) {
    PushResultTemp(node);
    AddVectorOp(basic == EbtUInt ? IL_OP_U_DIV : IL_OP_I_DIV, 3);
    return;
  }
  AddEmulatedQuotient(node);
}

// The quotient of emulated integers, on the stack R, L: D = trunc((L + 0.5 *
// sign(L)) / R). Leaves D on the stack.
Operand TKyvCompiler::AddEmulatedQuotient(TIntermBinary* node) {
  const Operand left = operandStack.empty() ? Operand() : operandStack.back();
  const Operand d = PushResultTemp(node);
  AddVectorOp(IL_OP_SGN, 2);  // D = sign(L); stack R, D
  Pop();
  Push(left);
  Push(GetConstOperand(4, EbpHigh));
  Push(d);
  Push(d);
  AddVectorOp(IL_OP_MAD, 4);  // D = D * 0.5 + L; stack R, D
  Push(d);
  AddVectorOp(IL_OP_DIV, 3);  // D = D / R
  Push(d);
  AddVectorOp(IL_OP_TRC, 2);
  return d;
}

void TKyvCompiler::TraverseDivAssign(TIntermBinary* node) {
  const uint32_t basic = node->getBasicType();
  if (!IsIntegerBasic(basic)) {
    TraverseNode(node->getRight());
    TraverseNode(node->getLeft());
    HoldScalarOfMatrixUpdate(node);
    Push(operandStack.back());
    AddVectorOp(IL_OP_DIV, 3);  // L = L / R
    return;
  }
  if (IntegerOperations()) {
    TraverseNode(node->getLeft());
    TraverseNode(node->getRight());
    StackSwap();  // R, L
    const Operand left = operandStack.back();
    PushResultTemp(node);
    AddVectorOp(basic == EbtUInt ? IL_OP_U_DIV : IL_OP_I_DIV, 3);
    // The left side's Operand is reused for the write-back: translating it a
    // second time would repeat its side effects (a[k++] /= j).
    Push(left);
    AddVectorOp(IL_OP_MOV, 2);
    return;
  }
  TraverseNode(node->getRight());
  TraverseNode(node->getLeft());
  const Operand left = operandStack.back();
  const Operand d = PushResultTemp(node);
  AddVectorOp(IL_OP_SGN, 2);  // stack R, D
  Pop();
  Push(left);
  Push(GetConstOperand(4, EbpHigh));
  Push(d);
  Push(left);
  AddVectorOp(IL_OP_MAD, 4);  // L = D * 0.5 + L; stack R, L
  Push(left);
  AddVectorOp(IL_OP_DIV, 3);  // L = L / R
  Push(left);
  AddVectorOp(IL_OP_TRC, 2);
}

// The remainder of emulated integers, on the stack R, L: the quotient Q is
// formed as the emulated division forms it, then L - R * Q. Leaves the
// remainder's temporary on the stack.
void TKyvCompiler::AddEmulatedRemainder(TIntermBinary* node) {
  const Operand left = operandStack.empty() ? Operand() : operandStack.back();
  const Operand right = operandStack.size() < 2 ? Operand() : operandStack[operandStack.size() - 2];
  const Operand q = AddEmulatedQuotient(node);  // stack Q
  Push(right);
  Push(q);
  AddVectorOp(IL_OP_MUL, 3);  // Q = R * Q
  Push(left);
  PushResultTemp(node);
  AddVectorOp(IL_OP_SUB, 3);  // M = L - Q
}

// One remainder opcode for int and uint alike.
void TKyvCompiler::TraverseMod(TIntermBinary* node) {
  TraverseBinarySubTree(node);
  StackSwap();  // R, L
  if (IntegerOperations() || !IsIntegerBasic(node->getBasicType())) {
    PushResultTemp(node);
    AddVectorOp(IL_OP_U_MOD, 3);
    return;
  }
  AddEmulatedRemainder(node);
}

void TKyvCompiler::TraverseModAssign(TIntermBinary* node) {
  TraverseNode(node->getLeft());
  TraverseNode(node->getRight());
  StackSwap();  // R, L
  const Operand left = operandStack.empty() ? Operand() : operandStack.back();
  if (IntegerOperations() || !IsIntegerBasic(node->getBasicType())) {
    Push(left);
    AddVectorOp(IL_OP_U_MOD, 3);  // L = L % R
    return;
  }
  AddEmulatedRemainder(node);
  // The left side's Operand is reused for the write-back, so its index is
  // evaluated once.
  Push(left);
  AddVectorOp(IL_OP_MOV, 2);
}

void TKyvCompiler::AddIntegerDivideCode(SymbolType& type) {
  type.basicType = EbtFloat;
  Operand t1, t2, t3, q;
  t1.symbol = GetNewTemp(type);
  t2.symbol = GetNewTemp(type);
  t3.symbol = GetNewTemp(type);
  type.basicType = EbtInt;
  q.symbol = GetNewTemp(type);
  for (Operand* o : {&t1, &t2, &t3, &q}) o->SetMask();
  const TPrecision precision = static_cast<TPrecision>(type.precision);

  Push(t1);
  AddVectorOp(IL_OP_ITOF, 2);  // T1 = float(dividend)
  StackSwap();
  Push(t2);
  AddVectorOp(IL_OP_ITOF, 2);  // T2 = float(divisor)
  StackSwap();                 // T2, T1
  Push(t1);
  Push(t3);
  AddVectorOp(IL_OP_SGN, 2);  // T3 = sign(T1)
  Push(GetConstOperand(4, precision));
  Push(t3);
  AddVectorOp(IL_OP_MAD, 4);  // T3 = 0.5 * T3 + T1
  Push(t3);
  AddVectorOp(IL_OP_DIV, 3);  // T3 = T3 / T2
  Push(q);
  AddVectorOp(IL_OP_FTOI, 2);
}
