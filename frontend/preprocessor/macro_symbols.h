// Macro symbols of the preprocessor: one PreSymbol node per macro name in a
// binary tree owned by a Scope, each with its macro record.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteStream;
class CPPStruct;

// Location of a definition; only its first word is kept.
struct SourceLoc {
  int line;
};

enum SymbolKind : int { MACRO_S = 0 };

// Most parameters a macro can have.
constexpr int kMaxMacroArgs = 64;

// What a macro stands for; all fields zero when created.
struct MacroRecord {
  ByteStream* body;  // the recorded replacement tokens; null for a macro without a body
  int busy;          // 1 while the macro's own expansion is replayed
  int undefined;     // 1 after #undef: the node counts as absent
  int argCount;      // parameters; 0 for object-like macros and empty parameter lists
  int args[kMaxMacroArgs];  // the parameter atoms in order
  MacroRecord* nextRetired;  // link while a replaced record waits to be released

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

struct PreSymbol {
  PreSymbol* left;
  PreSymbol* right;
  int atom;
  int sourceLoc;  // first word of the definition's location; carried along only
  int kind;       // symbol kind; carried along only
  MacroRecord* macro;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  // Deletes the record, its body and both subtrees (iteratively, so a long
  // chain of nodes cannot exhaust the stack).
  static void DeleteTree(PreSymbol* root);

  static inline unsigned allocations = 0;
  static inline unsigned releases = 0;
};

// The scope's macros: a binary tree ordered by reversed atom (a search goes
// left at a node of greater key, else right), which owns the nodes, and an index from atom to node through which
// every lookup goes, so that neither a lookup nor a definition walks the tree
// from its root. The tree is kept shallow by rotations on insertion (a treap
// whose node priorities are a hash of the atom), which keep its order.
class Scope {
 public:
  Scope() = default;
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  Scope* ParentScope() const { return parent; }
  PreSymbol* GetRootSymbol() const { return root; }

  // The node of atom, defined or not; null when the scope has none.
  PreSymbol* Find(int atom, int (*key)(const void* keys, int atom), const void* keys) const {
    // Most names looked up are no macro: told by one bit.
    if (!MayHold(atom)) return nullptr;
    if (slots != nullptr) {
      const unsigned mask = capacity - 1;
      for (unsigned i = Mix(atom) & mask;; i = (i + 1) & mask) {
        PreSymbol* s = slots[i];
        if (s == nullptr) return nullptr;
        if (s->atom == atom) return s;
      }
    }
    // Without an index either no node was entered yet or the index could not
    // be had and the tree is walked.
    return indexFailed ? FindInTree(atom, key, keys) : nullptr;
  }
  // The slot hash of an atom in the index.
  static uint32_t Mix(int atom) {
    const uint32_t h = static_cast<uint32_t>(atom) * 2654435761u;
    return h ^ (h >> 15);
  }
  // False when no node of this scope has the atom; true for every atom that
  // has one and for the atoms noted with NoteAtom.
  bool MayHold(int atom) const {
    if (noteFailed) return true;
    const unsigned a = static_cast<unsigned>(atom);
    return a < notedAtoms && ((noted[a >> 6] >> (a & 63u)) & 1u) != 0;
  }
  // Sets the bit of an atom (every node's atom has it); gives the bits up
  // (MayHold then answers true) when their memory cannot be had.
  void NoteAtom(int atom);
  // Enters a node whose atom the scope does not hold yet.
  void Insert(PreSymbol* sym, int (*key)(const void* keys, int atom), const void* keys);

  Scope* parent = nullptr;
  PreSymbol* root = nullptr;

 private:
  bool Index(PreSymbol* sym);
  // Find by a walk of the tree, once the index could not be had.
  PreSymbol* FindInTree(int atom, int (*key)(const void* keys, int atom), const void* keys) const;
  // Open addressing over atoms; null slots are empty. Without an index (its
  // memory could not be had) lookups walk the tree.
  PreSymbol** slots = nullptr;
  unsigned capacity = 0;
  unsigned used = 0;
  bool indexFailed = false;
  // One bit per atom below notedAtoms, set for every atom that has a node
  // and for those noted by the owner.
  uint64_t* noted = nullptr;
  unsigned notedAtoms = 0;
  bool noteFailed = false;
};
