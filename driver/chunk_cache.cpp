#include "driver/chunk_cache.h"

#include <cstring>

#include "platform/pvx.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_CHUNK_CACHE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_CHUNK_CACHE_POISON 1
#endif
#endif
#ifdef VX_CHUNK_CACHE_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace sclchunks {
namespace {

// The addresses of chunks handed out and not yet freed: open addressing
// with linear probing, at most half the slots used (beyond that a chunk is
// not recorded and simply goes back to the heap when freed).
constexpr uint32_t kSlotBits = 13;
constexpr uint32_t kSlots = 1u << kSlotBits;
constexpr uint32_t kMaxRecorded = kSlots / 2;

struct Cache {
  void* recorded[kSlots];
  uint32_t recordedCount;
  void* held[kMaxHeldChunks];
  uint32_t heldCount;
};
Cache g_cache;

uint32_t SlotOf(const void* p) {
  const uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(x >> (64 - kSlotBits));
}

void Record(void* p) {
  if (g_cache.recordedCount >= kMaxRecorded) return;
  uint32_t s = SlotOf(p);
  while (g_cache.recorded[s] != nullptr) s = (s + 1) & (kSlots - 1);
  g_cache.recorded[s] = p;
  ++g_cache.recordedCount;
}

// Removes p from the record (moving later entries of its run back so that
// every entry stays reachable from its home slot); false when p was not
// recorded.
bool Forget(const void* p) {
  uint32_t s = SlotOf(p);
  while (g_cache.recorded[s] != p) {
    if (g_cache.recorded[s] == nullptr) return false;
    s = (s + 1) & (kSlots - 1);
  }
  uint32_t hole = s;
  for (uint32_t next = (hole + 1) & (kSlots - 1); g_cache.recorded[next] != nullptr;
       next = (next + 1) & (kSlots - 1)) {
    const uint32_t home = SlotOf(g_cache.recorded[next]);
    // The entry may fill the hole when its home is not inside (hole, next].
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      g_cache.recorded[hole] = g_cache.recorded[next];
      hole = next;
    }
  }
  g_cache.recorded[hole] = nullptr;
  --g_cache.recordedCount;
  return true;
}

void Poison(void* p) {
#ifdef VX_CHUNK_CACHE_POISON
  ASAN_POISON_MEMORY_REGION(p, kChunkBytes);
#else
  (void)p;
#endif
}

void Unpoison(void* p) {
#ifdef VX_CHUNK_CACHE_POISON
  ASAN_UNPOISON_MEMORY_REGION(p, kChunkBytes);
#else
  (void)p;
#endif
}

}  // namespace

void* Allocate(uint32_t size) {
  if (size != kChunkBytes) return os_calloc(1, size);
  void* p = nullptr;
  if (g_cache.heldCount != 0) {
    if (!pvx::AdmitReusedAllocation(size)) return nullptr;
    p = g_cache.held[--g_cache.heldCount];
    Unpoison(p);
    std::memset(p, 0, size);
  } else {
    p = os_calloc(1, size);
    if (p == nullptr) return nullptr;
  }
  Record(p);
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  if (Forget(p) && g_cache.heldCount < kMaxHeldChunks) {
    Poison(p);
    g_cache.held[g_cache.heldCount++] = p;
    return;
  }
  os_free(p);
}

void Release() {
  while (g_cache.heldCount != 0) {
    void* p = g_cache.held[--g_cache.heldCount];
    Unpoison(p);
    os_free(p);
  }
  std::memset(g_cache.recorded, 0, sizeof g_cache.recorded);
  g_cache.recordedCount = 0;
}

size_t HeldBytes() { return size_t{g_cache.heldCount} * kChunkBytes; }

}  // namespace sclchunks
