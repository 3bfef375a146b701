// The minimum-register order of a block: every expression tree is evaluated
// so that the operand needing more registers comes first, by a register-need
// estimate with a fractional weight for values read several times. The
// block is rebuilt from the bottom: an instruction becomes available once
// all its in-block readers are placed, and the available instruction with
// the smallest key is placed next, in front of those placed before it.
//
// Instructions with side effects (root-set members such as exports and
// kills, and memory writes) keep their relative order: each takes the
// previous one as an extra in-block input.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/block_local_index.h"

namespace {

namespace O = OpTables;

struct SUNode : ArenaPlaced {
  IRInst* inst = nullptr;
  int32_t uses = 0;
  float need = 0.0f;
  float weight = 0.0f;
  // The previous instruction with a side effect when this one has one.
  IRInst* prevEffect = nullptr;
};

IRInst* InstOf(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }
float Key(const SUNode* n) { return n->need - n->weight; }
bool HasSideEffect(const IRInst* i) { return (i->flags & kInstRoot) != 0 || i->DefWritesMemory(); }

SUNode* NodeOf(Vector<SUNode*>* nodes, const IRInst* i) {
  const int32_t k = BlockLocalIndex(i);
  if (k < 0 || static_cast<uint32_t>(k) >= nodes->Count()) return nullptr;
  SUNode* n = (*nodes)[static_cast<size_t>(k)];
  return n->inst == i ? n : nullptr;
}

// The nodes of i's in-block inputs: live definitions in the block standing
// before i, each once, and the previous side effect.
void InBlockInputs(IRInst* i, Block* b, Vector<SUNode*>* nodes, Vector<SUNode*>* out) {
  while (out->Count() != 0) out->Remove(out->Count() - 1);
  SUNode* self = NodeOf(nodes, i);
  auto add = [&](IRInst* d) {
    if (d == nullptr || d->block != b || !Alive(d)) return;
    SUNode* n = NodeOf(nodes, d);
    if (n == nullptr || self == nullptr || BlockLocalIndex(d) >= BlockLocalIndex(i)) return;
    for (uint32_t k = 0; k < out->Count(); ++k) {
      if ((*out)[k] == n) return;
    }
    out->Append(n);
  };
  for (int k = 1; k <= i->numInputs; ++k) add(i->GetParm(k));
  if (self != nullptr) add(self->prevEffect);
}

// Shell sort by ascending key on the gaps ..., 13, 4, 1.
void SortByKey(Vector<SUNode*>* list) {
  const int64_t n = list->Count();
  int64_t gap = 1;
  while (3 * gap + 1 < n) gap = 3 * gap + 1;
  for (; gap >= 1; gap /= 3) {
    for (int64_t i = gap; i < n; ++i) {
      SUNode* v = (*list)[static_cast<size_t>(i)];
      int64_t j = i;
      while (j >= gap && Key((*list)[static_cast<size_t>(j - gap)]) > Key(v)) {
        (*list)[static_cast<size_t>(j)] = (*list)[static_cast<size_t>(j - gap)];
        j -= gap;
      }
      (*list)[static_cast<size_t>(j)] = v;
    }
  }
}

// Links the unlinked inst into the available list [first, end), kept in
// ascending key order (before the first entry whose key is not smaller, so
// among equal keys the latest comes first); the list's new first entry.
IRInst* MinRegInsertAvail(IRInst* inst, Block* block, IRInst* first, IRInst* end, Vector<SUNode*>* nodes) {
  const float key = Key(NodeOf(nodes, inst));
  IRInst* c = first;
  while (c != end && Key(NodeOf(nodes, c)) < key) c = InstOf(c->next);
  block->InsertBefore(*c, *inst);
  return c == first ? inst : first;
}

}  // namespace

