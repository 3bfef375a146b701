// Lowering of return, break and continue. A jump out of structured flow
// becomes a flag temporary: cleared at a block that dominates the jump, set
// where the jump was, and tested (equal to zero) around every block the jump
// would have skipped; a loop that the flag must leave gets an exit test at the
// top of its body. Flags hold 0.0 or 1.0 in every channel.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/target/hw_limits.h"

namespace {

// The target feature that asks for the two-operand flag test.
constexpr uint32_t kFeatureTwoOperandFlagTest = 1u << 28;
constexpr uint32_t kSwizzleXXXX = 0u;

Arena* IrArena(Compiler* c) { return c->MakeAp(Compiler::kIRArena); }
CFG* GraphOf(Compiler* c) { return c->currentCfg; }

VRegInfo* Temp(CFG* cfg, int number) { return cfg->vregTable->FindOrCreate(OpTables::kRegR, number, 0); }

// An instruction writing all four channels of temporary number dest.
IRInst* OnTemp(CFG* cfg, OpTables::Op op, int dest) {
  Compiler* c = cfg->compiler;
  IRInst* inst = new (IrArena(c)) IRInst(op, c);
  inst->SetOperandWithVReg(0, Temp(cfg, dest));
  inst->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  return inst;
}

void ReadReg(IRInst* inst, int i, VRegInfo* r, uint32_t swizzle) {
  inst->SetOperandWithVReg(i, r);
  inst->GetOperand(i)->swizzle = SwizzleOrMaskInfo(swizzle);
}

// The constant move: four float channels of value into a fresh temporary,
// appended to the entry block.
IRInst* ConstantBoolean(Compiler* c, float value) {
  CFG* cfg = GraphOf(c);
  IRInst* mov = OnTemp(cfg, OpTables::IrMovFloat, --c->internalTempCounter);
  mov->SetConstArg(cfg, 1, value, value, value, value);
  cfg->BUAndDAppendValidate(mov, cfg->entryBlock);
  return mov;
}

// The move that sets a flag from the true constant.
IRInst* SetFlag(CFG* cfg, int flag, IRInst* trueConstant) {
  IRInst* mov = OnTemp(cfg, OpTables::IrMovFloat, flag);
  ReadReg(mov, 1, trueConstant->operands[0].reg, kIdentitySwizzle);
  return mov;
}

// The test "flag equal to zero", reading channel x of the flag. The
// relation follows the condition of the if whose footer the guard follows:
// integer equality unless that condition compares floats.
IRInst* FlagTest(CFG* cfg, int flag, IRInst* closedCondition) {
  Compiler* c = cfg->compiler;
  IRInst* test;
  if ((c->target->featureBits & kFeatureTwoOperandFlagTest) != 0) {
    test = new (IrArena(c)) IRInst(OpTables::IrCmp2, c);
    SetRelOp(test, OpTables::RelOpEqual);
    test->SetConstArg(cfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    test = new (IrArena(c)) IRInst(OpTables::IrCmp1D, c);
    OpTables::RelOp closed = closedCondition != nullptr ? GetRelOp(closedCondition) : OpTables::RelOpIntEqual;
    bool integer = closed == OpTables::RelOpIntEqual || closed == OpTables::RelOpIntNotEqual;
    SetRelOp(test, integer ? OpTables::RelOpIntEqual : OpTables::RelOpEqual);
  }
  ReadReg(test, 1, Temp(cfg, flag), kSwizzleXXXX);
  return test;
}

Block* NewPlain(Compiler* c, int depth) {
  Block* b = new (IrArena(c)) Block(c);
  b->loopDepth = depth;
  return b;
}

// The block a flag is cleared in. A subroutine's entry block is replaced by a
// pad after it: inlining destroys the entry block, and the clearing move must
// survive it.
Block* ClearingBlock(CFG* cfg, Block* d) {
  if (d != nullptr && d->IsSubrEntry()) return cfg->CheckOrInsertLandingPadBlock(d);
  return d;
}

bool IsJump(const Block* b) { return b->IsBreak() || b->IsContinue(); }

// What every lowering pass starts from: the constants its flags are cleared
// and set from, and the stamp of the blocks that can run at all.
struct Lowering {
  IRInst* falseConstant;
  IRInst* trueConstant;
  int32_t reached;
};

Lowering StartLowering(CFG* cfg) {
  IRInst* f = CreateFalseBoolean(cfg->compiler);
  IRInst* t = CreateTrueBoolean(cfg->compiler);
  return Lowering{f, t, static_cast<int32_t>(MarkReachedBlocks(cfg))};
}

// The worklists are emptied from the back.
template <class T>
T PopLast(Vector<T>* list) {
  T x = (*list)[list->Count() - 1];
  list->Remove(list->Count() - 1);
  return x;
}

int SlotOf(Vector<Block*>* list, const Block* x) {
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if ((*list)[i] == x) return static_cast<int>(i);
  }
  return -1;
}

// The break that ends the side of h that k does not lie on, when it leaves
// k's loop; null otherwise.
BreakBlock* OtherSidesBreak(IfHeader* h, BreakBlock* k) {
  bool thenSide = false;
  if (FindEnclosingIfHeaderAndPath(k, &thenSide) != h) return nullptr;
  Block* other = thenSide ? h->elseBlock : h->thenBlock;
  if (other == nullptr) return nullptr;
  bool jumps = false;
  Block* end = FindPathEnd(other, jumps);
  if (end == nullptr || end == k || !end->IsBreak()) return nullptr;
  BreakBlock* b = static_cast<BreakBlock*>(end);
  return b->loop == k->loop ? b : nullptr;
}

}  // namespace

