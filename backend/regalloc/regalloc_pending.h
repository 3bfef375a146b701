// Operations of other subsystems that register allocation calls, declared
// with their final signatures until their owners build them (bodies in
// regalloc_pending.cpp).
#pragma once

#include <cstdint>

class Compiler;
class IRInst;

// Scratch memory on targets with the scratch capability: scratch stores move
// ahead of loads; memory-index instructions carry a buffer number and a slot
// index.
void RearrangeLoadsAndStores(Compiler* compiler);
bool IsMemIndex(const IRInst* inst);
int32_t MemIndexBuffer(const IRInst* inst);
int32_t MemIndexSlot(const IRInst* inst);
void SetMemIndexSlot(IRInst* inst, int32_t slot);
