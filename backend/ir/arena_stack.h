// An arena-backed growable stack of pointer-sized values: the stacks of open
// loops, ifs and suspended programs the IL translation keeps, and the work
// stacks of the passes. The storage doubles when full (it is an
// InternalVector); the stack and its first array are one arena block.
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

  bool Empty() const { return this->Count() == 0; }
  uint32_t Size() const { return this->Count(); }
  void Push(T v) { this->Append(v); }
  // The top (the latest push); a value-initialised T on an empty stack.
  T Top() { return Empty() ? T{} : (*this)[this->Count() - 1]; }
  // Removes and answers the top; a value-initialised T on an empty stack.
  T Pop() {
    if (Empty()) return T{};
    T v = Top();
    this->Remove(this->Count() - 1);
    return v;
  }
};
