// Invariance marking: every instruction that can influence an invariant or
// position-like output, through data flow and through the control flow that
// decides whether its block runs, gets instruction flag bit 13.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// Finds what feeds invariant outputs by a backward walk over two work stacks, one of instructions
// and one of blocks. MarkInstsAffectingInvariants seeds the instruction stack from the root and
// invariant sets, then BackwardTaggingAlongCFAndDF empties both stacks. An instruction pushes its
// inputs and the blocks that decide whether it runs or which value it takes; a block pushes the
// condition or loop instruction that controls it. MarkAndPush and PushBlock set the mark before
// pushing, so a second visit is turned away and the walk ends even on loops.
uint32_t* FlagWord(IRInst* inst, int bit) { return bit < 32 ? &inst->flags : &inst->flags2; }
// Bit numbers run over two 32-bit words: bit 13 is 0x2000 in flags, bit 40 is 0x100 in flags2.
uint32_t FlagMask(int bit) { return 1u << (bit % 32); }

bool HasFlag(IRInst* inst, int bit) { return (*FlagWord(inst, bit) & FlagMask(bit)) != 0; }

// Marks inst and pushes it; false when it was marked already.
bool MarkAndPush(IRInst* inst, int bit, stack<IRInst*>* insts) {
  // Null is accepted, so callers can pass an empty input straight from GetParm.
  if (inst == nullptr || HasFlag(inst, bit)) return false;
  *FlagWord(inst, bit) |= FlagMask(bit);
  insts->Push(inst);
  return true;
}

void PushBlock(Block* b, uint32_t mask, stack<Block*>* blocks) {
  if (b == nullptr || (b->flags & mask) != 0) return;
  b->flags |= mask;
  blocks->Push(b);
}

bool IsExportKind(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return k == 14 || k == 18;
}

}  // namespace

void CFG::BackwardTaggingAlongCFAndDF(stack<IRInst*>* insts, int bit, stack<Block*>* blocks, int blockMask) {
  const uint32_t mask = static_cast<uint32_t>(blockMask);
  // Two flag words hold 64 bits. A number outside them returns at once and leaves both stacks as
  // they were.
  if (bit < 0 || bit >= 64) return;
  while (!insts->Empty() || !blocks->Empty()) {
    // Blocks: the first dominating if or loop header decides whether B runs.
    while (!blocks->Empty()) {
      Block* b = blocks->Pop();
      Block* function = b->functionEntry;
      bool found = false;
      for (Block* p = b->domParent; p != nullptr && p != function && !found;) {
        if (p->IsIfHeader()) {
          MarkAndPush(static_cast<IfHeader*>(p)->condition, bit, insts);
          // Only the nearest header is taken here. Outer ones are reached later, when the
          // condition just pushed is popped and pushes its own block.
          found = true;
        } else if (p->IsLoopHeader()) {
          LoopHeader* loop = static_cast<LoopHeader*>(p);
          MarkAndPush(loop->loopInst, bit, insts);
          // Breaks and continues decide how often the loop body runs, so the conditions guarding
          // those blocks matter as much as the loop instruction itself.
          if (Block* post = loop->postLoopFooter) {
            for (uint32_t k = 0; k < post->NumPredecessors(); ++k) {
              Block* pred = post->GetPredecessor(static_cast<int>(k));
              if (pred != nullptr && pred->IsBreak()) PushBlock(pred, mask, blocks);
            }
          }
          if (Block* footer = loop->loopFooter) {
            for (uint32_t k = 0; k < footer->NumPredecessors(); ++k) {
              Block* pred = footer->GetPredecessor(static_cast<int>(k));
              if (pred != nullptr && pred->IsContinue()) PushBlock(pred, mask, blocks);
            }
          }
          found = true;
        } else {
          // A whole if or loop before B is passed over.
          if (p->IsIfFooter() && static_cast<IfFooter*>(p)->header != nullptr) {
            // Jumping to the header and then to its dominator keeps a finished if from counting as
            // control over B. Climbing from the footer one step at a time would meet that header
            // and mark its condition.
            p = static_cast<IfFooter*>(p)->header;
          } else if (p->IsPostLoopFooter() && static_cast<PostLoopFooter*>(p)->header != nullptr) {
            p = static_cast<PostLoopFooter*>(p)->header;
          }
          p = p->domParent;
        }
      }
      // With no header on the way up, a subroutine body runs only if a call to it runs, so the
      // question passes to the calling blocks.
      if (!found && function != nullptr && function->IsSubrEntry()) {
        Vector<CallBlock*>* callers = static_cast<SubrEntryBlock*>(function)->callers;
        for (uint32_t k = 0; callers != nullptr && k < callers->Count(); ++k) PushBlock((*callers)[k], mask, blocks);
      }
      if (!insts->Empty()) break;
    }
    // The block loop can end without yielding an instruction; popping here would then hit an empty
    // stack.
    if (insts->Empty()) continue;
    // Instructions: what feeds them, and what decides whether they run.
    IRInst* inst = insts->Pop();
    for (int k = 1; k <= inst->numInputs; ++k) {
      MarkAndPush(inst->GetParm(k), bit, insts);
      // A phi's value depends on which predecessor ran, so the predecessors are pushed in place of
      // the phi's own block. Blocks flagged as dominating the exit are left out, since no branch
      // decides whether they run.
      if (inst->opInfo->opcode == O::IrPhi) {
        Block* b = inst->block;
        for (uint32_t j = 0; b != nullptr && j < b->NumPredecessors(); ++j) {
          Block* pred = b->GetPredecessor(static_cast<int>(j));
          if (pred != nullptr && !pred->IsAnyBlock() && (pred->flags & kBlockDominatesExit) == 0)
            PushBlock(pred, mask, blocks);
        }
      } else if (inst->block != nullptr && (inst->block->flags & kBlockDominatesExit) == 0 &&
                 !inst->block->IsAnyBlock()) {
        PushBlock(inst->block, mask, blocks);
      }
    }
  }
}

