// Scratch memory and LDS as chains of memory states: every store takes the
// older state as its partial-write input, every load reads the current one.
// The walk along a chain finds the store that supplies a load's channels, and
// each store gets a copy of its value into a fresh temporary so that the
// value stays available to forwarding after its register is overwritten.
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"
#include "backend/opt/fold/memory_chains.h"

using namespace rules;

namespace {

constexpr uint32_t kInst2NoRelink = 0x80;

bool IsLdsRead(uint32_t kind) { return kind == 56 || kind == 57; }

IRInst* ChainLink(IRInst* store) {
  if ((store->flags & kInstPartialWrite) == 0 || store->numInputs < 1) return nullptr;
  return store->GetParm(store->numInputs);
}

bool WritesAnyNeeded(const IRInst* e, RequiredChannels needed) {
  for (int c = 0; c < 4; ++c) {
    if (needed[c] != 0 && e->operands[0].swizzle[c] != 1) return true;
  }
  return false;
}

}  // namespace

bool IsMemoryChainStart(const IRInst* i) {
  const uint32_t kind = i->opInfo->opKind;
  return kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45;
}

int MemoryStateInput(const IRInst* load) { return IsLdsRead(load->opInfo->opKind) ? 2 : 1; }

int CompareMemoryIndices(const IRInst* a, const IRInst* b) {
  // An access whose location was never recorded may overlap anything.
  if (a->memoryIndex == kNoMemoryIndex || b->memoryIndex == kNoMemoryIndex) return 2;
  if (a->memoryIndex == b->memoryIndex) return 0;
  return a->memoryIndex < 0 && b->memoryIndex < 0 ? 1 : 2;
}

IRInst* FindStoreOrReduceLinkToStoreChain(IRInst* load, IRInst* first, RequiredChannels needed, bool relink,
                                          Compiler* compiler) {
  IRInst* e = first;
  while (e != nullptr) {
    if (IsMemoryChainStart(e) || IsLdsRead(e->opInfo->opKind)) return e;
    const int relation = CompareMemoryIndices(e, load);
    if (relation == 0 && WritesAnyNeeded(e, needed)) return e;
    if (relation == 2) break;
    e = ChainLink(e);
  }
  if (e == nullptr || e == first || !relink) return nullptr;
  if ((load->flags2 & kInst2NoRelink) != 0) return nullptr;
  // The load reads the memory state past the stores that cannot supply it.
  const int k = MemoryStateInput(load);
  IRInst::Operand* op = load->GetOperand(k);
  if (op == nullptr) return nullptr;
  if (op->parm != nullptr) {
    load->SetParm(k, e, false, compiler);
  } else if (VRegInfo* r = e->operands[0].reg) {
    load->SetOperandWithVReg(k, r);
    op = load->GetOperand(k);
    op->regNum = r->GetEffectiveName();
    op->regType = static_cast<uint32_t>(r->type);
  }
  return nullptr;
}

int StoredValueOperand(const IRInst* store) {
  return store->opInfo->opcode == static_cast<uint32_t>(O::IrLDSWrite) ? 2 : 1;
}

void CurrentValue::AddCopyForMemStoreValue() {
  const uint32_t op = inst->opInfo->opcode;
  if (op != static_cast<uint32_t>(O::IrLDSWrite) && op != static_cast<uint32_t>(O::IrScratchStore)) return;
  const int k = StoredValueOperand(inst);
  IRInst* d = Definition(k);
  VRegInfo* r = d != nullptr ? d->operands[0].reg : nullptr;
  Block* block = inst->block;
  CFG* cfg = compiler->currentCfg;
  if (r == nullptr || block == nullptr || cfg == nullptr) return;

  VRegInfo* t = NewInternalTemp(cfg);
  IRInst* m = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
  m->SetOperandWithVReg(0, t);
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  m->operands[0].regType = static_cast<uint32_t>(O::kRegR);
  if (t->IsAddrIndexedSet() || t->IsLoopIndexedSet()) m->destRelOffset = static_cast<uint32_t>(t->GetRelAddrOffset());
  SwizzleOrMaskInfo mask;
  SwizzleOrMaskInfo read;
  for (int c = 0; c < 4; ++c) {
    const bool written = inst->operands[0].swizzle[c] != 1;
    mask.Set(c, written ? 0 : 1);
    read.Set(c, written ? c : kAnyChannel);
  }
  m->operands[0].swizzle = mask;
  t->BumpDefs(m);
  m->SetOperandWithVReg(1, r);
  m->GetOperand(1)->regNum = r->GetEffectiveName();
  m->GetOperand(1)->regType = static_cast<uint32_t>(r->type);
  m->GetOperand(1)->swizzle = read;
  m->SetParm(1, d, false, compiler);
  r->BumpUses(1, m);
  block->InsertBefore(*inst, *m);
  m->block = block;

  CurrentValue* v = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(m, compiler);
  v->depth = depth;
  v->lowestDepth = lowestDepth;
  // The copy reads the stored value even where the register's current
  // value is another one.
  CurrentValue* stored = d->GetValueData(0) != nullptr ? d->GetValueData(0)->AsCurrentValue() : nullptr;
  CurrentValue* top = nullptr;
  const bool swap = stored != nullptr && r->nameStack != nullptr && r->nameStack->Count() > 0 &&
                    r->GetActiveDef(block, compiler) != stored;
  if (swap) {
    top = (*r->nameStack)[r->nameStack->Count() - 1];
    r->SSA_NameStackReplace(stored);
  }
  v->MakeDefs();
  v->MakeRHS();
  v->MakeOperationValue();
  v->MakeRPrevValue();
  v->MakeResultValue();
  block->PushDefNode(t, v);
  if (swap) r->SSA_NameStackReplace(top);
}
