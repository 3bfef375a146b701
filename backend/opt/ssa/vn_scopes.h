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
// The operation stack keeps an index instead: for each hash value, the depths
// whose table holds an entry of that hash, in increasing order, and for each
// depth the index records that list it. Operations compare equal only when
// their keys are byte for byte the same, so they hash equal, and a lookup
// visits only the depths listed under its key's hash, deepest first; its cost
// no longer grows with the depth of the walk. (Results and shuffles compare
// channels that do not matter as equal, so an equal entry of theirs may hash
// differently and be found only through a shared bucket: their stacks keep
// the bucket masks.)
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

  static int HashOf(void* r) { return static_cast<ScopeHashDepths*>(r)->hash; }
  static int Compare(void* a, void* b) {
    return static_cast<ScopeHashDepths*>(a)->hash == static_cast<ScopeHashDepths*>(b)->hash ? 0 : 1;
  }

  static ScopeIndex* Create(Arena* arena) {
    ScopeIndex* x = static_cast<ScopeIndex*>(arena->Calloc(1, sizeof(ScopeIndex)));
    x->arena = arena;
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
  }

  // Takes every depth from depth on out of the index.
  void Forget(uint64_t depth) {
    for (uint64_t at = listed->Count(); at-- > depth;) {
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
  }
};

// The index that goes with a stack of tables; null but for the operation
// stack.
inline ScopeIndex* ScopeIndexOf(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  return tables != nullptr && tables == cfg->scopeOperationTables ? cfg->scopeOperationIndex : nullptr;
}

// Lists depth in the index under the hash of every entry of its table.
inline void IndexScopeTable(ScopeIndex* index, const InternalHashTable* t, uint64_t depth) {
  for (uint32_t b = 0; b < t->BucketCount(); ++b) {
    const InternalVector* v = t->Bucket(b);
    if (v == nullptr) continue;
    for (uint32_t k = 0; k < v->Count(); ++k) index->Note(depth, t->HashFunction()(v->Data()[k]));
  }
}

// The list of filled depths that goes with a stack of tables; null for a
// vector that is none of the CFG's four stacks. Entry i is slots 2i (the
// depth) and 2i + 1 (the bucket mask).
inline Vector<uint64_t>* ScopeFilledDepths(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  if (tables == nullptr) return nullptr;
  if (tables == cfg->scopeResultTables) return cfg->scopeResultFilled;
  if (tables == cfg->scopeInferTables) return cfg->scopeInferFilled;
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

// Lists the table at depth with the mask of its occupied buckets, or adds
// bits to the mask of a listed one: the mask of every occupied bucket when
// bucket is negative, else that bucket's bits. Nothing for an empty table.
inline void NoteScopeFilled(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int64_t bucket = -1) {
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) {
    if (bucket >= 0 || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return;
    const InternalHashTable* t = (*tables)[static_cast<uint32_t>(depth)];
    if (t != nullptr && t->ElementCount() != 0) IndexScopeTable(index, t, static_cast<uint64_t>(depth));
    return;
  }
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return;
  const InternalHashTable* t = (*tables)[static_cast<uint32_t>(depth)];
  if (t == nullptr || t->ElementCount() == 0) return;
  const uint64_t bits =
      bucket < 0 ? ScopeBucketMask(t) : ScopeBucketBits(static_cast<uint32_t>(bucket), t->BucketCount());
  const uint32_t at = FilledDepthsNotAbove(filled, static_cast<uint64_t>(depth));
  const uint64_t d = static_cast<uint64_t>(depth);
  if (at > 0 && (*filled)[2 * at - 2] == d) {
    (*filled)[2 * at - 1] |= bits;
    return;
  }
  filled->Insert(2 * at);
  filled->Insert(2 * at);
  (*filled)[2 * at] = d;
  (*filled)[2 * at + 1] = bits;
}

// Drops the depths from depth on from the list of filled depths.
inline void ForgetScopeFilled(const CFG* cfg, const Vector<InternalHashTable*>* tables, int depth) {
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) {
    if (depth >= 0) index->Forget(static_cast<uint64_t>(depth));
    return;
  }
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr || depth < 0) return;
  while (filled->Count() >= 2 && (*filled)[filled->Count() - 2] >= static_cast<uint64_t>(depth)) {
    filled->Remove(filled->Count() - 1);
    filled->Remove(filled->Count() - 1);
  }
}

