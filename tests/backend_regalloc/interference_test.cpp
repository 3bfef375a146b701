// The interference graph's own operations: edges and the pair matrix in both
// of its forms, adjacency chunks, union-find, merging, aggregates and growth.
#include <algorithm>
#include <random>

#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

// Builds interference graphs directly from range counts, with no shader behind them, so a test can
// set up exactly the edges, unions and preferences it needs.
struct RaAnalysisGraph : RaFixture {
  // A graph of n nodes, the first `physical` of them physical.
  Interference* Graph(int n, int physical = 0) {
    // The constructor takes its sizes from the cfg, so both counts must be set before the graph is
    // made.
    cfg->numRanges = n;
    cfg->numPhysicalRanges = physical;
    Interference* g = nullptr;
    // Construction runs inside Run so that a jump out of it becomes a failed expectation. In that
    // case g stays null, which is why the tests check the result before using it.
    EXPECT_FALSE(Run([&] { g = new (compiler->arenas[Compiler::kScratchArena]) Interference(cfg, compiler); }).jumped);
    return g;
  }
  // The graph lives in this arena. An equal size before and after a step therefore shows that the
  // step reused existing chunks and allocated nothing.
  size_t ScratchSize() const { return compiler->arenas[Compiler::kScratchArena]->Size(); }
};

