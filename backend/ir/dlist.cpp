/*
 * Counts or destroys the elements in one walk from the head, which an empty list ends at once.
 */
#include "backend/ir/dlist.h"

uint32_t DList::Length() const {
  uint32_t n = 0;
  for (const DListLink* p = head.next; p->next != nullptr; p = p->next) ++n;
  return n;
}

void DList::Free() {
  DListLink* p = head.next;
  while (p->next != nullptr) {
    DListLink* following = p->next;
    delete static_cast<DListNode*>(p);
    p = following;
  }
  Release();
}
