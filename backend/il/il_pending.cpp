// Bodies of IL-translation operations whose translation is not built yet;
// whoever builds one replaces its body here. Until then an operand that
// needs one fails as an unsupported operand form (13), and the hull base
// registers stay uncomputed.
#include "backend/il/il2ir_state.h"
#include "backend/il/il_operand_support.h"

void CFG::ExpandGsVertexSource(DList*, IL_Src*, int&, ILRegType&, SGV_INFO*) {
  compiler->FailWithoutRetry(kResultUnsupportedOperand);
}

void CFG::ExpandControlPointSource(DList*, IL_Src*, int&, ILRegType&, bool) {
  compiler->FailWithoutRetry(kResultUnsupportedOperand);
}

void CFG::ExpandPatchConstSource(DList*, IL_Src*, int&, ILRegType&) {
  compiler->FailWithoutRetry(kResultUnsupportedOperand);
}

void CFG::InitHsInputBaseReg() {}

VRegInfo* CFG::ConvertConstRegToCBLoad(DList*, IL_Src*, IL_Rel_Addr*) {
  compiler->FailWithoutRetry(kResultUnsupportedOperand);
}

IRInst* CFG::DoClamp01Expansion(int, DList*) { compiler->FailWithoutRetry(kResultUnsupportedOperand); }

