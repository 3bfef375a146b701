/*
 * Grows, searches and reorders arrays of 8-byte slots, and builds a hash set, a hash map and an
 * integer set on the same arena storage. Both hash containers keep an array of bucket vectors,
 * null until a bucket's first insertion, and pick a bucket by masking the hash with the
 * power-of-two bucket count minus one. An insertion that makes a chain too long doubles the
 * buckets through one shared routine, which rehashes the elements and reverses each chain.
 * Outgrown arrays are left in the arena, so a slot address or bucket vector fetched before a
 * growth no longer refers to the live container.
 */
#include "backend/ir/arena_containers.h"

#include <cstring>

// ---------------------------------------------------------------- InternalVector

InternalVector::InternalVector(Arena* arena, uint32_t capacity)
    : capacity_(capacity == 0 ? 2 : capacity), count_(0), data_(nullptr), arena_(arena) {
  // The array needs no clearing here, because At zeroes the slots between the old count and a
  // newly reached one.
  data_ = static_cast<void**>(arena->Malloc(size_t{capacity_} * sizeof(void*)));
}

void** InternalVector::Grow(size_t i) {
  // Counted in 64 bits: a u32 capacity doubling "until it exceeds i" would never
  // end for i >= 2^31. The count must stay a u32, so slot 2^32 - 1 and beyond
  // can never exist.
  if (i >= UINT32_MAX) arena_->OutOfMemory();
  // Starting from 1 lets a vector built over an empty array grow at all, since doubling 0 stays 0.
  // With capacity 2 and i = 5 the loop goes 2, 4, 8.
  uint64_t capacity = capacity_ == 0 ? 1 : capacity_;
  while (capacity <= i) capacity *= 2;
  // Slot indices below the first limit can still end here: capacity 2^31 with i = 2^31 doubles to
  // 2^32, which capacity_ cannot hold.
  if (capacity > UINT32_MAX) arena_->OutOfMemory();
  // Fresh arena storage is zero, so the slots from the old count up to i are 0.
  void** data = static_cast<void**>(arena_->Malloc(static_cast<size_t>(capacity) * sizeof(void*)));
  if (count_ != 0) std::memcpy(data, data_, size_t{count_} * sizeof(void*));
  data_ = data;
  capacity_ = static_cast<uint32_t>(capacity);
  if (count_ < i + 1) count_ = static_cast<uint32_t>(i + 1);
  return data_ + i;
}

void InternalVector::Insert(size_t i) {
  // Checked before the addition below, where i = SIZE_MAX would wrap newCount to 0.
  if (i >= UINT32_MAX) arena_->OutOfMemory();
  // With count 3, inserting at 1 gives newCount 4 and moves two slots; inserting at 5 gives 6 and
  // moves none, leaving slots 3 to 5 null.
  size_t newCount = Max<size_t>(count_, i) + 1;
  At(newCount - 1);  // grows and zeroes the slots from the old count on
  if (newCount - 1 > i) {
    std::memmove(data_ + i + 1, data_ + i, (newCount - 1 - i) * sizeof(void*));
  }
  data_[i] = nullptr;
}

void InternalVector::Remove(size_t i) {
  if (i >= count_) return;
  std::memmove(data_ + i, data_ + i + 1, (count_ - 1 - i) * sizeof(void*));
  --count_;
  data_[count_] = nullptr;
}

bool InternalVector::RemoveOneByValue(void* p) {
  for (uint32_t i = 0; i < count_; ++i) {
    // Compares the slot's bytes, as typed views may store values that are not pointers; their
    // unused bytes are zero, so equal values match.
    if (std::memcmp(&data_[i], &p, sizeof p) == 0) {
      Remove(i);
      return true;
    }
  }
  return false;
}

void InternalVector::RemoveAllByValue(void* p) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    // kept never passes i, so the write cannot overwrite a slot that is still to be examined.
    if (std::memcmp(&data_[i], &p, sizeof p) != 0) data_[kept++] = data_[i];
  }
  for (uint32_t i = kept; i < count_; ++i) data_[i] = nullptr;
  count_ = kept;
}

