// Fixed IR sequences around texture and resource operations: array-index
// bounds, level-of-detail correction, sample positions, and the loads of the
// control-flow index registers that indexed fetches read. (The array and
// level-of-detail fix-ups are CFG operations.)
#pragma once

#include "backend/ir/swizzle.h"

class Block;
class CFG;
class IRInst;
class VRegInfo;

// Writes the position of sample sampleIndex.x of the resource into dst: the
// sample-info element k (index, or the target's own when useTargetIndex),
// plus indexReg.x when given, names the count and the first palette entry;
// an index not below the count reads entry 0.
void ExpandForSamplePos(VRegInfo* dst, VRegInfo* sampleIndex, int useTargetIndex, int index, Block* block,
                        CFG* cfg, VRegInfo* indexReg);
// Loads CF_INDEX 0 (resource) and, with samplerIndex, CF_INDEX 1 through AR 0,
// and makes the fetch's last operation inputs read them; the fetch itself is
// not appended.
void ExpandForIndexedFetches(IRInst* fetch, VRegInfo* resourceIndex, VRegInfo* samplerIndex, Block* block,
                             CFG* cfg);
// dst <- element addr.x of buffer, channels by selects (0-3 a component, 5
// 0.0, 6 1.0); appended to block.
IRInst* CreateAndAppendVFetch(VRegInfo* dst, VRegInfo* addr, int buffer, SwizzleOrMaskInfo selects, Block* block,
                              CFG* cfg);
