// The active definition of a register during renaming: the value on its SSA
// name stack that reaches the asking block, with the glue that carries a
// temporary across the boundary of a subroutine that is not inlined (a phi at
// the subroutine's entry with one source per caller, a callee definition at
// the return point of a call).
//
// A context is a pair (function entry block, caller index): which body is
// walked and through which call. Renaming walks a subroutine body once per
// call, so one register can have different active definitions in one block.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"

namespace {

struct Context {
  Block* entry;
  int32_t caller;
};

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

Block* FunctionOf(const Block* b, const CFG* cfg) {
  if (b != nullptr && b->functionEntry != nullptr) return b->functionEntry;
  return cfg->entryBlock;
}

Context OfBlock(const Block* b, const CFG* cfg) { return {FunctionOf(b, cfg), b->callerIndex}; }

// The context of a value: its block's function entry, through the call that
// function is walked for.
Context OfValue(const CurrentValue* v, const CFG* cfg) {
  Block* e = FunctionOf(v->inst->block, cfg);
  return {e, e->callerIndex};
}

// The main program is walked once, whatever caller index its blocks carry.
bool Same(Context a, Context b) {
  return a.entry == b.entry && (!a.entry->IsSubrEntry() || a.caller == b.caller);
}

// The call block that a subroutine's context is walked through; null when the
// index names no caller.
CallBlock* CallerOf(Context ctx) {
  if (!ctx.entry->IsSubrEntry()) return nullptr;
  Vector<CallBlock*>* callers = static_cast<SubrEntryBlock*>(ctx.entry)->callers;
  if (ctx.caller < 0 || static_cast<uint32_t>(ctx.caller) >= callers->Count()) return nullptr;
  return (*callers)[static_cast<uint32_t>(ctx.caller)];
}

CallBlock* RequireCaller(Context ctx, Compiler* c) {
  CallBlock* q = CallerOf(ctx);
  if (q == nullptr) c->FailWithoutRetry(kResultInternal);
  return q;
}

// A walk from call to caller visits each call block once in a sound graph;
// more steps than blocks made means the callers form a cycle.
void CountStep(int& steps, Compiler* c) {
  if (++steps > c->blockIdCounter) c->FailWithoutRetry(kResultInternal);
}

// The destination of a glue instruction: the register under its effective
// name with all channels written.
void WriteRegister(IRInst* inst, VRegInfo* r) {
  inst->SetOperandWithVReg(0, r);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(0u);
}

Block* ReturnPoint(CallBlock* q) {
  for (uint32_t k = 0; k < q->successors->Count(); ++k) {
    Block* s = (*q->successors)[k];
    if (s != nullptr && (s->IsSimple() || s->IsExit())) return s;
  }
  return nullptr;
}

}  // namespace

