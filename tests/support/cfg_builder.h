// Builds structured block graphs the way the IL translation does: ifs with
// then, else and footer blocks, loops with their footers and exit path,
// break and continue blocks, returns, calls of subroutines and ends of
// inlined function bodies, each block with the running loop depth and linked
// into the block list behind the current block. For the tests and the fuzz
// target of control-flow optimisation. Header only; every call that builds
// may fail through the Compiler's error exit, so call it under a jump point.
// The builder itself holds nothing with a destructor: a jump may cross it.
#pragma once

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

namespace vxtest {

class CfgBuilder {
 public:
  // The CFG needs its entry and exit blocks and an initialised register
  // table. Nothing is built before Start().
  explicit CfgBuilder(CFG* cfg) : cfg_(cfg), c_(cfg->compiler) {}

  // The lists of jumps, and the main program's first block, a plain block
  // after the entry block.
  void Start() {
    Arena* ir = c_->MakeAp(Compiler::kIRArena);
    if (cfg_->returnBlocks == nullptr) cfg_->returnBlocks = Vector<IRInst*>::Create(ir);
    if (cfg_->breakBlocks == nullptr) cfg_->breakBlocks = Vector<Block*>::Create(ir);
    if (cfg_->continueBlocks == nullptr) cfg_->continueBlocks = Vector<Block*>::Create(ir);
    cur_ = Chain(New<Block>(), cfg_->entryBlock);
  }

  Block* current() const { return cur_; }

  // ---- instructions ----

  // A move of four float channels of value into temporary t.
  IRInst* Write(int t, float value = 1.0f) {
    IRInst* inst = OnTemp(OpTables::IrMovFloat, t);
    inst->SetConstArg(cfg_, 1, value, value, value, value);
    cfg_->BUAndDAppendValidate(inst, cur_);
    return inst;
  }
  // A move of temporary src into temporary t.
  IRInst* Copy(int t, int src) {
    IRInst* inst = OnTemp(OpTables::IrMovFloat, t);
    inst->SetOperandWithVReg(1, Temp(src));
    cfg_->BUAndDAppendValidate(inst, cur_);
    return inst;
  }
  // An IrCmp1D on channel x of temporary t with the relation, not linked.
  IRInst* Test(int t, OpTables::RelOp relation = OpTables::RelOpIntNotEqual) {
    IRInst* inst = new (c_->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrCmp1D, c_);
    SetRelOp(inst, relation);
    inst->SetOperandWithVReg(1, Temp(t));
    inst->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
    return inst;
  }

  // ---- ifs ----

  IfHeader* If(IRInst* condition = nullptr) {
    if (condition == nullptr) condition = Test(1);
    IfHeader* enclosing = ifs_.empty() ? nullptr : ifs_.back();
    IfHeader* h = new (c_->MakeAp(Compiler::kIRArena)) IfHeader(condition, enclosing, nullptr, c_);
    cfg_->BuildUsesAndDefs(*condition);
    if (enclosing != nullptr) h->innermost = 0;
    ifs_.push_back(h);
    if (!loops_.empty()) ++loops_.back()->nestCount;
    h->SetLoopDepthForRegion(depth_);
    cfg_->InsertAfter(*cur_, *h);
    Block::MakePredAndSuccEdge(cur_, h);
    cfg_->InsertAfter(*h, *h->thenBlock);
    cur_ = h->thenBlock;
    return h;
  }
  void Else() {
    IfHeader* h = ifs_.back();
    Block* b = New<Block>();
    h->elseBlock = b;
    Block::MakePredAndSuccEdge(h, b);
    cfg_->InsertAfter(*cur_, *b);
    cur_ = b;
  }
  IfFooter* EndIf() {
    IfHeader* h = ifs_.back();
    IfFooter* f = h->footer;
    Block* q = cur_;
    f->loopDepth = depth_;
    cfg_->InsertAfter(*q, *f);
    Block* t = SideEnd(h->thenBlock);
    t->loopDepth = depth_;
    if (!IsJump(t)) Block::MakePredAndSuccEdge(t, f);
    if (h->elseBlock == nullptr) {
      Block* b = New<Block>();
      h->elseBlock = b;
      Block::MakePredAndSuccEdge(h, b);
      cfg_->InsertAfter(*q, *b);
      Block::MakePredAndSuccEdge(b, f);
    } else {
      Block* t2 = SideEnd(h->elseBlock);
      t2->loopDepth = depth_;
      if (!IsJump(t2)) Block::MakePredAndSuccEdge(t2, f);
    }
    Block* n = New<Block>();
    cfg_->InsertAfter(*f, *n);
    if (f->HasPredecessors()) Block::MakePredAndSuccEdge(f, n);
    ifs_.pop_back();
    if (!loops_.empty()) --loops_.back()->nestCount;
    cur_ = n;
    return f;
  }

