// While-to-for conversion: a loop driven by one counter with a literal start,
// a literal step and a literal bound, whose exit test stands at the top of its
// body, becomes a counted loop whose new loop constant holds the trip count;
// the exit test and its break go, and the loop then leaves through its own
// exit path. Counted loops can be unrolled afterwards.
//
// A loop whose bound or start is known only when the shader runs is never
// converted: nothing turns a run-time trip record into a count, and the
// converted loop would have lost its exit test.
#include <cstdint>
#include <string_view>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/cfg/induction_variable.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/hw_limits.h"

namespace {

using O = OpTables::Op;

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
bool Is(const IRInst* i, O op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsMove(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMove; }
bool IsMarker(const IRInst* i) { return i->opInfo->opKind == kOpKindEntry || i->opInfo->opKind == kOpKindExit; }
int WrittenChannels(const IRInst* i) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += i->numOutputs >= 1 && i->operands[0].swizzle[c] != 1;
  return n;
}
int FirstWrittenChannel(const IRInst* i) {
  for (int c = 0; c < 4; ++c)
    if (i->operands[0].swizzle[c] != 1) return c;
  return 0;
}
bool IsPlain(const Block* b) { return b != nullptr && std::string_view(b->TypeName()) == "SIMPLE"; }

// The scratch-access mark of a loop that encloses a scratch load or store.
constexpr uint32_t kLoopScratchAccess = 1u << 21;

// The loop-control instruction of l with its control value; null when l has
// none (or its loop constant is no integer literal).
IRInst* LoopControl(LoopHeader* l, int& controlValue) {
  for (DListLink* p = l->entryInst->next; p != nullptr && p != l->exitInst; p = p->next) {
    IRInst* i = AsInst(p);
    if (!Alive(i)) continue;
    if (Is(i, O::IrWhileStart)) {
      controlValue = -1;
      return i;
    }
    if (Is(i, O::IrLoopStart)) {
      IRInst* k = i->GetParm(1);
      if (k == nullptr || !IsLiteralLoad(k) || (DefinedChannels(k) & 1u) == 0 ||
          GetKonst(k, 0).kind != kKonstInt)
        return nullptr;
      const uint32_t n = GetKonst(k, 0).value;
      if (n == 255 || n == 65535) {
        controlValue = static_cast<int>(n);
        return i;
      }
    }
  }
  return nullptr;
}

// The originals of p's doubled instructions and their copies, pair by pair.
struct Doubled {
  Vector<IRInst*>* originals;
  Vector<IRInst*>* copies;

  IRInst* CopyOf(const IRInst* def) const {
    if (def == nullptr) return nullptr;
    for (uint32_t i = 0; i < originals->Count(); ++i)
      if ((*originals)[i] == def) return (*copies)[i];
    return nullptr;
  }
};

// Input k of x reads copy instead of its original.
void Redirect(IRInst* x, int k, IRInst* copy, Compiler* c) {
  IRInst* d = x->GetParm(k);
  if (d != nullptr) --d->useCount;
  if ((x->flags & kInstPartialWrite) != 0 && k == x->numInputs) {
    x->SetPWInput(copy, false, c);
  } else {
    x->SetParm(k, copy, false, c);
  }
  CountOneMoreUse(copy, c->currentCfg);
}

// Redirects every input of x that reads an original to its copy.
void RedirectInputs(IRInst* x, const Doubled& m, Compiler* c) {
  for (int k = 1; k <= x->numInputs; ++k) {
    if (IRInst* copy = m.CopyOf(x->GetParm(k))) Redirect(x, k, copy, c);
  }
}

// Operand j of the phi goes; the operands above it move down one and the
// input count drops.
void RemovePhiOperand(IRInst* phi, int j) {
  for (int k = j; k < phi->numInputs; ++k) phi->CopyOperand(k, phi, k + 1);
  phi->ClearOperand(phi->numInputs);
  --phi->numInputs;
}

}  // namespace

