#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/ir/arena_containers.h"
#include "tests/support/arena_test_owner.h"

namespace {

using vxtest::ArenaTestOwner;

struct HashTest : ::testing::Test {
  ArenaTestOwner owner;
  Arena arena{&owner};
};

// Elements {key, tag}; equal when the keys are.
struct Item {
  int key;
  char tag;
};
int CompareItems(void* a, void* b) { return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key; }
int HashKey(void* a) { return static_cast<Item*>(a)->key; }
int HashZero(void*) { return 0; }

// Keys of the associated lists are small integers stored in the key pointer.
int CompareIntKeys(void* a, void* b) {
  intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  return (x > y) - (x < y);
}
int HashIntKey(void* a) { return static_cast<int>(reinterpret_cast<intptr_t>(a)); }
int HashIntKeyZero(void*) { return 0; }
void* Key(intptr_t k) { return reinterpret_cast<void*>(k); }

struct BucketCase {
  int64_t size;
  uint32_t buckets;
};

class HashBuckets : public ::testing::TestWithParam<BucketCase> {};

TEST_P(HashBuckets, PowerOfTwoAtLeastTwo) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  InternalHashTable t(&arena, CompareItems, HashKey, GetParam().size);
  EXPECT_EQ(t.BucketCount(), GetParam().buckets);
  EXPECT_EQ(t.ElementCount(), 0u);
  AssociatedList<void*> l(&arena, CompareIntKeys, HashIntKey, GetParam().size);
  EXPECT_EQ(l.BucketCount(), GetParam().buckets);
}

INSTANTIATE_TEST_SUITE_P(Table, HashBuckets,
                         ::testing::Values(BucketCase{5, 8}, BucketCase{1, 2}, BucketCase{0, 2},
                                           BucketCase{-3, 2}, BucketCase{2, 2}, BucketCase{3, 4},
                                           BucketCase{32, 32}, BucketCase{33, 64}, BucketCase{100, 128}));

TEST_F(HashTest, AssociatedListDefaultsTo32Buckets) {
  AssociatedList<void*> l(&arena, CompareIntKeys, HashIntKey);
  EXPECT_EQ(l.BucketCount(), 32u);
}

TEST_F(HashTest, ImpossibleBucketCountTakesTheOutOfMemoryExit) {
  volatile bool returned = false;
  if (setjmp(owner.jump) == 0) {
    InternalHashTable* t = new (&arena) InternalHashTable(&arena, CompareItems, HashKey, (int64_t{1} << 31) + 1);
    (void)t;
    returned = true;
  }
  EXPECT_FALSE(returned);
  EXPECT_EQ(owner.result, 2);
}

TEST_F(HashTest, LookupFindsTheLaterEqualElementUntilAGrowth) {
  InternalHashTable t(&arena, CompareItems, HashZero, 2);
  Item a1{1, 'a'}, a2{1, 'b'}, x{2, 'x'};
  t.Insert(&a1);
  t.Insert(&a2);
  EXPECT_EQ(t.Lookup(&a1), &a2);
  EXPECT_EQ(t.BucketCount(), 2u);
  // A third element in the one chain makes it longer than the bucket count: the
  // growth moves the chain last to first, so the earlier element is found.
  t.Insert(&x);
  EXPECT_EQ(t.BucketCount(), 4u);
  EXPECT_EQ(t.ElementCount(), 3u);
  EXPECT_EQ(t.Lookup(&a2), &a1);
  EXPECT_EQ(t.Lookup(&x), &x);
  Item absent{3, 'z'};
  EXPECT_EQ(t.Lookup(&absent), nullptr);
}

