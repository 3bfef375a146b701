// Two small views of the arena vector: a stack (push and pop at the end) and
// an ordered set used as a worklist (entries in insertion order, taken off
// the end or removed by value). Both hold pointer-sized values, double their
// storage when full and give it back to the arena only while it is the
// arena's latest allocation. Like the vector they are trivially destructible.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"

template <typename T>
class stack : public Vector<T> {
 public:
  stack(Arena* arena, uint32_t capacity, void** data) : Vector<T>(arena, capacity, data) {}
  static stack* Create(Arena* arena, uint32_t capacity = 2) {
    return InternalVector::CreateAs<stack>(arena, capacity);
  }

  void Push(T v) { this->Append(v); }
  // The last value pushed, which is taken off; the stack must not be empty.
  T Pop() {
    T v = (*this)[this->count_ - 1];
    --this->count_;
    return v;
  }
  T& Top() { return (*this)[this->count_ - 1]; }
  bool Empty() const { return this->count_ == 0; }
};

template <typename T>
class Set : public Vector<T> {
 public:
  Set(Arena* arena, uint32_t capacity, void** data) : Vector<T>(arena, capacity, data) {}
  static Set* Create(Arena* arena, uint32_t capacity = 2) { return InternalVector::CreateAs<Set>(arena, capacity); }

  // Appends v; an entry already present is appended again.
  void Push(T v) { this->Append(v); }
  // The last entry, which is taken off; the set must not be empty.
  T Pop() {
    T v = (*this)[this->count_ - 1];
    --this->count_;
    return v;
  }
  // Removes the first entry equal to v, moving the later ones down by one.
  bool RemoveFirst(T v) { return this->RemoveOneByValue(v); }
  bool Empty() const { return this->count_ == 0; }
};
