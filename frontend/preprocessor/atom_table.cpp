/*
 * Turns strings into small integer atoms for the preprocessor and turns atoms back into text. A
 * lookup hashes the text, probes the hash table for a matching or empty slot, stores a new text in
 * the string table, and then gives the slot a number; amap_ leads from that number to the string's
 * offset and arev_ to its bit-reversed value. Offsets are the lasting link between the tables,
 * because the string storage can move when it grows and the cached addresses must then be renewed.
 * When a probe sequence is full, the whole table is rebuilt with more slots while the atoms keep
 * their numbers. Compile tables go through NewCompileTable and DeleteCompileTable, which pass one
 * set of storage from one table to the next through the globals g_image and g_kept.
 */
#include "frontend/preprocessor/atom_table.h"

#include <bit>
#include <climits>
#include <cstring>

#include "platform/pvx.h"

namespace {

// The single-character atoms, each numbered with its own character code, in the
// order they are entered.
constexpr char kSingleCharAtoms[] = ";{}[]:~!%^&*()-+=|,.<>/?#";

struct FixedAtom {
  int code;
  const char* text;
};

// The multi-character operators and token classes, in the order they are entered.
// 258 has no atom; 266 ("error") is entered only with the error-atom switch.
constexpr FixedAtom kFixedAtoms[] = {
    {CPP_AND_OP, "&&"},
    {CPP_AND_ASSIGN, "&="},
    {CPP_SUB_ASSIGN, "-="},
    {CPP_MOD_ASSIGN, "%="},
    {CPP_ADD_ASSIGN, "+="},
    {CPP_DIV_ASSIGN, "/="},
    {CPP_MUL_ASSIGN, "*="},
    {CPP_DIGRAPH_COLON_GT, ":>"},
    {CPP_EQ_OP, "=="},
    {CPP_XOR_OP, "^^"},
    {CPP_XOR_ASSIGN, "^="},
    {CPP_FLOATCONSTANT, "<float-const>"},
    {CPP_GE_OP, ">="},
    {CPP_RIGHT_OP, ">>"},
    {CPP_RIGHT_ASSIGN, ">>="},
    {CPP_IDENTIFIER, "<ident>"},
    {CPP_INTCONSTANT, "<int-const>"},
    {CPP_LE_OP, "<="},
    {CPP_LEFT_OP, "<<"},
    {CPP_LEFT_ASSIGN, "<<="},
    {CPP_DIGRAPH_LT_COLON, "<:"},
    {CPP_DIGRAPH_LT_PERCENT, "<%"},
    {CPP_DEC_OP, "--"},
    {CPP_DIGRAPH_PERCENT_GT, "%>"},
    {CPP_NE_OP, "!="},
    {CPP_OR_OP, "||"},
    {CPP_OR_ASSIGN, "|="},
    {CPP_INC_OP, "++"},
    {CPP_STRCONSTANT, "<string-const>"},
    {CPP_TYPEIDENTIFIER, "<type-ident>"},
};

// Entered through the ordinary lookup after the fixed atoms, so it takes the first number above
// the highest fixed code, and later names are numbered after it.
constexpr const char kEndFixedAtoms[] = "<*** end fixed atoms ***>";

// What a compile table holds right after its fixed atoms were entered, taken
// from the first one built: the string bytes, the used hash slots and both
// maps up to the first free atom. Copying it into kept storage gives the same
// table as entering the fixed atoms again.
struct FixedAtomImage {
  // These limits bound the copy in NewCompileTable. The fixed set without the error atom is 57
  // strings: "<undefined>", 25 single characters, 30 entries of kFixedAtoms and the end marker. If
  // a limit is exceeded, no image is recorded and compile tables are built in full.
  static constexpr int kMaxStringBytes = 1024;
  static constexpr int kMaxSlots = 64;
  static constexpr int kMaxAtoms = 320;
  bool valid = false;
  int stringBytes = 0;  // the string table's next free offset
  int slotCount = 0;    // also the hash table's entries in use
  int nextFree = 0;
  char strings[kMaxStringBytes];
  int slot[kMaxSlots];
  HashEntry entry[kMaxSlots];  // string addresses are taken anew from the storage
  int amap[kMaxAtoms];
  int arev[kMaxAtoms];
};
FixedAtomImage g_image;

// Storage given back by the last compile table, cleared down to the fixed
// atoms (hash slots outside the image empty, map entries past the image 0).
struct KeptStorage {
  HashEntry* entry = nullptr;
  char* strings = nullptr;
  int* amap = nullptr;
  int* arev = nullptr;
};
// Holds at most one set of storage; a null entry pointer means that nothing is kept.
KeptStorage g_kept;

}  // namespace

// ---------------------------------------------------------------------------
// StringTable

StringTable::StringTable(const StringTable& other) { *this = other; }

