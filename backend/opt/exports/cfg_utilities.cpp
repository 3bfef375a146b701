// Small CFG operations of the import and export machinery: the register-type
// and import-usage lookups between the IL and the IR, every block's loop
// depth, the test for control flow, and the register-define instructions of
// the pre-assigned input range.
//
// The lookups take values that come from IL input; each is bounded. A usage
// lookup out of its table, or for a register type without an IL counterpart,
// answers the generic usage 6 (as export semantics do); a register type out
// of its table answers -1 (no IL type).
#include "backend/il/il2ir_table.h"
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr int32_t kGenericUsage = 6;

template <size_t N>
int32_t Lookup(const uint32_t (&table)[N], int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(N) ? static_cast<int32_t>(table[i]) : kGenericUsage;
}

}  // namespace

int32_t CFG::IR2IL_RegType(int64_t t) {
  return t >= 0 && t < OpTables::kNumRegTypes ? OpTables::ir2il_reg_mapping[t] : -1;
}
int32_t CFG::IL2IR_ImportUsage(int64_t u) { return Lookup(IL2IR_IMPORTUSAGE, u); }
int32_t CFG::ILRegType2IRImportUsage(int64_t r) { return Lookup(ILREGTYPE2IRIMPORTUSAGE, r); }
int32_t CFG::IR2IL_ImportUsage(int64_t u) { return Lookup(IR2IL_IMPORTUSAGE, u); }
int32_t CFG::IR_RegType2ImportUsage(int64_t t) {
  const int32_t il = IR2IL_RegType(t);
  return il < 0 ? kGenericUsage : ILRegType2IRImportUsage(il);
}

// A block's depth is that of the loop body it lies in. The walk runs back
// from the exit block over predecessors; at a post-loop block it enters the
// loop through the loop footer one level deeper and carries on before the
// loop at the outer level. A loop header, reached from inside its loop,
// keeps the body's depth. The pending visits sit on an explicit stack (in
// the scratch arena), each with the loop header and depth it is made under;
// a block is marked with the walk's own stamp when it is taken off.
void CFG::CalculateLoopDepths() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  auto* blocksToVisit = stack<Block*>::Create(scratch);
  auto* headers = stack<Block*>::Create(scratch);
  auto* depths = stack<intptr_t>::Create(scratch);
  auto push = [&](Block* b, Block* header, intptr_t depth) {
    blocksToVisit->Push(b);
    headers->Push(header);
    depths->Push(depth);
  };
  // Predecessors are pushed last first so that they are visited in order.
  auto pushPredecessors = [&](Block* b, Block* header, intptr_t depth) {
    for (uint32_t k = b->NumPredecessors(); k-- > 0;) {
      if (Block* p = b->GetPredecessor(static_cast<int>(k))) push(p, header, depth);
    }
  };
  const int32_t stamp = static_cast<int32_t>(++visitStamp);
  push(exitBlock, entryBlock, 0);
  while (!blocksToVisit->Empty()) {
    Block* b = blocksToVisit->Pop();
    Block* header = headers->Pop();
    const intptr_t depth = depths->Pop();
    if (b == nullptr || b->visitMark == stamp) continue;
    b->visitMark = stamp;
    b->loopDepth = static_cast<int32_t>(depth);
    if (b == header) continue;
    // Visited in the order: the loop (from its footer, one level deeper),
    // what precedes its header, then the block's own predecessors; the
    // stack takes them the other way round.
    pushPredecessors(b, header, depth);
    if (b->IsPostLoopFooter()) {
      LoopHeader* l = static_cast<PostLoopFooter*>(b)->header;
      if (l != nullptr) pushPredecessors(l, header, depth);
      if (l != nullptr && l->loopFooter != nullptr) push(l->loopFooter, l, depth + 1);
    }
  }
  InternalVector::Release(depths);
  InternalVector::Release(headers);
  InternalVector::Release(blocksToVisit);
}

bool CFG::ControlFlowPresent() const {
  for (const DListNode* n = blocks.First(); n != nullptr && n->Next() != nullptr; n = n->Next()) {
    const Block* b = static_cast<const Block*>(n);
    if (b->NumPredecessors() > 1 || b->NumSuccessors() >= 2) return true;
  }
  return false;
}

// One IrRegDefine per register of the IL-declared indexed input range, whose
// element k the pre-assignment placed in physical register k plus the input
// offset; each define's live range is pinned to that register. Later
// registers go in front of earlier ones at the top of the entry block.
void CFG::CreateDefine() {
  constexpr uint32_t kRangeDefinesMade = 0x100;
  if ((rangeFlags & kRangeDefinesMade) != 0) return;
  rangeFlags |= kRangeDefinesMade;
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  const int64_t first = indexedRange.first;
  const int64_t last = indexedRange.last;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t physical = int64_t{pixelInputOffset} + i;
    if (physical < 0 || availablePhysicals == nullptr || static_cast<uint64_t>(physical) >= availablePhysicals->bitCount) {
      compiler->FailWithoutRetry(kResultPreAssignedExhausted);
    }
    IRInst* d = new (ir) IRInst(OpTables::IrRegDefine, compiler);
    const int32_t n = numRanges;
    AllocateRange(n);
    (*physicalAssignment)[static_cast<size_t>(n)] = static_cast<int32_t>(physical);
    (*rangeGroup)[static_cast<size_t>(n)] = 0;
    d->kindData[0] = static_cast<uint32_t>(i);
    d->operands[0].regNum = n;
    d->operands[0].regType = OpTables::kRegR;
    if (d->numOutputs < 1) d->numOutputs = 1;
    ++numRanges;
    entryBlock->InsertAfter(*entryBlock->entryInst, *d);
    d->block = entryBlock;
  }
}

IRInst* CFG::FindDefine(int i) const {
  for (DListLink* p = entryBlock->entryInst->next; p != entryBlock->exitInst; p = p->next) {
    IRInst* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if ((inst->flags & kInstAlive) == 0 || inst->opInfo->opcode != OpTables::IrRegDefine) continue;
    if (inst->kindData[0] == static_cast<uint32_t>(i)) return inst;
  }
  return nullptr;
}
