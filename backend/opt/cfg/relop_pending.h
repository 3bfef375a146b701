// The relational operator of an instruction, as the instruction-building
// toolbox answers it. Until the toolbox lands this seam reads and writes only
// the compares' own operator word (IrCmp2, IrCmp1D, IrCmp1S: per-kind word 1)
// and answers none for every other opcode. Whoever lands the toolbox deletes
// this file and its .cpp and includes the toolbox's header instead; the
// signatures are the toolbox's.
#pragma once

#include "backend/opcodes/op_tables.h"

class IRInst;

OpTables::RelOp GetRelOp(const IRInst* inst);
void SetRelOp(IRInst* inst, OpTables::RelOp op);
