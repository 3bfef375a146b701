// The code handlers of the expansion-program interpreter, shared between
// the interpreter loop and the handler files.
#pragma once

#include <cstdint>

#include "backend/il/il_expansion_format.h"

namespace il2ir {

// The current block and the insertion point of new blocks become b.
void ExpSetCurrent(ExpState& e, Block* b);
// The current instruction; a code that needs one without one is a broken
// program (1).
IRInst* ExpCurrentInst(ExpState& e);
// The sources an instruction of this opcode and input count expects.
int ExpExpectedOperands(const IRInst* inst);
// Runs `next` as a nested program, resuming in `resume` (null: the block the
// nested program ends in stays current); a null program runs nothing.
void ExpCall(ExpState& e, const expansion_token* next, Block* resume);

// Operand filling of the next operand of the current instruction.
void ExpFillFromIL(ExpState& e, uint32_t code);    // operand codes 2-17
void ExpFillTemp(ExpState& e, uint32_t k);         // tk
void ExpFillMaxThreadBlock(ExpState& e);            // the maximum-thread-block literal
void ExpFillConstant(ExpState& e, uint32_t code);  // EXP_FCONST, EXP_ICONST, EXP_FCONST4, EXP_KILL_REG

// The truth of an EXP_SELECT condition id for the statement.
bool ExpConditionHolds(ExpState& e, uint32_t id);
// The remaining instruction and field codes: EXP_CMPVAL, EXP_RESOURCE,
// EXP_KILL_RESOURCE, EXP_MOVA, EXP_INVARIANT, EXP_FETCH_WORD,
// EXP_POST_SWIZZLE, EXP_FETCH_BIT24 and the texel offsets.
void ExpInstructionCode(ExpState& e, uint32_t code);
// The structured control-flow codes.
void ExpFlowCode(ExpState& e, uint32_t code);

}  // namespace il2ir
