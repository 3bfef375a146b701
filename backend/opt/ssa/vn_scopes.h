// The per-depth tables of value numbering as one instruction may search
// them: the table of a depth of the walk's current path, but only when that
// depth's block belongs to the instruction's own function. After a call the
// walk's path still passes through the blocks of the subroutine body; their
// values are not the caller's to reuse.
//
// Beside each stack of tables the CFG keeps the depths whose table holds an
// entry, in increasing order, each with a 64-bit mask of its entries' hashes:
// bit j is set when an entry's hash has j in its low six bits. A table whose
// mask bit for a key's hash is clear holds no entry of that hash and so
// nothing to find. The bit does not depend on the table's bucket count, so a
// small table with a few entries still passes over most keys. Tables only gain
// entries while they are on the stack, so the list changes when a depth is
// entered with a filled table, when a table gets an entry and when a depth is
// left. A lookup walks that list from its depth down, which finds what a walk
// over every depth finds.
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

// The list of filled depths that goes with a stack of tables; null for a
// vector that is none of the CFG's four stacks. Entry i is slots 2i (the
// depth) and 2i + 1 (the hash mask).
inline Vector<uint64_t>* ScopeFilledDepths(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  if (tables == nullptr) return nullptr;
  if (tables == cfg->scopeOperationTables) return cfg->scopeOperationFilled;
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

// The mask bit of a hash.
inline uint64_t ScopeHashBit(int hash) { return uint64_t{1} << (static_cast<uint32_t>(hash) & 63u); }

// The mask of every entry of t, each hashed as the table places it.
inline uint64_t ScopeHashMask(const InternalHashTable* t) {
  uint64_t mask = 0;
  for (uint32_t b = 0; b < t->BucketCount(); ++b) {
    const InternalVector* v = t->Bucket(b);
    if (v == nullptr) continue;
    for (uint32_t k = 0; k < v->Count(); ++k) mask |= ScopeHashBit(t->HashFunction()(v->Data()[k]));
  }
  return mask;
}

// Lists the table at depth with the mask of its entries, or adds bits to the
// mask of a listed one: the mask of every entry when hash is absent, else
// that hash's bit. Nothing for an empty table.
inline void NoteScopeFilled(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, const int* hash = nullptr) {
  Vector<uint64_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return;
  const InternalHashTable* t = (*tables)[static_cast<uint32_t>(depth)];
  if (t == nullptr || t->ElementCount() == 0) return;
  const uint64_t bits = hash == nullptr ? ScopeHashMask(t) : ScopeHashBit(*hash);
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
  const uint32_t before = t->BucketCount();
  t->Insert(e);
  // A growth places every entry anew by its hash: the mask is taken anew.
  if (t->BucketCount() != before) {
    NoteScopeFilled(cfg, tables, depth);
  } else {
    const int hash = t->HashFunction()(e);
    NoteScopeFilled(cfg, tables, depth, &hash);
  }
}

// The first entry equal to key in the visible tables of depths depth down to
// lowest (inclusive); nothing when depth is below lowest.
inline void* ScopedLookup(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int lowest,
                          const IRInst* inst, void* key) {
  if (depth < lowest || lowest < 0) return nullptr;
  // One hash per lookup: the tables of a stack share their hash function
  // (the renaming walk makes each depth's four tables with the same four).
  // Once it is known, its mask bit skips the tables that hold no entry of
  // that hash.
  InternalHashTable::Hash hashed = nullptr;
  int hash = 0;
  uint64_t keyBit = 0;
  auto find = [&](InternalHashTable* t) -> void* {
    if (t->HashFunction() != hashed) {
      hashed = t->HashFunction();
      hash = hashed(key);
      keyBit = ScopeHashBit(hash);
    }
    return t->LookupHashed(key, hash);
  };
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