// There is no status to return: if the allocation fails the target is left empty, and
// AtomTable::CopyFrom detects that by comparing the storage pointers.
StringTable& StringTable::operator=(const StringTable& other) {
  if (this == &other) return *this;
  ReleaseStringTable();
  if (other.strings_ != nullptr) {
    strings_ = static_cast<char*>(os_malloc(static_cast<size_t>(other.size_)));
    if (strings_ != nullptr) {
      os_memcpy(strings_, other.strings_, static_cast<size_t>(other.size_));
      nextFree_ = other.nextFree_;
      size_ = other.size_;
      inchars += static_cast<uint32_t>(size_);
    }
  }
  return *this;
}

StringTable::~StringTable() { ReleaseStringTable(); }

int StringTable::InitStringTable(int size) {
  ReleaseStringTable();
  if (size < 1) size = 1;
  strings_ = static_cast<char*>(os_malloc(static_cast<size_t>(size)));
  if (strings_ == nullptr) return 0;
  // Byte 0 is reserved, so the first string gets offset 1. This lets index 0 mean an empty slot in
  // the hash table and lets callers treat an offset of 0 or less as failure.
  strings_[0] = '\0';
  nextFree_ = 1;
  size_ = size;
  inchars += static_cast<uint32_t>(size);
  return 1;
}

// May be called repeatedly: once the pointer is null, neither the free nor the counter update
// happens again.
void StringTable::ReleaseStringTable() {
  if (strings_ != nullptr) {
    os_free(strings_);
    outchars += static_cast<uint32_t>(size_);
  }
  strings_ = nullptr;
  nextFree_ = 0;
  size_ = 0;
}

// The address holds only until the storage is next replaced, for example by an AddString that has
// to grow it; keep the offset for longer use.
char* StringTable::GetStringAddress(int offset) const {
  if (strings_ == nullptr || offset < 0 || offset >= nextFree_) return nullptr;
  return strings_ + offset;
}

int StringTable::AddString(const char* s) { return AddString(s, os_strlen(s)); }

// Returns the new string's offset, or -1 with the table unchanged. The text must not lie in this
// table's own storage, because growing frees the old block before s is copied. Equal texts are not
// merged here; the hash lookup does that.
int StringTable::AddString(const char* s, size_t len) {
  if (strings_ == nullptr) return -1;
  const int64_t need = static_cast<int64_t>(len) + 1 + nextFree_;
  // The test is >=, so at least one byte stays spare: with size 16, next free offset 10 and a
  // length of 5, need is 16 and the storage doubles to 32. InitStringTable raises the size to at
  // least 1, without which the doubling would never end.
  if (need >= size_) {
    int64_t newSize = size_;
    while (need >= newSize) newSize *= 2;
    if (newSize > INT_MAX) return -1;
    char* grown = static_cast<char*>(os_malloc(static_cast<size_t>(newSize)));
    if (grown == nullptr) return -1;
    os_memcpy(grown, strings_, static_cast<size_t>(size_));
    os_free(strings_);
    inchars += static_cast<uint32_t>(newSize);
    outchars += static_cast<uint32_t>(size_);
    strings_ = grown;
    size_ = static_cast<int>(newSize);
  }
  const int offset = nextFree_;
  os_memcpy(strings_ + offset, s, len);
  strings_[offset + static_cast<int64_t>(len)] = '\0';
  nextFree_ += static_cast<int>(len) + 1;
  return offset;
}

// Ownership only changes hands, so the byte counters are left alone.
void StringTable::Swap(StringTable& other) {
  char* s = strings_;
  strings_ = other.strings_;
  other.strings_ = s;
  const int n = nextFree_;
  nextFree_ = other.nextFree_;
  other.nextFree_ = n;
  const int z = size_;
  size_ = other.size_;
  other.size_ = z;
}

