// Hand-built scheduled shaders for the register allocator's analyses: values
// named directly by their live range (the destination number after partition
// flattening), the CFG's range counts, and the steps of one allocation pass
// (live sets, a graph, graph building) run under the Compiler's jump point.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/live_sets.h"
#include "backend/regalloc/schedule_groups.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace ratest {

namespace O = OpTables;

// Write masks (0 written, 1 not written) by channel letters.
inline SwizzleOrMaskInfo Mask(const char* channels) {
  SwizzleOrMaskInfo m(0x01010101u);
  for (const char* p = channels; *p != 0; ++p) m.Set(*p == 'w' ? 3 : *p - 'x', 0);
  return m;
}
// Swizzles from four letters (x, y, z, w, or '_' for "any").
inline SwizzleOrMaskInfo Swz(const char* s) {
  SwizzleOrMaskInfo v;
  for (int c = 0; c < 4; ++c) v.Set(c, s[c] == '_' ? 4 : s[c] == 'w' ? 3 : s[c] - 'x');
  return v;
}

struct RaFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
  }

  // A value of range r (type R) written with mask, appended to b.
  IRInst* Value(Block* b, O::Op op, int r, const char* mask = "xyzw") {
    IRInst* i = New(op);
    i->operands[0].regNum = r;
    i->operands[0].regType = O::kRegR;
    i->operands[0].swizzle = Mask(mask);
    b->Append(*i);
    return i;
  }
  // A move of range r reading def (identity swizzle).
  IRInst* Move(Block* b, int r, IRInst* def, const char* mask = "xyzw") {
    IRInst* i = Value(b, O::IrMovFloat, r, mask);
    Read(i, 1, def, "xyzw");
    return i;
  }
  // Operand k of user reads def through swizzle s.
  void Read(IRInst* user, int k, IRInst* def, const char* s) {
    user->SetOperand(k, def, compiler);
    user->GetOperand(k)->swizzle = Swz(s);
  }
  // inst becomes a partial write whose unwritten channels come from pw.
  void PartialWrite(IRInst* inst, IRInst* pw) { inst->SetPWInput(pw, false, compiler); }
  // The instructions of a group: each but the last continues the group.
  static void Group(std::initializer_list<IRInst*> members) {
    const IRInst* last = *(members.end() - 1);
    for (IRInst* m : members)
      if (m != last) m->flags |= kInstGrouped;
  }

  // Range counts of an allocation pass: physical ranges first.
  void Ranges(int physical, int virtuals) {
    cfg->numPhysicalRanges = physical;
    cfg->virtualRangeBase = physical;
    cfg->numVirtualRegs = virtuals;
    cfg->numRanges = physical + virtuals;
    compiler->virtualRegCounter = virtuals - 1;
  }
  // Range tables of capacity entries, all -1.
  void Tables(int capacity) {
    cfg->rangeCapacity = capacity;
    cfg->physicalAssignment = Vector<int32_t>::Create(ir);
    cfg->rangeGroup = Vector<int32_t>::Create(ir);
    cfg->rangeGroupSlot = Vector<int32_t>::Create(ir);
    for (int n = 0; n < capacity; ++n) {
      (*cfg->physicalAssignment)[n] = -1;
      (*cfg->rangeGroup)[n] = -1;
      (*cfg->rangeGroupSlot)[n] = -1;
    }
  }

  // Live sets, a new graph and one build with the map argument clear.
  Interference* BuildGraph() {
    Interference* g = nullptr;
    auto r = Run([&] {
      compiler->target->BuildLiveSets(nullptr, cfg, false, compiler);
      g = new (compiler->arenas[Compiler::kScratchArena]) Interference(cfg, compiler);
      cfg->interference = g;
      compiler->target->BuildIGraph(g, cfg, false, compiler);
    });
    EXPECT_FALSE(r.jumped) << r.code;
    return r.jumped ? nullptr : g;
  }

  // The channels of range r in a set as letters ("" none).
  static std::string Channels(const bitset* s, int r) {
    std::string out;
    const uint32_t n = RangeChannels(s, r);
    for (int c = 0; c < 4; ++c)
      if ((n >> c) & 1u) out += "xyzw"[c];
    return out;
  }
  // Ranges with their live channels, as (range, letters) pairs.
  static std::vector<std::pair<int, std::string>> Live(const bitset* s, int ranges) {
    std::vector<std::pair<int, std::string>> out;
    for (int r = 0; r < ranges; ++r)
      if (RangeChannels(s, r) != 0) out.emplace_back(r, Channels(s, r));
    return out;
  }
  // The entries of an arena vector.
  template <class T>
  static std::vector<T> Entries(Vector<T>* v) {
    std::vector<T> out;
    for (uint32_t k = 0; k < v->Count(); ++k) out.push_back((*v)[k]);
    return out;
  }
  // Entries of a node's adjacency list in order.
  static std::vector<int> Neighbors(Interference* g, int n) {
    std::vector<int> out;
    Range* r = g->GetRange(n);
    for (int k = 0; k < r->numNeighbors; ++k) out.push_back(r->Neighbor(k));
    return out;
  }
  // The graph's edges as pairs (a < b) read from the matrix.
  static std::set<std::pair<int, int>> Edges(Interference* g) {
    std::set<std::pair<int, int>> out;
    for (int b = 1; b < g->numNodes; ++b)
      for (int a = 0; a < b; ++a)
        if (g->Interfere(a, b)) out.emplace(a, b);
    return out;
  }
};

using LiveList = std::vector<std::pair<int, std::string>>;
using EdgeSet = std::set<std::pair<int, int>>;

}  // namespace ratest
