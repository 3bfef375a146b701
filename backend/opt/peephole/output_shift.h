// Output shifts: creation from power-of-two arithmetic and movement into the
// producers of the operands.
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;

// An add of a value to itself, a product with a power of two, or 2x +- 1
// becomes a move (or (x +- 0.5)) with the matching shift when the target
// takes it; answers inst.
IRInst* ConvertToOutputShift(IRInst* inst, Compiler* compiler);
// The built bodies of CanShiftMoveUp, MoveShiftUp and PushShiftUp
// (peepholes.h), the default entries of the peephole tables.
bool ShiftFitsProducers(IRInst* x, int shift, RequiredChannels required, CFG* cfg);
void PlaceShiftInProducers(IRInst* x, int shift, RequiredChannels required, CFG* cfg);
bool PushShiftIntoOperands(IRInst* x, CFG* cfg);
// A shifted move read through operand i hands its shift to the producer of
// operand j: (2^t a) b = a (2^t b).
void MoveShiftFromOp1ToOp2(IRInst* inst, int i, int j, CFG* cfg);
