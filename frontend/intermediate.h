// The factory through which the grammar and the semantic checks build the
// intermediate tree, and the tree's text dump.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/interm_node.h"
#include "frontend/pool_alloc.h"

class TIntermediate {
 public:
  VX_POOL_NEW_DELETE

  explicit TIntermediate(TInfoSink& i) : infoSink(i) {}

  // Indented listing of the tree into the debug text; nothing for a null root.
  void outputTree(TIntermNode* root);

  TInfoSink& getInfoSink() { return infoSink; }

 private:
  TInfoSink& infoSink;
};

// Line prefix of the dump: the location, then two blanks per depth level.
void OutputTreeText(TInfoSink& infoSink, TIntermNode* node, int depth);
void OutputSymbol(TIntermSymbol* node, TIntermTraverser* it);
void OutputConstantUnion(TIntermConstantUnion* node, TIntermTraverser* it);
bool OutputBinary(bool, TIntermBinary* node, TIntermTraverser* it);
bool OutputUnary(bool, TIntermUnary* node, TIntermTraverser* it);
bool OutputAggregate(bool, TIntermAggregate* node, TIntermTraverser* it);
bool OutputSelection(bool, TIntermSelection* node, TIntermTraverser* it);
bool OutputLoop(bool, TIntermLoop* node, TIntermTraverser* it);
bool OutputBranch(bool, TIntermBranch* node, TIntermTraverser* it);

// Printable operator names of the dump; null where an operator has none.
const char* BinaryOperatorName(int op);
const char* UnaryOperatorName(int op);
const char* AggregateOperatorName(int op);
