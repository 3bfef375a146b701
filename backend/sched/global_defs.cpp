// The two whole-shader preparation steps of the scheduler: which values live
// beyond their block (a chain of copies and partial writes counts as one
// value, a web), and the pre-assigned physical registers live into and out
// of every block.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/live_sets.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

template <class F>
void ForEachLiveInst(CFG* cfg, F&& f) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    DListLink* p = b->entryInst->next;
    while (p != b->exitInst) {
      IRInst* inst = AsInst(p);
      p = p->next;
      if ((inst->flags & kInstAlive) != 0) f(b, inst);
    }
  }
}

bool IsSrOrSbi(uint32_t t) { return t == O::kRegSR || t == O::kRegSBI; }

// Copy webs: union-find by instruction id, the smaller root the parent; a
// root's flag is the OR of its members' flags.
struct Webs {
  int32_t* parent;
  uint8_t* global;
  uint32_t size;

  int32_t Find(uint32_t id) const {
    if (id >= size) return -1;
    int32_t r = static_cast<int32_t>(id);
    while (parent[r] != r) r = parent[r];
    // Path halving keeps later finds short.
    int32_t i = static_cast<int32_t>(id);
    while (parent[i] != r) {
      const int32_t next = parent[i];
      parent[i] = r;
      i = next;
    }
    return r;
  }
  void Mark(const IRInst* inst) {
    if (inst != nullptr && inst->id < size) global[inst->id] = 1;
  }
  void Union(const IRInst* a, const IRInst* b) {
    const int32_t ra = Find(a->id), rb = Find(b->id);
    if (ra < 0 || rb < 0 || ra == rb) return;
    const int32_t lo = ra < rb ? ra : rb, hi = ra < rb ? rb : ra;
    parent[hi] = lo;
    global[lo] = static_cast<uint8_t>(global[lo] | global[hi]);
  }
  bool IsGlobal(const IRInst* inst) const {
    const int32_t r = Find(inst->id);
    return r >= 0 && global[r] != 0;
  }
};