// Enters e in the visible table of depth (nothing when none is visible).
inline void ScopedInsert(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, const IRInst* inst, void* e) {
  InternalHashTable* t = VisibleScopeTable(cfg, tables, depth, inst);
  if (t == nullptr) return;
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) {
    t->Insert(e);
    index->Note(static_cast<uint64_t>(depth), t->HashFunction()(e));
    return;
  }
  const uint32_t before = t->BucketCount();
  t->Insert(e);
  // A growth moves every entry: the mask is taken anew.
  if (t->BucketCount() != before) {
    NoteScopeFilled(cfg, tables, depth);
  } else {
    NoteScopeFilled(cfg, tables, depth, static_cast<uint32_t>(t->HashFunction()(e)) & (before - 1));
  }
}

// The first entry equal to key in the visible tables of depths depth down to
// lowest (inclusive); nothing when depth is below lowest.
inline void* ScopedLookup(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int lowest,
                          const IRInst* inst, void* key) {
  if (depth < lowest || lowest < 0) return nullptr;
  // One hash per lookup: the tables of a stack share their hash function
  // (the renaming walk makes each depth's four tables with the same four).
  // Once it is known, its mask bit skips the tables whose bucket is empty.
  InternalHashTable::Hash hashed = nullptr;
  int hash = 0;
  uint64_t keyBit = 0;
  auto find = [&](InternalHashTable* t) -> void* {
    if (t->HashFunction() != hashed) {
      hashed = t->HashFunction();
      hash = hashed(key);
      keyBit = uint64_t{1} << (static_cast<uint32_t>(hash) & 63u);
    }
    return t->LookupHashed(key, hash);
  };
  if (ScopeIndex* index = ScopeIndexOf(cfg, tables)) {
    InternalHashTable::Hash hashOf = nullptr;
    for (uint32_t i = 0; hashOf == nullptr && i < tables->Count(); ++i) {
      if ((*tables)[i] != nullptr) hashOf = (*tables)[i]->HashFunction();
    }
    if (hashOf == nullptr) return nullptr;
    hash = hashOf(key);
    const ScopeHashDepths* listed = index->Find(hash);
    if (listed == nullptr) return nullptr;
    const Vector<uint64_t>* depths = listed->depths;
    for (uint32_t i = depths->Count(); i-- > 0;) {
      const uint64_t d = container_detail::FromSlot<uint64_t>(depths->Data()[i]);
      if (d > static_cast<uint64_t>(depth)) continue;
      if (d < static_cast<uint64_t>(lowest)) break;
      InternalHashTable* t = VisibleScopeTable(cfg, tables, static_cast<int>(d), inst);
      if (t != nullptr && t->ElementCount() != 0) {
        if (void* hit = t->LookupHashed(key, hash)) return hit;
      }
    }
    return nullptr;
  }
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr) {
    for (int d = depth; d >= lowest; --d) {
      InternalHashTable* t = VisibleScopeTable(cfg, tables, d, inst);
      if (t != nullptr && t->ElementCount() != 0) {
        if (void* hit = find(t)) return hit;
      }
    }
    return nullptr;
  }
  // The filled depths not above depth, deepest first.
  for (uint32_t i = FilledDepthsNotAbove(filled, static_cast<uint64_t>(depth)); i-- > 0;) {
    const uint64_t d = (*filled)[2 * i];
    if (d < static_cast<uint64_t>(lowest)) break;
    if (keyBit != 0 && ((*filled)[2 * i + 1] & keyBit) == 0) continue;
    InternalHashTable* t = VisibleScopeTable(cfg, tables, static_cast<int>(d), inst);
    if (t != nullptr && t->ElementCount() != 0) {
      void* hit = find(t);
      if (hit != nullptr) return hit;
    }
  }
  return nullptr;
}
