// The preprocessor's atom table: every identifier, string literal and operator
// is turned once into a small integer (its atom) that stands for its text for the
// rest of the compile. Codes below 257 are characters, 257-288 the fixed
// operator and token-class atoms (token_codes.h); atoms from 289 on are handed
// out for new strings.
//
// Three parts of its own: a packed string store addressed by offset, an open
// addressing hash table from string to slot, and two arrays indexed by atom
// (string offset, bit-reversed atom). Storage comes from os_malloc; a table that
// cannot get memory reports -1 for new strings instead of crashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frontend/preprocessor/token_codes.h"

// A packed store of NUL-terminated strings; offset 0 holds the empty string, so
// no real string has offset 0.
class StringTable {
 public:
  StringTable() = default;
  StringTable(const StringTable& other);
  StringTable& operator=(const StringTable& other);
  ~StringTable();

  int InitStringTable(int size);
  void ReleaseStringTable();
  // Address of the string at offset, or null when offset is outside the used part.
  char* GetStringAddress(int offset) const;
  // Offset of the stored copy of s; -1 when the storage cannot grow.
  int AddString(const char* s);
  // The same for the length bytes of s, stored with a NUL after them.
  int AddString(const char* s, std::size_t length);
  // 1 when s equals the string stored at the slot's index.
  int Match(const class HashTable& table, const char* s, int slot) const;

  // Exchanges the contents of two tables (no copy is made).
  void Swap(StringTable& other);
  char* Storage() const { return strings_; }
  int NextFree() const { return nextFree_; }
  int Size() const { return size_; }

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
  static inline uint32_t inchars = 0;
  static inline uint32_t outchars = 0;

 private:
  friend class AtomTable;
  char* strings_ = nullptr;
  int nextFree_ = 0;
  int size_ = 0;
};

// One slot of the hash table.
struct HashEntry {
  int value;     // the atom of the string; 0 while no atom is attached
  int index;     // the string's offset in the string table; 0 marks an empty slot
  char* string;  // address of the string in the storage (renewed when the storage moves)

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
};

class HashTable {
 public:
  HashTable() = default;
  HashTable(const HashTable& other);
  HashTable& operator=(const HashTable& other);
  ~HashTable();

  // 1 on success, 0 when the slots cannot be allocated.
  int InitHashTable(int size);
  void ReleaseHashTable();
  int GetSize() const { return size_; }
  int GetEntries() const { return entries_; }
  int GetHashIndex(int slot) const { return entry_[slot].index; }
  int GetHashValue(int slot) const { return entry_[slot].value; }
  char* GetHashString(int slot) const { return entry_[slot].string; }
  void SetHashEntry(int slot, int value, int index, char* string);
  void SetHashEntry(int slot, int value) { entry_[slot].value = value; }
  void IncrementEntries() { ++entries_; }
  // Points every used slot at its string in new storage (after the storage moved).
  void RenewStrings(char* storage);
  int IsEmpty(int slot) const { return entry_[slot].index == 0; }
  // Exchanges the contents of two tables (no copy is made).
  void Swap(HashTable& other);

  // Both hashes are defined on 32-bit wrap-around with an arithmetic shift of
  // the old value; characters count as unsigned bytes.
  static int HashString(const char* s);
  static int HashString2(const char* s);
  // One character's step of each hash, for callers that hash as they read.
  static uint32_t HashStep(uint32_t h, unsigned char c) { return HashStepWithTerm(h, CharTerm(c)); }
  // The same step split in two: a character's own term (never 0 for a
  // character other than NUL), and the step given that term, so a scanner
  // can take the term from a table that also tells which characters it takes.
  static constexpr uint32_t CharTerm(unsigned char c) { return static_cast<uint32_t>(c) * 197u; }
  static uint32_t HashStepWithTerm(uint32_t h, uint32_t term) {
    return (h * 13507u + term) ^ static_cast<uint32_t>(static_cast<int32_t>(h) >> 2);
  }
  static uint32_t HashStep2(uint32_t h, unsigned char c) {
    return (h * 729u + static_cast<uint32_t>(c) * 37u) ^ static_cast<uint32_t>(static_cast<int32_t>(h) >> 1);
  }

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
  static inline uint32_t entriesin = 0;
  static inline uint32_t entriesout = 0;

