// The walk along scratch and LDS memory chains (memory_chains.cpp).
#pragma once

#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"

class Compiler;

// Undefined values, constant, interpolator and plain loads and memory
// initialisations start a chain.
bool IsMemoryChainStart(const IRInst* i);
// The memory-state input of a load: source 2 of an LDS read, else source 1.
int MemoryStateInput(const IRInst* load);
// The stored value's operand: source 2 of an LDS write, else source 1.
int StoredValueOperand(const IRInst* store);
// 0 the same location, 1 different locations (both negative), 2 may overlap.
int CompareMemoryIndices(const IRInst* a, const IRInst* b);
// From first along the chain: the store or chain start that supplies the
// load's needed channels, or null. With relink, a walk that stopped past
// first re-points the load's memory-state input at the element it stopped at.
IRInst* FindStoreOrReduceLinkToStoreChain(IRInst* load, IRInst* first, RequiredChannels needed, bool relink,
                                          Compiler* compiler);
