// Questions about memory instructions: the address of a memory instruction
// (its source 1 for an IrLDSWrite, source 2 otherwise, read through channel x
// of its swizzle), the matching of scratch loads of one location, and the
// classes of exports the burst hooks collapse.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"

class IRInst;

// The address is a literal constant (a literal load of a type with the
// constant property) that defines the channel the address reads.
bool MemIndexIsKnown(const IRInst* mem);
// The address is an IrAddInt of a base and a known literal (its source 2).
// The first call (base null) records the add's source 1 as the base; later
// calls need the same base. An address that is no such add counts only when
// it is the recorded base itself.
bool MemIndexIsIncFromBase(const IRInst* mem, IRInst*& base);
// Source k of inst reads a literal (a constant load of op kind 32 that does
// not define an SMI register) through a defined channel: that channel's
// value goes to value.
bool ReadsLiteral(const IRInst* inst, int k, int32_t* value);
// The literal address, or the literal step from a base; -1 for any other
// address.
int32_t GetMemIndex(const IRInst* mem);

// Two loads read one location when their sources 1 and 2 have the same
// definitions and source 2 reads the same channels. The hash covers exactly
// those three, so equal loads share a bucket and unequal ones rarely do.
int HashMemLoad(void* load);
// 0 when the loads match, -1 otherwise.
int CmpMemLoad(void* a, void* b);
// The matching load held by the table, null when none.
IRInst* FindMemLoad(HashTable<IRInst*>* table, IRInst* load);

// IrExportRing.
bool IsRingExport(const IRInst* inst);
// IrExportFloat to a colour output (EC).
bool IsMRTExport(const IRInst* inst);
// A scratch store (kinds 39, 40) whose source 3 is defined by a G register.
bool IsMemExport(const IRInst* inst);