CurrentValue* VRegInfo::GetActiveDef(Block* b, Compiler* c) {
  CFG* cfg = c->currentCfg;
  Block* entry = cfg->entryBlock;
  CurrentValue* v;

  // 1. The starting value.
  const uint32_t depth = nameStack->Count();
  if (depth == 0) {
    v = GenerateInitializationCode(entry, c);
    if (v == nullptr) return nullptr;
    entry->PushDefNode(this, v);
    if (FunctionOf(b, cfg) == entry || !IsTemp()) return v;
  } else {
    uint32_t k = depth - 1;
    v = (*nameStack)[k];
    if (!IsTemp()) return v;
    // An entry phi of this register in a subroutine whose current call is
    // not being walked merges every call's value: for the call returned
    // through, the register holds what it held when that call was made, the
    // phi's source for that call. The phi need not lie where the entry put
    // it: a body that overwrote the register and then copied the entry value
    // back (a parameter saved and restored around an inlined call) left the
    // phi above its own writes, so the value below it is one the body
    // overwrote. Without a source, the value below the phi reaches. An entry
    // phi of another register (a parameter the body copied into this one,
    // such as an inout argument handed back one register further on) is a
    // value the body left, found through its call.
    bool sourced = false;
    int steps = 0;
    for (;;) {
      Block* pb = v->inst->block;
      if (!IsPhi(v->inst) || pb == nullptr || !pb->IsSubrEntry() || v->inst->operands[0].reg != this) break;
      CallBlock* q = CallerOf({pb, pb->callerIndex});
      if (q != nullptr && q->active) break;
      if (q != nullptr) {
        CurrentValue* s = PhiSourceValue(v->inst, pb->callerIndex + 1);
        if (s != nullptr && s != v && s->inst != nullptr && s->inst == v->inst->GetParm(pb->callerIndex + 1)) {
          CountStep(steps, c);
          v = s;
          sourced = true;
          continue;
        }
      }
      // (Once a source was taken the stack no longer says what lies below.)
      if (sourced) break;
      if (k == 0) {
        // Nothing below: the value before every definition, the register's
        // initialisation code, which goes to the bottom of the stack (the
        // entry block's place) so that the values above it stay current.
        v = GenerateInitializationCode(entry, c);
        if (v == nullptr) return nullptr;
        entry->PushDefNodeAtBottom(this, v);
        break;
      }
      v = (*nameStack)[--k];
    }
  }

  // 2. Leaving the subroutines whose calls are no longer walked.
  Context ctx = OfValue(v, cfg);
  CallBlock* left = nullptr;
  int steps = 0;
  while (ctx.entry->IsSubrEntry()) {
    CountStep(steps, c);
    CallBlock* q = RequireCaller(ctx, c);
    if (q->active) break;
    left = q;
    ctx = OfBlock(q, cfg);
  }
  if (left != nullptr) {
    Block* s = ReturnPoint(left);
    if (s == nullptr) c->FailWithoutRetry(kResultInternal);
    IRInst* def = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrCalleeDef, c);
    def->SetupForValueNumbering(c);
    WriteRegister(def, this);
    def->operands[0].regNum = static_cast<int32_t>(def->id);
    def->SetParm(1, v->inst, false, c);
    BumpDefs(def);
    s->Prepend(*def);
    CurrentValue* nv = NewValueRecord(def, c);
    s->AddOutDefInst(this, nv);
    v = nv;
    ctx = OfBlock(left, cfg);
  }

  // 3. The value belongs to the asking block's own context.
  const Context asking = OfBlock(b, cfg);
  if (Same(ctx, asking)) return v;

  // 4. Entering the subroutines between the value's context and the asking
  // block's: their contexts are collected outward, then an entry phi is
  // made (or reused) in each, from the outermost inward.
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Vector<Block*>* entries = Vector<Block*>::Create(scratch);
  Vector<int32_t>* callerIndices = Vector<int32_t>::Create(scratch);
  steps = 0;
  for (Context at = asking; !Same(at, ctx);) {
    CountStep(steps, c);
    entries->Append(at.entry);
    callerIndices->Append(at.caller);
    at = OfBlock(RequireCaller(at, c), cfg);
  }
  for (uint32_t n = entries->Count(); n-- > 0;) {
    auto* f = static_cast<SubrEntryBlock*>((*entries)[n]);
    const int32_t j = (*callerIndices)[n];
    IRInst* first = static_cast<IRInst*>(static_cast<DListNode*>(f->entryInst->next));
    IRInst* phi = first;
    if (first == f->exitInst || !IsPhi(first) || first->operands[0].reg != this) {
      phi = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrPhi, c);
      phi->SetupForValueNumbering(c);
      const int sources = static_cast<int>(f->callers->Count());
      for (int k = 1; k <= sources; ++k) {
        phi->SetOperand(k, static_cast<IRInst*>(nullptr), c);
        phi->ClearOperand(k);
      }
      phi->numInputs = sources;
      WriteRegister(phi, this);
      BumpDefs(phi);
      f->Prepend(*phi);
    }
    phi->SetParm(j + 1, v->inst, false, c);
    SetPhiSourceValue(phi, j + 1, v);
    CurrentValue* nv = NewValueRecord(phi, c);
    phi->SetValueData(0, nv);
    f->AddOutDefInst(this, nv);
    SetPhiIncomingValue(phi, v);
    v = nv;
  }
  InternalVector::Release(callerIndices);
  InternalVector::Release(entries);
  return v;
}
