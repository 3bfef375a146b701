// Merging of equivalent instructions: float adds and multiplies of the same
// two inputs (in either order, with matching modifiers) become one, the
// survivor moved up so that it still comes before every reader. Runs in the
// walk with use lists; every rewiring keeps lists and counts exact.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/merge_equivalent.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/peepholes.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::IsPresub;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
constexpr uint32_t kKeepFlags = kInstStepOver | kInstRoot;
constexpr uint32_t kOpKindEntryInst = 29;

bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

int64_t Uses(const IRInst* i, const CFG* cfg) { return i->useCount - static_cast<int64_t>(cfg->useCountBase); }

bool DefinesInputOf(const IRInst* x, const IRInst* inst) {
  for (int k = 1; k <= inst->numInputs; ++k) {
    if (inst->GetParm(k) == x) return true;
  }
  return false;
}

bool TopLoad(uint32_t kind) { return kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45; }

// Block b lies under d on the immediate-dominator chain (b itself counts).
bool DominatedBy(Block* b, Block* d) {
  for (Block* x = b; x != nullptr; x = x->domParent) {
    if (x == d) return true;
  }
  return false;
}

// Redirects the reads of `from` by one user (one use-list entry) to `to`:
// the partial-write input first, else the first operand reading it.
void Redirect(IRInst* user, IRInst* from, IRInst* to, Compiler* c) {
  if (HasPWInput(user) && PWInput(user) == from) {
    user->SetPWInput(to, true, c);
    return;
  }
  for (int k = 1; k <= user->numInputs; ++k) {
    if (user->GetParm(k) == from) {
      user->SetParm(k, to, true, c);
      return;
    }
  }
}

// A snapshot of x's readers (one entry per reading operand).
Vector<IRInst*>* Readers(IRInst* x, Compiler* c) {
  Vector<IRInst*>* out = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 4);
  if (x->useList == nullptr) return out;
  for (uint32_t i = 0; i < x->useList->Count(); ++i) out->Append((*x->useList)[i]);
  return out;
}

// Every reader of `from` reads `to` instead; phi readers are noted.
void RedirectAll(IRInst* from, IRInst* to, Vector<IRInst*>* phis, Compiler* c) {
  Vector<IRInst*>* readers = Readers(from, c);
  for (uint32_t i = readers->Count(); i > 0; --i) {
    IRInst* u = (*readers)[i - 1];
    if (u == nullptr) continue;
    Redirect(u, from, to, c);
    if (IsPhi(u)) phis->Append(u);
  }
}

// The one definition a phi's inputs name apart from itself, or null.
IRInst* SoleInput(IRInst* phi) {
  IRInst* x = nullptr;
  for (int k = 1; k <= phi->numInputs; ++k) {
    IRInst* d = phi->GetParm(k);
    if (d == nullptr || d == phi) continue;
    if (x != nullptr && d != x) return nullptr;
    x = d;
  }
  return x;
}

bool SameOperand(const IRInst::Operand* a, const IRInst::Operand* b) {
  return a->swizzle == b->swizzle && (a->flags & kModifiers) == (b->flags & kModifiers);
}

// The operands of keep and other pair straight or crosswise.
bool OperandsMatch(IRInst* keep, IRInst* other) {
  const IRInst::Operand* k1 = keep->GetOperand(1);
  const IRInst::Operand* k2 = keep->GetOperand(2);
  const IRInst::Operand* o1 = other->GetOperand(1);
  const IRInst::Operand* o2 = other->GetOperand(2);
  if (k1->parm == o1->parm && k2->parm == o2->parm) {
    if (SameOperand(k1, o1) && SameOperand(k2, o2)) return true;
    if (k1->parm != k2->parm) return false;
  } else if (!(k1->parm == o2->parm && k2->parm == o1->parm)) {
    return false;
  }
  return SameOperand(k1, o2) && SameOperand(k2, o1);
}

// Where MoveUpToLowestParm puts inst: right after `after` in `block`, or at
// the top of `block` (after its phis) when after is null; stays: no move.
struct Place {
  bool stays = true;
  bool failed = false;
  Block* block = nullptr;
  IRInst* after = nullptr;
};

