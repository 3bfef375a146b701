// The two allocation instructions of a shader's exports: the position
// allocation, where the position (and point size) may be written straight
// into the export registers by the instructions computing them, and the IC
// allocation for every other export, placed as far up the dominator tree as
// the shader's fetches, memory exports and kills allow.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/use_links.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/hw_limits.h"

namespace {

// Needed channels n reduced by a write mask w: a channel needed (0) that w
// writes (0) is provided (1); forced channels stay.
SwizzleOrMaskInfo Reduce(SwizzleOrMaskInfo n, SwizzleOrMaskInfo w) {
  for (int c = 0; c < 4; ++c) {
    if (n[c] == 0 && w[c] == 0) n.Set(c, 1);
  }
  return n;
}

bool WritesSomething(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c) {
    if (m[c] != 1) return true;
  }
  return false;
}

IRInst* PWInput(IRInst* i) { return i->GetParm(i->numInputs); }

// What an instruction must be to write an export register in place of the
// export: an operation (not a phi) on inputs, component-wise, read by
// nothing else, not a fetch.
bool MayWriteExport(IRInst* d, CFG* cfg) {
  return d != nullptr && IsLive(d) && !IsPhiInst(d) && d->numInputs >= 1 && d->NumUses(cfg) <= 1 && !IsFetchLike(d) &&
         ParallelOp(d, cfg->compiler);
}

// The export reads its value unmoved: operand 1 selects channel c in every
// channel c the export writes (every channel when all is set).
bool ReadsUnswizzled(const IRInst* e, bool all) {
  const SwizzleOrMaskInfo s = e->operands[1].swizzle;
  const SwizzleOrMaskInfo m = e->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if ((all || m[c] != 1) && s[c] != c) return false;
  }
  return true;
}

// The export's value may be written directly. Besides what the writer must
// be, the export must read it unmoved and force no channel: a channel the
// export forces to 0.0 or 1.0 would otherwise be lost or overwritten with the
// writer's own value.
bool Convertible(IRInst* e, IRInst* d, bool allChannels, CFG* cfg) {
  return MayWriteExport(d, cfg) && ReadsUnswizzled(e, allChannels) && !MaskForcesChannel(e->operands[0].swizzle);
}

void TakeOutOfRootSet(CFG* cfg, IRInst* i) {
  if ((i->flags & kInstRoot) != 0) cfg->RemoveFromRootSet(i);
  i->flags &= ~kInstRoot;
}

// The move writing the channels n still needed from v into (t, 0), placed
// before e. A chain that already provides every channel needs no move.
void FillMove(CFG* cfg, IRInst* v, IRInst* alloc, OpTables::RegType t, SwizzleOrMaskInfo n, IRInst* e) {
  if (!WritesSomething(n)) return;
  Compiler* c = cfg->compiler;
  IRInst* m = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c);
  LinkInput(m, 1, v, c);
  m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  AddOrderingInput(m, alloc, c);
  m->MarkInstructionAsExport(cfg, t, 0);
  m->operands[0].swizzle = n;
  e->block->InsertBefore(*e, *m);
}

// The partial-write input leaves e: the operand, the count of inputs and the
// partial-write flag.
void CutPWInput(IRInst* e, Compiler* c) {
  const int k = e->numInputs;
  UnlinkInput(e, k, c);
  e->ClearOperand(k);
  e->numInputs = k - 1;
  e->flags &= ~kInstPartialWrite;
}

// A chain member v of block b may write the export too.
bool ChainMemberConverts(IRInst* v, Block* b, CFG* cfg) { return MayWriteExport(v, cfg) && v->block == b; }

}  // namespace

