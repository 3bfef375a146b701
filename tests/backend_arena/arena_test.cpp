#include "backend/ir/arena.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "tests/support/arena_test_owner.h"

namespace {

using vxtest::ArenaTestOwner;

bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Chunk sizes asked of the owner for a sequence of requests in a fresh arena,
// and the bytes held afterwards.
struct ChunkCase {
  const char* name;
  std::vector<size_t> requests;
  std::vector<uint32_t> chunks;
  size_t size;
};

class ArenaChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ArenaChunks, TakesTheExpectedChunks) {
  const ChunkCase& c = GetParam();
  ArenaTestOwner owner;
  std::vector<uint32_t> requested;
  {
    Arena arena(&owner);
    unsigned long seen = 0;
    for (size_t r : c.requests) {
      arena.Malloc(r);
      if (owner.allocations != seen) {
        seen = owner.allocations;
        requested.push_back(owner.lastRequest);
      }
    }
    EXPECT_EQ(requested, c.chunks);
    EXPECT_EQ(arena.Size(), c.size);
  }
  EXPECT_EQ(owner.LiveBlocks(), 0u);
  EXPECT_EQ(owner.badFrees, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaChunks,
    ::testing::Values(
        // 16-byte header + 12,248 usable bytes; two 8-byte blocks hold 16 + 16.
        ChunkCase{"TwoSmall", {8, 8}, {12264}, 32},
        // 12,249 rounds to 12,256, plus the header.
        ChunkCase{"LargerThanMinimum", {12249}, {12272}, 12272},
        // 8 + 12,240 ends exactly at the chunk's end: still one chunk, full.
        ChunkCase{"EndsAtChunkEnd", {8, 12240}, {12264}, 12264},
        // One more byte than fits: a second chunk; the first chunk's tail is lost.
        ChunkCase{"OneByteTooMany", {8, 12241}, {12264, 12264}, 12264 + 16 + 12248},
        // Odd sizes round to multiples of 8.
        ChunkCase{"Rounding", {1, 7, 9}, {12264}, 16 + 8 + 8 + 16},
        ChunkCase{"ZeroTakesNothing", {0}, {}, 0}),
    [](const ::testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

TEST(Arena, SmallAllocationsAreEightApartAndZero) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  char* a = static_cast<char*>(arena.Malloc(8));
  char* b = static_cast<char*>(arena.Malloc(8));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_TRUE(AllZero(a, 16));
  // Malloc(0) answers the bump pointer without advancing it.
  char* c = static_cast<char*>(arena.Malloc(0));
  EXPECT_EQ(c, b + 8);
  EXPECT_EQ(arena.Malloc(8), c);
}

// Free gives back only the latest allocation, only with recycling on.
struct FreeCase {
  const char* name;
  bool recycle;
  bool freeOlder;  // free the first of two blocks instead of the second
  int frees;       // how many times the block is freed
  bool rewinds;
};

class ArenaFree : public ::testing::TestWithParam<FreeCase> {};

TEST_P(ArenaFree, RewindsOnlyTheLatest) {
  const FreeCase& c = GetParam();
  ArenaTestOwner owner;
  Arena arena(&owner);
  arena.SetRecycle(c.recycle);
  unsigned char* a = static_cast<unsigned char*>(arena.Malloc(24));
  unsigned char* b = static_cast<unsigned char*>(arena.Malloc(24));
  for (int i = 0; i < 24; ++i) a[i] = b[i] = 0xAB;
  size_t before = arena.Size();
  unsigned char* victim = c.freeOlder ? a : b;
  for (int i = 0; i < c.frees; ++i) arena.Free(victim);
  if (c.rewinds) {
    EXPECT_EQ(arena.Size(), before - 24);
    EXPECT_TRUE(AllZero(b, 24));
    // The same size again comes back at the same address, all zero.
    EXPECT_EQ(arena.Malloc(24), b);
    EXPECT_TRUE(AllZero(b, 24));
  } else {
    EXPECT_EQ(arena.Size(), before);
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[23], 0xAB);
    EXPECT_NE(arena.Malloc(24), b);
  }
  EXPECT_EQ(a[0], 0xAB);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaFree,
    ::testing::Values(FreeCase{"LatestRecycleOn", true, false, 1, true},
                      FreeCase{"LatestTwice", true, false, 2, true},
                      FreeCase{"Older", true, true, 1, false},
                      FreeCase{"RecycleOff", false, false, 1, false}),
    [](const ::testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.name); });

TEST(Arena, FreeOfNullChangesNothing) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  arena.SetRecycle(true);
  arena.Free(nullptr);  // fresh arena: latest is null as well
  EXPECT_EQ(arena.Size(), 0u);
}

