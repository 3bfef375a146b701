#include "frontend/pool_alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/pvx.h"

namespace {
constexpr const char* kLogTag = "Vornix-SC";
}  // namespace

int TPoolAllocator::initialized = 0;

void TAllocation::checkGuardBlock(const unsigned char* block, unsigned char val,
                                  const char* where) const {
  unsigned char* user = const_cast<TAllocation*>(this)->data();
  for (size_t i = 0; i < guardBlockSize; ++i) {
    if (block[i] != val) {
      os_alog(1, kLogTag, __FILE__, __LINE__, "checkGuardBlock",
              "PoolAlloc: Damaged vornix_pool_allocator: %s %u byte allocation at 0x%p\n", where,
              static_cast<unsigned>(size), static_cast<void*>(user));
    }
  }
}

namespace {

// A guard block holds one byte value 16 times; reading it as two words finds an
// intact block without a loop over its bytes.
constexpr uint64_t RepeatedByte(unsigned char value) { return 0x0101010101010101ull * value; }

// How far below the record being checked the guard walk asks for memory.
constexpr ptrdiff_t kPrefetchDistance = 2048;

bool GuardIntact(const unsigned char* block, uint64_t pattern) {
  static_assert(TAllocation::guardBlockSize == 2 * sizeof(uint64_t));
  uint64_t first;
  uint64_t second;
  std::memcpy(&first, block, sizeof first);
  std::memcpy(&second, block + sizeof first, sizeof second);
  return ((first ^ pattern) | (second ^ pattern)) == 0;
}

}  // namespace

void TAllocation::checkAllocList() const {
  constexpr uint64_t kBegin = RepeatedByte(guardBlockBeginVal);
  constexpr uint64_t kEnd = RepeatedByte(guardBlockEndVal);
  for (const TAllocation* a = this; a != nullptr; a = a->previous) {
    // The records of a page lie one below the other and are walked downwards,
    // long after they were written: asking for the memory some records ahead
    // keeps the walk from waiting on every cache miss. A prefetch never faults,
    // so running past the start of the page does no harm.
    __builtin_prefetch(reinterpret_cast<const unsigned char*>(a) - kPrefetchDistance);
    const unsigned char* user = const_cast<TAllocation*>(a)->data();
    // Only a damaged block is looked at byte by byte, for its report lines.
    if (!GuardIntact(user - guardBlockSize, kBegin)) {
      a->checkGuardBlock(user - guardBlockSize, guardBlockBeginVal, "before");
    }
    if (!GuardIntact(user + a->size, kEnd)) a->checkGuardBlock(user + a->size, guardBlockEndVal, "after");
  }
}

TPoolAllocator::TPoolAllocator(bool global, int growthIncrement, int allocationAlignment)
    : isGlobal(global),
      pageBytes(static_cast<size_t>(growthIncrement)),
      alignment(static_cast<size_t>(allocationAlignment)) {
  // Every instance gets the full set-up; the flag only records that a pool exists.
  initialized = 1;
  if (growthIncrement >= 0 && growthIncrement < 4096) pageBytes = 4096;
  // Alignment: multiple of 8, at least 8, raised to a power of two.
  alignment &= ~static_cast<size_t>(7);
  if (alignment < 8) alignment = 8;
  size_t a = 1;
  while (a < alignment) a <<= 1;
  alignment = a;
  alignMask = alignment - 1;
  pageHeaderBytes = (sizeof(tHeader) + alignMask) & ~alignMask;
  pageOffset = pageBytes;
  pushMark(pageBytes, nullptr);
}

TPoolAllocator::~TPoolAllocator() {
  if (vx_pool_detail::globalPool == this) vx_pool_detail::globalPool = nullptr;
  // Pages still in use are not freed: their objects are owned by whoever holds
  // the pool until it is popped.
  flushMem();
  os_free(marks);
  marks = nullptr;
  markCount = markCapacity = 0;
}

void TPoolAllocator::pushMark(size_t offset, tHeader* page) {
  if (markCount == markCapacity) {
    size_t capacity = markCapacity == 0 ? 8 : markCapacity * 2;
    void* grown = os_realloc(marks, capacity * sizeof(tAllocState));
    if (grown == nullptr) {
      // A lost mark would make a later pop release pages still in use.
      os_alog(1, kLogTag, __FILE__, __LINE__, "push", "Could not allocate a pool mark");
      std::abort();
    }
    marks = static_cast<tAllocState*>(grown);
    markCapacity = capacity;
  }
  marks[markCount++] = {offset, page};
}

