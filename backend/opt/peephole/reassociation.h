// Reassociation of two-level add and multiply chains.
#pragma once

class CFG;
class IRInst;

// The built body of Reassociate (peepholes.h), the peephole table's default
// entry: inst as the head of a chain (operand 1, then operand 2) is combined
// with a partner chain that can share its inner operation.
bool ReassociateChains(IRInst* inst, CFG* cfg);
