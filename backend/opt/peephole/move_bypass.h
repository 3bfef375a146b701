// Move forwarding and the small helpers around it.
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;

// The built body of BypassMov (peepholes.h): U reads, through operand k, the
// source of the move I (or of the move under the mix I). True exactly when
// operand k of U, or U's partial-write input, names a different definition;
// changed is set on every rewrite. The peephole table's default entry; tests
// that record the peepholes install a table of their own.
bool ForwardMove(IRInst* u, int k, IRInst* i, CFG* cfg, bool& changed);
// Rewrites source k of U from the move M to M's source through the channel
// map (for each channel of M's result, the channel of M's source it holds).
bool PropMov(IRInst* u, int k, IRInst* m, SwizzleOrMaskInfo& map, Compiler* compiler);

// The operand a tree walk follows through a two-input node: 2 when the path
// mark is set, else 1; OtherIndex the other one.
int FollowIndex(IRInst* inst);
int OtherIndex(IRInst* inst);
void SetFollowRhs(IRInst* inst);
void SetFollowLhs(IRInst* inst);
// The definition of operand i of inst, or fallback without inst.
IRInst* SafeUpdateInst(IRInst* inst, int i, IRInst* fallback);
// Every channel the mask leaves unwritten (1) has selector 4 in the swizzle.
bool AllMaskedChannelsAny(SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask);
