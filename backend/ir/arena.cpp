#include "backend/ir/arena.h"

#include <cstring>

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
    owner_->ClientFree(c);
    c = header.older;
  }
  chunks_ = nullptr;
  next_ = nullptr;
  end_ = nullptr;
  latest_ = nullptr;
}
