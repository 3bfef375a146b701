// The multi-argument numeric built-ins: min, max, mix and matrixCompMult as
// one instruction, clamp (with its integer forms and the saturating move),
// pow, step, smoothstep, mod, modf and the two-argument atan. Each leaves
// its result as the one new Operand on the stack.
#include "frontend/interm_node.h"
#include "frontend/types.h"
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

namespace {

constexpr uint32_t kOnes = 0xDB6u;   // all four selectors read 1.0
constexpr uint32_t kZeros = 0xB6Du;  // all four selectors read 0.0

Operand Reading(Operand op, uint32_t selectors) {
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | selectors;
  return op;
}

Operand Negated(Operand op) {
  op.swizzle ^= operand_bits::kNegate;
  return op;
}

// Every entry of a constant node equals the value (each read by its own
// type tag).
bool ConstantIsAll(TIntermTyped* node, float value) {
  TIntermConstantUnion* c = node != nullptr ? node->getAsConstantUnion() : nullptr;
  if (c == nullptr || c->getUnionArrayPointer() == nullptr) return false;
  const int64_t n = ConstantCellCount(c->getTypeRef());
  if (n <= 0) return false;
  const constUnion* v = c->getUnionArrayPointer();
  for (int64_t i = 0; i < n; ++i) {
    float f;
    switch (v[i].getType()) {
      case EbtInt: f = static_cast<float>(v[i].getIConst()); break;
      case EbtUInt: f = static_cast<float>(v[i].getUConst()); break;
      case EbtBool: f = v[i].getBConst() ? 1.0f : 0.0f; break;
      default: f = v[i].getFConst(); break;
    }
    if (f != value) return false;
  }
  return true;
}

}  // namespace

void TKyvCompiler::TraverseSimpleVectorBuiltin(TIntermAggregate* node, ILOpCode op, int n) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  PushResultTemp(node);
  AddVectorOp(op, n);
}

// cmov_logical for a back end that has it; the Zentho target has none and
// keeps booleans as 0.0 and 1.0 in float lanes, where the per-component
// select cmp (s != 0) ? y : x is exact for float and integer values alike.
void TKyvCompiler::TraverseMixBool(TIntermAggregate* node) {
  if (!ForZenthoTarget()) {
    TraverseSimpleVectorBuiltin(node, IL_OP_CMOV_LOGICAL, 4);
    return;
  }
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);  // x, y, s
  PushResultTemp(node);
  AddSelectOp(IL_RELOP_NE, IL_CMPVAL_0_0);
}

void TKyvCompiler::TraverseClamp(TIntermAggregate* node) {
  TIntermSequence& args = node->getSequence();
  const uint32_t basic = GetTypeFromNode(node).basicType;
  if (IntegerOperations() && (basic == EbtInt || basic == EbtUInt)) {
    // max(x, lo), then min with hi, in one temporary.
    Operand values[3];
    for (size_t i = 0; i < 3; ++i) {
      if (i < args.size()) {
        TraverseNode(args[i]);
        values[i] = Pop();
      }
    }
    const bool unsignedForm = basic == EbtUInt;
    Push(values[0]);
    Push(values[1]);
    const Operand t = PushResultTemp(node);
    AddVectorOp(unsignedForm ? IL_OP_U_MAX : IL_OP_I_MAX, 3);
    Push(values[2]);
    Push(t);
    AddVectorOp(unsignedForm ? IL_OP_U_MIN : IL_OP_I_MIN, 3);
    return;
  }
  for (TIntermNode* argument : args) TraverseNode(argument);
  if (args.size() == 3 && ConstantIsAll(args[1]->getAsTyped(), 0.0f) && ConstantIsAll(args[2]->getAsTyped(), 1.0f)) {
    // clamp(x, 0, 1): one saturated move. The two bound constants are no
    // longer read: their Symbols go (their definitions stay).
    for (int i = 0; i < 2; ++i) {
      const Operand bound = Pop();
      if (bound.symbol != nullptr && !ownedSymbols.empty() && ownedSymbols.back() == bound.symbol) {
        delete ownedSymbols.back();
        ownedSymbols.pop_back();
      }
    }
    Operand t;
    t.symbol = GetNewTemp(GetTypeFromNode(node));
    t.SetMask();
    t.swizzle |= operand_bits::kSaturate;
    Push(t);
    AddVectorOp(IL_OP_MOV, 2);
    return;
  }
  StackReverse(3);
  PushResultTemp(node);
  AddVectorOp(IL_OP_CLAMP, 4);
}

void TKyvCompiler::TraversePow(TIntermAggregate* node) {
  TIntermSequence& args = node->getSequence();
  const size_t depth = StackDepth();
  auto wrongCount = [&]() {
    internalError("Builtin function pow() must have two parameters.");
    // The result still takes its place, so the stack keeps its balance.
    TrimStack(depth);
    PushResultTemp(node);
  };
  if (args.empty()) return wrongCount();
  TraverseNode(args[0]);
  const Symbol* xs = operandStack.empty() ? nullptr : operandStack.back().symbol;
  if (args.size() < 2) return wrongCount();
  TraverseNode(args[1]);
  const Symbol* ys = operandStack.empty() ? nullptr : operandStack.back().symbol;
  if (args.size() > 2) return wrongCount();
  StackSwap();
  PushResultTemp(node);
  const bool inITemp = (xs != nullptr && xs->GetITempILID() != -1) || (ys != nullptr && ys->GetITempILID() != -1);
  if (inITemp) {
    AddVectorOp(IL_OP_POW, 3);
  } else {
    AddScalarOp(IL_OP_POW, 3);
  }
}

