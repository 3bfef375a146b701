// Spill costs and graph colouring. Colouring works group by group with a
// simplify-and-select scheme whose simplify phase never chooses a spill
// candidate: when no range of low degree is left it raises the group's colour
// count and goes on, so real pressure shows only in the select phase, where a
// range finds no free register. In a spill pass group 0 is ordered by spill
// cost instead, the cheapest range coloured last.
//
// Colours are relative to the group while colouring: colour c of group g is
// register c + groupStart[g] in the register sets, and the range table holds
// c + encodingOffsets[g] afterwards.
#include <climits>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/register_groups.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr int32_t kNeverSpill = INT32_MAX;
constexpr int kOptRegisterSpilling = 91;

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// Kinds whose fixed register does not make a definition unspillable: the
// undefined value and the constant and input loads.
bool LoadKind(uint32_t k) { return k == 31 || k == 32 || k == 33 || k == 34 || k == 45; }

// Adds to a cost that is not never-spill; a sum that would reach never-spill
// stops just below it.
void AddCost(Range* r, int64_t amount) {
  if (r->spillCost == kNeverSpill) return;
  const int64_t sum = int64_t{r->spillCost} + amount;
  r->spillCost = static_cast<int32_t>(sum >= kNeverSpill ? kNeverSpill - 1 : sum);
}

}  // namespace

void Interference::EstimateSpillCosts(Compiler* c) {
  auto rangeOf = [this, c](const IRInst* i) {
    const int32_t r = i->operands[0].regNum;
    if (r < 0 || r >= numNodes) c->Error(kResultInternal);
    return GetRange(parent[r]);
  };
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    const int64_t f = b->execFrequency > 0 ? b->execFrequency : 0;
    ForEachGroupBackward(b, [&](IRInst* first, IRInst* end) {
      for (IRInst* m = first; m != end; m = static_cast<IRInst*>(m->Next())) {
        if (!Alive(m)) continue;
        if (IsAllocatableValue(m)) {
          Range* r = rangeOf(m);
          const bool remat = (m->flags2 & kInst2RematMark) != 0;
          if (remat) r->rematerializable = true;
          if (r->spillCost != kNeverSpill) {
            if (r->spilled) {
              r->spillCost = kNeverSpill;
            } else if (!remat) {
              if ((m->flags & kInstFinalRegister) != 0 && !LoadKind(m->opInfo->opKind)) {
                r->spillCost = kNeverSpill;
              } else {
                AddCost(r, f * 128);
              }
            }
          }
        }
        const int inputs = OperationInputCount(m);
        for (int j = 1; j <= inputs; ++j) {
          IRInst* d = m->GetParm(j);
          if (!IsAllocatableValue(d)) continue;
          Range* r = rangeOf(d);
          if (!r->spilled) AddCost(r, f);
        }
      }
    });
  }
  for (int r = 0; r < numNodes; ++r) {
    Range* range = GetRange(r);
    if (parent[r] == r && range->numNeighbors >= 2) range->spillCost /= range->numNeighbors;
  }
}

int32_t Interference::LeastExpensiveToSpill(Set<int>* candidates) const {
  int32_t best = -1;
  float bestRatio = 0;
  for (uint32_t k = 0; k < candidates->Count(); ++k) {
    const int32_t r = (*candidates)[k];
    const Range* range = GetRange(r);
    if (range->degree == 0) return r;
    const float ratio = static_cast<float>(range->spillCost) / static_cast<float>(range->degree);
    if (best < 0 || ratio < bestRatio) {
      best = r;
      bestRatio = ratio;
    }
  }
  return best;
}

void Interference::Remove(int r, Set<int>* worklist, int k, int group) {
  Vector<int32_t>& groups = *cfg->rangeGroup;
  GetRange(r)->ForEachNeighbor([&](int32_t n) {
    Range* range = GetRange(n);
    if (range->degree < 1 || groups[static_cast<size_t>(n)] != group) return;
    if (--range->degree == k - 1) worklist->Push(n);
  });
}