TEST_F(HashTest, TableGrowsPastFourPerBucket) {
  // Eight buckets, hash = key: keys 0..31 fill every chain to 4. The 33rd insert
  // sees 32 elements (not above 32); the 34th sees 33 and doubles the table.
  std::vector<Item> items(40);
  InternalHashTable t(&arena, CompareItems, HashKey, 8);
  for (int k = 0; k < 33; ++k) {
    items[k] = Item{k, 'k'};
    t.Insert(&items[k]);
  }
  EXPECT_EQ(t.BucketCount(), 8u);
  items[33] = Item{33, 'k'};
  t.Insert(&items[33]);
  EXPECT_EQ(t.BucketCount(), 16u);
  EXPECT_EQ(t.ElementCount(), 34u);
  for (int k = 0; k < 34; ++k) EXPECT_EQ(t.Lookup(&items[k]), &items[k]) << k;
}

TEST_F(HashTest, RemoveTakesTheElementLookupWouldFind) {
  HashTable<Item*> t(&arena, CompareItems, HashKey, 4);
  Item a1{1, 'a'}, a2{1, 'b'}, b{5, 'c'};
  t.Insert(&a1);
  t.Insert(&b);
  t.Insert(&a2);
  t.Remove(&a1);  // removes a2, the later one
  EXPECT_EQ(t.ElementCount(), 2u);
  EXPECT_EQ(t.Lookup(&a1), &a1);
  Item absent{9, 'z'};
  t.Remove(&absent);
  EXPECT_EQ(t.ElementCount(), 2u);
  t.Remove(&a1);
  EXPECT_EQ(t.Lookup(&a1), nullptr);
  EXPECT_EQ(t.Lookup(&b), &b);
}

TEST_F(HashTest, IteratorOverAnEmptyTableEndsAtOnce) {
  InternalHashTable t(&arena, CompareItems, HashKey, 4);
  InternalHashTableIterator it(&t);
  EXPECT_EQ(it.Current(), nullptr);
  it.Advance();
  EXPECT_EQ(it.Current(), nullptr);
}

TEST_F(HashTest, IteratorVisitsBucketsInOrderEachChainBackwards) {
  // Four buckets, hash = key: bucket 1 holds 1 then 5, bucket 2 holds 2.
  InternalHashTable t(&arena, CompareItems, HashKey, 4);
  Item i1{1, 'a'}, i5{5, 'b'}, i2{2, 'c'}, i7{7, 'd'};
  t.Insert(&i7);  // bucket 3
  t.Insert(&i1);
  t.Insert(&i5);
  t.Insert(&i2);
  std::string order;
  for (InternalHashTableIterator it(&t); it.Current() != nullptr; it.Advance())
    order += static_cast<Item*>(it.Current())->tag;
  EXPECT_EQ(order, "bacd");
}

TEST_F(HashTest, AssociatedListKeepsPairsAndPrefersTheNewest) {
  arena.SetRecycle(true);
  AssociatedList<intptr_t> l(&arena, CompareIntKeys, HashIntKeyZero, 2);
  l.Insert(Key(1), 10);
  size_t held = arena.Size();
  l.Insert(Key(1), 10);  // already there: adds nothing, its pair goes back
  EXPECT_EQ(l.ElementCount(), 1u);
  EXPECT_EQ(arena.Size(), held);
  l.Insert(Key(1), 11);  // same key, other value: a further pair, found first
  EXPECT_EQ(l.ElementCount(), 2u);
  EXPECT_EQ(l.Lookup(Key(1)), 11);
  EXPECT_EQ(l.Lookup(Key(2)), 0);
  // A third pair in the single chain grows the list; the chain reverses and
  // the older pair for key 1 wins.
  l.Insert(Key(2), 20);
  EXPECT_EQ(l.BucketCount(), 4u);
  EXPECT_EQ(l.ElementCount(), 3u);
  EXPECT_EQ(l.Lookup(Key(1)), 10);
  EXPECT_EQ(l.Lookup(Key(2)), 20);
}

