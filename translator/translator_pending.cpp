// Parts of the translator that the lowering code completes. Until then: the
// sampling slots do nothing, the YUV-output
// slot reports and leaves the output;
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

void TKyvCompiler::ChangeMatrixLayout(int) {
  Operand destination = Pop();
  Pop();
  destination.swizzle =
      (destination.swizzle & ~(operand_bits::kSelectors | operand_bits::kRegisterOffset)) | operand_bits::kIdentity;
  Push(destination);
}

Symbol* TKyvCompiler::AddSamplerTextureOp(TIntermAggregate*, TexType, bool, bool, bool, bool, Symbol* result) {
  return result;
}
Symbol* TKyvCompilerHalti::AddSamplerTextureOp(TIntermAggregate*, TexType, bool, bool, bool, bool,
                                               Symbol* result) {
  return result;
}
void TKyvCompiler::AddYUVOutputPatching(TLayout, TPrecision) {
  // Consumes the value and leaves the output, as the conversion will.
  const Operand output = Pop();
  Pop();
  Unexpected(*this);
  Pop();
  Push(output);
}
