// Move clean-up and the passes it hands the move to.
#pragma once

#include "backend/ir/ir_inst.h"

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

// A move replicating one channel of a per-channel vector computation gets
// that channel computed into its own channels (late_split.cpp); runs only
// under option flag 62.
void SeparateWithLateSplit(IRInst* m, CFG* cfg);
// P may be duplicated: it needs no derivatives, or no if encloses it.
bool CanSplitDSXDSY(IRInst* p, CFG* cfg);
// The swizzle with which u reads the single-use fetch of operand k goes into
// the fetch's output select; a plain move reader is replaced by the fetch
// (fetch_swizzle.cpp). True whenever the fetch qualified.
bool SwizzleTfetchOutput(IRInst* u, int k, CFG* cfg);
// Every channel w writes passes through u untouched (u leaves it unwritten).
bool ConsumesEntirePW(IRInst* u, IRInst* w);
// The output-component select of a texture fetch or derivative (per-kind word
// 8, the word vertex fetches keep their selects in): per channel 0-3 a
// component of the fetched value, 4 none.
inline SwizzleOrMaskInfo FetchOutputSelect(const IRInst* f) { return SwizzleOrMaskInfo(f->kindData[7]); }
inline void SetFetchOutputSelect(IRInst* f, SwizzleOrMaskInfo s) { f->kindData[7] = s.Value(); }
// True when m was overwritten by its producer (changed is then cleared).
bool ValueMerge(IRInst* m, CFG* cfg, bool& changed);
