// The optional passes of the use-list phase that move memory and texture
// operations: load/store chain reduction, hoisting of implicit-derivative
// fetches out of conditional code, and sinking of fetches into the if side
// that alone uses them.
#pragma once

class Block;
class CFG;
class IRInst;

// Loads skip the stores that provably write elsewhere; stores whose channels
// later stores to the same address all overwrite go away.
void ReduceLoadStoreChains(CFG* cfg);
// Texture fetches with implicit level of detail in conditional code move,
// with the instructions of their block that feed them, to the end of the
// block after the entry.
void MoveInputFetchesOutOfCF(CFG* cfg);
// A fetch in always-executed code used only inside an if moves to the head of
// that if's side, in a block of its own.
void ForwardSubFetchInsts(CFG* cfg);
// The block where inst can stand so that it dominates all of its users; null
// when there is none or the place is no better than where it is.
Block* FindDominatorPosition(IRInst* inst, CFG* cfg);
// block lies inside an if-statement that is not inside a loop.
bool WithinIfConstruct(Block* block, Block* stop);
