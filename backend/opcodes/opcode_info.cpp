/*
 * Counts operation inputs for the rules that OperationInputsFor does not answer inline, then adds
 * the fetch extras. A rule not listed returns -1 before that addition, so the extras cannot
 * disturb the marker.
 */
#include "backend/opcodes/opcode_info.h"

#include "backend/ir/ir_inst.h"

int OpcodeInfo::OperationInputsByRule(int rule, int n) const {
  int count;
  switch (rule) {
    case opinputs::kSourcesLessOne:
      count = n - 1;
      break;
    case opinputs::kOneOrTwo:
      // Every n other than 1, zero included, counts as 2.
      count = n == 1 ? 1 : 2;
      break;
    case opinputs::kTextureByOpcode:
      switch (opcode) {
        case OpTables::IrGather4_O: case OpTables::IrGather4_C_O: case OpTables::IrGather4_O_EXT:
        case OpTables::IrGather4_C_O_EXT: case OpTables::IrSampleCLTarn: case OpTables::IrSampleCBTarn:
          count = 2;
          break;
        case OpTables::IrGetSampleInfo: case OpTables::IrGetSampleInfoExt:
          count = 0;
          break;
        default:
          count = 1;
      }
      break;
    default:
      return -1;
  }
  return count + ExtraFetchInputs();
}

