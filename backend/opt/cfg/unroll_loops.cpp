// Loop unrolling: the decisions (which loop, how many copies, the size
// limits), the driving sequence of one unrolling (full or partial, before or
// in SSA form) and the removal of a loop that never runs. The repair of the
// copies is in unroll_repair.cpp. A loop refused by any decision stays a
// loop, which is what the retry without unrolling compiles anyway.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/cfg/unroll_support.h"
#include "backend/target/hw_limits.h"

using namespace unroll;

namespace {

// Largest last index of an index-addressed loop.
constexpr int64_t kLoopIndexLimit = 256;
// No unrolling may leave more instruction-list entries than this (markers
// included): 64 times the pre-SSA program limit, far above any code-size
// limit, so a program above it cannot fold down to fit; it bounds one
// unrolling to tens of megabytes of IR.
constexpr int64_t kUnrollHardCap = 65536;


int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Moves the instructions of from (besides its markers), in order, to a in
// front of m (at a's end when m is null).
void MoveInstsInFrontOf(Block* from, Block* a, IRInst* m, bool killPhis, CFG* cfg) {
  for (DListLink* p = from->entryInst->next; p != from->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    i->DListNode::Remove();
    if (m != nullptr) {
      a->InsertBefore(*m, *i);
    } else {
      a->InsertBefore(*a->exitInst, *i);
    }
    i->block = a;
    if (killPhis && (i->flags & kInstAlive) != 0 && i->opInfo->opcode == OpTables::IrPhi) {
      KillInstReleasingInputs(cfg, i);
    }
  }
}

}  // namespace

bool IsLoopIterationNum(int value, int count, int start, int step) {
  int64_t d = static_cast<int64_t>(value) - start;
  int64_t k;
  if (step == 0) {
    k = 0;
  } else if (step == -1) {
    k = static_cast<int64_t>(start) - value;
  } else {
    k = d / step;
  }
  return d == k * step && k >= 0 && k < count;
}

bool Compiler::UnrolledLoopTooBig(LoopHeader* l, int64_t unrolledSize, int64_t programSize,
                                  int64_t bodySize) const {
  if (l->usesLoopIndex) {
    int64_t lastIndex = -1;
    if (l->counterType == 1) {
      lastIndex = static_cast<int64_t>(l->loopInit.i) + static_cast<int64_t>(l->LoopIters()) * l->loopIncrement.i;
    }
    if (lastIndex > kLoopIndexLimit) return true;
  }
  if (target->LoopHasTooManyCF(l)) return true;
  CFG* g = l->cfg != nullptr ? l->cfg : currentCfg;
  bool ssa = g != nullptr && InSsa(g);
  int64_t bodyLimit = ssa ? 256 : 4096;
  int64_t programLimit = ssa ? int64_t{target->unrollBudget} : 2 * int64_t{target->unrollBudget};
  if (bodySize > bodyLimit || programSize > programLimit) return true;
  if (retry.retries >= 1 && unrolledSize > retry.unrollBudget) return true;
  return false;
}

int CFG::UnrollFactor(LoopHeader* l, int bodySize, int factor, bool& full) {
  if (factor == -1) {
    if (l->whileForm) {
      factor = 4;
      full = false;
    } else {
      int x = l->LoopIters();
      if (l->breakCount >= 1) {
        full = false;
        if (x < 5 || x % 4 != 0) return -1;
        factor = 4;
      } else {
        if (x < 0) return x;
        factor = x;
      }
    }
  }
  HwLimits* t = compiler->target;
  int64_t program = ProgramSize(this, t);
  int64_t body = bodySize != -1 ? bodySize : BodySize(l, t);
  if (factor < 1) return factor;
  int asked = factor;
  if (compiler->UnrolledLoopTooBig(l, body * factor, program + body * (factor - 1), body)) {
    if (!l->repeat) return -1;
    if (!compiler->OptFlagIsOn(57) && !compiler->OptFlagIsOn(58)) return -1;
    if (factor >= 5 && factor % 4 == 0 && !compiler->UnrolledLoopTooBig(l, body * 4, program + body * 3, body)) {
      factor = 4;
      full = false;
    }
  }
  int32_t size = Clamp32(body * asked);
  if (size > compiler->retry.largestUnrollFactor) compiler->retry.largestUnrollFactor = size;
  return factor;
}

void CFG::UnrollSetLoopBlockLinearIndex(LoopHeader* l) { NumberBody(l); }

