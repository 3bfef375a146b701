// Export hoisting: an export of the exit block reads a computed value and
// writes an output register; where the instructions computing that value
// have no other reader and lie in the allocation region, they write the
// output themselves. The value is followed back through moves, phis, partial
// writes and per-channel selects; where the walk cannot go further an export
// move is placed right after the value.
//
// Export swizzle: per output channel, 0-3 the value's channel, 4 not needed,
// 5 the constant 0.0, 6 the constant 1.0.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/number_rep.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr int kZero = 5;
constexpr int kOne = 6;
constexpr uint32_t kNoRenameFlag = 1u << 29;

bool IdentityCompatible(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c) {
    if (s[c] != c && s[c] != kAnyChannel) return false;
  }
  return true;
}

bool AllAny(SwizzleOrMaskInfo s) { return s.Value() == 0x04040404u; }

bool Has(SwizzleOrMaskInfo s, int v) {
  for (int c = 0; c < 4; ++c) {
    if (s[c] == v) return true;
  }
  return false;
}

// The export swizzle of an export: its write mask and operand-1 swizzle.
SwizzleOrMaskInfo ExportSwizzle(const IRInst* e) {
  const SwizzleOrMaskInfo m = e->operands[0].swizzle;
  const SwizzleOrMaskInfo s = e->operands[1].swizzle;
  SwizzleOrMaskInfo out;
  for (int c = 0; c < 4; ++c) {
    switch (m[c]) {
      case 0: out.Set(c, s[c]); break;
      case 2: out.Set(c, kZero); break;
      case 3: out.Set(c, kOne); break;
      default: out.Set(c, kAnyChannel); break;
    }
  }
  return out;
}

bool IsMix(const IRInst* i) { return i->opInfo->opKind == kOpKindMix; }
bool IsUndefined(const IRInst* i) { return i->opInfo->opKind == kOpKindUndefined; }
bool IsMove(const IRInst* i) { return i->opInfo->opKind == kOpKindMove; }

bool IsSharedRegType(uint32_t t) { return t == OpTables::kRegSR || t == OpTables::kRegSBI; }

uint32_t IndexingOfType(uint32_t t) {
  return t < static_cast<uint32_t>(OpTables::kNumRegTypes) ? vreg_props_table[t].indexing : 0;
}
bool TypeIsGpr(uint32_t t) {
  return t < static_cast<uint32_t>(OpTables::kNumRegTypes) && (vreg_props_table[t].flags & kRegPropGpr) != 0;
}

// The move copies its sources unchanged: no modifiers, identity-compatible
// swizzles, no clamp or shift, and a destination whose channels it may drop
// (no indexing, and for a renamed general register or a shared register no
// forced channel).
bool IsPlainMove(const IRInst* m, bool forcedBlocksSharedToo) {
  const int n = OperationInputCount(m);
  for (int k = 1; k <= n; ++k) {
    const IRInst::Operand* op = m->GetOperand(k);
    if (op == nullptr || (op->flags & (kOperandNegate | kOperandAbs)) != 0 || !IdentityCompatible(op->swizzle)) {
      return false;
    }
  }
  if (m->clamp || m->resultShift != 0) return false;
  if (m->numOutputs > 0) {
    const uint32_t t = m->operands[0].regType;
    if (IndexingOfType(t) != 0) return false;
    const bool guarded = (TypeIsGpr(t) && (m->flags & kNoRenameFlag) == 0) || (forcedBlocksSharedToo && IsSharedRegType(t));
    if (guarded && MaskForcesChannel(m->operands[0].swizzle)) return false;
  }
  return true;
}

// Per-call working state: the item stacks, and what the walk takes away
// only once it has ended (the instructions to remove and the uses cut), so
// that every use count the walk tests is the count the export found.
//
// Each item also carries the block its value is exported for: the export's
// own block, or for an input of a phi the end of that input's path.
struct HoistWork {
  Vector<IRInst*>* items;
  Vector<SwizzleOrMaskInfo>* swizzles;
  Vector<Block*>* places;
  Vector<IRInst*>* dead;
  Vector<IRInst*>* cutUses;

  void Push(IRInst* i, SwizzleOrMaskInfo s, Block* place) {
    items->Append(i);
    swizzles->Append(s);
    places->Append(place);
  }
};

