// The per-depth tables of value numbering as one instruction may search
// them: the table of a depth of the walk's current path, but only when that
// depth's block belongs to the instruction's own function. After a call the
// walk's path still passes through the blocks of the subroutine body; their
// values are not the caller's to reuse.
//
// Beside each stack of tables the CFG keeps the depths whose table holds an
// entry, in increasing order, each with a 64-bit mask of the table's occupied
// buckets: bit j stands for the buckets whose index agrees with j in its low
// six bits (for a table of fewer than 64 buckets, bit j is the bucket j modulo
// the bucket count). A table whose mask bit for a key's hash is clear has an
// empty bucket for that key and so holds nothing to find. Tables only gain
// entries while they are on the stack, so the list changes when a depth is
// entered with a filled table, when a table gets an entry and when a depth is
// left. A lookup walks that list from its depth down, which finds what a walk
// over every depth finds.
//
// The operation, result and infer stacks also keep an index: for each hash
// value, the depths whose table holds an entry of that hash, in increasing
// order, and for each depth the index records that list it. Operations and
// inferences compare equal only when they hash equal, so a lookup visits only
// the depths listed under its key's hash, deepest first; its cost no longer
// grows with the depth of the walk. A result whose channel x does not matter
// equals keys of any hash in its bucket: the result index also visits the
// depths listed under that entry's hash, and a key whose own channel x does
// not matter walks the bucket masks. Shuffles compare as sets of channels and
// keep the masks alone.
#pragma once

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"

