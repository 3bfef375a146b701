// The per-depth tables of value numbering as one instruction may search
// them: the table of a depth of the walk's current path, but only when that
// depth's block belongs to the instruction's own function. After a call the
// walk's path still passes through the blocks of the subroutine body; their
// values are not the caller's to reuse.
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

// The first entry equal to key in the visible tables of depths depth down to
// lowest (inclusive); nothing when depth is below lowest.
inline void* ScopedLookup(const CFG* cfg, Vector<InternalHashTable*>* tables, int depth, int lowest,
                          const IRInst* inst, void* key) {
  if (depth < lowest || lowest < 0) return nullptr;
  for (int d = depth; d >= lowest; --d) {
    InternalHashTable* t = VisibleScopeTable(cfg, tables, d, inst);
    if (t != nullptr && t->ElementCount() != 0) {
      if (void* hit = t->Lookup(key)) return hit;
    }
  }
  return nullptr;
}
