// Bodies of the texture fetch codes of the expansion programs, which are not
// built yet; whoever builds them replaces this file. Until then a program
// that reaches one is refused as an unsupported IL opcode (18).
#include "backend/il/il2ir_state.h"
#include "backend/il/il_expansion_format.h"
#include "backend/il/il_operand_support.h"

namespace il2ir {

__attribute__((weak)) void ExpandTextureFetch(ExpState& e) {
  e.tr->cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
}

__attribute__((weak)) void ExpandTextureBiasFetch(ExpState& e, bool) {
  e.tr->cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
}

__attribute__((weak)) void ExpandTextureGradientFetch(ExpState& e) {
  e.tr->cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
}

}  // namespace il2ir
