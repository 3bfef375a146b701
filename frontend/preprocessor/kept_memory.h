// Heap blocks of one size given back by finished preprocessor objects and
// kept for the next ones: every macro call makes streams and recordings and
// drops them when its expansion ends, so the same few blocks are taken again
// and again instead of going through the heap each time. At most kLimit are
// kept; Release gives them back to the heap (at finalisation).
#pragma once

#include <cstddef>

#include "platform/pvx.h"

struct KeptMemory {
  static constexpr int kLimit = 64;
  void* items[kLimit];
  int count = 0;

  void* Take(std::size_t size) { return count > 0 ? items[--count] : os_malloc(size); }
  void Give(void* p) {
    if (p == nullptr) return;
    if (count < kLimit) {
      items[count++] = p;
    } else {
      os_free(p);
    }
  }
  void Release() {
    while (count > 0) os_free(items[--count]);
  }
};
