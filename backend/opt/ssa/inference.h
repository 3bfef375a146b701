// What an if's compare of a value with zero tells about values inside its
// then and else blocks: records of inferred values (a constant or a sign per
// channel) waiting in a block's pending-inference list until the renaming
// walk enters the block and enters them into its scope's inference table.
#pragma once

#include <cstdint>

#include "backend/ir/swizzle.h"
#include "backend/opcodes/op_tables.h"

class Block;
class Compiler;
class IRInst;
class ValueData;

// An IrCmp1D of relation ==, !=, integer == or integer !=; an IrPhi, IrXorInt
// or IrSetNEInt.
bool CanInferOp(IRInst* inst);

// Records in block's pending-inference list what follows from the value
// inst tests standing in relation relop to a value of the sign code (3: the
// constant the walk selects, 4 non-zero, 8 not the integer -1), walking back
// through the instructions that produced it. depth and lowestDepth bound the
// lookups of records already visible.
void InferFromCmp(IRInst* inst, int depth, int lowestDepth, OpTables::RelOp relop, Block* block, uint32_t sign,
                  Compiler* compiler);

// The operand (1 or 2) the record's phi must have taken its value from, with
// the consequences for every phi of its block recorded; 0 when undecided.
int InferOnPhi(ValueData* record, int* targets, OpTables::RelOp relop, SwizzleOrMaskInfo mask, Block* block,
               Compiler* compiler);

// In every channel of interest (mask byte 0) operand reads a constant equal
// to the channel's target (==), different from it (!=), or any constant.
bool ArgIsRelToKnownVal(IRInst* inst, int operand, SwizzleOrMaskInfo mask, const int* targets, OpTables::RelOp relop);

// A copy of the record visible for (inst, mask) at depths depth down to
// lowestDepth, or a new empty record with that key; in the scratch arena.
ValueData* CloneOrCreateInferValue(IRInst* inst, SwizzleOrMaskInfo mask, int depth, int lowestDepth,
                                   Compiler* compiler);
