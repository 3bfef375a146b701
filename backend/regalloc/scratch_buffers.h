// Scratch memory buffers: the instructions that name a buffer (memory
// initialisation) and a slot in it (memory index), and the tests on them. The
// buffer table itself is kept by the CFG (AllocateScratchBuffer and its
// neighbours).
#pragma once

#include <cstdint>

class CFG;
class Compiler;
class IRInst;

// Per-kind words of a memory initialisation of type SMB: buffer number,
// offset in slots and its dimension twice (both copies written together).
inline constexpr int kMemInitBuffer = 0;
inline constexpr int kMemInitOffset = 1;
inline constexpr int kMemInitDimension = 2;
inline constexpr int kMemInitDimensionCopy = 3;
// Per-kind words of a memory index: buffer number and slot index.
inline constexpr int kMemIndexBuffer = 0;
inline constexpr int kMemIndexSlot = 1;

// Buffer numbers kept in memory are tested in a set of this many bits.
inline constexpr int kScratchBufferLimit = 1024;

// An IrMemInit whose destination type is SMB.
bool IsMemInit(const IRInst* inst);
bool IsMemIndex(const IRInst* inst);
// Kinds 41 to 43 but not IrCbLoad.
bool IsScratchLoad(const IRInst* inst);
int32_t MemIndexBuffer(const IRInst* inst);
int32_t MemIndexSlot(const IRInst* inst);
// Sets the slot the index carries (its destination number is set apart).
void SetMemIndexSlot(IRInst* inst, int32_t slot);

// A new memory initialisation of buffer b at offset, before the entry block's
// closing marker.
IRInst* InitMemBuffer(int b, int offset, Compiler* compiler);
// A new memory index of slot index in buffer b, right after the entry block's
// opening marker; a slot of the spill buffer is no longer free.
IRInst* InitMemIndex(int b, int index, CFG* cfg, Compiler* compiler);
// The memory index for a spilled value in the buffer of memInit: for a value
// outside allocation only a literal (its x value is the slot); otherwise the
// value's own index, or a new one in the first free spill slot (the buffer
// grows to hold it). Null when there is none, also when every spill slot is
// taken.
IRInst* FindOrCreateMemIndexForSpilling(IRInst* value, IRInst* memInit, CFG* cfg);