int StringTable::Match(const HashTable& table, const char* s, int slot) const {
  if (slot < 0 || slot >= table.GetSize()) return 0;
  const char* stored = GetStringAddress(table.GetHashIndex(slot));
  return stored != nullptr && os_strcmp(stored, s) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// HashTable

HashTable::HashTable(const HashTable& other) { *this = other; }

// The copied entries still hold string addresses in the other table's storage. The caller must
// follow with RenewStrings, as AtomTable::CopyFrom does.
HashTable& HashTable::operator=(const HashTable& other) {
  if (this == &other) return *this;
  ReleaseHashTable();
  if (other.entry_ != nullptr && InitHashTable(other.size_) == 1) {
    os_memcpy(entry_, other.entry_, sizeof(HashEntry) * static_cast<size_t>(size_));
    entries_ = other.entries_;
  }
  return *this;
}

HashTable::~HashTable() { ReleaseHashTable(); }

int HashTable::InitHashTable(int size) {
  ReleaseHashTable();
  if (size < 1) size = 1;
  // The zeroed memory matters: index 0 is what marks a slot as empty.
  entry_ = static_cast<HashEntry*>(os_calloc(static_cast<size_t>(size), sizeof(HashEntry)));
  if (entry_ == nullptr) return 0;
  SetSize(size);
  entries_ = 0;
  entriesin += static_cast<uint32_t>(size);
  HashEntry::allocations += static_cast<uint32_t>(size);
  return 1;
}

void HashTable::ReleaseHashTable() {
  if (entry_ != nullptr) {
    os_free(entry_);
    entriesout += static_cast<uint32_t>(size_);
    HashEntry::releases += static_cast<uint32_t>(size_);
  }
  entry_ = nullptr;
  SetSize(0);
  entries_ = 0;
}

// reciprocal_ is 2^64 divided by size, rounded up: size 3 gives 6148914691236517206, and size 1
// wraps to 0. It has to match size_, so change the size through this method and not by writing
// size_ alone.
void HashTable::SetSize(int size) {
  size_ = size;
  reciprocal_ = size > 0 ? UINT64_MAX / static_cast<uint32_t>(size) + 1 : 0;
}

void HashTable::SetHashEntry(int slot, int value, int index, char* string) {
  entry_[slot].value = value;
  entry_[slot].index = index;
  entry_[slot].string = string;
}

void HashTable::Swap(HashTable& other) {
  HashEntry* e = entry_;
  entry_ = other.entry_;
  other.entry_ = e;
  const int s = size_;
  // SetSize recomputes the reciprocal on both sides, which a plain exchange of size_ would leave
  // behind.
  SetSize(other.size_);
  other.SetSize(s);
  const int n = entries_;
  entries_ = other.entries_;
  other.entries_ = n;
}

// Needed whenever the string storage has a new address. The index survives such a move, so the
// pointer is derived from it; index 0 is an empty slot and keeps its null pointer.
void HashTable::RenewStrings(char* storage) {
  for (int i = 0; i < size_; ++i) {
    if (entry_[i].index != 0) entry_[i].string = storage + entry_[i].index;
  }
}

int HashTable::HashString(const char* s) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) h = HashStep(h, *p);
  // Dropping the top bit keeps the result non-negative. FindHashLoc applies the same mask to its
  // first hash, and a caller that supplies hash1 must do so too, or the same text would start at
  // another slot.
  return static_cast<int>(h & 0x7fffffffu);
}

int HashTable::HashString2(const char* s) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) h = HashStep2(h, *p);
  return static_cast<int>(h);
}

// ---------------------------------------------------------------------------
// AtomTable

void* AtomTable::operator new(std::size_t size) noexcept { return os_malloc(size); }
void AtomTable::operator delete(void* p) noexcept { os_free(p); }

AtomTable::AtomTable(int hashSize, int stringSize, int errorAtom) {
  ++StringTable::allocations;
  ++HashTable::allocations;
  ++allocations;
  errorAtom_ = errorAtom;
  // A constructor cannot return a status, so a failed step just leaves early, and the caller has
  // to ask Initialised() before using the table.
  if (htable_.InitHashTable(hashSize) != 1) return;
  if (stable_.InitStringTable(stringSize) != 1) return;
  initialised_ = InitAtomTable(hashSize, errorAtom) == 1 ? 1 : 0;
}

AtomTable::AtomTable(const AtomTable& other) {
  ++StringTable::allocations;
  ++HashTable::allocations;
  ++allocations;
  CopyFrom(other);
}