void CFG::UnrollDeleteLoopBody(LoopHeader* l) {
  if (InSsa(this)) {
    // The loop never runs: every reader of a phi of the header or of the
    // post-loop footer reads the value from outside the loop. Other
    // instructions of the footer (and of the loop's exit path) are code that
    // runs when the loop is left, such as the last pass of a do-while that
    // while-to-for conversion moved there; they stay, and move with the
    // loop's structure to the block after it.
    bool useLists = (flags & kCfgUseLists) != 0;
    PostLoopFooter* plf = l->postLoopFooter;
    for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
      auto* b = static_cast<Block*>(n);
      for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
        IRInst* x = AsInst(p);
        if ((x->flags & kInstAlive) == 0) continue;
        for (int k = 1; k <= x->numInputs; ++k) {
          IRInst* d = x->GetParm(k);
          if (d == nullptr || d == x) continue;
          if ((d->block != l && d->block != plf) || d->opInfo->opcode != OpTables::IrPhi) continue;
          IRInst* v = d->GetParm(1);
          if (v == nullptr) continue;
          bool pw = k == x->numInputs && (x->flags & kInstPartialWrite) != 0;
          if (pw) {
            x->SetPWInput(v, useLists, compiler);
          } else {
            x->SetParm(k, v, useLists, compiler);
          }
          v->useCount = std::max<int64_t>(v->useCount, useCountBase) + 1;
        }
      }
    }
  }
  Block* pre = LoopEntryPredecessor(l);
  Block* a = SuccessorAt(l->postLoopFooter, 0);
  Block* last = LastBodyBlock(l);
  if (last != nullptr) {
    Block* first = NextBlock(l);
    for (Block* b = last;;) {
      Block* prev = PrevBlock(b);
      bool done = b == first;
      DestroyBlock(b);
      if (done) break;
      b = prev;
    }
  }
  if (pre != nullptr) pre->RemoveSuccessorByValue(l);
  if (a != nullptr) a->RemovePredecessorByValue(l->postLoopFooter);
  if (pre != nullptr && a != nullptr) {
    Block::MakePredAndSuccEdge(pre, a);
    a->domParent = pre;
  }
}

void CFG::UnrollMoveLoopInstDeleteLoopStruct(LoopHeader* l) {
  for (DListLink* p = l->entryInst->next; p != l->exitInst;) {
    IRInst* i = AsInst(p);
    p = p->next;
    if ((i->flags & kInstAlive) == 0) continue;
    uint32_t op = i->opInfo->opcode;
    if (op == OpTables::IrPhi && InSsa(this)) {
      // The phi's entering value loses the phi as a reader.
      if (IRInst* d = i->GetParm(1)) --d->useCount;
    }
    LoopHeader* outer = l->enclosingLoop;
    if (op == OpTables::IrLoopIndex && l->repeat && outer != nullptr && outer->loopInst != nullptr) {
      // A repeat loop counts no index of its own: what it reads is the index
      // of the loop around it, so the instruction moves there. A top-level
      // repeat loop has no such loop and its instruction is killed.
      IRInst* control = outer->loopInst;
      bool lists = (flags & kCfgUseLists) != 0;
      i->DListNode::Remove();
      outer->InsertBefore(*outer->exitInst, *i);
      i->block = outer;
      if (InSsa(this)) {
        i->SetParm(1, control, lists, compiler);
        if (!lists) CountUse(control, this);
      } else {
        i->ReleaseUse(1, this);
        i->SetOperandWithVReg(1, control->operands[0].reg);
        if (control->operands[0].reg != nullptr) control->operands[0].reg->BumpUses(1, i);
      }
      continue;
    }
    if (op == OpTables::IrLoopIndex || op == OpTables::IrLoopStart || op == OpTables::IrPhi) {
      KillInstReleasingInputs(this, i);
    }
  }
  l->loopInst = nullptr;
  LoopFooter* lf = l->loopFooter;
  PostLoopFooter* plf = l->postLoopFooter;
  Block* exit = lf != nullptr ? NextBlock(lf) : nullptr;
  Block* a = plf != nullptr ? SuccessorAt(plf, 0) : nullptr;
  if (a != nullptr) {
    // Both go in front of a's first instruction after its phis, the exit
    // path's first: the post-loop footer's instructions may read them.
    IRInst* m = a->FirstAfterPhis();
    if (exit != nullptr && exit != plf) MoveInstsInFrontOf(exit, a, m, false, this);
    MoveInstsInFrontOf(plf, a, m, true, this);
  }
  if (lf != nullptr) DestroyBlock(lf);
  if (plf != nullptr) DestroyBlock(plf);
  if (exit != nullptr && exit != plf && exit != a) DestroyBlock(exit);
  DestroyBlock(l);
}

