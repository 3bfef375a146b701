// The private copy of a constant-cache read for a phi.
#pragma once

class CFG;
class IRInst;

// The built body of FixCKReadByPhi (peepholes.h), the peephole table's
// default entry: the projection i that the phi u reads becomes a move of a
// copy of itself linked right before it; i keeps its use count, so its other
// readers now read the move.
bool CopyConstantReadForPhi(IRInst* u, int k, IRInst* i, CFG* cfg);
