// The peepholes of the rewrite pass that the target's rewrite hooks dispatch.
// Each answers true when it changed the IR.
#pragma once

#include "backend/ir/swizzle.h"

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
// x (or the instruction at the end of its chain of single-use moves) can take
// a further output shift of shift for the channels given.
bool CanShiftMoveUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
// Makes x yield its value times 2^shift in the channels given.
void MoveShiftUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
// The factors of inst and of p pair up (straight: 1 with 1 and 2 with 2, else
// crosswise), each pair read through one definition, so that the products can
// share a dot product; s1 and s2 receive the combined swizzles.
bool final_check(IRInst* inst, IRInst* p, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2, bool& straight);
// When x is a presubtract, it also yields what y yields.
void fixup(IRInst* x, IRInst* y);

// Two presubtract instructions (op kinds 25, 26) of one opcode and input count
// whose inputs read the same definitions with the same swizzles and source
// modifiers; false for anything else.
bool eq_psb(const IRInst* a, const IRInst* b);
