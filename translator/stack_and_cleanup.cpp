// Small helpers of the lowerings: rewriting the selectors a value does not
// use before a four-component instruction, reversing the top of the operand
// stack, and the scalar non-zero test.
#include <vector>

#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

using namespace iltok;

namespace {

// Sets the selectors the value does not use to fill (5 reads 0.0, 0 clears):
// those past the ones that hold its value.
void RewriteUnused(Operand& op, Swiz fill) {
  const int from = ValueSelectorCount(op);
  if (from < 1 || from > 3) return;
  for (int i = from; i < 4; ++i) op.swizzle = WithSelector(op.swizzle, i, fill);
}

}  // namespace

// A component picked at run time holds one value whatever the selectors of
// its vector (they name the components the index picks among): counted by
// those selectors, its unused ones were left reading the choice, which the
// four-component instructions then added in three more times (dot(x, v[k])
// four times x * v[k]).
Operand& TKyvCompiler::ChooseRunTimeComponent(Operand& op) {
  if (op.componentIndexSymbol == nullptr || op.symbol == nullptr) return op;
  const Operand* stack = operandStack.data();
  const bool onStack = &op >= stack && &op < stack + operandStack.size();
  const size_t at = onStack ? static_cast<size_t>(&op - stack) : 0;
  const Operand chosen = ChosenComponent(Operand(op));
  Operand& where = onStack ? operandStack[at] : op;
  where = chosen;
  where.swizzle = WithSelector(where.swizzle & ~operand_bits::kSelectors, 0, 1);
  return where;
}

void TKyvCompiler::ZeroUnusedCmp(Operand& op) { RewriteUnused(ChooseRunTimeComponent(op), 5); }
void TKyvCompiler::CleanUnusedCmp(Operand& op) { RewriteUnused(ChooseRunTimeComponent(op), 0); }

void TKyvCompiler::StackReverse(unsigned long n) {
  if (n == 0) return;
  std::vector<Operand> popped;
  popped.reserve(n);
  for (unsigned long i = 0; i < n; ++i) popped.push_back(Pop());
  for (const Operand& op : popped) Push(op);
}

void TKyvCompiler::AddIfNzConditionOpScalar(const Operand& op, ILRelOp relop) {
  currentFunction->code.push_back(IL_OP_IFNZ | (relop & 7u) << kControlShift);
  currentFunction->code.push_back(op.symbol != nullptr ? op.symbol->GetILID() & 0xFFFFu : 0u);
}
