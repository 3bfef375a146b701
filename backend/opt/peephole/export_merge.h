// Export merging: two exports that write different channels of one output
// register from one value become a single export of the union of their
// channels. One form runs in the walk with use lists, one in the walk
// without; both act only while option flag 63 takes effect.
#pragma once

class CFG;
class IRInst;

void MergeExportInstruction(IRInst* e, CFG* cfg);
void MergeExportInstructionWithoutUseVectors(IRInst* e, CFG* cfg);

// Both clamp or neither does, and the output shifts are equal.
bool SameOutputMods(const IRInst* a, const IRInst* b);
// Operand i of a and of b carry the same negate and absolute flags (a phi
// counts as carrying neither) and the same swizzle.
bool SameSrcMods(const IRInst* a, const IRInst* b, int i);
// True when use lists are not kept; otherwise true exactly when x's use count
// above the CFG's base (a count below it reads as 0) equals its list's length.
bool ValidateReferences(const IRInst* x, const CFG* cfg, bool useListsKept);
