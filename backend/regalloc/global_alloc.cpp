// The global register allocator's driver: the CFG's range tables, then
// passes of partition flattening, live sets, coalescing (which builds the
// graph), aggregate folding, spill costs and colouring. A pass that cannot
// colour every range is followed by a spill pass, which only a target with
// the scratch capability reaches; elsewhere colouring ends the attempt with 3
// and the compile's retry ladder decides what the next attempt changes.
//
// Live ranges: the reserved physical registers first (R of them), then one
// range per virtual register v, numbered R + v. Virtual registers are named
// by the numbers passes take from the compiler's virtual-register counter
// and by instruction ids (SSA renaming names each destination by its
// instruction's id); the first pass therefore counts up to the highest
// virtual destination in use when that lies above the counter, and raises
// the counter to it, so that ranges made during allocation follow every
// name in use.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/live_sets.h"
#include "backend/regalloc/physical_registers.h"
#include "backend/regalloc/spill_marks.h"
#include "backend/regalloc/scratch_buffers.h"
#include "backend/regalloc/register_groups.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/target/hw_limits.h"

namespace {

// Limits of the live ranges and of the spill slot tables.
constexpr int kMaxLiveRanges = 8191;
constexpr uint32_t kSpillSlots = 8096;

template <class F>
void ForEachInst(CFG* cfg, F f) {
  for (DListNode* b = cfg->blocks.First(); b != nullptr; b = b->Next()) {
    Block* block = static_cast<Block*>(b);
    for (IRInst* i = static_cast<IRInst*>(block->entryInst->Next()); i != nullptr && i != block->exitInst;
         i = static_cast<IRInst*>(i->Next())) {
      f(i);
    }
  }
}

// The highest virtual register named by a destination of an allocatable
// value or handed out by the counter; -1 for none.
int32_t LastVirtualRegister(CFG* cfg) {
  int32_t last = cfg->compiler->virtualRegCounter;
  ForEachInst(cfg, [&last](IRInst* i) {
    if ((i->flags & (kInstAlive | kInstFinalRegister)) != kInstAlive || !IsAllocatableValue(i)) return;
    if (i->operands[0].regNum > last) last = i->operands[0].regNum;
  });
  return last;
}

// A copy of the first bits of a set in a new set of bits bits (IR arena).
bitset* Snapshot(const bitset* from, uint64_t bits, Compiler* c) {
  bitset* to = bitset::Create(c->MakeAp(Compiler::kIRArena), bits);
  CopyWords(from, to);
  return to;
}

// A pre-assigned value given back to allocation comes back as a fresh
// instruction of its group: the first live member keeps the yield mark, and
// an ALU group right after loses any it carries.
void RepairYieldMarks(IRInst* x) {
  AddYieldToScheduleGroup(x);
  IRInst* n = static_cast<IRInst*>(GetLastInstInScheduleGroup(x)->Next());
  if (n != nullptr && n->Next() != nullptr && IsAluInst(n) && YieldMarkFoundOnGroup(n)) RemoveYieldFromScheduleGroup(n);
}

// Slot compaction after spilling: the spill buffer's memory indices are
// renumbered by first appearance in the entry block, and the buffer shrinks
// to the slots in use.
void CompactSpillSlots(CFG* cfg, Compiler* c) {
  int32_t* remap = static_cast<int32_t*>(c->MakeAp(Compiler::kScratchArena)->Calloc(kSpillSlots, sizeof(int32_t)));
  for (uint32_t k = 0; k < kSpillSlots; ++k) remap[k] = -1;
  int32_t next = -1;
  // Without a spill buffer no memory index names one: nothing to renumber
  // (asking for the buffer here would make one).
  IRInst* m = cfg->spillMemory;
  if (m == nullptr) return;
  const int32_t buffer = m->operands[0].regNum;
  Block* entry = cfg->entryBlock;
  for (IRInst* i = static_cast<IRInst*>(entry->entryInst->Next()); i != nullptr && i != entry->exitInst;
       i = static_cast<IRInst*>(i->Next())) {
    if ((i->flags & kInstAlive) == 0 || !IsMemIndex(i) || MemIndexBuffer(i) != buffer) continue;
    const int32_t old = MemIndexSlot(i);
    if (old < 0 || static_cast<uint32_t>(old) >= kSpillSlots) c->Error(kResultInternal);
    if (remap[old] == -1) remap[old] = ++next;
    SetMemIndexSlot(i, remap[old]);
    i->operands[0].regNum = remap[old];
  }
  cfg->SetMemDimension(m, next + 1);
}

}  // namespace

