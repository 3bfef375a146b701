// If to conditional move: ifs whose condition varies from pixel to pixel (it
// depends on an interpolant and on a fetch or derivative) are marked
// divergent, the others keep their branch; an unmarked diamond whose sides
// only move values into the footer's phis becomes straight-line code in front
// of the if, every phi a select on the condition.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/if_to_cmov.h"
#include "backend/opt/peephole/peephole_terms.h"

namespace {

namespace O = OpTables;
using peephole::HasSingleUse;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
constexpr uint32_t kOpKindInterpLoad = 33;

bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }
bool FetchOrDerivative(uint32_t kind) { return kind == kOpKindDerivative || kind == 36 || kind == 37; }
bool SrOrSbi(uint32_t t) { return t == O::kRegSR || t == O::kRegSBI; }
bool Indexed(uint32_t t) { return t < O::kNumRegTypes && vreg_props_table[t].indexing != 0; }

// The instructions of b between its IrEntry and IrExit.
template <typename F>
void ForEachInst(Block* b, F&& f) {
  for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst;) {
    DListLink* next = p->next;
    f(AsInst(p));
    p = next;
  }
}

bool HoldsFetch(Block* b) {
  bool found = false;
  ForEachInst(b, [&](IRInst* x) { found = found || (IsAlive(x) && FetchOrDerivative(x->opInfo->opKind)); });
  return found;
}

bool StraightPlain(const IRInst* v) {
  for (int k = 1; k <= OperationInputCount(v); ++k) {
    if ((v->GetOperand(k)->flags & kModifiers) != 0 || !v->HasStraightSwizzle(k)) return false;
  }
  return true;
}

bool ForcesAChannel(const IRInst* v) {
  for (int c = 0; c < 4; ++c) {
    if (v->operands[0].swizzle[c] == 2 || v->operands[0].swizzle[c] == 3) return true;
  }
  return false;
}

// V is a plain single-reader move inside side s that can run in front of the
// if. The single reader is read off the use count: the use lists are gone by
// the time the conversion runs.
bool MovableMove(const IRInst* v, const Block* s, const CFG* cfg) {
  if (v->block != s || v->opInfo->opKind != kOpKindMove || !StraightPlain(v)) return false;
  if (v->clamp || v->resultShift != 0) return false;
  const uint32_t type = v->operands[0].regType;
  if ((v->DefIsVnRenameable() || SrOrSbi(type)) && ForcesAChannel(v)) return false;
  if (v->numOutputs > 0 && Indexed(type)) return false;
  if ((v->flags & (kInstOutputSlot | kInstPartialWrite)) != 0) return false;
  const IRInst* d = v->GetParm(1);
  const uint32_t readType = d != nullptr ? d->operands[0].regType : v->GetOperand(1)->regType;
  if (SrOrSbi(type) || SrOrSbi(readType)) return false;
  return HasSingleUse(v, cfg);
}

void MoveToEnd(IRInst* x, Block* p) {
  x->RemoveFromBlock();
  p->InsertBefore(*p->exitInst, *x);
  x->block = p;
  x->flags |= kInstAlive;
}

}  // namespace

bool SourceDominatesIf(IRInst* inst, Block* header, Block* thenBlock, Block* elseBlock) {
  return inst->block != header && inst->block != thenBlock && inst->block != elseBlock;
}

void CheckForCoherence(IfHeader* header, stack<IRInst*>* work, uint32_t mark) {
  if (header->IsStatic() || header->condition == nullptr) return;
  bool fetch = false;
  bool interpolant = false;
  work->Push(header->condition);
  while (!work->Empty() && !(fetch && interpolant)) {
    IRInst* x = work->Pop();
    for (int i = 1; i <= x->numInputs && !(fetch && interpolant); ++i) {
      IRInst* d = x->GetParm(i);
      if (d == nullptr) continue;
      const uint32_t kind = d->opInfo->opKind;
      if (FetchOrDerivative(kind)) fetch = true;
      if (kind == kOpKindInterpLoad) interpolant = true;
      if (fetch && interpolant) break;
      if (d->walkStamp != mark) {
        d->walkStamp = mark;
        work->Push(d);
      }
    }
  }
  while (!work->Empty()) work->Pop();
  if (!(fetch && interpolant)) {
    header->flags |= kBlockKeepBranch;
    return;
  }
  const bool sideFetches = header->DiamondShape() && (HoldsFetch(header->thenBlock) ||
                                                      (header->elseBlock != nullptr && HoldsFetch(header->elseBlock)));
  header->flags |= sideFetches ? kBlockKeepBranch : kBlockDivergentCondition;
}

