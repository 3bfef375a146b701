// Intrusive doubly linked list: the blocks of a CFG, the instructions of a block
// and the lists the translator, expansion routines and assembler hand around.
//
// An element derives from DListNode and carries its own links, so it sits in at
// most one list and the list allocates nothing. The list's two sentinels are
// plain links without the node's virtual destructor, which keeps DList trivially
// destructible: it may live on the stack of code that can jump back to a compile
// entry. Walks never count: forwards from head.next while the node's next is not
// null, backwards from tail.prev while its prev is not null.
#pragma once

#include <cstdint>
#include <type_traits>

#include "backend/ir/arena.h"

// The two links every node and sentinel has. prev is null only in a head
// sentinel, next only in a tail sentinel.
struct DListLink {
  DListLink* prev = nullptr;
  DListLink* next = nullptr;
};

// Polymorphic base of every list element. Elements are placed in an arena with
// their arena word; the deleting destructor hands the storage back through it
// (reclaimed only while it is the arena's latest allocation).
class DListNode : public DListLink, public ArenaPlaced {
 public:
  DListNode() = default;
  virtual ~DListNode() = default;
  DListNode(const DListNode&) = delete;
  DListNode& operator=(const DListNode&) = delete;

  // Links this node directly before / after other (a node or a sentinel);
  // nothing when other is null. Neither checks that this node was unlinked.
  void InsertBefore(DListLink* other) {
    if (other == nullptr) return;
    prev = other->prev;
    prev->next = this;
    next = other;
    other->prev = this;
  }
  void InsertAfter(DListLink* other) {
    if (other == nullptr) return;
    next = other->next;
    next->prev = this;
    prev = other;
    other->next = this;
  }
  // Unlinks this node; its own links keep their old values.
  void Remove() {
    prev->next = next;
    next->prev = prev;
  }
  // Unlinks this node and runs its deleting destructor.
  void RemoveAndDelete() {
    Remove();
    delete this;
  }

  // The following / preceding element, or null when this is the last / first.
  DListNode* Next() const { return next->next != nullptr ? static_cast<DListNode*>(next) : nullptr; }
  DListNode* Prev() const { return prev->prev != nullptr ? static_cast<DListNode*>(prev) : nullptr; }
};

class DList {
 public:
  DList() {
    head.next = &tail;
    tail.prev = &head;
  }
  DList(const DList&) = delete;
  DList& operator=(const DList&) = delete;

  bool IsEmpty() const { return head.next == &tail; }
  // Number of elements, counted by a walk.
  uint32_t Length() const;
  // Links node as the new last / first element.
  void Append(DListNode& node) { node.InsertBefore(&tail); }
  void Insert(DListNode& node) { node.InsertAfter(&head); }
  // Empties the list without touching the elements (they keep stale links).
  void Release() {
    head.next = &tail;
    tail.prev = &head;
  }
  // Runs every element's deleting destructor (reading its next link first), then
  // empties the list.
  void Free();

  // First / last element, or null when empty.
  DListNode* First() const { return IsEmpty() ? nullptr : static_cast<DListNode*>(head.next); }
  DListNode* Last() const { return IsEmpty() ? nullptr : static_cast<DListNode*>(tail.prev); }

  DListLink head;
  DListLink tail;
};
static_assert(std::is_trivially_destructible_v<DList>);

// The back end's assertion hook: does nothing.
class Compiler;
inline void AssertWithInfo(bool, const char*, int, Compiler*, const char*) {}