int32_t ReturnFunctionId(const IRInst* ret) { return static_cast<int32_t>(ret->kindData[0]); }
void SetReturnFunctionId(IRInst* ret, int32_t functionId) { ret->kindData[0] = static_cast<uint32_t>(functionId); }

IRInst* CreateFalseBoolean(Compiler* compiler) { return ConstantBoolean(compiler, 0.0f); }
IRInst* CreateTrueBoolean(Compiler* compiler) { return ConstantBoolean(compiler, 1.0f); }

int InitCondition(IRInst* falseConstant, Block* b, CFG* cfg) {
  if (b == nullptr) cfg->compiler->Error(kResultInternal);
  int t = --cfg->compiler->internalTempCounter;
  IRInst* mov = OnTemp(cfg, OpTables::IrMovFloat, t);
  ReadReg(mov, 1, falseConstant->operands[0].reg, kIdentitySwizzle);
  cfg->BUAndDAppendValidate(mov, b);
  return t;
}

IRInst* InitVarFromCmp(IRInst* source, Block* b, int reg, CFG* cfg) {
  IRInst* mov = OnTemp(cfg, OpTables::IrMovFloat, reg);
  ReadReg(mov, 1, source->operands[0].reg, kIdentitySwizzle);
  cfg->BUAndDAppendValidate(mov, b);
  return mov;
}

