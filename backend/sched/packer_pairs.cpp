// The packer's pair tests: the structural test, the channel assignment with
// its linked-channel, movability and mergeability helpers, and the
// dependence test that decides which of the two may stay.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/packer.h"

namespace {

constexpr uint32_t kInstNoRegAllocBit = 0x20000000;  // flag bit 29
constexpr uint32_t kOpKindPresubOne = 25;
constexpr uint32_t kOpKindPresubTwo = 26;

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
// Phis and presubtracts fix the positions of the channels they read.
bool BindsPositions(const IRInst* i) {
  return IsPhi(i) || i->opInfo->opKind == kOpKindPresubOne || i->opInfo->opKind == kOpKindPresubTwo;
}

// d is available at a: before it in a's block, or in a block dominating a's.
bool AvailableAt(const IRInst* d, const IRInst* a) {
  if (d->block == a->block) return PackerAtOrBefore(d, a);
  return d->block != nullptr && d->block->Dominates(a->block);
}

// p comes first: before q in q's block, or in another block dominating q's.
bool ComesFirst(const IRInst* p, const IRInst* q) {
  if (p->block == q->block) return PackerAtOrBefore(p, q);
  return p->block != nullptr && p->block->Dominates(q->block);
}

bool ReadsThroughRealInput(const IRInst* reader, const IRInst* def) {
  const int n = PackerRealInputs(reader);
  for (int k = 1; k <= n; ++k)
    if (reader->GetParm(k) == def) return true;
  return false;
}

bool HasGeneralDestination(const IRInst* i) {
  if (i->numOutputs < 1) return false;
  if (i->operands[0].regType >= kNoRegType) return false;
  if (!RegTypeIsGpr(static_cast<OpTables::RegType>(i->operands[0].regType))) return false;
  if ((i->flags & (kInstOutputSlot | kInstNoRegAllocBit)) != 0) return false;
  return i->opInfo->opKind != kOpKindUndefined;
}

}  // namespace

bool Packer::Packable(IRInst* a, IRInst* b) {
  if (a->opInfo->opcode != b->opInfo->opcode) return false;
  if (!IsPackableOp(a)) return false;
  if (a->opInfo->opKind == kOpKindMove) return false;
  if (!HasGeneralDestination(a) || !HasGeneralDestination(b)) return false;
  if (a->clamp != b->clamp || a->resultShift != b->resultShift) return false;
  const int n = PackerRealInputs(a);
  if (PackerRealInputs(b) != n) return false;
  for (int k = 1; k <= n; ++k) {
    const uint32_t mods = kOperandNegate | kOperandAbs;
    if ((a->GetOperand(k)->flags & mods) != (b->GetOperand(k)->flags & mods)) return false;
  }
  return true;
}

bool Packer::Dominant(IRInst* a, IRInst* b, bool strict) {
  if (ComesFirst(a, b)) {
    // b moves up to a: it must not read a and its inputs must be ready there.
    if (strict && PackerPWInput(b) == a) return false;
    if (ReadsThroughRealInput(b, a)) return false;
    for (int k = 1; k <= b->numInputs; ++k) {
      const IRInst* d = b->GetParm(k);
      if (d != nullptr && !AvailableAt(d, a)) return false;
    }
    return true;
  }
  if (ComesFirst(b, a)) {
    // b moves down to a: a must not read b and every user of b must follow a.
    if (strict && PackerPWInput(a) == b) return false;
    if (ReadsThroughRealInput(a, b)) return false;
    for (uint32_t k = 0; k < PackerUseCount(b); ++k) {
      const IRInst* u = PackerUseAt(b, k);
      if (u->block == a->block ? !PackerAtOrBefore(a, u) : !a->block->Dominates(u->block)) return false;
    }
    return true;
  }
  return false;
}

bool Packer::CheckDependency(IRInst* a, IRInst* b, bool& swapped) {
  if (Dominant(a, b, false)) {
    swapped = false;
    return true;
  }
  if (Dominant(b, a, false)) {
    swapped = true;
    return true;
  }
  return false;
}

RequiredChannels Packer::GetLinkedChannels(IRInst* i) {
  const RequiredChannels written = GetWrittenChannels(i);
  if (BindsPositions(i)) return written;
  RequiredChannels linked;
  for (uint32_t k = 0; k < PackerUseCount(i); ++k) {
    IRInst* u = PackerUseAt(i, k);
    RequiredChannels add;
    if (BindsPositions(u)) add = GetWrittenChannels(u);
    if (PackerPWInput(u) == i) {
      const RequiredChannels copied = GetCopiedChannels(u);
      add = RequiredChannels(add.bits | copied.bits);
    }
    linked = RequiredChannels(linked.bits | add.bits);
  }
  for (int c = 0; c < 4; ++c)
    if (written[c] == 0) linked.Set(c, 0);
  return linked;
}

