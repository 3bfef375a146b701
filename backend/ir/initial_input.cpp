// The initial input: the fixed sequence that turns a freshly constructed CFG
// into the shaped graph of one shader before SSA construction.
#include "backend/il/il_inst_iterator.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"

namespace {

// The free-register sets cover at least this many registers.
constexpr int kMinFreeRegisters = 32;
constexpr uint32_t kResourceRecordBytes = 24;
constexpr uint32_t kUavRecordBytes = 48;

// Option flags of the loop shaping.
constexpr int kFlagLoweringBeforeLoops = 56;
constexpr int kFlagUnrollAfterLowering = 57;

bitset* AllSet(Arena* ir, int bits) {
  bitset* s = bitset::Create(ir, static_cast<uint64_t>(bits));
  // The whole last word is set, the bits beyond the count included.
  for (uint64_t w = 0; w < s->wordCount; ++w) s->Words()[w] = 0xFFFFFFFFu;
  return s;
}

// A zeroed table of count records (count at least 1).
void* Table(Arena* ir, int64_t count, uint32_t recordBytes) {
  return ir->Malloc(static_cast<size_t>(count) * recordBytes);
}

void ShapeLoops(CFG* cfg, Compiler* c) {
  auto both = [c] { return c->OptFlagIsOn(kFlagLoweringBeforeLoops) && c->OptFlagIsOn(kFlagUnrollAfterLowering); };
  if (!c->OptFlagIsOn(kFlagLoweringBeforeLoops)) {
    cfg->SimplifyLoops();
    cfg->UnrollLoops();
    return;
  }
  cfg->ProcessContinueBlock();
  cfg->ProcessBreakBlock();
  cfg->SimplifyLoops();
  // The flags are asked again: a pass in between may have changed them.
  if (both() && cfg->UnrollLoops() && both()) cfg->ProcessBreakBlock();
}

}  // namespace

OpTables::RegType CFG::IL2IR_RegType(ILRegType t) {
  // The IL field holding the type is wider than the map: a type without a
  // pair is as unsupported as one the target maps to nothing.
  int ir = MapRegType(compiler->target->regTypeMap, static_cast<uint32_t>(t));
  if (ir < 0 || ir >= OpTables::kNumRegTypes) compiler->FailWithoutRetry(kResultUnsupportedOperand);
  return static_cast<OpTables::RegType>(ir);
}

void CFG::InitialInput(ILInstIterator& it) {
  int kind = shaderKind;
  Compiler* c = compiler;
  HwLimits* hw = c->target;
  Arena* ir = c->MakeAp(Compiler::kIRArena);

  int n = hw->TotalInitialTempLimit(c);
  if (n < kMinFreeRegisters) n = kMinFreeRegisters;
  availablePhysicals = AllSet(ir, n);
  allocatablePhysicals = AllSet(ir, n);
  thirdPhysicals = bitset::Create(ir, thirdPhysicalsBits);

  // c + 1 resource records; a negative count from the target still leaves
  // the one record.
  resourceRecords = static_cast<int64_t>(hw->resourceCount < 0 ? 0 : hw->resourceCount) + 1;
  resourceTable = Table(ir, resourceRecords, kResourceRecordBytes);
  uavTable = nullptr;
  uavRecords = 0;
  if (hw->uavResourceCount >= 0) {
    uavRecords = static_cast<int64_t>(hw->uavResourceCount) + 1;
    uavTable = Table(ir, uavRecords, kUavRecordBytes);
    hw->SetUavDataFmtDetails(c);
  }

  EntryBlock* entry = new (ir) EntryBlock(c);
  Insert(*entry);
  entryBlock = entry;
  ExitBlock* exit = new (ir) ExitBlock(c);
  Append(*exit);
  exitBlock = exit;

  vregTable->Init(kind == 0);
  hw->PreExpansionProcessing(c);
  IL2IR(it);
  c->ilTranslated = true;
  hw->PostExpansionProcessing(static_cast<IL_Shader_Type>(kind), c);

  switch (kind) {
    case 0:
    case 2:
    case 5:
      hw->CheckPositionExport(positionExport, this, c);
      break;
    case 1:
      ProcessPixelImportExport();
      break;
    default:
      break;
  }
  MaybeSplitExports();
  ProcessCRet();
  SelectiveInlining();
  ShapeLoops(this, c);
  AddImplicitInputs();
  PreAssignRegistersForPixelInputs();
  PreAssignRegistersForTemps();
  PreAssignRegistersForVertexInputs();
  AddIndexArrayOffset();
  if (kind == 1) hw->ProcessPSInputs(c);
  FindGlobalResources();
  // The returns list lives in the scratch arena, which is wiped once the
  // input is read; it is empty by now, and no later pass (an instruction
  // kill removes its instruction from it) may reach the wiped memory.
  returnBlocks = nullptr;
}
