// The default bodies of the machine-assembler interface that every target
// shares: the static-if jump and the constant-usage maps.
#include "backend/target/machine_assembler.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/target/assembler.h"
#include "sc_interface.h"

void MachineAssembler::AssembleIfHeaderStatic(IfHeader* header, DList* list, Compiler* compiler) {
  IRInst* cond = header->condition;
  if (cond == nullptr) compiler->Error(kResultInternal);
  // Only a not-equal condition makes the jump test for false; any other relation gives a true
  // sense.
  const bool sense = GetRelOp(cond) != OpTables::RelOpNotEqual;
  // The boolean constant's register: its definition's, or the operand's own
  // number when nothing defines it.
  const IRInst* def = cond->GetParm(1);
  const int reg = def != nullptr ? compiler->currentCfg->EncodingForAsmIgnoreUndef(def) : cond->operands[1].regNum;
  // The list goes out first so that its code precedes the jump in the program.
  AssembleIRList(*list, (header->flags & kBlockAssembleFlag) != 0);
  const uint32_t jump = EmitCJmp(sense, reg, false);
  // The jump's target is still unknown here, so its CF index is kept until the address can be
  // filled in.
  DrivingAssembler()->pendingJumps->Append(jump);
}

void MachineAssembler::UpdateConstMasks(IRInst* inst) {
  const IRInst::Operand& d = inst->operands[0];
  // Mask value 1 means not written, while 0, 2 and 3 (written, forced zero, forced one) count as
  // writes. A mask of 1,1,0,1 therefore marks the register, and 1,1,1,1 leaves the maps alone.
  bool writes = false;
  for (int c = 0; c < 4; ++c) writes = writes || d.swizzle[c] != 1;
  if (!writes) return;
  Assembler* as = DrivingAssembler();
  Compiler* compiler = as != nullptr ? as->compiler : nullptr;
  // Without a current CFG there is no register encoding to look up, so nothing is marked.
  if (compiler == nullptr || compiler->currentCfg == nullptr) return;
  _SC_HWSHADER* hw = compiler->GetHw();
  if (hw == nullptr) return;
  const int r = compiler->currentCfg->EncodingForAsmIgnoreUndef(inst);
  switch (d.regType) {
    case OpTables::kRegC:
    case OpTables::kRegK:
      SetMapBit(hw->fConstantUsage, r);
      break;
    case OpTables::kRegB:
      SetMapBit(hw->bConstantUsage, r);
      break;
    case OpTables::kRegI:
    case OpTables::kRegKI:
      SetMapBit(hw->iConstantUsage, r);
      break;
    default:
      break;
  }
}

uint32_t MachineAssembler::floatToHWFloat(Konst k) { return k.value; }
