// Drives the arena containers (vector, hash table, associated list, sparse bit
// set) and the intrusive list with random operations and checks each against a
// standard-library model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "backend/ir/arena_containers.h"
#include "backend/ir/dlist.h"
#include "tests/support/arena_test_owner.h"

namespace {

// Unlike assert, this stays active when NDEBUG is defined. The do-while wrapper makes it one
// statement, so it can follow an unbraced if or for, as it does below.
#define CHECK(cond)        \
  do {                     \
    if (!(cond)) abort();  \
  } while (0)

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  // Past the end this yields 0 rather than failing, so a step that starts on the last byte still
  // finishes; the drivers test Empty only between steps.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Hash elements and keys are small integers carried in the pointer; a hash
// element is key << 8 | tag + 1 so it is never null.
uintptr_t KeyOf(void* e) { return reinterpret_cast<uintptr_t>(e) >> 8; }
// Only keys are compared, so elements that differ in their tag alone count as equal.
int CompareElements(void* a, void* b) { return KeyOf(a) == KeyOf(b) ? 0 : (KeyOf(a) < KeyOf(b) ? -1 : 1); }
int HashElement(void* e) { return static_cast<int>(KeyOf(e) * 2654435761u); }
// Leaves just two hash values, 0 and 1, which forces unrelated keys to collide.
int HashCollide(void* e) { return static_cast<int>(KeyOf(e) & 1); }
int CompareKeys(void* a, void* b) {
  uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}
int HashKey(void* k) { return static_cast<int>(reinterpret_cast<uintptr_t>(k)); }
// The arguments point at the slots, whereas CompareElements and CompareKeys receive the values
// themselves.
int CompareSlots(const void* a, const void* b) {
  uintptr_t x = *static_cast<const uintptr_t*>(a), y = *static_cast<const uintptr_t*>(b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

void VectorOps(Bytes& in, Arena* arena) {
  Vector<uintptr_t> v(arena, in.Byte() % 9);
  std::vector<uintptr_t> model;
  for (int n = 0; n < 400 && !in.Empty(); ++n) {
    uint8_t op = in.Byte() % 7;
    size_t i = in.Byte() % 160;
    uintptr_t value = in.Word();
    switch (op) {
      case 0:  // read, growing
        // Access past the end is expected to grow the vector with zeros: with 2 elements, reading
        // index 5 leaves 6.
        if (i >= model.size()) model.resize(i + 1, 0);
        CHECK(v[i] == model[i]);
        break;
      case 1:
        if (i >= model.size()) model.resize(i + 1, 0);
        v[i] = value;
        model[i] = value;
        break;
      case 2:
        v.Append(value);
        model.push_back(value);
        break;
      case 3:
        v.Insert(i);
        // Inserting past the end fills the gap first: with 3 elements and i = 5 the model grows to
        // 5, then the new zero makes 6.
        if (i > model.size()) model.resize(i, 0);
        model.insert(model.begin() + static_cast<ptrdiff_t>(i), 0);
        break;
      case 4:
        v.Remove(i);
        // Removing an index past the end must leave the vector as it was.
        if (i < model.size()) model.erase(model.begin() + static_cast<ptrdiff_t>(i));
        break;
      case 5: {
        // Reducing the value to 0-7 makes hits likelier, above all on the zeros left by growth.
        // Only the first match goes.
        auto it = std::find(model.begin(), model.end(), value % 8);
        CHECK(v.RemoveOneByValue(value % 8) == (it != model.end()));
        if (it != model.end()) model.erase(it);
        break;
      }
      case 6:
        // Both sorts are held to the same result; equal integers can't be told apart, so stability
        // doesn't matter.
        if (value & 1)
          v.Sort(CompareSlots);
        else
          v.SimpleSort(CompareSlots);
        std::sort(model.begin(), model.end());
        break;
    }
    CHECK(v.Count() == model.size());
    CHECK(v.Capacity() >= v.Count());
  }
  // Within the loop only op 0 compares contents, and just one slot, so the whole vector is
  // compared here. The equal counts keep v[i] from growing it.
  for (size_t i = 0; i < model.size(); ++i) CHECK(v[i] == model[i]);
}

void HashOps(Bytes& in, Arena* arena) {
  bool collide = in.Byte() & 1;
  auto* t = new (arena) HashTable<void*>(arena, CompareElements, collide ? HashCollide : HashElement, in.Byte() % 40);
  std::multiset<uintptr_t> model;  // element values
  for (int n = 0; n < 400 && !in.Empty(); ++n) {
    uint8_t op = in.Byte() % 4;
    uintptr_t key = in.Byte() % 48;
    // The tag byte lies in 1-128, so it never spills into the key bits and the element is never
    // null, even for key 0.
    uintptr_t element = key << 8 | ((in.Byte() & 0x7f) + 1);
    void* probe = reinterpret_cast<void*>(key << 8 | 1);
    void* found = t->Lookup(probe);
    // Elements of one key fill the range from key << 8 up to (key + 1) << 8, for key 3 0x300 to
    // 0x3FF. The two bounds differ exactly when the model holds one of them.
    bool present = model.lower_bound(key << 8) != model.lower_bound((key + 1) << 8);
    CHECK((found != nullptr) == present);
    // With several elements under one key any of them is a valid answer, so this asks only for the
    // right key and membership in the model.
    if (found != nullptr) CHECK(KeyOf(found) == key && model.count(reinterpret_cast<uintptr_t>(found)) != 0);
    switch (op) {
      case 0:
      case 1:
        t->Insert(reinterpret_cast<void*>(element));
        model.insert(element);
        break;
      case 2:
        // Removes exactly the element Lookup answers.
        t->Remove(probe);
        // Erasing through the iterator drops one copy; erasing by value would drop every duplicate
        // of the element.
        if (found != nullptr) model.erase(model.find(reinterpret_cast<uintptr_t>(found)));
        break;
      case 3: {
        std::multiset<uintptr_t> seen;
        // Collecting into a multiset makes the comparison independent of bucket order while still
        // counting duplicates.
        for (InternalHashTableIterator it(t); it.Current() != nullptr; it.Advance())
          seen.insert(reinterpret_cast<uintptr_t>(it.Current()));
        CHECK(seen == model);
        break;
      }
    }
    CHECK(t->ElementCount() == model.size());
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4.
    CHECK((t->BucketCount() & (t->BucketCount() - 1)) == 0 && t->BucketCount() >= 2);
  }
  delete t;
}

void AssociatedOps(Bytes& in, Arena* arena) {
  auto* l = new (arena) AssociatedList<uintptr_t>(arena, CompareKeys, HashKey, in.Byte() % 70);
  std::map<uintptr_t, std::set<uintptr_t>> model;
  size_t pairs = 0;
  for (int n = 0; n < 400 && !in.Empty(); ++n) {
    uint8_t op = in.Byte() % 8;
    uintptr_t key = in.Byte() % 64;
    // Values start at 1 because a Lookup result of 0 stands for an absent key. Key 0, a null
    // pointer, is an ordinary key.
    uintptr_t value = in.Byte() % 6 + 1;
    void* k = reinterpret_cast<void*>(key);
    uintptr_t found = l->Lookup(k);
    auto it = model.find(key);
    CHECK((found != 0) == (it != model.end()));
    if (found != 0) CHECK(it->second.count(found) != 0);
    if (op == 7) {
      l->Clear();
      model.clear();
      pairs = 0;
    } else {
      l->Insert(k, value);
      // A pair already present must not count again: inserting (3, 2) twice leaves one pair.
      if (model[key].insert(value).second) ++pairs;
    }
    CHECK(l->ElementCount() == pairs);
  }
  delete l;
}

void BitSetOps(Bytes& in, Arena* arena) {
  // Adding 1 keeps the universe above zero, which the modulo that picks k relies on.
  uint32_t universe = in.Word() % 3000 + 1;
  // Moves the range to kSparseLimit - 1499 through kSparseLimit + 1500, so both representations
  // are exercised close to the limit.
  if (in.Byte() & 1) universe += static_cast<uint32_t>(SparseBitSet::kSparseLimit) - 1500;
  SparseBitSet s(universe, arena);
  CHECK(s.IsSparse() == (universe < SparseBitSet::kSparseLimit));
  std::set<uint32_t> model;
  for (int n = 0; n < 400 && !in.Empty(); ++n) {
    uint8_t op = in.Byte() % 8;
    uint32_t k = static_cast<uint32_t>(in.Word() % universe);
    switch (op) {
      case 0:
      case 1:
      case 2:
        s.Insert(k);
        model.insert(k);
        break;
      case 3:
      case 4:
        s.Remove(k);
        model.erase(k);
        break;
      case 5:
        // Clearing only on every seventh step number lets the set fill up in between.
        if (n % 7 == 0) {
          s.Clear();
          model.clear();
        }
        break;
      default:
        break;
    }
    CHECK(s.Test(k) == (model.count(k) != 0));
    if (s.IsSparse()) CHECK(s.SparseCount() == model.size());
  }
  // Each step tests just the key it used; this finds members lost through operations on other
  // keys.
  for (uint32_t k : model) CHECK(s.Test(k));
}

struct Node : DListNode {
  explicit Node(int id) : id(id) {}
  int id;
};

void ListOps(Bytes& in, Arena* arena) {
  DList list;
  std::list<Node*> model;
  std::vector<Node*> loose;  // unlinked nodes that may be linked again
  int nextId = 0;
  // The model must not be empty, since its size is the divisor. With 6 nodes, b = 200 picks index
  // 2.
  auto pick = [&](uint8_t b) {
    auto it = model.begin();
    std::advance(it, b % model.size());
    return it;
  };
  for (int n = 0; n < 400 && !in.Empty(); ++n) {
    uint8_t op = in.Byte() % 8;
    uint8_t where = in.Byte();
    Node* node = nullptr;
    if (op <= 3) {
      // The top bit of where asks for a node unlinked earlier, which checks that Remove leaves a
      // node fit for linking again.
      if (!loose.empty() && (where & 0x80)) {
        node = loose.back();
        loose.pop_back();
      } else {
        node = new (arena) Node(nextId++);
      }
    }
    switch (op) {
      case 0:
        list.Append(*node);
        model.push_back(node);
        break;
      case 1:
        list.Insert(*node);
        model.push_front(node);
        break;
      case 2:
      case 3:
        if (model.empty()) {
          node->InsertBefore(nullptr);  // changes nothing
          loose.push_back(node);
        } else {
          auto it = pick(where);
          if (op == 2) {
            node->InsertBefore(*it);
            model.insert(it, node);
          } else {
            node->InsertAfter(*it);
            model.insert(std::next(it), node);
          }
        }
        break;
      case 4:
      case 5:
        if (!model.empty()) {
          auto it = pick(where);
          // The pointer is read before the erase invalidates the iterator.
          Node* victim = *it;
          model.erase(it);
          if (op == 4) {
            victim->Remove();
            loose.push_back(victim);
          } else {
            // The node is gone after this, so unlike op 4 it must not go into loose.
            victim->RemoveAndDelete();
          }
        }
        break;
      case 6:
        if (where % 16 == 0) {
          list.Free();
          model.clear();
        }
        break;
      default:
        break;
    }
    CHECK(list.IsEmpty() == model.empty());
  }
  // The lengths are compared first because the walks below dereference a model iterator at every
  // link.
  CHECK(list.Length() == model.size());
  auto it = model.begin();
  // The tail sentinel is the link whose next is null, so the walk stops before casting it to Node.
  for (DListLink* p = list.head.next; p->next != nullptr; p = p->next, ++it) CHECK(static_cast<Node*>(p) == *it);
  CHECK(it == model.end());
  auto rit = model.rbegin();
  // The backward walk catches wrong prev links, which the forward one can't see.
  for (DListLink* p = list.tail.prev; p->prev != nullptr; p = p->prev, ++rit) CHECK(static_cast<Node*>(p) == *rit);
  CHECK(rit == model.rend());
  list.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  // The owner is declared before the arena that holds its address, so it is also destroyed after
  // it.
  vxtest::ArenaTestOwner owner;
  Arena arena(&owner);
  if (setjmp(owner.jump) != 0) abort();  // nothing here should run out of memory
  arena.SetRecycle(in.Byte() & 1);
  // Each round consumes at least the selector byte, so the loop ends. All drivers share one arena,
  // so later ones run on what earlier ones left behind.
  while (!in.Empty()) {
    switch (in.Byte() % 5) {
      case 0: VectorOps(in, &arena); break;
      case 1: HashOps(in, &arena); break;
      case 2: AssociatedOps(in, &arena); break;
      case 3: BitSetOps(in, &arena); break;
      case 4: ListOps(in, &arena); break;
    }
  }
  // The arena has to give its blocks back before the owner's count of live blocks can be expected
  // to reach zero.
  arena.ReleaseInternal();
  CHECK(owner.LiveBlocks() == 0 && owner.badFrees == 0);
  return 0;
}
