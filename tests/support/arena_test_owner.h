// A counting arena owner for tests, benchmarks and fuzz targets: zero-filled
// client storage from calloc, a count of every call, an optional failure of the
// n-th allocation, and an out-of-memory exit that jumps to its own jump buffer.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "backend/ir/arena.h"

namespace vxtest {

class ArenaTestOwner final : public ArenaOwner {
 public:
  ArenaTestOwner() = default;
  ~ArenaTestOwner() {
    for (void* p : live_) std::free(p);
  }
  ArenaTestOwner(const ArenaTestOwner&) = delete;
  ArenaTestOwner& operator=(const ArenaTestOwner&) = delete;

  void* ClientAllocate(uint32_t size) override {
    ++allocations;
    lastRequest = size;
    if (failAt != 0 && allocations == failAt) return nullptr;
    void* p = std::calloc(1, size);
    if (p != nullptr) {
      live_.insert(p);
      bytesHeld += size;
    }
    return p;
  }
  void ClientFree(void* p) override {
    ++frees;
    if (live_.erase(p) == 0) ++badFrees;
    std::free(p);
  }
  [[noreturn]] void OutOfMemoryExit() override {
    retryRequested = false;
    result = 2;
    std::longjmp(jump, 1);
  }

  // Storage handed out and not given back.
  size_t LiveBlocks() const { return live_.size(); }

  jmp_buf jump;
  int result = 0;
  bool retryRequested = false;
  unsigned long allocations = 0;  // ClientAllocate calls, failed ones included
  unsigned long frees = 0;
  unsigned long badFrees = 0;     // frees of storage this owner never handed out
  unsigned long failAt = 0;       // 1-based allocation number that answers null; 0 none
  uint32_t lastRequest = 0;
  uint64_t bytesHeld = 0;         // total of successful requests

 private:
  std::set<void*> live_;
};

}  // namespace vxtest
