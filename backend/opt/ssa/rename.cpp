// The renaming walk of SSA construction: one depth-first walk over the
// dominator tree that gives every definition its SSA name, links every operand
// to the instruction that defines it, places each block's phis just before
// their operands are filled in, and hands every instruction to value
// numbering. A subroutine body is walked through each of its calls: the first
// time in full, later only re-pushing the values its blocks left, while the
// call blocks fill the entry phis of their callee.
//
// All walk state (block work stack, call stack, return stack, the list of if
// headers already folded) lives in the scratch arena; the walk object itself
// is trivially destructible, so it may live on the stack of code that can
// jump back to the compile entry.
#include <cstring>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/dominator.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/swizzle.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_scopes.h"
#include "backend/target/hw_limits.h"

namespace {

// The tables of a block, in its four table words.
enum BlockTable : int { kOperationTable = 0, kResultTable = 1, kInferTable = 2, kShuffleTable = 3 };

constexpr int32_t kEntryFrequency = 16;
constexpr int kLinkExportGroupGeneric = 1;
constexpr int kLinkExportGroupColor = 2;
constexpr uint32_t kOpKindScratchStore = 39;
constexpr uint32_t kOpKindStoreIndexed = 40;
constexpr uint32_t kOpKindRingExport = 14;
constexpr uint32_t kOpKindExport = 18;
constexpr uint32_t kOpKindInterpLoad = 33;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

uint32_t Props(uint32_t type) {
  return type < static_cast<uint32_t>(OpTables::kNumRegTypes) ? vreg_props_table[type].flags : 0u;
}

bool KindIn(uint32_t kind, std::initializer_list<uint32_t> kinds) {
  for (uint32_t k : kinds)
    if (k == kind) return true;
  return false;
}

// The destination takes the instruction's id as its SSA number.
bool NamedById(const IRInst* i) {
  if (i->numOutputs <= 0 || (Props(i->operands[0].regType) & kRegPropGpr) == 0) return false;
  if ((i->flags & (kInstOutputSlot | kInstNoRegAlloc | kInstFinalRegister)) != 0) return false;
  return i->opInfo->opKind != kOpKindUndefined;
}

bool IsScratchLoadKind(uint32_t kind) { return kind >= 41 && kind <= 43; }

bool BelowLimit(uint32_t count, int32_t limit) { return limit > 0 && count < static_cast<uint32_t>(limit); }

InternalHashTable* TableOf(const Block* b, int which) {
  return reinterpret_cast<InternalHashTable*>(b->vnMarks[which]);
}

// A use linked during renaming counts as one more use of the definition.
void CountUse(IRInst* def, const CFG* cfg) {
  int64_t base = cfg->useCountBase;
  def->useCount = (def->useCount > base ? def->useCount : base) + 1;
}

int RealInstructions(const Block* b) {
  int n = 0;
  for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) ++n;
  return n;
}

class Renamer {
 public:
  explicit Renamer(CFG* cfg)
      : cfg_(cfg),
        c_(cfg->compiler),
        hw_(cfg->compiler->target),
        vn_(c_->OptFlagIsOn(9)),
        vnFold_(vn_ && c_->OptFlagIsOn(11)),
        ifFold_(vnFold_ && c_->OptFlagIsOn(17)) {}

  void Run() {
    Setup();
    for (Block* b = cfg_->entryBlock; b != nullptr;) b = Visit(b);
    Finish();
  }

 private:
  Arena* Scratch() { return c_->MakeAp(Compiler::kScratchArena); }
  [[noreturn]] void Broken() { c_->FailWithoutRetry(kResultInternal); }

  // ---------------------------------------------------------------- setup

