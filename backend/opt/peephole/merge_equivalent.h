// Merging of equivalent instructions and the dominance and presubtract
// questions it shares with the reassociation and the collapse rules.
#pragma once

class CFG;
class IRInst;

// The built body of MergeEquivalent (peepholes.h), the peephole table's
// default entry: every add or multiply equivalent to inst is merged into it.
bool MergeEquivalentAddsAndProducts(IRInst* inst, CFG* cfg);
// Merges other into keep when the two compute one value and keep, moved up
// to its lowest input, still comes before other; true when merged.
bool MergeEquivalentInst(IRInst* keep, IRInst* other, CFG* cfg);
// a comes before b on every path.
bool InstIsDominant(IRInst* a, IRInst* b, CFG* cfg);
// The same instruction, or two equal presubtracts.
bool eq(IRInst* a, IRInst* b);
// Both are presubtracts and they differ in opcode or in a source definition.
bool DifferentPresubs(IRInst* a, IRInst* b);
