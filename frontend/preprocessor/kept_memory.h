// Heap blocks of one size given back by finished preprocessor objects and
// kept for the next ones: every macro call makes streams and recordings and
// drops them when its expansion ends, so the same few blocks are taken again
// and again instead of going through the heap each time. At most kLimit are
// kept; Release gives them back to the heap (at finalisation).
//
// Under the address sanitizer a kept block is marked unaddressable until it
// is taken again, so a use after release is still reported.
#pragma once

#include <cstddef>

#include "platform/pvx.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_KEPT_MEMORY_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KEPT_MEMORY_POISON 1
#endif
#endif

#ifdef VX_KEPT_MEMORY_POISON
#include <sanitizer/asan_interface.h>
#endif

struct KeptMemory {
  static constexpr int kLimit = 64;
  void* items[kLimit];
  int count = 0;
  std::size_t size = 0;  // of the blocks kept (one size per store)

  void* Take(std::size_t bytes) {
    if (count == 0 || bytes > size) return os_malloc(bytes);
    void* p = items[--count];
    Unpoison(p, size);
    return p;
  }
  void Give(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (count < kLimit && (count == 0 || bytes == size)) {
      size = bytes;
      Poison(p, size);
      items[count++] = p;
    } else {
      os_free(p);
    }
  }
  void Release() {
    while (count > 0) {
      void* p = items[--count];
      Unpoison(p, size);
      os_free(p);
    }
  }

 private:
  static void Poison(void* p, std::size_t n) {
#ifdef VX_KEPT_MEMORY_POISON
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
  }
  static void Unpoison(void* p, std::size_t n) {
#ifdef VX_KEPT_MEMORY_POISON
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
  }
};
