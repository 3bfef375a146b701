// Similar-instruction shaping.
#pragma once

class CFG;
class IRInst;

// The built body of MakeSimilarInstructions (peepholes.h), the peephole
// table's default entry: inst takes over the channels its partial-write input
// P computes with the same operation on the same inputs, and inherits P's own
// partial-write input (P keeps its use; the caller drops it).
bool MergeSimilarWrites(IRInst*& inst, bool relaxed, CFG* cfg);
