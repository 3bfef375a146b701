// What loop unrolling and the repair of its copies share: the walk over a
// loop's body, the instruction maps and the two ways of rebinding an input.
#pragma once

#include <algorithm>
#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/hw_limits.h"

namespace unroll {

using InstMap = AssociatedList<IRInst*>;

inline IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
inline Block* NextBlock(Block* b) { return static_cast<Block*>(b->Next()); }
inline Block* PrevBlock(Block* b) { return static_cast<Block*>(b->Prev()); }
inline bool InSsa(const CFG* cfg) { return (cfg->flags & kCfgSsaForm) != 0; }
inline bool KeepsUseLists(const CFG* cfg) { return (cfg->flags & kCfgUseLists) != 0; }
inline bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
inline bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
inline bool IsHeaderPhi(const IRInst* d, const LoopHeader* l) {
  return d != nullptr && IsPhi(d) && d->block == static_cast<const Block*>(l);
}

// The last body block (the loop footer's first predecessor); null when the
// body has no block or the footer is not reached.
inline Block* LastBodyBlock(LoopHeader* l) {
  Block* last = l->loopFooter != nullptr ? PredecessorAt(l->loopFooter, 0) : nullptr;
  return last == l ? nullptr : last;
}

// Calls f on every body block in block-list order.
template <class F>
void ForEachBodyBlock(LoopHeader* l, F&& f) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return;
  for (Block* b = NextBlock(l); b != nullptr;) {
    Block* next = NextBlock(b);
    f(b);
    if (b == last) break;
    b = next;
  }
}

// Calls f on every live instruction of b between its markers.
template <class F>
void ForEachLiveInst(Block* b, F&& f) {
  for (DListLink* p = b->entryInst->next; p != b->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    if (Alive(i)) f(i);
  }
}

// A use of v counted: at least the CFG's use-count base, plus one.
inline void CountUse(IRInst* v, CFG* cfg) {
  if (v != nullptr) v->useCount = std::max<int64_t>(v->useCount, cfg->useCountBase) + 1;
}

// Input k of x reads v: the partial-write input through SetPWInput, any
// other through SetParm; use-list entries move when the CFG keeps them.
inline void Rebind(IRInst* x, int k, IRInst* v, CFG* cfg) {
  bool lists = KeepsUseLists(cfg);
  if ((x->flags & kInstPartialWrite) != 0 && k == x->numInputs) {
    x->SetPWInput(v, lists, cfg->compiler);
  } else {
    x->SetParm(k, v, lists, cfg->compiler);
  }
}

// An IrProjection whose first operand reads an indexed output (OLI, ORI):
// the writes of consecutive passes are chained through its partial-write
// input.
inline bool IsIndexedOutputProjection(const IRInst* x) {
  if (x->opInfo->opcode != OpTables::IrProjection || x->numInputs < 1) return false;
  const IRInst::Operand* op = x->GetOperand(1);
  uint32_t t = op->parm != nullptr ? op->parm->operands[0].regType : op->regType;
  return t == OpTables::kRegOLI || t == OpTables::kRegORI;
}

// The body blocks in block-list order, each with its linear index.
inline int NumberBody(LoopHeader* l) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return 0;
  int n = 0;
  for (Block* b = NextBlock(l); b != nullptr; b = NextBlock(b)) {
    b->linearIndex = n++;
    if (b == last) break;
  }
  return n;
}

inline int64_t BodySize(LoopHeader* l, HwLimits* t) {
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return 0;
  int64_t size = 0;
  for (Block* b = NextBlock(l); b != nullptr; b = NextBlock(b)) {
    size += t->NumInstructionsForUnrolling(b);
    if (b == last) break;
  }
  return size;
}

inline int64_t ProgramSize(CFG* cfg, HwLimits* t) {
  int64_t size = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    size += t->NumInstructionsForUnrolling(static_cast<Block*>(n));
  }
  return size;
}

inline IRInst* Lookup(const InstMap* m, IRInst* key) { return key != nullptr ? m->Lookup(key) : nullptr; }

}  // namespace unroll
