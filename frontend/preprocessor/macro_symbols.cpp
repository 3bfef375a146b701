#include "frontend/preprocessor/macro_symbols.h"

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
