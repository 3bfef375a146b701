#include "backend/ir/arena.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_CHECKER 1
#endif
#endif
#if defined(VX_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Chunk header: the next older chunk, then the chunk's total size in bytes.
struct ChunkHeader {
  char* older;
  uint64_t totalSize;
};
static_assert(sizeof(ChunkHeader) == Arena::kChunkHeader);

}  // namespace

void Arena::ZeroBytes(char* p, size_t n) {
  if (n != 0) std::memset(p, 0, n);
}

#if defined(VX_ADDRESS_CHECKER)
void Arena::PoisonBytes(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
void Arena::UnpoisonBytes(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void Arena::PoisonBytes(const void*, size_t) {}
void Arena::UnpoisonBytes(const void*, size_t) {}
#endif

void* Arena::Calloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) OutOfMemory();
  void* p = Malloc(bytes);
  // Arena storage is already zero; the explicit clear keeps the documented
  // behaviour for callers that rely on it after a recycled free.
  ZeroBytes(static_cast<char*>(p), bytes);
  return p;
}

void Arena::Grow(size_t size) {
  if (size > SIZE_MAX - 7) OutOfMemory();
  size_t usable = (size + 7) & ~static_cast<size_t>(7);
  if (usable < kMinChunkUsable) usable = kMinChunkUsable;
  // The client's allocate callback takes a 32-bit size: a chunk that does not
  // fit it can never be had.
  if (usable > UINT32_MAX - kChunkHeader) OutOfMemory();
  size_t total = usable + kChunkHeader;
  char* chunk = static_cast<char*>(owner_->ClientAllocate(static_cast<uint32_t>(total)));
  if (chunk == nullptr) OutOfMemory();
  ChunkHeader header{chunks_, total};
  std::memcpy(chunk, &header, sizeof header);
  chunks_ = chunk;
  next_ = chunk + kChunkHeader;
  end_ = chunk + total;
  latest_ = next_;
}

size_t Arena::Size() const {
  if (chunks_ == nullptr) return 0;
  size_t total = 0;
  for (char* c = chunks_; c != nullptr;) {
    ChunkHeader header;
    std::memcpy(&header, c, sizeof header);
    total += static_cast<size_t>(header.totalSize);
    c = header.older;
  }
  return total - static_cast<size_t>(end_ - next_);
}

void Arena::ReleaseInternal() {
  for (char* c = chunks_; c != nullptr;) {
    ChunkHeader header;
    std::memcpy(&header, c, sizeof header);
    // Retired objects in the chunk were poisoned; the client gets all of it
    // back usable.
    UnpoisonBytes(c, static_cast<size_t>(header.totalSize));
    owner_->ClientFree(c);
    c = header.older;
  }
  chunks_ = nullptr;
  next_ = nullptr;
  end_ = nullptr;
  latest_ = nullptr;
}
