/*
 * Stores the edges of the interference graph twice, as bits in a pair matrix for quick tests and
 * as chunked neighbour lists for walks, and keeps the two in step while nodes are added, merged
 * and folded into aggregates. List entries may name nodes that were since coalesced, so readers
 * map them through the parent array, which the graph owns and the nodes share. A node remembers
 * one chunk of its chain as a cursor; code that replaces or gives away the chain must drop the
 * cursor too.
 */
#include "backend/regalloc/interference.h"

#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/regalloc/register_groups.h"
#include "backend/target/hw_limits.h"

namespace {

Arena* Scratch(Compiler* c) { return c->MakeAp(Compiler::kScratchArena); }

int32_t* NewIntArray(Arena* arena, int64_t n) {
  return static_cast<int32_t*>(arena->Calloc(static_cast<size_t>(n > 0 ? n : 0), sizeof(int32_t)));
}

// Four nodes give PairCount 6, and the highest pair (2, 3) has index 2 + 3 * 2 / 2 = 5, so the
// universe is exactly filled.
SparseBitSet* NewMatrix(Arena* arena, int64_t nodes) {
  void* at = arena->Malloc(sizeof(SparseBitSet));
  return ::new (at) SparseBitSet(static_cast<uint64_t>(PairCount(nodes)), arena);
}

}  // namespace

// ---------------------------------------------------------------- Range

Range::Range(int nodeId, int neighbors, Interference* graph, Compiler* compiler)
    : id(nodeId), numNeighbors(neighbors), preferences(Vector<Range*>::Create(Scratch(compiler), 2)) {
  // The graph's parent array must already have room for nodeId when a node is built.
  graph->parent[nodeId] = nodeId;
}

Range::~Range() {
  Arena* arena = Arena::ArenaOf(this);
  for (AdjacencyList* c = adjacency; c != nullptr;) {
    AdjacencyList* next = c->next;
    arena->Free(c);
    c = next;
  }
  InternalVector::Release(preferences);
}

void Range::ForgetChunks() {
  cursorChunk_ = nullptr;
  cursorIndex_ = -1;
}

// Chunks link forward only, so the cursor helps when it lies at or before s; otherwise the walk
// restarts at the head. Running past the end leaves the cursor where it was.
AdjacencyList* Range::ChunkAt(int s) {
  AdjacencyList* c = adjacency;
  int at = 0;
  if (cursorChunk_ != nullptr && cursorIndex_ <= s) {
    c = cursorChunk_;
    at = cursorIndex_;
  }
  for (; c != nullptr && at < s; ++at) c = c->next;
  if (c != nullptr) {
    cursorChunk_ = c;
    cursorIndex_ = at;
  }
  return c;
}

void Range::LastUsedSlot(int& slot, AdjacencyList*& chunk) {
  if (adjacency == nullptr) {
    // Reporting a full chunk makes the next AdvanceSlot overflow at once and allocate the first
    // chunk.
    slot = AdjacencyList::kSlots - 1;
    chunk = nullptr;
    return;
  }
  // With 15 neighbours s is 14 / 7 = 2 and the slot is 14 - 14 = 0, the first entry of the third
  // chunk.
  const int s = numNeighbors > 0 ? (numNeighbors - 1) / AdjacencyList::kSlots : 0;
  chunk = ChunkAt(s);
  slot = numNeighbors - 1 - AdjacencyList::kSlots * s;
}

void Range::AdvanceSlot(int& slot, AdjacencyList*& chunk, Compiler* compiler) {
  ++numNeighbors;
  if (++slot < AdjacencyList::kSlots) return;
  slot = 0;
  if (chunk == nullptr) {
    chunk = static_cast<AdjacencyList*>(Scratch(compiler)->Calloc(1, sizeof(AdjacencyList)));
    adjacency = chunk;
    ForgetChunks();
  } else {
    chunk = ChunkAfter(chunk, compiler);
  }
}

