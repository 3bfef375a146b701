// Repair of selects (IrMix) read as a partial-write input or by a phi.
#pragma once

class CFG;
class IRInst;

// The built body of CorrectMixAsPWInput (peepholes.h), the peephole table's
// default entry. A float add, multiply or multiply-add over a partial-write
// select whose constant channels hold only 0.0 and 1.0 computes those
// constants itself; any other reader of a partial-write select reads a copy
// of it, and a phi reading a select reads a copy move placed after it. True
// when inst was repaired; false when nothing changed and after the phi case.
bool RepairMixAsPartialWrite(IRInst* user, int index, IRInst* inst, CFG* cfg);
