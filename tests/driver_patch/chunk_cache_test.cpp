// The driver layer's allocation callbacks keep freed arena chunks of the
// standard size while the compiler state lives: a kept chunk comes back
// zeroed, an injected allocation failure still fails it, at most 4 MB is kept,
// and the state's release gives everything back. A link through the entry
// table with failures injected is in driver_entry/chunk_cache_link_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/chunk_cache.h"
#include "driver/compiler_params.h"
#include "driver/scl_state.h"
#include "platform/pvx_test_hooks.h"
#include "tools/driver_defaults.h"

namespace {

using sclchunks::kChunkBytes;

class ChunkCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_sclInitCount, 0);
    const sclProfile profile = MakeProfile(vornix_defaults::TargetSettings());
    ASSERT_NE(sclInit(&profile), nullptr);
  }
  void TearDown() override {
    pvx::FailNthAllocation(0);
    while (g_sclInitCount > 0) sclDestroy(nullptr);
  }
};

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST_F(ChunkCache, AFreedChunkComesBackZeroed) {
  const size_t held = sclchunks::HeldBytes();
  void* a = __scAllocSysMem(nullptr, kChunkBytes);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(AllZero(a, kChunkBytes));
  std::memset(a, 0xA5, kChunkBytes);
  EXPECT_EQ(__scFreeSysMem(nullptr, a), 0);
  EXPECT_EQ(sclchunks::HeldBytes(), held + kChunkBytes);
  void* b = __scAllocSysMem(nullptr, kChunkBytes);
  EXPECT_EQ(b, a);
  EXPECT_TRUE(AllZero(b, kChunkBytes));
  EXPECT_EQ(sclchunks::HeldBytes(), held);
  __scFreeSysMem(nullptr, b);
}

TEST_F(ChunkCache, OtherSizesGoBackToTheHeap) {
  const size_t held = sclchunks::HeldBytes();
  for (uint32_t size : {16u, kChunkBytes - 8, kChunkBytes + 8, 3 * kChunkBytes}) {
    void* p = __scAllocSysMem(nullptr, size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_TRUE(AllZero(p, size)) << size;
    __scFreeSysMem(nullptr, p);
    EXPECT_EQ(sclchunks::HeldBytes(), held) << size;
  }
}

TEST_F(ChunkCache, AnInjectedFailureFailsAKeptChunkAsItFailsAFreshOne) {
  void* a = __scAllocSysMem(nullptr, kChunkBytes);
  ASSERT_NE(a, nullptr);
  __scFreeSysMem(nullptr, a);
  ASSERT_GE(sclchunks::HeldBytes(), size_t{kChunkBytes});
  const size_t held = sclchunks::HeldBytes();
  // A request served from the cache is still one allocation call.
  const unsigned long before = pvx::AllocationCalls();
  pvx::FailNthAllocation(1);
  EXPECT_EQ(__scAllocSysMem(nullptr, kChunkBytes), nullptr);
  EXPECT_EQ(pvx::AllocationCalls(), before + 1);
  EXPECT_EQ(sclchunks::HeldBytes(), held);  // the kept chunk stays kept
  // The next call is served again, by the chunk that was kept.
  void* b = __scAllocSysMem(nullptr, kChunkBytes);
  EXPECT_EQ(b, a);
  EXPECT_EQ(pvx::AllocationCalls(), before + 2);
  // The second of two calls fails, whichever of them the cache serves.
  pvx::FailNthAllocation(2);
  void* c = __scAllocSysMem(nullptr, kChunkBytes);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(__scAllocSysMem(nullptr, kChunkBytes), nullptr);
  __scFreeSysMem(nullptr, b);
  __scFreeSysMem(nullptr, c);
}

TEST_F(ChunkCache, AtMostFourMegabytesAreKept) {
  std::vector<void*> chunks;
  for (int i = 0; i < 400; ++i) {
    chunks.push_back(__scAllocSysMem(nullptr, kChunkBytes));
    ASSERT_NE(chunks.back(), nullptr);
  }
  for (void* p : chunks) __scFreeSysMem(nullptr, p);
  // 4 MB hold 342 chunks of 12,264 bytes.
  EXPECT_EQ(sclchunks::HeldBytes(), size_t{342} * 12264);
  EXPECT_LE(sclchunks::HeldBytes(), size_t{4} << 20);
}

TEST_F(ChunkCache, TheStateTakesEveryKeptChunkWithIt) {
  void* p = __scAllocSysMem(nullptr, kChunkBytes);
  __scFreeSysMem(nullptr, p);
  const size_t held = sclchunks::HeldBytes();
  EXPECT_GT(held, 0u);
  // A chunk still in use when the state goes is given back to the heap later.
  void* inUse = __scAllocSysMem(nullptr, kChunkBytes);
  ASSERT_NE(inUse, nullptr);
  // The last release sets the state aside with its chunks.
  while (g_sclInitCount > 0) sclDestroy(nullptr);
  ASSERT_NE(sclParkedState(), nullptr);
  EXPECT_EQ(sclchunks::HeldBytes(), held - kChunkBytes);
  // The release request destroys it.
  sclReleaseKept();
  EXPECT_EQ(sclParkedState(), nullptr);
  EXPECT_EQ(sclchunks::HeldBytes(), 0u);
  __scFreeSysMem(nullptr, inUse);
  EXPECT_EQ(sclchunks::HeldBytes(), 0u);
  // Without a state nothing is kept.
  void* q = __scAllocSysMem(nullptr, kChunkBytes);
  __scFreeSysMem(nullptr, q);
  EXPECT_EQ(sclchunks::HeldBytes(), 0u);
}

TEST_F(ChunkCache, AStateForAnotherProfileStartsWithoutTheKeptChunks) {
  void* p = __scAllocSysMem(nullptr, kChunkBytes);
  __scFreeSysMem(nullptr, p);
  while (g_sclInitCount > 0) sclDestroy(nullptr);
  EXPECT_GT(sclchunks::HeldBytes(), 0u);
  const sclProfile other = MakeProfile(vornix_defaults::TargetSettings(1));
  ASSERT_NE(sclInit(&other), nullptr);
  EXPECT_EQ(sclchunks::HeldBytes(), 0u);
}

}  // namespace
