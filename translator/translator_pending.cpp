// Parts of the translator that the lowering code completes. Until then: the
// visitors of expressions and statements report "unexpected operator" and
// leave an Operand without a Symbol, so the stack keeps its balance; component
// selection changes no selector; the sampling and YUV-output slots do nothing;
// and the layout change of row-major matrices only replaces the source by the
// destination.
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

void TKyvCompiler::ChangeMatrixLayout(int) {
  Operand destination = Pop();
  Pop();
  destination.swizzle =
      (destination.swizzle & ~(operand_bits::kSelectors | operand_bits::kRegisterOffset)) | operand_bits::kIdentity;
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