inline InternalHashTable* VisibleScopeTable(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth,
                                            const IRInst* inst) {
  if (tables == nullptr || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return nullptr;
  Vector<Block*>* blocks = cfg->scopeBlocks;
  if (blocks != nullptr && inst != nullptr && inst->block != nullptr && static_cast<uint32_t>(depth) < blocks->Count()) {
    const Block* b = (*blocks)[static_cast<uint32_t>(depth)];
    if (b != nullptr && b->functionEntry != inst->block->functionEntry) return nullptr;
  }
  return (*tables)[static_cast<uint32_t>(depth)];
}

// The depths listed under one hash value, in increasing order.
struct ScopeHashDepths {
  int hash;
  Vector<uint64_t>* depths;
};

// The operation stack's index: the records by hash value, and per depth the
// records that list it.
struct ScopeIndex {
  InternalHashTable* byHash;
  Vector<Vector<ScopeHashDepths*>*>* listed;
  ScopeHashDepths key;
  Arena* arena;
  // The hash of entries that may equal keys of other hashes; -1 for none.
  int wildcard;
  // One more than the deepest depth that may list records.
  uint64_t high;

  static int HashOf(void* r) { return static_cast<ScopeHashDepths*>(r)->hash; }
  static int Compare(void* a, void* b) {
    return static_cast<ScopeHashDepths*>(a)->hash == static_cast<ScopeHashDepths*>(b)->hash ? 0 : 1;
  }

  static ScopeIndex* Create(Arena* arena, int wildcard = -1) {
    ScopeIndex* x = static_cast<ScopeIndex*>(arena->Calloc(1, sizeof(ScopeIndex)));
    x->arena = arena;
    x->wildcard = wildcard;
    x->byHash = new (arena) InternalHashTable(arena, Compare, HashOf, 64);
    x->listed = Vector<Vector<ScopeHashDepths*>*>::Create(arena);
    return x;
  }

  ScopeHashDepths* Find(int hash) {
    key.hash = hash;
    return static_cast<ScopeHashDepths*>(byHash->LookupHashed(&key, hash));
  }

  // Lists depth under hash (once).
  void Note(uint64_t depth, int hash) {
    ScopeHashDepths* r = Find(hash);
    if (r == nullptr) {
      r = static_cast<ScopeHashDepths*>(arena->Calloc(1, sizeof(ScopeHashDepths)));
      r->hash = hash;
      r->depths = Vector<uint64_t>::Create(arena);
      byHash->Insert(r);
    }
    Vector<uint64_t>* d = r->depths;
    uint32_t at = d->Count();
    while (at > 0 && (*d)[at - 1] > depth) --at;
    if (at > 0 && (*d)[at - 1] == depth) return;
    if (at == d->Count()) {
      d->Append(depth);
    } else {
      d->Insert(at);
      (*d)[at] = depth;
    }
    Vector<ScopeHashDepths*>*& onDepth = (*listed)[depth];
    if (onDepth == nullptr) onDepth = Vector<ScopeHashDepths*>::Create(arena);
    onDepth->Append(r);
    if (depth >= high) high = depth + 1;
  }

  // Takes every depth from depth on out of the index.
  void Forget(uint64_t depth) {
    for (uint64_t at = high; at-- > depth;) {
      Vector<ScopeHashDepths*>* onDepth = (*listed)[at];
      if (onDepth == nullptr) continue;
      for (uint32_t k = 0; k < onDepth->Count(); ++k) {
        Vector<uint64_t>* d = (*onDepth)[k]->depths;
        for (uint32_t i = d->Count(); i-- > 0;) {
          if ((*d)[i] == at) {
            d->Remove(i);
            break;
          }
          if ((*d)[i] < at) break;
        }
      }
      while (onDepth->Count() != 0) onDepth->Remove(onDepth->Count() - 1);
    }
    if (high > depth) high = depth;
  }
};

// The index that goes with a stack of tables; null for the shuffle stack
// and for a vector that is none of the CFG's four stacks.
inline ScopeIndex* ScopeIndexOf(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  if (tables == nullptr) return nullptr;
  if (tables == cfg->scopeOperationTables) return cfg->scopeOperationIndex;
  if (tables == cfg->scopeResultTables) return cfg->scopeResultIndex;
  if (tables == cfg->scopeInferTables) return cfg->scopeInferIndex;
  return nullptr;
}

// Lists depth in the index under the hash of every entry of its table.
inline void IndexScopeTable(ScopeIndex* index, const InternalHashTable* t, uint64_t depth) {
  for (uint32_t b = 0; b < t->BucketCount(); ++b) {
    const InternalVector* v = t->Bucket(b);
    if (v == nullptr) continue;
    for (uint32_t k = 0; k < v->Count(); ++k) index->Note(depth, t->HashFunction()(v->Data()[k]));
  }
}

// The list of filled depths that goes with a stack of tables: the result and
// shuffle stacks have one. Entry i is slots 2i (the depth) and 2i + 1 (the
// bucket mask).
inline Vector<uint64_t>* ScopeFilledDepths(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  if (tables == nullptr) return nullptr;
  if (tables == cfg->scopeResultTables) return cfg->scopeResultFilled;
  if (tables == cfg->scopeShuffleTables) return cfg->scopeShuffleFilled;
  return nullptr;
}

// How many entries of a list of filled depths lie at or below depth.
inline uint32_t FilledDepthsNotAbove(const Vector<uint64_t>* filled, uint64_t depth) {
  uint32_t lo = 0;
  uint32_t hi = filled->Count() / 2;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (container_detail::FromSlot<uint64_t>(filled->Data()[2 * mid]) <= depth) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The mask bits of bucket b of a table of count buckets.
inline uint64_t ScopeBucketBits(uint32_t b, uint32_t count) {
  if (count >= 64) return uint64_t{1} << (b & 63u);
  uint64_t bits = 0;
  for (uint32_t j = b; j < 64; j += count) bits |= uint64_t{1} << j;
  return bits;
}

// The mask of every occupied bucket of t.
inline uint64_t ScopeBucketMask(const InternalHashTable* t) {
  uint64_t mask = 0;
  for (uint32_t b = 0; b < t->BucketCount(); ++b) {
    const InternalVector* v = t->Bucket(b);
    if (v != nullptr && v->Count() != 0) mask |= ScopeBucketBits(b, t->BucketCount());
  }
  return mask;
}

// Lists the (filled) table t of depth with the mask of its occupied buckets,
// or adds bits to the mask of a listed one: the mask of every occupied bucket
// when bucket is negative, else that bucket's bits.
inline void NoteFilledMask(Vector<uint64_t>* filled, const InternalHashTable* t, uint64_t d, int64_t bucket) {
  const uint64_t bits =
      bucket < 0 ? ScopeBucketMask(t) : ScopeBucketBits(static_cast<uint32_t>(bucket), t->BucketCount());
  const uint32_t at = FilledDepthsNotAbove(filled, d);
  if (at > 0 && (*filled)[2 * at - 2] == d) {
    (*filled)[2 * at - 1] |= bits;
    return;
  }
  filled->Insert(2 * at);
  filled->Insert(2 * at);
  (*filled)[2 * at] = d;
  (*filled)[2 * at + 1] = bits;
}

// Enters every entry of the table at depth in the stack's index and list of
// filled depths. Nothing for an empty table.
inline void NoteScopeFilled(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth) {
  if (tables == nullptr || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return;
  const InternalHashTable* t = (*tables)[static_cast<uint32_t>(depth)];
  if (t == nullptr || t->ElementCount() == 0) return;
  const uint64_t d = static_cast<uint64_t>(depth);
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) IndexScopeTable(index, t, d);
  if (Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables)) NoteFilledMask(filled, t, d, -1);
}

// Takes the depths from depth on out of the stack's index and list of filled
// depths.
inline void ForgetScopeFilled(const CFG* cfg, const Vector<InternalHashTable*>* tables, int depth) {
  if (depth < 0) return;
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) index->Forget(static_cast<uint64_t>(depth));
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr) return;
  while (filled->Count() >= 2 && (*filled)[filled->Count() - 2] >= static_cast<uint64_t>(depth)) {
    filled->Remove(filled->Count() - 1);
    filled->Remove(filled->Count() - 1);
  }
}

