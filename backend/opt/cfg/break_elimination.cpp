// Break elimination in while loops (before SSA form): the flags that the
// breaking ifs of a loop test are or-ed into one temporary, the code after
// each breaking if moves into its continuing side, and one test of the
// combined flag at the end of the body leaves the loop.
//
// A breaking flag is an integer 0 or all ones tested by an IrCmp1D: with
// NE-int the loop breaks when it is set, with EQ-int when it is clear. The
// combined flag t holds "some breaking if breaks": the first if's flag
// (which must be tested with NE-int), or-ed with each later flag, negated
// into a fresh temporary first when that if breaks on a clear flag. The
// flag registers themselves are never written. The single exit breaks when
// t is set.
#include <cstdint>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/hw_limits.h"

namespace {

using O = OpTables::Op;

constexpr uint32_t kFeatureTwoOperandFlagTest = 1u << 28;

bool IsPlainOrEntry(const Block* b) {
  return b != nullptr && (b->IsEntry() || (!b->IsIfHeader() && !b->IsIfFooter() && !b->IsLoopHeader() &&
                                           !b->IsLoopFooter() && !b->IsPostLoopFooter() && !b->IsBreak() &&
                                           !b->IsContinue() && !b->IsExit() && !b->IsCall() &&
                                           !b->IsSubrEntry() && !b->IsSubrExit() && !b->IsInlineFuncEnd() &&
                                           !b->IsJumpTableHeader() && !b->IsJumpTableFooter()));
}

// The first predecessor of b that is a plain block or the entry block.
Block* PlainPredecessor(const Block* b) {
  for (uint32_t i = 0; i < b->NumPredecessors(); ++i)
    if (IsPlainOrEntry(b->GetPredecessor(static_cast<int>(i)))) return b->GetPredecessor(static_cast<int>(i));
  return nullptr;
}

bool HoldsInstructions(const Block* b) { return b->entryInst->next != b->exitInst; }

// A new instruction of op writing all channels of temporary dest (of c's
// register type) at the end of b, reading the given registers.
IRInst* AppendInst(CFG* cfg, O op, VRegInfo* dest, VRegInfo* a, SwizzleOrMaskInfo sa, VRegInfo* b2,
               SwizzleOrMaskInfo sb, Block* b) {
  Compiler* c = cfg->compiler;
  IRInst* inst = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  inst->SetOperandWithVReg(0, dest);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  inst->SetOperandWithVReg(1, a);
  inst->GetOperand(1)->swizzle = sa;
  if (b2 != nullptr) {
    inst->SetOperandWithVReg(2, b2);
    inst->GetOperand(2)->swizzle = sb;
  }
  cfg->BUAndDAppendValidate(inst, b);
  return inst;
}

// The breaking if's of l: an IfHeader whose then block leads to a break
// block and which lies in l itself.
bool IsBreakingIf(LoopHeader* l, Block* b) {
  if (!b->IsIfHeader()) return false;
  auto* h = static_cast<IfHeader*>(b);
  Block* t = h->thenBlock;
  Block* k = t != nullptr ? SuccessorAt(t, 0) : nullptr;
  return k != nullptr && k->IsBreak() && l->IsIfBlockInsideThisLoop(h);
}

// Notices a walk along successors coming back to where it was: a mark is
// noted at doubling distances, and the walk has come round once next is the
// mark, every block of the cycle seen.
struct CycleGuard {
  Block* mark;
  uint32_t reach = 1;
  uint32_t run = 0;
  explicit CycleGuard(Block* start) : mark(start) {}
  bool Returns(Block* next) {
    if (next == mark) return true;
    if (++run == reach) {
      mark = next;
      reach *= 2;
      run = 0;
    }
    return false;
  }
};

// Whether b lies on the path from start along first successors up to end.
// The path can run into a cycle that never reaches end (the body of a nested
// loop that ends in a continue); b is not on it then.
bool OnPath(Block* start, Block* end, Block* b) {
  CycleGuard guard(start);
  for (Block* x = start; x != nullptr && x != end;) {
    if (x == b) return true;
    Block* next = SuccessorAt(x, 0);
    if (guard.Returns(next)) return false;
    x = next;
  }
  return false;
}

}  // namespace

bool LoopHeader::IsIfBlockInsideThisLoop(IfHeader* h) {
  Block* b = h->footer != nullptr ? SuccessorAt(h->footer, 0) : nullptr;
  while (b != nullptr) {
    if (b->IsLoopHeader()) {
      PostLoopFooter* plf = static_cast<LoopHeader*>(b)->postLoopFooter;
      b = plf != nullptr ? SuccessorAt(plf, 0) : nullptr;
    } else if (b->IsIfHeader()) {
      IfFooter* f = static_cast<IfHeader*>(b)->footer;
      b = f != nullptr ? SuccessorAt(f, 0) : nullptr;
    } else if (b->IsLoopFooter()) {
      return static_cast<LoopFooter*>(b)->header == this;
    } else if (b->IsPostLoopFooter()) {
      return static_cast<PostLoopFooter*>(b)->header == this;
    } else {
      b = SuccessorAt(b, 0);
    }
  }
  return false;
}

