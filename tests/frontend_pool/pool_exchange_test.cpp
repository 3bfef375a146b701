// Trading a pool's pages in use with another pool: what is made while the
// pages are traded stays on them through the pool's pops, while the
// containers made then keep allocating from the pool itself.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/pool_alloc.h"

namespace {

// A pool that gives back its pages when the test ends.
struct OwnPool : TPoolAllocator {
  OwnPool(int growth, int align) : TPoolAllocator(false, growth, align) {}
  ~OwnPool() { popAll(); }
};

TEST(PoolExchange, TradedPagesOutliveThePoolsPops) {
  OwnPool pool(32768, 16);
  OwnPool kept(32768, 16);
  const char* text = "a text long enough to need storage of its own";

  ASSERT_TRUE(pool.exchangePagesInUse(kept));
  TString* s = new (pool.allocate(sizeof(TString))) TString(text, vornix_pool_allocator<char>(pool));
  ASSERT_TRUE(pool.exchangePagesInUse(kept));
  EXPECT_EQ(pool.getUsedPageCount(), 0u);
  EXPECT_EQ(kept.getUsedPageCount(), 1u);

  // A copy allocates from the pool, on the pool's own pages.
  TString copy(*s);
  copy += " and more";
  EXPECT_EQ(&copy.get_allocator().getAllocator(), &pool);
  EXPECT_EQ(pool.getUsedPageCount(), 1u);
  EXPECT_EQ(kept.getUsedPageCount(), 1u);

  // The pool's pages go back and are filled anew: the traded text stands.
  pool.popAll();
  EXPECT_EQ(pool.getUsedPageCount(), 0u);
  for (int i = 0; i < 4; ++i) std::memset(pool.allocate(20000), 0x55, 20000);
  EXPECT_EQ(*s, text);
  EXPECT_EQ(kept.getUsedPageCount(), 1u);
}

TEST(PoolExchange, MarksAndCountersTravelWithThePages) {
  OwnPool pool(32768, 16);
  OwnPool kept(32768, 16);
  pool.push();
  pool.allocate(100);
  const size_t marks = pool.getMarkCount();
  const size_t allocations = pool.getAllocCount();
  ASSERT_TRUE(pool.exchangePagesInUse(kept));
  EXPECT_EQ(kept.getMarkCount(), marks);
  EXPECT_EQ(kept.getAllocCount(), allocations);
  EXPECT_EQ(pool.getMarkCount(), 1u);  // the other pool's base mark
  EXPECT_EQ(pool.getAllocCount(), 0u);
  ASSERT_TRUE(pool.exchangePagesInUse(kept));
  EXPECT_EQ(pool.getMarkCount(), marks);
  pool.pop();
  EXPECT_EQ(pool.getUsedPageCount(), 0u);
}

TEST(PoolExchange, PoolsOfAnotherShapeDoNotTrade) {
  OwnPool pool(32768, 16);
  OwnPool smaller(8192, 16);
  OwnPool wider(32768, 32);
  pool.allocate(10);
  EXPECT_FALSE(pool.exchangePagesInUse(smaller));
  EXPECT_FALSE(pool.exchangePagesInUse(wider));
  EXPECT_FALSE(pool.exchangePagesInUse(pool));
  EXPECT_EQ(pool.getUsedPageCount(), 1u);
  EXPECT_EQ(smaller.getUsedPageCount(), 0u);
}

}  // namespace
