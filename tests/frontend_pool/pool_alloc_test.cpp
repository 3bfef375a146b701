#include "frontend/pool_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/pvx_test_hooks.h"
#include "support/log_capture.h"

namespace {

// LP64 layout: allocation header 24 bytes, 2 x 16 guard bytes, page header 32.
constexpr size_t kRecordOverhead = 56;
constexpr size_t kPageHeader = 32;
constexpr size_t kPage = 32768;

// The pool's destructor leaves pages in use alone (their owner pops the pool);
// a test pool releases them first.
struct TestPool : TPoolAllocator {
  TestPool(bool global, int growth, int align) : TPoolAllocator(global, growth, align) {}
  ~TestPool() { popAll(); }
};

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class PoolTest : public ::testing::Test {
 protected:
  void TearDown() override { pvx::FailNthAllocation(0); }
  TestPool pool{false, 32768, 16};
};

TEST_F(PoolTest, ZeroByteAllocationTakesHeaderGuardsAndAlignment) {
  vxtest::LogCapture log;
  unsigned char* a = static_cast<unsigned char*>(pool.allocate(0));
  unsigned char* b = static_cast<unsigned char*>(pool.allocate(0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // 24 + 32 = 56 bytes, brought up to 64.
  EXPECT_EQ(Addr(b) - Addr(a), 64u);
  // Record on a 16-byte boundary, user bytes 40 past it.
  EXPECT_EQ(Addr(a) % 16, 8u);
  EXPECT_EQ(pool.getPageOffset(), kPageHeader + 64 + 64);
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(a[-i], 0xFB);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], 0xFE);
  pool.popAll();
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PoolTest, UserBytesAreFilled) {
  unsigned char* p = static_cast<unsigned char*>(pool.allocate(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0xCD) << i;
}

TEST_F(PoolTest, PageFillAndMultiPageBoundary) {
  struct Case {
    size_t bytes;
    size_t blockPages;
    size_t offsetAfter;
    size_t freePagesAfterPop;
  };
  const size_t exact = kPage - kPageHeader - kRecordOverhead;  // 32,680
  const Case cases[] = {
      {exact, 1, kPage, 1},      // fills a fresh page exactly
      {exact + 1, 2, kPage, 0},  // one more byte: a 2-page block back to the heap
      {3 * kPage, 4, kPage, 0},  // 32 + 98,304 + 56 bytes cover 4 pages
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TestPool p(false, 32768, 16);
    void* mem = p.allocate(c.bytes);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(p.getUsedPageCount(), 1u);
    EXPECT_EQ(p.getCurrentBlockPages(), c.blockPages);
    EXPECT_EQ(p.getPageOffset(), c.offsetAfter);
    std::memset(mem, 0x11, c.bytes);
    // Whatever filled the page, the next allocation starts a new one.
    ASSERT_NE(p.allocate(1), nullptr);
    EXPECT_EQ(p.getUsedPageCount(), 2u);
    p.popAll();
    EXPECT_EQ(p.getUsedPageCount(), 0u);
    EXPECT_EQ(p.getFreePageCount(), c.freePagesAfterPop + 1);
  }
}

TEST_F(PoolTest, MultiPageBlockStartsAfterPageHeader) {
  // The block comes straight from the heap; its bytes follow the reserved header,
  // so they keep the heap's 16-byte alignment.
  void* mem = pool.allocate(40000);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(Addr(mem) % 16, 0u);
}

TEST_F(PoolTest, PushStartsNewPageAndPopReleasesExactlyThePagesSince) {
  unsigned char* first = static_cast<unsigned char*>(pool.allocate(10));
  ASSERT_NE(first, nullptr);
  const size_t offsetAtPush = pool.getPageOffset();
  EXPECT_EQ(offsetAtPush, kPageHeader + 80);  // 10 + 56 = 66, up to 80
  pool.push();
  EXPECT_EQ(pool.getMarkCount(), 2u);
  ASSERT_NE(pool.allocate(10), nullptr);
  EXPECT_EQ(pool.getUsedPageCount(), 2u);  // new page although the first had room
  // The first of these still fits the new page, the others take one each.
  for (int i = 0; i < 3; ++i) ASSERT_NE(pool.allocate(20000), nullptr);
  EXPECT_EQ(pool.getUsedPageCount(), 4u);
  ASSERT_NE(pool.allocate(50000), nullptr);  // a multi-page block
  EXPECT_EQ(pool.getUsedPageCount(), 5u);
  pool.pop();
  EXPECT_EQ(pool.getMarkCount(), 1u);
  EXPECT_EQ(pool.getUsedPageCount(), 1u);
  EXPECT_EQ(pool.getFreePageCount(), 3u);  // the multi-page block went to the heap
  EXPECT_EQ(pool.getPageOffset(), offsetAtPush);
  // The next allocation continues the first page right after the first record.
  unsigned char* next = static_cast<unsigned char*>(pool.allocate(10));
  EXPECT_EQ(Addr(next) - Addr(first), 80u);
}

TEST_F(PoolTest, NestedMarksPopInOrder) {
  pool.allocate(8);
  pool.push();
  pool.allocate(8);
  pool.push();
  pool.allocate(8);
  pool.allocate(40000);
  EXPECT_EQ(pool.getUsedPageCount(), 4u);
  pool.pop();
  EXPECT_EQ(pool.getUsedPageCount(), 2u);
  pool.pop();
  EXPECT_EQ(pool.getUsedPageCount(), 1u);
  pool.pop();  // the base mark: releases everything
  EXPECT_EQ(pool.getUsedPageCount(), 0u);
  EXPECT_EQ(pool.getMarkCount(), 0u);
}

TEST_F(PoolTest, MarksWithoutStackAndPopAll) {
  pool.pop();  // base mark
  EXPECT_EQ(pool.getMarkCount(), 0u);
  pool.pop();  // nothing left: no effect
  EXPECT_EQ(pool.getMarkCount(), 0u);
  pool.reset();
  EXPECT_EQ(pool.getMarkCount(), 1u);
  pool.reset();  // a mark exists: no effect
  EXPECT_EQ(pool.getMarkCount(), 1u);
  for (int i = 0; i < 20; ++i) {
    pool.push();
    pool.allocate(5000);
  }
  EXPECT_EQ(pool.getMarkCount(), 21u);
  pool.popAll();
  EXPECT_EQ(pool.getMarkCount(), 1u);
  EXPECT_EQ(pool.getUsedPageCount(), 0u);
  EXPECT_EQ(pool.getPageOffset(), kPage);
  pool.popAll();
  EXPECT_EQ(pool.getMarkCount(), 1u);
}

TEST_F(PoolTest, ReleasedPagesAreReusedWithoutHeapCalls) {
  for (int i = 0; i < 10; ++i) pool.allocate(10000);
  pool.popAll();
  const size_t freePages = pool.getFreePageCount();
  EXPECT_EQ(freePages, 4u);  // three 10,056-byte records per page
  const unsigned long calls = pvx::AllocationCalls();
  for (int i = 0; i < 10; ++i) ASSERT_NE(pool.allocate(10000), nullptr);
  EXPECT_EQ(pvx::AllocationCalls(), calls);
  pool.popAll();
  pool.flushMem();
  EXPECT_EQ(pool.getFreePageCount(), 0u);
}

TEST_F(PoolTest, GuardDamageIsReportedWhenItsPageIsReleased) {
  struct Case {
    const char* name;
    int offsets[3];  // bytes written, relative to the user pointer
    int count;
    const char* where;
  };
  const Case cases[] = {
      {"one past the end", {10}, 1, "after"},
      {"last trailing guard byte", {25}, 1, "after"},
      {"into the leading guard", {-1, -16}, 2, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPool p(false, 32768, 16);
    unsigned char* mem = static_cast<unsigned char*>(p.allocate(10));
    ASSERT_NE(mem, nullptr);
    p.allocate(3);  // an intact neighbour on the same page
    for (int i = 0; i < c.count; ++i) mem[c.offsets[i]] = 0;
    vxtest::LogCapture log;
    p.push();
    p.allocate(16);
    p.pop();  // releases only the page taken since the push
    EXPECT_TRUE(log.lines().empty());
    p.pop();
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "PoolAlloc: Damaged vornix_pool_allocator: %s 10 byte allocation at 0x%p\n",
                  c.where, static_cast<void*>(mem));
    ASSERT_EQ(log.lines().size(), static_cast<size_t>(c.count));
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.level, 1);
      EXPECT_EQ(line.tag, "Vornix-SC");
      EXPECT_EQ(line.function, "checkGuardBlock");
      EXPECT_EQ(line.message, expected);
    }
  }
}

