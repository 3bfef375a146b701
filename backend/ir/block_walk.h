// An iterative depth-first walk over blocks (no recursion, so deep graphs do
// not depend on the machine stack): the block-order and dominator walks share
// it.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"

// Walks from start over the lists successors(block) answers, in list order,
// marking each block with mark when it is first met: enter(block, parent) then
// (parent null for start); leave(block) once all its successors are done. A
// block already carrying mark is not entered; the stacks live in the scratch
// arena for the walk.
template <class Successors, class Enter, class Leave>
void WalkDepthFirst(Compiler* compiler, Block* start, int32_t mark, Successors successors, Enter enter, Leave leave) {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<Block*>* stack = Vector<Block*>::Create(scratch);
  // For each stacked block, the successor slot to look at next: every slot
  // before it holds a block that is marked already.
  Vector<uint32_t>* nextSlot = Vector<uint32_t>::Create(scratch);
  start->visitMark = mark;
  enter(start, static_cast<Block*>(nullptr));
  stack->Append(start);
  nextSlot->Append(0);
  while (stack->Count() != 0) {
    const uint32_t top = stack->Count() - 1;
    Block* current = (*stack)[top];
    Vector<Block*>* succ = successors(current);
    uint32_t slot = (*nextSlot)[top];
    Block* s = nullptr;
    for (; succ != nullptr && slot < succ->Count(); ++slot) {
      Block* b = (*succ)[slot];
      if (b != nullptr && b->visitMark != mark) {
        s = b;
        break;
      }
    }
    if (s != nullptr) {
      (*nextSlot)[top] = slot + 1;
      s->visitMark = mark;
      enter(s, current);
      stack->Append(s);
      nextSlot->Append(0);
      continue;
    }
    leave(current);
    stack->Remove(top);
    nextSlot->Remove(top);
  }
  InternalVector::Release(nextSlot);
  InternalVector::Release(stack);
}
