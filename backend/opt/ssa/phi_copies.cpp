// Leaving SSA form: for every join edge the phis' operands form a parallel
// copy, which is ordered into IrMovFloat copies at the end of the incoming
// path (cycles broken by a fresh temporary); each phi operand then names the
// copy producing it, and every copy writes its phi's register, so the phis
// stay as join markers.
//
// The nodes of one edge's parallel copy are numbered through the instructions'
// walk stamps: a stamp above the CFG's walk number marks a node of the current
// edge (number stamp - walk number - 1). Pending, ready and deferred copies
// are pairs of entries, destination node then source node.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/target/dask_sched_models.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kAllWritten = 0u;
// Target feature word: phi copies of one source may share a schedule group.
constexpr uint32_t kFeatureGroupPhiCopies = 0x20000000u;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }

template <class T>
void Empty(Vector<T>* v) {
  while (v->Count() != 0) v->Remove(v->Count() - 1);
}

int NonNullPosition(const Block* of, const Block* among) {
  int k = 0;
  for (uint32_t i = 0; i < among->predecessors->Count(); ++i) {
    const Block* p = (*among->predecessors)[i];
    if (p == nullptr) continue;
    if (p == of) return k;
    ++k;
  }
  return -1;
}

// The node number of inst in the current edge's table; -1 when it has none
// (a stamp of another pass or of an earlier edge names no node).
int NodeOf(const IRInst* inst, const CFG* cfg, Vector<IRInst*>* nodes) {
  const int64_t n = static_cast<int64_t>(inst->walkStamp) - static_cast<int64_t>(cfg->walkNumber) - 1;
  if (n < 0 || n >= static_cast<int64_t>(nodes->Count()) || (*nodes)[static_cast<size_t>(n)] != inst) return -1;
  return static_cast<int>(n);
}

int Number(IRInst* inst, CFG* cfg, Vector<IRInst*>* nodes) {
  int n = NodeOf(inst, cfg, nodes);
  if (n >= 0) return n;
  nodes->Append(inst);
  inst->walkStamp = static_cast<uint32_t>(cfg->walkNumber) + nodes->Count();
  return static_cast<int>(nodes->Count()) - 1;
}

bool NeedsCopy(const IRInst* phi, const IRInst* s) {
  if (s == nullptr) return false;
  const uint32_t t = s->operands[0].regType;
  const bool value = s->numOutputs > 0 && t < kNoRegType && (vreg_props_table[t].flags & kRegPropGpr) != 0 &&
                     (s->flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0 && s->opInfo->opKind != kOpKindUndefined;
  if (value) return s != phi;
  return s->opInfo->opKind == kOpKindMix && t != O::kRegMEM;
}

// b leaves its loop from the loop header: its copies go before the loop.
bool ExitsThroughHeader(const Block* b) {
  if (b->predecessors->Count() == 0 || b->successors->Count() == 0) return false;
  const Block* h = (*b->predecessors)[0];
  const Block* s = (*b->successors)[0];
  return h != nullptr && s != nullptr && h->IsLoopHeader() && s->IsPostLoopFooter();
}

bool IsGroupablePhiCopy(const IRInst* i, const IRInst* src, SwizzleOrMaskInfo m) {
  if ((i->flags & kInstPhiCopy) == 0 || i->GetParm(1) != src) return false;
  for (int c = 0; c < 4; ++c)
    if (i->operands[0].swizzle[c] != 1 && m[c] != 1) return false;
  return true;
}

// The copy m may continue the schedule group of the instruction before it.
void MaybeJoinGroup(IRInst* m, Compiler* c) {
  DListLink* before = m->prev;
  if (before == nullptr || before->prev == nullptr) return;  // the block's entry marker
  IRInst* prev = AsInst(before);
  if (prev->opInfo->opKind == kOpKindEntry) return;
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  if (c->OptFlagIsOn(62)) {
    if (mask == ScalarMask[3] && (prev->flags & kInstPhiCopy) != 0 && prev->operands[0].swizzle[3] == 1) {
      prev->flags |= kInstGrouped;
    }
    return;
  }
  if ((c->target->featureBits & kFeatureGroupPhiCopies) == 0) return;
  IRInst* first = GetFirstInstInScheduleGroup(prev);
  for (DListLink* p = first; p != nullptr; p = p->next) {
    IRInst* x = AsInst(p);
    if (IsAlive(x) && !IsGroupablePhiCopy(x, m->GetParm(1), mask)) return;
    if (x == prev) break;
  }
  prev->flags |= kInstGrouped;
}

}  // namespace

