// Parts of the translator that the lowering code completes. Until then the
// layout change of row-major matrices only replaces the source by the
// destination.
#include "translator/kyv_compiler.h"
#include "translator/translator.h"

void TKyvCompiler::ChangeMatrixLayout(int) {
  Operand destination = Pop();
  Pop();
  destination.swizzle =
      (destination.swizzle & ~(operand_bits::kSelectors | operand_bits::kRegisterOffset)) | operand_bits::kIdentity;
  Push(destination);
}