AtomTable& AtomTable::operator=(const AtomTable& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void AtomTable::DeepCopy(const AtomTable& other) {
  if (this != &other) CopyFrom(other);
}

// The member destructors release again after this body, which has no effect because the pointers
// are null by then.
AtomTable::~AtomTable() {
  htable_.ReleaseHashTable();
  stable_.ReleaseStringTable();
  ReleaseMaps();
  ++HashTable::releases;
  ++StringTable::releases;
  ++releases;
}

// initialised_ is cleared first and taken from the source only at the end, so a copy that runs out
// of memory partway is left marked as not initialised.
void AtomTable::CopyFrom(const AtomTable& other) {
  ReleaseMaps();
  stable_ = other.stable_;
  htable_ = other.htable_;
  errorAtom_ = other.errorAtom_;
  initialised_ = 0;
  nextFree_ = 0;
  // A copy failed if the source has storage and the target has none; a source without storage
  // counts as copied.
  const bool tablesCopied = (other.stable_.Storage() == nullptr || stable_.Storage() != nullptr) &&
                            (other.htable_.entry_ == nullptr || htable_.entry_ != nullptr);
  if (!tablesCopied) return;
  if (stable_.Storage() != nullptr) htable_.RenewStrings(stable_.Storage());
  if (other.size_ > 0) {
    if (GrowAtomTable(other.size_) != 1) return;
    os_memcpy(amap_, other.amap_, sizeof(int) * static_cast<size_t>(other.size_));
    os_memcpy(arev_, other.arev_, sizeof(int) * static_cast<size_t>(other.size_));
  }
  nextFree_ = other.nextFree_;
  initialised_ = other.initialised_;
}

// Both maps share size_, so they are released together. nextFree_ is deliberately not touched:
// GrowAtomTable calls this in mid-growth and the atom count must survive it.
void AtomTable::ReleaseMaps() {
  if (amap_ != nullptr) {
    os_free(amap_);
    amapsout += static_cast<uint32_t>(size_);
  }
  if (arev_ != nullptr) {
    os_free(arev_);
    arevsout += static_cast<uint32_t>(size_);
  }
  amap_ = nullptr;
  arev_ = nullptr;
  size_ = 0;
}

// Both new maps are allocated before the old ones are given up, so a failure leaves the table as
// it was. Entries past the old size are 0, and a request no larger than the current size succeeds
// without doing anything.
int AtomTable::GrowAtomTable(int size) {
  if (size_ >= size) return 1;
  int* newMap = static_cast<int*>(os_calloc(static_cast<size_t>(size), sizeof(int)));
  int* newRev = static_cast<int*>(os_calloc(static_cast<size_t>(size), sizeof(int)));
  if (newMap == nullptr || newRev == nullptr) {
    os_free(newMap);
    os_free(newRev);
    return 0;
  }
  if (amap_ != nullptr) os_memcpy(newMap, amap_, sizeof(int) * static_cast<size_t>(size_));
  if (arev_ != nullptr) os_memcpy(newRev, arev_, sizeof(int) * static_cast<size_t>(size_));
  ReleaseMaps();
  amap_ = newMap;
  arev_ = newRev;
  size_ = size;
  amapsin += static_cast<uint32_t>(size);
  arevsin += static_cast<uint32_t>(size);
  return 1;
}

int AtomTable::InitAtomTable(int /*hashSize*/, int errorAtom) {
  ReleaseMaps();
  nextFree_ = 0;
  if (GrowAtomTable(kInitialMapSize) != 1) return 0;
  if (AddAtomFixed("<undefined>", 0) < 0) return 0;
  // Numbers without an atom of their own share the offset of "<undefined>", so asking for the text
  // of 258 gives "<undefined>". The maps must already cover CPP_FIRST_USER_ATOM entries at this
  // point.
  for (int atom = 1; atom < CPP_FIRST_USER_ATOM; ++atom) amap_[atom] = amap_[0];
  for (const char* p = kSingleCharAtoms; *p != 0; ++p) {
    const char text[2] = {*p, '\0'};
    if (AddAtomFixed(text, static_cast<unsigned char>(*p)) < 0) return 0;
  }
  for (const FixedAtom& fixed : kFixedAtoms) {
    if (AddAtomFixed(fixed.text, fixed.code) < 0) return 0;
  }
  if (errorAtom != 0 && AddAtomFixed("error", CPP_ERROR_SY) < 0) return 0;
  return LookUpAddString(kEndFixedAtoms) > 0 ? 1 : 0;
}

// Adding a string may move the storage, which would leave the address in each used slot dangling;
// comparing the pointer before and after shows when they must be renewed.
int AtomTable::StoreString(const char* s, int length) {
  char* before = stable_.Storage();
  const int offset = stable_.AddString(s, static_cast<size_t>(length));
  if (offset > 0 && stable_.Storage() != before) htable_.RenewStrings(stable_.Storage());
  return offset;
}

// Returns the slot that holds s or the empty slot where s belongs, and -1 if the probe sequence
// offers neither. Both hashes are computed in one pass over the text.
int AtomTable::FindHashLoc(const char* s) const {
  const size_t length = os_strlen(s);
  if (length > INT_MAX) return -1;
  uint32_t hash1 = 0;
  uint32_t hash2 = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) {
    hash1 = HashTable::HashStep(hash1, *p);
    hash2 = HashTable::HashStep2(hash2, *p);
  }
  return FindHashLoc(s, static_cast<int>(length), hash1 & 0x7fffffffu, hash2);
}

int AtomTable::FindHashLoc(const char* s, int length, uint32_t hash1, uint32_t hash2) const {
  const int size = htable_.size_;
  if (size <= 0) return -1;
  const HashEntry* entry = htable_.entry_;
  const char* storage = stable_.strings_;
  const int used = stable_.nextFree_;
  // Empty, or holding s in this table's own storage (an index outside the used
  // storage holds nothing). A stored text equals s when its NUL stands where
  // s ends and the bytes before it match.
  auto fits = [&](int loc) {
    const int index = entry[loc].index;
    if (index == 0) return true;
    // The last test keeps stored[length] inside the used bytes: with index 13 and 20 bytes used, a
    // length of 7 is refused, because its NUL would have to stand at offset 20.
    if (storage == nullptr || index < 0 || index >= used || length >= used - index) return false;
    const char* stored = storage + index;
    return stored[length] == '\0' && std::memcmp(stored, s, static_cast<size_t>(length)) == 0;
  };
  int loc = htable_.SlotOf(hash1);
  if (fits(loc)) return loc;
  // Each step starts from the slot just tried, so at most 17 probes are made for a text. Giving up
  // after them makes the callers enlarge the table, even if free slots remain elsewhere.
  for (int i = 0; i < 16; ++i) {
    loc = htable_.SlotOf((static_cast<uint32_t>(loc) + hash2) & 0x7fffffffu);
    if (fits(loc)) return loc;
  }
  return -1;
}

// Inline in the lookups below.
inline int AtomTable::FillSlot(int loc, const char* s, int length) {
  // FindHashLoc only returns slots that are empty or already hold this text, so an occupied one
  // needs no further comparison.
  if (!htable_.IsEmpty(loc)) return loc;
  const int offset = StoreString(s, length);
  if (offset <= 0) return -1;
  htable_.IncrementEntries();
  // The value 0 means that no atom number has been given yet; AtomOfSlot or AddAtomFixed does that
  // next. The address is read after StoreString because the storage may have moved, and the
  // renewal there skipped this slot while its index was still 0.
  htable_.SetHashEntry(loc, 0, offset, stable_.Storage() + offset);
  return loc;
}