  void Setup() {
    Arena* s = Scratch();
    Block* entry = cfg_->entryBlock;
    if (entry == nullptr) Broken();
    work_ = Vector<Block*>::Create(s);
    work_->Append(entry);
    entry->domDepth = 0;
    entry->execFrequency = kEntryFrequency;
    // Every use is counted again from here on; blocks carry a fresh mark.
    cfg_->BeginUseRecount();
    pass_ = static_cast<int32_t>(++cfg_->visitStamp);
    cfg_->hasScratchLoads = 0;
    calls_ = Vector<CallBlock*>::Create(s);
    returns_ = Vector<CallBlock*>::Create(s);
    returned_ = Vector<CallBlock*>::Create(s);
    bodyCalls_ = Vector<CallBlock*>::Create(s);
    CollectBodyCalls();
    folded_ = Vector<Block*>::Create(s);
    if (vn_) {
      c_->ResetVN();
      c_->CreateValueTables();
      hw_->PreloadMachineNumbers(c_);
      hw_->PreloadMachineLiterals(c_);
      for (int vn = kVnPrevious; vn <= kVnDontCare; ++vn) c_->FindOrCreateUnknownVN(vn);
    }
    cfg_->scopeOperationTables = Vector<InternalHashTable*>::Create(s);
    cfg_->scopeResultTables = Vector<InternalHashTable*>::Create(s);
    cfg_->scopeInferTables = Vector<InternalHashTable*>::Create(s);
    cfg_->scopeShuffleTables = Vector<InternalHashTable*>::Create(s);
    cfg_->scopeBlocks = Vector<Block*>::Create(s);
    cfg_->scopeOperationIndex = ScopeIndex::Create(s);
    cfg_->scopeResultFilled = Vector<uint64_t>::Create(s);
    cfg_->scopeResultIndex = ScopeIndex::Create(s, kDontCareResultHash);
    cfg_->scopeInferIndex = ScopeIndex::Create(s);
    cfg_->scopeShuffleFilled = Vector<uint64_t>::Create(s);
    if (hw_->UsesLinkageTable()) {
      Arena* ir = c_->MakeAp(Compiler::kIRArena);
      cfg_->genericExports = Vector<ExportAndValues*>::Create(ir);
      cfg_->colorExports = Vector<ExportAndValues*>::Create(ir);
      cfg_->fogExports = Vector<ExportAndValues*>::Create(ir);
      cfg_->linkTable = Vector<ExportValueLink*>::Create(ir);
    }
    hw_->InitUnusedConsts(c_);
    depth_ = -1;
  }

  void Finish() {
    if (hw_->UsesLinkageTable()) {
      cfg_->ReslotOutputsForGroup(static_cast<ExportGroup>(kLinkExportGroupColor), cfg_->colorExports);
      if (c_->OptFlagIsOn(78)) {
        cfg_->PackExportsAndStoreNewSemantics(static_cast<ExportGroup>(kLinkExportGroupGeneric), cfg_->genericExports);
        if (hw_->CanPackVSColorExports()) {
          cfg_->PackExportsAndStoreNewSemantics(static_cast<ExportGroup>(kLinkExportGroupColor), cfg_->colorExports);
        }
      }
    }
    // Newest first, so that the arena takes back what it can.
    if (c_->knownNumbers != nullptr) {
      InternalVector::Release(c_->knownNumbers);
      c_->knownNumbers = nullptr;
    }
    InternalVector::Release(cfg_->scopeShuffleFilled);
    InternalVector::Release(cfg_->scopeResultFilled);
    InternalVector::Release(cfg_->scopeBlocks);
    InternalVector::Release(cfg_->scopeShuffleTables);
    InternalVector::Release(cfg_->scopeInferTables);
    InternalVector::Release(cfg_->scopeResultTables);
    InternalVector::Release(cfg_->scopeOperationTables);
    cfg_->scopeShuffleFilled = nullptr;
    cfg_->scopeInferIndex = nullptr;
    cfg_->scopeResultIndex = nullptr;
    cfg_->scopeResultFilled = nullptr;
    cfg_->scopeOperationIndex = nullptr;
    cfg_->scopeBlocks = nullptr;
    cfg_->scopeShuffleTables = nullptr;
    cfg_->scopeInferTables = nullptr;
    cfg_->scopeResultTables = nullptr;
    cfg_->scopeOperationTables = nullptr;
    cfg_->flags |= kCfgInSsaForm | kCfgSsaForm;
    // Folds can leave code that nothing reaches any more (behind an if both
    // of whose sides now leave the loop), and blocks that lost ways in under
    // a dominator that still dominates them but may no longer be their
    // immediate one (the walk needs them where they waited). The first goes;
    // the passes after the walk hoist along the tree and need it exact.
    if (folded_->Count() != 0) {
      cfg_->RemoveUnreachableBlocks();
      Dominator::Run(cfg_);
    }
    cfg_->CanonicalizeGraph(cfg_->entryBlock, cfg_->exitBlock);
    InternalVector::Release(folded_);
    InternalVector::Release(bodyCalls_);
    InternalVector::Release(returned_);
    InternalVector::Release(returns_);
    InternalVector::Release(calls_);
    InternalVector::Release(work_);
  }