Place LowestParmPlace(IRInst* inst, CFG* cfg) {
  Place place;
  const uint32_t kind = inst->opInfo->opKind;
  if (IsPhi(inst) || kind == 14 || kind == 18 || inst->numInputs == 0 || (inst->flags & kKeepFlags) != 0) {
    return place;
  }
  Block* b = inst->block;
  Block* l = nullptr;
  Block* k = b;
  Block* before = nullptr;
  Block* top = b;
  for (Block* x = b; x != nullptr; x = x->domParent) {
    top = x;
    bool holds = false;
    for (int j = 1; j <= inst->numInputs && !holds; ++j) {
      const IRInst* d = inst->GetParm(j);
      holds = d != nullptr && d->block == x;
    }
    if (holds) {
      l = x;
      k = before != nullptr ? before : x;
      break;
    }
    before = x;
  }
  if (l == nullptr) {
    l = b;
    k = top;
  }
  // An input defined in the loop header that inst itself lies in: inst goes
  // right after that definition, never above it.
  if (!l->IsLoopHeader() || k == l) {
    const bool entry = l == cfg->entryBlock;
    for (DListLink* p = l->exitInst; p != nullptr && p != l->entryInst; p = p->prev) {
      IRInst* x = AsInst(p);
      if (x == inst || x->opInfo->opKind == kOpKindEntryInst) continue;
      if (DefinesInputOf(x, inst) || IsPhi(x) || (entry && TopLoad(x->opInfo->opKind))) {
        place.stays = false;
        place.block = l;
        place.after = x;
        return place;
      }
    }
    return place;
  }
  auto* loop = static_cast<LoopHeader*>(l);
  Block* target = k;
  PostLoopFooter* post = loop->postLoopFooter;
  Block* afterFooter = nullptr;
  if (loop->loopFooter != nullptr && loop->loopFooter->next != nullptr && loop->loopFooter->next->next != nullptr) {
    afterFooter = static_cast<Block*>(static_cast<DListNode*>(loop->loopFooter->next));
  }
  if (post != nullptr && (k == afterFooter || k == post)) target = post->NumSuccessors() > 0 ? post->GetSuccessor(0) : nullptr;
  if (target == nullptr) {
    place.failed = true;
    return place;
  }
  place.stays = false;
  place.block = target;
  place.after = nullptr;
  return place;
}

// The instruction at `place` would come before other on every path.
bool PlaceDominates(const Place& place, IRInst* keep, IRInst* other, CFG* cfg) {
  if (place.stays) return InstIsDominant(keep, other, cfg);
  if (place.block == other->block) {
    if (place.after == nullptr) return true;
    for (DListLink* p = other->prev; p != nullptr; p = p->prev) {
      if (p == place.after) return true;
      if (p == other->block->entryInst) return false;
    }
    return false;
  }
  if (other->block == cfg->entryBlock) return false;
  cfg->GetDfOrder();
  for (Block* x = other->block->domParent; x != nullptr; x = x->domParent) {
    if (x == place.block) return true;
  }
  return false;
}

}  // namespace

bool InstIsDominant(IRInst* a, IRInst* b, CFG* cfg) {
  if (a->block == b->block) {
    for (DListLink* p = b->prev; p != nullptr; p = p->prev) {
      IRInst* x = AsInst(p);
      if (x == a) return true;
      if (x->opInfo->opKind == kOpKindEntryInst) return false;
    }
    return false;
  }
  if (b->block == cfg->entryBlock) return false;
  cfg->GetDfOrder();
  for (Block* x = b->block->domParent; x != nullptr; x = x->domParent) {
    if (x == a->block) return true;
    if (x == cfg->entryBlock) return false;
  }
  return false;
}

bool eq(IRInst* a, IRInst* b) { return a == b || (IsPresub(a) && IsPresub(b) && eq_psb(a, b)); }

bool DifferentPresubs(IRInst* a, IRInst* b) {
  if (!IsPresub(a) || !IsPresub(b)) return false;
  if (a->opInfo->opcode != b->opInfo->opcode) return true;
  const int n = a->opInfo->OperationInputs(a);
  if (n != b->opInfo->OperationInputs(b)) return true;
  for (int k = 1; k <= n; ++k) {
    if (a->GetParm(k) != b->GetParm(k)) return true;
  }
  return false;
}

