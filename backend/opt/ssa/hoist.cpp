// Hoisting at the end of SSA construction: instructions leave frequently run
// code for the nearest dominating block of their own function that defines
// one of their inputs, and a kill that always fires inside an if becomes a
// conditional kill before the if, testing the if's own condition.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kOpKindCompareWithZero = 8;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }

// A kill comparing two different literals: it fires whenever it runs.
bool AlwaysFiringKill(IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  if ((k != 7 && k != 11) || i->operands[0].regType != O::kRegKN || i->opInfo->opcode != O::IrKillNEInt) return false;
  Konst a, b;
  const SwizzleOrMaskInfo all(0u);
  return i->SrcIsDuplicatedConst(1, all, a) && i->SrcIsDuplicatedConst(2, all, b) && !(a == b);
}

// x runs whenever the path beginning at first runs: every step up the
// immediate dominators from x to first leaves a block for a dominator whose
// only successor it is, an if footer for its header or a post-loop footer for
// its loop header.
bool RunsWithPath(Block* x, Block* first) {
  for (Block* y = x; y != first; y = y->domParent) {
    Block* d = y->domParent;
    if (d == nullptr) return false;
    const bool only = d->successors->Count() == 1 && (*d->successors)[0] == y;
    const bool ifFooter = y->IsIfFooter() && static_cast<IfFooter*>(y)->header == d;
    const bool loopFooter = y->IsPostLoopFooter() && static_cast<PostLoopFooter*>(y)->header == d;
    if (!only && !ifFooter && !loopFooter) return false;
  }
  return true;
}

void ConvertKill(IRInst* kill, Block* x, CFG* cfg) {
  bool onThen = false;
  IfHeader* h = FindEnclosingIfHeaderAndPath(x, &onThen);
  if (h == nullptr || h->predecessors->Count() != 1) return;
  Block* pred = (*h->predecessors)[0];
  IRInst* z = h->condition;
  if (pred == nullptr || std::strcmp(pred->TypeName(), "SIMPLE") != 0 || z == nullptr ||
      z->opInfo->opKind != kOpKindCompareWithZero) {
    return;
  }
  O::RelOp r = GetRelOp(z);
  if (r < 0 || r > O::RelOpNone) return;
  if (!onThen) r = O::Complement_RelOpTable[r];
  const O::Op killOp = O::RelOpToKillOp[r];
  if (killOp == O::Op{0}) return;
  // The kill moves before the if only when it runs whenever its path does, and
  // the value it tests exists before the if.
  Block* first = onThen ? h->thenBlock : h->elseBlock;
  if (first == nullptr || !RunsWithPath(x, first)) return;
  IRInst* tested = z->GetParm(1);
  if (tested != nullptr && tested->block == h) return;
  Compiler* c = cfg->compiler;
  kill->opInfo = c->Lookup(killOp);
  kill->operands[1].Copy(&z->operands[1]);
  kill->SetConstArg(cfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  static_cast<DListNode*>(kill)->Remove();
  pred->Append(*kill);
}

bool LoopIndexed(const IRInst* i, int k) { return (i->GetIndexingMode(k) & 0xf) == 1; }

bool Candidate(const IRInst* i) {
  const uint32_t t = i->operands[0].regType;
  if (i->numOutputs <= 0 || t >= kNoRegType || (vreg_props_table[t].flags & kRegPropGpr) == 0) return false;
  if ((i->flags & (kInstOutputSlot | kInstNoRegAlloc | kInstStepOver)) != 0) return false;
  if (i->opInfo->opKind == kOpKindUndefined || i->numInputs <= 0 || IsPhi(i)) return false;
  if (i->opInfo->opKind != 4) {
    int last = i->opInfo->OperationInputs(i);
    if (last < 0) last = i->numInputs;
    for (int k = 0; k <= last; ++k)
      if (LoopIndexed(i, k)) return false;
  }
  return !IsBaseRelativeProjection(i);
}

bool DefinesInput(const IRInst* i, const Block* y) {
  for (int k = 1; k <= i->numInputs; ++k) {
    const IRInst* d = i->GetParm(k);
    if (d != nullptr && d->block == y) return true;
  }
  return false;
}

// i is an operand of a live phi of the block.
bool FeedsPhiOf(const IRInst* i, const Block* b) {
  if (b == nullptr) return false;
  for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
    const IRInst* phi = AsInst(p);
    if (!IsAlive(phi) || !IsPhi(phi)) continue;
    for (int k = 1; k <= phi->numInputs; ++k)
      if (phi->GetParm(k) == i) return true;
  }
  return false;
}

void Hoist(IRInst* i, Block* x, Vector<Block*>* headers, CFG* cfg) {
  while (headers->Count() != 0) headers->Remove(headers->Count() - 1);
  Block* target = nullptr;
  Block* before = x;
  for (Block* y = x; y != nullptr; before = y, y = y->domParent) {
    if (y->IsLoopHeader()) headers->Append(y);
    // The climb ends below a call, and below a subroutine entry: the entry's
    // dominator is the block the body is chained after (the main program's
    // exit or another subroutine's), not code that runs before the body. A
    // value moved up there is computed after some of the calls, or never,
    // and the body reads a register nothing wrote.
    if (y->IsCall() || y->IsSubrEntry()) {
      target = before;
      break;
    }
    if (DefinesInput(i, y)) {
      target = y->IsLoopHeader() ? before : y;
      break;
    }
  }
  if (target == nullptr || target == x) return;
  for (uint32_t k = 0; k < headers->Count(); ++k) {
    LoopHeader* h = static_cast<LoopHeader*>((*headers)[k]);
    if (FeedsPhiOf(i, h) || FeedsPhiOf(i, h->postLoopFooter)) return;
  }
  if (target->execFrequency >= x->execFrequency) return;
  static_cast<DListNode*>(i)->Remove();
  target->Append(*i);
  i->flags |= kInstAlive;
  ++cfg->compiler->currentCfg->hoistedCount;
}

}  // namespace

void CFG::HoistInstructions() {
  Arena* scratch = compiler->arenas[Compiler::kScratchArena];
  Vector<Block*>* work = Vector<Block*>::Create(scratch, 2);
  Vector<Block*>* headers = Vector<Block*>::Create(scratch, 2);
  Block* x = entryBlock;
  while (x != nullptr) {
    for (DListLink* p = x->insts.head.next; p->next != nullptr;) {
      IRInst* i = AsInst(p);
      p = p->next;  // i may leave the block
      if (!IsAlive(i)) continue;
      if (AlwaysFiringKill(i)) {
        ConvertKill(i, x, this);
        continue;
      }
      if (Candidate(i)) Hoist(i, x, headers, this);
    }
    Vector<Block*>* kids = x->domChildren;
    if (kids != nullptr && kids->Count() != 0) {
      for (uint32_t k = 1; k < kids->Count(); ++k) work->Append((*kids)[k]);
      x = (*kids)[0];
    } else if (work->Count() != 0) {
      x = (*work)[work->Count() - 1];
      work->Remove(work->Count() - 1);
    } else {
      x = nullptr;
    }
  }
  InternalVector::Release(headers);
  InternalVector::Release(work);
}
