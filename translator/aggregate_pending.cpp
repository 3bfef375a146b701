// Lowerings the aggregate dispatch hands nodes to, until they land: the
// multi-argument built-ins, the structure constructor and the sampler calls.
// Each reports "unexpected operator" and leaves the node's result temporary,
// so the operand stack keeps its balance.
#include "translator/kyv_compiler.h"

namespace {

void Pending(TKyvCompiler& compiler, TIntermAggregate* node) {
  compiler.internalError("unexpected operator");
  if (node->getTypeRef().getBasicType() != EbtVoid) compiler.PushResultTemp(node);
}

}  // namespace

void TKyvCompiler::GenerateSamplerAccess(TIntermAggregate* node, TexType, TexType, bool, bool, bool, bool, int) {
  Pending(*this, node);
}
