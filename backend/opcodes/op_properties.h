// Accessors over the target's per-opcode property rows. Every accessor first
// compares the opcode with the target's table size; beyond it no row is read:
// flags answer false, GetDstIsInt true, Equiv and OpFlavor 0, HwOpcode
// 0xFFFFFFFF.
#pragma once

#include <cstdint>

#include "backend/opcodes/op_tables.h"

class Compiler;

namespace OpTables {

bool IsScalarOp(Op op, Compiler* c);
bool Commutes(Op op, Compiler* c);
bool CanCoissue(Op op, Compiler* c);
bool Projection(Op op, Compiler* c);
bool CrossChannel(Op op, Compiler* c);
bool ScalarOut(Op op, Compiler* c);
bool CannotPermuteOutputs(Op op, Compiler* c);
bool AbsRedundant(Op op, Compiler* c);
bool CanProduceNegZero(Op op, Compiler* c);
bool CanPropagateNegZero(Op op, Compiler* c);
bool GetDstIsInt(Op op, Compiler* c);
uint32_t Equiv(Op op, Compiler* c);
uint32_t HwOpcode(Op op, Compiler* c);
uint32_t OpFlavor(Op op, Compiler* c);
// Whether the row's flags have any bit of mask.
bool GetINSTFlag(Op op, unsigned mask, Compiler* c);
// True when every row's opcode field equals its index.
bool VerifyOpTable(Compiler* c);

}  // namespace OpTables

constexpr bool IsModDestChannel(int n) { return static_cast<unsigned>(n) <= 7u; }
constexpr bool IsModSrcChannel(int n) { return static_cast<unsigned>(n) <= 6u; }