void* TPoolAllocator::allocateElsewhere(size_t n) {
  ++allocCount;
  requestedBytes += n;

  // A request whose record (or multi-page block) size cannot be represented, or
  // whose end past the current page offset (at most a page and an alignment
  // step) or rounded up to whole pages would wrap.
  const size_t overhead = TAllocation::allocationSize(0) + pageHeaderBytes + pageBytes + 2 * alignMask;
  if (n > SIZE_MAX - overhead) return nullptr;
  const size_t allocationSize = TAllocation::allocationSize(n);

  unsigned char* record = nullptr;
  tHeader* page = usedPages;
  if (pageOffset + allocationSize <= pageBytes) {
    record = reinterpret_cast<unsigned char*>(usedPages) + pageOffset;
    pageOffset = (pageOffset + allocationSize + alignMask) & ~alignMask;
  } else if (pageHeaderBytes + allocationSize <= pageBytes) {
    if (freePages != nullptr) {
      page = freePages;
      freePages = freePages->nextPage;
    } else {
      page = static_cast<tHeader*>(os_malloc(pageBytes));
      if (page == nullptr) {
        os_alog(1, kLogTag, __FILE__, __LINE__, "allocate", "Could not allocate a tHeader object");
        return nullptr;
      }
    }
    page->nextPage = usedPages;
    page->pageCount = 1;
    page->newestAllocation = nullptr;
    usedPages = page;
    record = reinterpret_cast<unsigned char*>(page) + pageHeaderBytes;
    pageOffset = (pageHeaderBytes + allocationSize + alignMask) & ~alignMask;
  } else {
    // One block for a large request: no record, no guards, no fill.
    const size_t blockBytes = pageHeaderBytes + allocationSize;
    tHeader* block = static_cast<tHeader*>(os_malloc(blockBytes));
    if (block == nullptr) return nullptr;
    block->nextPage = usedPages;
    block->pageCount = (blockBytes + pageBytes - 1) / pageBytes;
    block->newestAllocation = nullptr;
    usedPages = block;
    pageOffset = pageBytes;
    return reinterpret_cast<unsigned char*>(block) + pageHeaderBytes;
  }

  TAllocation* a = TAllocation::place(record, n, page->newestAllocation);
  page->newestAllocation = a;
  return a->data();
}

void TPoolAllocator::push() {
  pushMark(pageOffset, usedPages);
  pageOffset = pageBytes;
}

void TPoolAllocator::pop() {
  if (markCount == 0) return;
  const tAllocState& mark = marks[markCount - 1];
  tHeader* target = mark.page;
  pageOffset = mark.offset;
  while (usedPages != target && usedPages != nullptr) {
    tHeader* page = usedPages;
    // The next page's header is read right after this page's walk.
    if (page->nextPage != target) __builtin_prefetch(page->nextPage);
    if (page->newestAllocation != nullptr) page->newestAllocation->checkAllocList();
    usedPages = page->nextPage;
    if (page->pageCount > 1) {
      os_free(page);
    } else {
      page->nextPage = freePages;
      freePages = page;
    }
  }
  --markCount;
}

void TPoolAllocator::popAll() {
  while (markCount > 0) pop();
  pageOffset = pageBytes;
  pushMark(pageBytes, nullptr);
}

void TPoolAllocator::reset() {
  if (markCount != 0) return;
  pageOffset = pageBytes;
  pushMark(pageBytes, nullptr);
}

void TPoolAllocator::flushMem() {
  while (freePages != nullptr) {
    tHeader* next = freePages->nextPage;
    os_free(freePages);
    freePages = next;
  }
}

bool TPoolAllocator::exchangePagesInUse(TPoolAllocator& other) {
  if (&other == this || other.pageBytes != pageBytes || other.alignment != alignment) return false;
  std::swap(usedPages, other.usedPages);
  std::swap(pageOffset, other.pageOffset);
  std::swap(marks, other.marks);
  std::swap(markCount, other.markCount);
  std::swap(markCapacity, other.markCapacity);
  std::swap(allocCount, other.allocCount);
  std::swap(requestedBytes, other.requestedBytes);
  return true;
}

size_t TPoolAllocator::getUsedPageCount() const {
  size_t n = 0;
  for (const tHeader* p = usedPages; p != nullptr; p = p->nextPage) ++n;
  return n;
}

size_t TPoolAllocator::getFreePageCount() const {
  size_t n = 0;
  for (const tHeader* p = freePages; p != nullptr; p = p->nextPage) ++n;
  return n;
}

namespace vx_pool_detail {
TPoolAllocator* globalPool = nullptr;

TPoolAllocator& BuildGlobalPoolAllocator() {
  // Built on first use (so other load-time objects may allocate), destroyed at exit.
  static TPoolAllocator pool(true, 32768, 16);
  // Once only: after its destruction at exit the pool is not announced again.
  [[maybe_unused]] static const bool announced = (globalPool = &pool, true);
  return pool;
}

void PoolContainerOutOfMemory(size_t bytes) {
  os_alog(1, kLogTag, __FILE__, __LINE__, "allocate",
          "Could not allocate %zu bytes of pool memory for a container", bytes);
  std::abort();
}
}  // namespace vx_pool_detail

TString* NewPoolTString(const char* s) { return NewPoolTString(s, std::strlen(s)); }

TString* NewPoolTString(const char* s, size_t length) {
  void* memory = GetGlobalPoolAllocator().allocate(sizeof(TString));
  if (memory == nullptr) {
    os_alog(1, kLogTag, __FILE__, 146, "NewPoolTString", "Could not allocate pool memory for a TString");
    return nullptr;
  }
  return new (memory) TString(s, length);
}
