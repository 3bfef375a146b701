// Partition flattening: every allocatable value's destination becomes a live
// range, the pre-assigned physical registers of each group first (group after
// group), then the virtual registers.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/register_groups.h"
#include "backend/target/hw_limits.h"

int RegisterGroupCount(const Compiler* compiler) {
  int g = compiler->target->registerGroupCount;
  if (g < 0) return 0;
  return g > kMaxRegisterGroups ? kMaxRegisterGroups : g;
}

bool DefInGroup(const IRInst* inst) {
  const uint32_t t = inst->operands[0].regType;
  return t == OpTables::kRegR || t == OpTables::kRegRt;
}

int GetGroupNum(const IRInst* inst, const CFG* cfg, const Compiler* compiler) {
  const uint32_t t = inst->operands[0].regType;
  if (t == OpTables::kRegRt) return 1;
  if (t != OpTables::kRegR) return -1;
  if ((inst->flags & kInstFinalRegister) == 0) return 0;
  const int r = inst->operands[0].regNum;
  const int groups = RegisterGroupCount(compiler);
  for (int k = 0; k < groups; ++k)
    if (cfg->groupStart[k] <= r && r < cfg->groupEnd[k]) return k;
  return -1;
}

namespace {

// Table entry i, which must lie below the tables' capacity.
int32_t& TableEntry(CFG* cfg, Vector<int32_t>* table, int64_t i) {
  if (table == nullptr || i < 0 || i >= cfg->rangeCapacity) cfg->compiler->Error(kResultInternal);
  return (*table)[static_cast<size_t>(i)];
}

// Visits every live allocatable value of every block (instructions with a
// successor, so never a block's exit marker).
template <class F>
void ForEachAllocatableValue(CFG* cfg, F f) {
  for (DListNode* b = cfg->blocks.First(); b != nullptr; b = b->Next()) {
    Block* block = static_cast<Block*>(b);
    for (DListNode* n = block->insts.First(); n != nullptr && n->Next() != nullptr; n = n->Next()) {
      IRInst* inst = static_cast<IRInst*>(n);
      if ((inst->flags & kInstAlive) != 0 && IsAllocatableValue(inst)) f(inst);
    }
  }
}

}  // namespace

void CFG::FlattenRegisterPartitions(bool notFirst, Compiler* c) {
  Interference* graph = interference;
  if (graph == nullptr) c->Error(kResultInternal);
  const int groups = RegisterGroupCount(c);
  c->target->SetEncodingOffsets(graph->encodingOffsets, c);

  // Counting: the distinct registers of every group, physical and virtual
  // apart. Register numbers index sets of numVirtualRegs + top + 1 bits.
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  const int64_t universe = int64_t{numVirtualRegs} + GetMaxPhysical() + 1;
  bitset* physSeen[kMaxRegisterGroups] = {};
  bitset* virtSeen[kMaxRegisterGroups] = {};
  for (int k = 0; k < groups; ++k) {
    physSeen[k] = bitset::Create(scratch, universe > 0 ? static_cast<uint64_t>(universe) : 0);
    virtSeen[k] = bitset::Create(scratch, universe > 0 ? static_cast<uint64_t>(universe) : 0);
  }
  // A value outside every group (a type other than R or Rt, or a physical
  // number no group holds) has no counter to count in.
  auto groupOf = [&](IRInst* inst) {
    int k = GetGroupNum(inst, this, c);
    if (k < 0 || k >= groups) c->Error(kResultInternal);
    return k;
  };
  ForEachAllocatableValue(this, [&](IRInst* inst) {
    const int k = groupOf(inst);
    const int64_t r = inst->operands[0].regNum;
    if (r < 0 || r >= universe) c->Error(kResultInternal);
    const bool physical = (inst->flags & kInstFinalRegister) != 0;
    bitset* seen = physical ? physSeen[k] : virtSeen[k];
    if (seen->Test(static_cast<uint64_t>(r))) return;
    seen->Set(static_cast<uint64_t>(r));
    ++(physical ? graph->physicalCounts : graph->virtualCounts)[k];
  });
  for (int k = groups; k-- > 0;) {
    Arena::FreeObject(virtSeen[k]);
    Arena::FreeObject(physSeen[k]);
  }

  // Renumbering: the physical registers of group k take the ranges from
  // base[k] on, in the order their slots are handed out.
  int32_t base[kMaxRegisterGroups] = {};
  int32_t nextSlot[kMaxRegisterGroups] = {};
  for (int k = 1; k < groups; ++k) base[k] = base[k - 1] + graph->physicalCounts[k - 1];
  ForEachAllocatableValue(this, [&](IRInst* inst) {
    const int k = groupOf(inst);
    const int32_t r = inst->operands[0].regNum;
    int64_t range;
    if ((inst->flags & kInstFinalRegister) != 0) {
      int32_t& slot = TableEntry(this, rangeGroupSlot, r);
      if (slot == -1) slot = nextSlot[k]++;
      range = int64_t{base[k]} + slot;
      TableEntry(this, physicalAssignment, range) = r;
    } else {
      range = notFirst ? int64_t{r} : int64_t{r} + numPhysicalRanges;
      TableEntry(this, physicalAssignment, range) = -1;
    }
    TableEntry(this, rangeGroup, range) = k;
    inst->operands[0].regNum = static_cast<int32_t>(range);
  });
  allocPhase = 4;
}