void InternalVector::Sort(SortCompare cmp) {
  const uint64_t count = count_;
  // Gaps follow 1, 4, 13, 40 and so on. For 10 slots h climbs to 13, so the passes use gaps 4 and
  // 1. The 64-bit arithmetic keeps 3 * h + 1 from wrapping for any u32 count.
  uint64_t h = 1;
  do {
    h = 3 * h + 1;
  } while (h < count);
  for (;;) {
    uint64_t g = h / 3;
    if (g < count) {
      for (uint64_t i = g; i < count; ++i) {
        // Slots are moved as bytes: a typed view may hold other than pointers.
        alignas(void*) unsigned char e[sizeof(void*)];
        std::memcpy(e, &data_[i], sizeof e);
        uint64_t j = i;
        // The comparator gets the address of the local copy e as its second argument, so it must
        // judge by slot contents, not by position. Equal elements may change their relative order
        // in the wide-gap passes.
        while (j >= g && cmp(&data_[j - g], e) > 0) {
          std::memcpy(&data_[j], &data_[j - g], sizeof e);
          j -= g;
        }
        std::memcpy(&data_[j], e, sizeof e);
      }
    }
    // h is 4 here once the gap-1 pass has run, and that pass is what completes the order.
    if (h < 9) break;
    h = g;
  }
}

void InternalVector::SimpleSort(SortCompare cmp) {
  for (uint32_t n = count_; n > 1; --n) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
      // Only a strictly greater neighbour is swapped, so equal elements keep their order, unlike
      // in Sort.
      if (cmp(&data_[i], &data_[i + 1]) > 0) {
        unsigned char t[sizeof(void*)];
        std::memcpy(t, &data_[i], sizeof t);
        std::memcpy(&data_[i], &data_[i + 1], sizeof t);
        std::memcpy(&data_[i + 1], t, sizeof t);
      }
    }
  }
}

// ------------------------------------------------------------ hash containers

namespace {

// Smallest power of two >= size, at least 2; sizes above 2^31 cannot be held.
uint32_t BucketCountFor(Arena* arena, int64_t size) {
  if (size > (int64_t{1} << 31)) arena->OutOfMemory();
  // A size of 33 gives 64; zero and negative sizes give 2.
  uint32_t n = 2;
  while (n < size) n *= 2;
  return n;
}

InternalVector** NewBucketArray(Arena* arena, uint32_t count) {
  // The array must start zeroed, because a null entry is what marks a bucket without a vector.
  return static_cast<InternalVector**>(arena->Calloc(count, sizeof(InternalVector*)));
}

// The bucket's vector, created (capacity 2) when missing.
InternalVector* BucketVector(Arena* arena, InternalVector** buckets, uint32_t b) {
  if (buckets[b] == nullptr) buckets[b] = InternalVector::Create(arena, 2);
  return buckets[b];
}

// The growth of both hash containers: the bucket count doubles into a fresh
// array, and each old bucket (in increasing order) hands its elements, from its
// last to its first, to the new bucket that the hash of the element's key
// selects, so every chain comes out reversed. Old vectors and the old array
// stay in the arena. 2^31 buckets is the largest count a u32 holds as a power
// of two: such a table does not grow.
template <class KeyOf>
void DoubleBuckets(Arena* arena, InternalHashTable::Hash hash, InternalVector*** buckets, uint32_t* bucketCount,
                   KeyOf keyOf) {
  if (*bucketCount >= (uint32_t{1} << 31)) return;
  uint32_t oldCount = *bucketCount;
  InternalVector** old = *buckets;
  uint32_t newCount = oldCount * 2;
  InternalVector** fresh = NewBucketArray(arena, newCount);
  *bucketCount = newCount;
  for (uint32_t b = 0; b < oldCount; ++b) {
    InternalVector* v = old[b];
    if (v == nullptr) continue;
    void** d = v->Data();
    for (uint32_t i = v->Count(); i-- > 0;) {
      // One more hash bit takes part, so an element of old bucket b lands in b or b + oldCount. No
      // two old buckets share a new one, and hash must give the same result for a key as it did at
      // insertion.
      uint32_t to = static_cast<uint32_t>(hash(keyOf(d[i]))) & (newCount - 1);
      BucketVector(arena, fresh, to)->Append(d[i]);
    }
  }
  *buckets = fresh;
}

}  // namespace

