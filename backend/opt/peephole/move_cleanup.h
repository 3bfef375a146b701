// Move clean-up and the passes it hands the move to.
#pragma once

class CFG;
class IRInst;

// The built body of OptimizeMov (peepholes.h): the peephole table's default
// entry.
bool MoveCleanup(IRInst* i, CFG* cfg, bool& changed);
// The move's clamp and output shift into the single-use producers of its
// source.
void PushResultModifiers(IRInst* m, CFG* cfg);
// The move's source negate and absolute value into the producers of the
// channels it writes; a replicated scalar of a per-channel projection
// written directly.
bool PushArgModifiers(IRInst* m, CFG* cfg);
bool CanPushArgMod(IRInst* x, bool, bool);
// An add whose inputs in every written channel are all known zeros but one.
bool InstIsCombinationOfMovs(IRInst* x);

// Passes of the clean-up not built yet (move_cleanup_pending.cpp): each
// changes nothing and answers false.
void SeparateWithLateSplit(IRInst* m, CFG* cfg);
bool SwizzleTfetchOutput(IRInst* u, int k, CFG* cfg);
// True when m was overwritten by its producer (changed is then cleared).
bool ValueMerge(IRInst* m, CFG* cfg, bool& changed);
