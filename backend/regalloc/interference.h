// The interference graph of the global register allocator: one node per live
// range (the physical-register ranges first), a triangular pair matrix that
// answers in constant time whether two nodes interfere, an adjacency list per
// node in chunks of seven entries, a union-find forest recording which nodes
// were coalesced into which, and per node its preferences, colouring degree,
// spill cost and spill marks.
//
// One graph per pass of the allocation driver, placed in the scratch arena
// with its nodes, chunks, preference lists, matrix and parent array; the node
// bit set lives in the IR arena. Nothing is freed piecemeal except by the
// destructors, under the arena's free-last rule, and nothing depends on the
// destructors running: a failed colouring leaves by the compile's jump with
// the graph alive.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/arena_stack.h"

class Block;
class CFG;
class Compiler;
class IRInst;
class Interference;

// One chunk of an adjacency list.
struct AdjacencyList {
  static constexpr int kSlots = 7;
  int32_t nodes[kSlots];
  AdjacencyList* next;
};

// Input of aggregate folding: up to sixteen member nodes, the first the base.
struct RegAggregate {
  int32_t members[16];
  int32_t count;
};

// A node of the graph.
class Range : public ArenaPlaced {
 public:
  // numNeighbors as given (callers pass 0), no chunks, an empty preference
  // list with room for two; the node becomes its own parent in the graph.
  Range(int id, int numNeighbors, Interference* graph, Compiler* compiler);
  ~Range();
  Range(const Range&) = delete;
  Range& operator=(const Range&) = delete;

  // Position of the last used entry: slot 6 and no chunk without chunks,
  // slot -1 of the first chunk with chunks but no neighbours.
  void LastUsedSlot(int& slot, AdjacencyList*& chunk);
  // Counts one more neighbour and moves the position to the next free entry,
  // reusing the chain's chunks before taking a new one from the scratch arena.
  void AdvanceSlot(int& slot, AdjacencyList*& chunk, Compiler* compiler);
  void AddNeighbor(int n, int& slot, AdjacencyList*& chunk, Compiler* compiler);
  // LastUsedSlot then AddNeighbor: appends n to the list. The remembered
  // chunk usually is the one the new entry goes into, or the one before it
  // when the entry starts a chunk, which makes the append a store.
  void AppendNeighbor(int32_t n, Compiler* compiler) {
    AdjacencyList* c = cursorChunk_;
    // The new entry's place counted from the remembered chunk's first entry.
    uint32_t slot = static_cast<uint32_t>(numNeighbors) - static_cast<uint32_t>(cursorIndex_) * AdjacencyList::kSlots;
    if (c == nullptr || slot > AdjacencyList::kSlots) {
      AppendNeighborAfterWalk(n, compiler);
      return;
    }
    if (slot == AdjacencyList::kSlots) {
      c = ChunkAfter(c, compiler);
      cursorChunk_ = c;
      ++cursorIndex_;
      slot = 0;
    }
    c->nodes[slot] = n;
    ++numNeighbors;
  }
  // Removes the first entry whose root is n (the last entry takes its place).
  void RemoveEdge(int n, Interference* graph);
  // Takes over the neighbours of node other that are not yet neighbours of
  // this node's parent, splicing other's chunks onto this node's chain.
  void MergeEdges(int other, Interference* graph);
  // Entries whose parent lies in the register group of node n.
  int GrpDegree(int n, const int* groupOf, const Interference* graph);
  // Folds node member (and its edges) into this aggregate base.
  void MergeWithAggregateBase(int member, Interference* graph);
  // Entry k of the list (k below numNeighbors).
  int32_t Neighbor(int k);
  // Calls f(entry) for every entry of the list in order, as written.
  template <class F>
  void ForEachNeighbor(F f) const {
    const AdjacencyList* c = adjacency;
    for (int k = 0; k < numNeighbors && c != nullptr; ++k) {
      const int slot = k % AdjacencyList::kSlots;
      f(c->nodes[slot]);
      if (slot == AdjacencyList::kSlots - 1) c = c->next;
    }
  }

  int32_t id;
  int32_t regCount = 1;
  int32_t aggregateBase = -1;
  int32_t numNeighbors;
  AdjacencyList* adjacency = nullptr;
  int32_t degree = 0;
  Vector<Range*>* preferences;
  bool spilled = false;
  bool rematerializable = false;
  int32_t spillCost = 0;

 private:
  // The s-th chunk of the chain (null past its end). A remembered position
  // makes walks that move forward cost nothing extra.
  AdjacencyList* ChunkAt(int s);
  void ForgetChunks();
  void AppendNeighborAfterWalk(int32_t n, Compiler* compiler);
  // The chunk that follows c on the chain: its successor for reuse, else a
  // new chunk linked after it.
  static AdjacencyList* ChunkAfter(AdjacencyList* c, Compiler* compiler);
  AdjacencyList* cursorChunk_ = nullptr;
  int32_t cursorIndex_ = -1;
};

class Interference : public ArenaPlaced {
 public:
  // A graph for the CFG's live ranges (numRanges nodes, the first
  // numPhysicalRanges of them physical registers); with no ranges it stays
  // empty.
  Interference(CFG* cfg, Compiler* compiler);
  ~Interference();
  Interference(const Interference&) = delete;
  Interference& operator=(const Interference&) = delete;

  // Adds one node (k nodes) numbered from the old node count; every edge
  // stays.
  void AddNodeOnTheFly() { AddNodes(1); }
  void AddNodes(int k);