int Find(int x, int* parent) {
  int r = x;
  while (parent[r] != r) r = parent[r];
  if (r != x) {
    parent[parent[x]] = r;
    parent[x] = r;
  }
  return r;
}

void Union(int a, int b, int* parent) { parent[b] = a; }

bool CFG::EdgesAreSplit() const {
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    const Block* b = static_cast<const Block*>(n);
    if (b->predecessors == nullptr || b->predecessors->Count() < 2) continue;
    for (uint32_t i = 0; i < b->predecessors->Count(); ++i) {
      const Block* p = (*b->predecessors)[i];
      if (p != nullptr && p->successors != nullptr && p->successors->Count() >= 2) return false;
    }
  }
  return true;
}

void MakeCopyAndAppend(Vector<IRInst*>* nodes, int regNumber, SwizzleOrMaskInfo const& mask, bool preAssigned,
                       int srcNode, Block* where, Block* edgeBlock, Compiler* compiler, bool addNode,
                       Vector<int>* locations, int dstNode) {
  CFG* cfg = compiler->currentCfg;
  IRInst* m = new (compiler->arenas[Compiler::kIRArena]) IRInst(O::IrMovFloat, compiler);
  m->numOutputs = 1;
  m->operands[0].regNum = regNumber;
  m->operands[0].regType = O::kRegR;
  m->numInputs = 1;
  IRInst* src = (*nodes)[static_cast<size_t>(srcNode)];
  m->SetParm(1, src, false, compiler);
  if (preAssigned) m->flags |= kInstFinalRegister;
  static const DaskThreadModel kNoTargetModel(nullptr);
  const ThreadModel* model = compiler->GetTargetThreadModel();
  if ((model != nullptr ? model : &kNoTargetModel)->IsRealFetch(src)) m->flags |= kInstYieldMark;
  where->Append(*m);
  m->flags |= kInstPhiCopy;
  if (mask.Value() != kAllWritten) {
    m->operands[0].swizzle = mask;
    for (int c = 0; c < 4; ++c)
      if (mask[c] == 1) m->operands[1].swizzle.Set(c, 4);
    MaybeJoinGroup(m, compiler);
  }
  if (addNode) {
    const int n = Number(m, cfg, nodes);
    (*locations)[static_cast<size_t>(n)] = n;
    (*locations)[static_cast<size_t>(dstNode)] = n;
  }
  if (dstNode != -1) {
    IRInst* phi = (*nodes)[static_cast<size_t>(dstNode)];
    int k;
    if (edgeBlock->IsCall()) {
      SubrEntryBlock* callee = static_cast<CallBlock*>(edgeBlock)->calleeEntry;
      k = callee != nullptr ? callee->WhichCaller(edgeBlock) : -1;
    } else {
      k = phi->block != nullptr ? NonNullPosition(edgeBlock, phi->block) : -1;
    }
    // A missing position would make the phi's destination its operand.
    if (k < 0) compiler->FailWithoutRetry(kResultInternal);
    phi->SetOperand(k + 1, m, compiler);
    if (phi->numInputs < k + 1) phi->numInputs = k + 1;
  }
}

namespace {

bool WritesAll(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c)
    if (m[c] == 1) return false;
  return true;
}

// Whether a copy still to place reads node s.
bool StillRead(int s, Vector<int>* const* lists, int n) {
  for (int l = 0; l < n; ++l) {
    Vector<int>* v = lists[l];
    for (uint32_t i = 1; i < v->Count(); i += 2)
      if ((*v)[i] == s) return true;
  }
  return false;
}

