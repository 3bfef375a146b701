// Immediate dominators, the dominator tree and dominance frontiers of a CFG,
// stored into its blocks (domParent, domChildren, domFrontier), and the
// depth-first walk that numbers the blocks (dfsNumber) and gives the CFG its
// depth-first and graph post orders.
//
// Lengauer-Tarjan in its simple form (path compression, no balanced linking)
// over depth-first numbers, then the frontiers over the dominator tree. The
// walk and the compression keep explicit stacks, so deep graphs do not depend
// on the machine stack. The work record and everything it allocates live in
// the scratch arena for one run.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"

class Block;
class CFG;
class Compiler;

class Dominator : public ArenaPlaced {
 public:
  // Makes the record in the scratch arena, computes, and gives the storage
  // back where the arena still can.
  static void Run(CFG* cfg);

  // Arrays of n + 1 entries for the n blocks of the CFG's list.
  explicit Dominator(CFG* cfg);
  ~Dominator();
  Dominator(const Dominator&) = delete;
  Dominator& operator=(const Dominator&) = delete;

  // Numbers the blocks reached from start in depth-first preorder (from 1) and
  // records the preorder (vertex) and post order of the walk. More blocks than
  // the list holds (an edge to a block outside the list) fail with code 1.
  void BuildDFSTree(Block* start);
  // Walks from the entry block, hands both orders to the CFG, computes the
  // immediate dominators and the tree, then the frontiers.
  void CalcDom();
  void CalcDomFrontiers();
  // The vertex of smallest semidominator on v's compressed forest path.
  uint32_t EVAL(uint32_t v);
  void Compress(uint32_t v);
  void SaveGraphTraversals(CFG* cfg);

  struct BucketNode {
    uint32_t number;
    BucketNode* next;       // next in its bucket
    BucketNode* allocated;  // the node made before this one
  };

  uint32_t* parent = nullptr;
  uint32_t* semi = nullptr;
  uint32_t* dom = nullptr;
  uint32_t* ancestor = nullptr;
  uint32_t* label = nullptr;
  BucketNode** bucket = nullptr;
  Block** vertex = nullptr;
  Block** postOrder = nullptr;
  uint32_t blockCount = 0;  // n
  uint32_t numbered = 0;    // blocks the walk reached
  CFG* cfg;
  Compiler* compiler;

 private:
  // A predecessor the walk reached: marked in this walk (or the start block)
  // and numbered within it. A block the walk did not reach may carry the
  // number of an earlier walk.
  bool Reached(const Block* b) const;

  uint32_t stamp_ = 0;
  BucketNode* lastNode_ = nullptr;
};