void RemoveSinglePSBlock(Block* b) {
  Block* a = PredecessorAt(b, 0);
  Block* s = SuccessorAt(b, 0);
  if (a == nullptr || s == nullptr) return;
  while (a->NumSuccessors() != 0) a->RemoveSuccessor(static_cast<int>(a->NumSuccessors()) - 1);
  while (s->NumPredecessors() != 0) s->RemovePredecessor(static_cast<int>(s->NumPredecessors()) - 1);
  Block::MakePredAndSuccEdge(a, s);
}

bool IDV::ConvertToFor(bool breakOnElse) {
  LoopHeader* l = loop;
  IfHeader* h = exitTest;
  Compiler* c = cfg->compiler;
  if (l == nullptr || h == nullptr || loopControl == nullptr || breakBlock == nullptr) return false;
  Block* p = PredecessorAt(h, 0);
  Block* cont = breakOnElse ? h->thenBlock : h->elseBlock;
  Block* o = SuccessorAt(l, 1);
  if (p == nullptr || cont == nullptr || o == nullptr || SuccessorAt(l, 0) != p || h->footer == nullptr) return false;

  // 1. The trip count; only literal bounds and starts are converted.
  if (!boundKnown || !startKnown) return false;
  const int n = ComputeIters(breakOnElse);
  if (n < 0 || n > kIdvMaxTrips) return false;
  // A LOOP or REP loop also ends by its own count: a trip count that reaches
  // it would let the converted loop run longer than the original.
  if (controlValue > 0 && n >= controlValue) return false;
  IRInst* oldConstant = loopControl->GetParm(1);
  const bool loopKind = l->whileForm == 0 && l->repeat == 0;
  // A LOOP loop keeps its kind; an index-addressed body needs the old
  // constant's start and step.
  if (loopKind && l->usesLoopIndex != 0 &&
      (oldConstant == nullptr || (DefinedChannels(oldConstant) & 0x6u) != 0x6u))
    return false;

  // 2. The unroll test, unless the option admits every counted loop.
  if (!c->OptFlagIsOn(170) && (l->flags & kLoopScratchAccess) == 0) {
    bool full = true;
    if (cfg->UnrollFactor(l, -1, n, full) < 0 || !full) return false;
  }

  // 3. The loop constant's register.
  const int r = c->target->NextPhysKonstRegNum(OpTables::kRegKI, kKonstInt, -1, true, nullptr, c);
  if (r < 0) return false;

  // 4 and 5. The new loop constant.
  --l->breakCount;
  if (oldConstant != nullptr) --oldConstant->useCount;
  IRInst* k = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadConst, c);
  k->numOutputs = 1;
  k->operands[0].regType = OpTables::kRegKI;
  k->operands[0].regNum = r;
  k->operands[0].swizzle = ScalarMask[0];
  SetKonst(k, 0, Konst{kKonstInt, static_cast<uint32_t>(n)});
  uint32_t defined = 1;
  if (loopKind && oldConstant != nullptr) {
    for (int ch = 1; ch <= 2; ++ch) {
      if ((DefinedChannels(oldConstant) & (1u << ch)) == 0) continue;
      SetKonst(k, ch, GetKonst(oldConstant, ch));
      k->operands[0].swizzle.Set(ch, 0);
      defined |= 1u << ch;
    }
  }
  SetDefinedChannels(k, defined);
  cfg->entryBlock->InsertLoad(*k);

  // 6 and 7. A while loop becomes a REP loop reading the constant.
  if (l->whileForm != 0) {
    l->whileForm = 0;
    l->repeat = 1;
    NumberRep init, inc;
    init.u = startValue;
    inc.u = step;
    l->SetLoopCounter(init, inc);
    loopControl->opInfo = c->Lookup(OpTables::IrLoopStart);
  }
  loopControl->SetParm(1, k, false, c);
  loopControl->GetOperand(1)->regType = OpTables::kRegKI;
  loopControl->GetOperand(1)->regNum = r;
  loopControl->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  CountOneMoreUse(k, cfg);

  // 8. The ifs of the continuing side now stand where h stood.
  for (Block* b = cont; b != nullptr && b != h->footer;) {
    if (b->IsIfHeader()) {
      auto* inner = static_cast<IfHeader*>(b);
      inner->enclosingIf = h->enclosingIf;
      if (h->simplifyMark != 0) inner->simplifyMark = h->simplifyMark;
      b = inner->footer;
    } else if (b->IsLoopHeader()) {
      b = static_cast<LoopHeader*>(b)->postLoopFooter;
    }
    if (b == nullptr || b == h->footer) break;
    b = SuccessorAt(b, 0);
  }

  // 9. p leads straight into the continuing side.
  while (p->NumSuccessors() != 0) p->RemoveSuccessor(static_cast<int>(p->NumSuccessors()) - 1);
  while (cont->NumPredecessors() != 0) cont->RemovePredecessor(static_cast<int>(cont->NumPredecessors()) - 1);
  Block::MakePredAndSuccEdge(p, cont);
  cont->domParent = p;
  if (breakOnElse && SuccessorAt(cont, 0) != nullptr) SuccessorAt(cont, 0)->domParent = cont;

  // 10. p's instructions are doubled: each copy stands in front of its
  // original and reads the copies of what it reads from p.
  const bool ssa = (cfg->flags & kCfgInSsaForm) != 0;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Doubled m{Vector<IRInst*>::Create(scratch), Vector<IRInst*>::Create(scratch)};
  for (DListLink* q = p->entryInst->next; q != p->exitInst;) {
    IRInst* x = AsInst(q);
    q = q->next;
    if (IsMarker(x)) continue;
    IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O>(x->opInfo->opcode), c);
    copy->Copy(x, c);
    copy->useCount = cfg->useCountBase;
    p->InsertBefore(*x, *copy);
    copy->block = p;
    const uint32_t t = copy->operands[0].regType;
    if (ssa && copy->numOutputs >= 1 && t < static_cast<uint32_t>(OpTables::kNumRegTypes) && (vreg_props_table[t].flags & kRegPropGpr) != 0 &&
        (copy->flags & (0x2u | 0x40u | (1u << 29))) == 0 && copy->opInfo->opKind != kOpKindUndefined) {
      copy->operands[0].regNum = static_cast<int32_t>(copy->id);
    }
    // The copy's inputs count as uses of what they read.
    for (int j = 1; j <= copy->numInputs; ++j)
      if (IRInst* d = copy->GetParm(j)) CountOneMoreUse(d, cfg);
    RedirectInputs(copy, m, c);
    m.originals->Append(x);
    m.copies->Append(copy);
  }

  // 11. The body and the back edge read the copies.
  for (Block* b = cont; b != nullptr && b != l->loopFooter; b = static_cast<Block*>(b->Next())) {
    for (DListLink* q = b->entryInst->next; q != b->exitInst; q = q->next)
      if (Alive(AsInst(q))) RedirectInputs(AsInst(q), m, c);
  }
  for (DListLink* q = l->entryInst->next; q != l->exitInst; q = q->next) {
    IRInst* ph = AsInst(q);
    if (!Is(ph, O::IrPhi) || !Alive(ph)) continue;
    if (IRInst* copy = m.CopyOf(ph->GetParm(2))) Redirect(ph, 2, copy, c);
  }

  // 12. The break target loses the break edge; its phis take the value that
  // arrived over it on the edge from o.
  Block* t = SuccessorAt(breakBlock, 0);
  int kb = -1, ko = -1;
  for (uint32_t i = 0; t != nullptr && i < t->NumPredecessors(); ++i) {
    if (t->GetPredecessor(i) == breakBlock && kb < 0) kb = static_cast<int>(i);
    if (t->GetPredecessor(i) == o && ko < 0) ko = static_cast<int>(i);
  }
  if (kb >= 0) {
    for (DListLink* q = t->entryInst->next; q != t->exitInst; q = q->next) {
      IRInst* ph = AsInst(q);
      if (!Is(ph, O::IrPhi) || !Alive(ph) || ph->numInputs < kb + 1) continue;
      if (ko >= 0 && ko + 1 <= ph->numInputs) {
        if (IRInst* old = ph->GetParm(ko + 1)) --old->useCount;
        ph->CopyOperand(ko + 1, ph, kb + 1);
      } else if (IRInst* old = ph->GetParm(kb + 1)) {
        --old->useCount;
      }
      RemovePhiOperand(ph, kb + 1);
      const int fromO = ko < 0 ? -1 : (ko < kb ? ko + 1 : ko);
      for (int j = 1; j <= ph->numInputs; ++j) {
        if (j == fromO) continue;
        if (IRInst* copy = m.CopyOf(ph->GetParm(j))) Redirect(ph, j, copy, c);
      }
      bool same = ph->numInputs >= 1;
      for (int j = 2; j <= ph->numInputs && same; ++j) same = ph->GetParm(j) == ph->GetParm(1);
      const uint32_t rt = ph->operands[0].regType;
      if (same && rt != OpTables::kRegMEM && rt != OpTables::kRegLDS) {
        // The phi becomes a move of its one value in place; its destination,
        // use count, flag bit 13 and root mark stay. Its other flags are a
        // move's: the phi's marks of an instruction that issues nothing and
        // is never spilled would have the move emit nothing.
        for (int j = 2; j <= ph->numInputs; ++j) {
          if (IRInst* d = ph->GetParm(j)) --d->useCount;
          ph->ClearOperand(j);
        }
        const uint32_t kept = ph->flags & (kInstInvariant | kInstRoot);
        ph->opInfo = c->Lookup(OpTables::IrMovFloat);
        ph->numInputs = 1;
        ph->flags = kInstAlive | kept;
      }
    }
    t->RemovePredecessor(kb);
    breakBlock->RemoveSuccessorByValue(t);
  }

  // 13. The originals compute the exit path's values once, in o.
  for (uint32_t i = 0; i < m.originals->Count(); ++i) {
    IRInst* x = (*m.originals)[i];
    x->DListNode::Remove();
    o->InsertBefore(*o->exitInst, *x);
    x->block = o;
  }

  // 14. The exit test's footer, exit side and break block go.
  IfFooter* f = h->footer;
  RemoveSinglePSBlock(f);
  if (Block* s = SuccessorAt(f, 0)) s->domParent = PredecessorAt(f, 0);
  Block* exitSide = PredecessorAt(breakBlock, 0);
  cfg->DestroyBlock(f);
  if (exitSide != nullptr && exitSide != h) cfg->DestroyBlock(exitSide);
  // The loop no longer names the break as its exit test.
  if (l->exitTestBreak == breakBlock) l->exitTestBreak = nullptr;
  cfg->DestroyBlock(breakBlock);

  // 15. A counter nobody else reads goes with its increment.
  if (!extraUseMark) {
    if (phi != nullptr && Alive(phi)) KillInstReleasingInputs(cfg, phi);
    if (increment != nullptr && Alive(increment)) KillInstReleasingInputs(cfg, increment);
  }

  // 16. The exit test itself.
  if (h->condition != nullptr) {
    // The condition also leaves the root set.
    if (Alive(h->condition)) KillInstReleasingInputs(cfg, h->condition);
    h->condition = nullptr;
  }
  // Every if that still names h as its enclosing if (one inside a loop of the
  // continuing side, which step 8 steps over) now stands where h stood.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (b != h && b->IsIfHeader() && static_cast<IfHeader*>(b)->enclosingIf == h) {
      static_cast<IfHeader*>(b)->enclosingIf = h->enclosingIf;
    }
  }
  cfg->DestroyBlock(h);
  return true;
}

