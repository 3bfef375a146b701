// Use bookkeeping for the routines that rewrite instructions in place: the
// links of one source with the matching use-list entry and count. While the
// CFG keeps use lists, every definition's list holds one entry per reading
// link and its count (above the base) is the number of entries; without them
// only the counts the rewrites name are changed.
#pragma once

#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

inline bool CfgKeepsUseLists(const CFG* cfg) { return cfg != nullptr && (cfg->flags & kCfgUseLists) != 0; }

// One more use of def: max(count, base) + 1.
inline void CountOneMoreUse(IRInst* def, const CFG* cfg) {
  const int64_t base = cfg->useCountBase;
  def->useCount = (def->useCount > base ? def->useCount : base) + 1;
}

// Source k reads def; with use lists def gains the entry and the count, and a
// previous definition loses its own.
inline void LinkInput(IRInst* inst, int k, IRInst* def, Compiler* c) {
  inst->SetParm(k, def, CfgKeepsUseLists(c->currentCfg), c);
}

// Source k reads no definition any more; with use lists its old definition
// loses the entry and the count.
inline void UnlinkInput(IRInst* inst, int k, Compiler* c) {
  inst->SetParm(k, nullptr, CfgKeepsUseLists(c->currentCfg), c);
}

// Source k stops reading its definition, which loses one use in either mode;
// answers the definition (null when there was none).
inline IRInst* DropInputUse(IRInst* inst, int k, Compiler* c) {
  IRInst* d = inst->GetParm(k);
  if (d == nullptr) return nullptr;
  if (CfgKeepsUseLists(c->currentCfg)) {
    inst->SetParm(k, nullptr, true, c);
  } else {
    inst->SetOperand(k, static_cast<IRInst*>(nullptr), c);
    --d->useCount;
  }
  return d;
}

// Source k already names its definition without having counted it (a copied
// record, a resource added without bookkeeping): the definition gains the use,
// with use lists also the entry.
inline void CountExistingLink(IRInst* inst, int k, Compiler* c) {
  IRInst* d = inst->GetParm(k);
  if (d == nullptr) return;
  if (CfgKeepsUseLists(c->currentCfg)) {
    inst->SetOperand(k, static_cast<IRInst*>(nullptr), c);
    inst->SetParm(k, d, true, c);
  } else {
    CountOneMoreUse(d, c->currentCfg);
  }
}

// The reader from of def becomes to, the count unchanged (a use moved from one
// instruction to another).
inline void MoveUseListEntry(IRInst* def, IRInst* from, IRInst* to) {
  if (def == nullptr || def->useList == nullptr || from == to) return;
  if (def->useList->RemoveOneByValue(from)) def->useList->Append(to);
}

// What a source brings along when another operand takes it over: its
// definition, swizzle and modifiers (a phi's operand flags are no modifiers).
struct LinkedInput {
  IRInst* def = nullptr;
  SwizzleOrMaskInfo swizzle;
  uint32_t modifiers = 0;  // kOperandNegate, kOperandAbs
};

inline LinkedInput ReadLinkedInput(const IRInst* inst, int k) {
  LinkedInput in;
  if (const IRInst::Operand* op = inst->GetOperand(k)) {
    in.def = op->parm;
    in.swizzle = op->swizzle;
    if (inst->opInfo->opcode != OpTables::IrPhi) in.modifiers = op->flags & (kOperandNegate | kOperandAbs);
  }
  return in;
}

// Source k reads the input, linked with use bookkeeping.
inline void WriteLinkedInput(IRInst* inst, int k, const LinkedInput& in, Compiler* c) {
  LinkInput(inst, k, in.def, c);
  IRInst::Operand* op = inst->GetOperand(k);
  op->swizzle = in.swizzle;
  op->CopyFlag(kOperandNegate, (in.modifiers & kOperandNegate) != 0);
  op->CopyFlag(kOperandAbs, (in.modifiers & kOperandAbs) != 0);
}