inline int AtomTable::AtomOfSlot(int slot) {
  if (slot < 0) return -1;
  const int value = htable_.GetHashValue(slot);
  if (value != 0) return value;
  const int atom = AllocateAtom();
  // The text keeps its slot without a number in this case, and a later lookup of it tries to
  // allocate again.
  if (atom < 0) return -1;
  SetAtomValue(atom, slot);
  return atom;
}

int AtomTable::LookUpAddStringHash(const char* s) {
  int loc;
  // The search is repeated after each rebuild because slot positions change with the table size.
  // During a rebuild the lookup fails instead, which stops a rebuild from starting another one
  // inside itself.
  while ((loc = FindHashLoc(s)) < 0) {
    if (rebuilding_ || IncreaseHashTableSize() != 1) return -1;
  }
  return FillSlot(loc, s, static_cast<int>(os_strlen(s)));
}

// hash1 must be the masked first hash of exactly these length bytes. The byte at s[length] must be
// readable even if the text is not NUL-terminated, since it decides below whether a copy is
// needed.
int AtomTable::LookUpAddTextSlow(const char* s, int length, uint32_t hash1) {
  // An empty first slot ends the probe at once (most new names find one);
  // the second hash is only needed once the first slot is taken by another
  // text.
  if (htable_.size_ > 0) {
    const int first = htable_.SlotOf(hash1);
    if (htable_.IsEmpty(first)) return AtomOfSlot(FillSlot(first, s, length));
  }
  uint32_t hash2 = 0;
  for (int i = 0; i < length; ++i) hash2 = HashTable::HashStep2(hash2, static_cast<unsigned char>(s[i]));
  const int loc = FindHashLoc(s, length, hash1, hash2);
  if (loc >= 0) return AtomOfSlot(FillSlot(loc, s, length));
  // A full probe sequence: the general path rebuilds the table and looks
  // again, on a NUL-terminated copy when the text is read in place.
  if (s[length] == '\0') return AtomOfSlot(LookUpAddStringHash(s));
  // The copy goes into a fixed buffer, so a longer text that is not NUL-terminated fails here; it
  // reaches this point only when its probe sequence is full.
  if (length > kPpMaxTokenText) return -1;
  char copy[kPpTokenTextSize];
  os_memcpy(copy, s, static_cast<size_t>(length));
  copy[length] = '\0';
  return AtomOfSlot(LookUpAddStringHash(copy));
}

int AtomTable::LookUpAddString(const char* s) { return AtomOfSlot(LookUpAddStringHash(s)); }

int AtomTable::LookUpAddString(const char* s, int length) {
  uint32_t hash1 = 0;
  for (int i = 0; i < length; ++i) hash1 = HashTable::HashStep(hash1, static_cast<unsigned char>(s[i]));
  return LookUpAddText(s, length, hash1 & 0x7fffffffu);
}

int AtomTable::AllocateAtom() {
  if (nextFree_ >= size_) {
    if (size_ > INT_MAX / 2 || GrowAtomTable(size_ * 2) != 1) return -1;
  }
  // -1 marks an atom without text until the caller links it to a slot with SetAtomValue.
  amap_[nextFree_] = -1;
  arev_[nextFree_] = Reverse(nextFree_);
  return nextFree_++;
}

// Enters a text under a number chosen by the caller, which may lie beyond nextFree_ and leave a
// gap. arev_ is not written here; only AllocateAtom fills it.
int AtomTable::AddAtomFixed(const char* s, int atom) {
  if (atom < 0) return -1;
  const int slot = LookUpAddStringHash(s);
  if (slot < 0) return -1;
  if (nextFree_ >= size_ || atom >= size_) {
    const int64_t doubled = static_cast<int64_t>(size_) * 2;
    // Takes the larger of doubling and just reaching the atom: with 100 entries, atom 120 grows
    // the maps to 200 and atom 250 grows them to 251.
    const int64_t wanted = doubled > atom + int64_t{1} ? doubled : atom + int64_t{1};
    if (wanted > INT_MAX || GrowAtomTable(static_cast<int>(wanted)) != 1) return -1;
  }
  htable_.SetHashEntry(slot, atom);
  amap_[atom] = htable_.GetHashIndex(slot);
  // Moves the next free number past this atom so that AllocateAtom cannot hand it out again.
  if (atom >= nextFree_) nextFree_ = atom + 1;
  return atom;
}