void TKyvCompiler::TraverseStep(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  PushResultTemp(node);
  AddVectorOp(IL_OP_SUB, 3);
  // (x - edge < 0.0) ? 0.0 : 1.0, the two values read from T's own register.
  const Operand r = Pop();
  Push(Reading(r, kOnes));
  Push(Reading(r, kZeros));
  Push(r);
  Push(r);
  AddSelectOp(IL_RELOP_LT, IL_CMPVAL_0_0);
}

void TKyvCompiler::TraverseSmoothStep(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  const Operand x = Pop();
  StackSwap();
  const Operand e0 = operandStack.empty() ? Operand() : operandStack.back();
  StackSwap();
  Operand t1;
  t1.symbol = GetNewTemp(GetTypeFromNode(node));
  t1.SetMask();
  Operand t2;
  t2.symbol = GetNewTemp(GetTypeFromNode(node));
  t2.SetMask();

  Push(t1);
  AddVectorOp(IL_OP_SUB, 3);  // e1 - e0
  t1 = Pop();
  Push(e0);
  Push(x);
  Push(t2);
  AddVectorOp(IL_OP_SUB, 3);  // x - e0
  t2 = Pop();
  // t = clamp((x - e0) / (e1 - e0), 0, 1)
  Push(t1);
  Push(t2);
  Operand saturated = t2;
  saturated.swizzle |= operand_bits::kSaturate;
  Push(saturated);
  AddVectorOp(IL_OP_DIV, 3);
  Pop();
  Push(t2);
  Push(t2);
  Push(t1);
  AddVectorOp(IL_OP_MUL, 3);  // t * t into T1
  // t * t * (3 - 2t)
  Push(GetConstOperand(0, EbpHigh));
  Push(t2);
  Push(Negated(GetConstOperand(1, EbpHigh)));
  Push(t2);
  AddVectorOp(IL_OP_MAD, 4);
  Push(t2);
  AddVectorOp(IL_OP_MUL, 3);
}

void TKyvCompiler::TraverseMod(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  const Operand y = operandStack.empty() ? Operand() : operandStack.back();
  StackSwap();
  const Operand x = operandStack.empty() ? Operand() : operandStack.back();
  // x - y * floor(x / y)
  Operand t = PushResultTemp(node);
  AddVectorOp(IL_OP_DIV, 3);
  Push(t);
  AddVectorOp(IL_OP_FLR, 2);
  t = Pop();
  Push(x);
  Push(y);
  Push(Negated(t));
  Push(t);
  AddVectorOp(IL_OP_MAD, 4);
}

void TKyvCompiler::TraverseModf(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  PushResultTemp(node);
  AddModfOp();
}

void TKyvCompiler::AddModfOp() {
  const Operand t = Pop();
  const Operand whole = Pop();
  const Operand x = Pop();
  // The whole part into the output variable, the fraction as the value.
  // The component-wise writer names its destination register directly and
  // writes each component from the source's component of the same name, so
  // an output variable that is a component chosen at run time, an element
  // addressed at run time, one held in an indexable temporary or a swizzle
  // that reorders or skips components (i.xwyz, i.yz: the source's first
  // component goes to the swizzle's first) gets the whole part through a
  // temporary and a move that guards, addresses and orders it.
  const bool direct = whole.symbol == nullptr || t.symbol == nullptr ||
                      (whole.componentIndexSymbol == nullptr && whole.indexRegister < 1 &&
                       whole.symbol->GetITempILID() == -1 && !IsRealSwizzle(whole));
  Push(x);
  if (direct) {
    Push(whole);
    AddScalarOp(IL_OP_TRC, 2);
  } else {
    Operand part;
    part.symbol = GetNewTemp(t.symbol->GetType());
    part.SetMask();
    Push(part);
    AddScalarOp(IL_OP_TRC, 2);
    part = Pop();
    Push(part);
    Push(whole);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
    Push(part);
  }
  Push(x);
  Push(t);
  AddScalarOp(IL_OP_SUB, 3);
}

void TKyvCompiler::TraverseATan(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  StackSwap();
  const Operand y = operandStack.empty() ? Operand() : operandStack.back();
  const Operand x = operandStack.size() < 2 ? Operand() : operandStack[operandStack.size() - 2];
  // atan(y / x), corrected to the quadrant of (x, y).
  const Operand t = PushResultTemp(node);
  AddVectorOp(IL_OP_DIV, 3);
  const Operand r = operandStack.back();
  Push(t);
  AddAtanOp();
  AddAtanQuadrantSelect(x, y, r);
}