AdjacencyList* Range::ChunkAfter(AdjacencyList* c, Compiler* compiler) {
  if (c->next == nullptr) c->next = static_cast<AdjacencyList*>(Scratch(compiler)->Calloc(1, sizeof(AdjacencyList)));
  return c->next;
}

void Range::AddNeighbor(int n, int& slot, AdjacencyList*& chunk, Compiler* compiler) {
  AdvanceSlot(slot, chunk, compiler);
  chunk->nodes[slot] = n;
}

// Slow path of AppendNeighbor, for a missing cursor or one too far from the end. It leaves the
// cursor on the last chunk, so following appends take the fast path.
void Range::AppendNeighborAfterWalk(int32_t n, Compiler* compiler) {
  int slot;
  AdjacencyList* chunk;
  LastUsedSlot(slot, chunk);
  AddNeighbor(n, slot, chunk, compiler);
  // The chunk just written holds entry numNeighbors - 1.
  cursorChunk_ = chunk;
  cursorIndex_ = (numNeighbors - 1) / AdjacencyList::kSlots;
}

int32_t Range::Neighbor(int k) { return ChunkAt(k / AdjacencyList::kSlots)->nodes[k % AdjacencyList::kSlots]; }

void Range::RemoveEdge(int n, Interference* graph) {
  AdjacencyList* c = adjacency;
  for (int k = 0; k < numNeighbors && c != nullptr; ++k) {
    const int slot = k % AdjacencyList::kSlots;
    if (graph->Find(c->nodes[slot], true) == n) {
      // Filling the hole from the end keeps the entries contiguous but not in order. The chain
      // keeps its last chunk even when that becomes empty.
      if (k != numNeighbors - 1) c->nodes[slot] = Neighbor(numNeighbors - 1);
      --numNeighbors;
      return;
    }
    if (slot == AdjacencyList::kSlots - 1) c = c->next;
  }
}

// Only this list and the matrix gain the new pairs: each neighbour's own list keeps its entry for
// other, and the matrix keeps other's old pairs. Since r was resolved to a root and is checked
// against the matrix, two entries coalesced into one root are added once.
void Range::MergeEdges(int other, Interference* graph) {
  Range* o = graph->GetRange(other);
  AdjacencyList* read = o->adjacency;
  // Splice: the other chain follows the very end of this one (reusable chunks
  // included), so entries read from it are only overwritten after they were
  // read.
  if (read != nullptr) {
    if (adjacency == nullptr) {
      adjacency = read;
      ForgetChunks();
    } else {
      AdjacencyList* last = ChunkAt(0);
      int at = 0;
      while (last->next != nullptr) {
        last = last->next;
        ++at;
      }
      last->next = read;
      cursorChunk_ = last;
      cursorIndex_ = at;
    }
  }
  int slot;
  AdjacencyList* chunk;
  LastUsedSlot(slot, chunk);
  const int32_t s = graph->parent[id];
  // At most one entry is written per entry read, and the count is taken up front, so appended
  // entries are not read again.
  const int count = o->numNeighbors;
  for (int k = 0; k < count && read != nullptr; ++k) {
    const int at = k % AdjacencyList::kSlots;
    const int32_t r = graph->Find(read->nodes[at], true);
    if (at == AdjacencyList::kSlots - 1) read = read->next;
    // A neighbour that already maps to this node would be an edge of the node
    // with itself (and its pair index that of another pair).
    if (r == s || graph->Interfere(r, s)) continue;
    AdvanceSlot(slot, chunk, graph->compiler);
    chunk->nodes[slot] = r;
    graph->AddAdjMatrix(r, s);
  }
  o->numNeighbors = 0;
  // The chunks now belong to this node; leaving them here would make both destructors free them.
  o->adjacency = nullptr;
  o->ForgetChunks();
}

