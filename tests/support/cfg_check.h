// Consistency checks of a structured block graph, for the tests and the fuzz
// target of control-flow optimisation: edges are symmetric; every block that
// an edge, a structure field or an instruction names is in the block list;
// the instructions of the lists, the root set and the registers' definition
// and use lists agree; loop depths step by one exactly at loop boundaries;
// and, on request, the main program has the canonical shape. Header only;
// answers the first fault found as text, empty when there is none.
#pragma once

#include <set>
#include <string>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"

namespace vxtest {

// Works in passes whose order matters. The first collects the listed blocks and instructions, and
// the second checks edges, structure fields and instruction lists against those sets. The later
// passes follow successor edges without a null test, because the second has already returned on a
// null one. The graph is only read.
inline std::string CheckGraph(CFG* cfg, bool canonical) {
  std::set<const Block*> listed;
  std::set<const IRInst*> insts;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    const Block* b = static_cast<Block*>(n);
    listed.insert(b);
    // entryInst and exitInst are sentinels that bound the list and stay out of insts, so a root or
    // a condition that points at one counts as held by no block.
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      insts.insert(static_cast<IRInst*>(static_cast<DListNode*>(p)));
    }
  }
  auto name = [](const Block* b) { return std::string(b->TypeName()) + " " + std::to_string(b->id); };
  // Null passes, since a structure field may be unset; a field that must be set needs its own null
  // test.
  auto inList = [&](const Block* b) { return b == nullptr || listed.count(b) != 0; };
  // Parallel edges are matched by number, not just by presence: if b lists s twice as successor
  // and s lists b once as predecessor, 2 against 1 is a fault.
  auto count = [](Vector<Block*>* v, const Block* x) {
    int k = 0;
    for (uint32_t i = 0; i < v->Count(); ++i) k += (*v)[i] == x;
    return k;
  };

  std::set<VRegInfo*> regs;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
      Block* s = b->GetSuccessor(static_cast<int>(i));
      if (s == nullptr) return "null successor of " + name(b);
      if (!inList(s)) return name(b) + " has a successor outside the list";
      if (count(b->successors, s) != count(s->predecessors, b)) return "edge " + name(b) + " -> " + name(s) + " one-sided";
    }
    // The same test from the other end finds an edge recorded only in a predecessor list, which
    // the successor loop never visits.
    for (uint32_t i = 0; i < b->NumPredecessors(); ++i) {
      Block* p = b->GetPredecessor(static_cast<int>(i));
      if (p == nullptr) return "null predecessor of " + name(b);
      if (!inList(p)) return name(b) + " has a predecessor outside the list";
      if (count(b->predecessors, p) != count(p->successors, b)) return "edge " + name(p) + " -> " + name(b) + " one-sided";
    }
    // Structure fields.
    bool fieldsOk = true;
    if (b->IsIfHeader()) {
      auto* h = static_cast<IfHeader*>(b);
      // Membership is tested before footer->header is read, so a footer pointer that is not in the
      // list is compared but not dereferenced.
      fieldsOk = inList(h->thenBlock) && inList(h->elseBlock) && inList(h->footer) && inList(h->enclosingIf) &&
                 h->footer != nullptr && h->footer->header == h;
    } else if (b->IsIfFooter()) {
      fieldsOk = inList(static_cast<IfFooter*>(b)->header);
    } else if (b->IsLoopHeader()) {
      auto* l = static_cast<LoopHeader*>(b);
      fieldsOk = inList(l->loopFooter) && inList(l->postLoopFooter) && inList(l->enclosingLoop) &&
                 inList(l->exitTestBreak);
    } else if (b->IsLoopFooter()) {
      fieldsOk = inList(static_cast<LoopFooter*>(b)->header);
    } else if (b->IsPostLoopFooter()) {
      fieldsOk = inList(static_cast<PostLoopFooter*>(b)->header);
    } else if (b->IsBreak() || b->IsContinue()) {
      fieldsOk = inList(static_cast<BreakOrContinueBlock*>(b)->loop);
    } else if (b->IsCall()) {
      auto* call = static_cast<CallBlock*>(b);
      fieldsOk = inList(call->calleeEntry) && call->calleeEntry != nullptr;
      if (fieldsOk) {
        // The callee must list this call exactly once: k is 0 when the call is missing and 2 when
        // it was added twice, and both fail.
        int k = 0;
        for (uint32_t i = 0; i < call->calleeEntry->callers->Count(); ++i) k += (*call->calleeEntry->callers)[i] == call;
        fieldsOk = k == 1;
      }
    } else if (b->IsSubrEntry()) {
      auto* e = static_cast<SubrEntryBlock*>(b);
      fieldsOk = inList(e->exitBlock);
      for (uint32_t i = 0; fieldsOk && i < e->callers->Count(); ++i) fieldsOk = inList((*e->callers)[i]);
    } else if (b->IsSubrExit()) {
      fieldsOk = inList(static_cast<SubrExitBlock*>(b)->entryBlock);
    }
    // The text also covers an if header whose footer is null or points back to another header, and
    // a call that is missing or repeated in its callee's callers.
    if (!fieldsOk) return name(b) + " names a block outside the list";
    // Instructions.
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (inst->block != b) return "an instruction of " + name(b) + " names another block";
      if ((inst->flags & kInstAlive) == 0) return "a dead instruction in " + name(b);
      // In SSA form no register is collected, so regs stays empty and the use and definition lists
      // are not examined; the owner and alive tests above still apply.
      if ((cfg->flags & kCfgSsaForm) != 0) continue;
      if (inst->numOutputs >= 1 && inst->operands[0].reg != nullptr) regs.insert(inst->operands[0].reg);
      // Operand 0 is the output, so the inputs run from 1 up to and including numInputs.
      for (int k = 1; k <= inst->numInputs; ++k) {
        const IRInst::Operand* op = inst->GetOperand(k);
        if (op != nullptr && op->reg != nullptr) regs.insert(op->reg);
      }
    }
    if (b->IsIfHeader()) {
      IRInst* cond = static_cast<IfHeader*>(b)->condition;
      // insts is asked first, so cond->block is read only for an instruction known to be in a
      // block. A null condition is accepted.
      if (cond != nullptr && (insts.count(cond) == 0 || cond->block != b)) return name(b) + " has a condition elsewhere";
    }
  }
  for (uint32_t i = 0; i < cfg->rootSet->Count(); ++i) {
    if (insts.count((*cfg->rootSet)[i]) == 0) return "a root that no block holds";
  }
  // regs holds just the registers that a listed instruction has as output or input.
  for (VRegInfo* r : regs) {
    for (uint32_t i = 0; i < r->uses->Count(); ++i) {
      if (insts.count((*r->uses)[i]) == 0) return "a register's use list names an instruction no block holds";
    }
    for (uint32_t i = 0; i < r->defs->Count(); ++i) {
      if (insts.count((*r->defs)[i]) == 0) return "a register's definition list names an instruction no block holds";
    }
  }

  // Every loop counts the break and continue blocks that leave it.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (!b->IsLoopHeader()) continue;
    auto* l = static_cast<LoopHeader*>(b);
    int breaks = 0, continues = 0;
    // A block belongs to the loop its field names, whatever its nesting or edges: a break inside
    // an inner loop counts for the outer loop if it names that one.
    for (const Block* x : listed) {
      if (x->IsBreak() && static_cast<const BreakOrContinueBlock*>(x)->loop == l) ++breaks;
      if (x->IsContinue() && static_cast<const BreakOrContinueBlock*>(x)->loop == l) ++continues;
    }
    if (breaks != l->breakCount || continues != l->continueCount) {
      return name(b) + " counts " + std::to_string(l->breakCount) + " breaks and " +
             std::to_string(l->continueCount) + " continues, has " + std::to_string(breaks) + " and " +
             std::to_string(continues);
    }
  }

  // Loop depths: one deeper into a body, one shallower out of it.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* a = static_cast<Block*>(n);
    // Edges out of a subroutine exit and into a subroutine entry are exempt, as call sites may lie
    // at other loop depths than the subroutine's blocks.
    if (a->IsExit() || a->IsSubrExit()) continue;
    for (uint32_t i = 0; i < a->NumSuccessors(); ++i) {
      Block* b = a->GetSuccessor(static_cast<int>(i));
      if (b->IsSubrEntry()) continue;
      // delta is the depth of a minus the depth of b that the edge requires. With a header at
      // depth 1, successor 0 must be at 2 (1 == 2 - 1), and the loop footer at 2 returns to the
      // header at 1 (2 == 1 + 1). A break to the post-loop footer also steps out by one; other
      // edges keep the depth.
      int delta = 0;
      if (a->IsLoopFooter() && b == static_cast<LoopFooter*>(a)->header) delta = 1;
      if (a->IsLoopHeader() && i == 0) delta = -1;
      if (a->IsBreak() && b->IsPostLoopFooter()) delta = 1;
      if (a->loopDepth != b->loopDepth + delta) {
        return "loop depth " + std::to_string(a->loopDepth) + " of " + name(a) + " against " +
               std::to_string(b->loopDepth) + " of " + name(b);
      }
    }
  }

  if (canonical) {
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
      Block* b = static_cast<Block*>(n);
      // The walk ends at the exit block, so blocks listed after it are not held to the canonical
      // shape.
      if (b->IsExit()) break;
      if ((b->IsIfFooter() || b->IsPostLoopFooter()) && b->HasSuccessors()) {
        bool ok = false;
        for (uint32_t i = 0; i < b->NumSuccessors(); ++i) {
          Block* s = b->GetSuccessor(static_cast<int>(i));
          ok = ok || s->IsSimple() || s->IsExit();
        }
        if (!ok) return name(b) + " is followed by no plain block";
      }
      // A header without predecessors passes, as there is no edge on which a plain block could
      // stand.
      if ((b->IsIfHeader() || b->IsLoopHeader()) && b->HasPredecessors() && b->GetSimplePredecessor() == nullptr) {
        return name(b) + " is preceded by no plain block";
      }
      if (b->IsSimple() && b->NumSuccessors() == 1) {
        Block* s = b->GetSuccessor(0);
        // In a plain chain A, B, C where C has no successor, the pair A and B is reported, but B
        // and C is not, because the second block must have exactly one successor.
        if (s->IsSimple() && s->NumPredecessors() == 1 && s->NumSuccessors() == 1) {
          return name(b) + " and " + name(s) + " are not fused";
        }
      }
    }
  }
  return std::string();
}

}  // namespace vxtest
