// Subroutines, calls and returns of the IL translation: the entry, exit and
// call blocks of functions that were not inlined, the main program's tie to
// the exit block, the end of an inlined function and the dynamic returns
// that the control-flow lowering resolves later.
#include "backend/il/il2ir_state.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opt/cfg/cfg_opt.h"

using namespace ilop;

namespace {

// The statement's first additional token; 0 when it has none.
uint32_t FirstAdditional(const ILInstIterator& it) {
  return it.NumAdditional() > 0 ? it.Inst()[it.AdditionalStart()] : 0u;
}

SubrEntryBlock* FindEntry(CFG* cfg, uint32_t label) {
  if (cfg->subroutineEntries == nullptr) return nullptr;
  for (uint32_t k = 0; k < cfg->subroutineEntries->Count(); ++k) {
    auto* e = static_cast<SubrEntryBlock*>((*cfg->subroutineEntries)[k]);
    if (e->functionNumber == static_cast<int32_t>(label)) return e;
  }
  return nullptr;
}

// A new entry block of label, in the subroutine list but not yet in the
// block list.
SubrEntryBlock* NewEntry(CFG* cfg, uint32_t label) {
  Arena* ir = cfg->compiler->MakeAp(Compiler::kIRArena);
  auto* e = new (ir) SubrEntryBlock(cfg->compiler);
  e->functionNumber = static_cast<int32_t>(label);
  if (e->callers == nullptr) e->callers = Vector<CallBlock*>::Create(ir);
  if (cfg->subroutineEntries == nullptr) cfg->subroutineEntries = Vector<Block*>::Create(ir);
  cfg->subroutineEntries->Append(e);
  return e;
}

bool InList(CFG* cfg, Block* b) {
  for (DListLink* p = cfg->blocks.head.next; p != nullptr && p->next != nullptr; p = p->next) {
    if (static_cast<Block*>(static_cast<DListNode*>(p)) == b) return true;
  }
  return false;
}

}  // namespace

namespace il2ir {

bool TranslateSubroutine(IL2IRState& s, uint32_t op) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  ILInstIterator& it = *s.it;
  switch (op) {
    case IL_OP_FUNC: {
      const uint32_t label = FirstAdditional(it);
      SubrEntryBlock* e = FindEntry(cfg, label);
      if (e == nullptr) {
        e = NewEntry(cfg, label);
      } else if (InList(cfg, e)) {
        // A second body of one label would chain its entry block twice.
        c->FailWithoutRetry(kResultInternal);
      }
      Chain(s, e);
      s.subroutine = e;
      Chain(s, new (ir) Block(c));
      return true;
    }
    case IL_OP_CALL: {
      const uint32_t label = FirstAdditional(it);
      auto* q = new (ir) CallBlock(c);
      q->functionNumber = static_cast<int32_t>(label);
      Chain(s, q);
      if (!s.ifs->Empty()) s.ifs->Top()->innermost = 0;
      SubrEntryBlock* e = FindEntry(cfg, label);
      if (e == nullptr) e = NewEntry(cfg, label);
      q->calleeEntry = e;
      e->callers->Append(q);
      Chain(s, new (ir) Block(c));
      return true;
    }
    case IL_OP_RET:
      if (s.subroutine == nullptr) {
        Block::MakePredAndSuccEdge(s.current, cfg->exitBlock);
        s.insertion = cfg->exitBlock;
      } else if (s.subroutine->exitBlock == nullptr) {
        auto* x = new (ir) SubrExitBlock(c);
        Chain(s, x);
        x->entryBlock = s.subroutine;
        s.subroutine->exitBlock = x;
      }
      return true;
    case IL_OP_ENDMAIN:
      Block::MakePredAndSuccEdge(s.current, cfg->exitBlock);
      s.insertion = cfg->exitBlock;
      return true;
    case IL_OP_RET_DYN: {
      // The function identifier the iterator appends; without inlining
      // there is none.
      IRInst* r = NewInst(cfg, OpTables::IrDynamicReturn);
      SetReturnFunctionId(r, static_cast<int32_t>(FirstAdditional(it)));
      cfg->BUAndDAppendValidate(r, s.current);
      cfg->returnBlocks->Append(r);
      return true;
    }
    case IL_OP_BREAK_FROM_SWITCH: {
      IRInst* r = NewInst(cfg, OpTables::IrDynamicReturnSwitch);
      cfg->BUAndDAppendValidate(r, s.current);
      cfg->returnBlocks->Append(r);
      return true;
    }
    case IL_OP_ENDFUNC: {
      // The end of an inlined function left from inside control flow: the
      // block its returns' guards end at, then a plain block.
      auto* end = new (ir) InlineFuncEndBlock(c);
      end->functionNumber = static_cast<int32_t>(FirstAdditional(it));
      Chain(s, end);
      Chain(s, new (ir) Block(c));
      return true;
    }
    default:
      return false;
  }
}

void CheckSubroutinesClosed(IL2IRState& s) {
  CFG* cfg = s.cfg;
  if (cfg->subroutineEntries == nullptr) return;
  for (uint32_t k = 0; k < cfg->subroutineEntries->Count(); ++k) {
    // A body the stream never closed with RET, or a called label whose body
    // the stream does not hold, leaves an entry without exit block: the
    // stream's structure is broken, and no later pass could lay it out.
    auto* e = static_cast<SubrEntryBlock*>((*cfg->subroutineEntries)[k]);
    if (e->exitBlock == nullptr) cfg->compiler->FailWithoutRetry(kResultInternal);
  }
}

}  // namespace il2ir