void MaybeAddBreak(int flag, IRInst* closedCondition, Block* b, Compiler* compiler, bool continueMode) {
  if (continueMode || b == nullptr) return;
  LoopHeader* l = nullptr;
  if (b->IsLoopFooter()) l = static_cast<LoopFooter*>(b)->header;
  if (b->IsPostLoopFooter()) l = static_cast<PostLoopFooter*>(b)->header;
  if (l == nullptr) return;
  CFG* cfg = GraphOf(compiler);
  if (l->exitTestBreak == nullptr) {
    l->exitFlagTemp = --compiler->internalTempCounter;
    IRInst* test = FlagTest(cfg, flag, closedCondition);
    Block* s = SuccessorAt(l, 0);
    if (s == nullptr || l->postLoopFooter == nullptr) compiler->Error(kResultInternal);
    // The test lies in the body: its blocks take the depth of the body.
    int depth = s->loopDepth;
    Block* n = NewPlain(compiler, depth);
    cfg->InsertAfter(*l, *n);
    Block* thenB = NewPlain(compiler, depth);
    Block* elseB = NewPlain(compiler, depth);
    BreakBlock* brk = new (IrArena(compiler)) BreakBlock(l, 1, compiler);
    brk->loopDepth = depth;
    IfHeader* h = new (IrArena(compiler)) IfHeader(test, FindEnclosingIfHeader(l), thenB, compiler);
    IfFooter* f = h->footer;
    h->elseBlock = elseB;
    h->SetLoopDepthForRegion(depth);
    cfg->InsertAfter(*n, *h);
    cfg->InsertAfter(*h, *thenB);
    cfg->InsertAfter(*thenB, *elseB);
    cfg->InsertAfter(*elseB, *brk);
    cfg->InsertAfter(*brk, *f);
    l->exitTestBreak = brk;
    ++l->breakCount;
    // l -> n -> h; h -> then -> f; h -> else -> break -> post-loop footer;
    // f -> s, in the places l and s had for each other.
    l->ReplaceSuccessorInPlace(s, n);
    n->AddPredecessor(l);
    Block::MakePredAndSuccEdge(n, h);
    Block::MakePredAndSuccEdge(h, elseB);
    Block::MakePredAndSuccEdge(elseB, brk);
    Block::MakePredAndSuccEdge(thenB, f);
    Block::MakePredAndSuccEdge(brk, l->postLoopFooter);
    s->ReplacePredecessorInPlace(l, f);
    f->AddSuccessor(s);
    cfg->BuildUsesAndDefs(*test);
    return;
  }
  // A further flag joins the existing test through the sum of the flags,
  // which is zero exactly when none is set.
  IfHeader* h = FindEnclosingIfHeader(l->exitTestBreak);
  Block* m = h != nullptr ? h->GetSimplePredecessor() : nullptr;
  if (h == nullptr || m == nullptr || h->condition == nullptr) compiler->Error(kResultInternal);
  IRInst* test = h->condition;
  IRInst::Operand* read = test->GetOperand(1);
  if (l->combiningMove == nullptr) {
    IRInst* mov = OnTemp(cfg, OpTables::IrMovFloat, l->exitFlagTemp);
    ReadReg(mov, 1, read->reg, read->swizzle.Value());
    cfg->BUAndDAppendValidate(mov, m);
    l->combiningMove = mov;
  }
  VRegInfo* sum = Temp(cfg, l->exitFlagTemp);
  IRInst* add = OnTemp(cfg, OpTables::IrAddFloat, l->exitFlagTemp);
  ReadReg(add, 1, sum, kSwizzleXXXX);
  ReadReg(add, 2, Temp(cfg, flag), kSwizzleXXXX);
  cfg->BUAndDAppendValidate(add, m);
  if (read->reg != sum) {
    if (read->reg != nullptr) read->reg->RemoveUse(test);
    ReadReg(test, 1, sum, kSwizzleXXXX);
    sum->BumpUses(1, test);
  }
}

Block* ReplaceBreakContineWithLandingpad(Block* k, Compiler* compiler) {
  CFG* cfg = k->cfg != nullptr ? k->cfg : GraphOf(compiler);
  Block* pad = NewPlain(compiler, k->loopDepth);
  Block* p = PredecessorAt(k, 0);
  Block* s = SuccessorAt(k, 0);
  bool thenSide = false;
  IfHeader* h = FindEnclosingIfHeaderAndPath(k, &thenSide);
  if (h == nullptr || h->footer == nullptr || p == nullptr) compiler->Error(kResultInternal);
  IfFooter* f = h->footer;
  p->ReplaceSuccessor(k, pad);
  cfg->InsertAfter(*p, *pad);
  Block* q = PredecessorAt(f, 0);
  if (thenSide && q != nullptr) {
    // The then side's end is the footer's first predecessor.
    (*f->predecessors)[0] = pad;
    pad->AddSuccessor(f);
    f->AddPredecessor(q);
  } else {
    Block::MakePredAndSuccEdge(pad, f);
  }
  Block::RemovePredAndSuccEdge(k, s);
  cfg->DestroyBlock(k);
  if (p->IsIfHeader()) {
    IfHeader* ph = static_cast<IfHeader*>(p);
    if (thenSide) {
      ph->thenBlock = pad;
    } else {
      ph->elseBlock = pad;
    }
  }
  return pad;
}

