/*
 * Keys a shader's registers by type, number and extra index in one arena hash. Lookup and creation
 * pass the key through the same remapping first, so a register is filed under its remapped key and
 * a request with the unmapped one still reaches it. Init has to run before either, as it builds
 * the hash and the shared probe that each lookup overwrites.
 */
#include "backend/ir/vreg_table.h"

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"

namespace {

constexpr int kInitialBuckets = 16;
// CFG flag bits that select the constant rule of the merge adjustment.
constexpr uint32_t kMergeConstBits = 0x20000 | 0x100000 | 0x200000;

}  // namespace

VRegInfo* NewInternalTemp(CFG* cfg) {
  // Create does not look for an existing key, so uniqueness rests on the counter alone. Remapping
  // leaves type R untouched.
  return cfg->vregTable->Create(OpTables::kRegR, --cfg->compiler->internalTempCounter, 0);
}

VRegInfo* NewInternalTemp(Compiler* c) { return NewInternalTemp(c->currentCfg); }

int VRegTable::HashVRegInfo(void* p) {
  const VRegInfo* r = static_cast<const VRegInfo*>(p);
  // The extra index is left out, so registers that differ only there collide and CompareVRegInfo
  // separates them. Unsigned addition lets negative numbers wrap: type value 3 with number -1
  // gives 2.
  return static_cast<int>(static_cast<uint32_t>(r->type) + static_cast<uint32_t>(r->number));
}

int VRegTable::CompareVRegInfo(void* a, void* b) {
  const VRegInfo* x = static_cast<const VRegInfo*>(a);
  const VRegInfo* y = static_cast<const VRegInfo*>(b);
  // Equality only: -1 means different and says nothing about order.
  return x->number == y->number && x->type == y->type && x->extra == y->extra ? 0 : -1;
}

void VRegTable::Init(bool vertex) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  vertexShader = vertex;
  nextKonstNum = -1;
  registers = new (ir) HashTable<VRegInfo*>(ir, &CompareVRegInfo, &HashVRegInfo, kInitialBuckets);
  literals[0] = new (ir) InternalHashTable(ir, &CompareKonstant1, &HashKonstant1, kInitialBuckets);
  literals[1] = new (ir) InternalHashTable(ir, &CompareKonstant2, &HashKonstant2, kInitialBuckets);
  literals[2] = new (ir) InternalHashTable(ir, &CompareKonstant3, &HashKonstant3, kInitialBuckets);
  literals[3] = new (ir) InternalHashTable(ir, &CompareKonstant4, &HashKonstant4, kInitialBuckets);
  encodedConstants = Vector<IRInst*>::Create(ir);
  definedConstCount = 0;
  definedConstants = Vector<IRInst*>::Create(ir);
  probe = new (ir) VRegInfo(0, OpTables::kRegR, 0, compiler);
  // Its set-up files it in the CFG's load-constant set, where it keeps type C.
  probeConstant = new (ir) IRInst(OpTables::IrLoadConst, compiler);
  compiler->regCounter = 0;
  compiler->tempCounter = 1;
  compiler->fixedRegCounter = 0;
  positionOutput = -1;
  pointSizeOutput = -1;
  clipDistanceOutputs[0] = -1;
  clipDistanceOutputs[1] = -1;
}

void VRegTable::TypeExports(OpTables::RegType& type, int& number) const {
  if (type != OpTables::kRegPIVO) return;
  if (number == positionOutput) {
    type = OpTables::kRegEP;
    number = 0;
  } else if (number == pointSizeOutput) {
    type = OpTables::kRegES;
    number = 0;
  }
}

void VRegTable::AdjustForMergeShader(OpTables::RegType type, int& number) const {
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || (cfg->flags & kCfgILTranslated) != 0) return;
  if (compiler->handle == nullptr || compiler->handle->mergeList == 0) return;
  // Register numbers come from the IL; the sums wrap instead of overflowing.
  if (type == OpTables::kRegPIVO && (cfg->flags & kMergeConstBits) == 0) {
    // Output 3 becomes 35.
    number = static_cast<int>(static_cast<uint32_t>(number) + 32u);
  } else if (type == OpTables::kRegK && (cfg->flags & kMergeConstBits) != 0 && number >= 0) {
    // With an offset of 10, constant 4 becomes 15. Negative numbers, the range NextKonstNum hands
    // out, stay unshifted.
    number = static_cast<int>(static_cast<uint32_t>(number) + static_cast<uint32_t>(cfg->mergeConstOffset) + 1u);
  }
}

void VRegTable::Remap(OpTables::RegType& type, int& number) const {
  // Exports must be typed before the merge shift. With positionOutput 5, (PIVO, 5) becomes (EP, 0)
  // and is then left alone; shifted first, it would be 37 and no longer match.
  TypeExports(type, number);
  AdjustForMergeShader(type, number);
}

VRegInfo* VRegTable::Find(OpTables::RegType type, int number, int extra) {
  Remap(type, number);
  probe->type = type;
  probe->number = number;
  probe->extra = extra;
  return registers->Lookup(probe);
}

VRegInfo* VRegTable::Create(OpTables::RegType type, int number, int extra) {
  Remap(type, number);
  VRegInfo* r = VRegInfo::Make(number, type, extra, compiler);
  registers->Insert(r);
  return r;
}

VRegInfo* VRegTable::FindOrCreate(OpTables::RegType type, int number, int extra) {
  VRegInfo* r = Find(type, number, extra);
  // Find remapped only its own copies, so Create gets the original key. Passing on a remapped one
  // would shift it twice, output 3 ending at 67 instead of 35.
  return r != nullptr ? r : Create(type, number, extra);
}

int VRegTable::NumTempsInList() const {
  if (registers == nullptr) return 0;
  int n = 0;
  for (InternalHashTableIterator it(registers); it.Current() != nullptr; it.Advance()) {
    if (static_cast<VRegInfo*>(it.Current())->IsTemp()) ++n;
  }
  return n;
}

namespace {

// Runs every register's deleting destructor. The walk reads the bucket vectors
// only, which the registers' storage does not hold.
void DeleteRegisters(InternalHashTable* table) {
  for (InternalHashTableIterator it(table); it.Current() != nullptr; it.Advance()) {
    delete static_cast<VRegInfo*>(it.Current());
  }
}

}  // namespace

void VRegTable::Clear() {
  // Before Init there is nothing to clear, and no hash is made.
  if (registers == nullptr) return;
  DeleteRegisters(registers);
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  delete registers;
  // Only the register hash starts afresh. The literal hashes, the probe and the Compiler's
  // counters keep their state, so numbering continues where it stood, unlike after Init.
  registers = new (ir) HashTable<VRegInfo*>(ir, &CompareVRegInfo, &HashVRegInfo, kInitialBuckets);
}

VRegTable::~VRegTable() {
  if (registers == nullptr) return;
  // The registers are reached through the hash, so they go before it.
  DeleteRegisters(registers);
  delete registers;
  registers = nullptr;
}