  // The pair index min + max * (max - 1) / 2.
  int32_t Index(int a, int b) const {
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    return static_cast<int32_t>(lo + hi * (hi - 1) / 2);
  }
  bool Interfere(int a, int b) const { return matrix->Test(static_cast<uint32_t>(Index(a, b))); }
  void AddAdjMatrix(int a, int b) { matrix->Insert(static_cast<uint32_t>(Index(a, b))); }
  void RemoveAdjMatrix(int a, int b) { matrix->Remove(static_cast<uint32_t>(Index(a, b))); }
  // A new pair of distinct nodes goes into the matrix and both lists.
  void AddEdge(int a, int b) {
    if (a == b || !matrix->InsertNew(static_cast<uint32_t>(Index(a, b)))) return;
    GetRange(a)->AppendNeighbor(b, compiler);
    GetRange(b)->AppendNeighbor(a, compiler);
  }
  // Takes the pair out of the matrix only.
  void RemoveEdge(int a, int b);
  void ClearMatrix() { if (matrix != nullptr) matrix->Clear(); }
  // Every list becomes empty; its chunks stay for reuse.
  void ClearDegree();

  // Without compress parent[n]; with it the root, pointing n and its parent
  // straight at it.
  int32_t Find(int n, bool compress = true) const {
    const int32_t p = parent[n];
    return !compress || p == n ? p : FindRoot(n, p);
  }
  void Union(int a, int b) { parent[b] = a; }

  void AddPreference(int a, int b) { (*ranges)[static_cast<size_t>(a)]->preferences->Append((*ranges)[static_cast<size_t>(b)]); }
  // Folds every aggregate's members into its base; the base's list is then
  // repeated once per further member.
  void CreateNodesForAggregates(Vector<RegAggregate*>* aggregates);
  // Gives node a every interference of node b; true when an edge was added.
  bool ExtendRange(int a, int b);

  // Coalescing. Merges the higher-numbered of two roots into the lower one
  // unless they interfere (true, and nothing changes, when a = b).
  bool Coalesce(int a, int b);
  // The two nodes' neighbour counts add up to less than the target's
  // temporary limit.
  bool CoalesceIsConservative(int a, int b) const;
  // Whether the ranges that supply the channels input i reads could all be
  // one range, and whether those of input 1 could each join inst's own range.
  bool CanCoalesceInputs(IRInst* inst, int i, bool conservative, bool compress) const;
  bool CanCoalesceInputsWithDef(IRInst* inst, bool conservative, bool compress) const;

  // Spill costs and colouring.
  // Definitions and uses weighed by their blocks' frequency levels, divided
  // by the neighbour count; never-spill for fixed registers and spilled
  // ranges.
  void EstimateSpillCosts(Compiler* compiler);
  // Gives every taking-part range a register of its group; true when some
  // range got none (a spill pass must follow). On a target that cannot spill
  // such a range ends the compile with 3.
  bool ColorGraph(bool spill);
  // The candidate with the lowest cost per degree (the earliest of equals; a
  // degree-0 candidate at once); -1 for none.
  int32_t LeastExpensiveToSpill(Set<int>* candidates) const;
  // Takes r out for the simplify phase: its group-g neighbours lose one
  // degree, those dropping to k - 1 join the worklist.
  void Remove(int r, Set<int>* worklist, int k, int group);
  // Spill marks of the spill passes: spill reloads get the spill mark, and
  // the ranges of spill-marked values become spilled.
  void MarkSpilledRanges();
  // Whether node r (below numNodes) is marked for spilling.
  bool RangeIsSpilled(int r) const;

  // Graph building while the graph exists.
  // A fresh virtual range with its table entries (no node yet).
  int GetVirtualForNewRange(CFG* cfg);
  // pw reaches inst through a new copy in a new range, placed before `before`
  // in block; the range interferes with everything live out of block.
  void DisplacePwWithCopy(IRInst* inst, IRInst* pw, IRInst* before, Block* block, CFG* cfg);
  // A copy of src in a new range in front of before's schedule group.
  IRInst* InsertCopy(IRInst* before, IRInst* src, CFG* cfg);

  Range* GetRange(int n) const { return static_cast<Range*>(ranges->Data()[n]); }

  SparseBitSet* matrix = nullptr;
  Vector<Range*>* ranges = nullptr;
  int32_t numPhysical;
  int32_t numNodes;
  int32_t* encodingOffsets = nullptr;
  int32_t* physicalCounts = nullptr;
  int32_t* virtualCounts = nullptr;
  int32_t* parent = nullptr;
  bitset* markedNodes = nullptr;
  int32_t matrixSize = 0;
  CFG* cfg;
  Compiler* compiler;

 private:
  // The root of n, whose parent p is not n; n and p then point at it.
  int32_t FindRoot(int n, int32_t p) const;
  // Nodes the matrix, parent array and node set have room for. Pair indices
  // do not depend on the node count, so growth copies into room for half as
  // many nodes again instead of one more.
  int32_t nodeCapacity_ = 0;
};

// Walks inst's partial-write chain giving each partial-write input's range
// the interferences of the range it feeds, while that adds edges; the answer
// of the last extension.
bool AddDefPwEdges(Interference* graph, IRInst* inst);

// Pair-universe size of n nodes: n * (n - 1) / 2.
inline int64_t PairCount(int64_t n) { return n > 1 ? n * (n - 1) / 2 : 0; }