namespace {

// The first start c at which bits c .. c + width - 1 of forbidden are all
// clear and below limit; whole words of forbidden colours are skipped 32 at
// a time. -1 for none.
int FirstFit(const bitset* forbidden, int width, int limit) {
  uint64_t w = 0;
  while (w < forbidden->wordCount && forbidden->Words()[w] == 0xFFFFFFFFu) ++w;
  if (w == forbidden->wordCount) return -1;
  for (int64_t c = static_cast<int64_t>(w) * 32; c + width <= limit; ++c) {
    bool free = true;
    for (int k = 0; k < width && free; ++k) free = !forbidden->Test(static_cast<uint64_t>(c + k));
    if (free) return static_cast<int>(c);
  }
  return -1;
}

}  // namespace

bool Interference::ColorGraph(bool spill) {
  Compiler* c = compiler;
  HwLimits* target = c->target;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  const int groups = RegisterGroupCount(c);
  Vector<int32_t>& rangePhysical = *cfg->physicalAssignment;
  Vector<int32_t>& rangeGroup = *cfg->rangeGroup;

  markedNodes->ClearAll();
  int limits[kMaxRegisterGroups] = {};
  if (groups > 0) target->SetGroupLimits(limits, c);
  int k[kMaxRegisterGroups] = {};
  int count[kMaxRegisterGroups] = {};
  int maxDegree[kMaxRegisterGroups] = {};
  Set<int>* worklist[kMaxRegisterGroups] = {};
  Set<int>* select[kMaxRegisterGroups] = {};
  bitset* forbidden[kMaxRegisterGroups] = {};
  for (int g = 0; g < groups; ++g) {
    k[g] = physicalCounts[g] > 1 ? physicalCounts[g] : 1;
    worklist[g] = Set<int>::Create(scratch, 2);
    select[g] = Set<int>::Create(scratch, 2);
    forbidden[g] = bitset::Create(scratch, static_cast<uint64_t>(limits[g] > 0 ? limits[g] : 0));
  }
  // The group of every node as a plain array, read by the degree count.
  int32_t* groupOf = static_cast<int32_t*>(scratch->Calloc(static_cast<size_t>(numNodes > 0 ? numNodes : 1), 4));
  for (int r = 0; r < numNodes; ++r) groupOf[r] = rangeGroup[static_cast<size_t>(r)];
  auto validGroup = [groups](int g) { return g >= 0 && g < groups; };

  // Physical ranges' registers become colours of their groups.
  for (int r = 0; r < numPhysical; ++r)
    if (validGroup(groupOf[r])) rangePhysical[static_cast<size_t>(r)] -= encodingOffsets[groupOf[r]];

  // Classification.
  auto takesPart = [&](int r) { return groupOf[r] >= 0 && parent[r] == r && GetRange(r)->regCount >= 1; };
  for (int r = numPhysical; r < numNodes; ++r) {
    if (!takesPart(r)) continue;
    const int g = groupOf[r];
    if (!validGroup(g)) c->Error(kResultInternal);
    ++count[g];
    Range* range = GetRange(r);
    range->degree = range->adjacency != nullptr ? range->GrpDegree(r, groupOf, this) : 0;
    if (range->degree > maxDegree[g]) maxDegree[g] = range->degree;
    if (range->degree == 0) {
      select[g]->Push(r);
    } else if (range->degree < k[g] && !(spill && g == 0)) {
      worklist[g]->Push(r);
    }
  }

  int failures = 0;
  for (int g = 0; g < groups; ++g) {
    Set<int>* work = worklist[g];
    Set<int>* chosen = select[g];
    if (spill && g == 0) {
      // Cheapest last: every root of the group, by spill cost per degree.
      for (int r = numPhysical; r < numNodes; ++r)
        if (parent[r] == r && groupOf[r] == 0) work->Push(r);
      while (!work->Empty()) {
        const int s = LeastExpensiveToSpill(work);
        work->RemoveFirst(s);
        GetRange(s)->degree = 0;
        chosen->Push(s);
      }
    } else {
      while (static_cast<int>(chosen->Count()) < count[g]) {
        while (!work->Empty()) {
          const int r = work->Pop();
          GetRange(r)->degree = 0;
          chosen->Push(r);
          Remove(r, work, k[g], g);
        }
        if (static_cast<int>(chosen->Count()) >= count[g]) break;
        // No range of low degree is left: one colour more instead of a
        // spill candidate. Past the largest degree every range would have
        // been taken; a group still short of ranges then is inconsistent.
        if (++k[g] > maxDegree[g] + 1) c->Error(kResultInternal);
        for (int r = numPhysical; r < numNodes; ++r)
          if (parent[r] == r && groupOf[r] == g && GetRange(r)->degree == k[g] - 1) work->Push(r);
      }
    }

    // Select.
    bitset* f = forbidden[g];
    const int limit = limits[g];
    while (!chosen->Empty()) {
      f->ClearAll();
      for (int p = cfg->groupStart[g]; p < cfg->groupEnd[g] && p - cfg->groupStart[g] < limit; ++p) {
        const bool allocatable =
            static_cast<uint64_t>(p) < cfg->allocatablePhysicals->bitCount && cfg->IsRegisterAllocatable(p);
        if (!allocatable) f->Set(static_cast<uint64_t>(p - cfg->groupStart[g]));
      }
      const int r = chosen->Pop();
      Range* range = GetRange(r);
      // A folded aggregate member takes its colour from its base.
      if (range->regCount < 1) continue;
      range->ForEachNeighbor([&](int32_t n) {
        const int32_t colour = rangePhysical[static_cast<size_t>(n)];
        if (groupOf[n] == g && colour >= 0 && colour < limit) f->Set(static_cast<uint64_t>(colour));
      });
      int colour = -1;
      for (uint32_t q = 0; q < range->preferences->Count() && colour < 0; ++q) {
        const int32_t want = rangePhysical[static_cast<size_t>((*range->preferences)[q]->id)];
        if (want >= 0 && want < limit && !f->Test(static_cast<uint64_t>(want))) colour = want;
      }
      if (colour < 0) colour = FirstFit(f, range->regCount, limit);
      if (colour >= 0) {
        for (int m = 0; m < range->regCount && r + m < numNodes; ++m) {
          rangePhysical[static_cast<size_t>(r + m)] = colour + m;
          const int reg = colour + m + cfg->groupStart[g];
          if (static_cast<uint64_t>(reg) < cfg->availablePhysicals->bitCount) cfg->ReservePhysicalRegister(reg);
        }
        continue;
      }
      if ((target->featureBits & kFeatureScratchCapability) == 0 || !c->OptFlagIsOn(kOptRegisterSpilling))
        c->Error(kResultRegisterAllocation);
      ++failures;
      if (!range->spilled || range->rematerializable) markedNodes->Set(static_cast<uint64_t>(r));
    }
  }

  // Coalesced ranges take their root's register; then colours become
  // registers of the encoding. A virtual range left without a colour keeps
  // -1.
  cfg->nextFreeRange = numNodes;
  for (int r = numPhysical; r < numNodes; ++r)
    rangePhysical[static_cast<size_t>(r)] = rangePhysical[static_cast<size_t>(parent[r])];
  for (int r = 0; r < numNodes; ++r) {
    const int g = groupOf[r];
    if (!validGroup(g)) continue;
    int32_t& reg = rangePhysical[static_cast<size_t>(r)];
    if (r < numPhysical || reg >= 0) reg += encodingOffsets[g];
  }
  cfg->allocPhase = 6;

  scratch->Free(groupOf);
  for (int g = groups; g-- > 0;) {
    Arena::FreeObject(forbidden[g]);
    InternalVector::Release(select[g]);
    InternalVector::Release(worklist[g]);
  }
  return failures > 0;
}
