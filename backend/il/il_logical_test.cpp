// The if header of an integer logical test, and the key functions of the
// translation's integer-keyed lists.
#include <cstdint>

#include "backend/il/il_expansion_format.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/il/il_table_keys.h"
#include "backend/ir/block.h"

using namespace ilop;

int HashTableIndex(void* key) {
  const auto v = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
  return v % 37;
}

int CmpTableIndex(void* a, void* b) {
  const auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a));
  const auto y = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b));
  return x < y ? -1 : x == y ? 0 : 1;
}

IfHeader* CFG::GenLogicalTest(IRInst* condition, int loopDepth, IfHeader* enclosing, stack<IfHeader*>* ifs,
                              stack<LoopHeader*>* loops, ILInstIterator& it, Block* current) {
  IfHeader* h = new (compiler->MakeAp(Compiler::kIRArena)) IfHeader(condition, enclosing, nullptr, compiler);
  h->loopDepth = loopDepth;
  if (h->thenBlock != nullptr) h->thenBlock->loopDepth = loopDepth;
  if (h->elseBlock != nullptr) h->elseBlock->loopDepth = loopDepth;
  if (h->footer != nullptr) h->footer->loopDepth = loopDepth;
  // The tested value: source 0, read through its first select in every
  // channel.
  SwizzleOrMaskInfo swizzle = kIdentity;
  ExpandOperandForExpansion(EXP_SRC0 - EXP_DST0, 1, it, condition, 0, SwizzleOrMaskInfo(kAllWritten), swizzle,
                            loops, false, current);
  IRInst::Operand* op = condition->GetOperand(1);
  op->swizzle = ScalarSwizzle[op->swizzle[0] & 3];
  BuildUsesAndDefs(*condition);
  // The enclosing if is no longer the innermost one; the new header keeps its
  // mark (the rule every opened if follows).
  if (ifs != nullptr) {
    if (!ifs->Empty()) ifs->Top()->innermost = 0;
    ifs->Push(h);
  }
  if (LoopHeader* l = InnermostLoop(loops)) ++l->nestCount;
  return h;
}
