// Register pre-assignment: the register sets a shader indexes at run time
// (pixel inputs, vertex inputs, the IL's indexed temporary arrays) are fixed
// to consecutive physical registers before SSA, taken out of the free
// register sets, and their base recorded as an index offset.
//
// Ranges and sums come from the IL and are computed in 64 bits; a register
// beyond the free-register sets ends the compile before any bit is touched.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"
#include "il_opcodes.h"

namespace {

// Target flags.
constexpr uint32_t kFeaturePinVertexInputsOnly = 0x2000;
constexpr uint32_t kFeatureScratchMemory = 0x8000;
constexpr uint32_t kFeatureTempArraysInRegisters = 0x80000;

// Range flags set by the IL translation and by the working copies.
constexpr uint32_t kRangeWorkTaken = 0x1;
constexpr uint32_t kRangeVertexWorkTaken = 0x2;
constexpr uint32_t kRangeIndexedVertexInputs = 0x4 | 0x8;
constexpr uint32_t kRangeIndexedPixelInputs = 0x10 | 0x20;

// IL register types of the indexed inputs.
constexpr ILRegType kILVertexInput = static_cast<ILRegType>(5);
constexpr ILRegType kILPixelInput = static_cast<ILRegType>(12);
constexpr ILRegType kILTexCoordInput = static_cast<ILRegType>(17);

int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// Stores a 64-bit difference into a 32-bit offset field (modulo 2^32).
int32_t ToOffset(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The register (type, k, 0) when the table holds it.
VRegInfo* Existing(CFG* cfg, OpTables::RegType type, int64_t k) {
  return cfg->vregTable->Find(type, static_cast<int>(k), 0);
}

// Every live definition of e becomes a root; pixel inputs tell the target
// the physical register of each.
void PinDefinitions(CFG* cfg, VRegInfo* e, int64_t pixelPhysical) {
  Compiler* c = cfg->compiler;
  for (uint32_t k = 0; k < e->defs->Count(); ++k) {
    IRInst* d = (*e->defs)[k];
    if ((d->flags & kInstAlive) == 0) continue;
    d->flags |= kInstRoot;
    cfg->AddToRootSet(d);
    if (pixelPhysical >= 0) c->target->AssignPixelInputsProcessing(d, static_cast<int>(pixelPhysical), c);
  }
}

void Fix(VRegInfo* e, int64_t p) {
  e->name = static_cast<int32_t>(p);
  e->flags |= kVRegPreassigned;
}

}  // namespace

void CFG::ReservePhysical(int64_t p) {
  Compiler* c = compiler;
  HwLimits* hw = c->target;
  if ((hw->featureBits & kFeatureScratchMemory) != 0 && c->retry.preAssignedToScratch == 0 &&
      p >= hw->GetTempLimit(c)) {
    c->Error(kResultRegisterAllocation);
  }
  // No attempt could reserve a register the sets do not hold.
  if (p < 0 || static_cast<uint64_t>(p) >= availablePhysicals->bitCount ||
      static_cast<uint64_t>(p) >= allocatablePhysicals->bitCount) {
    c->FailWithoutRetry(kResultRegisterAllocation);
  }
  availablePhysicals->Reset(static_cast<uint64_t>(p));
  allocatablePhysicals->Reset(static_cast<uint64_t>(p));
  flags |= kCfgPreassigned;
}

void CFG::PreAssignRegistersForPixelInputs() {
  if (shaderKind != 1 || (rangeFlags & kRangeIndexedPixelInputs) == 0) return;
  HwLimits* hw = compiler->target;
  if ((rangeFlags & kRangeWorkTaken) == 0) {
    rangeFlags |= kRangeWorkTaken;
    indexedRangeWork = indexedRange;
  }
  int64_t first = indexedRangeWork.first;
  int64_t last = indexedRangeWork.last;
  int64_t p = Max(first, hw->NumPixelPhysicals());
  pixelInputOffset = ToOffset(p - first);
  for (int64_t k = first; k <= last; ++k) {
    VRegInfo* e = Existing(this, IL2IR_RegType(kILPixelInput), k);
    if (e == nullptr) e = Existing(this, IL2IR_RegType(kILTexCoordInput), k);
    if (e == nullptr) continue;  // an absent element takes no register
    ReservePhysical(p);
    PinDefinitions(this, e, p);
    if (!hw->InterpolationInPs()) Fix(e, p);
    if (p > highestPreassignedPixelInput) highestPreassignedPixelInput = static_cast<int32_t>(p);
    preassignedPixelInputMask |= 1u << (p % 32);
    ++p;
  }
}

void CFG::PreAssignRegistersForTemps() {
  HwLimits* hw = compiler->target;
  if ((hw->featureBits & kFeatureTempArraysInRegisters) == 0 || scratchBufferSizes == nullptr) return;
  preassignedTempRange.first = 0;
  uint64_t total = 0;
  for (uint32_t k = 0; k < scratchBufferSizes->Count(); ++k) {
    const int32_t d = (*scratchBufferSizes)[k];
    if (d > 0) total += static_cast<uint64_t>(d);
  }
  // An empty working range holds no register (its first lies above its last).
  int64_t base = 0;
  if ((rangeFlags & kRangeWorkTaken) != 0) {
    base = Max(0, int64_t{indexedRangeWork.last} - indexedRangeWork.first + 1);
  }
  if (shaderKind == 0) base = Max(base, hw->NumVertexPhysicals());
  if (shaderKind == 1) base = Max(base, hw->NumPixelPhysicals());
  if (total == 0) return;
  preassignedTempRange.last = ToOffset(static_cast<int64_t>(total - 1));
  tempOffset = ToOffset(base);
  // The sets end long before the sum could: the first register beyond them
  // ends the compile.
  for (uint64_t k = 0; k < total; ++k) ReservePhysical(base + static_cast<int64_t>(k));
}

void CFG::PreAssignRegistersForVertexInputs() {
  if (shaderKind != 0 || (rangeFlags & kRangeIndexedVertexInputs) == 0) return;
  HwLimits* hw = compiler->target;
  if ((rangeFlags & kRangeVertexWorkTaken) == 0) {
    rangeFlags |= kRangeVertexWorkTaken;
    vertexInputRangeWork = vertexInputRange;
  }
  int64_t first = vertexInputRangeWork.first;
  int64_t last = vertexInputRangeWork.last;
  if ((hw->featureBits & kFeaturePinVertexInputsOnly) != 0) {
    for (int64_t k = first; k <= last; ++k) {
      if (VRegInfo* e = Existing(this, IL2IR_RegType(kILVertexInput), k)) PinDefinitions(this, e, -1);
    }
    return;
  }
  int64_t temps = preassignedTempRange.last >= 0
                      ? int64_t{preassignedTempRange.last} + 1 - preassignedTempRange.first
                      : 0;
  int64_t base = (rangeFlags & kRangeWorkTaken) != 0 ? int64_t{indexedRangeWork.last} + 1 + temps : temps;
  base = Max(base, hw->NumVertexPhysicals());
  int64_t p = Max(base, first);
  vertexInputOffset = ToOffset(p - first);
  for (int64_t k = first; k <= last; ++k) {
    VRegInfo* e = Existing(this, IL2IR_RegType(kILVertexInput), k);
    if (e == nullptr) continue;
    ReservePhysical(p);
    PinDefinitions(this, e, -1);
    Fix(e, p);
    ++p;
  }
}