  // ---- loops ----

  // A counted loop on the integer constant I0.
  LoopHeader* Loop() {
    LoopHeader* enclosing = loops_.empty() ? nullptr : loops_.back();
    return OpenLoop(new (c_->MakeAp(Compiler::kIRArena)) LoopHeader(0, enclosing, false, c_));
  }
  // A repeat loop of iterations rounds, on a constant of its own.
  LoopHeader* Rep(int iterations) {
    LoopHeader* l = new (c_->MakeAp(Compiler::kIRArena)) LoopHeader(iterations, c_);
    l->enclosingLoop = loops_.empty() ? nullptr : loops_.back();
    return OpenLoop(l);
  }
  // A while loop.
  LoopHeader* While() {
    LoopHeader* enclosing = loops_.empty() ? nullptr : loops_.back();
    return OpenLoop(new (c_->MakeAp(Compiler::kIRArena)) LoopHeader(0, enclosing, true, c_));
  }
  LoopHeader* OpenLoop(LoopHeader* l) {
    cfg_->BuildUsesAndDefs(*l->loopInst);
    loops_.push_back(l);
    l->loopDepth = depth_;
    cfg_->InsertAfter(*cur_, *l);
    Block::MakePredAndSuccEdge(cur_, l);
    ++depth_;
    Block* b = New<Block>();
    cfg_->InsertAfter(*l, *b);
    Block::MakePredAndSuccEdge(l, b);
    cur_ = b;
    return l;
  }
  PostLoopFooter* EndLoop() {
    LoopHeader* h = loops_.back();
    LoopFooter* lf = h->loopFooter;
    PostLoopFooter* pl = h->postLoopFooter;
    Block* q = cur_;
    if (c_->OptFlagIsOn(56) && h->breakCount == 1 && cfg_->breakBlocks->Count() != 0) {
      Block* k = (*cfg_->breakBlocks)[cfg_->breakBlocks->Count() - 1];
      if (static_cast<BreakBlock*>(k)->loop == h) cfg_->breakBlocks->Remove(cfg_->breakBlocks->Count() - 1);
    }
    cfg_->InsertAfter(*q, *lf);
    if (!IsJump(q) && q->HasPredecessors()) Block::MakePredAndSuccEdge(q, lf);
    if (lf->HasPredecessors()) Block::MakePredAndSuccEdge(lf, h);
    Block* x = New<Block>();
    Block::MakePredAndSuccEdge(h, x);
    cfg_->InsertAfter(*lf, *x);
    Block::MakePredAndSuccEdge(x, pl);
    cfg_->InsertAfter(*x, *pl);
    Block* n = New<Block>();
    cfg_->InsertAfter(*pl, *n);
    Block::MakePredAndSuccEdge(pl, n);
    loops_.pop_back();
    lf->loopDepth = depth_;
    --depth_;
    pl->loopDepth = x->loopDepth = n->loopDepth = depth_;
    cur_ = n;
    return pl;
  }
  BreakBlock* Break() {
    if (loops_.empty()) return nullptr;
    LoopHeader* h = loops_.back();
    BreakBlock* b = new (c_->MakeAp(Compiler::kIRArena)) BreakBlock(h, h->nestCount, c_);
    Jump(b, h->postLoopFooter);
    ++h->breakCount;
    if (c_->OptFlagIsOn(56) && h->nestCount >= 1) cfg_->breakBlocks->Append(b);
    return b;
  }
  ContinueBlock* Continue() {
    if (loops_.empty()) return nullptr;
    LoopHeader* h = loops_.back();
    ContinueBlock* b = new (c_->MakeAp(Compiler::kIRArena)) ContinueBlock(h, h->nestCount, c_);
    Jump(b, h->loopFooter);
    ++h->continueCount;
    if (c_->OptFlagIsOn(56) && h->nestCount >= 1) cfg_->continueBlocks->Append(b);
    return b;
  }

  // ---- returns and functions ----

