// The destruction of a block together with its instructions, shared by every
// pass that deletes blocks: nothing may keep naming an instruction of a
// destroyed block (register lists, use counts, the root set) or the block
// itself (edge lists, the block list, the CFG's lists).
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

}  // namespace

void KillInstReleasingInputs(CFG* cfg, IRInst* inst) {
  Compiler* c = cfg->compiler;
  bool ssa = (cfg->flags & kCfgSsaForm) != 0;
  bool useLists = (cfg->flags & kCfgUseLists) != 0;
  if ((inst->flags & kInstRoot) != 0) cfg->RemoveFromRootSet(inst);
  if (cfg->returnBlocks != nullptr) cfg->returnBlocks->RemoveOneByValue(inst);
  if (!ssa && inst->numOutputs >= 1 && inst->operands[0].reg != nullptr) inst->operands[0].reg->RemoveDef(inst);
  if (IsPhi(inst)) {
    // Drops use-list entries, never counts.
    inst->KillInDeadCode(c);
    return;
  }
  // With use lists kept in SSA form the kill itself drops the counts;
  // otherwise each input is released here, once.
  if (!(ssa && useLists)) {
    for (int i = 1; i <= inst->numInputs; ++i) inst->ReleaseUse(i, cfg);
  }
  inst->Kill(false, c);
}

void CFG::DestroyBlock(Block* b) {
  for (DListLink* p = b->entryInst->next; p != b->exitInst;) {
    IRInst* inst = AsInst(p);
    p = p->next;
    if ((inst->flags & kInstAlive) != 0) {
      KillInstReleasingInputs(this, inst);
    } else {
      inst->DListNode::Remove();
    }
  }
  if (b->IsIfHeader()) static_cast<IfHeader*>(b)->condition = nullptr;
  if (b->IsLoopHeader()) static_cast<LoopHeader*>(b)->loopInst = nullptr;
  if (b->IsBreak() && breakBlocks != nullptr) breakBlocks->RemoveAllByValue(b);
  if (b->IsContinue() && continueBlocks != nullptr) continueBlocks->RemoveAllByValue(b);
  if (b->IsSubrEntry() && subroutineEntries != nullptr) subroutineEntries->RemoveAllByValue(b);
  // A call leaves its callee's callers (the callee outlives its calls).
  if (b->IsCall()) {
    SubrEntryBlock* callee = static_cast<CallBlock*>(b)->calleeEntry;
    if (callee != nullptr) callee->callers->RemoveAllByValue(static_cast<CallBlock*>(b));
  }
  // Leaves every edge list that names it, the block list, and memory.
  b->SpliceCleanly(nullptr, nullptr);
  InvalidateBlockOrders();
}
