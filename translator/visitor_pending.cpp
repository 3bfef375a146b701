// Routines the expression visitors hand whole expressions to, until their
// lowerings land: each reports "unexpected operator" and leaves one Operand
// (the node's result temporary), so the operand stack keeps its balance.
#include "translator/kyv_compiler.h"

namespace {

void Unfinished(TKyvCompiler& compiler, TIntermTyped* node) {
  compiler.internalError("unexpected operator");
  compiler.PushResultTemp(node);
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


