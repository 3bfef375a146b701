// The geometric built-ins (distance, dot, cross, faceforward, reflect,
// refract), the component-wise comparisons and outerProduct. The
// four-component instructions read 0.0 in the components a narrower source
// does not use (its unused selectors are zero-filled).
#include "translator/kyv_compiler.h"
#include "translator/op_sequence.h"

using opseq::Emit;

namespace {

constexpr uint32_t kZeros = 0xB6Du;  // all four selectors read 0.0

// The operand's component c alone, as the source of a scalar destination:
// its selector moves to the first position, the one such a destination
// reads (left in place, the first position would read nothing).
Operand Only(Operand op, int c) {
  const Swiz s = SelectorAt(op.swizzle, c);
  op.swizzle = WithSelector(op.swizzle & ~operand_bits::kSelectors, 0, s);
  return op;
}

}  // namespace

void TKyvCompiler::TraverseDistance(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  if (operandStack.size() >= 2) {
    ZeroUnusedCmp(operandStack.back());
    ZeroUnusedCmp(operandStack[operandStack.size() - 2]);
  }
  PushResultTemp(node);
  AddVectorOp(IL_OP_DIST, 3);
}

void TKyvCompiler::TraverseDot(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  // The zeros of b cancel the components of a beyond its size.
  if (!operandStack.empty()) ZeroUnusedCmp(operandStack.back());
  PushResultTemp(node);
  AddVectorOp(IL_OP_DP4, 3);
}

void TKyvCompiler::TraverseCross(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  StackSwap();
  Operand t;
  t.symbol = GetNewTemp(SD_VEC3, static_cast<TPrecision>(GetTypeFromNode(node).precision));
  t.SetMask();
  Push(t);
  AddVectorOp(IL_OP_CRS, 3);
}

void TKyvCompiler::TraverseFaceForward(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  if (!operandStack.empty()) ZeroUnusedCmp(operandStack.back());
  PushResultTemp(node);
  AddVectorOp(IL_OP_FACEFORWARD, 4);
}

void TKyvCompiler::TraverseReflect(TIntermAggregate* node) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  if (!operandStack.empty()) ZeroUnusedCmp(operandStack.back());
  StackSwap();
  PushResultTemp(node);
  AddVectorOp(IL_OP_REFLECT, 3);
}

void TKyvCompiler::TraverseComparison(TIntermAggregate* node, ILRelOp relop) {
  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  StackSwap();
  PushResultTemp(node);
  AddCompareOp(relop, 3, false, IL_OP_MUL);
}

// eta * I - (eta * dot(N, I) + sqrt(k)) * N with k = 1 - eta^2 (1 - dot(N, I)^2),
// and 0.0 where k < 0.
void TKyvCompiler::TraverseRefract(TIntermAggregate* node) {
  IL_Float ones;
  for (uint32_t& lane : ones.bits) lane = 0x3F800000u;
  Operand one;
  one.symbol = SymbolFromFloatConstantDefinition(&ones, DefaultPrecision());

  for (TIntermNode* argument : node->getSequence()) TraverseNode(argument);
  const Operand eta = Pop();
  Operand n = Pop();
  Operand i = Pop();
  CleanUnusedCmp(n);
  CleanUnusedCmp(i);

  Operand res;
  res.symbol = GetNewTemp(GetTypeFromNode(node));
  res.SetMask();
  const auto p = static_cast<TPrecision>(res.symbol->GetType().precision);
  auto scalar = [&]() {
    Operand t;
    t.symbol = GetNewTemp(SD_SCALAR, p);
    t.SetMask();
    return t;
  };
  const Operand d = scalar();

  // d = dot(N, I) over I's width (its selectors after the trim).
  switch (i.GetVectorDimension()) {
    case 1: Emit(*this, IL_OP_MUL, {n, i}, d); break;
    case 2: {
      Operand v;
      v.symbol = GetNewTemp(SD_VEC2, p);
      v.SetMask();
      const Operand product = Emit(*this, IL_OP_MUL, {n, i}, v);
      Emit(*this, IL_OP_ADD, {Only(product, 1), Only(product, 0)}, d);
      break;
    }
    case 3: Emit(*this, IL_OP_DP3, {n, i}, d); break;
    default: Emit(*this, IL_OP_DP4, {n, i}, d); break;
  }
  const Operand s = scalar();
  Emit(*this, IL_OP_MUL, {d, d}, s, true);
  const Operand u = scalar();
  Operand inverted = s;
  inverted.swizzle |= operand_bits::kInvert;
  Emit(*this, IL_OP_MUL, {inverted, eta}, u, true);
  const Operand k = scalar();
  // -eta on a copy: the later reads of eta keep its own sign (an argument
  // that is already negated stays negated there).
  Operand negatedEta = eta;
  negatedEta.swizzle ^= operand_bits::kNegate;
  Push(one);
  Push(u);
  Push(negatedEta);
  Push(k);
  AddVectorOp(IL_OP_MAD, 4);
  AddIfConditionOp(IL_RELOP_LT, static_cast<TPrecision>(k.symbol->GetType().precision), 5);

  Operand zero = scalar();
  zero.swizzle = (zero.swizzle & ~operand_bits::kSelectors) | kZeros;
  Emit(*this, IL_OP_MOV, {zero}, res);
  currentFunction->code.push_back(IL_OP_ELSE);
  Emit(*this, IL_OP_SQRT, {k}, k, true);
  Emit(*this, IL_OP_MAD, {d, eta, k}, d, true);
  Emit(*this, IL_OP_MUL, {n, d}, res);
  Operand negatedRes = res;
  negatedRes.swizzle ^= operand_bits::kNegate;
  Push(negatedRes);
  Push(eta);
  Push(i);
  Push(res);
  AddVectorOp(IL_OP_MAD, 4);
  currentFunction->code.push_back(IL_OP_ENDIF);
}

void TKyvCompiler::TraverseOuterProduct(TIntermAggregate* node) {
  Operand m;
  m.symbol = GetNewTemp(GetTypeFromNode(node));
  m.SetMask();
  TIntermSequence& args = node->getSequence();
  Operand c;
  Operand r;
  if (!args.empty()) {
    TraverseNode(args[0]);
    c = Pop();
  }
  if (args.size() > 1) {
    TraverseNode(args[1]);
    r = Pop();
  }
  const int columns = node->getTypeRef().getNominalSize();
  const int rows = node->getTypeRef().getColumnSize();
  const SymbolType saved = m.symbol->GetType();
  SymbolType view = saved;
  view.dimension = static_cast<uint32_t>(rows - 1);
  m.symbol->SetType(view);
  // Column k is c scaled by component k of r.
  for (int k = 0; k < columns && k < 4; ++k) {
    m.swizzle = (m.swizzle & ~operand_bits::kRegisterOffset) |
                static_cast<uint32_t>(k) << operand_bits::kRegisterOffsetShift;
    Emit(*this, IL_OP_MOV, {c}, m);
    // Component k of r as r selects it (r may be a swizzle such as v.zyx).
    Swiz s = SelectorAt(r.swizzle, k);
    if (s == 0) s = static_cast<Swiz>(k + 1);
    Operand rk = r;
    rk.swizzle = (rk.swizzle & ~operand_bits::kSelectors) | s | s << 3 | s << 6 | s << 9;
    Emit(*this, IL_OP_MUL, {m, rk}, m);
  }
  m.symbol->SetType(saved);
  m.swizzle = (m.swizzle & ~(operand_bits::kSelectors | operand_bits::kRegisterOffset)) | operand_bits::kIdentity;
  Push(m);
}