int GetLimitForGroup(RegGroups group, Compiler* c) {
  const HwLimits* t = c->target;
  switch (group) {
    case kRegGroupTemp:
      return t->GetTempLimit(c);
    case kRegGroupAltTemp:
      return t->GetTempLimit(c) + t->GetAltTempLimit(c);
    case kRegGroupClauseTemp:
      return t->GetTempLimit(c) + t->GetAltTempLimit(c) + t->GetClauseTempLimit(c);
    case kRegGroupPrevValue:
      return t->GetTempLimit(c) + t->GetAltTempLimit(c) + t->GetClauseTempLimit(c) + t->GetPrevValueLimit(c);
  }
  return -1;
}

void CFG::AllocateGlobalRegisters() { compiler->target->GlobalRegisterAllocation(this, compiler); }

void CFG::InitGlobalAllocator() {
  Compiler* c = compiler;
  for (int g = 0; g < kMaxRegisterGroups; ++g) {
    groupEnd[g] = GetLimitForGroup(static_cast<RegGroups>(g), c);
    groupStart[g] = g == 0 ? 0 : groupEnd[g - 1];
  }
  // Once allocation has begun, destinations are range numbers and the
  // counter already covers every virtual register.
  if ((flags & kCfgGlobalAssignments) == 0) c->virtualRegCounter = LastVirtualRegister(this);
  const int64_t virtuals = int64_t{c->virtualRegCounter} + 1;
  const int t = c->target->TotalTempLimit(c);
  const int32_t r = GetNumPhysicals();
  const int64_t ranges = virtuals + r;
  const int64_t capacity = t > 0 ? (ranges / t + 2) * t : 0;
  if (capacity > INT32_MAX) c->OutOfMemoryExit();
  numVirtualRegs = static_cast<int32_t>(virtuals);
  numPhysicalRanges = r;
  virtualRangeBase = r;
  numRanges = static_cast<int32_t>(ranges);
  rangeCapacity = static_cast<int32_t>(capacity);
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  auto table = [&] {
    Vector<int32_t>* v = Vector<int32_t>::Create(ir, static_cast<uint32_t>(capacity > 0 ? capacity : 2));
    for (int64_t i = 0; i < capacity; ++i) (*v)[static_cast<size_t>(i)] = -1;
    return v;
  };
  physicalAssignment = table();
  rangeGroup = table();
  rangeGroupSlot = table();
}

void CFG::RefreshPreallocatedPhysicals(Interference* graph, bool anySpilled, int& threshold) {
  Compiler* c = compiler;
  HwLimits* target = c->target;
  const int groups = RegisterGroupCount(c);
  const int physicalsOfGroup0 = groups > 0 ? graph->physicalCounts[0] : 0;
  bool relax = false;
  if ((physicalsOfGroup0 == target->GetTempLimit(c) || !anySpilled) && threshold >= 1) {
    threshold = threshold < 9 ? 0 : threshold / 2;
    relax = true;
  }
  // The group of range number r by the register bounds, -1 outside them.
  auto groupByBounds = [this, groups](int32_t r) {
    for (int g = 0; g < groups; ++g)
      if (groupStart[g] <= r && r < groupEnd[g]) return g;
    return -1;
  };
  ForEachInst(this, [&](IRInst* i) {
    if ((i->flags & kInstAlive) == 0 || (i->flags & kInstFinalRegister) == 0 || !IsAllocatableValue(i)) return;
    const uint32_t kind = i->opInfo->opKind;
    const int32_t r = i->operands[0].regNum;
    if (r < 0 || r >= rangeCapacity) c->Error(kResultInternal);
    const int32_t p = (*physicalAssignment)[static_cast<size_t>(r)];
    const bool load = kind == 32 || kind == 33 || kind == 34 || kind == 35 || kind == 45;
    const bool released = relax && !load && !i->IsLoadInterpPsInput(c) && r >= threshold &&
                          i->operands[0].regType == OpTables::kRegR && groupByBounds(r) == 0 && p >= 0 &&
                          static_cast<uint64_t>(p) < allocatablePhysicals->bitCount && IsRegisterAllocatable(p);
    if (!released) {
      i->operands[0].regNum = p;
      return;
    }
    // The value leaves its fixed register for a fresh virtual range.
    const int32_t n = virtualRangeBase + ++c->virtualRegCounter;
    AllocateRange(n);
    (*rangeGroup)[static_cast<size_t>(n)] = 0;
    (*physicalAssignment)[static_cast<size_t>(n)] = -1;
    ++numRanges;
    ++numVirtualRegs;
    if (groups > 0) ++graph->virtualCounts[0];
    i->operands[0].regNum = n;
    i->flags &= ~kInstFinalRegister;
  });
}