bool CFG::UnrollLoop(LoopHeader* l) {
  Compiler* c = compiler;
  const bool ssa = InSsa(this);
  // ---- decisions, all taken before anything changes ----
  if ((l->breakCount >= 1 || l->continueCount >= 1) && !c->OptFlagIsOn(57) && !c->OptFlagIsOn(58)) return false;
  if (l->breakCount == 1 && !ssa) return false;
  if (ssa && l->whileForm && l->exitTestBreak != nullptr) return false;
  bool full = l->breakCount < 1 && !l->whileForm;
  if (!l->whileForm && !l->LoopConstantIsValidInt()) return false;
  if (l->loopFooter == nullptr || l->postLoopFooter == nullptr) return false;
  int count = l->LoopIters();
  // A LOOP loop whose last index leaves the int32 range cannot be indexed.
  if (!l->repeat && !l->whileForm && count >= 1) {
    int64_t lastIndex = static_cast<int64_t>(l->LowIndex()) + static_cast<int64_t>(count - 1) * l->IncrementForIndex();
    if (lastIndex < INT32_MIN || lastIndex > INT32_MAX) return false;
  }
  if (count == 0 && !l->whileForm) {
    UnrollDeleteLoopBody(l);
    UnrollMoveLoopInstDeleteLoopStruct(l);
    return true;
  }
  Block* last = LastBodyBlock(l);
  Block* pre = LoopEntryPredecessor(l);
  HwLimits* t = c->target;
  int64_t body = BodySize(l, t);
  if (c->OptFlagIsOn(170)) {
    count = UnrollFactor(l, Clamp32(body), -1, full);
  } else if (!full && !l->whileForm) {
    // A loop with breaks keeps a quarter of its trips: four copies, and only
    // when the trip count divides by four.
    count = count >= 5 && count % 4 == 0 ? 4 : -1;
  }
  if (count < 0) return false;
  if (!l->repeat && !l->whileForm && !full) return false;
  if (!full && ssa && !c->OptFlagIsOn(58)) return false;
  // Shapes the copies cannot be joined into: a body with no block, a body
  // that is not the run of blocks from the header to the loop footer, a
  // continue of the loop itself when the loop goes, several breaks feeding
  // the post-loop phis of one copy.
  if (last == nullptr || last->IsBreak() || last->IsContinue() || NextBlock(last) != l->loopFooter) return false;
  if (full && (pre == nullptr || SuccessorAt(l->postLoopFooter, 0) == nullptr)) return false;
  if (!full && ssa && l->breakCount != 1) return false;
  if (full) {
    bool ownJump = false;
    ForEachBodyBlock(l, [&](Block* b) {
      ownJump = ownJump || ((b->IsBreak() || b->IsContinue()) && static_cast<BreakOrContinueBlock*>(b)->loop == l);
    });
    if (ownJump) return false;
  }
  // Hard cap, in every mode.
  if (count >= 2 && ProgramSize(this, t) + body * (count - 1) > kUnrollHardCap) return false;

  // ---- transformation ----
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  int n = NumberBody(l);
  // A header phi whose back-edge value is another header phi reads a copy of
  // it made at the end of the body: without it, after the last trip the
  // first would take the other's update instead of its value in that trip
  // (r = g; g -= ... ). A single trip needs the copy as much as several.
  if (count >= 1 && full) UnrollFixPhiLostCopy(l);
  if (full) UnrollAdjustNesting(l);
  // The maps, bucket count the smallest power of two at least the body size.
  int64_t buckets = 2;
  while (buckets < body) buckets *= 2;
  auto* oldMap = new (scratch) InstMap(scratch, CompareFunc, HashFunc, buckets);
  auto* newMap = new (scratch) InstMap(scratch, CompareFunc, HashFunc, buckets);
  Vector<Block*>* copies = Vector<Block*>::Create(scratch);
  unrollBody = Vector<Block*>::Create(scratch, static_cast<uint32_t>(std::max(n, 2)));
  ForEachBodyBlock(l, [&](Block* b) {
    unrollBody->Append(b);
    if (!t->SupportConstRegs()) InsertConstBufferLoads(b);
    ForEachLiveInst(b, [&](IRInst* x) { oldMap->Insert(x, x); });
  });
  if (!full && l->breakCount >= 1) UnrollInsertPhiToPLF(l, oldMap);
  const int64_t start = l->LowIndex();
  const int64_t step = l->IncrementForIndex();
  int64_t index = start;
  Block* q = last;
  for (int k = 1; k < count; ++k) {
    index += step;
    Block* p = q;
    Block* placeAfter = q;
    for (int i = 0; i < n; ++i) {
      Block* b = (*unrollBody)[static_cast<size_t>(i)];
      Block* cb = b->Clone();
      (*copies)[static_cast<size_t>(i)] = cb;
      if (cb->IsCall()) {
        SubrEntryBlock* callee = static_cast<CallBlock*>(cb)->calleeEntry;
        if (callee != nullptr) callee->callers->Append(static_cast<CallBlock*>(cb));
        if (ssa) UnrollUpdateSbrInput(l, static_cast<CallBlock*>(b), static_cast<CallBlock*>(cb), oldMap, newMap);
      }
      cb->cfg = this;
      UnrollCopyInstSetupIndex(l, b, cb, index, oldMap, newMap);
      InsertAfter(*placeAfter, *cb);
      cb->cfg = this;
      placeAfter = cb;
      InvalidateBlockOrders();
    }
    UnrollSetupBlockConnection(l, n, copies, p);
    UnrollUpdateDomParents(l, n, copies, p);
    UnrollSetupBranch(l, copies, p);
    if (ssa) {
      UnrollFixNew(n, l, copies, oldMap, newMap);
      if (l->breakCount >= 1) UnrollAddToPLFPhiInput(l, oldMap, newMap);
    }
    oldMap->Clear();
    std::swap(oldMap, newMap);
    q = (*copies)[static_cast<size_t>(n - 1)];
  }
  UnrollFixOld(l, oldMap, full, start);
  UnrollFixIndexedOutput(l);
  if (!full) {
    LoopFooter* lf = l->loopFooter;
    if (ssa) lf->domParent = q;
    if (!l->whileForm) l->SetLoopIters(static_cast<unsigned>(l->LoopIters() / 4));
    if (q != last) {
      // The back edge now leaves from the last copy, in the place the
      // body's had among the footer's predecessors.
      last->RemoveSuccessorByValue(lf);
      lf->ReplacePredecessorInPlace(last, q);
      q->AddSuccessor(lf);
    }
  } else {
    if (ssa) NextBlock(l)->domParent = pre;
    UnrollRmLoopStructFromCFG(l, q);
    UnrollRemoveLinkToLoopPhi(l, oldMap);
    UnrollMoveLoopInstDeleteLoopStruct(l);
  }
  unrollBody = nullptr;
  return true;
}

