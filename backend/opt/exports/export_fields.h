// The instruction and block fields that import and export placement, the
// alpha-output map and the interpolator assignment read and write, and the
// small questions they share.
//
// Per-kind words (IRInst::kindData) of the instructions concerned:
// - exports and interpolator loads: words 0-3 the component semantics, word 4
//   the output (input) register type, word 5 its number (the input index);
// - interpolator loads: word 7 the interpolation-mode word, whose low byte
//   holds bit 0 centre sampling, bit 1 per-sample, bit 2 constant, bit 3 no
//   perspective;
// - allocation instructions: word 0 the allocation count (the exports that
//   depend on it, minus one; 0 for one or none);
// - fetches: word 0 the resource number (negative: none).
#pragma once

#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

// Allocation region: the IC allocation has executed when control is in the
// block, so exports may be placed in it.
inline constexpr uint32_t kBlockAllocRegion = 0x8;

inline constexpr uint32_t kOpKindGeometryExport = 14;
inline constexpr uint32_t kOpKindExport = 18;
inline constexpr uint32_t kOpKindInterpLoad = 33;

inline uint32_t IoRegType(const IRInst* i) { return i->kindData[4]; }
inline int32_t IoIndex(const IRInst* i) { return static_cast<int32_t>(i->kindData[5]); }
inline void SetIoIndex(IRInst* i, int32_t n) { i->kindData[5] = static_cast<uint32_t>(n); }

inline uint32_t InterpolationMode(const IRInst* i) { return i->kindData[7]; }
inline void SetInterpolationMode(IRInst* i, uint32_t mode) { i->kindData[7] = mode; }

inline int32_t AllocationCount(const IRInst* i) { return static_cast<int32_t>(i->kindData[0]); }
inline void SetAllocationCount(IRInst* i, int32_t n) { i->kindData[0] = static_cast<uint32_t>(n); }

inline int32_t FetchResourceIndex(const IRInst* i) { return static_cast<int32_t>(i->kindData[0]); }

inline IRInst* AsIRInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
inline bool IsLive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
inline bool IsPhiInst(const IRInst* i) { return i->opInfo->opcode == static_cast<uint32_t>(OpTables::IrPhi); }
inline bool IsExportKind(const IRInst* i) {
  return i->opInfo->opKind == kOpKindExport || i->opInfo->opKind == kOpKindGeometryExport;
}

// Gradients, texture and vertex fetches, scratch and constant-buffer access,
// data-share access, UAV and ring-buffer loads, data-share allocation.
inline bool IsFetchLikeKind(uint32_t k) {
  switch (k) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43: case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}
inline bool IsFetchLike(const IRInst* i) { return IsFetchLikeKind(i->opInfo->opKind); }

// The op-table row marks the operation component-wise and not cross-channel.
inline bool ParallelOp(const IRInst* i, Compiler* c) {
  const uint32_t op = i->opInfo->opcode;
  HwLimits* hw = c->target;
  if (static_cast<int64_t>(op) >= hw->TableSize()) return false;
  const uint32_t row = hw->GetOpTable()[op].flags;
  return (row & kOpRowVector) != 0 && (row & kOpRowCrossChannel) == 0;
}

// The write mask forces some channel to 0.0 or 1.0.
inline bool MaskForcesChannel(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c) {
    if (m[c] == 2 || m[c] == 3) return true;
  }
  return false;
}

// A new allocation instruction writing (type, 0) with count 0, unplaced.
IRInst* NewAllocInst(OpTables::Op op, OpTables::RegType type, Compiler* compiler);
// Adds alloc as ordering input of inst (nothing without an allocation).
void AddOrderingInput(IRInst* inst, IRInst* alloc, Compiler* compiler);
// Places inst at the top of b: after the entry marker, or after the phis that
// follow it. The exit marker is live and no phi, so a place always exists.
void PlaceAtTop(Block* b, IRInst* inst);

// Colour usages are numbered per kind: primary colour (usage 7) index i is
// register 2i, secondary colour (usage 8) index i register 2i + 1.
int AdjustUsageIndex(int usage, int index);
// Whether inst may itself write an output register for the export swizzle s.
bool CanBeExport(IRInst* inst, SwizzleOrMaskInfo s, Compiler* compiler);
// Whether inst's channels may be rearranged to match an export.
bool CanAdjustMaskAsRequiredByExport(IRInst* inst, Compiler* compiler);