TEST_F(HashTest, AssociatedListClearEmptiesEveryBucket) {
  AssociatedList<intptr_t> l(&arena, CompareIntKeys, HashIntKey, 8);
  for (intptr_t k = 0; k < 20; ++k) l.Insert(Key(k), k * 3 + 1);
  EXPECT_EQ(l.Lookup(Key(7)), 22);
  l.Clear();
  EXPECT_EQ(l.ElementCount(), 0u);
  for (intptr_t k = 0; k < 20; ++k) EXPECT_EQ(l.Lookup(Key(k)), 0) << k;
  l.Insert(Key(7), 5);
  EXPECT_EQ(l.Lookup(Key(7)), 5);
  EXPECT_EQ(l.ElementCount(), 1u);
}

TEST_F(HashTest, PlacedHashContainersGiveBackWhatTheyCan) {
  arena.SetRecycle(true);
  arena.Malloc(8);
  size_t before = arena.Size();
  auto* t = new (&arena) InternalHashTable(&arena, CompareItems, HashKey, 4);
  delete t;  // its bucket array is the latest allocation and goes back; the
             // table's own block, older, stays
  EXPECT_EQ(arena.Size(), before + 8 + sizeof(InternalHashTable));
  auto* l = new (&arena) AssociatedList<intptr_t>(&arena, CompareIntKeys, HashIntKey, 4);
  l->Insert(Key(3), 4);
  delete l;
  EXPECT_EQ(owner.badFrees, 0u);
}

struct SparseCase {
  uint64_t universe;
  bool sparse;
};

class SparseForm : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseForm, InsertTestRemoveClear) {
  const SparseCase& c = GetParam();
  ArenaTestOwner owner;
  Arena arena(&owner);
  SparseBitSet s(c.universe, &arena);
  EXPECT_EQ(s.IsSparse(), c.sparse);
  const uint32_t last = static_cast<uint32_t>(c.universe - 1);
  const std::vector<uint32_t> members = {0, 3, 31, 32, last};
  for (uint32_t k : members) EXPECT_FALSE(s.Test(k)) << k;
  for (uint32_t k : members) s.Insert(k);
  s.Insert(3);  // again: no change
  for (uint32_t k : members) EXPECT_TRUE(s.Test(k)) << k;
  EXPECT_FALSE(s.Test(1));
  EXPECT_FALSE(s.Test(33));
  if (c.sparse) {
    EXPECT_EQ(s.SparseCount(), 5u);
  }
  s.Remove(3);
  s.Remove(3);
  s.Remove(1);  // not a member
  EXPECT_FALSE(s.Test(3));
  for (uint32_t k : {0u, 31u, 32u, last}) EXPECT_TRUE(s.Test(k)) << k;
  if (c.sparse) {
    EXPECT_EQ(s.SparseCount(), 4u);
  }
  s.Insert(3);
  EXPECT_TRUE(s.Test(3));
  s.Clear();
  for (uint32_t k : members) EXPECT_FALSE(s.Test(k)) << k;
  s.Insert(32);
  EXPECT_TRUE(s.Test(32));
  EXPECT_FALSE(s.Test(0));
}

INSTANTIATE_TEST_SUITE_P(Table, SparseForm,
                         ::testing::Values(SparseCase{524287, true}, SparseCase{524288, false},
                                           SparseCase{40, true}, SparseCase{1000001, false}));

TEST_F(HashTest, SparseRemovalMovesTheLastMemberIntoTheGap) {
  SparseBitSet s(100, &arena);
  s.Insert(3);
  s.Insert(7);
  s.Insert(9);
  s.Remove(3);
  ASSERT_EQ(s.SparseCount(), 2u);
  EXPECT_EQ(s.SparseMembers()[0], 9u);
  EXPECT_EQ(s.SparseMembers()[1], 7u);
  EXPECT_TRUE(s.Test(9));
  EXPECT_TRUE(s.Test(7));
}

TEST_F(HashTest, BitVectorHasTheStatedShape) {
  SparseBitSet s(524289, &arena);
  ASSERT_NE(s.Bits(), nullptr);
  EXPECT_EQ(s.Bits()->wordCount, (524289u + 31) / 32);
  EXPECT_EQ(s.Bits()->bitCount, 524289u);
  EXPECT_EQ(Arena::ArenaOf(s.Bits()), &arena);
}

}  // namespace