TEST_F(RaAnalysisGraph, Operations) {
  struct Case {
    const char* name;
    // The cases are lambdas without captures, since only those convert to a function pointer; the
    // fixture's helpers are reached through t.
    void (*run)(RaAnalysisGraph& t, Interference* g);
  };
  const Case cases[] = {
      {"SelfEdgeDoesNothing",
       [](RaAnalysisGraph&, Interference* g) {
         g->AddEdge(3, 3);
         // A numbering of b * (b - 1) / 2 + a gives 6 for both (3, 3) and (0, 4), so a self edge
         // that reached the matrix would make an unrelated pair interfere.
         EXPECT_EQ(g->GetRange(3)->numNeighbors, 0);
         // (3, 3) shares its formula value with (0, 4), which stays clear.
         EXPECT_FALSE(g->Interfere(0, 4));
       }},
      {"RepeatedEdgeIsListedOnce",
       [](RaAnalysisGraph& t, Interference* g) {
         g->AddEdge(1, 2);
         g->AddEdge(2, 1);
         // The second call names the same pair in the other order, so the check for a known edge
         // must not depend on argument order.
         EXPECT_EQ(t.Neighbors(g, 1), std::vector<int>{2});
         EXPECT_EQ(t.Neighbors(g, 2), std::vector<int>{1});
         EXPECT_TRUE(g->Interfere(1, 2));
         EXPECT_TRUE(g->Interfere(2, 1));
         // Taking the pair out of the matrix leaves the lists alone.
         g->RemoveEdge(1, 2);
         EXPECT_FALSE(g->Interfere(1, 2));
         EXPECT_EQ(t.Neighbors(g, 1), std::vector<int>{2});
       }},
      {"FindWithoutCompressionIsOneStep",
       [](RaAnalysisGraph&, Interference* g) {
         // 4 -> 3 -> 2 -> 1 -> 0.
         for (int n = 1; n <= 4; ++n) g->Union(n - 1, n);
         // Union(a, b) makes a the parent of b, so the loop builds a chain. Without compression
         // the answer is the direct parent, which is the root only when the chain has one link.
         EXPECT_EQ(g->Find(4, false), 3);
         EXPECT_EQ(g->parent[4], 3);
         // Compression finds the root and shortens exactly two links.
         EXPECT_EQ(g->Find(4, true), 0);
         EXPECT_EQ(g->parent[4], 0);
         EXPECT_EQ(g->parent[3], 0);
         EXPECT_EQ(g->parent[2], 1);
         EXPECT_EQ(g->Find(0, true), 0);
       }},
      {"LastUsedSlotWithAndWithoutChunks",
       [](RaAnalysisGraph&, Interference* g) {
         int slot = 0;
         AdjacencyList* chunk = nullptr;
         g->GetRange(0)->LastUsedSlot(slot, chunk);
         // A chunk has seven slots, 0 to 6. Reporting slot 6 with no chunk makes an empty list
         // look like a full one, so the next entry needs a new chunk.
         EXPECT_EQ(slot, 6);
         EXPECT_EQ(chunk, nullptr);
         g->AddEdge(0, 1);
         g->GetRange(0)->LastUsedSlot(slot, chunk);
         EXPECT_EQ(slot, 0);
         EXPECT_EQ(chunk, g->GetRange(0)->adjacency);
         g->ClearDegree();
         g->GetRange(0)->LastUsedSlot(slot, chunk);
         // ClearDegree empties the list but keeps its chunk. Slot -1 in the first chunk means the
         // next entry goes into slot 0, unlike the 6 reported when there is no chunk.
         EXPECT_EQ(slot, -1);
         EXPECT_EQ(chunk, g->GetRange(0)->adjacency);
       }},
      {"EighthNeighbourOpensTheSecondChunk",
       [](RaAnalysisGraph& t, Interference* g) {
         for (int n = 1; n <= 8; ++n) g->AddEdge(0, n);
         Range* r = g->GetRange(0);
         // Starts at a value that is no valid answer, so an output left unwritten would show.
         int slot = -5;
         AdjacencyList* chunk = nullptr;
         r->LastUsedSlot(slot, chunk);
         EXPECT_EQ(slot, 0);
         ASSERT_NE(r->adjacency, nullptr);
         EXPECT_EQ(chunk, r->adjacency->next);
         EXPECT_EQ(chunk->nodes[0], 8);
         // Emptied, the lists fill their old chunks again: no allocation.
         g->ClearDegree();
         // The matrix has to be emptied along with the lists: a pair still set there counts as
         // known, and adding it again would list nothing.
         g->ClearMatrix();
         const size_t before = t.ScratchSize();
         for (int n = 1; n <= 8; ++n) g->AddEdge(0, n);
         EXPECT_EQ(t.ScratchSize(), before);
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
       }},
      {"ListShrunkBelowAChunkGrowsBackIntoItsChunks",
       [](RaAnalysisGraph& t, Interference* g) {
         for (int n = 1; n <= 8; ++n) g->AddEdge(0, n);
         Range* r = g->GetRange(0);
         // Removing 8 and then 7 leaves six entries, 1 to 6, while the second chunk stays linked
         // behind the first.
         r->RemoveEdge(8, g);
         r->RemoveEdge(7, g);
         g->AddEdge(5, 9);  // node 9's list gets its chunk now
         const size_t before = t.ScratchSize();
         // Entry 6 is the first chunk's last slot, entry 7 the second chunk's
         // first: both chunks are there already.
         g->AddEdge(0, 9);
         // Range::RemoveEdge took 7 out of the list only, so the pair is still set in the matrix.
         // It must be cleared here or the AddEdge that follows would find a known edge and add
         // nothing.
         g->RemoveEdge(0, 7);
         g->AddEdge(0, 7);
         EXPECT_EQ(t.ScratchSize(), before);
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 7}));
         EXPECT_EQ(r->adjacency->next->nodes[0], 7);
       }},
      {"RangeRemoveEdge",
       [](RaAnalysisGraph& t, Interference* g) {
         for (int n = 1; n <= 4; ++n) g->AddEdge(0, n);
         Range* r = g->GetRange(0);
         r->RemoveEdge(4, g);  // the last entry
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{1, 2, 3}));
         r->RemoveEdge(1, g);  // an earlier one: the last takes its place
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{3, 2}));
         r->RemoveEdge(9, g);  // absent
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{3, 2}));
         // Entries are matched by their root.
         g->Union(7, 2);
         // Node 2 now has root 7, so asking to remove 7 takes out the entry stored as 2 and leaves
         // only 3.
         r->RemoveEdge(7, g);
         EXPECT_EQ(t.Neighbors(g, 0), std::vector<int>{3});
         EXPECT_TRUE(g->Interfere(0, 2));  // the matrix is not touched
       }},
      {"MergingSharedNeighboursAddsNothing",
       [](RaAnalysisGraph& t, Interference* g) {
         for (int n : {2, 3}) {
           g->AddEdge(0, n);
           g->AddEdge(1, n);
         }
         g->GetRange(0)->MergeEdges(1, g);
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{2, 3}));
         EXPECT_EQ(g->GetRange(1)->numNeighbors, 0);
         // A merged node gives up its chunks altogether, whereas ClearDegree keeps them for reuse.
         EXPECT_EQ(g->GetRange(1)->adjacency, nullptr);
       }},
      {"MergingTakesOverTheOtherNeighbours",
       [](RaAnalysisGraph& t, Interference* g) {
         g->AddEdge(0, 2);
         for (int n : {2, 4, 5}) g->AddEdge(1, n);
         g->GetRange(0)->MergeEdges(1, g);
         g->Union(0, 1);
         // Neighbour 2 is shared and stays listed once; 4 and 5 are appended after it in the order
         // node 1 held them.
         EXPECT_EQ(t.Neighbors(g, 0), (std::vector<int>{2, 4, 5}));
         EXPECT_TRUE(g->Interfere(0, 4));
         EXPECT_TRUE(g->Interfere(0, 5));
         // The neighbours still name node 1, which now maps to node 0.
         EXPECT_EQ(g->Find(t.Neighbors(g, 4)[0], true), 0);
       }},
      {"NodesAddedOnTheFlyKeepEveryEdge",
       [](RaAnalysisGraph& t, Interference* g) {
         g->AddEdge(0, 5);
         g->AddEdge(3, 7);
         g->Union(3, 6);
         g->AddNodeOnTheFly();
         EXPECT_EQ(g->numNodes, 11);
         // Eleven nodes have 11 * 10 / 2 = 55 pairs, up from 45 for ten.
         EXPECT_EQ(g->matrixSize, 55);
         EXPECT_EQ(g->Find(10, true), 10);
         EXPECT_EQ(g->GetRange(10)->id, 10);
         EXPECT_EQ(g->GetRange(10)->numNeighbors, 0);
         EXPECT_EQ(t.Edges(g), (EdgeSet{{0, 5}, {3, 7}}));
         EXPECT_EQ(g->parent[6], 3);
         // Many more, past the room the first growth left.
         g->AddNodes(40);
         g->AddEdge(49, 50);
         // 10 + 1 + 40 nodes, so 50 is the highest valid number and the edge just added touches
         // the last node.
         EXPECT_EQ(g->numNodes, 51);
         EXPECT_EQ(t.Edges(g), (EdgeSet{{0, 5}, {3, 7}, {49, 50}}));
         EXPECT_EQ(g->Find(50, true), 50);
         // The mark set is sized by node number too, so it has to grow with the graph or a mark on
         // a new node would fall outside it.
         EXPECT_GE(g->markedNodes->bitCount, 51u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interference* g = Graph(10);
    ASSERT_NE(g, nullptr);
    // A failed ASSERT inside a case returns from that lambda only, so the remaining cases still
    // run, each on its own fresh graph of nodes 0 to 9.
    EXPECT_FALSE(Run([&] { c.run(*this, g); }).jumped);
  }
}

TEST_F(RaAnalysisGraph, ACfgWithoutRangesGivesNoNodes) {
  Interference* g = Graph(0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numNodes, 0);
  // An empty graph has no matrix at all, but its range vector exists and can be asked for its
  // count.
  EXPECT_EQ(g->matrix, nullptr);
  EXPECT_EQ(g->matrixSize, 0);
  EXPECT_EQ(g->ranges->Count(), 0u);
}

TEST_F(RaAnalysisGraph, ConstructionCopiesTheCfgCounts) {
  Interference* g = Graph(12, 3);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numNodes, 12);
  EXPECT_EQ(g->numPhysical, 3);
  // 12 * 11 / 2 pairs.
  EXPECT_EQ(g->matrixSize, 66);
  for (int n = 0; n < 12; ++n) {
    Range* r = g->GetRange(n);
    EXPECT_EQ(r->id, n);
    EXPECT_EQ(r->regCount, 1);
    // -1 means the range belongs to no aggregate; a member holds the number of its base here
    // instead.
    EXPECT_EQ(r->aggregateBase, -1);
    EXPECT_EQ(r->spillCost, 0);
    EXPECT_EQ(g->parent[n], n);
  }
  EXPECT_EQ(g->physicalCounts[0], 0);
  EXPECT_EQ(g->virtualCounts[0], 0);
  EXPECT_EQ(g->encodingOffsets[0], 0);
}

