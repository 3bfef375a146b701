#include "backend/ir/dominator.h"

#include "backend/ir/block.h"
#include "backend/ir/block_walk.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"

namespace {

Arena* Scratch(Compiler* c) { return c->MakeAp(Compiler::kScratchArena); }

template <class T>
T* Entries(Arena* arena, uint32_t n) {
  return static_cast<T*>(arena->Calloc(size_t{n} + 1, sizeof(T)));
}

}  // namespace

void Dominator::Run(CFG* cfg) {
  Dominator* d = new (Scratch(cfg->compiler)) Dominator(cfg);
  d->CalcDom();
  delete d;
}

Dominator::Dominator(CFG* owner) : cfg(owner), compiler(owner->compiler) {
  Arena* scratch = Scratch(compiler);
  blockCount = cfg->CountBlocks();
  dom = Entries<uint32_t>(scratch, blockCount);
  semi = Entries<uint32_t>(scratch, blockCount);
  label = Entries<uint32_t>(scratch, blockCount);
  ancestor = Entries<uint32_t>(scratch, blockCount);
  parent = Entries<uint32_t>(scratch, blockCount);
  vertex = Entries<Block*>(scratch, blockCount);
  postOrder = Entries<Block*>(scratch, blockCount);
  bucket = Entries<BucketNode*>(scratch, blockCount);
  numbered = 0;
}

Dominator::~Dominator() {
  Arena* scratch = Scratch(compiler);
  // Latest allocation first, so that as much as possible goes back.
  for (BucketNode* n = lastNode_; n != nullptr;) {
    BucketNode* older = n->allocated;
    scratch->Free(n);
    n = older;
  }
  scratch->Free(bucket);
  scratch->Free(postOrder);
  scratch->Free(vertex);
  scratch->Free(parent);
  scratch->Free(ancestor);
  scratch->Free(label);
  scratch->Free(semi);
  scratch->Free(dom);
}

bool Dominator::Reached(const Block* b) const {
  if (b->dfsNumber == 0 || b->dfsNumber > numbered || b->dfsNumber == kNotReached) return false;
  if (b == vertex[1]) return true;
  return static_cast<uint32_t>(b->visitMark) == stamp_;
}

void Dominator::BuildDFSTree(Block* start) {
  stamp_ = ++cfg->visitStamp;
  if (blockCount == 0) compiler->Error(kResultInternal);
  uint32_t next = 1;
  uint32_t k = 1;
  numbered = 0;
  // The start block is marked too, so that an edge back to it cannot number it
  // twice.
  WalkDepthFirst(
      compiler, start, static_cast<int32_t>(stamp_), [](Block* b) { return b->successors; },
      [&](Block* b, Block* from) {
        if (next > blockCount) compiler->Error(kResultInternal);
        b->dfsNumber = next;
        parent[next] = from != nullptr ? from->dfsNumber : 0;
        vertex[next] = b;
        semi[next] = label[next] = next;
        ++numbered;
        ++next;
      },
      [&](Block* b) { postOrder[k++] = b; });
}

uint32_t Dominator::EVAL(uint32_t v) {
  if (ancestor[v] != 0) Compress(v);
  return label[v];
}

void Dominator::Compress(uint32_t v) {
  if (ancestor[ancestor[v]] == 0) return;
  Vector<uint32_t>* stack = Vector<uint32_t>::Create(Scratch(compiler));
  uint32_t x = v;
  do {
    stack->Append(x);
    x = ancestor[x];
  } while (ancestor[ancestor[x]] != 0);
  // From the vertex nearest the forest root down to v.
  for (uint32_t i = stack->Count(); i-- > 0;) {
    uint32_t u = (*stack)[i];
    uint32_t a = ancestor[u];
    if (semi[label[a]] < semi[label[u]]) label[u] = label[a];
    ancestor[u] = ancestor[a];
  }
  InternalVector::Release(stack);
}

void Dominator::SaveGraphTraversals(CFG* owner) {
  owner->SetDfOrder(vertex, numbered);
  owner->SetGraphPostOrder(postOrder, numbered);
}

void Dominator::CalcDom() {
  if (cfg->entryBlock == nullptr) compiler->Error(kResultInternal);
  // A run after an earlier one starts from an empty tree: the lists would
  // otherwise name every child and frontier block twice.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    b->domParent = nullptr;
    while (b->domChildren->Count() != 0) b->domChildren->Remove(b->domChildren->Count() - 1);
    while (b->domFrontier->Count() != 0) b->domFrontier->Remove(b->domFrontier->Count() - 1);
  }
  BuildDFSTree(cfg->entryBlock);
  SaveGraphTraversals(cfg);
  Arena* scratch = Scratch(compiler);
  for (uint32_t i = numbered; i >= 2; --i) {
    Block* w = vertex[i];
    Vector<Block*>* preds = w->predecessors;
    for (uint32_t p = 0; p < preds->Count(); ++p) {
      Block* v = (*preds)[p];
      // Only a predecessor of this walk takes part: an unreached block may
      // carry a stale number that names some other block or no entry at all.
      if (v == nullptr || !Reached(v)) continue;
      uint32_t u = EVAL(v->dfsNumber);
      if (semi[u] < semi[i]) semi[i] = semi[u];
    }
    BucketNode* node = static_cast<BucketNode*>(scratch->Malloc(sizeof(BucketNode)));
    node->number = i;
    node->next = bucket[semi[i]];
    node->allocated = lastNode_;
    lastNode_ = node;
    bucket[semi[i]] = node;
    ancestor[i] = parent[i];
    // A bucket's nodes are answered once: walking them again for a later
    // child of the same parent gives the same answers, so the bucket is
    // emptied (which keeps the walk linear).
    for (BucketNode* x = bucket[parent[i]]; x != nullptr; x = x->next) {
      uint32_t u = EVAL(x->number);
      dom[x->number] = semi[u] == semi[x->number] ? semi[x->number] : u;
    }
    bucket[parent[i]] = nullptr;
  }
  dom[1] = 0;
  for (uint32_t i = 2; i <= numbered; ++i) {
    if (dom[i] != semi[i]) dom[i] = dom[dom[i]];
  }
  vertex[1]->domParent = nullptr;
  for (uint32_t k = 2; k <= numbered; ++k) {
    Block* idom = vertex[dom[k]];
    vertex[k]->domParent = idom;
    idom->AddDomChild(vertex[k]);
  }
  CalcDomFrontiers();
}

void Dominator::CalcDomFrontiers() {
  // The reverse of the depth-first order: every block comes after the blocks
  // it dominates.
  Block** order = cfg->GetPostOrder();
  for (uint32_t k = 1; k <= numbered; ++k) {
    Block* x = order[k];
    const uint32_t number = x->dfsNumber;
    Vector<Block*>* succ = x->successors;
    for (uint32_t s = 0; s < succ->Count(); ++s) {
      Block* y = (*succ)[s];
      if (y != nullptr && Reached(y) && dom[y->dfsNumber] != number) x->AddDomFrontier(y);
    }
    Vector<Block*>* children = x->domChildren;
    for (uint32_t c = 0; c < children->Count(); ++c) {
      Vector<Block*>* frontier = (*children)[c]->domFrontier;
      for (uint32_t f = 0; f < frontier->Count(); ++f) {
        Block* y = (*frontier)[f];
        if (y != nullptr && Reached(y) && dom[y->dfsNumber] != number) x->AddDomFrontier(y);
      }
    }
  }
}