  // An IrDynamicReturn of the function (or IrDynamicReturnSwitch) at the end
  // of the current block, recorded in the returns list. As in the
  // translation, the block goes on: what follows is appended to it.
  IRInst* Return(int functionId, bool fromSwitch = false) {
    IRInst* r = new (c_->MakeAp(Compiler::kIRArena))
        IRInst(fromSwitch ? OpTables::IrDynamicReturnSwitch : OpTables::IrDynamicReturn, c_);
    SetReturnFunctionId(r, functionId);
    cur_->Append(*r);
    cfg_->returnBlocks->Append(r);
    return r;
  }
  // The end of an inlined body of function id: an InlineFuncEndBlock.
  InlineFuncEndBlock* EndInlined(int functionId) {
    InlineFuncEndBlock* e = New<InlineFuncEndBlock>();
    e->functionNumber = functionId;
    Chain(e, cur_);
    cur_ = Chain(New<Block>(), e);
    return e;
  }
  // A subroutine: entry and exit blocks, listed among the CFG's subroutines.
  SubrEntryBlock* Subroutine(int functionNumber) {
    SubrEntryBlock* e = new (c_->MakeAp(Compiler::kIRArena)) SubrEntryBlock(c_);
    SubrExitBlock* x = new (c_->MakeAp(Compiler::kIRArena)) SubrExitBlock(c_);
    e->functionNumber = functionNumber;
    e->exitBlock = x;
    x->entryBlock = e;
    e->cfg = x->cfg = cfg_;
    cfg_->subroutineEntries->Append(e);
    return e;
  }
  CallBlock* Call(SubrEntryBlock* callee) {
    CallBlock* call = New<CallBlock>();
    call->calleeEntry = callee;
    call->functionNumber = callee->functionNumber;
    callee->callers->Append(call);
    if (!ifs_.empty()) ifs_.back()->innermost = 0;
    Chain(call, cur_);
    cur_ = Chain(New<Block>(), call);
    return call;
  }
  // Ends the main program (its last block leads to the exit block); the
  // subroutines' bodies follow the exit block.
  void EndMain() {
    Finish(cfg_->exitBlock);
    at_ = cfg_->exitBlock;
  }
  // Starts the body of a subroutine behind the last block built.
  void BeginSubroutine(SubrEntryBlock* e) {
    depth_ = 0;
    e->loopDepth = 0;
    cfg_->InsertAfter(*at_, *e);
    Block::MakePredAndSuccEdge(at_, e);
    cur_ = Chain(New<Block>(), e);
  }
  void EndSubroutine(SubrEntryBlock* e) {
    SubrExitBlock* x = e->exitBlock;
    x->loopDepth = 0;
    cfg_->InsertAfter(*cur_, *x);
    if (!IsJump(cur_) && (cur_->HasPredecessors())) Block::MakePredAndSuccEdge(cur_, x);
    at_ = x;
  }

  int depth() const { return depth_; }
  size_t openIfs() const { return ifs_.size(); }
  size_t openLoops() const { return loops_.size(); }
  VRegInfo* Temp(int t) { return cfg_->vregTable->FindOrCreate(OpTables::kRegR, t, 0); }

 private:
  template <class B>
  B* New() {
    B* b = new (c_->MakeAp(Compiler::kIRArena)) B(c_);
    b->loopDepth = depth_;
    return b;
  }
  // b linked behind after, with the edge after -> b; answers b.
  Block* Chain(Block* b, Block* after) {
    b->loopDepth = depth_;
    cfg_->InsertAfter(*after, *b);
    Block::MakePredAndSuccEdge(after, b);
    return b;
  }
  void Jump(Block* b, Block* target) {
    b->loopDepth = depth_;
    cfg_->InsertAfter(*cur_, *b);
    Block::MakePredAndSuccEdge(cur_, b);
    Block::MakePredAndSuccEdge(b, target);
    cur_ = b;
  }
  void Finish(Block* end) {
    if (!IsJump(cur_) && (cur_->HasPredecessors())) Block::MakePredAndSuccEdge(cur_, end);
  }
  static bool IsJump(const Block* b) { return b->IsBreak() || b->IsContinue(); }
  // Where a side ends: at a block without successors or a jump, stepping
  // over whole loops and ifs.
  static Block* SideEnd(Block* b) {
    for (;;) {
      if (!b->HasSuccessors() || IsJump(b)) return b;
      if (b->IsLoopHeader()) {
        b = static_cast<LoopHeader*>(b)->postLoopFooter;
      } else if (b->IsIfHeader()) {
        b = static_cast<IfHeader*>(b)->footer;
      } else {
        b = b->GetSuccessor(0);
      }
    }
  }
  IRInst* OnTemp(OpTables::Op op, int t) {
    IRInst* inst = new (c_->MakeAp(Compiler::kIRArena)) IRInst(op, c_);
    inst->SetOperandWithVReg(0, Temp(t));
    inst->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    return inst;
  }

  CFG* cfg_;
  Compiler* c_;
  Block* cur_ = nullptr;
  Block* at_ = nullptr;
  int depth_ = 0;
  // Open ifs and loops, innermost last.
  template <class T>
  struct Stack {
    static constexpr int kMax = 64;
    T* items[kMax] = {};
    int count = 0;
    bool empty() const { return count == 0; }
    T* back() const { return items[count - 1]; }
    void push_back(T* t) {
      if (count < kMax) items[count++] = t;
    }
    void pop_back() { --count; }
    size_t size() const { return static_cast<size_t>(count); }
  };
  Stack<IfHeader> ifs_;
  Stack<LoopHeader> loops_;
};

}  // namespace vxtest
