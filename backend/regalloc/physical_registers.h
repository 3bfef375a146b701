// Counting over the physical-register sets (a clear bit of
// availablePhysicals is a reserved register), shared by the bookkeeping of
// the CFG, partition flattening and the registers taken after allocation.
#pragma once

#include <cstdint>

struct bitset;

// The highest clear bit below limit (and below the set's size); -1 for none
// or a null set.
int HighestClearBit(const bitset* set, uint64_t limit);
// Clear bits in [first, limit), limit cut to the set's size; 0 for a null set.
int CountClearBits(const bitset* set, uint64_t first, uint64_t limit);

// Copies as many words as both sets have.
void CopyWords(const bitset* from, bitset* to);

// r equals one of sources[0..3].
bool RangeMatchesSrc(int r, int* sources);