  // ---------------------------------------------------------- scope stacks

  void PushScope(Block* b) {
    cfg_->scopeOperationTables->Append(TableOf(b, kOperationTable));
    cfg_->scopeResultTables->Append(TableOf(b, kResultTable));
    cfg_->scopeInferTables->Append(TableOf(b, kInferTable));
    cfg_->scopeShuffleTables->Append(TableOf(b, kShuffleTable));
    cfg_->scopeBlocks->Append(b);
    ++depth_;
    if (b->IsSubrEntry()) static_cast<SubrEntryBlock*>(b)->subrIndex = depth_;
    NoteFilled();
  }

  // Lists the current depth's tables that hold entries.
  void NoteFilled() {
    for (Vector<InternalHashTable*>* tables :
         {cfg_->scopeOperationTables, cfg_->scopeResultTables, cfg_->scopeInferTables, cfg_->scopeShuffleTables})
      NoteScopeFilled(cfg_, tables, depth_);
  }

  void PopScope() {
    if (!vn_ || depth_ < 0) return;
    const size_t at = static_cast<size_t>(depth_);
    for (Vector<InternalHashTable*>* tables :
         {cfg_->scopeOperationTables, cfg_->scopeResultTables, cfg_->scopeInferTables, cfg_->scopeShuffleTables})
      ForgetScopeFilled(cfg_, tables, depth_);
    for (InternalVector* v : {static_cast<InternalVector*>(cfg_->scopeOperationTables),
                              static_cast<InternalVector*>(cfg_->scopeResultTables),
                              static_cast<InternalVector*>(cfg_->scopeInferTables),
                              static_cast<InternalVector*>(cfg_->scopeShuffleTables),
                              static_cast<InternalVector*>(cfg_->scopeBlocks)}) {
      if (at < v->Count()) v->Remove(at);
    }
    --depth_;
  }

  void MakeTables(Block* b) {
    Arena* s = Scratch();
    const int64_t n = RealInstructions(b);
    b->vnMarks[kOperationTable] = reinterpret_cast<uintptr_t>(new (s) InternalHashTable(s, CmpOperation, HashOperation, n));
    b->vnMarks[kResultTable] = reinterpret_cast<uintptr_t>(new (s) InternalHashTable(s, CmpResult, HashResult, n));
    b->vnMarks[kShuffleTable] = reinterpret_cast<uintptr_t>(new (s) InternalHashTable(s, CmpShuffle, HashShuffle, n));
    b->vnMarks[kInferTable] = reinterpret_cast<uintptr_t>(new (s) InternalHashTable(s, CmpInfer, HashInfer, n));
  }

  void DropTables(Block* b) {
    for (int which : {kInferTable, kShuffleTable, kResultTable, kOperationTable}) {
      delete TableOf(b, which);
      b->vnMarks[which] = 0;
    }
  }

  // --------------------------------------------------------------- blocks