bool CFG::WhileToFor() {
  IDV idv{};
  idv.cfg = this;
  bool changed = false;
  bool dummy = false;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* lb = static_cast<Block*>(n);
    if (!lb->IsLoopHeader()) continue;
    auto* l = static_cast<LoopHeader*>(lb);
    if (l->NumPredecessors() != 2 || l->continueCount > 0 || l->breakCount != 1) continue;
    int controlValue = -1;
    IRInst* control = LoopControl(l, controlValue);
    if (control == nullptr) continue;
    for (DListLink* q = l->entryInst->next; q != nullptr && q != l->exitInst;) {
      IRInst* p = AsInst(q);
      q = q->next;
      if (!Is(p, O::IrPhi) || !Alive(p) || WrittenChannels(p) != 1) continue;
      // Each candidate starts from a clean record.
      idv = IDV{};
      idv.cfg = this;
      idv.loop = l;
      idv.loopControl = control;
      idv.controlValue = controlValue;
      idv.phi = p;
      idv.counterChannel = FirstWrittenChannel(p);
      if (p->NumUses(this) != 2) idv.extraUseMark = true;
      IRInst* s0 = p->GetParm(1);
      if (IsMove(s0)) {
        OptimizeMov(s0, this, dummy);
        BypassMov(p, 1, s0, this, dummy);
      }
      IRInst* inc = p->GetParm(2);
      if (IsMove(inc)) {
        OptimizeMov(inc, this, dummy);
        if (BypassMov(p, 2, inc, this, dummy)) inc = p->GetParm(2);
      }
      if (!idv.CheckInit(s0, inc) || !idv.CheckAdd(inc)) continue;
      idv.increment = inc;
      Block* b = SuccessorAt(l, 0);
      if (b == nullptr || b->IsIfHeader() || !IsPlain(b)) continue;
      for (DListLink* r = b->entryInst->next; r != b->exitInst; r = r->next) {
        IRInst* x = AsInst(r);
        if (!Is(x, O::IrSetGEFloat) && !Is(x, O::IrSetNEFloat)) continue;
        for (int j = 1; j <= x->numInputs; ++j) x->AnyChipPreRewriteInstWithoutUseVector(this);
      }
      Block* hb = SuccessorAt(b, 0);
      if (hb == nullptr || !hb->IsIfHeader()) continue;
      auto* h = static_cast<IfHeader*>(hb);
      if (h->condition == nullptr) continue;
      IRInst* d = h->condition->GetParm(1);
      if (d == nullptr) continue;
      const int inputs = OperationInputCount(d);
      for (int j = 1; j <= inputs; ++j) {
        IRInst* m = d->GetParm(j);
        if (!IsMove(m)) continue;
        OptimizeMov(m, this, dummy);
        BypassMov(d, j, m, this, dummy);
      }
      // The rewrites above may have given the counter or its increment a
      // reader of its own: a set that read "counter - bound" now reads the
      // counter while the subtraction stays for another reader (an if in
      // the body testing the same difference). The counter then has more
      // readers than the increment and the exit test, and must outlive the
      // conversion.
      if (p->NumUses(this) != 2 || inc->NumUses(this) >= 2) idv.extraUseMark = true;
      bool breakOnElse = false;
      if (!idv.CheckCmp(h->condition, h, breakOnElse)) continue;
      if (idv.ConvertToFor(breakOnElse)) {
        changed = true;
        // The loop has lost its exit test: no other candidate has the shape.
        break;
      }
    }
  }
  if (changed) {
    InvalidateBlockOrders();
    Dominator::Run(this);
    EliminateDeadCode(false);
    if (entryBlock != nullptr && exitBlock != nullptr) CanonicalizeGraph(entryBlock, exitBlock);
  }
  return changed;
}