// Every pair below n has its own index in [0, n(n-1)/2).
TEST_F(RaAnalysisGraph, PairIndicesCoverTheUniverseOnce) {
  // A graph of two nodes answers for pairs of far larger numbers, so an index depends on the pair
  // alone and stays valid when nodes are added.
  Interference* g = Graph(2);
  ASSERT_NE(g, nullptr);
  std::vector<int> sizes;
  for (int n = 2; n <= 300; ++n) sizes.push_back(n);
  // 1024 and 1025 lie on the two sides of the switch from the sparse matrix to the bit vector.
  sizes.push_back(1024);
  sizes.push_back(1025);
  for (int n : sizes) {
    const int64_t universe = int64_t{n} * (n - 1) / 2;
    std::vector<uint8_t> hits(static_cast<size_t>(universe), 0);
    bool inRange = true;
    for (int b = 1; b < n; ++b)
      for (int a = 0; a < b; ++a) {
        const int32_t k = g->Index(a, b);
        // Both argument orders must give the same index. A bad index is skipped before the count
        // below, which would otherwise write outside hits.
        if (k < 0 || k >= universe || g->Index(b, a) != k) {
          inRange = false;
          continue;
        }
        ++hits[static_cast<size_t>(k)];
      }
    EXPECT_TRUE(inRange) << n;
    // There are as many slots as pairs, so one hit in each rules out both collisions and gaps. For
    // n = 3 the pairs (0, 1), (0, 2) and (1, 2) fill 0 to 2.
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](uint8_t h) { return h == 1; })) << n;
  }
}

