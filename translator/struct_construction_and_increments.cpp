// The structure and array constructor, and ++ / --.
#include "translator/kyv_compiler.h"

// Each argument is moved straight into its own registers of one temporary, which is the only
// operand left on the stack.
void TKyvCompiler::TraverseConstructStruct(TIntermAggregate* node) {
  const SymbolType type = GetTypeFromNode(node);
  Operand result;
  result.symbol = GetNewTemp(type);
  result.SetMask();
  const bool isArray = result.symbol->GetIsArray();
  TTypeList* members = node->getTypeRef().getStruct();
  TVector<TIntermNode*>& args = node->getSequence();
  for (size_t i = 0; i < args.size(); ++i) {
    TIntermTyped* arg = args[i] != nullptr ? args[i]->getAsTyped() : nullptr;
    if (arg == nullptr) continue;
    TraverseNode(arg);
    // With 4 registers per element, the third array argument starts at offset 8; for a structure
    // the offset comes from the members before i.
    const uint32_t offset = isArray ? static_cast<uint32_t>(i) * type.RegistersPerElement()
                                    : GetStructRegisterUsed(members, static_cast<unsigned long>(i));
    // An alias naming the member's registers inside the result.
    Operand member;
    member.symbol = Own(new Symbol(GetTypeFromNode(arg), SF_IMMEDIATE, result.symbol->GetILID() + offset, isArray));
    Push(member);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
  }
  Push(result);
}

// The postfix form leaves a copy of the old value, the prefix form the variable itself. From 5,
// i++ leaves 5 and --i leaves 4.
void TKyvCompiler::IncrementDecrement(TIntermUnary* node, int step, bool post) {
  TraverseNode(node->getOperand());
  const Operand v = Pop();
  const uint32_t basic = v.symbol != nullptr ? v.symbol->GetBasicType() : static_cast<uint32_t>(EbtFloat);
  const bool integer = IntegerOperations() && basic != EbtFloat;
  int lanes[4] = {step, step, step, step};
  // The constant is read with the variable's component selection, but never
  // through its dynamic index: a literal register is not indexed.
  Operand k;
  k.symbol = SymbolFromNumberConstantDefinition(lanes, node->getPrecision(),
                                                integer ? static_cast<TBasicType>(basic) : EbtFloat);
  k.swizzle = v.swizzle;
  const ILOpCode add = integer ? IL_OP_I_ADD : IL_OP_ADD;
  if (post) {
    Operand t;
    t.symbol = GetNewTemp(GetTypeFromNode(node));
    t.SetMask();
    // The copy must be emitted before the add, which overwrites the variable.
    Push(v);
    Push(t);
    AddVectorOp(IL_OP_MOV, 2);  // T = old value
    Pop();
    Push(v);
    Push(k);
    Push(v);
    AddVectorOp(add, 3);
    // Drops the variable that the add left, so that the old value takes its place as the result.
    Pop();
    Push(t);
    return;
  }
  Push(v);
  Push(k);
  Push(v);
  AddVectorOp(add, 3);
}