bool Packer::Movable(IRInst* i, int from, int to) {
  if (from == to) return true;
  if (BindsPositions(i)) return false;
  Vector<IRInst*>* work = Vector<IRInst*>::Create(compiler->MakeAp(Compiler::kScratchArena), 2);
  bool ok = true;
  // The users of x that fix channel from, and those passing x's channels on.
  auto scan = [&](IRInst* x) {
    for (uint32_t k = 0; k < PackerUseCount(x) && ok; ++k) {
      if (PackerSeenBefore(x, k)) continue;
      IRInst* u = PackerUseAt(x, k);
      if (BindsPositions(u) && GetWrittenChannels(u)[from] != 0) ok = false;
      if (ok && PackerPWInput(u) == x) work->Append(u);
    }
  };
  scan(i);
  while (ok && work->Count() > 0) {
    IRInst* w = (*work)[work->Count() - 1];
    work->Remove(work->Count() - 1);
    if (GetCopiedChannels(w)[from] == 0) continue;
    if (!IsPackableOp(w) || GetCopiedChannels(w)[to] != 0 || GetLinkedChannels(w)[to] != 0) {
      ok = false;
      break;
    }
    scan(w);
  }
  InternalVector::Release(work);
  return ok;
}

bool Packer::Mergeable(IRInst* x, int cx, IRInst* y, int cy) {
  const int n = PackerRealInputs(x);
  for (int k = 1; k <= n; ++k) {
    if (x->GetParm(k) != y->GetParm(k)) return false;
    if (x->GetOperand(k)->swizzle[cx] != y->GetOperand(k)->swizzle[cy]) return false;
  }
  return true;
}

bool Packer::Mappable(IRInst* a, IRInst* b, SwizzleOrMaskInfo& mapA, SwizzleOrMaskInfo& mapB) {
  mapA = SwizzleOrMaskInfo(kIdentitySwizzle);
  mapB = SwizzleOrMaskInfo(kIdentitySwizzle);
  struct Slot {
    bool occupied = false;
    IRInst* occupant = nullptr;
    int source = 0;
    bool linked = false;
  } slot[4];
  auto place = [&](IRInst* x, SwizzleOrMaskInfo& map, int c, int s, bool linked) {
    slot[s].occupied = true;
    slot[s].occupant = x;
    slot[s].source = c;
    slot[s].linked = linked;
    map.Set(c, s);
  };
  // Channel c of x at c, else at the first free alternative it may move to.
  auto placeLinked = [&](IRInst* x, SwizzleOrMaskInfo& map, int c) {
    if (!slot[c].occupied) {
      place(x, map, c, c, true);
      return true;
    }
    for (int s = 0; s < 4; ++s) {
      if (s == c || slot[s].occupied || !Movable(x, c, s)) continue;
      place(x, map, c, s, true);
      return true;
    }
    return false;
  };
  // Channel c of x shares a linked slot computing its value, else takes the
  // first free one.
  auto placeRest = [&](IRInst* x, SwizzleOrMaskInfo& map, int c) {
    for (int s = 0; s < 4; ++s) {
      if (slot[s].occupied && slot[s].linked && Mergeable(slot[s].occupant, slot[s].source, x, c)) {
        map.Set(c, s);
        return true;
      }
    }
    for (int s = 0; s < 4; ++s) {
      if (slot[s].occupied) continue;
      place(x, map, c, s, true);
      return true;
    }
    return false;
  };

  const RequiredChannels wa = GetWrittenChannels(a), wb = GetWrittenChannels(b);
  const RequiredChannels ca = GetCopiedChannels(a), cb = GetCopiedChannels(b);
  const RequiredChannels la = GetLinkedChannels(a), lb = GetLinkedChannels(b);
  IRInst* pa = PackerPWInput(a);
  IRInst* pb = PackerPWInput(b);

  if (pa != b) {
    for (int c = 0; c < 4; ++c)
      if (ca[c] != 0) place(a, mapA, c, c, false);
  }
  if (pb != a) {
    for (int c = 0; c < 4; ++c) {
      if (cb[c] == 0) continue;
      if (slot[c].occupied) {
        if (pa != pb) return false;
      } else {
        place(b, mapB, c, c, false);
      }
    }
  }
  for (int c = 0; c < 4; ++c)
    if (la[c] != 0 && !placeLinked(a, mapA, c)) return false;
  if (pb == a) {
    for (int c = 0; c < 4; ++c)
      if (cb[c] != 0) mapB.Set(c, mapA[c]);
  }
  for (int c = 0; c < 4; ++c) {
    if (lb[c] == 0) continue;
    if (slot[c].occupied && slot[c].linked && Mergeable(slot[c].occupant, slot[c].source, b, c)) continue;
    if (!placeLinked(b, mapB, c)) return false;
  }
  if (pa == b) {
    for (int c = 0; c < 4; ++c)
      if (ca[c] != 0) mapA.Set(c, mapB[c]);
  }
  for (int c = 0; c < 4; ++c)
    if (wa[c] != 0 && la[c] == 0 && !placeRest(a, mapA, c)) return false;
  for (int c = 0; c < 4; ++c)
    if (wb[c] != 0 && lb[c] == 0 && !placeRest(b, mapB, c)) return false;
  return true;
}
