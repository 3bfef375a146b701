// Assembly dispatch by operation kind, the register type of temporaries, and
// the search along a chain of partial writes.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/machine_assembler.h"

void OpcodeInfo::Assemble(IRInst* inst, MachineAssembler* as, char* buffer, Compiler* compiler) {
  switch (opKind) {
    case 6:
      as->AssembleMoveBase(inst, buffer, compiler);
      break;
    case 7:
      as->AssembleKill(inst, buffer, compiler);
      break;
    case 9: case 13: case 15: case 16: case 17: case 19: case 22:
    case 56: case 57: case 58: case 59: case 60: case 61: case 62:
      as->AssembleAlu(inst, buffer, compiler);
      break;
    case 11:
      as->AssembleKill2(inst, buffer, compiler);
      break;
    case 14:
      as->AssembleGeomExport(inst, buffer, compiler);
      break;
    case 18:
      as->AssembleExport(inst, buffer, compiler);
      break;
    case 20: case 36: case 37:
      as->AssembleTextureFetch(inst, buffer, compiler);
      if (compiler->currentCfg != nullptr) compiler->currentCfg->RecordTextureFetchStats(inst);
      break;
    case 21:
      as->AssembleMove(inst, buffer, compiler);
      break;
    case 38:
      as->AssembleVertexFetch(inst, buffer, compiler);
      break;
    case 39:
      as->AssembleMemStore(inst, buffer, compiler);
      break;
    case 40:
      as->AssembleMemStoreAlu(inst, buffer, compiler);
      break;
    case 41:
      as->AssembleMemLoad(inst, buffer, compiler);
      break;
    case 42:
      as->AssembleMemLoadAlu(inst, buffer, compiler);
      break;
    case 43:
      as->AssembleMemLoadViaVtxFetch(inst, buffer, compiler);
      break;
    case 48:
      as->AssembleDSLoad(inst, buffer, compiler);
      break;
    case 49:
      as->AssembleDSStore(inst, buffer, compiler);
      break;
    case 50:
      as->AssembleFence(inst, buffer, compiler);
      break;
    case 51: case 53:
      as->AssembleUavOrRbufLoad(inst, buffer, compiler);
      break;
    case 52:
      as->AssembleUavStoreOp(inst, buffer, compiler);
      break;
    case 54:
      as->AssembleGdsOp(inst, buffer, compiler);
      break;
    case 55:
      as->AssembleLdVpmAcMask(inst, buffer, compiler);
      break;
    case 64:
      as->AssembleJumpTable(inst, buffer, compiler);
      break;
    default:
      // Pseudo-operations (phis, merges, loads of constants, presubtracts and
      // the like) and the one-input compares emit nothing.
      break;
  }
}

OpTables::RegType GetTempRegType(OpTables::RegType) { return OpTables::kRegR; }

// The partial-write input is the last source. A chain that came back to an
// instruction it passed would never end; a second cursor moving at half speed
// meets the walk in that case, and the walk answers null.
IRInst* FindPWDependency(IRInst* inst, int c) {
  IRInst* slow = inst;
  bool advanceSlow = false;
  while (inst != nullptr) {
    if (inst->operands[0].swizzle[c] == 0) return inst;
    if ((inst->flags & kInstPartialWrite) == 0 || inst->numInputs < 1) return nullptr;
    inst = inst->GetParm(inst->numInputs);
    if (advanceSlow) slow = slow->GetParm(slow->numInputs);
    advanceSlow = !advanceSlow;
    if (inst == slow) return nullptr;
  }
  return nullptr;
}
