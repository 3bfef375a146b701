// The equality checks behind multiply-add formation: whether two operands
// read one value, how two operand swizzles combine, and the widening of a
// presubtract that comes to serve a second product.
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;

// The built bodies of final_check and fixup (peepholes.h), the defaults of
// the shift-and-pairing table.
bool PairMadOperands(IRInst* mad, IRInst* other, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2,
                     bool& straight);
void WidenPresub(IRInst* psb, IRInst* other);
// Operand i1 of u1 and operand i2 of u2 read the same value; with commit the
// rewiring the answer relied on is made. formedPresub is set when a
// presubtract form was made for u1's side.
bool eq(IRInst* u1, int i1, IRInst* u2, int i2, CFG* cfg, bool commit, bool* formedPresub);
// The selectors other than 4 of a's operand i, then of b's operand j, at
// most four; the rest 4.
SwizzleOrMaskInfo comb(IRInst* a, int i, IRInst* b, int j);
// The combined swizzle is legal for an operand defined by def (a presubtract
// swizzle when def is, or becomes, a presubtract).
bool legal(SwizzleOrMaskInfo& swizzle, IRInst* def, bool formedPresub, Compiler* c);
// An add has an operand that a multiply-add could absorb.
bool Recognize_CollapseAddAndMulToMad(IRInst* add, CFG* cfg, bool singleUse);
// Operand 1 reads a literal defining every channel the destination writes.
bool IsZero(IRInst* inst);