// buckets_ is sized from bucketCount_, which relies on bucketCount_ being declared first in the
// class.
InternalHashTable::InternalHashTable(Arena* arena, Compare compare, Hash hash, int64_t size)
    : bucketCount_(BucketCountFor(arena, size)),
      elementCount_(0),
      buckets_(NewBucketArray(arena, bucketCount_)),
      compare_(compare),
      hash_(hash),
      arena_(arena) {}

InternalHashTable::~InternalHashTable() {
  // Only the vectors and the array are handed back; the elements belong to whoever inserted them.
  for (uint32_t b = 0; b < bucketCount_; ++b) Arena::FreeObject(buckets_[b]);
  arena_->Free(buckets_);
}

void* InternalHashTable::LookupHashed(void* key, int hash) const {
  // The unsigned cast makes negative hashes usable: -1 with 32 buckets selects bucket 31.
  InternalVector* v = buckets_[static_cast<uint32_t>(hash) & (bucketCount_ - 1)];
  if (v == nullptr) return nullptr;
  void** d = v->Data();
  for (uint32_t i = v->Count(); i-- > 0;) {
    if (compare_(d[i], key) == 0) return d[i];
  }
  return nullptr;
}

void InternalHashTable::InsertHashed(void* e, int hash) {
  InternalVector* v = BucketVector(arena_, buckets_, static_cast<uint32_t>(hash) & (bucketCount_ - 1));
  v->Append(e);
  // elementCount_ does not yet include e. With 32 buckets, growth comes when a chain reaches 33
  // elements, or on the insertion that finds 129 already counted.
  if (v->Count() > bucketCount_ || uint64_t{elementCount_} > uint64_t{4} * bucketCount_) Grow();
  ++elementCount_;
}

void InternalHashTable::Remove(void* key) {
  InternalVector* v = buckets_[BucketOf(key)];
  if (v == nullptr) return;
  void** d = v->Data();
  for (uint32_t i = v->Count(); i-- > 0;) {
    if (compare_(d[i], key) == 0) {
      v->Remove(i);
      --elementCount_;
      return;
    }
  }
}

void InternalHashTable::Grow() {
  DoubleBuckets(arena_, hash_, &buckets_, &bucketCount_, [](void* e) { return e; });
}

void InternalHashTableIterator::Reset(const InternalHashTable* table) {
  table_ = table;
  bucket_ = -1;
  vector_ = nullptr;
  position_ = -1;
  current_ = nullptr;
  Advance();
}

void InternalHashTableIterator::Advance() {
  if (table_ == nullptr) {
    current_ = nullptr;
    return;
  }
  // A negative position_ means the current chain is used up, or none has been started, so the
  // search resumes at the bucket after bucket_.
  if (position_ < 0) {
    uint32_t n = table_->BucketCount();
    for (uint32_t b = static_cast<uint32_t>(bucket_ + 1); b < n; ++b) {
      InternalVector* v = table_->Bucket(b);
      if (v != nullptr && v->Count() != 0) {
        bucket_ = static_cast<int32_t>(b);
        vector_ = v;
        current_ = v->Data()[v->Count() - 1];
        // The last slot is already in current_, so position_ names the one before it: 1 for a
        // chain of three, -1 for a chain of one, which sends the next call on to another bucket.
        position_ = static_cast<int32_t>(v->Count()) - 2;
        return;
      }
    }
    // End: stays at the end on further advances.
    bucket_ = static_cast<int32_t>(n) - 1;
    vector_ = nullptr;
    current_ = nullptr;
    return;
  }
  current_ = vector_->Data()[position_];
  --position_;
}

InternalAssociatedList::InternalAssociatedList(Arena* arena, Compare compare, Hash hash, int64_t size)
    : bucketCount_(BucketCountFor(arena, size)),
      elementCount_(0),
      buckets_(NewBucketArray(arena, bucketCount_)),
      compare_(compare),
      hash_(hash),
      arena_(arena) {}