// b runs whenever block `from` runs and only then, b dominating from: every
// step up the dominator tree from `from` to b leaves a block for a dominator
// whose only successor it is, an if footer for its header, or a post-loop
// footer for its loop header. An output written in b is then written on the
// paths that reach `from` and no others.
bool RunsWith(const Block* from, const Block* b) {
  if (from == nullptr || b == nullptr) return false;
  for (const Block* y = from; y != b; y = y->domParent) {
    const Block* d = y->domParent;
    if (d == nullptr) return false;
    const bool only = d->successors->Count() == 1 && (*d->successors)[0] == y;
    const bool ifFooter = y->IsIfFooter() && static_cast<const IfFooter*>(y)->header == d;
    const bool loopFooter = y->IsPostLoopFooter() && static_cast<const PostLoopFooter*>(y)->header == d;
    if (!only && !ifFooter && !loopFooter) return false;
  }
  return true;
}

// Input k of a phi can write the output in place of the phi only where it
// runs on the path through the k-th predecessor alone: that predecessor
// leads only to the phi's block, and the input's block runs with it. Inputs
// computed before an if (two literals chosen by a ?:, say) do not: written
// there, both would reach the output whatever the condition.
bool InputRunsWithItsPath(const IRInst* phi, int k) {
  const IRInst* in = phi->GetParm(k);
  Block* pred = phi->block->GetPredecessor(k - 1);
  return in != nullptr && pred != nullptr && pred->NumSuccessors() == 1 && RunsWith(pred, in->block);
}

// Input k of inst no longer reads its definition; with use lists the entry
// goes now and the count at the end of the walk.
void CutInput(IRInst* inst, int k, HoistWork& w, Compiler* c) {
  IRInst* d = inst->GetParm(k);
  if (d != nullptr && CfgKeepsUseLists(c->currentCfg)) {
    if (d->useList != nullptr && d->useList->RemoveOneByValue(inst)) w.cutUses->Append(d);
  }
  inst->SetOperand(k, static_cast<IRInst*>(nullptr), c);
}

void CutPWInput(IRInst* inst, HoistWork& w, Compiler* c) {
  const int k = inst->numInputs;
  CutInput(inst, k, w, c);
  inst->ClearOperand(k);
  inst->numInputs = k - 1;
  inst->flags &= ~kInstPartialWrite;
}

// A new move writing output (type, number) with its ordering input.
IRInst* NewExportMove(CFG* cfg, IRInst* alloc, OpTables::RegType type, int number) {
  Compiler* c = cfg->compiler;
  IRInst* m = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c);
  m->MarkInstructionAsExport(cfg, type, number);
  AddOrderingInput(m, alloc, c);
  return m;
}