void CFG::MoveOutFlow(Block* end, Block* start, int flag, bool mode, int functionId, bool continueMode) {
  if (start == nullptr || !start->HasSuccessors()) return;
  Block* p = start->IsLoopFooter() ? static_cast<LoopFooter*>(start)->header->postLoopFooter : start;
  while (p != end) {
    // A position the walk cannot leave means the structure is broken.
    if (p == nullptr || !p->HasSuccessors()) compiler->Error(kResultInternal);
    Block* pad = CheckOrInsertLandingPadBlock(p);
    Block* r = SuccessorAt(pad, 0);
    Block* q = nullptr;
    Block* e = FindNextEndWithPred(mode, functionId, r, &q);
    Block* x;
    Block* last;
    if (e == nullptr) {
      // The path never rejoins: it runs into an if whose sides both jump out
      // of their loop. The way out for the flag is the end of that loop,
      // from where the exit test is reached.
      LoopHeader* loop = FindEnclosingLoopHeader(r);
      if (loop == nullptr || loop->loopFooter == nullptr) compiler->Error(kResultInternal);
      x = loop->loopFooter;
      last = nullptr;
    } else if (!e->IsPostLoopFooter()) {
      x = e;
      last = q;
    } else if (continueMode) {
      // The range ends in a break: it stays inside the guard.
      x = static_cast<PostLoopFooter*>(e)->header->loopFooter;
      last = q;
    } else {
      // The break block itself stays outside the guard.
      x = q;
      last = PredecessorAt(q, 0);
    }
    bool side = false;
    IfHeader* enclosing = FindEnclosingIfHeaderAndPath(r, &side);
    IRInst* closed = p->IsIfFooter() ? static_cast<IfFooter*>(p)->header->condition : nullptr;
    Block* next;
    if (r != x) {
      if (x == nullptr || (last == nullptr && e != nullptr)) compiler->Error(kResultInternal);
      IRInst* test = FlagTest(this, flag, closed);
      int depth = r->loopDepth;
      Block* p0 = PredecessorAt(r, 0);
      if (p0 == nullptr) compiler->Error(kResultInternal);
      if (!r->IsSimple()) {
        Block* n = NewPlain(compiler, depth);
        InsertAfter(*p0, *n);
        p0->ReplaceEdgeWithSimpleBlock(r, n);
        r = n;
      }
      IfHeader* h = new (compiler->MakeAp(Compiler::kIRArena)) IfHeader(test, enclosing, r, compiler);
      IfFooter* f = h->footer;
      if (!p0->IsSimple()) {
        Block* n = NewPlain(compiler, p0->loopDepth);
        InsertAfter(*p0, *n);
        p0->ReplaceEdgeWithSimpleBlock(r, n);
        p0 = n;
      }
      Block* elseB = NewPlain(compiler, depth);
      h->elseBlock = elseB;
      InsertAfter(*p0, *h);
      if (last != nullptr) {
        InsertAfter(*last, *elseB);
      } else {
        InsertBefore(*x, *elseB);
      }
      InsertAfter(*elseB, *f);
      h->SetLoopDepthForRegion(depth);
      r->loopDepth = depth;
      Block::MakePredAndSuccEdge(h, elseB);
      // p0 -> h in r's place; the range's end leads to the footer, which
      // takes its place in x's predecessors. A jump block keeps its edge.
      p0->ReplaceSuccessorInPlace(r, h);
      r->RemovePredecessorByValue(p0);
      h->AddPredecessor(p0);
      if (last != nullptr && !IsJump(last)) {
        last->ReplaceSuccessorInPlace(x, f);
        x->ReplacePredecessorInPlace(last, f);
        f->AddPredecessor(last);
        Block::MakePredAndSuccEdge(elseB, f);
        f->AddSuccessor(x);
      } else {
        Block::MakePredAndSuccEdge(elseB, f);
        Block::MakePredAndSuccEdge(f, x);
      }
      BuildUsesAndDefs(*test);
      // A loop footer that something reaches leads back to its header.
      if (x->IsLoopFooter() && !x->HasSuccessors()) Block::MakePredAndSuccEdge(x, static_cast<LoopFooter*>(x)->header);
      MaybeAddBreak(flag, closed, x, compiler, continueMode);
      next = x->IsBreak() ? SuccessorAt(x, 0) : x;
    } else {
      MaybeAddBreak(flag, closed, r, compiler, continueMode);
      // After a break block the walk goes on behind its loop.
      next = r->IsBreak() ? SuccessorAt(r, 0) : r;
    }
    if (next != nullptr && next->IsLoopFooter()) next = static_cast<LoopFooter*>(next)->header->postLoopFooter;
    if (next == p) compiler->Error(kResultInternal);
    p = next;
  }
}