InternalAssociatedList::~InternalAssociatedList() {
  ReleaseBuckets();
  arena_->Free(buckets_);
}

void InternalAssociatedList::Insert(void* key, void* value) {
  // The bucket vector is fetched before the pair is placed, so the pair is still the arena's
  // latest allocation if the duplicate check below gives it back.
  InternalVector* v = BucketVector(arena_, buckets_, BucketOf(key));
  Pair* pair = static_cast<Pair*>(arena_->PlaceObject(sizeof(Pair)));
  pair->key = key;
  pair->value = value;
  void** d = v->Data();
  for (uint32_t i = 0; i < v->Count(); ++i) {
    Pair* p = static_cast<Pair*>(d[i]);
    // Keys go through compare_, but values must be identical. An equal key with a different value
    // is kept as a second pair in front of the first.
    if (compare_(p->key, key) == 0 && p->value == value) {
      Arena::FreeObject(pair);
      return;
    }
  }
  v->Insert(0);
  // Data() is read again because Insert may have moved the slots to a new array, leaving d on the
  // old one.
  v->Data()[0] = pair;
  if (v->Count() > bucketCount_) Grow();
  ++elementCount_;
}

void* InternalAssociatedList::Lookup(void* key) const {
  InternalVector* v = buckets_[BucketOf(key)];
  if (v == nullptr) return nullptr;
  void** d = v->Data();
  for (uint32_t i = 0; i < v->Count(); ++i) {
    Pair* p = static_cast<Pair*>(d[i]);
    if (compare_(p->key, key) == 0) return p->value;
  }
  return nullptr;
}

void InternalAssociatedList::Grow() {
  DoubleBuckets(arena_, hash_, &buckets_, &bucketCount_, [](void* e) { return static_cast<Pair*>(e)->key; });
}

void InternalAssociatedList::ReleaseBuckets() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    InternalVector* v = buckets_[b];
    if (v == nullptr) continue;
    void** d = v->Data();
    for (uint32_t i = v->Count(); i-- > 0;) Arena::FreeObject(d[i]);
    Arena::FreeObject(v);
    // The null entry makes a later Insert create a new vector, so the map stays usable after Clear
    // with its bucket count unchanged.
    buckets_[b] = nullptr;
  }
  elementCount_ = 0;
}

void InternalAssociatedList::Clear() { ReleaseBuckets(); }

// ---------------------------------------------------------------- SparseBitSet

bitset* bitset::Create(Arena* arena, uint64_t bits) {
  // Rounds up without adding to bits first, which could wrap: 64 bits take 2 words, 65 take 3.
  uint64_t words = bits / 32 + (bits % 32 != 0 ? 1 : 0);
  if (words > (SIZE_MAX - sizeof(bitset)) / sizeof(uint32_t)) arena->OutOfMemory();
  bitset* set = static_cast<bitset*>(
      arena->PlaceObject(sizeof(bitset) + static_cast<size_t>(words) * sizeof(uint32_t)));
  set->wordCount = words;
  set->bitCount = bits;
  // ClearAll takes its length from wordCount, so the fields have to be set before it.
  set->ClearAll();
  return set;
}

void bitset::ClearAll() {
  if (wordCount != 0) std::memset(Words(), 0, static_cast<size_t>(wordCount) * sizeof(uint32_t));
}

SparseBitSet::SparseBitSet(uint64_t universe, Arena* arena) : universe_(universe) {
  // Exactly one form is allocated, and bits_ being null is how the other methods recognise the
  // sparse one. That form costs 8 bytes per possible member, just under 4 MiB at the limit, where
  // the bit vector needs 64 KiB of words.
  if (universe < kSparseLimit) {
    sparse_ = static_cast<uint32_t*>(arena->Malloc(static_cast<size_t>(universe) * sizeof(uint32_t)));
    dense_ = static_cast<uint32_t*>(arena->Malloc(static_cast<size_t>(universe) * sizeof(uint32_t)));
  } else {
    bits_ = bitset::Create(arena, universe);
  }
}