TEST(Arena, WipeGivesEveryChunkBack) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  for (int i = 0; i < 5; ++i) arena.Malloc(10000);
  EXPECT_EQ(owner.allocations, 5u);
  arena.ReleaseInternal();
  EXPECT_EQ(arena.Size(), 0u);
  EXPECT_EQ(owner.frees, 5u);
  EXPECT_EQ(owner.LiveBlocks(), 0u);
  EXPECT_EQ(owner.badFrees, 0u);
  // The next allocation takes a fresh chunk.
  arena.Malloc(8);
  EXPECT_EQ(owner.allocations, 6u);
  EXPECT_EQ(arena.Size(), 24u);
}

// Every way to run out of memory stores 2, clears the retry request and jumps to
// the owner's jump point without handing anything to the caller.
enum class Oom { NullChunk, CallocWraps32, CallocWrapsSizeT, Request4GMinus4, HugeMalloc, HugePlace };

struct OomCase {
  const char* name;
  Oom how;
  unsigned long allocationsExpected;  // calls the owner saw
};

class ArenaOutOfMemory : public ::testing::TestWithParam<OomCase> {};

TEST_P(ArenaOutOfMemory, StoresTwoAndJumps) {
  const OomCase& c = GetParam();
  ArenaTestOwner owner;
  owner.retryRequested = true;
  Arena arena(&owner);
  if (c.how == Oom::NullChunk) owner.failAt = 1;
  volatile bool returned = false;
  if (setjmp(owner.jump) == 0) {
    switch (c.how) {
      case Oom::NullChunk: arena.Malloc(8); break;
      // 65,536 * 65,537 wraps to 65,536 in 32 bits: it must not give a small chunk.
      case Oom::CallocWraps32: arena.Calloc(0x10000, 0x10001); break;
      case Oom::CallocWrapsSizeT: arena.Calloc(SIZE_MAX / 2 + 1, 2); break;
      // Rounds to 2^32: no 32-bit chunk can hold it.
      case Oom::Request4GMinus4: arena.Malloc(0xFFFFFFFCu); break;
      case Oom::HugeMalloc: arena.Malloc(SIZE_MAX - 3); break;
      case Oom::HugePlace: arena.PlaceObject(SIZE_MAX - 8); break;
    }
    returned = true;
  }
  EXPECT_FALSE(returned);
  EXPECT_EQ(owner.result, 2);
  EXPECT_FALSE(owner.retryRequested);
  EXPECT_EQ(owner.allocations, c.allocationsExpected);
  EXPECT_EQ(arena.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaOutOfMemory,
    ::testing::Values(OomCase{"NullChunk", Oom::NullChunk, 1},
                      OomCase{"CallocWraps32", Oom::CallocWraps32, 0},
                      OomCase{"CallocWrapsSizeT", Oom::CallocWrapsSizeT, 0},
                      OomCase{"Request4GMinus4", Oom::Request4GMinus4, 0},
                      OomCase{"HugeMalloc", Oom::HugeMalloc, 0},
                      OomCase{"HugePlace", Oom::HugePlace, 0}),
    [](const ::testing::TestParamInfo<OomCase>& i) { return std::string(i.param.name); });

TEST(Arena, CallocClearsAfterARecycledFree) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  arena.SetRecycle(true);
  unsigned char* p = static_cast<unsigned char*>(arena.Calloc(3, 5));
  for (int i = 0; i < 15; ++i) p[i] = 0x5A;
  arena.Free(p);
  unsigned char* q = static_cast<unsigned char*>(arena.Calloc(5, 3));
  EXPECT_EQ(q, p);
  EXPECT_TRUE(AllZero(q, 16));
}

struct Placed : ArenaPlaced {
  int a = 7;
  int b = 9;
};

TEST(Arena, PlacedObjectsCarryTheirArena) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  arena.SetRecycle(true);
  size_t before = arena.Size();
  Placed* p = new (&arena) Placed;
  EXPECT_EQ(Arena::ArenaOf(p), &arena);
  EXPECT_EQ(p->a, 7);
  EXPECT_EQ(arena.Size(), before + 16 + 8 + 8);  // first chunk header + word + object
  delete p;                                       // latest: given back
  EXPECT_EQ(arena.Size(), 16u);
  Placed* q = new (&arena) Placed;
  Placed* r = new (&arena) Placed;
  delete q;  // not the latest: stays in place
  EXPECT_EQ(arena.Size(), 16u + 2 * 16);
  EXPECT_EQ(r->b, 9);
}

}  // namespace
