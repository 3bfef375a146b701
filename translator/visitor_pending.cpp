// Routines the expression visitors hand whole expressions to, until their
// lowerings land: each reports "unexpected operator" and leaves one Operand
// (the node's result temporary, or the result Operand it was given), so the
// operand stack keeps its balance.
#include "translator/kyv_compiler.h"

namespace {

void Unfinished(TKyvCompiler& compiler, TIntermTyped* node) {
  compiler.internalError("unexpected operator");
  compiler.PushResultTemp(node);
}

// Stack: the values, then the result on top; leaves the result.
void UnfinishedOnStack(TKyvCompiler& compiler, int values) {
  const Operand result = compiler.Pop();
  for (int i = 0; i < values; ++i) compiler.Pop();
  compiler.internalError("unexpected operator");
  compiler.Push(result);
}

}  // namespace

void TKyvCompiler::TraverseStructDot(TIntermBinary* node) { Unfinished(*this, node); }
void TKyvCompiler::TraverseIndexUniformBuffer(TIntermBinary* node) { Unfinished(*this, node); }

void TKyvCompiler::BuildUniformInfo(std::vector<ShUniformInfo>*, TVector<TTypeLine>*, int) {
  internalError("unexpected operator");
}
void TKyvCompiler::SetUboSymbolLayout(TIntermSymbol*, Symbol*) { internalError("unexpected operator"); }
void TKyvCompiler::SetDefaultUboSymbolLayout(TIntermSymbol*, Symbol*) { internalError("unexpected operator"); }
void TKyvCompiler::AddUniformBufferSymbol(TIntermSymbol*, Symbol*, bool) { internalError("unexpected operator"); }


void TKyvCompiler::AddModfOp() { UnfinishedOnStack(*this, 2); }
