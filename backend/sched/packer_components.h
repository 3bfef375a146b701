// The packer's composition records: a composition (Compo) says, for each of
// the four channels of a value, which instruction's which channel it holds;
// the composition table hands one entry to every candidate that an entry
// already realised can serve, so that one generated instruction serves them
// all; and the arena-backed growable array both of them and the packer's
// per-candidate attributes live in.
//
// The packer keeps entry addresses across later additions, so an array's
// elements never move: growth adds a new block for the extra capacity
// instead of copying. The capacity and length arithmetic is that of a
// copying array growing by a factor of 1.6.
#pragma once

#include <cstdint>
#include <type_traits>

#include "backend/ir/arena.h"

class CFG;
class Compiler;
class IRInst;

template <class T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>, "elements are plain records");

 public:
  explicit Array(Arena* a) : arena(a) {}

  // Element i; at or beyond the length the array first grows (capacity
  // max(capacity * 16 / 10, i + 1) when i is beyond it) and the length
  // becomes i + 1. Elements added so are not initialised.
  T& operator[](uint32_t i) {
    if (i >= length) {
      if (i + 1 > capacity) Grow(i + 1);
      length = i + 1;
    }
    return *At(i);
  }
  // Length n, growing as operator[] does; shrinking clears nothing.
  void SetLength(uint32_t n) {
    if (n > capacity) Grow(n);
    length = n;
  }
  uint32_t Length() const { return length; }
  uint32_t Capacity() const { return capacity; }
  // Gives the blocks back to the arena, newest first, as far as each is still
  // the arena's latest allocation; the array is empty afterwards.
  void Release() {
    while (blockCount > 0) {
      --blockCount;
      arena->Free(blocks[blockCount]);
      blocks[blockCount] = nullptr;
    }
    length = 0;
    capacity = 0;
  }

 private:
  // Capacity grows only by factors of at least 1.6 or to a larger request,
  // so 64 blocks cover every 32-bit capacity.
  static constexpr uint32_t kMaxBlocks = 64;

  void Grow(uint32_t need) {
    const uint64_t scaled = uint64_t{capacity} * 16 / 10;
    const uint32_t grown = scaled > need ? static_cast<uint32_t>(scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : scaled) : need;
    blocks[blockCount] = static_cast<T*>(arena->Calloc(grown - capacity, sizeof(T)));
    starts[blockCount] = capacity;
    ++blockCount;
    capacity = grown;
  }
  T* At(uint32_t i) const {
    uint32_t b = blockCount - 1;
    while (starts[b] > i) --b;
    return blocks[b] + (i - starts[b]);
  }

  Arena* arena;
  uint32_t length = 0;
  uint32_t capacity = 0;
  uint32_t blockCount = 0;
  T* blocks[kMaxBlocks] = {};
  uint32_t starts[kMaxBlocks] = {};
};

// One composition of a four-channel value. Per channel k: whether the value
// must stay at position k, the instruction it comes from (null: empty) and
// that instruction's channel.
struct Compo {
  uint8_t fixed[4] = {};
  IRInst* source[4] = {};
  uint8_t sourceChannel[4] = {0, 1, 2, 3};
  // The instruction the packer generated for the composition.
  IRInst* realising = nullptr;
  // The packer's per-entry counter, cleared at the start of each pass.
  int32_t count = 0;

  // An unplaced IrMix holding inst's channels of the composition at their
  // own positions, value in the first channel left over and, with
  // twoConstants, the complementary constant (1.0 for a value of 0.0, else
  // 0.0) in the next; no uses yet, required channels = written channels.
  // Counted in the CFG's select count and invariant when inst is.
  IRInst* GenMix(IRInst* inst, float value, bool twoConstants, CFG* cfg, Compiler* compiler) const;
};

// The channel of a constant load that holds the float value (the constant
// operand of a select may be a literal shared with other values, so channel
// c need not hold it); -1 when none does.
int ConstantChannelHolding(const IRInst* constant, float value);

class CompoTable {
 public:
  explicit CompoTable(Arena* a) : entries(a) {}

  // The entry that serves c: the first realised entry holding every source
  // channel of c (a fixed channel at its own position, fixed there too),
  // else the first entry identical to c, else a new copy of c. The address
  // stays valid for the table's life.
  Compo* Add(const Compo& c);

  Array<Compo> entries;
};
