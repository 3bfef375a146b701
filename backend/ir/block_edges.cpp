// Edges, graph rewrites, dominator queries and the instruction-list operations
// of a block. None of them invalidates the CFG's cached orders or adjusts phi
// sources: callers do that.
#include <cstring>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

// Slot of the first x among the non-null entries, or -1.
int FindSlot(Vector<Block*>* list, const Block* x) {
  // Lists may hold null entries, so a null x would match the first of them and WriteSlot would
  // then fill it.
  if (x == nullptr) return -1;
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if ((*list)[i] == x) return static_cast<int>(i);
  }
  return -1;
}

// Position of x counted in non-null entries, or -1.
int Position(Vector<Block*>* list, const Block* x) {
  // With entries [A, null, B], B has position 1 here but slot 2 in FindSlot, so the result indexes
  // the raw list only while no null entry comes earlier.
  int position = 0;
  for (uint32_t i = 0; i < list->Count(); ++i) {
    Block* b = (*list)[i];
    if (b == nullptr) continue;
    if (b == x) return position;
    ++position;
  }
  return -1;
}

void RemoveFirst(Vector<Block*>* list, const Block* x) {
  int slot = FindSlot(list, x);
  if (slot >= 0) list->Remove(static_cast<size_t>(slot));
}

// Overwriting in place keeps every other entry at its position, which matters because phi sources
// are numbered by predecessor position. Nothing happens when old is absent.
void WriteSlot(Vector<Block*>* list, const Block* old, Block* nu) {
  int slot = FindSlot(list, old);
  if (slot >= 0) (*list)[static_cast<size_t>(slot)] = nu;
}

// The cast is unchecked and also compiles for a list sentinel, so walks test p->next for null
// before they treat a link as an instruction.
IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// The walk ends at the tail sentinel, the one link whose next is null. Dead instructions are
// filtered out before f runs, so the predicates below need no liveness test of their own.
template <class F>
int CountAlive(const DList& insts, F&& f) {
  int n = 0;
  for (DListLink* p = insts.head.next; p->next != nullptr; p = p->next) {
    IRInst* i = AsInst(p);
    if (IsAlive(i) && f(i)) ++n;
  }
  return n;
}

