#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"

namespace {

bool IsOp(const IRInst* i, OpTables::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }

bool IsLoadedConstant(const IRInst* i) {
  return IsOp(i, OpTables::IrLoadConst) && i->operands[0].regType != OpTables::kRegSMI;
}

// The interpolated input whose readers skip inst, or null.
IRInst* BypassedInput(const IRInst* inst) {
  if (IsOp(inst, OpTables::IrMulFloat) && inst->numInputs >= 2) {
    IRInst* a = inst->GetParm(1);
    IRInst* b = inst->GetParm(2);
    if (IsOp(a, OpTables::IrLoadInterp) && IsLoadedConstant(b)) return a;
    if (IsOp(b, OpTables::IrLoadInterp) && IsLoadedConstant(a)) return b;
    return nullptr;
  }
  if (inst->opInfo->opKind == kOpKindMove && (inst->clamp || inst->resultShift != 0) && inst->numInputs >= 1) {
    IRInst* a = inst->GetParm(1);
    if (IsOp(a, OpTables::IrLoadInterp)) return a;
  }
  return nullptr;
}

}  // namespace

void DeleteCodeForVs(CFG* cfg) {
  // The users are found through the use lists, which are followed only while
  // the CFG keeps them.
  if (cfg->shaderKind != 1 || (cfg->flags & kCfgUseLists) == 0) return;
  Compiler* c = cfg->compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListNode* n = b->insts.First(); n != nullptr; n = n->Next()) {
      IRInst* inst = static_cast<IRInst*>(n);
      if ((inst->flags & kInstAlive) == 0 || inst->useList == nullptr || inst->useList->Count() == 0) continue;
      IRInst* input = BypassedInput(inst);
      if (input == nullptr) continue;
      // The users are taken from a copy of the use list, which the re-pointing
      // shrinks; a user listed twice is re-pointed in full the first time.
      Vector<IRInst*>* users = Vector<IRInst*>::Create(scratch, inst->useList->Count());
      for (uint32_t u = 0; u < inst->useList->Count(); ++u) users->Append((*inst->useList)[u]);
      for (uint32_t u = users->Count(); u-- > 0;) {
        IRInst* user = (*users)[u];
        for (int k = 1; k <= user->numInputs; ++k) {
          if (user->GetParm(k) == inst) user->SetParm(k, input, true, c);
        }
      }
      InternalVector::Release(users);
    }
  }
}
