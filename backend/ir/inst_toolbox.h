// The instruction-building toolbox shared by the IL translation, value
// numbering, folding, the opcode classes, control-flow optimisation and the
// target: instructions built from virtual registers, result and operand
// modifiers applied to known values, the relation of compare instructions,
// zero inputs, power-of-two multipliers as result shifts, and the indexing
// predicates.
//
// The value functions read only the instruction and return by value; they are
// called in the inner loops of value numbering and folding.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"
#include "backend/ir/swizzle.h"
#include "backend/opcodes/op_tables.h"

class CFG;
class IRInst;
class VRegInfo;

// The indexing mode of a register type (bits 0-3 the index source, bits 8-11
// the register file; 0x600 is the address register itself).
using IndexingMode = uint32_t;

// Indexed by the address register.
constexpr bool A0Indexing(IndexingMode m) { return (m & 0xFu) == 2; }
// Indexed by the loop counter.
constexpr bool LoopIndexing(IndexingMode m) { return (m & 0xFu) == 1; }
// The address register itself, or indexed by it.
constexpr bool AccessA0(IndexingMode m) { return m == 0x600u || A0Indexing(m); }

// A new instruction of op in the IR arena, in no block, whose destination and
// given sources name the registers (effective names; an indexed destination set
// gives its relative offset) with the mask and swizzles. A null source register
// leaves that operand as the opcode's setup made it. Sources are not linked to
// definitions and no use list is touched.
IRInst* MakeInstOp1(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, CFG* cfg);
IRInst* MakeInstOp2(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, VRegInfo* src2, SwizzleOrMaskInfo swz2, CFG* cfg);
IRInst* MakeInstOp3(OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo dstMask, VRegInfo* src1,
                    SwizzleOrMaskInfo swz1, VRegInfo* src2, SwizzleOrMaskInfo swz2, VRegInfo* src3,
                    SwizzleOrMaskInfo swz3, CFG* cfg);

// The instruction's result clamp on v read as a float: above 1.0 gives 1.0,
// -0.0 and [0, 1] stay, negative values and NaN give +0.0. Unchanged without
// the clamp flag.
NumberRep ApplyClamp(const IRInst* inst, NumberRep v);
// v read as a float times the multiplier of the instruction's result shift;
// the bits unchanged for shift 0.
NumberRep ApplyShift(const IRInst* inst, NumberRep v);
// 2^shift: 0.125 .. 8.0 for the shifts -3 .. 3.
float GetShiftMultiplier(int shift);

// Source i's negate and absolute-value flags applied to v as sign-bit
// operations (operands above 5 from the extra operands); a phi's values pass
// unchanged.
NumberRep ApplyNegate(const IRInst* inst, int i, NumberRep v);
NumberRep ApplyAbsVal(const IRInst* inst, int i, NumberRep v);

// The relation of a kill, select or set by opcode, or the compares' own
// relation word; RelOpNone for every other opcode.
OpTables::RelOp GetRelOp(const IRInst* inst);
// Stores the relation of a compare (IrCmp2, IrCmp1D, IrCmp1S); nothing for any
// other opcode.
void SetRelOp(IRInst* inst, OpTables::RelOp r);

// Every channel the instruction writes reads +0.0 or -0.0 through source i:
// followed back through moves (a channel a move does not write through its
// partial-write input) to a literal constant that defines the channel.
bool InputIsZero(const IRInst* inst, int i);

// Whether the instruction's relation holds for a and b read as floats; false
// for opcodes outside the kills, selects, sets and compares and for the
// integer relations of the compares.
bool ComputeComparison(const IRInst* inst, NumberRep a, NumberRep b);

// f is one of the result-shift multipliers 0.125 .. 8.0 (a NaN is not).
bool MulGeneratedWithShift(float f);
// The shift of a multiplier, 0 for any other value.
int GetShift(float f);
// The shift of a multiplier into *shift; false, storing nothing, for any other
// value.
bool FloatToShift(float f, int* shift);
