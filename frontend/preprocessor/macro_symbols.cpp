#include "frontend/preprocessor/macro_symbols.h"

#include <cstdint>

#include "frontend/preprocessor/byte_stream.h"
#include "platform/pvx.h"

void* MacroRecord::operator new(std::size_t size) noexcept { return os_calloc(1, size); }
void MacroRecord::operator delete(void* p) noexcept { os_free(p); }

void* PreSymbol::operator new(std::size_t size) noexcept { return os_calloc(1, size); }
void PreSymbol::operator delete(void* p) noexcept { os_free(p); }

void PreSymbol::DeleteTree(PreSymbol* root) {
  // Rotate left children up until the node has none, then delete it and go on
  // with its right subtree: no recursion and no extra memory.
  while (root != nullptr) {
    if (root->left != nullptr) {
      PreSymbol* left = root->left;
      root->left = left->right;
      left->right = root;
      root = left;
      continue;
    }
    PreSymbol* right = root->right;
    if (root->macro != nullptr) {
      delete root->macro->body;
      delete root->macro;
    }
    delete root;
    ++releases;
    root = right;
  }
}

namespace {

// The treap priority of a node; a second mix so that it is independent of the
// index's slot.
uint32_t Priority(int atom) { return Scope::Mix(static_cast<int>(Scope::Mix(atom) * 2246822519u)); }

}  // namespace

Scope::~Scope() {
  PreSymbol::DeleteTree(root);
  os_free(slots);
  os_free(noted);
}

void Scope::NoteAtom(int atom) {
  if (noteFailed) return;
  // Atoms are small numbers handed out in order; anything else gives the bits up.
  constexpr unsigned kMostNotedAtoms = 1u << 24;
  const unsigned a = static_cast<unsigned>(atom);
  if (a >= kMostNotedAtoms) {
    noteFailed = true;
    return;
  }
  if (a >= notedAtoms) {
    unsigned grown = notedAtoms == 0 ? 1024u : notedAtoms;
    while (grown <= a) grown *= 2;
    uint64_t* fresh = static_cast<uint64_t*>(os_calloc(grown / 64, sizeof(uint64_t)));
    if (fresh == nullptr) {
      noteFailed = true;
      return;
    }
    if (noted != nullptr) os_memcpy(fresh, noted, notedAtoms / 8);
    os_free(noted);
    noted = fresh;
    notedAtoms = grown;
  }
  noted[a >> 6] |= uint64_t{1} << (a & 63u);
}

PreSymbol* Scope::FindInTree(int atom, int (*key)(const void*, int), const void* keys) const {
  const int k = key(keys, atom);
  for (PreSymbol* node = root; node != nullptr;) {
    const int nodeKey = key(keys, node->atom);
    if (nodeKey == k && node->atom == atom) return node;
    node = nodeKey > k ? node->left : node->right;
  }
  return nullptr;
}

bool Scope::Index(PreSymbol* sym) {
  if (indexFailed) return false;
  if ((used + 1) * 2 > capacity) {
    const unsigned grown = capacity == 0 ? 64u : capacity * 2u;
    PreSymbol** fresh = grown > capacity ? static_cast<PreSymbol**>(os_calloc(grown, sizeof(PreSymbol*))) : nullptr;
    if (fresh == nullptr) {
      os_free(slots);
      slots = nullptr;
      indexFailed = true;
      return false;
    }
    for (unsigned i = 0; i < capacity; ++i) {
      if (slots[i] == nullptr) continue;
      unsigned j = Mix(slots[i]->atom) & (grown - 1);
      while (fresh[j] != nullptr) j = (j + 1) & (grown - 1);
      fresh[j] = slots[i];
    }
    os_free(slots);
    slots = fresh;
    capacity = grown;
  }
  unsigned i = Mix(sym->atom) & (capacity - 1);
  while (slots[i] != nullptr) i = (i + 1) & (capacity - 1);
  slots[i] = sym;
  ++used;
  return true;
}

void Scope::Insert(PreSymbol* sym, int (*key)(const void*, int), const void* keys) {
  NoteAtom(sym->atom);
  Index(sym);
  const int k = key(keys, sym->atom);
  const uint32_t p = Priority(sym->atom);
  // Down by key order while the nodes outrank the new one.
  PreSymbol** link = &root;
  while (*link != nullptr && Priority((*link)->atom) >= p)
    link = key(keys, (*link)->atom) > k ? &(*link)->left : &(*link)->right;
  // Split what is below into the new node's subtrees: smaller keys to the
  // left, equal and greater ones to the right (where a search that meets an
  // equal key of another atom goes on).
  PreSymbol* rest = *link;
  PreSymbol** left = &sym->left;
  PreSymbol** right = &sym->right;
  while (rest != nullptr) {
    if (key(keys, rest->atom) >= k) {
      *right = rest;
      right = &rest->left;
      rest = rest->left;
    } else {
      *left = rest;
      left = &rest->right;
      rest = rest->right;
    }
  }
  *left = nullptr;
  *right = nullptr;
  *link = sym;
}
