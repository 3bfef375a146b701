// Bodies of IL-translation operations other parts call before the operand
// translation is built; whoever builds one replaces its body here.
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"

// Until the source modifiers are translated, the operand takes the swizzle it
// is given, as for an IL source without modifiers.
void CFG::SetSrcModifiers(SwizzleOrMaskInfo& swizzle, IL_Src*, int i, IRInst* inst) {
  if (inst == nullptr) return;
  if (IRInst::Operand* op = inst->GetOperand(i)) op->swizzle = swizzle;
}
