// Questions about the address of a memory instruction (its source 1 for an
// IrLDSWrite, source 2 otherwise), read through channel x of its swizzle.
#pragma once

class IRInst;

// The address is a literal constant (a literal load of a type with the
// constant property) that defines the channel the address reads.
bool MemIndexIsKnown(const IRInst* mem);
// The address is an IrAddInt of a base and a known literal (its source 2).
// The first call (base null) records the add's source 1 as the base; later
// calls need the same base. An address that is no such add counts only when
// it is the recorded base itself.
bool MemIndexIsIncFromBase(const IRInst* mem, IRInst*& base);
