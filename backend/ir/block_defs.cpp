// The definitions a block pushes on the registers' SSA name stacks during
// renaming: defRegs, the registers defined in the block (each once, in the
// order of its first push), and outDefs, the instruction holding each one's
// value at the block's end, so that the pushes can be undone and the end
// values pushed again.
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"

namespace {

bool Lists(Vector<VRegInfo*>* regs, const VRegInfo* r) {
  for (uint32_t i = 0; i < regs->Count(); ++i) {
    if ((*regs)[i] == r) return true;
  }
  return false;
}

}  // namespace

void Block::PushDefNode(VRegInfo* r, CurrentValue* v) {
  if (!Lists(defRegs, r)) defRegs->Append(r);
  r->SSA_NameStackPush(this, v);
}

void Block::PushDefNodeAtBottom(VRegInfo* r, CurrentValue* v) {
  if (!Lists(defRegs, r)) defRegs->Append(r);
  r->nameStack->Insert(0);
  (*r->nameStack)[0] = v;
}

void Block::AddOutDefInst(VRegInfo* r, CurrentValue* v) {
  if (Lists(defRegs, r)) return;
  defRegs->Append(r);
  outDefs->Append(v->inst);
  r->SSA_NameStackPush(this, v);
}

void Block::CollectOutDefInsts() {
  while (outDefs->Count() != 0) outDefs->Remove(outDefs->Count() - 1);
  for (uint32_t k = 0; k < defRegs->Count(); ++k) {
    VRegInfo* r = (*defRegs)[k];
    uint32_t n = r->nameStack->Count();
    CurrentValue* top = n != 0 ? (*r->nameStack)[n - 1] : nullptr;
    if (top == nullptr) compiler->Error(kResultInternal);
    outDefs->Append(top->inst);
  }
}

void Block::PopAllDefNodes() {
  for (uint32_t k = defRegs->Count(); k-- > 0;) {
    VRegInfo* r = (*defRegs)[k];
    if (r->nameStack->Count() != 0) r->SSA_NameStackPop();
    r->lastPushBlock = -1;
    r->lastPushCaller = -1;
  }
}

void Block::PushOutDefInsts() {
  // After a PushDefNode that followed the last CollectOutDefInsts the lists
  // differ in length; the missing end values are not known.
  if (outDefs->Count() < defRegs->Count()) compiler->Error(kResultInternal);
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  for (uint32_t k = 0; k < defRegs->Count(); ++k) {
    VRegInfo* r = (*defRegs)[k];
    IRInst* i = (*outDefs)[k];
    if (i == nullptr) compiler->Error(kResultInternal);
    // A phi stands for itself: its own record (kept in slot 0 of its value
    // vector), not the value that flowed into it from one caller, which is
    // not what the register holds when the body is walked for another call.
    // Only its own record lets the active-definition search look below an
    // entry phi whose call is no longer walked.
    CurrentValue* v = nullptr;
    if (i->opInfo->opcode == OpTables::IrPhi) {
      ValueData* own = i->GetValueData(0);
      v = own != nullptr ? own->AsCurrentValue() : nullptr;
      if (v != nullptr && v->inst != i) v = nullptr;
    }
    if (v == nullptr) v = new (scratch) CurrentValue(i, compiler);
    r->SSA_NameStackPush(this, v);
  }
}