void MarkCoherence(Block* header, stack<IRInst*>* work, unsigned stamp, CFG*) {
  if (header->IsIfHeader()) CheckForCoherence(static_cast<IfHeader*>(header), work, stamp);
}

void ConsiderConvertToCmov(IfHeader* h, CFG* cfg, Compiler* c) {
  if (h->IsStatic() || (h->flags & kBlockKeepBranch) != 0 || !h->DiamondShape()) return;
  IRInst* cond = h->condition;
  if (cond == nullptr || !(IsOp(cond, O::IrCmp2) || IsOp(cond, O::IrCmp1D))) return;
  bool exchange = false;
  if (IsOp(cond, O::IrCmp1D)) {
    // A select on zero expresses equal and not equal only, and only on
    // floats: 0x80000000 is a zero to the select but not to an integer
    // compare.
    const OpTables::RelOp r = GetRelOp(cond);
    if (r != O::RelOpEqual && r != O::RelOpNotEqual) return;
    exchange = r != O::RelOpNotEqual;
  }
  Block* t = h->thenBlock;
  Block* e = h->elseBlock;
  Block* f = h->footer;
  Block* p = h->GetPredecessor(0);
  if (t == nullptr || e == nullptr || f == nullptr || p == nullptr) return;

  int phis = 0;
  int movedThen = 0;
  int movedElse = 0;
  bool ok = true;
  ForEachInst(f, [&](IRInst* x) {
    if (!ok || !IsAlive(x) || !IsPhi(x)) return;
    ++phis;
    // A phi that cannot become a select would be left at the end of a block
    // with one predecessor: keep the if.
    if (x->numInputs != 2 || !x->DefIsVnRenameable()) {
      ok = false;
      return;
    }
    for (int k = 1; k <= 2 && ok; ++k) {
      IRInst* v = x->GetParm(k);
      Block* side = k == 1 ? t : e;
      if (v == nullptr) {
        ok = false;
      } else if (MovableMove(v, side, cfg)) {
        ++(k == 1 ? movedThen : movedElse);
      } else if (!SourceDominatesIf(v, h, t, e)) {
        ok = false;
      }
    }
  });
  if (!ok || phis == 0) return;
  auto count = [](Block* b) {
    int n = 0;
    ForEachInst(b, [&](IRInst*) { ++n; });
    return n;
  };
  if (count(t) != movedThen || count(e) != movedElse) return;

  IRInst* selector = nullptr;
  SwizzleOrMaskInfo selectorSwizzle;
  if (IsOp(cond, O::IrCmp1D)) {
    cfg->RemoveFromRootSet(cond);
    cond->flags &= ~kInstStepOver;
    selector = cond->GetParm(1);
    selectorSwizzle = cond->GetOperand(1)->swizzle;
  } else {
    ConvertCmp2ToSet(cond, c);
    MoveToEnd(cond, p);
    selector = cond;
    selectorSwizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
  }
  ForEachInst(f, [&](IRInst* x) {
    if (IsPhi(x)) {
      for (int k = 1; k <= 2; ++k) {
        IRInst* v = x->GetParm(k);
        if (v != nullptr && !SourceDominatesIf(v, h, t, e)) MoveToEnd(v, p);
      }
      if (exchange) x->ExchangeSourceOperands(1, 2, c);
      ConvertPhiToCnde(x, selector, selectorSwizzle, c);
    }
    MoveToEnd(x, p);
  });
}

void ConvertSmallIf(Block* header, CFG* cfg, Compiler* c) {
  if (header->IsIfHeader()) ConsiderConvertToCmov(static_cast<IfHeader*>(header), cfg, c);
}