  // Visits b; answers the next block, or null when the walk is over.
  Block* Visit(Block* b) {
    // A subroutine entry entered through a call keeps the depth 0 the call
    // gave it.
    if (b->domParent != nullptr && !b->IsSubrEntry()) b->domDepth = b->domParent->domDepth + 1;
    if (calls_->Count() == 0) {
      b->callerIndex = -1;
    } else if (!(b->IsCall() && static_cast<CallBlock*>(b)->active)) {
      CallBlock* top = (*calls_)[calls_->Count() - 1];
      b->callerIndex = top->calleeEntry != nullptr ? top->calleeEntry->WhichCaller(top) : -1;
    }
    if (b->visitMark == pass_) {
      // A subroutine body walked again for another call: its values again,
      // nothing else.
      b->PushOutDefInsts();
      if (vn_) PushScope(b);
      return Traverse(b, false);
    }
    if (vn_) {
      MakeTables(b);
      PushScope(b);
      InternalHashTable* infer = TableOf(b, kInferTable);
      InternalVector* pending = b->inferred;
      while (pending != nullptr && pending->Count() != 0) {
        infer->Insert(*pending->At(pending->Count() - 1));
        pending->Remove(pending->Count() - 1);
      }
      NoteFilled();
    }
    // A block's phis are placed when its first predecessor is finished. The
    // walk reaches a block before any predecessor is finished only when an
    // if fold took away the predecessor that was walked first (a continue
    // on the dead side): its phis are placed now, and the predecessors that
    // remain fill them when they are finished.
    cfg_->PlacePhiNodes(b);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst;) {
      IRInst* i = AsInst(p);
      if (Process(i, b)) return FoldIf(static_cast<IfHeader*>(b));
      p = i->next;
    }
    FillSuccessorPhis(b);
    return Traverse(b, false);
  }

  // Finishing a block, first step: the phis of its successors get their
  // operand from it.
  void FillSuccessorPhis(Block* b) {
    if (!b->IsExit() && !b->IsSubrExit()) {
      Vector<Block*>* succ = b->successors;
      for (uint32_t s = 0; s < succ->Count(); ++s) {
        Block* to = (*succ)[s];
        if (to == nullptr) continue;
        cfg_->PlacePhiNodes(to);
        const int k = 1 + to->WhichPredecessor(b);
        // A fold that found the way back of a loop dead (the code before
        // its end is killed: every path of the body leaves the loop) cut the
        // header's phis down to the way in. The end can still be walked,
        // when it waits under a dominator outside the folded if (its edge
        // goes with the unreachable blocks after the walk): it has no input
        // left to fill.
        const bool wayBack = to->IsLoopHeader() && static_cast<LoopHeader*>(to)->loopFooter == b;
        for (DListLink* p = to->entryInst->next; p != nullptr && p != to->exitInst; p = p->next) {
          IRInst* phi = AsInst(p);
          if (!IsPhi(phi)) break;
          if (wayBack && k > phi->numInputs) continue;
          if (IsAlive(phi)) FillPhi(phi, k, b, to);
        }
      }
    }
    if (b->functionEntry != nullptr && b->functionEntry->IsSubrEntry()) b->CollectOutDefInsts();
  }

  // Operand k of phi (in block to) is the value of its register that leaves
  // block from.
  void FillPhi(IRInst* phi, int k, Block* from, Block* to) {
    if (k < 1 || k > phi->numInputs) Broken();
    VRegInfo* r = phi->operands[0].reg;
    if (r == nullptr) return;
    CurrentValue* d = r->GetActiveDef(from, c_);
    if (d == nullptr || d->inst == nullptr) return;
    IRInst* old = phi->GetParm(k);
    phi->SetParm(k, d->inst, false, c_);
    if (old != d->inst) CountUse(d->inst, cfg_);
    phi->SetValueData(k, d);
    if (NamedById(phi)) phi->operands[0].regNum = static_cast<int32_t>(phi->id);
    if (vnFold_ && to->IsLoopHeader()) MaterialiseConstantChannels(phi, from, k, d);
  }

  // Finishing a block, second step: into a call, back from a subroutine,
  // down the dominator tree or up again.
  Block* Traverse(Block* b, bool again) {
    if (b->IsCall() && !static_cast<CallBlock*>(b)->active) return EnterCall(static_cast<CallBlock*>(b));
    b->visitMark = pass_;
    if (b->IsSubrExit()) return ReturnFromCall(static_cast<SubrExitBlock*>(b));
    if (b->IsExit() || !b->HasDomChildren() || b->IsCall()) return Climb(b);
    Descend(b, again);
    return (*b->domChildren)[FirstChild(b)];
  }

  Block* EnterCall(CallBlock* q) {
    SubrEntryBlock* e = q->calleeEntry;
    if (e == nullptr) Broken();
    const int k = e->WhichCaller(q);
    if (q->visitMark != pass_ && e->visitMark == pass_) {
      // The body was walked for an earlier call: this call's operand of the
      // entry phis. A call the callee does not list has no operand.
      if (k < 0) Broken();
      for (DListLink* p = e->entryInst->next; p != nullptr && p != e->exitInst; p = p->next) {
        IRInst* phi = AsInst(p);
        if (!IsPhi(phi)) break;
        if (IsAlive(phi)) FillPhi(phi, k + 1, q, e);
      }
    }
    calls_->Append(q);
    q->active = 1;
    e->domDepth = 0;
    if (e->visitMark != pass_) e->MarkExitDominators();
    q->visitMark = pass_;
    return e;
  }

  Block* ReturnFromCall(SubrExitBlock* x) {
    if (calls_->Count() == 0) Broken();
    CallBlock* q = (*calls_)[calls_->Count() - 1];
    calls_->Remove(calls_->Count() - 1);
    q->active = 0;
    returned_->Append(q);
    if (SubrEntryBlock* e = x->entryBlock) {
      e->callerIndex = e->WhichCaller(q);
      // The entry phis that carried values into the body were made while it
      // was walked; they are definitions like any other.
      for (DListLink* p = e->entryInst->next; p != nullptr && p != e->exitInst; p = p->next) {
        IRInst* phi = AsInst(p);
        if (!IsPhi(phi)) break;
        if (IsAlive(phi) && NamedById(phi)) phi->operands[0].regNum = static_cast<int32_t>(phi->id);
      }
    }
    if (!q->HasDomChildren()) return ClimbFrom(q);
    Block* next = (*q->domChildren)[0];
    next->domDepth = q->domDepth + 1;
    return next;
  }

  // Inside a subroutine body the child on the way to the body's exit is
  // walked last: reaching the exit returns to the caller, so every other part
  // of the body must have been walked by then.
  static int ExitChild(const Block* b) {
    if ((b->flags & kBlockDominatesSubrExit) == 0 || b->domChildren->Count() < 2) return -1;
    for (uint32_t j = 0; j < b->domChildren->Count(); ++j) {
      if (((*b->domChildren)[j]->flags & kBlockDominatesSubrExit) != 0) return static_cast<int>(j);
    }
    return -1;
  }
  static int FirstChild(const Block* b) { return ExitChild(b) == 0 ? 1 : 0; }

  // The children after the first go on the work stack, the last one on top,
  // so that it is walked next after the first child's subtree.
  void Descend(Block* b, bool again) {
    Vector<Block*>* kids = b->domChildren;
    const int first = FirstChild(b);
    const int last = ExitChild(b);
    auto Push = [&](Block* k) {
      if (again && (k->visitMark == pass_ || OnWorkStack(k))) return;
      work_->Append(k);
    };
    if (last > 0) Push((*kids)[static_cast<size_t>(last)]);
    for (uint32_t j = 0; j < kids->Count(); ++j) {
      if (static_cast<int>(j) == first || static_cast<int>(j) == last) continue;
      Push((*kids)[j]);
    }
  }

  bool OnWorkStack(const Block* b) const {
    for (uint32_t k = 0; k < work_->Count(); ++k) {
      if ((*work_)[k] == b) return true;
    }
    return false;
  }

  // The body's values left by call q are gone: the values of the subroutine
  // that stay current are those of the latest call still returned from, and
  // the entry's caller index names that call again (the active-definition
  // search reads a value's call from it).
  void Forget(CallBlock* q, SubrEntryBlock* e) {
    for (uint32_t k = returned_->Count(); k-- > 0;) {
      if ((*returned_)[k] == q) {
        returned_->Remove(k);
        break;
      }
    }
    for (uint32_t k = returned_->Count(); k-- > 0;) {
      CallBlock* earlier = (*returned_)[k];
      if (earlier->calleeEntry != e) continue;
      e->callerIndex = e->WhichCaller(earlier);
      // So do the calls inside the body, through which values of the
      // subroutines they call are traced back.
      for (uint32_t j = 0; j < bodyCalls_->Count(); ++j) {
        CallBlock* inner = (*bodyCalls_)[j];
        if (inner->functionEntry == e && !inner->active) inner->callerIndex = e->callerIndex;
      }
      return;
    }
  }

  // The calls whose callee is a subroutine, among the blocks the graph
  // holds now.
  void CollectBodyCalls() {
    while (bodyCalls_->Count() != 0) bodyCalls_->Remove(bodyCalls_->Count() - 1);
    for (DListNode* n = cfg_->blocks.First(); n != nullptr; n = n->Next()) {
      Block* b = static_cast<Block*>(n);
      if (b->IsCall() && b->functionEntry != nullptr && b->functionEntry->IsSubrEntry()) {
        bodyCalls_->Append(static_cast<CallBlock*>(b));
      }
    }
  }

  // Pops the names and the scope entries a block pushed.
  void Leave(Block* x) {
    x->PopAllDefNodes();
    PopScope();
  }

  Block* Climb(Block* b) {
    Leave(b);
    return ClimbFrom(b->domParent);
  }

  // Leaves the blocks from p up to the dominator of the next block on the
  // work stack; a call block leads through its subroutine's exit chain back
  // to the call. The last entry (the entry block) ends the walk: every block
  // on the path is left.
  Block* ClimbFrom(Block* p) {
    if (work_->Count() == 0) Broken();
    Block* next = (*work_)[work_->Count() - 1];
    work_->Remove(work_->Count() - 1);
    const bool final = work_->Count() == 0;
    while (p != nullptr) {
      if (!final && p == next->domParent && returns_->Count() == 0) break;
      Leave(p);
      if (p->IsSubrEntry()) {
        if (returns_->Count() == 0) Broken();
        CallBlock* q = (*returns_)[returns_->Count() - 1];
        returns_->Remove(returns_->Count() - 1);
        Forget(q, static_cast<SubrEntryBlock*>(p));
        p = q->domParent;
      } else if (p->IsCall()) {
        CallBlock* q = static_cast<CallBlock*>(p);
        SubrEntryBlock* e = q->calleeEntry;
        if (e == nullptr || e->exitBlock == nullptr) Broken();
        returns_->Append(q);
        p = e->exitBlock;
      } else {
        p = p->domParent;
      }
    }
    return final ? nullptr : next;
  }

  // ---------------------------------------------------------- instructions

  // Processes one instruction of b; true when b is an if header to be folded
  // to its live path now.
  bool Process(IRInst* i, Block* b) {
    if (!IsAlive(i)) return false;
    const uint32_t kind = i->opInfo->opKind;
    if (kind == kOpKindEntry || kind == kOpKindExit) return false;
    if (KindIn(kind, {20, 36, 37, 38, 39, 41, 43, 48, 49, 51, 53, 54})) b->flags |= kBlockHasFetch;
    if (i->operands[0].regType == OpTables::kRegG) b->flags |= kBlockMemoryExport;

    CurrentValue* cv = new (Scratch()) CurrentValue(i, c_);
    RenameDestination(i, b);

    if (IsPhi(i)) {
      i->SetValueData(0, cv);
      i->walkStamp = static_cast<uint32_t>(cfg_->walkNumber);
      if (vn_ && BelowLimit(cfg_->reusedResultCount, c_->renameLimit)) {
        if (FoldPhi(i, b)) return false;
        if (cfg_->ValueNumber(depth_, depth_, cv)) return false;
      }
      Define(i, b, cv);
      return false;
    }

    if (cfg_->FoldCopy(i, b)) return false;
    cv->MakeDefs();
    cv->PropagateInputs(cfg_);
    if (kind == kOpKindTextureGradients) {
      DListLink* before = i->prev;
      cv->ConvertSampleG();
      if (!IsAlive(i)) {
        // Lowered to an explicit-level sample: it and the instructions that
        // compute its level stand in front of the removed sample now, and
        // are numbered in its place.
        for (DListLink* p = before->next; p != nullptr && p != i->next && p != b->exitInst;) {
          IRInst* n = AsInst(p);
          p = n->next;
          Process(n, b);
        }
        return false;
      }
      cv->MakeDefs();
    }

    Block* scope = b->functionEntry;
    const int lowest = scope != nullptr && scope->IsSubrEntry() ? static_cast<SubrEntryBlock*>(scope)->subrIndex : 0;
    // Without value numbering there are no tables to number against.
    if (vn_ && cfg_->ValueNumber(depth_, lowest, cv)) return false;
    if (hw_->UsesLinkageTable()) {
      cfg_->BumpExportTable(cv);
      // An export that writes nothing is killed there: nothing reads it.
      if (!IsAlive(i)) return false;
    }

    if (ifFold_ && b->IsIfHeader() && static_cast<IfHeader*>(b)->liveSide != 0 && MayFold(b)) return true;
    LinkOperands(i, cv);
    Define(i, b, cv);
    return false;
  }

  void RenameDestination(IRInst* i, Block* b) {
    IRInst::Operand& dst = i->operands[0];
    const uint32_t before = dst.regType;
    VRegInfo* r = dst.reg;
    if (i->numOutputs > 0 && r != nullptr && (Props(before) & kRegPropGpr) != 0) {
      if ((r->flags & kVRegPreassigned) != 0) {
        dst.regNum = r->name;
        dst.regType = OpTables::kRegR;
        i->flags |= kInstFinalRegister;
      } else if (r->IsTemp()) {
        dst.regNum = static_cast<int32_t>(i->id);
        dst.regType = OpTables::kRegR;
      } else if (r->IsInterpolator() && (before == OpTables::kRegINC0 || before == OpTables::kRegINC1) &&
                 !KindIn(i->opInfo->opKind, {kOpKindRingExport, kOpKindExport, 31, 32, kOpKindInterpLoad, 34, 45})) {
        dst.regNum = static_cast<int32_t>(i->id);
        dst.regType = OpTables::kRegR;
      }
    }
    if (before == OpTables::kRegTXK) b->flags |= kBlockWritesTxk;
    if (before == OpTables::kRegKN) {
      b->flags |= kBlockHasKill;
      cfg_->flags |= kCfgHasKill;
    }
  }

  // A phi whose operands all name one instruction of its own scope merges
  // nothing: its register keeps that value and the phi goes.
  bool FoldPhi(IRInst* phi, Block* b) {
    const int n = phi->numInputs;
    IRInst* d = phi->GetParm(1);
    if (n < 1 || d == nullptr) return false;
    for (int k = 2; k <= n; ++k) {
      if (phi->GetParm(k) != d) return false;
    }
    if (d->block == nullptr || d->block->functionEntry != b->functionEntry) return false;
    CurrentValue* v = PhiSourceValue(phi, 1);
    VRegInfo* r = phi->operands[0].reg;
    if (v == nullptr || r == nullptr) return false;
    b->PushDefNode(r, v);
    phi->Kill(false, c_);
    ++cfg_->reusedPhiCount;
    ++cfg_->reusedResultCount;
    return true;
  }

  void LinkOperands(IRInst* i, CurrentValue* cv) {
    const int n = i->numInputs;
    for (int k = 1; k <= n; ++k) {
      IRInst* def = cv->Definition(k);
      if (def == nullptr) continue;
      if (k == n && (i->flags & kInstPartialWrite) != 0) {
        i->SetPWInput(def, false, c_);
      } else {
        i->SetParm(k, def, false, c_);
      }
      CountUse(def, cfg_);
      if (IsScratchLoadKind(def->opInfo->opKind)) cfg_->hasScratchLoads = 1;
    }
  }

  // The instruction's value becomes current for its register.
  void Define(IRInst* i, Block* b, CurrentValue* cv) {
    if (i->numOutputs > 0 && i->operands[0].reg != nullptr) b->PushDefNode(i->operands[0].reg, cv);
    if (NamedById(i)) i->operands[0].regNum = static_cast<int32_t>(i->id);
  }

  // ------------------------------------------------------------ if folding

  static Block* SimpleOrEntryPredecessor(const Block* b) {
    for (uint32_t k = 0; k < b->predecessors->Count(); ++k) {
      Block* p = (*b->predecessors)[k];
      if (p != nullptr && (p->IsEntry() || std::strcmp(p->TypeName(), "SIMPLE") == 0)) return p;
    }
    return nullptr;
  }

  // Each header is folded once per walk, and only with a predecessor the walk
  // can resume from.
  bool MayFold(const Block* b) const {
    for (uint32_t k = 0; k < folded_->Count(); ++k) {
      if ((*folded_)[k] == b) return false;
    }
    return SimpleOrEntryPredecessor(b) != nullptr;
  }

  Block* FoldIf(IfHeader* h) {
    Block* resume = SimpleOrEntryPredecessor(h);
    h->PopAllDefNodes();
    DropTables(h);
    PopScope();
    folded_->Append(h);
    cfg_->SimplifyIfToLivePath(h, h->footer);
    // The dead side's blocks are gone, calls among them too.
    CollectBodyCalls();
    // The walk goes on as if the predecessor had just been processed.
    FillSuccessorPhis(resume);
    return Traverse(resume, true);
  }

  // ------------------------------------------ constant channels into loops

  // The instruction that produces channel c of the value of inst: through
  // writes that leave c alone and through dead moves; null when the chain
  // ends without one.
  IRInst* Producer(IRInst* inst, int c) const {
    int64_t steps = 0;
    const int64_t limit = int64_t{c_->instIdCounter} + 1;
    for (IRInst* i = inst; i != nullptr;) {
      if (++steps > limit) return nullptr;
      if (i->operands[0].swizzle[c] != 0) {
        const uint32_t kind = i->opInfo->opKind;
        if (kind == kOpKindScratchStore || kind == kOpKindStoreIndexed) {
          i = i->GetParm(3);
        } else if ((i->flags & kInstPartialWrite) != 0 && i->numInputs >= 1) {
          i = i->GetParm(i->numInputs);
        } else {
          return nullptr;
        }
        continue;
      }
      if (IsAlive(i)) return i;
      if (i->opInfo->opKind != kOpKindMove) return nullptr;
      const IRInst::Operand* src = i->GetOperand(1);
      if (src == nullptr || src->swizzle[c] > 3) return nullptr;
      c = src->swizzle[c];
      i = i->GetParm(1);
    }
    return nullptr;
  }

  void MaterialiseConstantChannels(IRInst* phi, Block* from, int k, CurrentValue* d) {
    for (int c = 0; c < 4; ++c) {
      IRInst* producer = Producer(d->inst, c);
      if (producer != nullptr && IsAlive(producer) && producer->opInfo->opKind == kOpKindLoadConst &&
          producer->operands[0].regType != OpTables::kRegSMI) {
        continue;
      }
      if (d->result.vn[c] >= 0) continue;
      IRInst* def = phi->GetParm(k);
      VRegInfo* reg = def != nullptr ? def->operands[0].reg : nullptr;
      if (reg == nullptr) continue;
      IRInst* m = new (c_->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c_);
      m->SetOperandWithVReg(0, reg);
      m->operands[0].swizzle = ScalarMask[c];
      m->SetOperandWithVReg(1, reg);
      SwizzleOrMaskInfo read(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
      read.Set(c, c);
      m->operands[1].swizzle = read;
      m->operands[0].regNum = static_cast<int32_t>(m->id);
      // The move writes the phi's value, as renamed: a register of another
      // kind (the address register's) is an R temporary by now, and a move
      // left with the register's own kind belongs to no register group.
      m->operands[0].regType = def->operands[0].regType;
      Block* at = from;
      // (Only a way in already walked: the end of a loop can be walked
      // before its one remaining way in, when a fold took away the continue
      // walked first; a move put in a block not yet walked would be numbered
      // there and could go as a copy, with the header's phi still naming it.)
      if (from->IsLoopFooter() && from->NumPredecessors() == 1) {
        Block* only = from->GetPredecessor(0);
        if (only != nullptr && !only->IsContinue() && only->visitMark == pass_) at = only;
      }
      at->Append(*m);
      CurrentValue* mv = new (Scratch()) CurrentValue(m, c_);
      KnownNumber* known = c_->FindKnownVN(d->result.vn[c]);
      IRInst* r = nullptr;
      if (known != nullptr) {
        NumberRep values[4] = {known->value, known->value, known->value, known->value};
        r = mv->FindAndReplaceKnownNumber(values);
      }
      if (r == nullptr) {
        m->RemoveFromBlock();
        continue;
      }
      if (IRInst* s = mv->Definition(1)) r->SetParm(1, s, false, c_);
      r->SetPWInput(def, false, c_);
      CountUse(def, cfg_);
      r->operands[0].regNum = static_cast<int32_t>(r->id);
      phi->SetOperand(k, r, c_);
      CountUse(r, cfg_);
    }
  }

  CFG* cfg_;
  Compiler* c_;
  HwLimits* hw_;
  bool vn_;
  bool vnFold_;
  bool ifFold_;
  Vector<Block*>* work_ = nullptr;
  Vector<CallBlock*>* calls_ = nullptr;
  Vector<CallBlock*>* returns_ = nullptr;
  // Calls returned from whose body values are still on the name stacks, in
  // the order of their returns.
  Vector<CallBlock*>* returned_ = nullptr;
  // The call blocks inside subroutine bodies.
  Vector<CallBlock*>* bodyCalls_ = nullptr;
  Vector<Block*>* folded_ = nullptr;
  int32_t pass_ = 0;
  int32_t depth_ = -1;
};

}  // namespace

void CFG::Rename() {
  Renamer walk(this);
  walk.Run();
}