void ReadZero(CFG* cfg, IRInst* m) {
  m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  m->SetConstArg(cfg, 1, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Moves the forced-zero channels of m into a new literal 0.0 move placed
// right after m.
IRInst* SplitZeroChannels(CFG* cfg, IRInst* m, IRInst* alloc, OpTables::RegType type, int number) {
  IRInst* z = NewExportMove(cfg, alloc, type, number);
  ReadZero(cfg, z);
  SwizzleOrMaskInfo mm = m->operands[0].swizzle;
  SwizzleOrMaskInfo zm(0x01010101u);
  for (int ch = 0; ch < 4; ++ch) {
    if (mm[ch] == 2) {
      mm.Set(ch, 1);
      zm.Set(ch, 0);
    }
  }
  m->operands[0].swizzle = mm;
  z->operands[0].swizzle = zm;
  m->block->InsertAfter(*m, *z);
  return z;
}

// Whichever of a and b comes later in their common block.
IRInst* LaterInBlock(IRInst* a, IRInst* b) {
  for (DListLink* p = a->block->entryInst; p != nullptr && p->next != nullptr; p = p->next) {
    IRInst* i = AsIRInst(p);
    if (i == a) return b;
    if (i == b) return a;
  }
  return b;
}

bool IsPowerOfTwoShift(float v, int& shift) {
  static constexpr struct {
    float value;
    int shift;
  } kShifts[] = {{8.0f, 3}, {4.0f, 2}, {2.0f, 1}, {1.0f, 0}, {0.5f, -1}, {0.25f, -2}, {0.125f, -3}};
  for (const auto& s : kShifts) {
    if (v == s.value) {
      shift = s.shift;
      return true;
    }
  }
  return false;
}

bool IsLiteralLoadNotSmi(const IRInst* l) {
  return l != nullptr && l->opInfo->opKind == kOpKindLoadConst && l->operands[0].regType != OpTables::kRegSMI;
}

}  // namespace

bool CanAdjustMaskAsRequiredByExport(IRInst* inst, Compiler* c) {
  const OpTables::Op op = static_cast<OpTables::Op>(inst->opInfo->opcode);
  if (ParallelOp(inst, c)) return true;
  const bool inTable = static_cast<int64_t>(op) < c->target->TableSize();
  if (OpTables::IsScalarOp(op, c) && (!inTable || !OpTables::CannotPermuteOutputs(op, c))) return true;
  if (!inTable) return false;
  return OpTables::ScalarOut(op, c);
}

bool CanBeExport(IRInst* inst, SwizzleOrMaskInfo s, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (inst == nullptr) return false;
  if (IsMix(inst)) {
    if (inst->NumUses(cfg) != 1 || !CanPushMixUp(inst, c)) return false;
    inst = inst->GetParm(1);
    if (inst == nullptr) return false;
  }
  // A value of several results is never rewritten into an export.
  if (!IsLive(inst) || inst->numOutputs > 1) return false;
  if (inst->NumUses(cfg) != 1 || !c->target->CanBecomeExport(inst)) return false;
  if (inst->block == nullptr || (inst->block->flags & kBlockAllocRegion) == 0) return false;
  if (IdentityCompatible(s)) return true;
  return CanAdjustMaskAsRequiredByExport(inst, c);
}

void CFG::InsertExport(IRInst* v, IRInst* alloc, OpTables::RegType type, int number, SwizzleOrMaskInfo s) {
  Compiler* c = compiler;
  IRInst* m = NewExportMove(this, alloc, type, number);
  LinkInput(m, 1, v, c);
  SwizzleOrMaskInfo mask(0x01010101u);
  SwizzleOrMaskInfo read(0x04040404u);
  bool open = false;
  for (int ch = 0; ch < 4; ++ch) {
    const int x = s[ch];
    if (x >= 0 && x <= 3) {
      mask.Set(ch, 0);
      read.Set(ch, x);
    } else if (x == kZero) {
      mask.Set(ch, 2);
    } else if (x == kOne) {
      mask.Set(ch, 3);
    } else {
      open = true;
    }
  }
  m->operands[0].swizzle = mask;
  m->operands[1].swizzle = read;
  bool splitZeros = false;
  if (open && Has(s, kZero)) {
    if (AllAny(read)) {
      // Nothing is read from v: the move itself writes the zeros.
      UnlinkInput(m, 1, c);
      ReadZero(this, m);
      for (int ch = 0; ch < 4; ++ch) {
        if (mask[ch] == 2) mask.Set(ch, 0);
      }
      m->operands[0].swizzle = mask;
    } else {
      splitZeros = true;
    }
  }

  IRInst* x = nullptr;
  if (alloc != nullptr && alloc->block == v->block && v->block != nullptr) {
    x = LaterInBlock(v, alloc);
  } else if (v->block != nullptr && (v->block->flags & kBlockAllocRegion) != 0) {
    x = v;
  } else {
    x = alloc != nullptr && alloc->block != nullptr ? alloc : v;
  }
  Block* b = x->block;
  if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->postLoopFooter != nullptr) {
    PlaceAtTop(static_cast<LoopHeader*>(b)->postLoopFooter, m);
  } else if (IsPhiInst(x)) {
    PlaceAtTop(b, m);
  } else {
    b->InsertAfter(*x, *m);
  }
  if (splitZeros) SplitZeroChannels(this, m, alloc, type, number);
}