void HwLimits::GlobalRegisterAllocation(CFG* cfg, Compiler* c) {
  cfg->ConvertScratchToArray();
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Vector<RegAggregate*>* aggregates = Vector<RegAggregate*>::Create(scratch, 2);
  cfg->BurstMem(aggregates);
  if (((featureBits >> 24) & 3u) != 1) cfg->FixUpGprIndexing();
  cfg->InitGlobalAllocator();
  if (cfg->numRanges > kMaxLiveRanges) c->Error(kResultRegisterAllocation);
  if (c->virtualRegCounter == -1) return;
  cfg->spillMemory = nullptr;
  cfg->flags |= kCfgGlobalAssignments;

  // The register sets as they stand, restored before every spill pass so
  // that a failed colouring's reservations are undone.
  const int total = TotalTempLimit(c);
  const uint64_t bits = total > 0 ? static_cast<uint64_t>(total) : 0;
  bitset* savedAvailable = Snapshot(cfg->availablePhysicals, bits, c);
  bitset* savedAllocatable = Snapshot(cfg->allocatablePhysicals, bits, c);

  stack<IRInst*>* copies[2] = {stack<IRInst*>::Create(scratch, 2), stack<IRInst*>::Create(scratch, 2)};
  cfg->MarkExecFrequencies();
  cfg->MarkForRematerialization();
  Block** order = cfg->GetFrequencyOrder();

  bool spill = false;
  int threshold = 0;
  for (;;) {
    Interference* graph = new (c->MakeAp(Compiler::kScratchArena)) Interference(cfg, c);
    cfg->interference = graph;
    cfg->FlattenRegisterPartitions(spill, c);
    BuildLiveSets(graph, cfg, false, c);
    if (spill) graph->MarkSpilledRanges();
    Coalesce(graph, cfg, spill, *copies[0], *copies[1], order, c);
    cfg->ReleaseLiveSets();
    if (aggregates->Count() != 0) {
      graph->CreateNodesForAggregates(aggregates);
      if (spill) graph->MarkSpilledRanges();
    }
    if (aggregates->Count() != 0 || spill) graph->EstimateSpillCosts(c);

    if (!graph->ColorGraph(spill)) {
      for (stack<IRInst*>* s : copies) {
        while (!s->Empty()) {
          IRInst* i = s->Pop();
          i->flags |= kInstAlive;
          i->Kill(false, c);
        }
      }
      cfg->interference = nullptr;
      delete graph;
      break;
    }

    // A spill pass follows; the first one builds the slot tables (the free
    // set stays in the IR arena, so it tells later passes they exist).
    if (cfg->spillSlotsFree == nullptr) {
      RearrangeLoadsAndStores(c);
      threshold = RegisterGroupCount(c) > 0 ? graph->physicalCounts[0] : 0;
      cfg->spillSlotsFree = bitset::Create(c->MakeAp(Compiler::kIRArena), kSpillSlots);
      for (uint64_t w = 0; w < cfg->spillSlotsFree->wordCount; ++w) cfg->spillSlotsFree->Words()[w] = 0xFFFFFFFFu;
      cfg->spillSlotTable = static_cast<IRInst**>(scratch->Calloc(size_t{kSpillSlots} * 4, sizeof(IRInst*)));
    }
    int marked = 0;
    for (uint64_t w = 0; w < graph->markedNodes->wordCount; ++w)
      marked += __builtin_popcount(graph->markedNodes->Words()[w]);
    if (marked > c->retry.allocatorPressure) c->retry.allocatorPressure = marked;
    if (marked <= 0 && threshold < 1) c->Error(kResultRegisterAllocation);
    if (cfg->spillPasses >= c->globalAllocRoundLimit) c->Error(kResultRegisterAllocation);
    ++cfg->spillPasses;
    for (stack<IRInst*>* s : copies) {
      while (!s->Empty()) {
        IRInst* i = s->Pop();
        i->flags |= kInstAlive;
        if ((i->flags & kInstYieldMark) != 0) RepairYieldMarks(i);
      }
    }
    InsertSpillCode(cfg, graph);
    CorrectClausesPostScheduling(cfg, graph, nullptr, nullptr);
    CopyWords(savedAvailable, cfg->availablePhysicals);
    CopyWords(savedAllocatable, cfg->allocatablePhysicals);
    cfg->RefreshPreallocatedPhysicals(graph, marked > 0, threshold);
    cfg->InitGlobalAllocator();
    cfg->interference = nullptr;
    delete graph;
    spill = true;
  }

  if (cfg->spillPasses >= 1) CompactSpillSlots(cfg, c);
  // The slot table lived in the scratch arena, which goes after allocation.
  cfg->spillSlotTable = nullptr;
  InternalVector::Release(copies[1]);
  InternalVector::Release(copies[0]);
}