 private:
  friend class AtomTable;
  // Sets the slot count and the reciprocal the probes divide by.
  void SetSize(int size);
  // h mod the slot count, for h below 2^31, by a multiplication with the
  // reciprocal instead of a division (exact for every 32-bit h).
  int SlotOf(uint32_t h) const {
    const uint64_t low = reciprocal_ * h;
    return static_cast<int>((static_cast<unsigned __int128>(low) * static_cast<uint32_t>(size_)) >> 64);
  }

  HashEntry* entry_ = nullptr;
  int size_ = 0;
  int entries_ = 0;
  uint64_t reciprocal_ = 0;  // 2^64 / size_, rounded up
};

class AtomTable {
 public:
  // Hash size and string storage in bytes used for every compile.
  static constexpr int kHashSize = 18253;
  static constexpr int kStringSize = 0x44000;
  static constexpr int kInitialMapSize = 8704;

  AtomTable(int hashSize, int stringSize, int errorAtom);
  AtomTable(const AtomTable& other);
  AtomTable& operator=(const AtomTable& other);
  ~AtomTable();
  void DeepCopy(const AtomTable& other);

  // Class-specific allocation through the platform heap; new gives null on failure.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  bool Initialised() const { return initialised_ != 0; }

  // The table of one compile: standard sizes, no error atom. Every compile
  // builds the same fixed atoms into storage of the same sizes, so the storage
  // a finished compile gives back (DeleteCompileTable) is kept and the next
  // table starts from it with the fixed atoms copied in, instead of allocating,
  // clearing and hashing them afresh. The table behaves and counts its storage
  // exactly as one built by the constructor; null when the object itself
  // cannot be allocated.
  static AtomTable* NewCompileTable();
  // Destroys a table of NewCompileTable. Its storage is kept for the next
  // compile when nothing is kept yet and it still has its standard sizes
  // (its entries are cleared first); otherwise it goes back to the heap.
  static void DeleteCompileTable(AtomTable* table);
  // Gives kept storage back to the heap (at finalisation, with the pool's pages).
  static void ReleaseKeptStorage();

  int InitAtomTable(int hashSize, int errorAtom);
  int GrowAtomTable(int size);
  int AddAtomFixed(const char* s, int atom);
  int AddAtom(const char* s) { return LookUpAddString(s); }
  int LookUpAddString(const char* s);
  // The same for a text whose length is known (s[length] is its NUL): the
  // lookups of the tokenizer and of replayed tokens, which know the length
  // from reading the text and so spare a pass over it.
  int LookUpAddString(const char* s, int length);
  // The same for a text of known length that need not end in a NUL (the
  // tokenizer's names, read in place from the source), with its first hash
  // (HashStep over its bytes, bit 31 cleared) computed by the caller while
  // reading it. The common case, a text that already has its atom in the
  // first slot it hashes to, is answered here. length is at most
  // kPpMaxTokenText unless s[length] is a NUL; the length bytes hold no NUL.
  int LookUpAddText(const char* s, int length, uint32_t hash1) {
    const int atom = AtomInFirstSlot(s, length, hash1);
    return atom != 0 ? atom : LookUpAddTextSlow(s, length, hash1);
  }
  // The common case alone: the atom of a text that already has one in the
  // first slot it hashes to, else 0. Then LookUpAddTextSlow gives the atom.
  int AtomInFirstSlot(const char* s, int length, uint32_t hash1) const {
    // A hash table has slots exactly when its entries are allocated.
    if (htable_.entry_ != nullptr && stable_.strings_ != nullptr) {
      const HashEntry& entry = htable_.entry_[htable_.SlotOf(hash1)];
      if (entry.value != 0 && EntryHolds(entry, s, length)) return entry.value;
    }
    return 0;
  }
  // Everything LookUpAddText leaves: the rest of the probe, a new string, a
  // new atom, a table that must grow.
  int LookUpAddTextSlow(const char* s, int length, uint32_t hash1);
  int LookUpAddStringHash(const char* s);
  int AllocateAtom();
  void SetAtomValue(int atom, int hashIndex) {
    amap_[atom] = htable_.GetHashIndex(hashIndex);
    htable_.SetHashEntry(hashIndex, atom);
  }
  static int Reverse(int x);
  int IncreaseHashTableSize();
  const char* GetAtomString(int atom) const {
    if (atom >= 1 && atom < nextFree_) {
      // One unsigned compare takes a negative offset as outside too. The
      // string table has no used part while it has no storage.
      const int offset = amap_[atom];
      if (static_cast<unsigned>(offset) < static_cast<unsigned>(stable_.nextFree_)) return stable_.strings_ + offset;
    }
    return AtomStringOutside(atom);
  }
  // Looking up GetAtomString(atom) would give atom itself: true for every
  // atom handed out for a string (the fixed atoms below the first free one
  // are not checked and answer false).
  bool IsAtomOfItsText(int atom) const {
    return atom >= CPP_FIRST_USER_ATOM && atom < nextFree_ && amap_[atom] > 0;
  }
  int GetReversedAtom(int atom) const;
  // Slot of s in the hash table (the slot holding s or an empty one), -1 when the
  // probe sequence is exhausted.
  int FindHashLoc(const char* s) const;
  int FindHashLoc(const char* s, int length, uint32_t hash1, uint32_t hash2) const;

