/*
 * Builds the Zentho target in client memory, fills in its hardware limits and later takes it apart
 * again. The ZenthoChip constructor allocates the storage and constructs one target there, which
 * both stage pointers then share. DestroyHwChip releases the parts by hand, through the same
 * compiler's client callbacks.
 */
#include "backend/target/zentho.h"

#include <cstring>
#include <new>

#include "backend/ir/compiler.h"
#include "backend/target/dask_op_table.h"
#include "backend/sched/resource_model.h"

HwChip::~HwChip() = default;

namespace {
void DestroyTarget(HwLimits* target, Compiler* compiler) {
  if (target == nullptr) return;
  // The scheduling model frees its sub-models when it is destroyed; the thread
  // model owns nothing and is freed without a destructor. Both are null until
  // they are built.
  if (ResourceModel* model = target->GetTargetSchedModel()) {
    // The destructor is called explicitly because the memory goes back through the client's
    // callback, not through delete.
    model->~ResourceModel();
    compiler->ClientFree(model);
  }
  if (target->opTable != nullptr) compiler->ClientFree(target->opTable);
  if (target->threadModel != nullptr) compiler->ClientFree(target->threadModel);
  // Cleared only if it still names this target, so another registered target is left alone.
  if (compiler->target == target) compiler->target = nullptr;
  compiler->ClientFree(target);
}
}  // namespace

void HwChip::DestroyHwChip(Compiler* compiler) {
  HwLimits* vertex = vertexTarget;
  HwLimits* pixel = pixelTarget;
  DestroyTarget(vertex, compiler);
  // Both pointers usually name one object, and without this test it would be freed twice. The
  // local copies keep the comparison independent of the members.
  if (pixel != vertex) DestroyTarget(pixel, compiler);
  vertexTarget = nullptr;
  pixelTarget = nullptr;
}

Zentho::Zentho(bool withModels, Compiler* owner) : HwLimits(owner) {
  featureBits = kFeatureBits;
  registerGroupCount = 1;
  addressRegComponents = 1;
  colorAllocThreshold = 3;
  numBoolConstRegs = 256;
  numIntConstRegs = 32;
  numFloatConstRegs = 256;
  codeSizeLimit = 1536;
  unrollBudget = 512;
  maxLoopNesting = 4;
  inputSlotTableSize = 32;
  resourceCount = 32;
  uavResourceCount = 0;
  schedulingLimit = 1024;
  resultShiftMin = 0;
  resultShiftMax = 0;
  inputSetupCount = 0;
  std::memcpy(capabilityMask, kZenthoCapabilityMask, sizeof capabilityMask);
  // Registered before the builders below run, so code they call can already reach the target
  // through the compiler.
  owner->target = this;
  if (withModels) {
    CreateSchedAndThreadModels(owner);
    InitExpansionTables();
    InitOpTable(owner);
  }
}

Zentho::~Zentho() = default;

SwizzleOrMaskInfo Zentho::GetFogExportMask() const { return SwizzleFromPacked(0x01010100); }
SwizzleOrMaskInfo Zentho::GetWriteMaskForDepthExport() { return SwizzleFromPacked(0x01010100); }

int Zentho::TableSize() { return kDaskOpTableRows; }

const OpTableRow* Zentho::GetDefaultOpTable(int& size) {
  // The size is in bytes, whereas TableSize answers in rows.
  size = static_cast<int>(sizeof Dask_OpTable);
  return Dask_OpTable;
}

ZenthoChip::ZenthoChip(Compiler* compiler) {
  void* storage = compiler->Malloc(sizeof(Zentho));
  // Recorded before construction, so that a failure while the target builds
  // its tables still leaves it to DestroyHwChip.
  vertexTarget = static_cast<HwLimits*>(storage);
  pixelTarget = vertexTarget;
  Zentho* zentho = new (storage) Zentho(true, compiler);
  vertexTarget = zentho;
  pixelTarget = zentho;
}

ZenthoChip::~ZenthoChip() = default;
