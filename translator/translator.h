// The translator's entries the front-end interface calls: the factory of the
// stage compilers and the precision patcher run over a tree before it is
// translated.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/shader_handles.h"
#include "frontend/shader_language.h"
#include "translator/kyv_compiler.h"

class TIntermNode;

// A new translator for stage 0 (vertex) or 1 (fragment), the ES 3.00 one when
// version is non-zero; null for other stages. General-heap objects, released
// with ShDestruct or the Delete functions.
TCompiler* ConstructCompiler(EShLanguage language, int version);
// A new IL linker for executable kinds 0, 3 and 4 (null for the others): the
// ES 3.00 linker for version 300; debug-option bit 0x10 makes the discard test
// of its fragment stage read only x of the kill register.
TShHandleBase* ConstructLinker(int kind, int debugOptions, int version);
TShHandleBase* ConstructUniformMap();
// Nothing for null; otherwise the object is deleted.
void DeleteCompiler(TCompiler* compiler);
void DeleteLinker(TShHandleBase* linker);
void DeleteUniformMap(TUniformMap* map);

// Gives typed nodes and structure members that have no precision one derived
// from their operands, or a default from the options record (null for a
// compile without options): D is highp when expressionHighPrecision is set,
// else mediump; B = basePrecision starts the unary, aggregate, selection and
// loop nodes. Precisions already set are never changed.
class TKyvASTPatcher : public TKyvCompilerTraverseInterface {
 public:
  TKyvASTPatcher(EShLanguage language, TInfoSink& sink, const ShCompilerOptions* options);
  TKyvASTPatcher(const TKyvASTPatcher&) = delete;
  TKyvASTPatcher& operator=(const TKyvASTPatcher&) = delete;

  bool compile(TIntermNode* root) override;
  void TraverseBinaryNode(TIntermBinary* node) override;
  void TraverseUnaryNode(TIntermUnary* node) override;
  void TraverseSymbolNode(TIntermSymbol*) override {}
  void TraverseConstantNode(TIntermConstantUnion*) override {}
  void TraverseAggregateNode(TIntermAggregate* node) override;
  void TraverseSelectionNode(TIntermSelection* node) override;
  void TraverseBranchNode(TIntermBranch* node) override;
  void TraverseLoopNode(TIntermLoop* node) override;

  const ShCompilerOptions* getOptions() const { return options; }
  // Sets p on the members (nested structures first) that have no precision.
  static void setStructPrecision(TType* type, int p);

 private:
  int DefaultPrecision() const;
  int BasePrecision() const;
  static void Patch(TIntermNode* node, int p);

  const ShCompilerOptions* options;
};
