// Arena-backed containers of the back end: a growable array of 8-byte slots, a
// chained hash set and a chained hash map, a set of small integers, and their
// typed views. None of them frees element storage piecemeal; growth copies into
// fresh arena storage and leaves the old storage to the arena.
//
// InternalVector, Vector and SparseBitSet are trivially destructible so that they
// can live on the stack of code that may jump back to a compile entry; the hash
// containers have destructors and are placed in arenas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "backend/ir/arena.h"

// The larger of two values (a when they are equal).
template <class T>
constexpr T Max(T a, T b) {
  return a >= b ? a : b;
}

// Growable array of 8-byte slots in an arena. Reading or writing slot i at or
// beyond the count raises the count to i + 1 with the new slots zero; growth
// doubles the capacity. Sizes that could never be held take the arena's
// out-of-memory exit.
class InternalVector : public ArenaPlaced {
 public:
  using SortCompare = int (*)(const void* a, const void* b);

  explicit InternalVector(Arena* arena, uint32_t capacity = 2);
  // Uses data (capacity slots, zero) as the first array.
  InternalVector(Arena* arena, uint32_t capacity, void** data)
      : capacity_(capacity), count_(0), data_(data), arena_(arena) {}

  // A placed vector and its first array in one arena block, so that deleting the
  // vector while it is the latest allocation also gives back the array.
  static InternalVector* Create(Arena* arena, uint32_t capacity = 2) {
    return CreateAs<InternalVector>(arena, capacity);
  }

  // Address of slot i, growing the count (and the capacity) to reach it.
  void** At(size_t i) {
    if (i < capacity_) {
      if (i >= count_) {
        std::memset(data_ + count_, 0, (i + 1 - count_) * sizeof(void*));
        count_ = static_cast<uint32_t>(i + 1);
      }
      return data_ + i;
    }
    return Grow(i);
  }
  // Writes slot count and raises the count.
  void Append(void* p) { *At(count_) = p; }

  // Capacity doubles until it exceeds i; the count old slots are copied into a
  // fresh array. Returns the address of slot i with count >= i + 1.
  void** Grow(size_t i);
  // Opens slot i (null), moving slots i.. up by one.
  void Insert(size_t i);
  // Removes slot i (below the count), moving later slots down by one.
  void Remove(size_t i);
  // Removes the first slot equal to p; false when none matches.
  bool RemoveOneByValue(void* p);
  // Removes every slot equal to p in one pass, keeping the order of the others
  // and clearing the freed slots; the capacity stays.
  void RemoveAllByValue(void* p);
  // Gives the vector's data array and then its record back to the arena, each
  // reclaimed only while it is still the arena's latest allocation.
  static void Release(InternalVector* v) {
    if (v == nullptr) return;
    v->arena_->Free(v->data_);
    Arena::FreeObject(v);
  }
  // Shell sort of the count slots; cmp receives the addresses of two slots and
  // answers like a qsort comparator.
  void Sort(SortCompare cmp);
  // Bubble sort of the count slots with the same comparator.
  void SimpleSort(SortCompare cmp);

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  void** Data() const { return data_; }
  Arena* GetArena() const { return arena_; }

 protected:
  template <class V>
  static V* CreateAs(Arena* arena, uint32_t capacity) {
    if (capacity == 0) capacity = 2;
    char* block = static_cast<char*>(arena->PlaceObject(sizeof(V) + size_t{capacity} * sizeof(void*)));
    return ::new (block) V(arena, capacity, reinterpret_cast<void**>(block + sizeof(V)));
  }

  uint32_t capacity_;
  uint32_t count_;
  void** data_;
  Arena* arena_;
};
static_assert(std::is_trivially_destructible_v<InternalVector>);

namespace container_detail {

// Elements of the typed views are pointers or pointer-sized values stored in
// one 8-byte slot (smaller values in its low bytes, the rest zero).
template <class T>
constexpr bool kSlotType = sizeof(T) <= sizeof(void*) && std::is_trivially_copyable_v<T>;

template <class T>
inline void* ToSlot(T v) {
  void* slot = nullptr;
  std::memcpy(&slot, &v, sizeof(T));
  return slot;
}
template <class T>
inline T FromSlot(void* slot) {
  T v;
  std::memcpy(&v, &slot, sizeof(T));
  return v;
}

}  // namespace container_detail

// Typed view of an InternalVector; adds no state.
template <class T>
class Vector : public InternalVector {
  static_assert(container_detail::kSlotType<T>, "Vector holds pointer-sized values");