  int NextFree() const { return nextFree_; }
  const HashTable& Hash() const { return htable_; }
  const StringTable& Strings() const { return stable_; }

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
  static inline uint32_t amapsin = 0;
  static inline uint32_t amapsout = 0;
  static inline uint32_t arevsin = 0;
  static inline uint32_t arevsout = 0;

 private:
  // An object without storage, for NewCompileTable to fill from kept storage.
  struct KeptStorageTag {};
  explicit AtomTable(KeptStorageTag);
  // Takes the kept storage and copies the fixed atoms into it.
  void AdoptKeptStorage();
  // Clears everything entered after the fixed atoms, so the storage can be
  // kept; false when the table is not in a state that can be undone exactly.
  bool ClearToFixedAtoms();

  // The string of a slot that has an atom (its address is kept current as
  // the storage moves) is the length bytes of s, which hold no NUL. A stored
  // string may be shorter than s, so its bytes are read only as far as the
  // used part of the storage holds them: there, the shorter string's NUL
  // differs from the byte of s it meets. Texts of four bytes or more are
  // compared a word at a time, the last word overlapping the one before;
  // every load stays within the length bytes of both texts.
  bool EntryHolds(const HashEntry& entry, const char* s, int length) const {
    const char* stored = entry.string;
    if (length >= 4 && length <= stable_.strings_ + stable_.nextFree_ - stored) {
      if (length >= 8) {
        for (int i = 0; i + 8 < length; i += 8) {
          if (LoadWord<uint64_t>(stored + i) != LoadWord<uint64_t>(s + i)) return false;
        }
        if (LoadWord<uint64_t>(stored + length - 8) != LoadWord<uint64_t>(s + length - 8)) return false;
      } else if (LoadWord<uint32_t>(stored) != LoadWord<uint32_t>(s) ||
                 LoadWord<uint32_t>(stored + length - 4) != LoadWord<uint32_t>(s + length - 4)) {
        return false;
      }
      return stored[length] == '\0';
    }
    for (int i = 0; i < length; ++i) {
      if (stored[i] != s[i]) return false;
    }
    return stored[length] == '\0';
  }
  template <typename Word>
  static Word LoadWord(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // GetAtomString for atoms without a stored string.
  const char* AtomStringOutside(int atom) const;
  // The end of both lookups: loc (found by the probe) keeps the slot holding
  // s, or an empty slot receives a stored copy of s (length bytes and a NUL);
  // -1 when it cannot.
  int FillSlot(int loc, const char* s, int length);
  // The atom of a slot's string, handing out the next one when it has none
  // yet; -1 for slot -1 or when no atom can be handed out.
  int AtomOfSlot(int slot);
  // Stores the length bytes of s and a NUL, keeping the slots' string
  // addresses valid when the storage moves.
  int StoreString(const char* s, int length);
  void ReleaseMaps();
  void CopyFrom(const AtomTable& other);
  bool RebuildWithHashSize(int hashSize);

  StringTable stable_;
  HashTable htable_;
  int* amap_ = nullptr;  // atom to string offset (-1: an atom without a string)
  int* arev_ = nullptr;  // atom to reversed atom
  int nextFree_ = 0;
  int size_ = 0;
  uint8_t initialised_ = 0;
  // Remembered so that a rebuild enters the same fixed atoms again.
  int errorAtom_ = 0;
  // While a rebuild re-enters the old strings, a full probe sequence fails that
  // rebuild (which then tries a larger table) instead of starting another.
  bool rebuilding_ = false;
};
