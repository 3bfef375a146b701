// The early-return analysis of one function definition: whether the function
// returns from inside a loop, returns twice, or has a statement after a
// return, in which case its translation guards the code after a return with a
// flag. Built on the stack with its own info sink and default options.
#pragma once

#include "translator/kyv_compiler.h"

class TKyvAnalyzer : public TKyvCompilerTraverseInterface {
 public:
  TKyvAnalyzer() : TKyvCompilerTraverseInterface(EShLangVertex, ownSink) {}

  // Walks a function definition; the answer is FunctionHasEarlyReturn.
  void Analyze(TIntermAggregate* definition);
  bool FunctionHasEarlyReturn() const { return earlyReturn; }

  bool compile(TIntermNode*) override { return false; }
  void TraverseBinaryNode(TIntermBinary* node) override;
  void TraverseUnaryNode(TIntermUnary* node) override;
  void TraverseSymbolNode(TIntermSymbol* node) override;
  void TraverseConstantNode(TIntermConstantUnion* node) override;
  void TraverseAggregateNode(TIntermAggregate* node) override;
  void TraverseSelectionNode(TIntermSelection* node) override;
  void TraverseBranchNode(TIntermBranch* node) override;
  void TraverseLoopNode(TIntermLoop* node) override;

 private:
  TInfoSink ownSink;
  bool active = false;
  bool earlyReturn = false;
};