void MovePair(Vector<int>* from, uint32_t at, Vector<int>* to) {
  to->Append((*from)[at]);
  to->Append((*from)[at + 1]);
  from->Remove(at + 1);
  from->Remove(at);
}

// Places one copy of the edge leaving b: before the loop (on both incoming
// paths of the header) for an exit through the loop header, in the block
// before a break block, else at the end of b. A value that the header itself
// computes (other than its phis, whose copies come first) does not exist yet
// before the loop: its copy goes at the end of b, on the way out.
void PlaceCopy(Block* b, Vector<IRInst*>* nodes, Vector<int>* locations, int regNumber, SwizzleOrMaskInfo mask,
               bool preAssigned, int srcNode, bool addNode, int dstNode, Compiler* c) {
  Block* where = b;
  const IRInst* src = (*nodes)[static_cast<size_t>(srcNode)];
  if (ExitsThroughHeader(b) && !(src->block == (*b->predecessors)[0] && !IsPhi(src))) {
    Block* h = (*b->predecessors)[0];
    Block* first = h->predecessors->Count() >= 1 ? (*h->predecessors)[0] : nullptr;
    if (first == nullptr) c->FailWithoutRetry(kResultInternal);
    MakeCopyAndAppend(nodes, regNumber, mask, preAssigned, srcNode, first, b, c, addNode, locations, dstNode);
    if (h->predecessors->Count() >= 2) {
      Block* second = (*h->predecessors)[1];
      if (second == nullptr) c->FailWithoutRetry(kResultInternal);
      MakeCopyAndAppend(nodes, regNumber, mask, preAssigned, srcNode, second, b, c, false, locations,
                        addNode ? -1 : dstNode);
    }
    return;
  }
  if (b->IsBreak()) {
    where = b->predecessors->Count() >= 1 ? (*b->predecessors)[0] : nullptr;
    if (where == nullptr) c->FailWithoutRetry(kResultInternal);
  }
  MakeCopyAndAppend(nodes, regNumber, mask, preAssigned, srcNode, where, b, c, addNode, locations, dstNode);
}

}  // namespace