void CFG::MarkInstsAffectingInvariants() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  stack<IRInst*>* insts = stack<IRInst*>::Create(scratch);
  stack<Block*>* blockStack = stack<Block*>::Create(scratch);
  HwLimits* target = compiler->target;
  const int bit = 13;
  for (uint32_t k = 0; rootSet != nullptr && k < rootSet->Count(); ++k) {
    IRInst* inst = (*rootSet)[k];
    if (inst == nullptr || (inst->flags & kInstAlive) == 0) continue;
    // The comparison with kNoRegType comes first because t is cast to RegType only when it names
    // one.
    const uint32_t t = inst->operands[0].regType;
    if (t < kNoRegType && RegTypeIsPositionExport(static_cast<O::RegType>(t))) MarkAndPush(inst, bit, insts);
    if (inst->opInfo->opcode == O::IrExportRing && target->VertexForES(compiler)) {
      MarkAndPush(inst, bit, insts);
    } else if (IsExportKind(inst) && shaderKind == 0 && target->GSStreamIOEnabled(compiler)) {
      MarkAndPush(inst, bit, insts);
    }
    if (t == O::kRegMEM) {
      // Follow the memory chain to the ring exports of the position.
      IRInst* j = inst;
      // The step limit ends the walk should the chain loop back on itself.
      for (int steps = 0; j != nullptr && steps < 1 << 20; ++steps) {
        // For a ring export with component usage 0 the exported value, input 1, is marked and not
        // the export.
        if (j->opInfo->opcode == O::IrExportRing && j->GetComponentUsage(0) == 0) MarkAndPush(j->GetParm(1), bit, insts);
        const int ops = j->opInfo->OperationInputs(j);
        if (ops == -1) break;
        IRInst* next = nullptr;
        // The memory link sits behind the operation inputs: with 2 of those and numInputs 4,
        // inputs 3 and 4 are tried and the first kRegMEM one is followed.
        for (int m = ops + 1; m <= j->numInputs && next == nullptr; ++m) {
          IRInst* d = j->GetParm(m);
          if (d != nullptr && d->operands[0].regType == O::kRegMEM) next = d;
        }
        j = next;
      }
    }
  }
  for (uint32_t k = 0; invariantSet != nullptr && k < invariantSet->Count(); ++k) {
    IRInst* inst = (*invariantSet)[k];
    // Pushed directly: MarkAndPush would refuse an instruction that already carries the bit, and
    // its inputs would never be walked.
    if (inst != nullptr && (inst->flags & kInstAlive) != 0) insts->Push(inst);
  }
  BackwardTaggingAlongCFAndDF(insts, bit, blockStack, static_cast<int>(kBlockInvariant));
  Arena::FreeObject(blockStack);
  Arena::FreeObject(insts);
}
