// Opcode classes of constant folding.
#pragma once

#include <cstdint>

// IrDst, IrLit, IrBrennExpp, IrDxLogp: evaluated by their own rules (only
// IrLit is folded).
bool IsSpecialOp(uint32_t opcode);
// IrExportRing: a store that never folds.
bool IsSpecialStore(uint32_t opcode);

class CurrentValue;
class IRInst;
class Compiler;
union NumberRep;

// Operand i of the record's instruction reads a literal holding the four
// values (found or made; float or integer kind); the literal's defining
// instruction, which callers store as the operand's definition.
IRInst* SetLiteralArg(IRInst* inst, int i, const NumberRep* values, bool integer, Compiler* c);
IRInst* SetLiteralArg(CurrentValue* cv, int i, const NumberRep* values, bool integer);
// A definition read as a constant needs a value on its register's name
// stack: one is pushed when there is none, else (refresh) the top one is
// made again.
void EnsureConstantValue(IRInst* d, Compiler* c, bool refresh);

// Whether value numbering recorded one unknown value number as the
// negation (reciprocal) of the other; false for known or missing numbers.
bool ValuesAreAdditiveInverse(int a, int b, Compiler* c);
bool ValuesAreMulInverse(int a, int b, Compiler* c);

#include <cstdint>
// The register number a known index names: the integer as it stands, or the
// float rounded down (after adding 0.5 in double precision when rounding to
// nearest), plus the offset; 0 for a NaN, an infinity, or a sum outside
// [0, bound).
int32_t KnownIndexRegister(uint32_t bits, bool integer, bool roundToNearest, int64_t offset, int32_t bound);

// 0 for 0 and 1, else the smallest l with 2^l >= v (32 above 2^31).
unsigned GetCeilingLog2(unsigned int v);
// The magic multiplier m (up to 33 bits) and post-shift of an unsigned
// division by d at precision prec; for a power of two only l and the flag.
void ChooseMultiplier(unsigned int d, unsigned int prec, unsigned long long& m, unsigned int& shPost, unsigned int& l,
                      bool& isPowerOfTwo);