// Enters e in the visible table of depth (nothing when none is visible).
inline void ScopedInsert(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, const IRInst* inst, void* e) {
  InternalHashTable* t = VisibleScopeTable(cfg, tables, depth, inst);
  if (t == nullptr) return;
  const uint32_t before = t->BucketCount();
  const int hash = t->HashFunction()(e);
  t->InsertHashed(e, hash);
  const uint64_t d = static_cast<uint64_t>(depth);
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) index->Note(d, hash);
  if (Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables)) {
    // A growth moves every entry: the mask is taken anew.
    NoteFilledMask(filled, t, d, t->BucketCount() != before ? -1 : static_cast<int64_t>(static_cast<uint32_t>(hash) & (before - 1)));
  }
}

// The hash every table of a stack uses (the renaming walk makes each depth's
// four tables with the same four); null when the stack has no table.
inline InternalHashTable::Hash ScopeHashFunction(Vector<InternalHashTable*>* tables) {
  for (uint32_t i = 0; i < tables->Count(); ++i) {
    if ((*tables)[i] != nullptr) return (*tables)[i]->HashFunction();
  }
  return nullptr;
}

// The first entry equal to key in the visible tables of depths depth down to
// lowest (inclusive); nothing when depth is below lowest.
inline void* ScopedLookup(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int lowest,
                          const IRInst* inst, void* key) {
  if (depth < lowest || lowest < 0 || tables == nullptr) return nullptr;
  const InternalHashTable::Hash hashOf = ScopeHashFunction(tables);
  if (hashOf == nullptr) return nullptr;
  const int hash = hashOf(key);
  auto visit = [&](uint64_t d) -> void* {
    InternalHashTable* t = VisibleScopeTable(cfg, tables, static_cast<int>(d), inst);
    return t != nullptr && t->ElementCount() != 0 ? t->LookupHashed(key, hash) : nullptr;
  };
  ScopeIndex* index = ScopeIndexOf(cfg, tables);
  if (index != nullptr && hash != index->wildcard) {
    // The depths listed under the key's hash and under the wildcard hash,
    // merged, deepest first.
    const ScopeHashDepths* own = index->Find(hash);
    const ScopeHashDepths* any = index->wildcard >= 0 ? index->Find(index->wildcard) : nullptr;
    uint32_t i = own != nullptr ? own->depths->Count() : 0;
    uint32_t j = any != nullptr ? any->depths->Count() : 0;
    const uint64_t top = static_cast<uint64_t>(depth);
    const uint64_t bottom = static_cast<uint64_t>(lowest);
    while (i > 0 || j > 0) {
      const uint64_t a = i > 0 ? (*own->depths)[i - 1] : 0;
      const uint64_t b = j > 0 ? (*any->depths)[j - 1] : 0;
      uint64_t d = 0;
      if (j == 0 || (i > 0 && a >= b)) {
        d = a;
        --i;
        if (j > 0 && b == a) --j;
      } else {
        d = b;
        --j;
      }
      if (d > top) continue;
      if (d < bottom) break;
      if (void* hit = visit(d)) return hit;
    }
    return nullptr;
  }
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr) {
    for (int d = depth; d >= lowest; --d) {
      if (void* hit = visit(static_cast<uint64_t>(d))) return hit;
    }
    return nullptr;
  }
  // The filled depths not above depth, deepest first; the mask bit skips the
  // tables whose bucket for the key is empty.
  const uint64_t keyBit = uint64_t{1} << (static_cast<uint32_t>(hash) & 63u);
  for (uint32_t i = FilledDepthsNotAbove(filled, static_cast<uint64_t>(depth)); i-- > 0;) {
    const uint64_t d = (*filled)[2 * i];
    if (d < static_cast<uint64_t>(lowest)) break;
    if (((*filled)[2 * i + 1] & keyBit) == 0) continue;
    if (void* hit = visit(d)) return hit;
  }
  return nullptr;
}