 public:
  explicit Vector(Arena* arena, uint32_t capacity = 2) : InternalVector(arena, capacity) {}
  Vector(Arena* arena, uint32_t capacity, void** data) : InternalVector(arena, capacity, data) {}
  static Vector* Create(Arena* arena, uint32_t capacity = 2) { return CreateAs<Vector>(arena, capacity); }

  // Slot i, growing the count to reach it.
  T& operator[](size_t i) { return *reinterpret_cast<T*>(At(i)); }
  void Append(T v) { *At(count_) = container_detail::ToSlot(v); }
  bool RemoveOneByValue(T v) { return InternalVector::RemoveOneByValue(container_detail::ToSlot(v)); }
  void RemoveAllByValue(T v) { InternalVector::RemoveAllByValue(container_detail::ToSlot(v)); }
};

// Chained hash set. Elements are pointer-sized; compare(element, key) answers 0
// for equal, hash(key) selects the bucket through a mask of the power-of-two
// bucket count.
class InternalHashTable : public ArenaPlaced {
 public:
  using Compare = int (*)(void* a, void* b);
  using Hash = int (*)(void* key);

  // Bucket count: the smallest power of two >= size, at least 2. A size above
  // 2^31 can never be held and takes the out-of-memory exit.
  InternalHashTable(Arena* arena, Compare compare, Hash hash, int64_t size);
  // Gives back bucket vectors and the bucket array where the arena still can.
  ~InternalHashTable();
  InternalHashTable(const InternalHashTable&) = delete;
  InternalHashTable& operator=(const InternalHashTable&) = delete;

  // The most recently appended element of the key's chain that compares equal.
  void* Lookup(void* key) const { return LookupHashed(key, hash_(key)); }
  // Lookup for a key whose hash (under this table's hash function) the caller
  // already holds, as when one key is looked up in many tables of one kind.
  void* LookupHashed(void* key, int hash) const;
  Hash HashFunction() const { return hash_; }
  // Appends e to its chain (duplicates allowed); grows when the chain is longer
  // than the bucket count or the table holds more than four per bucket.
  void Insert(void* e) { InsertHashed(e, hash_(e)); }
  // Insert of an element whose hash the caller already has.
  void InsertHashed(void* e, int hash);
  // Removes the element Lookup would find, if any.
  void Remove(void* key);
  // Doubles the bucket count; each chain's order is reversed by the move.
  void Grow();

  uint32_t BucketCount() const { return bucketCount_; }
  uint32_t ElementCount() const { return elementCount_; }
  InternalVector* Bucket(uint32_t b) const { return buckets_[b]; }

 protected:
  uint32_t BucketOf(void* key) const {
    return static_cast<uint32_t>(hash_(key)) & (bucketCount_ - 1);
  }

  uint32_t bucketCount_;
  uint32_t elementCount_;
  InternalVector** buckets_;
  Compare compare_;
  Hash hash_;
  Arena* arena_;
};

// Visits a table bucket by bucket, each chain from its last element to its first.
class InternalHashTableIterator {
 public:
  InternalHashTableIterator() = default;
  explicit InternalHashTableIterator(const InternalHashTable* table) { Reset(table); }
  void Reset(const InternalHashTable* table);
  void Advance();
  // The current element; null at the end.
  void* Current() const { return current_; }

 private:
  const InternalHashTable* table_ = nullptr;
  int32_t bucket_ = -1;
  InternalVector* vector_ = nullptr;
  int32_t position_ = -1;
  void* current_ = nullptr;
};

// Typed view of an InternalHashTable; adds no state.
template <class T>
class HashTable : public InternalHashTable {
  static_assert(container_detail::kSlotType<T>, "HashTable holds pointer-sized values");

 public:
  HashTable(Arena* arena, Compare compare, Hash hash, int64_t size)
      : InternalHashTable(arena, compare, hash, size) {}
  T Lookup(T key) const {
    return container_detail::FromSlot<T>(InternalHashTable::Lookup(container_detail::ToSlot(key)));
  }
  void Insert(T e) { InternalHashTable::Insert(container_detail::ToSlot(e)); }
  void Remove(T key) { InternalHashTable::Remove(container_detail::ToSlot(key)); }
};

// Chained hash map of {key, value} pairs, each pair placed with its arena word.
// Compare and hash apply to keys. The newest pair of a key wins until a growth
// reverses the chains.
class InternalAssociatedList : public ArenaPlaced {
 public:
  using Compare = InternalHashTable::Compare;
  using Hash = InternalHashTable::Hash;

  struct Pair {
    void* key;
    void* value;
  };

  InternalAssociatedList(Arena* arena, Compare compare, Hash hash, int64_t size);
  ~InternalAssociatedList();
  InternalAssociatedList(const InternalAssociatedList&) = delete;
  InternalAssociatedList& operator=(const InternalAssociatedList&) = delete;

