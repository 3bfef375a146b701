// The front end's page pool and the standard containers that allocate from it.
//
// Every front-end object (types, symbols, tree nodes, strings, vectors, maps) is
// carved out of one process-wide pool and never freed one by one: the front-end
// interface pops the pool to its base mark at the start and end of each compile
// and link, which drops everything at once. Released single pages stay on a free
// list for the next compile. Every single-page allocation is framed by guard
// bytes that are checked when its page is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

// Header in front of every single-page allocation, followed by the leading guard
// block, the user's bytes and the trailing guard block.
class TAllocation {
 public:
  static constexpr unsigned char guardBlockBeginVal = 0xFB;
  static constexpr unsigned char guardBlockEndVal = 0xFE;
  static constexpr unsigned char userDataFill = 0xCD;
  static constexpr size_t guardBlockSize = 16;

  // Bytes in front of the user's bytes: this header and the leading guard block.
  static constexpr size_t headerSize() { return sizeof(TAllocation); }
  // Record size of an n-byte request (no overflow check; callers check first).
  static constexpr size_t allocationSize(size_t n) {
    return n + headerSize() + 2 * guardBlockSize;
  }

  // Places a record at memory and fills guards and user bytes.
  static TAllocation* place(void* memory, size_t n, TAllocation* previous) {
    TAllocation* a = new (memory) TAllocation(n, previous);
    unsigned char* user = a->data();
    // Plain memset: the fixed-size guard blocks become a few stores in place.
    std::memset(user - guardBlockSize, guardBlockBeginVal, guardBlockSize);
    std::memset(user, userDataFill, n);
    std::memset(user + n, guardBlockEndVal, guardBlockSize);
    return a;
  }

  unsigned char* data() {
    return reinterpret_cast<unsigned char*>(this) + headerSize() + guardBlockSize;
  }
  size_t getSize() const { return size; }
  TAllocation* getPrevious() const { return previous; }

  // Checks the guards of this allocation and of every older one on its page.
  void checkAllocList() const;

 private:
  TAllocation(size_t n, TAllocation* prev) : size(n), self(this), previous(prev) {}
  void checkGuardBlock(const unsigned char* block, unsigned char val, const char* where) const;

  size_t size;
  [[maybe_unused]] TAllocation* self;  // part of the record layout: header = size, self, previous
  TAllocation* previous;
};

class TPoolAllocator {
 public:
  // The process-wide pool uses (true, 32768, 16). Every instance is set up in
  // full, so a test can run on a pool of its own.
  TPoolAllocator(bool global = false, int growthIncrement = 8 * 1024, int allocationAlignment = 16);
  ~TPoolAllocator();
  TPoolAllocator(const TPoolAllocator&) = delete;
  TPoolAllocator& operator=(const TPoolAllocator&) = delete;

  // n usable bytes, or null when the heap refuses a page or the size cannot be
  // represented. Most requests are small and fit the current page; they are
  // placed here, the others by allocateElsewhere.
  void* allocate(size_t n) {
    if (n <= kInlineRequest) {
      const size_t record = TAllocation::allocationSize(n);
      if (pageOffset + record <= pageBytes) {
        ++allocCount;
        requestedBytes += n;
        unsigned char* memory = reinterpret_cast<unsigned char*>(usedPages) + pageOffset;
        pageOffset = (pageOffset + record + alignMask) & ~alignMask;
        TAllocation* a = TAllocation::place(memory, n, usedPages->newestAllocation);
        usedPages->newestAllocation = a;
        return a->data();
      }
    }
    return allocateElsewhere(n);
  }

  void push();
  void pop();
  void popAll();
  void reset();
  void flushMem();
  // Trades the pages in use, the marks and the counters with another pool of
  // the same page size and alignment (false, nothing traded, otherwise); each
  // keeps its free pages and its identity. Objects made while the pages are
  // traded stay on them, while the containers among them keep allocating from
  // this pool: storage built once and kept past this pool's pops is made so.
  bool exchangePagesInUse(TPoolAllocator& other);

  // Read-only state, for statistics and tests.
  bool isGlobalPool() const { return isGlobal; }
  size_t getPageBytes() const { return pageBytes; }
  size_t getAlignment() const { return alignment; }
  size_t getPageHeaderBytes() const { return pageHeaderBytes; }
  size_t getPageOffset() const { return pageOffset; }
  size_t getMarkCount() const { return markCount; }
  size_t getUsedPageCount() const;
  // Pages covered by the newest block in use (0 when none is in use).
  size_t getCurrentBlockPages() const { return usedPages ? usedPages->pageCount : 0; }
  size_t getFreePageCount() const;
  size_t getAllocCount() const { return allocCount; }
  size_t getRequestedBytes() const { return requestedBytes; }

  // Set by the first pool constructed.
  static int initialized;

 private:
  struct tHeader {
    tHeader* nextPage;
    size_t pageCount;
    TAllocation* newestAllocation;
  };
  struct tAllocState {
    size_t offset;
    tHeader* page;
  };

  void pushMark(size_t offset, tHeader* page);
  // allocate for a request that does not fit the current page, or a large one.
  void* allocateElsewhere(size_t n);

  // Requests up to this size may take the in-place path (far below any size
  // whose record arithmetic could wrap).
  static constexpr size_t kInlineRequest = 4096;

