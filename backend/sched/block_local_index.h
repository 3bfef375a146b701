// The block-local index of an instruction: its position among the live
// instructions of its block, as the scheduler's pre-passes (tree-height
// reduction, minimum-register order) number them. They run before a block's
// dependence graph exists, and building the graph numbers the node-number
// field afresh, so the index lives in that field.
#pragma once

#include <cstdint>

#include "backend/ir/ir_inst.h"

inline int32_t& BlockLocalIndex(IRInst* i) { return i->schedNodeNumber; }
inline int32_t BlockLocalIndex(const IRInst* i) { return i->schedNodeNumber; }