  // Adds {key, value} at the front of the key's chain unless a pair with an equal
  // key and the same value is already there.
  void Insert(void* key, void* value);
  // The value of the first pair of the key's chain with an equal key, or null.
  void* Lookup(void* key) const;
  void Grow();
  // Empties every bucket, giving back pairs and vectors where the arena can.
  void Clear();

  uint32_t BucketCount() const { return bucketCount_; }
  uint32_t ElementCount() const { return elementCount_; }
  InternalVector* Bucket(uint32_t b) const { return buckets_[b]; }

 protected:
  uint32_t BucketOf(void* key) const {
    return static_cast<uint32_t>(hash_(key)) & (bucketCount_ - 1);
  }
  void ReleaseBuckets();

  uint32_t bucketCount_;
  uint32_t elementCount_;
  InternalVector** buckets_;
  Compare compare_;
  Hash hash_;
  Arena* arena_;
};

// Typed view of an InternalAssociatedList from keys to values of type V; adds no
// state. Created with 32 buckets unless a size is passed (the bucket count is
// then the smallest power of two at least that size, at least 2).
template <class V>
class AssociatedList : public InternalAssociatedList {
  static_assert(container_detail::kSlotType<V>, "AssociatedList holds pointer-sized values");

 public:
  static constexpr int kDefaultBuckets = 32;
  AssociatedList(Arena* arena, Compare compare, Hash hash, int64_t size = kDefaultBuckets)
      : InternalAssociatedList(arena, compare, hash, size) {}
  void Insert(void* key, V value) { InternalAssociatedList::Insert(key, container_detail::ToSlot(value)); }
  V Lookup(void* key) const { return container_detail::FromSlot<V>(InternalAssociatedList::Lookup(key)); }
};

// Fixed-size bit vector placed in an arena after its arena word:
// {word count, bit count, words}; bit i is bit i % 32 of word i / 32.
struct bitset {
  uint64_t wordCount;
  uint64_t bitCount;

  // A zero-filled set of bits bits.
  static bitset* Create(Arena* arena, uint64_t bits);
  uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
  const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  bool Test(uint64_t i) const { return (Words()[i / 32] >> (i % 32)) & 1u; }
  void Set(uint64_t i) { Words()[i / 32] |= 1u << (i % 32); }
  void Reset(uint64_t i) { Words()[i / 32] &= ~(1u << (i % 32)); }
  void ClearAll();
};
static_assert(sizeof(bitset) == 16);

// Set of integers 0..universe-1: below 2^19 a sparse set (sparse index and dense
// member arrays, not cleared: the back-pointer check makes membership exact
// whatever they held), from 2^19 on a bit vector. Elements must lie below the
// universe.
class SparseBitSet {
 public:
  static constexpr uint64_t kSparseLimit = uint64_t{1} << 19;

  SparseBitSet(uint64_t universe, Arena* arena);

  bool Test(uint32_t k) const {
    if (bits_ != nullptr) return bits_->Test(k);
    return sparse_[k] < count_ && dense_[sparse_[k]] == k;
  }
  void Insert(uint32_t k) { InsertNew(k); }
  // Insert that answers whether k was absent, looking it up once.
  bool InsertNew(uint32_t k) {
    if (bits_ != nullptr) {
      uint32_t& word = bits_->Words()[k / 32];
      const uint32_t bit = 1u << (k % 32);
      if ((word & bit) != 0) return false;
      word |= bit;
      return true;
    }
    if (Test(k)) return false;
    sparse_[k] = count_;
    dense_[count_] = k;
    ++count_;
    return true;
  }
  // Sparse form: the last member takes the removed one's dense place.
  void Remove(uint32_t k) {
    if (bits_ != nullptr) {
      bits_->Reset(k);
    } else if (Test(k)) {
      uint32_t at = sparse_[k];
      uint32_t last = dense_[count_ - 1];
      dense_[at] = last;
      sparse_[last] = at;
      --count_;
    }
  }
  void Clear() {
    if (bits_ != nullptr)
      bits_->ClearAll();
    else
      count_ = 0;
  }

  bool IsSparse() const { return bits_ == nullptr; }
  uint64_t Universe() const { return universe_; }
  // Members in the sparse form, in dense order (count and array).
  uint32_t SparseCount() const { return count_; }
  const uint32_t* SparseMembers() const { return dense_; }
  bitset* Bits() const { return bits_; }

 private:
  uint32_t* sparse_ = nullptr;
  uint32_t* dense_ = nullptr;
  uint32_t count_ = 0;
  bitset* bits_ = nullptr;
  uint64_t universe_;
};
static_assert(std::is_trivially_destructible_v<SparseBitSet>);
