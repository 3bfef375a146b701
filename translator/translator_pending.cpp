// Parts of the translator that the lowering code completes. Until then: the
// visitors of expressions and statements report "unexpected operator" and
// leave an Operand without a Symbol, so the stack keeps its balance; the
// vector, scalar and compare lowerings write nothing and component selection
// changes no selector; the early-return analysis finds no early return; the
// sampling and YUV-output slots do nothing; and the precision patcher changes
// nothing.
#include "translator/kyv_analyzer.h"
#include "translator/kyv_compiler.h"
#include "translator/translator.h"

namespace {

void Unexpected(TKyvCompiler& compiler) {
  compiler.internalError("unexpected operator");
  compiler.Push(Operand());
}

}  // namespace

void TKyvCompiler::TraverseBinaryNode(TIntermBinary*) { Unexpected(*this); }
void TKyvCompiler::TraverseUnaryNode(TIntermUnary*) { Unexpected(*this); }
void TKyvCompiler::TraverseSymbolNode(TIntermSymbol*) { Unexpected(*this); }
void TKyvCompiler::TraverseSelectionNode(TIntermSelection*) { Unexpected(*this); }
void TKyvCompiler::TraverseBranchNode(TIntermBranch*) { Unexpected(*this); }
void TKyvCompiler::TraverseLoopNode(TIntermLoop*) { Unexpected(*this); }

void TKyvCompiler::AddVectorOp(ILOpCode, int n) {
  const Operand destination = Pop();
  for (int i = 1; i < n; ++i) Pop();
  Push(destination);
}

void TKyvCompiler::AddScalarOp(ILOpCode, int n) {
  const Operand destination = Pop();
  for (int i = 1; i < n; ++i) Pop();
  Push(destination);
}

void TKyvCompiler::AddCompareOp(ILRelOp, int, bool, ILOpCode) {
  const Operand destination = Pop();
  Pop();
  Pop();
  Push(destination);
}

Operand& ApplySwizzle(Operand& operand, int, int*) { return operand; }

Symbol* TKyvCompiler::AddSamplerTextureOp(TIntermAggregate*, TexType, bool, bool, bool, bool, Symbol* result) {
  return result;
}
Symbol* TKyvCompilerHalti::AddSamplerTextureOp(TIntermAggregate*, TexType, bool, bool, bool, bool,
                                               Symbol* result) {
  return result;
}
void TKyvCompiler::AddYUVOutputPatching(TLayout, TPrecision) {}
void TKyvCompilerHalti::AddPackSnorm2x16(TIntermUnary*) {}
void TKyvCompilerHalti::AddUnpackSnorm2x16(TIntermUnary*) {}
void TKyvCompilerHalti::AddPackUnorm2x16(TIntermUnary*) {}
void TKyvCompilerHalti::AddUnpackUnorm2x16(TIntermUnary*) {}
void TKyvCompilerHalti::AddPackHalf2x16(TIntermUnary*) {}
void TKyvCompilerHalti::AddUnpackHalf2x16(TIntermUnary*) {}

void TKyvAnalyzer::Analyze(TIntermAggregate* definition) {
  active = true;
  TraverseNode(definition);
  active = false;
}
void TKyvAnalyzer::TraverseBinaryNode(TIntermBinary*) {}
void TKyvAnalyzer::TraverseUnaryNode(TIntermUnary*) {}
void TKyvAnalyzer::TraverseSymbolNode(TIntermSymbol*) {}
void TKyvAnalyzer::TraverseConstantNode(TIntermConstantUnion*) {}
void TKyvAnalyzer::TraverseAggregateNode(TIntermAggregate*) {}
void TKyvAnalyzer::TraverseSelectionNode(TIntermSelection*) {}
void TKyvAnalyzer::TraverseBranchNode(TIntermBranch*) {}
void TKyvAnalyzer::TraverseLoopNode(TIntermLoop*) {}

TKyvASTPatcher::TKyvASTPatcher(EShLanguage l, TInfoSink& sink, const ShCompilerOptions* o)
    : language(l), infoSink(sink), options(o) {}

void TKyvASTPatcher::TraverseNode(TIntermNode*) {}