// Entries are counted as they stand, so a neighbour listed twice counts twice. The parent is read
// one step deep, without path compression.
int Range::GrpDegree(int n, const int* groupOf, const Interference* graph) {
  const int g = groupOf[n];
  int count = 0;
  AdjacencyList* c = adjacency;
  for (int k = 0; k < numNeighbors && c != nullptr; ++k) {
    const int slot = k % AdjacencyList::kSlots;
    if (groupOf[graph->parent[c->nodes[slot]]] == g) ++count;
    if (slot == AdjacencyList::kSlots - 1) c = c->next;
  }
  return count;
}

void Range::MergeWithAggregateBase(int member, Interference* graph) {
  const int32_t b = graph->parent[id];
  // The edge between base and member has to leave both lists and the matrix first, because a node
  // cannot interfere with what it absorbs.
  if (b != member && graph->Interfere(b, member)) {
    RemoveEdge(member, graph);
    graph->GetRange(member)->RemoveEdge(b, graph);
    graph->RemoveAdjMatrix(b, member);
  }
  MergeEdges(member, graph);
}

// ---------------------------------------------------------- Interference

Interference::Interference(CFG* g, Compiler* c)
    : numPhysical(g->numPhysicalRanges), numNodes(g->numRanges), cfg(g), compiler(c) {
  Arena* scratch = Scratch(c);
  const int groups = RegisterGroupCount(c);
  if (numNodes < 0) numNodes = 0;
  nodeCapacity_ = numNodes;
  // Allocated before the nodes, since each Range constructor writes its own entry.
  parent = NewIntArray(scratch, numNodes);
  ranges = Vector<Range*>::Create(scratch, 2);
  if (numNodes > 0) {
    for (int i = 0; i < numNodes; ++i) ranges->Append(new (scratch) Range(i, 0, this, c));
    matrixSize = static_cast<int32_t>(PairCount(numNodes));
    matrix = NewMatrix(scratch, numNodes);
  }
  encodingOffsets = NewIntArray(scratch, groups > 0 ? groups : 1);
  if (numNodes > 0) c->target->SetEncodingOffsets(encodingOffsets, c);
  physicalCounts = NewIntArray(scratch, groups);
  virtualCounts = NewIntArray(scratch, groups);
  markedNodes = bitset::Create(c->MakeAp(Compiler::kIRArena), static_cast<uint64_t>(numNodes));
}

Interference::~Interference() {
  Arena* scratch = Arena::ArenaOf(this);
  scratch->Free(physicalCounts);
  scratch->Free(virtualCounts);
  scratch->Free(encodingOffsets);
  for (int i = 0; i < numNodes; ++i) delete GetRange(i);
  InternalVector::Release(ranges);
  scratch->Free(parent);
}

