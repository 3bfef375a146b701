// Thread-group barriers, the maximum-thread-block literal and the UAV
// return-buffer services of the IL translation.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"

class CFG;
class Compiler;
class IRInst;

// What the translation keeps per UAV (CFG::uavTranslationRecords, by UAV id).
struct UavRecord {
  uint8_t loadsExchanged = 0;          // FixUavLoadFromDbToCb has run
  Vector<IRInst*>* loadPairs = nullptr;  // pairs of loads of the UAV
  IRInst* returnStride = nullptr;      // definition of the return-buffer stride literal
  int32_t returnStart = 0;             // temporary holding the start position (channel y)
};

// Computes at the shader's start the per-thread values a software barrier
// needs (x all ones, y the group id under the thread-block mask, z the lane);
// answers the temporary's number.
int InitBarrier(CFG* cfg, Compiler* compiler);
// A barrier (IrFence, not placed) reading the barrier temporary and the
// integer constant register that holds -1, unless the target has a native
// barrier.
IRInst* CreateBarrierInst(int barrierTemp, CFG* cfg, Compiler* compiler);
// Operand operandIndex of inst reads the shader's maximum-thread-block
// literal, made on first use.
void SetMaxTBAsOperand(IRInst* inst, int operandIndex, CFG* cfg);
// The start of this thread's slot in the UAV's return buffer, computed at the
// shader's start; recorded in the UAV's record.
void ComputeUavRtnBufStartPos(int uav, CFG* cfg, Compiler* compiler);
// Exchanges the destinations (and definition-list entries) of each pair of
// loads; a last unpaired entry is left alone.
void FixUavLoadFromDbToCb(Vector<IRInst*>* pairs);
// The UAV's record, made on first use (null for an id the UAV table has no
// record for).
UavRecord* UavRecordOf(CFG* cfg, int uav);
