// The walk that evaluates a constructor whose arguments are all constants into
// one cell array of the constructed type.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/interm_node.h"
#include "frontend/symbol_table.h"

// Holds the state of one evaluation walk, while the free functions declared below do the work for
// each kind of node. The walk keeps the output cells as a raw pointer and the sink and symbol
// table as references, so all three must outlive it.
class TParseConstTraverser : public TIntermTraverser {
 public:
  TParseConstTraverser(constUnion* cells, bool singleConstant, TOperator constructor, TInfoSink& sink,
                       TSymbolTable& table, const TType& t);

  int index = 0;
  constUnion* unionArray;
  TType type;
  TOperator constructorType;
  bool singleConstantParam;
  TInfoSink& infoSink;
  TSymbolTable& symbolTable;
  bool error = false;
  int size = 0;
  bool isMatrix = false;
  int matrixSize = 0;
  int matrixColumnSize = 0;
};

// These callbacks get only the base traverser pointer, so reaching the cells, index or error flag
// takes a downcast to TParseConstTraverser.
void ParseSymbol(TIntermSymbol* node, TIntermTraverser* it);
void ParseConstantUnion(TIntermConstantUnion* node, TIntermTraverser* it);
bool ParseBinary(bool, TIntermBinary* node, TIntermTraverser* it);
bool ParseUnary(bool, TIntermUnary* node, TIntermTraverser* it);
bool ParseSelection(bool, TIntermSelection* node, TIntermTraverser* it);
bool ParseAggregate(bool, TIntermAggregate* node, TIntermTraverser* it);
bool ParseLoop(bool, TIntermLoop* node, TIntermTraverser* it);
bool ParseBranch(bool, TIntermBranch* node, TIntermTraverser* it);