// A move whose destination may join its source's web.
bool MoveJoinsSource(const IRInst* inst) {
  if (inst->opInfo->opKind != kOpKindMove || inst->numInputs < 1) return false;
  const IRInst::Operand* src = inst->GetOperand(1);
  if ((src->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
  for (int c = 0; c < 4; ++c)
    if (src->swizzle[c] != c && src->swizzle[c] != kAnyChannel) return false;
  if (inst->resultShift != 0 || inst->clamp) return false;
  const uint32_t dst = inst->operands[0].regType;
  if (IsAllocatableValue(inst) || IsSrOrSbi(dst)) {
    for (int c = 0; c < 4; ++c)
      if (inst->operands[0].swizzle[c] == 2 || inst->operands[0].swizzle[c] == 3) return false;
  }
  if (dst < kNoRegType && vreg_props_table[dst].indexing != 0) return false;
  if ((inst->flags & (kInstOutputSlot | kInstPartialWrite)) != 0 || IsSrOrSbi(dst)) return false;
  return !IsSrOrSbi(OperandRegType(inst, 1));
}

bool IsLdsQueueRead(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  if (k == 56 || k == 57) return true;
  if (inst->opInfo->opcode != O::IrProjection) return false;
  const IRInst* def = inst->GetParm(1);
  return (def != nullptr && def->operands[0].regType == O::kRegLDS) || OperandRegType(inst, 1) == O::kRegLDS;
}

// A read of the local data share goes through the LDS queue: a copy of the
// read writes x of a queue register right before it, and the read becomes a
// move out of the queue (its operand pending until the queue is drained).
void SplitLdsRead(IRInst* inst, Block* b, bool global, Compiler* c) {
  IRInst::Operand pw = {};
  const bool hadPw = (inst->flags & kInstPartialWrite) != 0;
  if (hadPw) {
    inst->GetPWData(pw);
    inst->ClearOperand(inst->numInputs);
    --inst->numInputs;
    inst->flags &= ~kInstPartialWrite;
  }
  IRInst* queued = inst->Clone(c, false);
  queued->operands[0].regType = O::kRegLDS_Q;
  queued->operands[0].regNum = static_cast<int32_t>(queued->id);
  queued->operands[0].swizzle = ScalarMask[0];
  queued->writtenChannels = RequiredChannels(1, 0, 0, 0);
  b->InsertBefore(*inst, *queued);

  SwizzleOrMaskInfo select;
  for (int ch = 0; ch < 4; ++ch) select.Set(ch, inst->operands[0].swizzle[ch] != 1 ? 0 : kAnyChannel);
  for (int k = inst->numInputs; k >= 1; --k) inst->ClearOperand(k);
  inst->opInfo = c->Lookup(O::IrMovFloat);
  inst->numInputs = 1;
  inst->SetParm(1, queued, false, c);
  inst->operands[1].swizzle = select;
  inst->operands[1].flags |= kOperandLdsPending;
  if (hadPw) {
    if (global) {
      IRInst* held = inst->Clone(c, false);
      b->InsertBefore(*inst, *held);
      inst->SetParm(1, held, false, c);
      inst->operands[1].flags &= ~kOperandLdsPending;
    }
    inst->SetPWData(pw, false, c);
  }
}

}  // namespace

void Scheduler::MarkGlobalDefs() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  const uint32_t n = compiler->instIdCounter > 0 ? static_cast<uint32_t>(compiler->instIdCounter) : 0;
  Webs webs{static_cast<int32_t*>(scratch->Calloc(n, sizeof(int32_t))),
            static_cast<uint8_t*>(scratch->Calloc(n, 1)), n};
  for (uint32_t i = 0; i < n; ++i) webs.parent[i] = static_cast<int32_t>(i);
  kcPendingCount = 0;
  const bool hardwareLit = compiler->target->HasHardwareLIT();

  // Which values are read outside their block. Every id starts as its own
  // web, not global; marks that an instruction puts on a definition it reads
  // stay when that definition is visited later (a loop's back edge).
  ForEachLiveInst(cfg, [&](Block* b, IRInst* inst) {
    for (int c = 0; c < 4; ++c) inst->writtenChannels.Set(c, inst->operands[0].swizzle[c] != 1 ? 1 : 0);
    inst->operands[0].parm = nullptr;
    if (b->IsAnyBlock()) webs.Mark(inst);
    const uint32_t op = inst->opInfo->opcode;
    if (op == O::IrCalleeDef) inst->opInfo = compiler->Lookup(O::IrMovFloat);
    if (IsConstCacheProjection(inst)) {
      const int64_t need = int64_t{KcBufferNumber(inst)} + 1;
      if (need > kcPendingCount && need <= 0x10000) kcPendingCount = static_cast<int32_t>(need);
    }
    if (op == O::IrPhi) {
      webs.Mark(inst);
      for (int k = 1; k <= inst->numInputs; ++k) webs.Mark(inst->GetParm(k));
      return;
    }
    if (op == O::IrLit && !hardwareLit) {
      webs.Mark(inst);
      return;
    }
    for (int k = 1; k <= inst->numInputs; ++k) {
      IRInst* d = inst->GetParm(k);
      if (d == nullptr) continue;
      if (!IsMixOrPresub(d)) {
        if (d->block != inst->block) webs.Mark(d);
        continue;
      }
      for (int j = 1; j <= d->numInputs; ++j) {
        IRInst* e = d->GetParm(j);
        if (e == nullptr) continue;
        if (!IsPresub(e)) {
          if (e->block != inst->block) webs.Mark(e);
          continue;
        }
        for (int m = 1; m <= e->numInputs; ++m) {
          IRInst* f = e->GetParm(m);
          if (f != nullptr && f->block != inst->block) webs.Mark(f);
        }
      }
    }
  });

  // Copies and partial writes join their source's web.
  ForEachLiveInst(cfg, [&](Block*, IRInst* inst) {
    if ((inst->flags & kInstPartialWrite) != 0) {
      if (IRInst* prior = PartialWriteInput(inst)) webs.Union(inst, prior);
    } else if (MoveJoinsSource(inst)) {
      if (IRInst* src = inst->GetParm(1)) webs.Union(inst, src);
    }
  });

  // Each instruction takes its web's flag; queue reads are split; pixel
  // shaders collect what feeds a derivative-using fetch.
  stack<IRInst*>* tagged = nullptr;
  const bool tagDerivatives = compiler->OptFlagIsOn(76) && cfg->shaderKind == 1;
  const uint32_t fetchBit = (compiler->target->featureBits & (1u << 23)) != 0 ? kFetchExplicitLod : kFetchImplicitLod;
  ForEachLiveInst(cfg, [&](Block* b, IRInst* inst) {
    const bool global = webs.IsGlobal(inst);
    if (global) {
      inst->flags |= kInstGlobalValue;
    } else {
      inst->flags &= ~kInstGlobalValue;
    }
    if (IsLdsQueueRead(inst)) SplitLdsRead(inst, b, global, compiler);
    if (tagDerivatives && (inst->opInfo->fetchFlags & fetchBit) != 0) {
      IRInst* d = inst->GetParm(1);
      if (d != nullptr && (d->flags & kInstDerivativeTag) == 0) {
        d->flags |= kInstDerivativeTag;
        if (tagged == nullptr) tagged = stack<IRInst*>::Create(scratch);
        tagged->Push(d);
      }
    }
  });
  if (tagged != nullptr) {
    stack<Block*>* blockStack = stack<Block*>::Create(scratch);
    cfg->BackwardTaggingAlongCFAndDF(tagged, 12, blockStack, static_cast<int>(kBlockDerivativeTag));
  }
  scratch->Free(webs.global);
  scratch->Free(webs.parent);
}

