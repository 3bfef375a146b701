#include "backend/opcodes/opcode_info.h"

#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_rows.h"

OpcodeInfo::OpcodeInfo(OpTables::Op op) {
  const OpcodeRow& row = kOpcodeRows[op];
  opcode = static_cast<uint32_t>(op);
  channelClass = row.channelClass;
  opKind = row.opKind;
  fetchFlags |= row.fetchFlags;
}

int OpcodeInfo::OperationInputsFor(int n) const {
  int count;
  switch (opKind) {
    case 4: case 7: case 8: case 12: case 49: case 54: case 56: case 64:
      count = 1;
      break;
    case 6: case 15: case 18: case 20: case 21: case 25: case 27: case 38:
      count = (opcode == OpTables::IrGetBufferInfo || opcode == OpTables::IrGetBufferInfoExt) ? 0 : 1;
      break;
    case 11: case 13: case 19: case 26: case 39: case 40: case 41: case 43: case 48: case 51:
    case 52: case 53: case 57: case 58: case 61:
      count = 2;
      break;
    case 14:
      count = n - 1;
      break;
    case 16: case 36: case 59: case 60: case 62:
      count = 3;
      break;
    case 17:
      count = 8;
      break;
    case 22: case 29: case 30: case 55:
      count = 0;
      break;
    case 23: case 24: case 28: case 50: case 63:
      count = n;
      break;
    case 37:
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
    case 42:
      count = n == 1 ? 1 : 2;
      break;
    default:
      return -1;
  }
  if (fetchFlags & (kFetchOneExtraInput | kFetchOneExtraInputExt))
    count += 1;
  else if (fetchFlags & kFetchTwoExtraInputs)
    count += 2;
  return count;
}

int OpcodeInfo::OperationInputs(const IRInst* inst) const { return OperationInputsFor(inst->numInputs); }
