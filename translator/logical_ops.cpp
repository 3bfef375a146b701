// ||, && and ^^. The first two short-circuit: the right operand's code sits
// inside an IL if block, so it runs only when the left operand does not decide
// the result. Results are float scalars 0.0 or 1.0 whatever the integer
// operations option. A constant source still names a register; the
// temporaries allocated for them are never read.
#include "translator/kyv_compiler.h"

namespace {

constexpr uint32_t kAllZero = 5u | 5u << 3 | 5u << 6 | 5u << 9;
constexpr uint32_t kAllOne = 6u | 6u << 3 | 6u << 6 | 6u << 9;

Operand Constant(const Operand& reg, uint32_t selectors) {
  Operand c = reg;
  c.swizzle = (c.swizzle & ~operand_bits::kSelectors) | selectors;
  return c;
}

struct LogicalEmitter {
  TKyvCompiler& c;

  Operand Scalar() {
    Operand t;
    t.symbol = c.GetNewTemp(SD_SCALAR, c.DefaultPrecision());
    t.SetMask();
    return t;
  }
  // mov dst.x <- the constant, the source naming reg; leaves dst.
  void Move(const Operand& dst, const Operand& reg, uint32_t selectors) {
    c.Push(Constant(reg, selectors));
    c.Push(dst);
    c.AddVectorOp(IL_OP_MOV, 2);
  }
  // Translates the operand and opens "if operand > 0.0".
  void IfTrue(TIntermTyped* operand) {
    c.TraverseNode(operand);
    const Symbol* s = c.StackDepth() > 0 ? c.operandStack.back().symbol : nullptr;
    const TPrecision p = s != nullptr ? static_cast<TPrecision>(s->GetType().precision) : c.DefaultPrecision();
    c.AddIfConditionOp(IL_RELOP_GT, p, 5);
  }
  void Token(uint32_t t) { c.GetCurrentFunction().code.push_back(t); }
};

}  // namespace

void TKyvCompiler::TraverseLogicalOr(TIntermBinary* node) {
  LogicalEmitter e{*this};
  const Operand r = e.Scalar();
  e.Move(r, r, kAllZero);
  Pop();
  e.IfTrue(node->getLeft());
  e.Move(r, e.Scalar(), kAllOne);
  Pop();
  e.Token(IL_OP_ELSE);
  e.IfTrue(node->getRight());
  e.Move(r, e.Scalar(), kAllOne);
  e.Token(IL_OP_ENDIF);
  e.Token(IL_OP_ENDIF);
}

void TKyvCompiler::TraverseLogicalAnd(TIntermBinary* node) {
  LogicalEmitter e{*this};
  const Operand r = e.Scalar();
  e.Move(r, r, kAllZero);
  Pop();
  e.IfTrue(node->getLeft());
  e.IfTrue(node->getRight());
  e.Move(r, e.Scalar(), kAllOne);
  e.Token(IL_OP_ENDIF);
  e.Token(IL_OP_ENDIF);
}

void TKyvCompiler::TraverseLogicalXor(TIntermBinary* node) {
  TraverseNode(node->getLeft());
  TraverseNode(node->getRight());
  StackSwap();  // b, a
  if (IntegerOperations()) {
    PushResultTemp(node);
    AddVectorOp(IL_OP_I_XOR, 3);
    return;
  }
  // Two truth values of 0.0 or 1.0 differ exactly when their sum is 1.0.
  LogicalEmitter e{*this};
  const Operand s = e.Scalar();
  Push(s);
  AddVectorOp(IL_OP_ADD, 3);
  AddIfConditionOp(IL_RELOP_EQ, static_cast<TPrecision>(s.symbol->GetType().precision), 6);
  const Operand x = e.Scalar();
  e.Move(x, x, kAllOne);
  Pop();
  e.Token(IL_OP_ELSE);
  e.Move(x, x, kAllZero);
  e.Token(IL_OP_ENDIF);
}