void CFG::MinRegScheduleBlock(Block* b) {
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  Vector<SUNode*>* nodes = Vector<SUNode*>::Create(s, 2);
  Vector<SUNode*>* inputs = Vector<SUNode*>::Create(s, 2);
  Vector<SUNode*>* roots = Vector<SUNode*>::Create(s, 2);
  IRInst* lastEffect = nullptr;
  for (DListLink* p = b->insts.head.next; p != nullptr && p->next != nullptr; p = p->next) {
    IRInst* i = InstOf(p);
    if (!Alive(i)) continue;
    BlockLocalIndex(i) = static_cast<int32_t>(nodes->Count());
    SUNode* n = new (s) SUNode;
    n->inst = i;
    if (HasSideEffect(i) && !IsPhi(i)) {
      n->prevEffect = lastEffect;
      lastEffect = i;
    }
    nodes->Append(n);
    InBlockInputs(i, b, nodes, inputs);
    for (uint32_t k = 0; k < inputs->Count(); ++k) ++(*inputs)[k]->uses;
  }
  for (uint32_t k = 0; k < nodes->Count(); ++k) {
    SUNode* n = (*nodes)[k];
    IRInst* i = n->inst;
    InBlockInputs(i, b, nodes, inputs);
    SortByKey(inputs);
    float r = 0.0f;
    for (uint32_t j = 0; j < inputs->Count(); ++j) {
      const SUNode* d = (*inputs)[j];
      r = d->need > d->weight + r ? d->need : d->weight + r;
    }
    n->need = r;
    if (i->DefIsVnRenameable() && n->uses > 0) n->weight = 1.0f / static_cast<float>(n->uses);
    const uint32_t kind = i->opInfo->opKind;
    if (n->uses == 0 && kind != 29 && kind != 30 && !IsPhi(i)) roots->Append(n);
  }
  IRInst* end = b->exitInst;
  IRInst* first = end;
  for (uint32_t k = 0; k < roots->Count(); ++k) {
    IRInst* i = (*roots)[k]->inst;
    i->Remove();
    first = MinRegInsertAvail(i, b, first, end, nodes);
  }
  while (first != end) {
    IRInst* f = first;
    IRInst* rest = InstOf(f->next) == end ? nullptr : InstOf(f->next);
    f->Remove();
    b->InsertBefore(*end, *f);
    end = f;
    first = rest != nullptr ? rest : end;
    InBlockInputs(f, b, nodes, inputs);
    for (uint32_t k = 0; k < inputs->Count(); ++k) {
      SUNode* d = (*inputs)[k];
      if (--d->uses != 0 || IsPhi(d->inst)) continue;
      d->inst->Remove();
      first = MinRegInsertAvail(d->inst, b, first, end, nodes);
    }
  }
  InternalVector::Release(roots);
  InternalVector::Release(inputs);
  // The graph build renumbers the instructions between the markers only.
  for (uint32_t k = 0; k < nodes->Count(); ++k) BlockLocalIndex((*nodes)[k]->inst) = -1;
  for (uint32_t k = nodes->Count(); k-- > 0;) Arena::FreeObject((*nodes)[k]);
  InternalVector::Release(nodes);
}

// The whole-tree form: each expression tree of a block (a root and the values
// read exactly once, by a tree member in the same block) is regrouped right in
// front of its root so that the input subtree needing more registers is
// evaluated first. Needs are whole registers and live in the block-local
// index field.
namespace {

// The result holds a register while its reader waits for the other inputs.
int32_t ExtraOf(const IRInst* i) {
  if (i->DefIsVnRenameable()) return 1;
  if (i->numOutputs <= 0) return 0;
  const uint32_t t = i->operands[0].regType;
  return t == O::kRegSR || (t == O::kRegSBI && i->opInfo->opKind == kOpKindMove) ? 1 : 0;
}

// Whether b's need - extra is below a's: sorting puts b first.
bool CompareAscending(void* a, void* b) {
  const IRInst* x = static_cast<IRInst*>(a);
  const IRInst* y = static_cast<IRInst*>(b);
  return BlockLocalIndex(y) - ExtraOf(y) < BlockLocalIndex(x) - ExtraOf(x);
}

// d belongs to the tree of its reader r: read once, by r, in the same block
// and before it (a phi's input over a back edge stands after the phi and is
// never pulled in front of it), and free of effects that fix its place.
bool IsTreeMember(const IRInst* d, const IRInst* r, const CFG* cfg) {
  const uint32_t kind = d->opInfo->opKind;
  if (kind == 14 || kind == 18 || IsPhi(d) || d->block != r->block || d->NumUses(cfg) != 1) return false;
  if ((d->flags & kInstRoot) != 0 || d->DefWritesMemory()) return false;
  for (const DListLink* p = d->next; p != nullptr; p = p->next) {
    if (static_cast<const DListLink*>(r) == p) return true;
  }
  return false;
}

// r's distinct input definitions, sorted ascending by need - extra (stable).
void SortedInputs(IRInst* r, Vector<IRInst*>* out) {
  while (out->Count() != 0) out->Remove(out->Count() - 1);
  for (int k = 1; k <= r->numInputs; ++k) {
    IRInst* d = r->GetParm(k);
    if (d == nullptr) continue;
    bool seen = false;
    for (uint32_t j = 0; j < out->Count() && !seen; ++j) seen = (*out)[j] == d;
    if (seen) continue;
    out->Append(d);
    for (uint32_t j = out->Count() - 1; j > 0 && CompareAscending((*out)[j - 1], (*out)[j]); --j) {
      IRInst* t = (*out)[j];
      (*out)[j] = (*out)[j - 1];
      (*out)[j - 1] = t;
    }
  }
}

}  // namespace

