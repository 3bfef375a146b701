// The CFG's two sets over the physical temporaries: which registers are still
// free (availablePhysicals; a clear bit is a reserved register) and which the
// allocator may hand out at all (allocatablePhysicals). Reserving does not
// touch the second set and making a register non-allocatable does not reserve
// it.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/regalloc/physical_registers.h"
#include "backend/target/hw_limits.h"

// Searches from the top word down, so the first word with a clear bit below limit decides. With
// limit 40 and bit 35 the highest clear one, word 1 is masked to its low 8 bits, clz gives 28, and
// 32 + 31 - 28 = 35. A limit of 0 gives -1.
int HighestClearBit(const bitset* set, uint64_t limit) {
  if (set == nullptr) return -1;
  if (limit > set->bitCount) limit = set->bitCount;
  for (uint64_t w = (limit + 31) / 32; w-- > 0;) {
    uint32_t clear = ~set->Words()[w];
    const uint64_t end = limit - w * 32;
    // Only the top word can be partial. A full word skips the mask because shifting a 32-bit value
    // by 32 is undefined.
    if (end < 32) clear &= (1u << end) - 1;
    if (clear != 0) return static_cast<int>(w * 32 + 31 - static_cast<uint64_t>(__builtin_clz(clear)));
  }
  return -1;
}

// Counts in [first, limit), one word per step. For 30 to 70 the steps cover 2, 32 and 6 bits; an
// empty range gives 0.
int CountClearBits(const bitset* set, uint64_t first, uint64_t limit) {
  if (set == nullptr) return 0;
  if (limit > set->bitCount) limit = set->bitCount;
  int count = 0;
  for (uint64_t i = first; i < limit;) {
    const uint64_t w = i / 32;
    const uint64_t lo = i % 32;
    const uint64_t hi = limit - w * 32 < 32 ? limit - w * 32 : 32;
    uint32_t clear = ~set->Words()[w] >> lo;
    if (hi - lo < 32) clear &= (1u << (hi - lo)) - 1;
    count += __builtin_popcount(clear);
    i = w * 32 + hi;
  }
  return count;
}

// Copies only the words both sets have; further words of a longer destination keep their old
// contents.
void CopyWords(const bitset* from, bitset* to) {
  const uint64_t words = from->wordCount < to->wordCount ? from->wordCount : to->wordCount;
  for (uint64_t w = 0; w < words; ++w) to->Words()[w] = from->Words()[w];
}

// The flag stays set when the register is released again, since ReleasePhysicalRegister touches
// only the bit.
void CFG::ReservePhysicalRegister(int r) {
  availablePhysicals->Reset(static_cast<uint64_t>(r));
  flags |= kCfgPreassigned;
}

void CFG::ReleasePhysicalRegister(int r) { availablePhysicals->Set(static_cast<uint64_t>(r)); }

bool CFG::IsRegisterAvailable(int r) const { return availablePhysicals->Test(static_cast<uint64_t>(r)); }

bool CFG::IsRegisterAllocatable(int r) const { return allocatablePhysicals->Test(static_cast<uint64_t>(r)); }

void CFG::MakeRegisterNonAllocatable(int r) { allocatablePhysicals->Reset(static_cast<uint64_t>(r)); }

void CFG::MakeRegisterAllocatable(int r) { allocatablePhysicals->Set(static_cast<uint64_t>(r)); }

// A clear bit means reserved, so this is the highest reserved register, or -1 when none is
// reserved or the set does not exist.
int32_t CFG::GetMaxPhysical() const {
  return availablePhysicals == nullptr ? -1 : HighestClearBit(availablePhysicals, availablePhysicals->bitCount);
}

int32_t CFG::GetNumPhysicals() const {
  const int t = compiler->target->TotalTempLimit(compiler);
  // The test comes before the cast: a negative limit would turn into a huge unsigned one, be
  // clipped to the set's size and count every reserved register.
  return t < 1 ? 0 : CountClearBits(availablePhysicals, 0, static_cast<uint64_t>(t));
}

bool RangeMatchesSrc(int r, int* sources) {
  for (int k = 0; k < 4; ++k)
    if (sources[k] == r) return true;
  return false;
}