void CFG::InsertConstBufferLoads(Block* b) {
  Compiler* c = compiler;
  HwLimits* t = c->target;
  if (t->GetConstRegBuffId(c) >= t->GetMaxCbForCk()) c->FailWithoutRetry(kResultInternal);
  const bool ssa = InSsa(this);
  ForEachLiveInst(b, [&](IRInst* x) {
    for (int k = 1; k <= x->numInputs; ++k) {
      if ((x->GetIndexingMode(k) & 0xF) != 1) continue;
      IRInst::Operand* op = x->GetOperand(k);
      uint32_t type = ssa && op->parm != nullptr ? op->parm->operands[0].regType : op->regType;
      if (type != OpTables::kRegCLI) continue;
      IRInst* load = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrCbLoad, c);
      load->numOutputs = 1;
      load->numInputs = 2;
      if (ssa) {
        load->operands[0].reg = nullptr;
        load->operands[0].regType = OpTables::kRegR;
        load->operands[0].regNum = static_cast<int32_t>(load->id);
        const bool lists = (flags & kCfgUseLists) != 0;
        load->SetParm(1, static_cast<IRInst*>(t->GetCbInitForConstReg(c)), lists, c);
        load->SetParm(2, op->parm, lists, c);
        b->InsertBefore(*x, *load);
        load->block = b;
        x->SetParm(k, load, lists, c);
      } else {
        VRegInfo* temp = NewInternalTemp(this);
        load->SetOperandWithVReg(0, temp);
        load->SetOperandWithVReg(1, vregTable->FindOrCreate(OpTables::kRegcb, t->GetConstRegBuffId(c), 0));
        load->SetOperandWithVReg(2, op->reg);
        b->InsertBefore(*x, *load);
        load->block = b;
        BuildUsesAndDefs(*load);
        x->ReleaseUse(k, this);
        x->SetOperandWithVReg(k, temp);
        temp->BumpUses(k, x);
      }
    }
  });
}

bool RunUnrollLoops(CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (c->retry.unrollBudget < 1) return false;
  if (!c->OptFlagIsOn(5) && (cfg->flags & kCfgLoopIndexOutsideLoop) != 0) return false;
  bool ssa = InSsa(cfg);
  if (ssa ? !c->OptFlagIsOn(41) : !c->OptFlagIsOn(3)) return false;
  bool countLoops = cfg->loopsSeen < 1;
  bool any = false;
  for (Block* b = static_cast<Block*>(cfg->blocks.Last()); b != nullptr;) {
    Block* before = PrevBlock(b);
    if (b->IsLoopHeader()) {
      if (countLoops) ++cfg->loopsSeen;
      if (!(ssa && cfg->ssaUnrollCount >= c->unrolledLoopLimit) && cfg->UnrollLoop(static_cast<LoopHeader*>(b))) {
        any = true;
        ++(ssa ? cfg->ssaUnrollCount : cfg->preSsaUnrollCount);
      }
    }
    b = before;
  }
  // In SSA form later passes walk the dominator tree, which must name the
  // copies and no destroyed block.
  if (any && ssa) Dominator::Run(cfg);
  return any;
}