void CFG::PlacePosAllocAndExports(IRInst* p, IRInst* s) {
  Compiler* c = compiler;
  IRInst* a = NewAllocInst(OpTables::IrAllocPos, OpTables::kRegP_RSC, c);
  posAllocInst = a;
  if (shaderKind != 0) return;

  if (!c->OptFlagIsOn(44)) {
    p->block->Prepend(*a);
    AddOrderingInput(p, a, c);
    if (s != nullptr) {
      SetAllocationCount(a, 1);
      AddOrderingInput(s, a, c);
    }
    return;
  }

  if (s != nullptr) {
    SetAllocationCount(a, 1);
    IRInst* d1 = p->GetParm(1);
    IRInst* d2 = s->GetParm(1);
    const bool convert = d1 != nullptr && d2 != nullptr && d1->block == d2->block && Convertible(p, d1, true, this) &&
                         Convertible(s, d2, false, this);
    if (!convert) {
      PlaceAtTop(p->block, a);
      AddOrderingInput(p, a, c);
      AddOrderingInput(s, a, c);
      return;
    }
    TakeOutOfRootSet(this, s);
    TakeOutOfRootSet(this, p);
    const SwizzleOrMaskInfo maskP = p->operands[0].swizzle;
    const SwizzleOrMaskInfo maskS = s->operands[0].swizzle;
    p->Kill(false, c);
    s->Kill(false, c);
    Block* b = d1->block;
    PlaceAtTop(b, a);
    struct Chain {
      IRInst* e;
      OpTables::RegType t;
      SwizzleOrMaskInfo n;
    };
    const Chain chains[2] = {{d1, OpTables::kRegEP, maskP}, {d2, OpTables::kRegES, maskS}};
    for (const Chain& ch : chains) {
      IRInst* e = ch.e;
      SwizzleOrMaskInfo n = Reduce(ch.n, e->operands[0].swizzle);
      AddOrderingInput(e, a, c);
      e->MarkInstructionAsExport(this, ch.t, 0);
      // The partial-write links stay: each writer still follows the one
      // before it.
      while ((e->flags & kInstPartialWrite) != 0) {
        IRInst* v = PWInput(e);
        if (v == nullptr) break;
        if (!ChainMemberConverts(v, b, this)) {
          FillMove(this, v, a, ch.t, n, e);
          break;
        }
        AddOrderingInput(v, a, c);
        v->MarkInstructionAsExport(this, ch.t, 0);
        n = Reduce(n, v->operands[0].swizzle);
        e = v;
      }
    }
    return;
  }

  IRInst* d = p->GetParm(1);
  if (!Convertible(p, d, true, this)) {
    PlaceAtTop(p->block, a);
    AddOrderingInput(p, a, c);
    return;
  }
  SwizzleOrMaskInfo n = p->operands[0].swizzle;
  TakeOutOfRootSet(this, p);
  p->Kill(false, c);
  d->MarkInstructionAsExport(this, OpTables::kRegEP, 0);
  AddOrderingInput(d, a, c);
  IRInst* e = d;
  Block* b = d->block;
  for (;;) {
    const SwizzleOrMaskInfo reduced = Reduce(n, e->operands[0].swizzle);
    if ((e->flags & kInstPartialWrite) == 0) break;
    n = reduced;
    IRInst* v = PWInput(e);
    // Whether v may follow is decided before the cut, which takes e's use of v
    // away: a v read elsewhere as well must keep its value.
    const bool follows = v != nullptr && ChainMemberConverts(v, b, this);
    CutPWInput(e, c);
    if (!follows) {
      if (v != nullptr) FillMove(this, v, a, OpTables::kRegEP, n, e);
      break;
    }
    AddOrderingInput(v, a, c);
    v->MarkInstructionAsExport(this, OpTables::kRegEP, 0);
    e = v;
  }
  PlaceAtTop(b, a);
}

void CFG::InsertICAllocInstruction(int n) {
  Compiler* c = compiler;
  IRInst* a = nullptr;
  switch (shaderKind) {
    case 3:
      return;
    case 1:
      a = NewAllocInst(OpTables::IrAllocColor, OpTables::kRegIC_RSC, c);
      break;
    case 4:
    case 5:
      // Nothing on this side of the compiler records an IC allocation for
      // these kinds beforehand; without one they get their own, as vertex
      // shaders do.
      a = icAllocInst;
      if (a == nullptr) a = NewAllocInst(OpTables::IrAllocInterp, OpTables::kRegIC_RSC, c);
      break;
    default:
      a = NewAllocInst(OpTables::IrAllocInterp, OpTables::kRegIC_RSC, c);
      break;
  }
  icAllocInst = a;
  a->operands[0].regType = OpTables::kRegIC_RSC;
  a->operands[0].regNum = 0;
  SetAllocationCount(a, n > 0 ? n - 1 : 0);
  exitBlock->flags |= kBlockAllocRegion;
  if (n > c->target->colorAllocThreshold) {
    PlaceAtTop(exitBlock, a);
    return;
  }

  constexpr uint32_t kStops = kBlockHasFetch | kBlockMemoryExport | kBlockHasKill;
  Block* x = exitBlock;
  for (;;) {
    Block* up = x->domParent;
    if (up == nullptr) break;
    x->flags |= kBlockAllocRegion;
    if ((up->flags & kStops) == 0) {
      x = up;
      continue;
    }
    uint32_t preds = 0;
    for (uint32_t k = 0; k < x->predecessors->Count(); ++k) preds += (*x->predecessors)[k] != nullptr;
    if (preds == 1) {
      up->flags |= kBlockAllocRegion;
      x = up;
    }
    break;
  }
  PlaceAtTop(x, a);

  // Every block x dominates lies in the region.
  Vector<Block*>* work = Vector<Block*>::Create(c->MakeAp(Compiler::kScratchArena));
  work->Append(x);
  for (uint32_t k = 0; k < work->Count(); ++k) {
    Block* b = (*work)[k];
    b->flags |= kBlockAllocRegion;
    for (uint32_t j = 0; j < b->domChildren->Count(); ++j) {
      if (Block* child = (*b->domChildren)[j]) work->Append(child);
    }
  }
}
