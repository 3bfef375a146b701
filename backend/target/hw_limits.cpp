/*
 * Supplies default answers that a target inherits unless it overrides them: capability flags,
 * export write masks, refusals of unsupported expansions, register totals, code buffers and
 * per-shader constant bookkeeping. The op-table query works through virtual calls, so a target's
 * own table or size takes effect without changing the query. InitOpTable must run before the
 * default table lookup yields rows; until then opcodes count as unsupported.
 */
#include "backend/target/hw_limits.h"

#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"

HwLimits::HwLimits(Compiler* owner) : registerGroupCount(1), unrollBudget(512), compiler(owner) {}

HwLimits::~HwLimits() = default;

void HwLimits::InitTargetOptFlags() {
  std::memset(capabilityMask, 0, sizeof capabilityMask);
  // Flag n sits in byte n >> 3, bit n & 7, so 58 lands in byte 7, bit 2. Flags from 59 up stay
  // clear after the memset.
  for (int n = 0; n <= 58; ++n) SetOptFlag(n);
}

// A 0 byte marks a written channel and 1 an unwritten one; here only the top byte, w, is 0.
SwizzleOrMaskInfo HwLimits::GetFogExportMask() const { return SwizzleFromPacked(0x00010101); }
SwizzleOrMaskInfo HwLimits::GetWriteMaskForDepthExport() { return SwizzleFromPacked(0x00010101); }
SwizzleOrMaskInfo HwLimits::GetWriteMaskForOMASK() { return SwizzleFromPacked(0x00010101); }
SwizzleOrMaskInfo HwLimits::GetWriteMaskForStencilExport() { return SwizzleFromPacked(0); }
SwizzleOrMaskInfo HwLimits::GetPhysicalIndexRegisterSwizzle(int, Compiler*) {
  return SwizzleFromPacked(0);
}

namespace {
// The default dynamic compares: the target provides none. Without a shader in
// compilation there is nothing to abort; the code is still stored.
IRInst* NoDynamicCompare(Compiler* compiler) {
  if (compiler->currentCfg != nullptr) compiler->Error(kResultNoDynamicCompare);
  compiler->resultCode = kResultNoDynamicCompare;
  return nullptr;
}
}  // namespace

IRInst* HwLimits::ExpandDynamicCmp(ILRelOp, int, ILRegType, int, ILRegType, SwizzleOrMaskInfo,
                                   ILInstIterator&, Block*, Compiler* compiler) {
  return NoDynamicCompare(compiler);
}

IRInst* HwLimits::ExpandDynamicIntegerCmp(ILRelOp, int, ILRegType, unsigned, SwizzleOrMaskInfo,
                                          ILInstIterator&, Block*, Compiler* compiler) {
  return NoDynamicCompare(compiler);
}

void HwLimits::ExpandDCLV(CFG*, int, IL_Dst*, SwizzleOrMaskInfo, Block*, bool, IL_Src*,
                          ILImportUsage) {
  compiler->Error(kResultUnsupportedOperand);
}

bool HwLimits::IsOpcodeSupported(OpTables::Op op, Compiler*) {
  const OpTableRow* table = GetOpTable();
  int size = TableSize();
  // The sign test must precede the lookup, since a negative op would index before the table.
  if (table == nullptr || static_cast<int32_t>(op) < 0 || static_cast<int32_t>(op) >= size) {
    return false;
  }
  return table[op].hwOpcode != -1;
}

// Differs from TotalTempLimit only in its first term; the shared temp limit is in neither sum.
int HwLimits::TotalInitialTempLimit(Compiler* c) const {
  return GetInitialTempLimit(c) + GetAltTempLimit(c) + GetClauseTempLimit(c) + GetPrevValueLimit(c);
}

int HwLimits::TotalTempLimit(Compiler* c) const {
  return GetTempLimit(c) + GetAltTempLimit(c) + GetClauseTempLimit(c) + GetPrevValueLimit(c);
}

void* HwLimits::CodeBuffer(int bytes, int, Compiler* c) {
  // A negative count cannot be honoured; it takes the out-of-memory exit.
  if (bytes < 0) c->OutOfMemoryExit();
  // Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay unchanged. Widening before
  // the addition keeps counts near the int maximum from overflowing.
  size_t rounded = (static_cast<size_t>(bytes) + 7) & ~static_cast<size_t>(7);
  return c->MakeAp(Compiler::kIRArena)->Malloc(rounded);
}

void HwLimits::InitOpTable(Compiler* c) {
  int size = 0;
  const OpTableRow* rows = GetDefaultOpTable(size);
  // The new copy is taken before the old one goes, so that a failure leaves the
  // target with its previous, still valid copy.
  void* copy = c->Malloc(static_cast<uint32_t>(size));
  // The size is in bytes, not rows, unlike the bound IsOpcodeSupported checks against.
  std::memcpy(copy, rows, static_cast<size_t>(size));
  if (opTable != nullptr) c->ClientFree(opTable);
  opTable = static_cast<OpTableRow*>(copy);
}

const _SC_SRCSHADER* CurrentSourceRecord(Compiler* c) {
  if (c == nullptr || c->handle == nullptr) return nullptr;
  const bool vertex = c->currentCfg != nullptr && c->currentCfg->shaderKind == 0;
  return c->handle->srcShaders[vertex ? kSlotVertex : kSlotPixel];
}

void HwLimits::ReInit(Compiler* c) {
  intConstCursor = 0;
  floatConstCursor = 0;
  boolConstCursor = 0;
  const _SC_SRCSHADER* src = CurrentSourceRecord(c);
  // Without a source record the cursors are already rewound, but the availability masks keep their
  // previous contents.
  if (src == nullptr) return;
  std::memcpy(availFloatConsts, src->fConstantsAvailable, sizeof availFloatConsts);
  std::memcpy(availIntConsts, src->iConstantsAvailable, sizeof availIntConsts);
  std::memcpy(availBoolConsts, src->bConstantsAvailable, sizeof availBoolConsts);
}
