// The texture resources that can influence the alpha channel of the colour
// outputs: a backward slice, channel by channel, from channel w of every
// colour export. The driver reads the result from the hardware shader record.
//
// An instruction's visit stamp holds the channels already queued for it in
// this run as the pass number at the start plus a four-bit set; a stamp below
// that number is an empty set. The pass number advances by 15 at the end, so
// no mark of the run is read as current afterwards.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/hw_limits.h"

namespace {

// The kinds through whose sources the slice continues: arithmetic, selects,
// moves, memory and constant-buffer reads and the data-share operations.
bool Followed(const IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  switch (k) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return (k >= 39 && k <= 43) || (k >= 56 && k <= 62) || IsPhiInst(i);
  }
}

struct Slice {
  CFG* cfg;
  uint32_t base;
  Vector<IRInst*>* items;
  Vector<int32_t>* channels;  // the channel of each item

  bool Queued(const IRInst* i, int k) const {
    return i->walkStamp >= base && (((i->walkStamp - base) >> k) & 1u) != 0;
  }
  void Queue(IRInst* i, int k) {
    if (Queued(i, k)) return;
    if (i->walkStamp < base) i->walkStamp = base;
    i->walkStamp += 1u << k;
    Push(i, k);
  }
  void Push(IRInst* i, int k) {
    items->Append(i);
    channels->Append(k);
  }
};

[[noreturn]] void Broken(CFG* cfg) { cfg->compiler->Error(kResultInternal); }

// The instruction that really writes channel k of the value d: along
// partial writes and through the third source of memory writes, and through
// moves already removed. Nothing is queued when the channel is memory no
// store of this shader wrote.
void FollowChannel(Slice& s, IRInst* d, int k) {
  for (;;) {
    if (d == nullptr || k < 0 || k > 3) Broken(s.cfg);
    if (!IsLive(d)) {
      // A move removed earlier still names what it copied.
      if (d->opInfo->opKind != kOpKindMove) Broken(s.cfg);
      k = d->operands[1].swizzle[k];
      d = d->GetParm(1);
      continue;
    }
    const int m = d->operands[0].swizzle[k];
    // A fetch channel marked 4 receives the fetched x: it is written too.
    if (m == 0 || m == 4) break;
    // A forced channel is a constant: no resource feeds it.
    if (m == 2 || m == 3) return;
    const uint32_t kind = d->opInfo->opKind;
    if (kind == 39 || kind == 40) {
      // A store leaves the channels it does not write as the memory held
      // them; with no earlier store named, that is memory as the shader
      // found it, which no resource of this shader feeds.
      d = d->GetParm(3);
      if (d == nullptr) return;
    } else if ((d->flags & kInstPartialWrite) != 0) {
      d = d->GetParm(d->numInputs);
    } else {
      Broken(s.cfg);
    }
  }
  s.Queue(d, k);
}

// The channels of operand i that channel c of inst needs, as a four-bit set.
unsigned NeededChannels(Slice& s, IRInst* inst, int i, int c) {
  Compiler* comp = s.cfg->compiler;
  const SwizzleOrMaskInfo sw = inst->GetOperand(i)->swizzle;
  const uint32_t op = inst->opInfo->opcode;
  const uint32_t cls = inst->opInfo->ClassifyInst(inst, s.cfg);
  unsigned need = 0;
  if (cls == 3 || cls == 4 || cls == 5 || op == OpTables::IrFREXP64) {
    for (int j = 0; j < 4; ++j) {
      if (sw[j] < 4) need |= 1u << sw[j];
    }
  } else if (cls == 16) {
    if (sw[0] < 4) need |= 1u << sw[0];
    if (op == OpTables::IrFlt32To64 && sw[1] < 4) need |= 1u << sw[1];
  } else if (OpTables::IsScalarOp(static_cast<OpTables::Op>(op), comp)) {
    int named = -1;
    for (int j = 0; j < 4; ++j) {
      if (sw[j] == kAnyChannel) continue;
      if (named >= 0 && sw[j] != named) Broken(s.cfg);
      named = sw[j];
    }
    if (named < 0 || named > 3) Broken(s.cfg);
    need = 1u << named;
  } else {
    if (sw[c] >= 4) Broken(s.cfg);
    need = 1u << sw[c];
  }
  return need;
}

}  // namespace

void CFG::MarkResourcesAffectAlphaOutput() {
  Compiler* c = compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Slice s{this, static_cast<uint32_t>(walkNumber), Vector<IRInst*>::Create(scratch), Vector<int32_t>::Create(scratch)};

  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
      IRInst* i = AsIRInst(p);
      if (IsLive(i) && IsExportKind(i) && i->operands[0].regType == OpTables::kRegEC && i->operands[0].swizzle[3] == 0) {
        s.Push(i, 3);
      }
    }
  }

  while (s.items->Count() != 0) {
    const uint32_t top = s.items->Count() - 1;
    IRInst* i = (*s.items)[top];
    const int ch = (*s.channels)[top];
    s.items->Remove(top);
    s.channels->Remove(top);

    // Resource numbers outside the record's map are not recorded.
    if ((i->opInfo->fetchFlags & 1u) != 0) HwLimits::RecordResourceAffectAlphaOut(FetchResourceIndex(i), c);
    if (!Followed(i)) continue;
    const uint32_t kind = i->opInfo->opKind;
    int first = 1;
    int last = OperationInputCount(i);
    if (kind >= 39 && kind <= 43) {
      last = 1;
    } else if (IsConditionalSelect(i)) {
      first = 2;
    }
    for (int k = first; k <= last; ++k) {
      const IRInst::Operand* op = i->GetOperand(k);
      if (op == nullptr) Broken(this);
      // A memory read that no store of this shader reaches reads memory as
      // the shader found it (persistent memory keeps what an earlier run
      // left): nothing to follow.
      if (kind >= 41 && kind <= 43 && op->parm == nullptr) continue;
      // A constant register read as it stands has no definition to follow
      // and no resource behind it.
      if (op->parm == nullptr && op->regType < static_cast<uint32_t>(OpTables::kNumRegTypes) &&
          RegTypeIsConst(static_cast<OpTables::RegType>(op->regType))) {
        continue;
      }
      const unsigned need = NeededChannels(s, i, k, ch);
      for (int j = 0; j < 4; ++j) {
        if ((need >> j) & 1u) FollowChannel(s, i->GetParm(k), j);
      }
    }
  }

  walkNumber += 15;
  InternalVector::Release(s.channels);
  InternalVector::Release(s.items);
}

void CFG::PutFinalSyncBarrier() {
  if (finalBarrierInst != nullptr) finalBarrierInst->flags &= ~kInstAlive;
}
