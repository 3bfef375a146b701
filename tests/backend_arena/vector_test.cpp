/*
 * Exercises a vector of pointer-sized slots that takes its memory from an arena: growth on access
 * beyond the count, insertion and removal, the failure exit for huge indices, and two sorts.
 * InternalVector is driven with small integers cast to pointers, so its contents compare as
 * numbers, and Vector<T> with typed elements. Each test has its own owner and arena; the owner
 * counts allocations and holds the jump buffer through which a failure returns to the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/ir/arena_containers.h"
#include "tests/support/arena_test_owner.h"

namespace {

using vxtest::ArenaTestOwner;

struct VectorTest : ::testing::Test {
  // Must stay declared before the arena, which is built from its address and has to be destroyed
  // first.
  ArenaTestOwner owner;
  Arena arena{&owner};
};

// The results are only markers and must not be dereferenced. P(0) is null, so a 0 in a row stands
// for an empty slot.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<uintptr_t> Contents(const InternalVector& v) {
  std::vector<uintptr_t> out;
  for (uint32_t i = 0; i < v.Count(); ++i) out.push_back(reinterpret_cast<uintptr_t>(v.Data()[i]));
  return out;
}

// Reading or writing a slot beyond the count.
struct SlotCase {
  // Becomes part of the test name, so it must be unique in its table and hold only letters, digits
  // and underscores.
  const char* name;
  uint32_t capacity;
  std::vector<uintptr_t> initial;
  // Must not be below the size of initial, since the test expects the slot to be null. The count
  // then becomes index + 1.
  size_t index;
  uint32_t count;
  // Capacity grows by doubling: reaching index 9 from capacity 2 goes through 4 and 8 to 16.
  uint32_t capacityAfter;
};

class VectorSlot : public ::testing::TestWithParam<SlotCase> {};

TEST_P(VectorSlot, GrowsCountAndCapacity) {
  const SlotCase& c = GetParam();
  ArenaTestOwner owner;
  Arena arena(&owner);
  InternalVector v(&arena, c.capacity);
  for (uintptr_t x : c.initial) v.Append(P(x));
  void** slot = v.At(c.index);
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(v.Count(), c.count);
  EXPECT_EQ(v.Capacity(), c.capacityAfter);
  std::vector<uintptr_t> expected = c.initial;
  expected.resize(c.count, 0);
  EXPECT_EQ(Contents(v), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VectorSlot,
    ::testing::Values(SlotCase{"Slot5OfEmptyCapacity8", 8, {}, 5, 6, 8},
                      SlotCase{"Capacity2ToIndex9", 2, {}, 9, 10, 16},
                      SlotCase{"FullVectorNextSlot", 2, {11, 12}, 2, 3, 4},
                      SlotCase{"LastSlotWithinCapacity", 4, {11}, 3, 4, 4},
                      SlotCase{"FirstSlotBeyondCapacity", 4, {11, 12, 13, 14}, 4, 5, 8},
                      SlotCase{"ZeroCapacityMeansTwo", 0, {11}, 1, 2, 2}),
    [](const ::testing::TestParamInfo<SlotCase>& i) { return std::string(i.param.name); });

TEST_F(VectorTest, ReadingAnExistingSlotKeepsTheCount) {
  Vector<int> v(&arena);
  v[0] = 5;
  v[1] = -7;
  v[3] = 9;
  EXPECT_EQ(v.Count(), 4u);
  EXPECT_EQ(v[1], -7);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v.Count(), 4u);
  // Slot 2 was never assigned and holds 0, so removing -7 from {5, -7, 0, 9} leaves {5, 0, 9}.
  EXPECT_TRUE(v.RemoveOneByValue(-7));
  EXPECT_EQ(v.Count(), 3u);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 9);
}

// Insert, Remove and RemoveOneByValue on given contents.
enum class Op { Insert, Remove, RemoveValue };
struct EditCase {
  const char* name;
  uint32_t capacity;
  std::vector<uintptr_t> initial;
  Op op;
  // An index for Insert and Remove, but the value to look for with RemoveValue.
  uintptr_t arg;
  std::vector<uintptr_t> expected;
  bool answer;  // RemoveOneByValue's result
};

class VectorEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(VectorEdit, GivesTheExpectedSlots) {
  const EditCase& c = GetParam();
  ArenaTestOwner owner;
  Arena arena(&owner);
  InternalVector v(&arena, c.capacity);
  for (uintptr_t x : c.initial) v.Append(P(x));
  bool answer = false;
  switch (c.op) {
    case Op::Insert: v.Insert(c.arg); break;
    case Op::Remove: v.Remove(c.arg); break;
    case Op::RemoveValue: answer = v.RemoveOneByValue(P(c.arg)); break;
  }
  EXPECT_EQ(Contents(v), c.expected);
  if (c.op == Op::RemoveValue) {
    EXPECT_EQ(answer, c.answer);
  }
  // The slot a removal vacates is null.
  if (v.Count() < v.Capacity()) {
    // Data() is indexed without growing, so this read is valid only while the count is below the
    // capacity.
    EXPECT_EQ(v.Data()[v.Count()], nullptr);
  }
}

// Insert beyond the count fills the gap with nulls, so index 3 in {7} gives four slots, while
// Remove at or beyond the count changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, VectorEdit,
    ::testing::Values(
        EditCase{"Insert3IntoCount1", 8, {7}, Op::Insert, 3, {7, 0, 0, 0}, false},
        EditCase{"InsertAtFront", 8, {1, 2, 3}, Op::Insert, 0, {0, 1, 2, 3}, false},
        EditCase{"InsertInMiddleGrows", 2, {1, 2}, Op::Insert, 1, {1, 0, 2}, false},
        EditCase{"InsertAtCount", 4, {1, 2}, Op::Insert, 2, {1, 2, 0}, false},
        EditCase{"RemoveMiddle", 4, {1, 2, 3}, Op::Remove, 1, {1, 3}, false},
        EditCase{"RemoveLast", 4, {1, 2, 3}, Op::Remove, 2, {1, 2}, false},
        EditCase{"RemoveAtCount", 4, {1, 2, 3}, Op::Remove, 3, {1, 2, 3}, false},
        EditCase{"RemoveFarBeyond", 4, {1, 2, 3}, Op::Remove, 100, {1, 2, 3}, false},
        EditCase{"RemoveFirstOfEqualValues", 4, {1, 2, 3, 2}, Op::RemoveValue, 2, {1, 3, 2}, true},
        EditCase{"RemoveAbsentValue", 4, {1, 2, 3}, Op::RemoveValue, 9, {1, 2, 3}, false}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// Indices whose capacity cannot be represented take the out-of-memory exit
// instead of looping or wrapping the array size.
struct HugeCase {
  const char* name;
  bool insert;
  size_t index;
};

class VectorHuge : public ::testing::TestWithParam<HugeCase> {};

TEST_P(VectorHuge, TakesTheOutOfMemoryExit) {
  const HugeCase& c = GetParam();
  ArenaTestOwner owner;
  Arena arena(&owner);
  InternalVector v(&arena, 2);
  v.Append(P(1));
  unsigned long allocationsBefore = owner.allocations;
  // Volatile because a plain local changed after setjmp has an indeterminate value once longjmp
  // returns here.
  volatile bool returned = false;
  if (setjmp(owner.jump) == 0) {
    if (c.insert)
      v.Insert(c.index);
    else
      v.At(c.index);
    returned = true;
  }
  EXPECT_FALSE(returned);
  EXPECT_EQ(owner.result, 2);
  EXPECT_EQ(owner.allocations, allocationsBefore);  // no wrapped, undersized chunk
}

// Index 2^31 needs more than 2^31 slots, and the next doubling, 2^32, does not fit a 32-bit
// capacity. Index 2^31 - 1 needs exactly 2^31 slots, which fits, but at 8 bytes each they take
// 2^34 bytes. Index 2^40 cut to 32 bits would become 0, an existing slot.
INSTANTIATE_TEST_SUITE_P(
    Table, VectorHuge,
    ::testing::Values(HugeCase{"Index2To31", false, size_t{1} << 31},
                      HugeCase{"Index2To31Minus1", false, (size_t{1} << 31) - 1},
                      HugeCase{"IndexU32Max", false, UINT32_MAX},
                      HugeCase{"IndexBeyondU32", false, size_t{1} << 40},
                      HugeCase{"NegativeIntIndex", false, static_cast<size_t>(-1)},
                      HugeCase{"InsertU32Max", true, UINT32_MAX},
                      HugeCase{"Insert2To31", true, size_t{1} << 31}),
    [](const ::testing::TestParamInfo<HugeCase>& i) { return std::string(i.param.name); });

// Sorting elements {key, tag} by key.
struct Tagged {
  int key;
  char tag;
};

int g_compares = 0;
// The arguments point to slots, and each slot holds a Tagged*, hence the double indirection. The
// tag is ignored, so it reveals how a sort orders equal keys.
int CompareTagged(const void* a, const void* b) {
  ++g_compares;
  const Tagged* x = *static_cast<Tagged* const*>(a);
  const Tagged* y = *static_cast<Tagged* const*>(b);
  return (x->key > y->key) - (x->key < y->key);
}

// The vector holds addresses of the elements in items, so items must not be resized meanwhile.
// Sorting moves only the pointers, which lets a test sort the same items again from their first
// order.
std::string SortTags(std::vector<Tagged>& items, bool simple, Arena* arena) {
  Vector<Tagged*> v(arena);
  for (Tagged& t : items) v.Append(&t);
  if (simple)
    v.SimpleSort(CompareTagged);
  else
    v.Sort(CompareTagged);
  std::string tags;
  for (uint32_t i = 0; i < v.Count(); ++i) tags += v[i]->tag;
  return tags;
}

TEST_F(VectorTest, SortOfNoneOrOneNeverCompares) {
  for (int n = 0; n <= 1; ++n) {
    std::vector<Tagged> items(n, Tagged{1, 'a'});
    g_compares = 0;
    SortTags(items, false, &arena);
    EXPECT_EQ(g_compares, 0) << n;
    SortTags(items, true, &arena);
    EXPECT_EQ(g_compares, 0) << n;
  }
}

TEST_F(VectorTest, SortOrderOfEqualKeysFollowsTheGaps) {
  // Five elements: h grows 1, 4, 13, so the passes use gaps 4 and 1. The gap-4
  // pass swaps (2,a) and (1,e); the gap-1 insertion pass then keeps equal keys in
  // their order: e b d for key 1, c a for key 2.
  std::vector<Tagged> items = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {1, 'e'}};
  EXPECT_EQ(SortTags(items, false, &arena), "ebdca");
  // The bubble sort never swaps equal neighbours.
  EXPECT_EQ(SortTags(items, true, &arena), "bdeac");
}

TEST_F(VectorTest, SortOrdersManyKeys) {
  std::vector<Tagged> items;
  uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    x = x * 1103515245u + 12345u;
    // Keys run from -100 to 99, so 1000 elements must contain duplicates. The fixed seed and
    // wrapping unsigned arithmetic give the same keys on each run.
    items.push_back({static_cast<int>((x >> 8) % 200) - 100, 'k'});
  }
  std::vector<int> expected;
  for (const Tagged& t : items) expected.push_back(t.key);
  std::sort(expected.begin(), expected.end());
  for (bool simple : {false, true}) {
    Vector<Tagged*> v(&arena);
    for (Tagged& t : items) v.Append(&t);
    if (simple)
      v.SimpleSort(CompareTagged);
    else
      v.Sort(CompareTagged);
    std::vector<int> got;
    for (uint32_t i = 0; i < v.Count(); ++i) got.push_back(v[i]->key);
    EXPECT_EQ(got, expected) << simple;
  }
}

}  // namespace