void CFG::MoveUpToLowestParm(IRInst* inst) {
  const Place place = LowestParmPlace(inst, this);
  if (place.failed) compiler->FailWithoutRetry(kResultInternal);
  if (place.stays) return;
  inst->RemoveFromBlock();
  inst->flags |= kInstAlive;
  if (place.after != nullptr) {
    place.block->InsertAfter(*place.after, *inst);
  } else {
    place.block->InsertAfterPhis(*inst);
  }
  inst->block = place.block;
}

bool MergeEquivalentInst(IRInst* keep, IRInst* other, CFG* cfg) {
  if (!(keep->operands[0].swizzle == other->operands[0].swizzle) || keep->clamp != other->clamp ||
      keep->resultShift != other->resultShift || keep->numInputs != other->numInputs) {
    return false;
  }
  for (int k = OperationInputCount(keep) + 1; k <= keep->numInputs; ++k) {
    if (keep->GetParm(k) != other->GetParm(k)) return false;
  }
  if (!OperandsMatch(keep, other)) return false;
  for (int k = 1; k <= 2; ++k) {
    const IRInst* d = keep->GetParm(k);
    if (d == nullptr || d->block == nullptr || !d->block->IsLoopHeader()) continue;
    Block* f = static_cast<const LoopHeader*>(d->block)->postLoopFooter;
    if (DominatedBy(keep->block, f) != DominatedBy(other->block, f)) return false;
  }
  // A kept or fixed-register write must not go, and keep must still come
  // before every reader of other once it has been moved up.
  if ((other->flags & (kKeepFlags | kInstFinalRegister)) != 0) return false;
  const Place place = LowestParmPlace(keep, cfg);
  if (place.failed) cfg->compiler->FailWithoutRetry(kResultInternal);
  if (!PlaceDominates(place, keep, other, cfg)) return false;

  Compiler* c = cfg->compiler;
  Vector<IRInst*>* phis = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 2);
  RedirectAll(other, keep, phis, c);
  const bool invariant = (other->flags & kInstInvariant) != 0;
  other->Kill(false, c);
  if (invariant) keep->flags |= kInstInvariant;
  while (phis->Count() > 0) {
    IRInst* phi = (*phis)[phis->Count() - 1];
    phis->RemoveOneByValue(phi);
    IRInst* x = SoleInput(phi);
    if (x == nullptr) break;
    RedirectAll(phi, x, phis, c);
  }
  cfg->MoveUpToLowestParm(keep);
  return true;
}

bool MergeEquivalentAddsAndProducts(IRInst* inst, CFG* cfg) {
  if (!IsOp(inst, O::IrAddFloat) && !IsOp(inst, O::IrMulFloat)) return false;
  IRInst* a = inst->GetParm(1);
  IRInst* b = inst->GetParm(2);
  if (a == nullptr || b == nullptr || a->useList == nullptr) return false;
  auto shared = [&](const IRInst* x) {
    const int64_t n = Uses(x, cfg);
    return n >= 2 || (n == 1 && (x->flags & kInstInvariant) != 0);
  };
  if (!shared(a) || !shared(b)) return false;
  Compiler* c = cfg->compiler;
  Vector<IRInst*>* found = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 2);
  for (uint32_t i = a->useList->Count(); i > 0; --i) {
    IRInst* u = (*a->useList)[i - 1];
    if (u == nullptr || u == inst || u->opInfo->opcode != inst->opInfo->opcode || u->numInputs < 2) continue;
    const IRInst* u1 = u->GetParm(1);
    const IRInst* u2 = u->GetParm(2);
    if ((u1 == a && u2 == b) || (u1 == b && u2 == a)) found->Append(u);
  }
  if (found->Count() == 0) return false;
  cfg->GetDfOrder();
  bool merged = false;
  for (uint32_t i = found->Count(); i > 0; --i) {
    IRInst* u = (*found)[i - 1];
    if (IsAlive(u) && IsAlive(inst) && MergeEquivalentInst(inst, u, cfg)) merged = true;
  }
  return merged;
}
