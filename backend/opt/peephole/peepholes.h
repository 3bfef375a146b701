// The peepholes of the rewrite pass that the target's rewrite hooks dispatch.
// Each answers true when it changed the IR.
#pragma once

class CFG;
class IRInst;

bool Reassociate(IRInst* inst, CFG* cfg);
bool MergeEquivalent(IRInst* inst, CFG* cfg);
bool OptimizeMov(IRInst* inst, CFG* cfg, bool& changed);
bool BypassMov(IRInst* user, int operand, IRInst* inst, CFG* cfg, bool& changed);
// relaxed switches off the w-only test; the rewrite hooks pass false.
bool MakeSimilarInstructions(IRInst*& inst, bool relaxed, CFG* cfg);
bool PushShiftUp(IRInst* inst, CFG* cfg);
bool MixEncodedConstant(IRInst* user, int operand, IRInst* inst, CFG* cfg);
bool CorrectMixAsPWInput(IRInst* user, int operand, IRInst* inst, CFG* cfg);
bool FixCKReadByPhi(IRInst* user, int operand, IRInst* inst, CFG* cfg);

// Two presubtract instructions (op kinds 25, 26) of one opcode and input count
// whose inputs read the same definitions with the same swizzles and source
// modifiers; false for anything else.
bool eq_psb(const IRInst* a, const IRInst* b);