namespace {

// Each byte with its bits in reverse order.
struct ByteReversal {
  uint8_t of[256] = {};
  constexpr ByteReversal() {
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      // Bit i moves to bit 7 - i, so 0x06 becomes 0x60.
      for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
      of[b] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ByteReversal kByteReversal;

}  // namespace

// Mirrors the number within a 20-bit field, so neighbouring atoms get values far apart: 1 gives
// 524288, 2 gives 262144 and 3 gives 786432. Numbers of 2^20 and above are mirrored within their
// own bit width instead.
int AtomTable::Reverse(int x) {
  if (x == 0) return 0;
  const uint32_t u = static_cast<uint32_t>(x);
  if (u < (1u << 20)) {
    // Reversing the b significant bits and shifting them up to 20 bits is
    // reversing all 20 bits of the field.
    return static_cast<int>((static_cast<uint32_t>(kByteReversal.of[u & 0xff]) << 12) |
                            (static_cast<uint32_t>(kByteReversal.of[(u >> 8) & 0xff]) << 4) |
                            (static_cast<uint32_t>(kByteReversal.of[u >> 16]) >> 4));
  }
  const int bits = std::bit_width(u);
  // The significant bits in reverse order: all 32 reversed a byte at a time,
  // then shifted down past the leading zeros.
  const uint32_t all = (static_cast<uint32_t>(kByteReversal.of[u & 0xff]) << 24) |
                       (static_cast<uint32_t>(kByteReversal.of[(u >> 8) & 0xff]) << 16) |
                       (static_cast<uint32_t>(kByteReversal.of[(u >> 16) & 0xff]) << 8) |
                       static_cast<uint32_t>(kByteReversal.of[u >> 24]);
  // With 0x100000, 21 bits are significant: the full reversal is 0x800, and shifting it down by 11
  // gives 1.
  uint32_t r = all >> (32 - bits);
  if (bits < 20) r <<= (20 - bits);
  return static_cast<int>(r);
}

// Builds the new table in the members while the old contents wait in locals, and either finishes
// completely or puts everything back. Only texts that have an atom are carried over, and slots and
// offsets may differ afterwards.
bool AtomTable::RebuildWithHashSize(int hashSize) {
  StringTable oldStrings;
  HashTable oldHash;
  // Set the current contents aside (plain member moves; nothing is copied).
  oldStrings.Swap(stable_);
  oldHash.Swap(htable_);
  int* oldMap = amap_;
  int* oldRev = arev_;
  const int oldNext = nextFree_;
  const int oldSize = size_;
  amap_ = nullptr;
  arev_ = nullptr;
  size_ = 0;
  nextFree_ = 0;

  // A full probe sequence in the new table now fails the rebuild instead of starting a nested one;
  // IncreaseHashTableSize then tries a larger size.
  rebuilding_ = true;
  bool ok = htable_.InitHashTable(hashSize) == 1 &&
            stable_.InitStringTable(oldStrings.Size()) == 1 &&
            InitAtomTable(hashSize, errorAtom_) == 1 && GrowAtomTable(oldSize) == 1;
  // Every later atom keeps its number, its text and its reversed value.
  for (int atom = nextFree_; ok && atom < oldNext; ++atom) {
    const char* text = oldStrings.GetStringAddress(oldMap[atom]);
    // An atom whose old entry is not a positive offset has no text to enter, so only its number is
    // preserved.
    if (oldMap[atom] > 0 && text != nullptr) {
      ok = AddAtomFixed(text, atom) == atom;
    } else {
      amap_[atom] = -1;
    }
  }
  rebuilding_ = false;

  if (!ok) {
    // Frees the partly built maps before the old ones return. The partly built tables move into
    // the locals and are released when those go out of scope.
    ReleaseMaps();
    stable_.Swap(oldStrings);
    htable_.Swap(oldHash);
    amap_ = oldMap;
    arev_ = oldRev;
    size_ = oldSize;
    nextFree_ = oldNext;
    return false;
  }
  // Re-entering atoms through AddAtomFixed leaves arev_ unset, so the old values are copied
  // across.
  for (int atom = 0; atom < oldNext; ++atom) arev_[atom] = oldRev[atom];
  // Trailing atoms without text did not pass through AddAtomFixed and so did not advance
  // nextFree_; without this line their numbers would be given out twice.
  if (nextFree_ < oldNext) nextFree_ = oldNext;
  os_free(oldMap);
  os_free(oldRev);
  amapsout += static_cast<uint32_t>(oldSize);
  arevsout += static_cast<uint32_t>(oldSize);
  ++HashTable::allocations;
  ++HashTable::releases;
  ++StringTable::allocations;
  ++StringTable::releases;
  return true;
}

int AtomTable::IncreaseHashTableSize() {
  int64_t size = htable_.GetSize();
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The size grows on every attempt, even after a failed rebuild: a table of 100 slots tries 201
    // and then 403.
    size = size * 2 + 1;
    if (size > INT_MAX / 2) return 0;
    if (RebuildWithHashSize(static_cast<int>(size))) return 1;
  }
  return 0;
}

// Always returns printable text, with a placeholder for numbers that have none. A pointer into the
// string table is valid only until its storage moves or is released.
const char* AtomTable::AtomStringOutside(int atom) const {
  if (atom == 0) return "<null atom>";
  if (atom == -1) return "<EOF>";
  if (atom < 1 || atom >= nextFree_) return "<invalid atom>";
  const char* text = stable_.GetStringAddress(amap_[atom]);
  if (text == nullptr) return "<internal error: atom has a bad string offset>";
  return text;
}

// Fixed atoms entered by AddAtomFixed have no reversed value and give 0, as do numbers out of
// range.
int AtomTable::GetReversedAtom(int atom) const {
  if (atom > 0 && atom < nextFree_) return arev_[atom];
  return 0;
}

// ---------------------------------------------------------------------------
// Compile tables and their kept storage

AtomTable::AtomTable(KeptStorageTag) {
  ++StringTable::allocations;
  ++HashTable::allocations;
  ++allocations;
}

// Builds a full table when there is no image or no kept storage, and otherwise fills the kept
// storage from the image. May return null or a table that is not initialised, so the caller must
// check both. Hand the table back through DeleteCompileTable if its storage is to be reused.
AtomTable* AtomTable::NewCompileTable() {
  if (!g_image.valid || g_kept.entry == nullptr) {
    AtomTable* table = new AtomTable(kHashSize, kStringSize, 0);
    // The class's operator new is noexcept, so running out of memory yields null here instead of
    // an exception.
    if (table == nullptr || !table->Initialised() || g_image.valid) return table;
    // The first table of the process: remember its fixed atoms. Each stored
    // string has one slot, found by the lookup that entered it.
    const StringTable& strings = table->stable_;
    FixedAtomImage& image = g_image;
    if (strings.nextFree_ > FixedAtomImage::kMaxStringBytes || table->nextFree_ > FixedAtomImage::kMaxAtoms) {
      return table;
    }
    int count = 0;
    // Walks the strings in storage order: "<undefined>" has 11 characters and starts at 1, so the
    // next string starts at 13.
    for (int offset = 1; offset < strings.nextFree_;) {
      const char* text = strings.strings_ + offset;
      const int loc = table->FindHashLoc(text);
      // Any mismatch abandons only the image; the table itself is complete and is still returned,
      // and a later call may try again.
      if (count == FixedAtomImage::kMaxSlots || loc < 0 || table->htable_.entry_[loc].index != offset) return table;
      image.slot[count] = loc;
      image.entry[count] = table->htable_.entry_[loc];
      ++count;
      offset += static_cast<int>(os_strlen(text)) + 1;
    }
    // Each used slot must have been met in the walk, or the image would miss entries that entries_
    // counts.
    if (count != table->htable_.entries_) return table;
    image.slotCount = count;
    image.stringBytes = strings.nextFree_;
    image.nextFree = table->nextFree_;
    os_memcpy(image.strings, strings.strings_, static_cast<size_t>(image.stringBytes));
    os_memcpy(image.amap, table->amap_, sizeof(int) * static_cast<size_t>(image.nextFree));
    os_memcpy(image.arev, table->arev_, sizeof(int) * static_cast<size_t>(image.nextFree));
    // Set last, so the early returns above leave a half-filled image that is never used.
    image.valid = true;
    return table;
  }
  AtomTable* table = new AtomTable(KeptStorageTag{});
  if (table == nullptr) return nullptr;
  table->AdoptKeptStorage();
  return table;
}

// Requires a valid image and kept storage that ClearToFixedAtoms has cleaned. The recorded slot
// positions fit because the kept hash table has kHashSize slots, the size the image was taken
// from.
void AtomTable::AdoptKeptStorage() {
  const FixedAtomImage& image = g_image;
  // The storage counts as allocated anew, as the constructor counts it.
  htable_.entry_ = g_kept.entry;
  htable_.SetSize(kHashSize);
  htable_.entries_ = image.slotCount;
  HashTable::entriesin += static_cast<uint32_t>(kHashSize);
  HashEntry::allocations += static_cast<uint32_t>(kHashSize);
  stable_.strings_ = g_kept.strings;
  stable_.size_ = kStringSize;
  stable_.nextFree_ = image.stringBytes;
  StringTable::inchars += static_cast<uint32_t>(kStringSize);
  amap_ = g_kept.amap;
  arev_ = g_kept.arev;
  size_ = kInitialMapSize;
  amapsin += static_cast<uint32_t>(kInitialMapSize);
  arevsin += static_cast<uint32_t>(kInitialMapSize);
  // The table owns the storage from here on; emptying g_kept prevents a second table from taking
  // the same blocks.
  g_kept = KeptStorage{};

  // Only the fixed strings are rewritten. Bytes left from earlier words lie beyond nextFree_,
  // where no offset leads.
  os_memcpy(stable_.strings_, image.strings, static_cast<size_t>(image.stringBytes));
  for (int i = 0; i < image.slotCount; ++i) {
    HashEntry& entry = htable_.entry_[image.slot[i]];
    entry = image.entry[i];
    // The recorded address points into the storage of the table the image came from, so it is
    // replaced with one in this storage.
    entry.string = stable_.strings_ + entry.index;
  }
  os_memcpy(amap_, image.amap, sizeof(int) * static_cast<size_t>(image.nextFree));
  os_memcpy(arev_, image.arev, sizeof(int) * static_cast<size_t>(image.nextFree));
  nextFree_ = image.nextFree;
  errorAtom_ = 0;
  initialised_ = 1;
}

// Returns true if the storage is ready to be kept. A false result may come after some slots were
// already cleared, so the table must then be destroyed and not used further.
bool AtomTable::ClearToFixedAtoms() {
  const FixedAtomImage& image = g_image;
  // A table that has grown in any of its parts no longer has the standard sizes that
  // AdoptKeptStorage assumes, so it is refused.
  if (!image.valid || initialised_ == 0 || errorAtom_ != 0 || htable_.size_ != kHashSize ||
      htable_.entry_ == nullptr || stable_.size_ != kStringSize || stable_.strings_ == nullptr ||
      size_ != kInitialMapSize || nextFree_ < image.nextFree || stable_.nextFree_ < image.stringBytes) {
    return false;
  }
  int cleared = 0;
  const int added = nextFree_ - image.nextFree;
  // Chooses the cheaper way to clear: with 3200 slots, up to 100 added words are looked up one by
  // one, and from 101 on the whole table is scanned.
  if (static_cast<int64_t>(added) * 32 > htable_.size_) {
    // Many words: one pass over the slots clears every one that holds a
    // string stored after the fixed atoms' (the fixed atoms' own slots are
    // written again from the image when the storage is taken).
    // One unsigned compare per slot: a negative index is also above the
    // fixed atoms' bytes, and is told apart only then.
    const unsigned fixedBytes = static_cast<unsigned>(image.stringBytes);
    HashEntry* const entries = htable_.entry_;
    const int slots = htable_.size_;
    for (int loc = 0; loc < slots; ++loc) {
      HashEntry& entry = entries[loc];
      if (static_cast<unsigned>(entry.index) >= fixedBytes) {
        if (entry.index < 0) return false;
        entry = HashEntry{0, 0, nullptr};
        ++cleared;
      }
    }
    // Fixed slots plus cleared slots must account for every entry in use; otherwise the storage is
    // not kept.
    if (image.slotCount + cleared != htable_.entries_) return false;
    const size_t past = static_cast<size_t>(added);
    os_memset(amap_ + image.nextFree, 0, sizeof(int) * past);
    os_memset(arev_ + image.nextFree, 0, sizeof(int) * past);
    return true;
  }
  // Few words: each is looked up and its slot cleared, newest first: a
  // word's probe sequence only passes slots taken before it, so each lookup
  // still finds its word while the later ones are gone.
  for (int atom = nextFree_ - 1; atom >= image.nextFree; --atom) {
    const int offset = amap_[atom];
    if (offset <= 0) continue;  // an atom without a string
    // A later atom may point to a fixed atom's text, whose slot must not be cleared here, so the
    // storage is given up instead.
    if (offset < image.stringBytes || offset >= stable_.nextFree_) return false;
    const int loc = FindHashLoc(stable_.strings_ + offset);
    // Also catches two atoms that share one text: the first lookup clears the slot, so the second
    // no longer finds this offset.
    if (loc < 0 || htable_.entry_[loc].index != offset) return false;
    htable_.entry_[loc] = HashEntry{0, 0, nullptr};
    ++cleared;
  }
  // A string entered without an atom of its own would still hold its slot.
  if (image.slotCount + cleared != htable_.entries_) return false;
  const size_t past = static_cast<size_t>(nextFree_ - image.nextFree);
  os_memset(amap_ + image.nextFree, 0, sizeof(int) * past);
  os_memset(arev_ + image.nextFree, 0, sizeof(int) * past);
  return true;
}

void AtomTable::DeleteCompileTable(AtomTable* table) {
  if (table == nullptr) return;
  // Only one set is kept, so while it is occupied a further table takes the ordinary route and the
  // destructor frees its storage.
  if (g_kept.entry == nullptr && table->ClearToFixedAtoms()) {
    // Counted as released, as the destructor counts storage it frees.
    HashTable::entriesout += static_cast<uint32_t>(table->htable_.size_);
    HashEntry::releases += static_cast<uint32_t>(table->htable_.size_);
    StringTable::outchars += static_cast<uint32_t>(table->stable_.size_);
    amapsout += static_cast<uint32_t>(table->size_);
    arevsout += static_cast<uint32_t>(table->size_);
    g_kept = KeptStorage{table->htable_.entry_, table->stable_.strings_, table->amap_, table->arev_};
    // With the pointers cleared, the destructor neither frees the blocks that g_kept now owns nor
    // counts them a second time.
    table->htable_.entry_ = nullptr;
    table->htable_.SetSize(0);
    table->htable_.entries_ = 0;
    table->stable_.strings_ = nullptr;
    table->stable_.size_ = 0;
    table->stable_.nextFree_ = 0;
    table->amap_ = nullptr;
    table->arev_ = nullptr;
    table->size_ = 0;
  }
  delete table;
}

// The image stays valid, so the next compile table is built in full and its storage can be kept
// again when it is deleted.
void AtomTable::ReleaseKeptStorage() {
  os_free(g_kept.entry);
  os_free(g_kept.strings);
  os_free(g_kept.amap);
  os_free(g_kept.arev);
  g_kept = KeptStorage{};
}