void CFG::ScheduleCopies(Block* b, Vector<bool>* sourceMarks, Vector<int>* pending, Vector<int>* locations,
                         Vector<int>* ready, Vector<int>* deferred, Vector<IRInst*>* nodes, int& cycles) {
  Compiler* c = compiler;
  Empty(nodes);
  Empty(pending);
  Empty(locations);
  Empty(sourceMarks);
  Empty(ready);
  Empty(deferred);
  if (b->IsExit() || b->IsSubrExit()) return;

  Block* t = nullptr;
  int k = -1;
  if (b->IsCall()) {
    SubrEntryBlock* callee = static_cast<CallBlock*>(b)->calleeEntry;
    if (callee == nullptr) return;
    t = callee;
    k = callee->WhichCaller(b);
  } else {
    for (uint32_t i = 0; i < b->successors->Count(); ++i) {
      Block* s = (*b->successors)[i];
      if (s != nullptr && s->predecessors->Count() >= 2) t = s;
    }
    if (t == nullptr) return;
    k = NonNullPosition(b, t);
  }
  // Without its position the edge would be read through the phis' destination.
  if (k < 0) c->FailWithoutRetry(kResultInternal);

  for (DListLink* p = t->insts.head.next; p->next != nullptr; p = p->next) {
    IRInst* phi = AsInst(p);
    if (!IsAlive(phi) || !IsPhi(phi)) continue;
    IRInst* s = phi->GetParm(k + 1);
    if (!NeedsCopy(phi, s)) continue;
    const int np = Number(phi, this, nodes);
    const int ns = Number(s, this, nodes);
    pending->Append(np);
    pending->Append(ns);
    (*locations)[static_cast<size_t>(np)] = np;
    (*locations)[static_cast<size_t>(ns)] = ns;
    (*sourceMarks)[static_cast<size_t>(ns)] = true;
  }
  for (uint32_t i = pending->Count(); i >= 2; i -= 2) {
    const int dst = (*pending)[i - 2];
    if (!(*sourceMarks)[static_cast<size_t>(dst)]) MovePair(pending, i - 2, ready);
  }

  Vector<int>* const unplaced[] = {pending, ready, deferred};
  for (;;) {
    while (ready->Count() != 0) {
      const uint32_t at = ready->Count() - 2;
      const int dst = (*ready)[at];
      const int src = (*ready)[at + 1];
      ready->Remove(at + 1);
      ready->Remove(at);
      IRInst* phi = (*nodes)[static_cast<size_t>(dst)];
      const SwizzleOrMaskInfo mask = phi->operands[0].swizzle;
      PlaceCopy(b, nodes, locations, phi->operands[0].regNum, mask, (phi->flags & kInstFinalRegister) != 0,
                (*locations)[static_cast<size_t>(src)], false, dst, c);
      ++phiCopyCount;
      if (WritesAll(mask)) (*locations)[static_cast<size_t>(src)] = dst;
      // The copy into src may go once src's old value is read by no copy
      // still to place (a partial copy leaves it where it was).
      if ((*locations)[static_cast<size_t>(src)] == src && StillRead(src, unplaced, 3)) continue;
      for (uint32_t i = pending->Count(); i >= 2; i -= 2) {
        if ((*pending)[i - 2] == src) {
          MovePair(pending, i - 2, deferred);
          break;
        }
      }
    }
    if (deferred->Count() != 0) {
      while (deferred->Count() != 0) MovePair(deferred, 0, ready);
      continue;
    }
    if (pending->Count() == 0) break;
    // The pending copies form cycles: the destination of the last one is
    // saved in a fresh temporary first.
    const uint32_t at = pending->Count() - 2;
    const int dst = (*pending)[at];
    const int src = (*pending)[at + 1];
    pending->Remove(at + 1);
    pending->Remove(at);
    PlaceCopy(b, nodes, locations, ++c->virtualRegCounter, SwizzleOrMaskInfo(kAllWritten), false, dst, true, dst, c);
    ready->Append(dst);
    ready->Append(src);
    ++cycles;
    ++phiCopyCount;
  }
  walkNumber += static_cast<int32_t>(nodes->Count());
}

void CFG::ReplacePhiNodesWithCopies() {
  Compiler* c = compiler;
  copyIdBase = static_cast<uint32_t>(c->instIdCounter);
  // Stamps other passes left above the walk number would read as node
  // numbers: the walk number is raised above all of them.
  uint32_t highest = walkNumber < 0 ? 0u : static_cast<uint32_t>(walkNumber);
  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      const uint32_t s = AsInst(p)->walkStamp;
      if (s > highest) highest = s;
    }
  }
  if (highest > 0x3fffffffu) c->FailWithoutRetry(kResultInternal);
  walkNumber = static_cast<int32_t>(highest);

  Block** order = GetDfOrder();
  const uint32_t n = blockCount;
  Arena* scratch = c->arenas[Compiler::kScratchArena];
  Vector<IRInst*>* nodes = Vector<IRInst*>::Create(scratch, 2);
  Vector<int>* pending = Vector<int>::Create(scratch, 2);
  Vector<int>* locations = Vector<int>::Create(scratch, 2);
  Vector<bool>* marks = Vector<bool>::Create(scratch, 2);
  Vector<int>* ready = Vector<int>::Create(scratch, 2);
  Vector<int>* deferred = Vector<int>::Create(scratch, 2);
  int cycles = 0;
  // An exit through a loop header places its copies at the ends of the
  // header's predecessors, after their own phi copies: those edges go last.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 1; i <= n; ++i) {
      Block* b = order[i];
      if (b == nullptr || ExitsThroughHeader(b) != (pass == 1)) continue;
      ScheduleCopies(b, marks, pending, locations, ready, deferred, nodes, cycles);
    }
  }
  phiCopyCycles += cycles;
  InternalVector::Release(deferred);
  InternalVector::Release(ready);
  InternalVector::Release(marks);
  InternalVector::Release(locations);
  InternalVector::Release(pending);
  InternalVector::Release(nodes);
  flags &= ~kCfgInSsaForm;
  flags |= kCfgPhisReplaced;
}
