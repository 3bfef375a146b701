// The SSA checker of the tests and the fuzz target: after SSA construction
// every operand of a live instruction names a live definition; within one
// scope (the main program or one subroutine body) the definition dominates
// its reader, and the definition of phi operand k dominates the end of the
// k-th non-null predecessor; a phi has one operand per non-null predecessor
// (an entry phi of a subroutine: one per caller, operand k from caller k).
// Values that cross a call (a subroutine reading the caller's constants, a
// callee definition reading the body's value) are not held to dominance.
//
// Header only; no test framework, so fuzz targets can use it. The answer is
// empty when the graph passes, else a description of the first fault.
#pragma once

#include <cstdio>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace vxtest {

namespace ssa_check_detail {

inline IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
inline bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
inline bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

inline std::string Describe(const IRInst* i, const char* what, int k) {
  char text[160];
  std::snprintf(text, sizeof text, "inst %u (opcode %u) in block %u: %s %d", i->id, i->opInfo->opcode,
                i->block != nullptr ? i->block->id : 0xFFFFFFFFu, what, k);
  return text;
}

// def comes before reader in the same block.
inline bool Before(const IRInst* def, const IRInst* reader) {
  for (const DListLink* p = reader->prev; p != nullptr; p = p->prev) {
    if (p == def) return true;
  }
  return false;
}

inline bool SameScope(const IRInst* def, const Block* at) {
  return def->block != nullptr && def->block->functionEntry == at->functionEntry;
}

// The definition is available at the end of block at.
inline bool AvailableAtEnd(const IRInst* def, Block* at) {
  return def->block == at || def->block->Dominates(at);
}

inline int NonNullPredecessors(const Block* b) {
  int n = 0;
  for (uint32_t k = 0; k < b->predecessors->Count(); ++k) n += (*b->predecessors)[k] != nullptr;
  return n;
}

inline Block* NonNullPredecessor(const Block* b, int k) {
  int seen = 0;
  for (uint32_t j = 0; j < b->predecessors->Count(); ++j) {
    Block* p = (*b->predecessors)[j];
    if (p == nullptr) continue;
    if (++seen == k) return p;
  }
  return nullptr;
}

inline std::string CheckPhi(IRInst* phi, Block* b) {
  // A phi of a subroutine entry with one operand per caller carries values
  // into the body.
  const bool entryPhi = b->IsSubrEntry() &&
                        phi->numInputs == static_cast<int>(static_cast<SubrEntryBlock*>(b)->callers->Count());
  if (!entryPhi && phi->numInputs != NonNullPredecessors(b)) return Describe(phi, "phi operands for predecessors", NonNullPredecessors(b));
  for (int k = 1; k <= phi->numInputs; ++k) {
    IRInst* d = phi->GetParm(k);
    if (d == nullptr) return Describe(phi, "phi operand without definition", k);
    if (!IsAlive(d)) return Describe(phi, "phi operand names a dead instruction", k);
    Block* from = entryPhi ? (*static_cast<SubrEntryBlock*>(b)->callers)[static_cast<uint32_t>(k - 1)]
                           : NonNullPredecessor(b, k);
    if (from == nullptr) return Describe(phi, "phi operand without predecessor", k);
    if (SameScope(d, from) && !AvailableAtEnd(d, from)) return Describe(phi, "phi operand not available at the end of predecessor", k);
  }
  return {};
}

inline std::string CheckOperands(IRInst* i, Block* b) {
  for (int k = 1; k <= i->numInputs; ++k) {
    IRInst* d = i->GetParm(k);
    if (d == nullptr) return Describe(i, "operand without definition", k);
    if (!IsAlive(d)) return Describe(i, "operand names a dead instruction", k);
    if (i->opInfo->opcode == OpTables::IrCalleeDef || !SameScope(d, b)) continue;
    const bool dominates = d->block == b ? Before(d, i) : d->block->Dominates(b);
    if (!dominates) return Describe(i, "definition does not dominate operand", k);
  }
  return {};
}

}  // namespace ssa_check_detail

inline std::string CheckSsa(CFG* cfg) {
  using namespace ssa_check_detail;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    bool phis = true;
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (!IsAlive(i)) return Describe(i, "dead instruction in a block list", 0);
      if (i->block != b) return Describe(i, "instruction of another block", 0);
      if (IsPhi(i)) {
        if (!phis) return Describe(i, "phi after other instructions", 0);
        std::string fault = CheckPhi(i, b);
        if (!fault.empty()) return fault;
        continue;
      }
      phis = false;
      std::string fault = CheckOperands(i, b);
      if (!fault.empty()) return fault;
    }
  }
  return {};
}

}  // namespace vxtest
