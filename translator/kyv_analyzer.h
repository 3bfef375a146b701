// The early-return analysis of one function definition: whether the function
// returns from inside a loop, returns twice, or has a statement after a
// return, in which case its translation guards the code after a return with a
// flag. Built on the stack with its own info sink and default options.
#pragma once

#include "translator/kyv_compiler.h"

class TKyvAnalyzer : public TKyvCompilerTraverseInterface {
 public:
  TKyvAnalyzer() : TKyvCompilerTraverseInterface(EShLangVertex, ownSink) {}
  TKyvAnalyzer(EShLanguage language, TInfoSink& sink) : TKyvCompilerTraverseInterface(language, sink) {}

  // Walks a function definition and answers whether it returns early.
  bool FunctionHasEarlyReturn(TIntermAggregate* function);

  bool compile(TIntermNode*) override { return true; }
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
  uint8_t active = 0;
  uint8_t returnSeen = 0;
  uint8_t result = 0;
  int32_t loopDepth = 0;
};