TEST_F(PoolTest, HeapFailuresAndImpossibleSizesGiveNull) {
  {
    vxtest::LogCapture log;
    pvx::FailNthAllocation(1);
    EXPECT_EQ(pool.allocate(10), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 1);
    EXPECT_EQ(log.lines()[0].function, "allocate");
    EXPECT_EQ(log.lines()[0].message, "Could not allocate a tHeader object");
    EXPECT_EQ(pool.getUsedPageCount(), 0u);
    // The pool still works afterwards.
    EXPECT_NE(pool.allocate(10), nullptr);
  }
  {
    pvx::FailNthAllocation(1);
    EXPECT_EQ(pool.allocate(100000), nullptr);  // multi-page block refused
    EXPECT_EQ(pool.getUsedPageCount(), 1u);
  }
  // n + 56 (and the page header) would wrap: refused before any heap call.
  const unsigned long calls = pvx::AllocationCalls();
  for (size_t n : {SIZE_MAX, SIZE_MAX - 55, SIZE_MAX - 88, SIZE_MAX / 2 * 2 - 64}) {
    EXPECT_EQ(pool.allocate(n), nullptr) << n;
  }
  EXPECT_EQ(pvx::AllocationCalls(), calls);
}

TEST_F(PoolTest, ImpossibleSizesDoNotWrapPastTheCurrentPageOffset) {
  // With the current page filled to 1,088 bytes, a record of n + 56 bytes for n
  // within a page of SIZE_MAX would wrap the page offset and seem to fit.
  unsigned char* first = static_cast<unsigned char*>(pool.allocate(1000));
  ASSERT_NE(first, nullptr);
  const size_t offset = pool.getPageOffset();
  ASSERT_EQ(offset, kPageHeader + 1056u);
  const unsigned long calls = pvx::AllocationCalls();
  for (size_t n : {SIZE_MAX - 104, SIZE_MAX - 200, SIZE_MAX - kPage}) {
    EXPECT_EQ(pool.allocate(n), nullptr) << n;
    EXPECT_EQ(pool.getPageOffset(), offset) << n;
  }
  EXPECT_EQ(pvx::AllocationCalls(), calls);
  EXPECT_EQ(pool.getUsedPageCount(), 1u);
  // The page is intact and the next record follows the first.
  unsigned char* next = static_cast<unsigned char*>(pool.allocate(8));
  EXPECT_EQ(Addr(next) - Addr(first), 1056u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(first[i], 0xCD) << i;
}

TEST(PoolSetUp, EveryInstanceIsSetUp) {
  GetGlobalPoolAllocator();  // the process-wide pool exists first
  struct Case {
    int growth;
    int align;
    size_t pageBytes;
    size_t alignment;
    size_t headerBytes;
  };
  const Case cases[] = {
      {32768, 16, 32768, 16, 32}, {100, 16, 4096, 16, 32}, {0, 8, 4096, 8, 24},
      {5000, 3, 5000, 8, 24},     {8192, 24, 8192, 32, 32}, {8192, 13, 8192, 8, 24},
      {8192, 64, 8192, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.growth << "/" << c.align);
    TestPool p(false, c.growth, c.align);
    EXPECT_EQ(p.getPageBytes(), c.pageBytes);
    EXPECT_EQ(p.getAlignment(), c.alignment);
    EXPECT_EQ(p.getPageHeaderBytes(), c.headerBytes);
    EXPECT_EQ(p.getPageOffset(), c.pageBytes);
    EXPECT_EQ(p.getMarkCount(), 1u);
    void* a = p.allocate(1);
    void* b = p.allocate(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((Addr(b) - Addr(a)) % c.alignment, 0u);
  }
  EXPECT_EQ(TPoolAllocator::initialized, 1);
}

TEST(PoolGlobal, GlobalPoolShape) {
  TPoolAllocator& g = GetGlobalPoolAllocator();
  EXPECT_TRUE(g.isGlobalPool());
  EXPECT_EQ(g.getPageBytes(), 32768u);
  EXPECT_EQ(g.getAlignment(), 16u);
  EXPECT_EQ(&g, &GetGlobalPoolAllocator());
}

TEST(PoolContainers, ContainersAllocateFromTheirPool) {
  TestPool pool(false, 32768, 16);
  const size_t before = pool.getAllocCount();
  {
    vornix_pool_allocator<int> alloc(pool);
    TVector<int> v(alloc);
    for (int i = 0; i < 100; ++i) v.push_back(i);
    EXPECT_EQ(v[99], 99);
    TVector<int> copy(v);
    EXPECT_EQ(&copy.get_allocator().getAllocator(), &pool);

    TString s("a string long enough to leave the small-string buffer",
              vornix_pool_allocator<char>(pool));
    s += " and more";
    EXPECT_EQ(s.substr(0, 8), "a string");
    EXPECT_EQ(&s.get_allocator().getAllocator(), &pool);
  }
  EXPECT_GT(pool.getAllocCount(), before);

  // Default-constructed containers use the global pool.
  TMap<TString, int> m;
  m[TString("b")] = 2;
  m[TString("a")] = 1;
  EXPECT_EQ(m.begin()->first, "a");
  EXPECT_EQ(&m.get_allocator().getAllocator(), &GetGlobalPoolAllocator());
}

TEST(PoolContainers, ContainerOutOfMemoryLogsAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestPool pool(false, 32768, 16);
        vornix_pool_allocator<char> alloc(pool);
        pvx::FailNthAllocation(1);
        TString s(100, 'x', alloc);
      },
      "Could not allocate");
}

TEST(PoolStrings, NewPoolTStringCopiesTheText) {
  TString* s = NewPoolTString("gl_Position");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, "gl_Position");
  TString* empty = NewPoolTString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
}

TEST(PoolStrings, NewPoolTStringFailureIsLoggedAndNull) {
  TPoolAllocator& g = GetGlobalPoolAllocator();
  g.push();      // the next allocation needs a page ...
  g.flushMem();  // ... and no free page is left to take
  vxtest::LogCapture log;
  pvx::FailNthAllocation(1);
  TString* s = NewPoolTString("name");
  pvx::FailNthAllocation(0);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].message, "Could not allocate a tHeader object");
  const auto& line = log.lines()[1];
  EXPECT_EQ(line.level, 1);
  EXPECT_EQ(line.tag, "Vornix-SC");
  EXPECT_EQ(line.function, "NewPoolTString");
  EXPECT_EQ(line.line, 146);
  EXPECT_EQ(line.message, "Could not allocate pool memory for a TString");
  g.pop();
}

}  // namespace
