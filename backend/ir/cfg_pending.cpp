// Bodies of CFG operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/cfg_pending.h"

#include "backend/il/il2ir_state.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/cfg/cfg_opt.h"

// Until the IL translation expands unsigned division and remainder into their
// instruction sequences, one IrDivUInt or IrModUInt stands for the sequence.
void CFG::ExpandUDivOrUMod(VRegInfo* dst, SwizzleOrMaskInfo mask, VRegInfo* a, SwizzleOrMaskInfo sa, VRegInfo* b,
                           SwizzleOrMaskInfo sb, int quotient, Block* block) {
  IRInst* inst = new (compiler->MakeAp(Compiler::kIRArena))
      IRInst(quotient == 1 ? OpTables::IrDivUInt : OpTables::IrModUInt, compiler);
  inst->SetOperandWithVReg(0, dst);
  inst->operands[0].swizzle = mask;
  inst->SetOperandWithVReg(1, a);
  inst->operands[1].swizzle = sa;
  inst->SetOperandWithVReg(2, b);
  inst->operands[2].swizzle = sb;
  dst->BumpDefs(inst);
  a->BumpUses(1, inst);
  b->BumpUses(2, inst);
  if (block != nullptr) block->Append(*inst);
}

namespace {

constexpr CfgPendingPasses kDefaultPending = {
    nullptr,
    RunSimplifyLoops,
    RunUnrollLoops,
};

const CfgPendingPasses* pending = &kDefaultPending;

}  // namespace

const CfgPendingPasses& DefaultCfgPendingPasses() { return kDefaultPending; }

void SetCfgPendingPasses(const CfgPendingPasses* passes) {
  pending = passes != nullptr ? passes : &kDefaultPending;
}

// The IL translation, unless a test installed an entry of its own.
void CFG::IL2IR(ILInstIterator& it) {
  if (pending->il2ir != nullptr) {
    pending->il2ir(this, it);
  } else {
    RunIL2IR(this, it);
  }
}
bool CFG::SimplifyLoops() { return pending->simplifyLoops(this); }
bool CFG::UnrollLoops() { return pending->unrollLoops(this); }