void CFG::ReshapeForSimplifyLoop(BreakBlock* k, Block* f) {
  Block* s = SuccessorAt(k, 0);
  LoopHeader* l = k->loop;
  Block* p = PredecessorAt(k, 0);
  if (s == nullptr || l == nullptr || p == nullptr) compiler->Error(kResultInternal);
  Block::RemovePredAndSuccEdge(p, k);
  Block::RemovePredAndSuccEdge(k, s);
  // The side leads into the footer; a later one becomes its first
  // predecessor, the then side being handled last.
  if (!f->HasPredecessors()) {
    Block::MakePredAndSuccEdge(p, f);
  } else {
    Block* q = PredecessorAt(f, 0);
    Block::RemovePredAndSuccEdge(q, f);
    Block::MakePredAndSuccEdge(p, f);
    Block::MakePredAndSuccEdge(q, f);
  }
  if (!f->HasSuccessors()) {
    // Below the footer the break goes on as one break shared by the sides:
    // the footer never leads nowhere, even when no second break follows.
    BreakBlock* copy = static_cast<BreakBlock*>(k->Clone());
    copy->level = k->level - 1;
    InsertAfter(*f, *copy);
    Block::MakePredAndSuccEdge(f, copy);
    Block::MakePredAndSuccEdge(copy, s);
  } else {
    // The shared break is there already: this one only goes.
    --l->breakCount;
  }
  if (l->exitTestBreak == k) l->exitTestBreak = nullptr;
  DestroyBlock(k);
}

// ------------------------------------------------------------------ passes

void CFG::ProcessCRet() {
  if (returnBlocks == nullptr || returnBlocks->Count() == 0) return;
  const Lowering lw = StartLowering(this);
  while (returnBlocks->Count() != 0) {
    IRInst* r = PopLast(returnBlocks);
    Block* b = r->block;
    if (b == nullptr || (r->flags & kInstAlive) == 0) compiler->Error(kResultInternal);
    // A return that nothing reaches never runs: it goes, and nothing else
    // changes (its block has no way back to a dominating header).
    if (b->visitMark != lw.reached) {
      KillInstReleasingInputs(this, r);
      continue;
    }
    Block* h = FindDominatingHeaderOrEntry(b);
    bool mode = false;
    int id = ReturnFunctionId(r);
    Block* start;
    Block* d;
    if (h->IsLoopHeader() || h->IsEntry()) {
      start = b;
      d = FindPathDominator(id, b);
    } else if (r->opInfo->opcode != OpTables::IrDynamicReturnSwitch) {
      start = static_cast<IfHeader*>(h)->footer;
      d = FindPathDominator(id, start);
    } else {
      // A break out of a switch: the flag lives within the switch's arm.
      // The climb starts at the return's own block, so that the side of the
      // first if is known too.
      bool thenSide = false;
      IfHeader* arm = FindEnclosingIfHeaderAndPath(b, &thenSide);
      while (arm != nullptr && arm->isSwitchArm == 0) arm = FindEnclosingIfHeaderAndPath(arm, &thenSide);
      if (arm == nullptr) compiler->Error(kResultInternal);
      d = thenSide ? arm->thenBlock : arm->elseBlock;
      mode = true;
      id = -1;
      start = static_cast<IfHeader*>(h)->footer;
    }
    d = ClearingBlock(this, d);
    if (d == nullptr || start == nullptr) compiler->Error(kResultInternal);
    int flag = InitCondition(lw.falseConstant, d, this);
    IRInst* set = SetFlag(this, flag, lw.trueConstant);
    b->InsertBefore(*r, *set);
    BuildUsesAndDefs(*set);
    r->Kill(false, compiler);
    Block* end = FindNextEnd(mode, id, SuccessorAt(d, 0), nullptr);
    if (end == nullptr) compiler->Error(kResultInternal);
    MoveOutFlow(end, start, flag, mode, id, false);
  }
  CanonicalizeGraph(entryBlock, exitBlock);
}