Block* FindLastBlockInPathOfEnclosingIf(IfHeader* h) {
  IfHeader* e = h->enclosingIf;
  if (e == nullptr || e->footer == nullptr) return nullptr;
  if (OnPath(e->thenBlock, e->footer, h)) return PredecessorAt(e->footer, 0);
  if (OnPath(e->elseBlock, e->footer, h)) return PredecessorAt(e->footer, 1);
  return nullptr;
}

void CFG::EliminateBreaks() {
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    if (!b->IsLoopFooter()) continue;
    Block* header = static_cast<LoopFooter*>(b)->header;
    if (header == nullptr || !header->IsLoopHeader()) continue;
    auto* l = static_cast<LoopHeader*>(header);
    if (l->whileForm && l->breakCount >= 2) l->EliminateBreaks();
  }
}

void LoopHeader::EliminateBreaks() {
  Compiler* c = compiler;
  CFG* g = cfg != nullptr ? cfg : c->currentCfg;
  if ((c->target->featureBits & kFeatureTwoOperandFlagTest) != 0) return;
  if (loopFooter == nullptr || postLoopFooter == nullptr) c->Error(kResultInternal);
  Block* last = PlainPredecessor(loopFooter);
  if (last == nullptr) c->Error(kResultInternal);

  // The breaking ifs, checked before anything changes: each needs a plain
  // predecessor, a join block when it has an enclosing if, a footer reached only from its else side and an IrCmp1D on
  // a flag with EQ-int or NE-int, the first NE-int. Other conditions are
  // left alone: the combined flag could not express them.
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Vector<IfHeader*>* ifs = Vector<IfHeader*>::Create(scratch);
  if (last != this) {
    for (DListNode* n = Next(); n != nullptr; n = n->Next()) {
      auto* b = static_cast<Block*>(n);
      if (IsBreakingIf(this, b)) ifs->Append(static_cast<IfHeader*>(b));
      if (b == last) break;
    }
  }
  if (ifs->Count() == 0) c->Error(kResultInternal);
  for (uint32_t i = 0; i < ifs->Count(); ++i) {
    IfHeader* h = (*ifs)[i];
    if (PlainPredecessor(h) == nullptr) c->Error(kResultInternal);
    if (h->enclosingIf != nullptr) {
      if (FindLastBlockInPathOfEnclosingIf(h) == nullptr) c->Error(kResultInternal);
      // A breaking if inside another if is left alone: its rest of path ends
      // with the enclosing side, so the code after the enclosing if's footer
      // would still run on the way to the single exit once it has broken
      // (and an enclosing if around the loop would take the join outside
      // the loop).
      return;
    }
    IRInst* q = h->condition;
    if (q == nullptr || q->opInfo->opcode != static_cast<uint32_t>(O::IrCmp1D)) return;
    const OpTables::RelOp r = GetRelOp(q);
    if (r != OpTables::RelOpIntNotEqual && (i == 0 || r != OpTables::RelOpIntEqual)) return;
    if (q->GetOperand(1)->reg == nullptr || h->elseBlock == nullptr || h->footer == nullptr ||
        h->footer->NumPredecessors() != 1 || SuccessorAt(h->footer, 0) == nullptr) {
      return;
    }
  }

  VRegInfo* t = nullptr;
  IfHeader* first = nullptr;
  IfHeader* previous = nullptr;
  Block* join = last;
  for (uint32_t i = 0; i < ifs->Count(); ++i) {
    IfHeader* h = (*ifs)[i];
    IRInst* q = h->condition;
    // a.
    if (h->enclosingIf != nullptr) join = FindLastBlockInPathOfEnclosingIf(h);
    // b.
    Block* p = PlainPredecessor(h);
    const IRInst::Operand* flag = q->GetOperand(1);
    VRegInfo* cReg = flag->reg;
    const SwizzleOrMaskInfo cSwz = flag->swizzle;
    if (t == nullptr) {
      // c. t := c | c.
      first = h;
      t = g->vregTable->FindOrCreate(cReg->type, --c->internalTempCounter, 0);
      AppendInst(g, O::IrOrInt, t, cReg, cSwz, cReg, cSwz, p);
    } else {
      // d. The flag joins t, negated first when this if breaks on a clear
      // flag.
      h->innermost = 1;
      if (previous != nullptr) {
        h->enclosingIf = previous;
        previous->innermost = 0;
      }
      VRegInfo* in = cReg;
      SwizzleOrMaskInfo inSwz = cSwz;
      if (GetRelOp(q) == OpTables::RelOpIntEqual) {
        in = g->vregTable->FindOrCreate(cReg->type, --c->internalTempCounter, 0);
        AppendInst(g, O::IrNotInt, in, cReg, cSwz, nullptr, SwizzleOrMaskInfo(0u), p);
        inSwz = SwizzleOrMaskInfo(kIdentitySwizzle);
      }
      AppendInst(g, O::IrOrInt, t, t, SwizzleOrMaskInfo(kIdentitySwizzle), in, inSwz, p);
    }
    previous = h;

    // f. The break goes.
    Block* then = h->thenBlock;
    Block* k = then->GetSuccessor(0);
    if (Block* target = SuccessorAt(k, 0)) Block::RemovePredAndSuccEdge(k, target);
    Block::RemovePredAndSuccEdge(then, k);
    g->DestroyBlock(k);
    --breakCount;

    // g. The rest of the path moves into the else side: the then side joins
    // the footer, and the footer follows join. (Moving it into an emptied
    // then side under the inverted condition would leave the footer's first
    // predecessor on the else side, where a later if's search for its join
    // looks for the then side's end.)
    IfFooter* f = h->footer;
    Block* s = f->GetSuccessor(0);
    Block* elseEnd = f->GetPredecessor(0);
    if (join == nullptr) c->Error(kResultInternal);
    if (join != f) {
      Block::MakePredAndSuccEdge(then, f);
      Block::RemovePredAndSuccEdge(f, s);
      Block::RemovePredAndSuccEdge(elseEnd, f);
      Block::MakePredAndSuccEdge(elseEnd, s);
      Block* after = SuccessorAt(join, 0);
      if (after == nullptr) c->Error(kResultInternal);
      Block::RemovePredAndSuccEdge(join, after);
      Block::MakePredAndSuccEdge(join, f);
      Block::MakePredAndSuccEdge(f, after);
    } else if (HoldsInstructions(then) || HoldsInstructions(h->elseBlock) || elseEnd != h->elseBlock) {
      Block::MakePredAndSuccEdge(then, f);
    } else {
      // Both sides empty: the if goes.
      Block* pred = h->GetPredecessor(0);
      pred->ReplaceSuccessorInPlace(h, s);
      s->ReplacePredecessorInPlace(f, pred);
      if (first == h) first = nullptr;
      Block* e = h->elseBlock;
      g->DestroyBlock(h);
      g->DestroyBlock(then);
      g->DestroyBlock(e);
      g->DestroyBlock(f);
      previous = nullptr;
    }
  }

  // 5. One exit test at the end of the body.
  if (t == nullptr) c->Error(kResultInternal);
  Block* x = first != nullptr ? static_cast<Block*>(first->footer) : last;
  Block* xs = SuccessorAt(x, 0);
  if (!IsPlainOrEntry(PredecessorAt(loopFooter, 0))) {
    Block* pad = new (c->MakeAp(Compiler::kIRArena)) Block(c);
    pad->loopDepth = loopDepth + 1;
    g->InsertBefore(*loopFooter, *pad);
    if (xs != nullptr) Block::RemovePredAndSuccEdge(x, xs);
    Block::MakePredAndSuccEdge(x, pad);
    x = pad;
    xs = nullptr;
  }
  if (xs != nullptr) Block::RemovePredAndSuccEdge(x, xs);
  IRInst* test = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrCmp1D, c);
  SetRelOp(test, OpTables::RelOpIntNotEqual);
  test->SetOperandWithVReg(1, t);
  test->GetOperand(1)->swizzle = ScalarSwizzle[0];
  bool onThen = false;
  IfHeader* enclosing = FindEnclosingIfHeaderAndPath(x, &onThen);
  auto* h2 = new (c->MakeAp(Compiler::kIRArena)) IfHeader(test, enclosing, nullptr, c);
  g->BuildUsesAndDefs(*test);
  Block* t2 = h2->thenBlock;
  Block* t3 = new (c->MakeAp(Compiler::kIRArena)) Block(c);
  auto* b2 = new (c->MakeAp(Compiler::kIRArena)) BreakBlock(this, 1, c);
  Block* e2 = new (c->MakeAp(Compiler::kIRArena)) Block(c);
  IfFooter* f2 = h2->footer;
  h2->elseBlock = e2;
  for (Block* b : {static_cast<Block*>(h2), t2, t3, static_cast<Block*>(b2), e2, static_cast<Block*>(f2)}) {
    b->loopDepth = loopDepth + 1;
    g->InsertBefore(*loopFooter, *b);
  }
  Block::MakePredAndSuccEdge(x, h2);
  Block::MakePredAndSuccEdge(t2, t3);
  Block::MakePredAndSuccEdge(t3, b2);
  Block::MakePredAndSuccEdge(b2, postLoopFooter);
  Block::MakePredAndSuccEdge(h2, e2);
  Block::MakePredAndSuccEdge(e2, f2);
  Block::MakePredAndSuccEdge(f2, loopFooter);
  // The new break joins the breaks that are no breaking if's then side (on
  // an else side, or behind an if that no longer reaches the loop footer):
  // those stay, and the count goes on naming every break of the loop.
  ++breakCount;
  g->InvalidateBlockOrders();
  g->CanonicalizeGraph(this, postLoopFooter);
  // The canonicalisation stops at the first block in list order that leads
  // to the post-loop footer, which is now the new break: the exit test's else
  // side and footer behind it are covered by a second walk.
  if (e2->prev != nullptr) g->CanonicalizeGraph(e2, postLoopFooter);
}