void Scheduler::BuildPhysicalLiveness() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Block** df = cfg->GetDfOrder();
  const uint32_t count = cfg->blockCount;
  const uint64_t bits = regBudget > 0 ? static_cast<uint64_t>(regBudget) : 0;
  for (uint32_t k = 1; k <= count; ++k) {
    Block* b = df[k];
    b->liveSets[kLiveSetOut] = bitset::Create(scratch, bits);
    b->liveSets[kLiveSetIn] = bitset::Create(scratch, bits);
    b->visitMark = static_cast<int32_t>(cfg->visitStamp);
  }
  ++cfg->visitStamp;

  // Reads of pre-assigned registers.
  auto selected = [](SwizzleOrMaskInfo s) {
    RequiredChannels r;
    for (int c = 0; c < 4; ++c)
      if (s[c] <= 3) r.Set(s[c], 1);
    return r;
  };
  for (uint32_t k = 1; k <= count; ++k) {
    Block* b = df[k];
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* inst = AsInst(p);
      if ((inst->flags & kInstAlive) == 0) continue;
      int inputs = inst->opInfo->OperationInputs(inst);
      if (inputs < 0) inputs = inst->numInputs;
      const bool phi = inst->opInfo->opcode == O::IrPhi;
      for (int i = 1; i <= inputs; ++i) {
        IRInst* d = inst->GetParm(i);
        if (d == nullptr) continue;
        const int phiInput = phi ? i : -1;
        if (!IsMixOrPresub(d)) {
          AddBitToLivePhysicalSet(d, selected(inst->GetOperand(i)->swizzle), b, phiInput);
          continue;
        }
        for (int j = 1; j <= d->numInputs; ++j) {
          IRInst* e = d->GetParm(j);
          if (e == nullptr) continue;
          if (IsPresub(e) && d->opInfo->opKind == kOpKindMix) {
            for (int m = 1; m <= e->numInputs; ++m) {
              if (IRInst* f = e->GetParm(m)) AddBitToLivePhysicalSet(f, selected(e->GetOperand(m)->swizzle), b, phiInput);
            }
          } else {
            AddBitToLivePhysicalSet(e, selected(d->GetOperand(j)->swizzle), b, phiInput);
          }
        }
      }
    }
  }

  // A register live into a block is live out of, and so into, every block
  // from which that block is reached; there is no kill set. A subroutine's
  // exit reaches the blocks its calls return to: a register the caller
  // still reads after a call (a pixel input, say) is live through the whole
  // body, so the body's local allocation leaves it alone.
  Block** post = cfg->GetPostOrder();
  const uint64_t words = (bits + 31) / 32;
  auto orInto = [&](bitset* to, const bitset* from) {
    bool changed = false;
    if (to == nullptr || from == nullptr) return false;
    for (uint64_t w = 0; w < words && w < to->wordCount && w < from->wordCount; ++w) {
      const uint32_t v = to->Words()[w] | from->Words()[w];
      changed = changed || v != to->Words()[w];
      to->Words()[w] = v;
    }
    return changed;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t k = 1; k <= cfg->blockCount; ++k) {
      Block* b = post[k];
      if (b->IsExit()) continue;
      bitset* out = LiveSet(b, kLiveSetOut);
      if (!b->IsSubrExit()) {
        for (uint32_t s = 0; s < b->NumSuccessors(); ++s) {
          if (Block* succ = b->GetSuccessor(static_cast<int>(s))) changed |= orInto(out, LiveSet(succ, kLiveSetIn));
        }
      } else {
        static_cast<SubrExitBlock*>(b)->ForEachReturnPoint(
            [&](Block* ret) { changed |= orInto(out, LiveSet(ret, kLiveSetIn)); });
      }
      if (b->IsCall()) {
        if (Block* callee = static_cast<CallBlock*>(b)->calleeEntry) changed |= orInto(out, LiveSet(callee, kLiveSetIn));
      }
      changed |= orInto(LiveSet(b, kLiveSetIn), out);
    }
  }
}