void CFG::ProcessBreakBlock() {
  if (breakBlocks == nullptr || breakBlocks->Count() == 0) return;
  const Lowering lw = StartLowering(this);
  while (breakBlocks->Count() != 0) {
    Block* k = PopLast(breakBlocks);
    if (k == nullptr || !k->IsBreak()) compiler->Error(kResultInternal);
    if (k->visitMark != lw.reached) continue;  // never runs; removed with its code
    Block* h = FindDominatingHeaderOrEntry(k);
    if (!h->IsIfHeader()) continue;  // a break directly in its loop stays
    IfFooter* footer = static_cast<IfHeader*>(h)->footer;
    if (footer == nullptr) compiler->Error(kResultInternal);
    if (!footer->HasSuccessors()) {
      // The sides never join. When the other side ends in a break of the
      // same loop too, both move below the footer now, before any other
      // lowering can lead a path into the footer that has no way on yet.
      BreakBlock* sibling = OtherSidesBreak(static_cast<IfHeader*>(h), static_cast<BreakBlock*>(k));
      if (sibling != nullptr && SlotOf(breakBlocks, sibling) < 0) sibling = nullptr;
      ReshapeForSimplifyLoop(static_cast<BreakBlock*>(k), footer);
      if (sibling != nullptr) {
        breakBlocks->RemoveAllByValue(sibling);
        ReshapeForSimplifyLoop(sibling, footer);
      }
      continue;
    }
    Block* d = ClearingBlock(this, FindPathDominator(-1, SuccessorAt(k, 0)));
    Block* l = d != nullptr ? SuccessorAt(d, 0) : nullptr;
    if (l == nullptr || !l->IsLoopHeader()) compiler->Error(kResultInternal);
    LoopHeader* loop = static_cast<LoopHeader*>(l);
    int flag = InitCondition(lw.falseConstant, d, this);
    Block* pad = ReplaceBreakContineWithLandingpad(k, compiler);
    BUAndDAppendValidate(SetFlag(this, flag, lw.trueConstant), pad);
    --loop->breakCount;
    MoveOutFlow(loop->postLoopFooter, footer, flag, false, -1, false);
  }
  CanonicalizeGraph(entryBlock, exitBlock);
}

void CFG::ProcessContinueBlock() {
  if (continueBlocks == nullptr || continueBlocks->Count() == 0) return;
  const Lowering lw = StartLowering(this);
  while (continueBlocks->Count() != 0) {
    Block* c = PopLast(continueBlocks);
    if (c == nullptr || !c->IsContinue()) compiler->Error(kResultInternal);
    if (c->visitMark != lw.reached) continue;  // never runs; removed with its code
    Block* h = FindDominatingHeaderOrEntry(c);
    Block* x = nullptr;
    if (h->IsIfHeader()) x = static_cast<IfHeader*>(h)->footer;
    if (h->IsLoopHeader()) x = static_cast<LoopHeader*>(h)->postLoopFooter;
    if (x == nullptr) compiler->Error(kResultInternal);
    if (!x->HasSuccessors() && x->IsIfFooter()) {
      // The sides never join: the continue only leads into the footer, which
      // takes its place in front of the loop footer. A plain block stands
      // where the continue stood, so the side keeps a first block.
      Block* lf = SuccessorAt(c, 0);
      LoopHeader* loop = static_cast<ContinueBlock*>(c)->loop;
      if (lf == nullptr) compiler->Error(kResultInternal);
      lf->ReplacePredecessorInPlace(c, x);
      x->AddSuccessor(lf);
      c->RemoveSuccessorByValue(lf);
      ReplaceBreakContineWithLandingpad(c, compiler);
      if (loop != nullptr) --loop->continueCount;
      continue;
    }
    Block* d = FindPathDominator(-1, SuccessorAt(c, 0));
    Block* l = d != nullptr ? SuccessorAt(d, 0) : nullptr;
    Block* g = l != nullptr ? SuccessorAt(l, 0) : nullptr;
    if (g == nullptr) compiler->Error(kResultInternal);
    // Cleared in the body's first block: clear again on every iteration.
    int flag = InitCondition(lw.falseConstant, g, this);
    Block* pad = ReplaceBreakContineWithLandingpad(c, compiler);
    BUAndDAppendValidate(SetFlag(this, flag, lw.trueConstant), pad);
    Block* loop = PredecessorAt(g, 0);
    if (loop == nullptr || !loop->IsLoopHeader()) compiler->Error(kResultInternal);
    --static_cast<LoopHeader*>(loop)->continueCount;
    MoveOutFlow(static_cast<LoopHeader*>(loop)->postLoopFooter, x, flag, false, -1, true);
  }
  CanonicalizeGraph(entryBlock, exitBlock);
}