void CFG::SortSubtreeInSethiUllmanOrder(Block* block, IRInst* root) {
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* stack = Vector<IRInst*>::Create(s, 2);
  Vector<int32_t>* expanded = Vector<int32_t>::Create(s, 2);
  Vector<IRInst*>* inputs = Vector<IRInst*>::Create(s, 2);
  auto push = [&](IRInst* i) {
    stack->Append(i);
    expanded->Append(0);
  };
  auto pop = [&] {
    stack->Remove(stack->Count() - 1);
    expanded->Remove(expanded->Count() - 1);
  };
  // Needs, in post-order; a definition outside the tree is a leaf of need 0.
  push(root);
  while (stack->Count() != 0) {
    IRInst* m = (*stack)[stack->Count() - 1];
    if ((*expanded)[expanded->Count() - 1] == 0) {
      (*expanded)[expanded->Count() - 1] = 1;
      for (int k = 1; k <= m->numInputs; ++k) {
        IRInst* d = m->GetParm(k);
        if (d == nullptr) continue;
        if (IsTreeMember(d, m, this)) {
          push(d);
        } else {
          BlockLocalIndex(d) = 0;
        }
      }
      continue;
    }
    pop();
    SortedInputs(m, inputs);
    int32_t r = 0;
    for (uint32_t j = 0; j < inputs->Count(); ++j) {
      IRInst* d = (*inputs)[j];
      const int32_t withD = ExtraOf(d) + r;
      r = BlockLocalIndex(d) > withD ? BlockLocalIndex(d) : withD;
    }
    BlockLocalIndex(m) = r;
  }
  // Placement: inputs in reverse sorted order, so the larger subtree comes
  // first; each member is moved in front of the root once its own inputs are.
  push(root);
  while (stack->Count() != 0) {
    IRInst* m = (*stack)[stack->Count() - 1];
    if ((*expanded)[expanded->Count() - 1] == 0) {
      (*expanded)[expanded->Count() - 1] = 1;
      SortedInputs(m, inputs);
      // Pushed smallest first so the largest is visited first.
      for (uint32_t j = 0; j < inputs->Count(); ++j) {
        IRInst* d = (*inputs)[j];
        if (IsTreeMember(d, m, this)) push(d);
      }
      continue;
    }
    pop();
    if (m != root) {
      m->Remove();
      block->InsertBefore(*root, *m);
    }
  }
  InternalVector::Release(inputs);
  InternalVector::Release(expanded);
  InternalVector::Release(stack);
}

void CFG::SethiUllmanSort() {
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* order = Vector<IRInst*>::Create(s, 2);
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    // The list changes as trees are regrouped; the roots come from the order
    // before, and a member never becomes a root, so the snapshot holds.
    while (order->Count() != 0) order->Remove(order->Count() - 1);
    for (DListLink* p = b->insts.head.next; p != nullptr && p->next != nullptr; p = p->next) order->Append(InstOf(p));
    for (uint32_t k = order->Count(); k-- > 0;) {
      IRInst* i = (*order)[k];
      const uint32_t kind = i->opInfo->opKind;
      if (i->numInputs < 1 || kind == kOpKindEntry || kind == kOpKindExit) continue;
      bool member = false;
      for (uint32_t j = k + 1; j < order->Count() && !member; ++j) {
        IRInst* r = (*order)[j];
        for (int q = 1; q <= r->numInputs && !member; ++q) member = r->GetParm(q) == i && IsTreeMember(i, r, this);
      }
      if (!member) SortSubtreeInSethiUllmanOrder(b, i);
    }
  }
  InternalVector::Release(order);
}
