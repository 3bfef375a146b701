// W-channel remapping and parallel add formation.
//
// Parallel add formation: pairs of float additions of one block that share
// an input and whose other inputs are literals or interpolator loads are
// chained into one register (the second takes the first as its partial-write
// input), so that they can issue as one vector operation; and the move
// absorption that removes the commonest obstacle on the way.
#pragma once

#include <cstdint>

class CFG;
class IRInst;

// Whether inst may be a parallel-formation candidate as far as partial writes
// go. A move of the same source filling other channels of inst's register
// (inst's partial-write input, or inst's only reader taking inst as its
// partial-write input) is folded into inst on the way: inst computes the
// move's channels as the source plus 0.0 through a new IrMix, and the move
// goes when nothing reads it any more.
bool PWUsageOk(IRInst* inst, CFG* cfg);

// The channels of d's result its readers name (bit c for channel c, and bits
// 5 and 6 for the constant selectors); 0 when nothing reads d or a phi does.
unsigned ComputeUsesMask(IRInst* d);
// The set bits among bits 0-3.
int BitCount(int m);
// p is reached walking back from q (over selects) before q's inputs, taken
// through selects, and before the block's entry.
bool OkToMove(IRInst* p, IRInst* q);

// W remapping's free-channel test: mask (bit c: channel c still free) less
// every channel of d a reader names through an operation input; 0 once empty.
int CheckAllUsesForFreeChan(IRInst* d, int mask, CFG* cfg);

// The operation inputs of i, never counting its partial-write operand.
int OperationInputsBeforePW(const IRInst* i);