TEST_F(RaAnalysisGraph, SparseAndBitVectorMatricesAnswerAlike) {
  // The node counts differ by one only to get the two matrix forms; the nodes used, 0 to 999,
  // exist in both graphs.
  Interference* sparse = Graph(1024);
  Interference* bits = Graph(1025);
  ASSERT_NE(sparse, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_TRUE(sparse->matrix->IsSparse());
  EXPECT_FALSE(bits->matrix->IsSparse());
  // A fixed seed repeats the same draws on each run, so a mismatch can be reproduced.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> node(0, 999);
  std::set<std::pair<int, int>> edges;
  ASSERT_FALSE(Run([&] {
                 for (int k = 0; k < 20000; ++k) {
                   int a = node(rng), b = node(rng);
                   sparse->AddEdge(a, b);
                   bits->AddEdge(a, b);
                   // The set is the reference answer. It leaves out self edges, as AddEdge does,
                   // and stores the smaller number first so that both orders name one entry.
                   if (a != b) edges.emplace(std::min(a, b), std::max(a, b));
                 }
                 // Some pairs leave the matrix again.
                 for (int k = 0; k < 3000; ++k) {
                   int a = node(rng), b = node(rng);
                   sparse->RemoveEdge(a, b);
                   bits->RemoveEdge(a, b);
                   edges.erase({std::min(a, b), std::max(a, b)});
                 }
               }).jumped);
  size_t mismatches = 0, wrong = 0;
  for (int b = 1; b < 1000; ++b)
    for (int a = 0; a < b; ++a) {
      const bool s = sparse->Interfere(a, b);
      if (s != bits->Interfere(a, b)) ++mismatches;
      // Comparing the two forms alone would miss an error they share, so each answer is also held
      // against the reference set.
      if (s != (edges.count({a, b}) != 0)) ++wrong;
    }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(wrong, 0u);
  // Both graphs got the same edges in the same order, so the lists must agree in order too.
  // RemoveEdge on the graph left them alone, so they still name the removed pairs.
  for (int n = 0; n < 1000; n += 97) EXPECT_EQ(Neighbors(sparse, n), Neighbors(bits, n)) << n;
  // Emptying works in both forms.
  sparse->ClearMatrix();
  bits->ClearMatrix();
  // Only the matrices were emptied; the adjacency lists still have their entries, so this count
  // comes from the matrix.
  EXPECT_EQ(Edges(sparse).size(), 0u);
  EXPECT_EQ(Edges(bits).size(), 0u);
}

TEST_F(RaAnalysisGraph, GroupDegreeCountsEntriesByTheirParentsGroup) {
  Interference* g = Graph(6);
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(Run([&] {
                 for (int n : {1, 2, 3, 4}) g->AddEdge(0, n);
               }).jumped);
  const int groupOf[6] = {0, 0, 1, 0, 1, 0};
  // The first argument is a node whose group is to be counted, not a group number: node 0 stands
  // for group 0, and node 2 below for group 1.
  EXPECT_EQ(g->GetRange(0)->GrpDegree(0, groupOf, g), 2);  // 1 and 3
  EXPECT_EQ(g->GetRange(0)->GrpDegree(2, groupOf, g), 2);  // 2 and 4
  // One parent step: entry 4 whose parent is 5 counts in group 0.
  g->Union(5, 4);
  EXPECT_EQ(g->GetRange(0)->GrpDegree(0, groupOf, g), 3);
  // Union links the nodes but moves no adjacency entries, so range 5 still has an empty list;
  // taking over edges is the work of MergeEdges.
  EXPECT_EQ(g->GetRange(5)->GrpDegree(0, groupOf, g), 0);
}

TEST_F(RaAnalysisGraph, PreferencesAreListedAsAdded) {
  Interference* g = Graph(4);
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(Run([&] {
                 g->AddPreference(1, 2);
                 g->AddPreference(1, 3);
                 g->AddPreference(1, 2);
               }).jumped);
  Vector<Range*>* p = g->GetRange(1)->preferences;
  // Unlike edges, a repeated preference is kept: 2 is listed twice, in the order of the calls.
  ASSERT_EQ(p->Count(), 3u);
  EXPECT_EQ((*p)[0]->id, 2);
  EXPECT_EQ((*p)[1]->id, 3);
  EXPECT_EQ((*p)[2]->id, 2);
}

TEST_F(RaAnalysisGraph, AggregatesFoldIntoTheirBase) {
  // Base 0 interferes with 4 and with member 1; member 1 with 5, member 2
  // with 4 (shared) and 6. After folding, the base lists 4, 5, 6 once in the
  // first pass and doubles the list once per further member.
  Interference* g = Graph(8);
  ASSERT_NE(g, nullptr);
  // The vector holds a pointer to this local, so it has to outlive the folding call. The first
  // member is the base.
  RegAggregate agg = {};
  agg.members[0] = 0;
  agg.members[1] = 1;
  agg.members[2] = 2;
  agg.count = 3;
  ASSERT_FALSE(Run([&] {
                 g->AddEdge(0, 4);
                 // An edge between the base and its own member, which folding must drop rather
                 // than carry over.
                 g->AddEdge(0, 1);
                 g->AddEdge(1, 5);
                 g->AddEdge(2, 4);
                 g->AddEdge(2, 6);
                 g->AddPreference(0, 7);
                 Vector<RegAggregate*>* v = Vector<RegAggregate*>::Create(compiler->arenas[Compiler::kScratchArena]);
                 v->Append(&agg);
                 g->CreateNodesForAggregates(v);
               }).jumped);
  Range* base = g->GetRange(0);
  EXPECT_EQ(base->regCount, 3);
  // The preference for range 7, added before the fold, is gone afterwards.
  EXPECT_EQ(base->preferences->Count(), 0u);
  for (int m : {1, 2}) {
    // The base now asks for all three registers, so its members count none of their own and point
    // back to it.
    EXPECT_EQ(g->GetRange(m)->regCount, 0) << m;
    EXPECT_EQ(g->GetRange(m)->aggregateBase, 0) << m;
    EXPECT_EQ(g->GetRange(m)->numNeighbors, 0) << m;
  }
  EXPECT_FALSE(g->Interfere(0, 1));
  std::vector<int> once = {4, 5, 6};
  std::vector<int> expected = once;
  for (int pass = 1; pass < 3; ++pass) expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(Neighbors(g, 0), expected);
}

}  // namespace
}  // namespace ratest