  bool isGlobal;
  size_t pageBytes;
  size_t alignment;
  size_t alignMask;
  size_t pageHeaderBytes;
  size_t pageOffset;
  tHeader* freePages = nullptr;
  tHeader* usedPages = nullptr;
  // The mark stack, on the general heap.
  tAllocState* marks = nullptr;
  size_t markCount = 0;
  size_t markCapacity = 0;
  size_t allocCount = 0;
  size_t requestedBytes = 0;
};

namespace vx_pool_detail {
// The process-wide pool once it is built; null before (and after its
// destruction at exit).
extern TPoolAllocator* globalPool;
// Builds the process-wide pool on first use and answers it.
TPoolAllocator& BuildGlobalPoolAllocator();
}  // namespace vx_pool_detail

// The process-wide pool: 32,768-byte pages, alignment 16, one base mark. Every
// pool container asks for it, so the built pool is answered without a call.
inline TPoolAllocator& GetGlobalPoolAllocator() {
  TPoolAllocator* pool = vx_pool_detail::globalPool;
  return pool != nullptr ? *pool : vx_pool_detail::BuildGlobalPoolAllocator();
}

namespace vx_pool_detail {
// A container asked for more than the pool can give: logs at level 1 and aborts
// (a standard container cannot be handed a null).
[[noreturn]] void PoolContainerOutOfMemory(size_t bytes);
// Bytes for one front-end object from the global pool; logs and aborts when the
// pool gives nothing (constructors cannot report a failure). Inline: every
// tree node, symbol and type made with new comes through here.
inline void* PoolAllocateOrAbort(size_t bytes) {
  void* p = GetGlobalPoolAllocator().allocate(bytes);
  if (p == nullptr) PoolContainerOutOfMemory(bytes);
  return p;
}
}  // namespace vx_pool_detail

// Class-level new and delete of front-end objects: storage comes from the global
// pool and is never given back one by one (delete only runs the destructor).
#define VX_POOL_NEW_DELETE                                                              \
  static void* operator new(size_t bytes) { return vx_pool_detail::PoolAllocateOrAbort(bytes); } \
  static void* operator new[](size_t bytes) { return vx_pool_detail::PoolAllocateOrAbort(bytes); } \
  static void* operator new(size_t, void* where) noexcept { return where; }             \
  static void operator delete(void*) noexcept {}                                        \
  static void operator delete[](void*) noexcept {}                                      \
  static void operator delete(void*, void*) noexcept {}

// Standard allocator over a pool. deallocate does nothing; copies share the pool.
template <class T>
class vornix_pool_allocator {
 public:
  // User bytes start 40 bytes past a 16-aligned record, so they are 8-aligned.
  static_assert(alignof(T) <= 8, "pool elements must not need more than 8-byte alignment");

  using value_type = T;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using pointer = T*;
  using const_pointer = const T*;
  using reference = T&;
  using const_reference = const T&;
  template <class U>
  struct rebind {
    using other = vornix_pool_allocator<U>;
  };

  vornix_pool_allocator() : pool_(&GetGlobalPoolAllocator()) {}
  explicit vornix_pool_allocator(TPoolAllocator& pool) : pool_(&pool) {}
  template <class U>
  vornix_pool_allocator(const vornix_pool_allocator<U>& other) : pool_(&other.getAllocator()) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) vx_pool_detail::PoolContainerOutOfMemory(SIZE_MAX);
    void* p = pool_->allocate(n * sizeof(T));
    if (p == nullptr) vx_pool_detail::PoolContainerOutOfMemory(n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T*, size_t) {}

  TPoolAllocator& getAllocator() const { return *pool_; }
  void setAllocator(TPoolAllocator* pool) { pool_ = pool; }

  template <class U>
  bool operator==(const vornix_pool_allocator<U>& other) const {
    return pool_ == &other.getAllocator();
  }
  template <class U>
  bool operator!=(const vornix_pool_allocator<U>& other) const {
    return !(*this == other);
  }

 private:
  TPoolAllocator* pool_;
};

using TString = std::basic_string<char, std::char_traits<char>, vornix_pool_allocator<char>>;

// A new TVector or TMap object itself comes from the pool as well.
template <class T>
class TVector : public std::vector<T, vornix_pool_allocator<T>> {
 public:
  VX_POOL_NEW_DELETE
  using Base = std::vector<T, vornix_pool_allocator<T>>;
  using Base::Base;
  TVector() : Base() {}
  explicit TVector(size_t n) : Base(n) {}
  TVector(size_t n, const T& value) : Base(n, value) {}
};

template <class K, class D, class Cmp = std::less<K>>
class TMap : public std::map<K, D, Cmp, vornix_pool_allocator<std::pair<const K, D>>> {
 public:
  VX_POOL_NEW_DELETE
  using Base = std::map<K, D, Cmp, vornix_pool_allocator<std::pair<const K, D>>>;
  using Base::Base;
  TMap() : Base() {}
};

// A TString object placed in the global pool, built from a NUL-terminated string.
// Null (with a level-1 system-log line) when the pool gives nothing.
TString* NewPoolTString(const char* s);
// The same for the length bytes at s, for a caller that knows the length.
TString* NewPoolTString(const char* s, size_t length);

// Pool placement for front-end objects: new (GetGlobalPoolAllocator()) T(...).
inline void* operator new(size_t size, TPoolAllocator& pool) noexcept { return pool.allocate(size); }
inline void operator delete(void*, TPoolAllocator&) noexcept {}
