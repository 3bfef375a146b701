// Liveness at the grain of single channels. A live set has four bits per live
// range, bit 4r + c for channel c (x = 0 ... w = 3) of range r, so the four
// bits of one range share a 32-bit word. Per block the allocator keeps a
// live-in, a live-out and a defined set (Block::liveSets, slots kLiveSet*),
// built by HwLimits::BuildLiveSets and given back by CFG::ReleaseLiveSets.
//
// Also here: the non-local set that CFG::FindGlobalResources builds when the
// IL has been read (which temporaries are read outside the block writing
// them), and the questions about which instruction really writes a channel of
// a value built up by partial writes.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"

class Compiler;
class IRInst;

inline bitset* LiveSet(const Block* b, int slot) { return static_cast<bitset*>(b->liveSets[slot]); }

// Bit 4r + c of a set, which must hold it: a range outside the set ends the
// compile with 1 (the set was built for fewer ranges).
uint64_t ChannelBit(const bitset* set, int64_t r, int c, Compiler* compiler);
// The four bits of range r as a nibble (channel x in bit 0); 0 past the set.
uint32_t RangeChannels(const bitset* set, int64_t r);

// Any channel of range r is in the set.
inline bool RangeIsLive(const bitset* set, int r) { return RangeChannels(set, r) != 0; }
inline bool RangeIsLiveChannelGrain(const bitset* set, int r, int c) { return (RangeChannels(set, r) >> c) & 1u; }
inline bool RangeIsDefined(const bitset* set, int r, int c) { return RangeIsLiveChannelGrain(set, r, c); }

// Channel c of inst's result is written (mask byte 0) by inst or by an
// instruction along its partial-write chain.
bool PWIsRealDependency(IRInst* inst, int c);
// The live instruction that writes channel c of the value of inst, looking
// through partial writes, scratch stores and dead moves; outc receives the
// channel of its result that holds the value. Null when there is none.
IRInst* FindWriteOfDependency(IRInst* inst, int c, int& outc);
// The same walk restricted to inst's co-issue group: every instruction it
// steps to must carry the group-continuation flag.
IRInst* FindWriteOfDependencyInGroupDom(IRInst* inst, int c, int& outc);
