// Conversions that turn an instruction into another of a different opcode
// while it keeps its destination: a conditional select into a conditional
// move, any operation into a move of one input, a compare into a
// set-on-compare, a two-way phi into a select or a move, and two constructors
// of compare instructions. (The scalar and vector forms and the normal operand
// order are IRInst members.)
//
// Several of them rebuild the instruction in place: it leaves its block's
// list, is constructed again at the same address for the new opcode (a fresh
// id and the new opcode's setup) and gets back its destination, write mask,
// result modifiers, use count and use list, and (unless the caller places it
// again) its place in the list. While the CFG keeps use lists, every input
// that is linked again is counted once and an input that is dropped leaves its
// definition's list.
#pragma once

#include "backend/ir/swizzle.h"
#include "backend/opcodes/op_tables.h"

class Compiler;
class IRInst;
namespace OpTables {
enum RegType : int32_t;
}  // namespace OpTables

// A select IrCndEFloat, IrCndGEFloat or IrCndGTFloat becomes the conditional
// move that keeps input i (2 or 3) as the prior value of its destination: the
// condition, the other value as input 2, and as an extra input the select's
// partial-write input or else input i.
void ConvertCndToCMov(IRInst* cnd, int i, Compiler* compiler);

// The instruction becomes IrMovFloat of its input i (definition, swizzle,
// modifiers), keeping destination, mask, result modifiers and extra inputs.
// Without keepInputs every other operation input loses its use and its
// definition is removed when that leaves it unused.
void ConvertToMov(IRInst* inst, int i, bool keepInputs, Compiler* compiler);

// A compare (or any instruction with a relation) becomes the set-on-compare of
// its relation writing x of a temporary numbered by its old id; less and
// less-or-equal exchange the operands. It is left out of its block (the caller
// places it); an if header it conditioned loses the condition.
void ConvertCmp2ToSet(IRInst* cmp, Compiler* compiler);

// A phi with two inputs becomes IrCndEFloat(cond, input 2, input 1), or, when
// cond is a literal that defines the channel it is read through, a move of the
// input the constant selects (input 1 for a non-zero channel). It is left out
// of its block (the caller places it).
void ConvertPhiToCnde(IRInst* phi, IRInst* cond, SwizzleOrMaskInfo condSwizzle, Compiler* compiler);

// The set instruction of the complement of r (0-5) comparing the register
// (number, type) with the constant value, writing w of a new internal
// temporary; null for the relations it does not define.
IRInst* GetSetForCmp(OpTables::RelOp r, int number, OpTables::RegType type, float value, Compiler* compiler);
// IrCmp1D with relation equal reading w of temporary register number.
IRInst* GetCmp1D(int number, Compiler* compiler);
