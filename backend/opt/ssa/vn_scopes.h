// The per-depth tables of value numbering as one instruction may search
// them: the table of a depth of the walk's current path, but only when that
// depth's block belongs to the instruction's own function. After a call the
// walk's path still passes through the blocks of the subroutine body; their
// values are not the caller's to reuse.
//
// Beside each stack of tables the CFG keeps the depths whose table holds an
// entry, in increasing order. Tables only gain entries while they are on the
// stack, so the list changes when a depth is entered with a filled table,
// when a table gets its first entry and when a depth is left. A lookup walks
// that list from its depth down, which finds what a walk over every depth
// finds: an empty table holds nothing to find.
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
// vector that is none of the CFG's four stacks.
inline Vector<int32_t>* ScopeFilledDepths(const CFG* cfg, const Vector<InternalHashTable*>* tables) {
  if (tables == nullptr) return nullptr;
  if (tables == cfg->scopeOperationTables) return cfg->scopeOperationFilled;
  if (tables == cfg->scopeResultTables) return cfg->scopeResultFilled;
  if (tables == cfg->scopeInferTables) return cfg->scopeInferFilled;
  if (tables == cfg->scopeShuffleTables) return cfg->scopeShuffleFilled;
  return nullptr;
}

// Records that the table at depth holds entries (nothing when it is already
// listed or empty).
inline void NoteScopeFilled(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth) {
  Vector<int32_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr || depth < 0 || static_cast<uint32_t>(depth) >= tables->Count()) return;
  const InternalHashTable* t = (*tables)[static_cast<uint32_t>(depth)];
  if (t == nullptr || t->ElementCount() == 0) return;
  // Nearly always the deepest depth: the search runs from the end.
  uint32_t at = filled->Count();
  while (at > 0 && (*filled)[at - 1] > depth) --at;
  if (at > 0 && (*filled)[at - 1] == depth) return;
  filled->Insert(at);
  (*filled)[at] = depth;
}

// Drops the depths from depth on from the list of filled depths.
inline void ForgetScopeFilled(const CFG* cfg, const Vector<InternalHashTable*>* tables, int depth) {
  Vector<int32_t>* filled = ScopeFilledDepths(cfg, tables);
  if (filled == nullptr) return;
  while (filled->Count() != 0 && (*filled)[filled->Count() - 1] >= depth) filled->Remove(filled->Count() - 1);
}

// Enters e in the visible table of depth (nothing when none is visible).
inline void ScopedInsert(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, const IRInst* inst, void* e) {
  InternalHashTable* t = VisibleScopeTable(cfg, tables, depth, inst);
  if (t == nullptr) return;
  const bool first = t->ElementCount() == 0;
  t->Insert(e);
  if (first) NoteScopeFilled(cfg, tables, depth);
}

// The first entry equal to key in the visible tables of depths depth down to
// lowest (inclusive); nothing when depth is below lowest.
inline void* ScopedLookup(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int lowest,
                          const IRInst* inst, void* key) {
  if (depth < lowest || lowest < 0) return nullptr;
  // One hash per lookup: the tables of a stack share their hash function.
  InternalHashTable::Hash hashed = nullptr;
  int hash = 0;
  auto find = [&](InternalHashTable* t) -> void* {
    if (t->HashFunction() != hashed) {
      hashed = t->HashFunction();
      hash = hashed(key);
    }
    return t->LookupHashed(key, hash);
  };
  Vector<int32_t>* filled = ScopeFilledDepths(cfg, tables);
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
  uint32_t lo = 0;
  uint32_t hi = filled->Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if ((*filled)[mid] <= depth) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (uint32_t i = lo; i-- > 0;) {
    const int d = (*filled)[i];
    if (d < lowest) break;
    InternalHashTable* t = VisibleScopeTable(cfg, tables, d, inst);
    if (t != nullptr && t->ElementCount() != 0) {
      if (void* hit = find(t)) return hit;
    }
  }
  return nullptr;
}