bool CFG::ChangeConstExportToLiteralExport(IRInst* m) {
  Compiler* c = compiler;
  IRInst* l = m->GetParm(1);
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  const SwizzleOrMaskInfo read = m->operands[1].swizzle;
  bool any = false;
  uint32_t bits = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] == 1) continue;
    if (!IsLiteralLoadNotSmi(l)) return false;
    const int sel = read[ch];
    if (sel >= 4) c->Error(kResultInternal);
    if (((DefinedChannels(l) >> sel) & 1u) == 0) return false;
    const Konst k = GetKonst(l, sel);
    if (k.kind != kKonstFloat) return false;
    if (any && k.value != bits) return false;
    bits = k.value;
    any = true;
  }
  if (!any) return false;
  NumberRep v;
  v.u = bits;
  int shift = 0;
  if (v.f != v.f || !IsPowerOfTwoShift(v.f, shift)) return false;
  if (!c->target->IsLegalResultShift(shift, m)) return false;
  UnlinkInput(m, 1, c);
  m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  m->SetConstArg(this, 1, 1.0f, 1.0f, 1.0f, 1.0f);
  m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  m->resultShift = shift;
  return true;
}

void CFG::HoistExport(IRInst* alloc, IRInst* e) {
  Compiler* c = compiler;
  const SwizzleOrMaskInfo s = ExportSwizzle(e);
  SwizzleOrMaskInfo em = e->operands[0].swizzle;
  if (Has(em, 2)) {
    for (int ch = 0; ch < 4; ++ch) {
      if (em[ch] == 1) em.Set(ch, 3);
    }
    e->operands[0].swizzle = em;
  }

  IRInst* d = e->GetParm(1);
  const uint32_t kind = e->opInfo->opKind;
  const IRInst::Operand* src = e->GetOperand(1);
  const bool stays = (e->flags & kInstStepOver) != 0 || e->numOutputs > 1 || OperationInputCount(e) < 1 ||
                     (kind != kOpKindGeometryExport && kind != kOpKindExport && kind != kOpKindMove) ||
                     src == nullptr || (src->flags & (kOperandNegate | kOperandAbs)) != 0 || !CanBeExport(d, s, c) ||
                     !RunsWith(e->block, d->block);
  if (stays) {
    AddOrderingInput(e, alloc, c);
    return;
  }
  if (IsMix(d)) {
    d = PushMixUp(d, c);
    LinkInput(e, 1, d, c);
  }
  const OpTables::RegType type = static_cast<OpTables::RegType>(e->operands[0].regType);
  const int number = e->operands[0].regNum;

  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  HoistWork w{Vector<IRInst*>::Create(scratch), Vector<SwizzleOrMaskInfo>::Create(scratch),
              Vector<Block*>::Create(scratch), Vector<IRInst*>::Create(scratch), Vector<IRInst*>::Create(scratch)};
  w.Push(d, s, e->block);
  ++walkNumber;
  const uint32_t stamp = static_cast<uint32_t>(walkNumber);

  while (w.items->Count() != 0) {
    const uint32_t top = w.items->Count() - 1;
    IRInst* i = (*w.items)[top];
    const SwizzleOrMaskInfo is = (*w.swizzles)[top];
    Block* place = (*w.places)[top];
    w.items->Remove(top);
    w.swizzles->Remove(top);
    w.places->Remove(top);
    if (i == nullptr) continue;

    if (CanBeExport(i, is, c)) {
      if (IsMix(i)) i = PushMixUp(i, c);
    } else if (i->NumUses(this) != 1 && !IsUndefined(i)) {
      InsertExport(i, alloc, type, number, is);
      continue;
    }
    if (IsPhiInst(i) && i->walkStamp == stamp) continue;
    i->walkStamp = stamp;

    // Own part o (channels i writes) and previous-value part p (channels
    // i leaves to its partial-write input, and the constants).
    const SwizzleOrMaskInfo wm = i->operands[0].swizzle;
    SwizzleOrMaskInfo o(0x04040404u);
    SwizzleOrMaskInfo p(0x04040404u);
    bool unwritten = false;
    for (int ch = 0; ch < 4; ++ch) {
      const int x = is[ch];
      if (x >= 0 && x <= 3) {
        if (wm[x] == 1) {
          p.Set(ch, x);
          unwritten = true;
        } else {
          o.Set(ch, x);
        }
      } else if (x == kZero || x == kOne) {
        p.Set(ch, x);
      }
    }
    if (!unwritten) o = is;

    if (IsUndefined(i)) {
      if (!AllAny(p)) InsertExport(i, alloc, type, number, p);
      continue;
    }
    const bool partial = (i->flags & kInstPartialWrite) != 0;
    if (unwritten && partial) {
      // The channels i leaves to its previous value are written where that
      // value is computed, which must run with i; otherwise i's whole value
      // is moved out after i.
      IRInst* prior = i->GetParm(i->numInputs);
      if (prior != nullptr && !IsUndefined(prior) && !RunsWith(place, prior->block)) {
        InsertExport(i, alloc, type, number, is);
        continue;
      }
      w.Push(prior, p, place);
    }
    if (AllAny(o)) {
      // The output takes nothing i writes itself, and the output was i's
      // only reader: i goes, or its partial-write input would still read a
      // previous value that the walk may yet dissolve (a phi).
      w.dead->Append(i);
      continue;
    }
    if (!CanBeExport(i, o, c)) {
      InsertExport(i, alloc, type, number, is);
      continue;
    }
    if (IsPhiInst(i)) {
      bool all = true;
      for (int k = 1; k <= i->numInputs && all; ++k) {
        IRInst* in = i->GetParm(k);
        all = in != nullptr && !IsPhiInst(in) && CanBeExport(in, o, c) && InputRunsWithItsPath(i, k);
      }
      if (all) {
        for (int k = 1; k <= i->numInputs; ++k) w.Push(i->GetParm(k), is, i->block->GetPredecessor(k - 1));
        w.dead->Append(i);
      } else {
        InsertExport(i, alloc, type, number, is);
      }
      continue;
    }
    if (partial) CutPWInput(i, w, c);

    if (IsMove(i) && IsPlainMove(i, false) && (i->flags & kInstOutputSlot) == 0 &&
        !IsSharedRegType(i->operands[0].regType)) {
      IRInst* v = i->GetParm(1);
      const uint32_t vt = v != nullptr ? v->operands[0].regType : i->operands[1].regType;
      if (!IsSharedRegType(vt) && CanBeExport(v, o, c) && RunsWith(place, v->block)) {
        w.Push(v, o, place);
        w.dead->Append(i);
        continue;
      }
    }

    // i writes the output itself.
    i->MarkInstructionAsExport(this, type, number);
    AddOrderingInput(i, alloc, c);
    SwizzleOrMaskInfo mask;
    for (int ch = 0; ch < 4; ++ch) {
      const int x = o[ch];
      mask.Set(ch, x <= 3 ? 0 : x == kZero ? 2 : x == kOne ? 3 : 1);
      if (x == kZero || x == kOne) o.Set(ch, kAnyChannel);
    }
    i->operands[0].swizzle = mask;
    if (Has(mask, 2) && Has(mask, 1)) SplitZeroChannels(this, i, alloc, type, number);
    if (!IdentityCompatible(o) && ParallelOp(i, c)) {
      const int n = OperationInputCount(i);
      for (int k = 1; k <= n; ++k) {
        IRInst::Operand* op = i->GetOperand(k);
        if (op == nullptr) continue;
        const SwizzleOrMaskInfo old = op->swizzle;
        SwizzleOrMaskInfo nu;
        for (int ch = 0; ch < 4; ++ch) nu.Set(ch, o[ch] <= 3 ? old[o[ch]] : kAnyChannel);
        op->swizzle = nu;
      }
    }
    if (IsMove(i) && IsPlainMove(i, true) && IsLiteralLoadNotSmi(i->GetParm(1))) {
      NumberRep ones[4];
      for (NumberRep& one : ones) one.f = 1.0f;
      int code = 0;
      if (c->target->EncodeConstantValue(ones, code, SwizzleOrMaskInfo(kIdentitySwizzle), c)) {
        ChangeConstExportToLiteralExport(i);
      }
    }
  }

  e->Kill(false, c);
  for (uint32_t k = 0; k < w.dead->Count(); ++k) (*w.dead)[k]->Kill(false, c);
  for (uint32_t k = 0; k < w.cutUses->Count(); ++k) --(*w.cutUses)[k]->useCount;
  InternalVector::Release(w.cutUses);
  InternalVector::Release(w.dead);
  InternalVector::Release(w.places);
  InternalVector::Release(w.swizzles);
  InternalVector::Release(w.items);
}