bool KindIn(uint32_t kind, std::initializer_list<uint32_t> kinds) {
  for (uint32_t k : kinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------------ queries

int Block::WhichSuccessor(Block* x) const { return Position(successors, x); }
int Block::WhichPredecessor(Block* x) const { return Position(predecessors, x); }

int Block::WhichPhiPredecessor(Block* x) const {
  int w = WhichPredecessor(x);
  // Slot 0 of a phi holds its own value, so the predecessor at position 0 feeds source 1. A block
  // that is no predecessor must stay -1, since adding 1 would turn it into slot 0.
  return w < 0 ? -1 : w + 1;
}

// Does not set the mark: the caller has to store it in the returned block, or the next call
// returns the same one. A fresh mark value starts a new traversal without clearing the old marks.
Block* Block::NextUnvisitedSuccessor(int mark) const {
  for (uint32_t i = 0; i < successors->Count(); ++i) {
    Block* s = (*successors)[i];
    if (s != nullptr && s->visitMark != mark) return s;
  }
  return nullptr;
}

bool Block::IsSimple() const { return std::strcmp(TypeName(), "SIMPLE") == 0; }

Block* Block::GetSimpleSuccessor() const {
  for (uint32_t i = 0; i < successors->Count(); ++i) {
    Block* s = (*successors)[i];
    if (s != nullptr && (s->IsSimple() || s->IsExit())) return s;
  }
  return nullptr;
}

Block* Block::GetSimplePredecessor() const {
  for (uint32_t i = 0; i < predecessors->Count(); ++i) {
    Block* p = (*predecessors)[i];
    if (p != nullptr && (p->IsSimple() || p->IsEntry())) return p;
  }
  return nullptr;
}

// Looks at the predecessor side only, so an edge recorded just there, as for the exit block during
// the IL translation, counts as existing and MakePredAndSuccEdge will not complete it.
bool Block::EdgeAlreadyExists(Block* from, Block* to) { return FindSlot(to->predecessors, from) >= 0; }

// ------------------------------------------------------------------ updates

void Block::MakePredAndSuccEdge(Block* from, Block* to) {
  if (from == nullptr || to == nullptr || EdgeAlreadyExists(from, to)) return;
  from->successors->Append(to);
  to->predecessors->Append(from);
}

void Block::RemovePredAndSuccEdge(Block* from, Block* to) {
  if (from == nullptr || to == nullptr) return;
  RemoveFirst(from->successors, to);
  RemoveFirst(to->predecessors, from);
}

// Takes a raw slot, null entries included, and edits this side only; the other block still names
// this one until the caller removes that half as well.
void Block::RemoveSuccessor(int i) {
  if (i >= 0 && static_cast<uint32_t>(i) < successors->Count()) successors->Remove(static_cast<size_t>(i));
}

void Block::RemovePredecessor(int i) {
  if (i >= 0 && static_cast<uint32_t>(i) < predecessors->Count()) predecessors->Remove(static_cast<size_t>(i));
}

void Block::RemoveSuccessorByValue(Block* x) { successors->RemoveOneByValue(x); }
void Block::RemovePredecessorByValue(Block* x) { predecessors->RemoveOneByValue(x); }

// Moves the edge from old to nu, which takes over old's slot: successors [A, B] with A replaced by
// C become [C, B]. On the far side this block is appended to nu's predecessors unless already
// there. Expects old to be a successor, as otherwise nu never enters the list.
void Block::ReplaceSuccessor(Block* old, Block* nu) {
  WriteSlot(successors, old, nu);
  if (old != nullptr) RemoveFirst(old->predecessors, this);
  if (nu != nullptr && FindSlot(nu->predecessors, this) < 0) nu->predecessors->Append(this);
}

void Block::ReplacePredecessor(Block* old, Block* nu) {
  WriteSlot(predecessors, old, nu);
  if (old != nullptr) RemoveFirst(old->successors, this);
  if (nu != nullptr && FindSlot(nu->successors, this) < 0) nu->successors->Append(this);
}

void Block::ReplaceSuccessorInPlace(Block* old, Block* nu) { WriteSlot(successors, old, nu); }
void Block::ReplacePredecessorInPlace(Block* old, Block* nu) { WriteSlot(predecessors, old, nu); }

// Both ends are overwritten in place, so succ's phi numbering survives: if this is P and succ has
// predecessors [P, Q], they become [mid, Q]. Expects mid to be unconnected, because its own two
// edges are appended without a duplicate check.
void Block::ReplaceEdgeWithSimpleBlock(Block* succ, Block* mid) {
  WriteSlot(successors, succ, mid);
  WriteSlot(succ->predecessors, this, mid);
  mid->predecessors->Append(this);
  mid->successors->Append(succ);
}

void Block::ReplaceEdgeWithGraph(Block* succ, Block* first, Block* last) {
  // Unlike ReplaceEdgeWithSimpleBlock this reorders succ's predecessors: [P, Q] first loses P and
  // then gains last at the end, giving [Q, last]. Phi sources in succ have to be permuted to
  // match.
  ReplaceSuccessor(succ, first);
  MakePredAndSuccEdge(last, succ);
}

// Takes this block out of the path from pred to succ. Each neighbour inherits the slot this block
// had in the other's list, so branch order and phi numbering hold. Other edges of the block stay,
// and false is returned only for a null pred.
bool Block::Splice(Block* pred, Block* succ) {
  if (pred == nullptr) return false;
  int slot = FindSlot(pred->successors, this);
  if (slot >= 0) {
    // A block without a graph of its own is judged by the graph the compiler is currently working
    // on.
    const CFG* graph = cfg != nullptr ? cfg : compiler->currentCfg;
    bool translated = graph != nullptr && (graph->flags & kCfgILTranslated) != 0;
    if (succ != nullptr && (!succ->IsExit() || translated)) {
      (*pred->successors)[static_cast<size_t>(slot)] = succ;
    } else {
      // During the IL translation the exit block is not recorded as a
      // successor; it still names pred as its predecessor below.
      pred->successors->Remove(static_cast<size_t>(slot));
    }
  }
  RemoveFirst(predecessors, pred);
  if (succ != nullptr) {
    WriteSlot(succ->predecessors, this, pred);
    RemoveFirst(successors, succ);
  }
  return true;
}

bool Block::SpliceCleanly(Block* pred, Block* succ) {
  // Must precede the deletion, as succ would otherwise keep a dominator parent that no longer
  // exists. Only succ is handed up to this block's parent.
  if (succ != nullptr && succ->domParent == this) succ->domParent = domParent;
  Splice(pred, succ);
  // The block is deleted: no edge list may keep naming it, whether Splice ran
  // or not and whatever further edges it had.
  for (uint32_t i = 0; i < successors->Count(); ++i) {
    // Splice takes out a single edge on each side; removing by value also catches duplicates and
    // the remaining neighbours.
    Block* s = (*successors)[i];
    if (s != nullptr && s != this) s->predecessors->RemoveAllByValue(this);
  }
  for (uint32_t i = 0; i < predecessors->Count(); ++i) {
    Block* p = (*predecessors)[i];
    if (p != nullptr && p != this) p->successors->RemoveAllByValue(this);
  }
  // A splice onto the exit block during the IL translation leaves the exit
  // block naming a predecessor that does not name it.
  const CFG* graph = cfg != nullptr ? cfg : compiler->currentCfg;
  if (graph != nullptr && graph->exitBlock != nullptr && graph->exitBlock != this) {
    graph->exitBlock->predecessors->RemoveAllByValue(this);
  }
  // A null prev means the block is not linked into a block list, so there is nothing to unlink.
  // After the delete neither the caller nor this function may touch the block.
  if (prev != nullptr) Remove();
  delete this;
  return true;
}

// The region entered at this block and left through exit is bypassed: node takes its slot in each
// outer neighbour, so their branch and phi order holds. The region's own lists are not edited and
// still name those neighbours.
void Block::ReplaceHammockWithNode(Block* exit, Block* node) {
  for (uint32_t i = 0; i < predecessors->Count(); ++i) {
    Block* p = (*predecessors)[i];
    if (p == nullptr) continue;
    node->predecessors->Append(p);
    WriteSlot(p->successors, this, node);
  }
  for (uint32_t i = 0; i < exit->successors->Count(); ++i) {
    Block* s = (*exit->successors)[i];
    if (s == nullptr) continue;
    node->successors->Append(s);
    WriteSlot(s->predecessors, exit, node);
  }
}

// ---------------------------------------------------------------- dominators

bool Block::Dominates(Block* b) const {
  // Starts at b itself, so a block dominates itself, and a null b gives false. The answer is only
  // as current as the domParent links.
  for (const Block* x = b; x != nullptr; x = x->domParent) {
    if (x == this) return true;
  }
  return false;
}

Block* Block::CommonDominator(Block* a, Block* b) {
  Block* x = a;
  Block* y = b;
  // Both sides climb one level per round. With R over A over B, and R over C, the pair (B, C) has
  // no answer, then (A, R) yields R. Unequal depths are fine, since the side that reaches the
  // common ancestor first dominates the other.
  while (x != nullptr && y != nullptr) {
    if (x->Dominates(y)) return x;
    if (y->Dominates(x)) return y;
    x = x->domParent;
    y = y->domParent;
  }
  return nullptr;
}

Block* Block::GetControlDependencePredecessor() {
  Block* x = domParent;
  if (x == nullptr) return nullptr;
  while (x != functionEntry) {
    if (x->IsIfHeader() || x->IsLoopHeader()) return x;
    // A closed structure that precedes this block is skipped as a whole.
    Block* header = nullptr;
    // For a block behind a finished if, the parent chain runs through the footer. Jumping to the
    // header and then to the header's parent keeps that if from being reported as controlling the
    // block.
    if (x->IsIfFooter()) {
      header = static_cast<IfFooter*>(x)->header;
    } else if (x->IsPostLoopFooter()) {
      header = static_cast<PostLoopFooter*>(x)->header;
    }
    if (header != nullptr) x = header;
    x = x->domParent;
    if (x == nullptr) return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------- instruction list

void Block::Append(IRInst& i) {
  // Goes in front of exitInst, which therefore stays last. The list insertion only links the node,
  // so the owning block is set separately.
  i.InsertBefore(exitInst);
  i.block = this;
}

void Block::Prepend(IRInst& i) {
  // Lands ahead of existing phis; anything that must follow them belongs in InsertAfterPhis.
  i.InsertAfter(entryInst);
  i.block = this;
}

void Block::InsertAfterPhis(IRInst& i) {
  IRInst* first = AsInst(entryInst->next);
  if (!IsPhi(first)) {
    i.InsertAfter(entryInst);
  } else {
    DListLink* p = insts.head.next;
    for (; p->next != nullptr; p = p->next) {
      IRInst* x = AsInst(p);
      // Dead instructions are stepped over too, so one lying between phis does not end the search:
      // for phi, dead move, phi, add, the new instruction goes before the add.
      if (!IsAlive(x) || IsPhi(x) || x->opInfo->opKind == kOpKindEntry) continue;
      break;
    }
    i.InsertBefore(p);
  }
  i.block = this;
}

void Block::InsertBefore(IRInst& position, IRInst& i) {
  i.InsertBefore(&position);
  i.block = this;
}

void Block::InsertAfter(IRInst& position, IRInst& i) {
  i.InsertAfter(&position);
  i.block = this;
}

void Block::Remove(IRInst* i) {
  // The entry block's insertion point must not be left on a deleted load.
  if (IsEntry()) {
    EntryBlock* e = static_cast<EntryBlock*>(this);
    // Has to be read before the removal, while i and its prev link still exist.
    if (e->lastLoad == i) e->lastLoad = AsInst(i->prev);
  }
  i->RemoveAndDelete();
}

// Liveness is not tested here, so in contrast to InsertAfterPhis a dead non-phi ends the scan and
// is returned.
IRInst* Block::FirstAfterPhis() const {
  DListLink* p = entryInst->next;
  while (p->next != nullptr && IsPhi(AsInst(p))) p = p->next;
  return p->next != nullptr ? AsInst(p) : exitInst;
}

IRInst* Block::LastBeforeControl() const {
  DListLink* p = exitInst->prev;
  // With nothing between entryInst and exitInst there is no last instruction whose flags could be
  // examined.
  if (p == entryInst || p->prev == nullptr) return exitInst;
  IRInst* last = AsInst(p);
  // A fetch that can kill the pixel stays the block's last instruction.
  if ((last->flags & kInstStepOver) != 0 && IsTextureKind(last->opInfo->opKind)) return AsInst(p->prev);
  return exitInst;
}

// ----------------------------------------------------------------- counts

int Block::NumAluOrFetchInstructions() const {
  return CountAlive(insts, [](IRInst* i) {
    // The list covers every kind HasFetch tests, so a kind added there usually belongs here as
    // well.
    return KindIn(i->opInfo->opKind, {6, 7, 8, 11, 15, 16, 17, 18, 19, 20, 21, 22, 36, 37, 38, 39, 41, 43, 48, 49,
                                      51, 53, 54, 56, 57, 58, 59, 60, 61, 62});
  });
}

int Block::NumNonPhiInstructions() const {
  return CountAlive(insts, [](IRInst* i) {
    uint32_t kind = i->opInfo->opKind;
    return !IsPhi(i) && kind != kOpKindEntry && kind != kOpKindExit;
  });
}

bool Block::HasFetch() const {
  return CountAlive(insts, [](IRInst* i) {
           if (KindIn(i->opInfo->opKind, {20, 36, 37, 38, 39, 41, 43, 48, 49, 51, 53, 54})) return true;
           uint32_t op = i->opInfo->opcode;
           // Catches instructions outside the listed kinds by the register type of operand 0; the
           // two excluded opcodes are ruled out before that operand is read.
           return op != OpTables::IrPhi && op != OpTables::IrKillGEUint && i->operands[0].regType == 49;
         }) != 0;
}

bool Block::HasSrAsDestReg() const {
  return CountAlive(insts, [](IRInst* i) {
           if (IsPhi(i)) return false;
           uint32_t t = i->operands[0].regType;
           // Type 83 counts for any non-phi instruction, type 95 only when a move writes it.
           return t == 83 || (t == 95 && i->opInfo->opKind == kOpKindMove);
         }) != 0;
}

bool Block::HasKill() const {
  // A set flag settles the answer without a scan; a clear one proves nothing, so the live
  // instructions are still searched.
  if (flags & kBlockHasKill) return true;
  return CountAlive(insts, [](IRInst* i) { return i->opInfo->opcode == OpTables::IrFetchTextureMapKill; }) != 0;
}