void Interference::AddNodes(int k) {
  if (k <= 0) return;
  const int64_t wanted = int64_t{numNodes} + k;
  if (wanted > 0x7FFFFFFF) compiler->OutOfMemoryExit();
  if (wanted > nodeCapacity_) {
    // A full capacity of 100 grows to 100 + 50 + 8 = 158, unless more nodes are wanted. Near the
    // 32-bit limit it grows only to the exact number.
    int64_t room = int64_t{nodeCapacity_} + nodeCapacity_ / 2 + 8;
    if (room < wanted) room = wanted;
    if (room > 0x7FFFFFFF) room = wanted;
    Arena* scratch = Scratch(compiler);
    // The matrix: every pair of the old one goes into the new one.
    SparseBitSet* fresh = NewMatrix(scratch, room);
    // A graph built without ranges has no matrix yet. Members are copied under their old indices,
    // which stay valid because a pair's index does not depend on the node count.
    if (matrix != nullptr) {
      if (matrix->IsSparse()) {
        const uint32_t* members = matrix->SparseMembers();
        for (uint32_t m = 0; m < matrix->SparseCount(); ++m) fresh->Insert(members[m]);
      } else {
        const bitset* bits = matrix->Bits();
        for (uint64_t w = 0; w < bits->wordCount; ++w) {
          for (uint32_t word = bits->Words()[w]; word != 0; word &= word - 1)
            fresh->Insert(static_cast<uint32_t>(w * 32 + static_cast<uint64_t>(__builtin_ctz(word))));
        }
      }
    }
    matrix = fresh;
    int32_t* parents = NewIntArray(scratch, room);
    if (numNodes > 0) std::memcpy(parents, parent, static_cast<size_t>(numNodes) * sizeof(int32_t));
    parent = parents;
    bitset* marks = bitset::Create(compiler->MakeAp(Compiler::kIRArena), static_cast<uint64_t>(room));
    for (uint64_t w = 0; w < markedNodes->wordCount; ++w) marks->Words()[w] |= markedNodes->Words()[w];
    markedNodes = marks;
    nodeCapacity_ = static_cast<int32_t>(room);
  }
  Arena* scratch = Scratch(compiler);
  const int32_t first = numNodes;
  numNodes = static_cast<int32_t>(wanted);
  matrixSize = static_cast<int32_t>(PairCount(numNodes));
  // Runs after the growth above, because the constructor stores into the enlarged parent array.
  for (int32_t n = first; n < numNodes; ++n) ranges->Append(new (scratch) Range(n, 0, this, compiler));
}

void Interference::RemoveEdge(int a, int b) {
  // A node paired with itself shares an index with a real pair: (3, 3) gives 3 + 3 = 6, as does
  // (0, 4), so the equality test protects that other edge.
  if (a != b && Interfere(a, b)) RemoveAdjMatrix(a, b);
}

void Interference::ClearDegree() {
  for (int i = 0; i < numNodes; ++i) GetRange(i)->numNeighbors = 0;
}

// Climbs two links per turn until a node is its own parent. For the chain 9, 7, 4, 2 with root 2,
// the first turn reads 4 and 2, the second 2 and 2; then 7 and 9 both point at 2.
int32_t Interference::FindRoot(int n, int32_t p) const {
  int32_t x;
  int32_t y = p;
  do {
    x = parent[y];
    y = parent[x];
  } while (y != x);
  parent[p] = x;
  parent[n] = x;
  return x;
}

void Interference::CreateNodesForAggregates(Vector<RegAggregate*>* aggregates) {
  const uint32_t count = aggregates->Count();
  for (uint32_t a = 0; a < count; ++a) {
    RegAggregate* g = (*aggregates)[a];
    const int32_t base = parent[g->members[0]];
    Range* b = GetRange(base);
    // The base starts over with an empty preference list, as each folded member does below.
    b->preferences = Vector<Range*>::Create(Scratch(compiler), 2);
    for (int j = 1; j < g->count && j < 16; ++j) {
      const int32_t m = parent[g->members[j]];
      b->MergeWithAggregateBase(m, this);
      ++b->regCount;
      Range* member = GetRange(m);
      // A count of zero marks the node as folded, its registers now being counted by the base:
      // four members leave the base at 4 and the others at 0.
      member->regCount = 0;
      member->aggregateBase = base;
      member->preferences = Vector<Range*>::Create(Scratch(compiler), 2);
    }
  }
  // Lists are repeated only once all folding is done, because RemoveEdge takes out a single
  // matching entry and would leave copies behind.
  for (uint32_t a = 0; a < count; ++a) {
    RegAggregate* g = (*aggregates)[a];
    Range* b = GetRange(parent[g->members[0]]);
    for (int j = 1; j <= b->regCount - 1; ++j) {
      // Fixed before the inner loop, since AddNeighbor raises numNeighbors with each entry it
      // appends.
      const int n = b->numNeighbors;
      int slot;
      AdjacencyList* chunk;
      b->LastUsedSlot(slot, chunk);
      for (int k = 0; k < n; ++k) b->AddNeighbor(parent[b->Neighbor(k)], slot, chunk, compiler);
    }
  }
}
