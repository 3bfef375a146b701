// Atom table: fixed atoms, lookups, placeholder texts, reversed atoms, the two
// hashes, and growth of the string storage and of the hash table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/preprocessor/atom_table.h"
#include "platform/pvx_test_hooks.h"

namespace {

AtomTable* NewStandardTable() {
  return new AtomTable(AtomTable::kHashSize, AtomTable::kStringSize, 0);
}

TEST(AtomTable, FreshTableHasFixedAtomsAndFirstUserAtom) {
  AtomTable* t = NewStandardTable();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Initialised());
  EXPECT_EQ(t->NextFree(), 290);  // 289 is taken by the end marker
  EXPECT_EQ(t->LookUpAddString("<*** end fixed atoms ***>"), 289);
  EXPECT_EQ(t->LookUpAddString(";"), 59);
  EXPECT_EQ(t->LookUpAddString("&&"), 257);
  EXPECT_EQ(t->LookUpAddString(">>="), 280);
  EXPECT_EQ(t->LookUpAddString("%>"), 288);
  EXPECT_EQ(t->LookUpAddString("<string-const>"), 278);
  EXPECT_EQ(t->NextFree(), 290) << "looking up fixed atoms creates nothing";
  delete t;
}

TEST(AtomTable, SameStringSameAtomNewStringNextAtom) {
  AtomTable* t = NewStandardTable();
  const int a = t->LookUpAddString("alpha");
  EXPECT_EQ(a, 290);
  EXPECT_EQ(t->LookUpAddString("alpha"), a);
  EXPECT_EQ(t->LookUpAddString("beta"), a + 1);
  EXPECT_STREQ(t->GetAtomString(a), "alpha");
  EXPECT_STREQ(t->GetAtomString(a + 1), "beta");
  EXPECT_EQ(t->AddAtom("alpha"), a);
  delete t;
}

TEST(AtomTable, AtomStringPlaceholders) {
  AtomTable* t = NewStandardTable();
  struct Case {
    int atom;
    const char* text;
  } cases[] = {
      {258, "<undefined>"},  {266, "<undefined>"}, {36, "<undefined>"},
      {10, "<undefined>"},   {200, "<undefined>"}, {0, "<null atom>"},
      {-1, "<EOF>"},         {-7, "<invalid atom>"}, {t->NextFree(), "<invalid atom>"},
      {59, ";"},             {'#', "#"},          {270, "<ident>"},
      {267, "<float-const>"}, {289, "<*** end fixed atoms ***>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(t->GetAtomString(c.atom), c.text) << c.atom;
  delete t;
}

TEST(AtomTable, ErrorAtomSwitch) {
  AtomTable* t = new AtomTable(AtomTable::kHashSize, AtomTable::kStringSize, 1);
  EXPECT_STREQ(t->GetAtomString(266), "error");
  EXPECT_EQ(t->LookUpAddString("error"), 266);
  EXPECT_EQ(t->LookUpAddString("<*** end fixed atoms ***>"), 289);
  delete t;
}

TEST(AtomTable, ReversedAtoms) {
  EXPECT_EQ(AtomTable::Reverse(0), 0);
  EXPECT_EQ(AtomTable::Reverse(1), 524288);
  EXPECT_EQ(AtomTable::Reverse(2), 262144);
  EXPECT_EQ(AtomTable::Reverse(3), 786432);
  EXPECT_EQ(AtomTable::Reverse(289), 542720);
  // 20 significant bits or more: the bits reversed, no shift.
  EXPECT_EQ(AtomTable::Reverse(0x80001), 0x80001);
  EXPECT_EQ(AtomTable::Reverse(0x100000), 1);

  AtomTable* t = NewStandardTable();
  EXPECT_EQ(t->GetReversedAtom(59), 0) << "fixed atoms keep 0";
  EXPECT_EQ(t->GetReversedAtom(289), 542720);
  EXPECT_EQ(t->GetReversedAtom(0), 0);
  EXPECT_EQ(t->GetReversedAtom(t->NextFree()), 0);
  const int a = t->LookUpAddString("gamma");
  EXPECT_EQ(t->GetReversedAtom(a), AtomTable::Reverse(a));
  delete t;
}

// Widths that span several bytes: the significant bits come out in reverse
// order whichever bytes they lie in.
TEST(AtomTable, ReversedAtomsAcrossBytes) {
  const struct {
    int atom;
    int reversed;
  } cases[] = {
      {0x12345, 0xA2C48},        // 17 bits, shifted up to 20
      {0xABCDE, 0x7B3D5},        // exactly 20 bits
      {0x40000000, 1},           // 31 bits
      {0x7fffffff, 0x7fffffff},  // all ones stay all ones
  };
  for (const auto& c : cases) EXPECT_EQ(AtomTable::Reverse(c.atom), c.reversed) << c.atom;
}

TEST(AtomTable, Hashes) {
  EXPECT_EQ(HashTable::HashString("abc"), 1177801555);
  EXPECT_EQ(HashTable::HashString2("abc"), 1911774302);
  EXPECT_EQ(HashTable::HashString(""), 0);
  EXPECT_EQ(HashTable::HashString2(""), 0);
  // Worked by hand: h = 'a' * 197 = 19109; second: 'a' * 37 = 3589.
  EXPECT_EQ(HashTable::HashString("a"), 19109);
  EXPECT_EQ(HashTable::HashString2("a"), 3589);
  // Long strings wrap around; HashString keeps bit 31 clear, bytes count unsigned.
  const std::string high(40, '\xff');
  EXPECT_GE(HashTable::HashString(high.c_str()), 0);
  EXPECT_NE(HashTable::HashString("\xff"), HashTable::HashString("\x7f"));
  EXPECT_EQ(HashTable::HashString("\xff"), 255 * 197);
}

// Enough distinct strings to pass the 278,528 bytes of storage: the storage
// moves, every earlier atom keeps its text and every earlier string is found.
TEST(AtomTable, StringStorageGrowthKeepsAtoms) {
  AtomTable* t = NewStandardTable();
  std::vector<int> atoms;
  std::vector<std::string> texts;
  char buf[64];
  const int before = t->Strings().Size();
  for (int i = 0; t->Strings().Size() == before || i < 20000; ++i) {
    std::snprintf(buf, sizeof buf, "identifier_number_%07d", i);
    texts.emplace_back(buf);
    atoms.push_back(t->LookUpAddString(buf));
    ASSERT_GT(atoms.back(), 0);
  }
  EXPECT_GT(t->Strings().Size(), before);
  for (size_t i = 0; i < atoms.size(); ++i) {
    ASSERT_EQ(atoms[i], 290 + static_cast<int>(i));
    ASSERT_STREQ(t->GetAtomString(atoms[i]), texts[i].c_str());
    ASSERT_EQ(t->LookUpAddString(texts[i].c_str()), atoms[i]);
  }
  // The slots' string addresses follow the storage.
  const HashTable& h = t->Hash();
  for (int slot = 0; slot < h.GetSize(); ++slot) {
    if (!h.IsEmpty(slot)) {
      ASSERT_EQ(h.GetHashString(slot), t->Strings().Storage() + h.GetHashIndex(slot));
    }
  }
  delete t;
}

// A small hash table fills up, so probe sequences are exhausted and the table is
// rebuilt (several times); atoms keep number, text and reversed value.
TEST(AtomTable, RebuildAfterExhaustedProbesKeepsAtoms) {
  AtomTable* t = new AtomTable(101, 4096, 0);
  ASSERT_TRUE(t->Initialised());
  EXPECT_EQ(t->Hash().GetSize(), 101);
  std::vector<int> atoms;
  std::vector<std::string> texts;
  char buf[32];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buf, sizeof buf, "v%d", i);
    texts.emplace_back(buf);
    atoms.push_back(t->LookUpAddString(buf));
    ASSERT_EQ(atoms.back(), 290 + i);
  }
  EXPECT_GT(t->Hash().GetSize(), 3000);
  EXPECT_EQ(t->LookUpAddString(";"), 59);
  EXPECT_EQ(t->LookUpAddString("<*** end fixed atoms ***>"), 289);
  for (size_t i = 0; i < atoms.size(); ++i) {
    ASSERT_STREQ(t->GetAtomString(atoms[i]), texts[i].c_str());
    ASSERT_EQ(t->GetReversedAtom(atoms[i]), AtomTable::Reverse(atoms[i]));
    ASSERT_EQ(t->LookUpAddString(texts[i].c_str()), atoms[i]);
  }
  EXPECT_EQ(t->LookUpAddString("fresh"), 3290);
  delete t;
}

// A text and the same text with more characters appended that meet in the
// same first slot of a small table: each keeps an atom of its own, whichever
// is entered first and whichever form of the lookup (text alone, or text with
// its length) enters or finds it.
TEST(AtomTable, TextsSharingAPrefixAndASlotStayApart) {
  constexpr int kSlots = 101;
  struct Pair {
    std::string shorter;
    std::string longer;
  };
  std::vector<Pair> pairs;
  for (int i = 0; pairs.size() < 6 && i < 100000; ++i) {
    const std::string s = "n" + std::to_string(i);
    for (const char* tail : {"x", "_y", "0"}) {
      const std::string l = s + tail;
      if (HashTable::HashString(s.c_str()) % kSlots == HashTable::HashString(l.c_str()) % kSlots) {
        pairs.push_back({s, l});
      }
    }
  }
  ASSERT_GE(pairs.size(), 6u);
  for (bool shortFirst : {true, false}) {
    SCOPED_TRACE(shortFirst ? "shorter first" : "longer first");
    AtomTable t(kSlots, 4096, 0);
    ASSERT_TRUE(t.Initialised());
    for (const Pair& p : pairs) {
      const std::string& first = shortFirst ? p.shorter : p.longer;
      const std::string& second = shortFirst ? p.longer : p.shorter;
      const int a = t.LookUpAddString(first.c_str(), static_cast<int>(first.size()));
      const int b = t.LookUpAddString(second.c_str());
      EXPECT_NE(a, b) << first << " / " << second;
      EXPECT_STREQ(t.GetAtomString(a), first.c_str());
      EXPECT_STREQ(t.GetAtomString(b), second.c_str());
      EXPECT_EQ(t.LookUpAddString(first.c_str()), a);
      EXPECT_EQ(t.LookUpAddString(second.c_str(), static_cast<int>(second.size())), b);
    }
  }
}

// A hash table smaller than the fixed atoms grows while they are entered.
TEST(AtomTable, TinyHashTableStillInitialises) {
  AtomTable* t = new AtomTable(7, 64, 0);
  ASSERT_TRUE(t->Initialised());
  EXPECT_EQ(t->LookUpAddString("&&"), 257);
  EXPECT_EQ(t->LookUpAddString("<*** end fixed atoms ***>"), 289);
  EXPECT_EQ(t->LookUpAddString("x"), 290);
  delete t;
}

TEST(AtomTable, CopiesAreIndependent) {
  AtomTable* t = NewStandardTable();
  const int a = t->LookUpAddString("shared");
  AtomTable copy(*t);
  EXPECT_EQ(copy.LookUpAddString("shared"), a);
  EXPECT_EQ(copy.LookUpAddString("only_in_copy"), a + 1);
  EXPECT_EQ(t->LookUpAddString("only_in_original"), a + 1);
  EXPECT_STREQ(copy.GetAtomString(a + 1), "only_in_copy");
  EXPECT_STREQ(t->GetAtomString(a + 1), "only_in_original");
  delete t;
  EXPECT_STREQ(copy.GetAtomString(a), "shared");  // the copy owns its storage
  copy = copy;
  EXPECT_STREQ(copy.GetAtomString(a), "shared");
}

TEST(AtomTable, AllocationFailureLeavesTableUninitialised) {
  pvx::FailNthAllocation(1);
  AtomTable* t = NewStandardTable();  // the object itself
  EXPECT_EQ(t, nullptr);
  pvx::FailNthAllocation(3);  // object, hash slots, then the storage fails
  t = NewStandardTable();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->Initialised());
  EXPECT_EQ(t->LookUpAddString("x"), -1);
  EXPECT_STREQ(t->GetAtomString(300), "<invalid atom>");
  delete t;
  pvx::FailNthAllocation(0);
}

// The storage of a finished compile table is kept and the next compile table
// starts from it: that table must be the fresh table of the fixed atoms, with
// nothing of the earlier compile left in its slots or maps, and its storage
// counted as if allocated anew.
struct StorageCounters {
  uint32_t entriesIn, entriesOut, slotsIn, slotsOut, charsIn, charsOut, mapsIn, mapsOut, revsIn, revsOut;
  static StorageCounters Now() {
    return {HashTable::entriesin,  HashTable::entriesout, HashEntry::allocations, HashEntry::releases,
            StringTable::inchars,  StringTable::outchars, AtomTable::amapsin,     AtomTable::amapsout,
            AtomTable::arevsin,    AtomTable::arevsout};
  }
};

TEST(AtomTable, CompileTableAfterAFullOneIsFresh) {
  struct Scenario {
    const char* name;
    int farAtom;  // entered with AddAtomFixed after the words; past 8703 the maps grow
  } scenarios[] = {{"standard sizes, kept", 6000}, {"grown maps, not kept", 9000}};
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    AtomTable* used = AtomTable::NewCompileTable();
    ASSERT_NE(used, nullptr);
    char buf[32];
    // 5000 words fill about a quarter of the slots, so many lie behind others
    // on their probe sequence.
    for (int i = 0; i < 5000; ++i) {
      std::snprintf(buf, sizeof buf, "word_%d", i);
      ASSERT_EQ(used->LookUpAddString(buf), 290 + i);
    }
    ASSERT_EQ(used->AllocateAtom(), 5290);  // an atom without a string
    ASSERT_EQ(used->AddAtomFixed("far", sc.farAtom), sc.farAtom);
    AtomTable::DeleteCompileTable(used);

    const StorageCounters before = StorageCounters::Now();
    AtomTable* t = AtomTable::NewCompileTable();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Initialised());
    const StorageCounters made = StorageCounters::Now();
    EXPECT_EQ(made.entriesIn - before.entriesIn, 18253u);
    EXPECT_EQ(made.slotsIn - before.slotsIn, 18253u);
    EXPECT_EQ(made.charsIn - before.charsIn, 278528u);
    EXPECT_EQ(made.mapsIn - before.mapsIn, 8704u);
    EXPECT_EQ(made.revsIn - before.revsIn, 8704u);

    EXPECT_EQ(t->NextFree(), 290);
    // "<undefined>", the 25 characters, the 30 operators and token classes, the end marker.
    EXPECT_EQ(t->Hash().GetEntries(), 57);
    int used_slots = 0;
    for (int slot = 0; slot < t->Hash().GetSize(); ++slot) {
      if (t->Hash().IsEmpty(slot)) continue;
      ++used_slots;
      ASSERT_EQ(t->Hash().GetHashString(slot), t->Strings().Storage() + t->Hash().GetHashIndex(slot));
    }
    EXPECT_EQ(used_slots, 57);
    EXPECT_EQ(t->LookUpAddString(";"), 59);
    EXPECT_EQ(t->LookUpAddString(">>="), 280);
    EXPECT_STREQ(t->GetAtomString(258), "<undefined>");
    EXPECT_STREQ(t->GetAtomString(5000), "<invalid atom>");
    // Words of the earlier compile are new words here.
    EXPECT_EQ(t->LookUpAddString("word_4999"), 290);
    EXPECT_EQ(t->LookUpAddString("far"), 291);
    EXPECT_EQ(t->GetReversedAtom(290), AtomTable::Reverse(290));
    // Atoms skipped by a fixed entry have the empty text (offset 0) and no reversed value.
    ASSERT_EQ(t->AddAtomFixed("far_again", 7000), 7000);
    EXPECT_STREQ(t->GetAtomString(5290), "");
    EXPECT_STREQ(t->GetAtomString(6000), "");
    EXPECT_EQ(t->GetReversedAtom(5290), 0);
    EXPECT_EQ(t->LookUpAddString("after"), 7001);

    AtomTable::DeleteCompileTable(t);
    const StorageCounters gone = StorageCounters::Now();
    EXPECT_EQ(gone.entriesOut - made.entriesOut, 18253u);
    EXPECT_EQ(gone.slotsOut - made.slotsOut, 18253u);
    EXPECT_EQ(gone.charsOut - made.charsOut, 278528u);
    EXPECT_EQ(gone.mapsOut - made.mapsOut, 8704u);
    EXPECT_EQ(gone.revsOut - made.revsOut, 8704u);
  }
}

// Only the object is allocated when kept storage is there; a failure to
// allocate it fails as for a new table, and the kept storage stays for later.
TEST(AtomTable, CompileTableTakesKeptStorage) {
  AtomTable::DeleteCompileTable(AtomTable::NewCompileTable());
  const unsigned long calls = pvx::AllocationCalls();
  AtomTable* t = AtomTable::NewCompileTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(pvx::AllocationCalls() - calls, 1u);
  AtomTable::DeleteCompileTable(t);

  pvx::FailNthAllocation(1);
  EXPECT_EQ(AtomTable::NewCompileTable(), nullptr);
  pvx::FailNthAllocation(0);
  t = AtomTable::NewCompileTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->LookUpAddString("x"), 290);
  AtomTable::DeleteCompileTable(t);
  AtomTable::ReleaseKeptStorage();
}

// A finished compile table is cleared for the next compile whether it holds
// a few words (each slot found by a lookup) or many (one pass over the
// slots): either way the storage is kept (the next table allocates only its
// object) and the next table holds the fixed atoms alone.
TEST(AtomTable, CompileTableIsKeptAfterFewOrManyWords) {
  for (int words : {100, 1000}) {
    SCOPED_TRACE(words);
    AtomTable* used = AtomTable::NewCompileTable();
    ASSERT_NE(used, nullptr);
    char buf[32];
    for (int i = 0; i < words; ++i) {
      std::snprintf(buf, sizeof buf, "w%d", i);
      ASSERT_EQ(used->LookUpAddString(buf), 290 + i);
    }
    AtomTable::DeleteCompileTable(used);
    const unsigned long calls = pvx::AllocationCalls();
    AtomTable* t = AtomTable::NewCompileTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pvx::AllocationCalls() - calls, 1u) << "the storage was kept";
    EXPECT_EQ(t->NextFree(), 290);
    EXPECT_EQ(t->Hash().GetEntries(), 57);
    int usedSlots = 0;
    for (int slot = 0; slot < t->Hash().GetSize(); ++slot) usedSlots += t->Hash().IsEmpty(slot) ? 0 : 1;
    EXPECT_EQ(usedSlots, 57);
    std::snprintf(buf, sizeof buf, "w%d", words - 1);
    EXPECT_EQ(t->LookUpAddString(buf), 290);
    EXPECT_EQ(t->LookUpAddString("w0"), 291);
    EXPECT_EQ(t->LookUpAddString("&&"), 257);
    AtomTable::DeleteCompileTable(t);
  }
  AtomTable::ReleaseKeptStorage();
}

// Names read in place are compared with the string in their first slot a word
// at a time. The slot may hold a shorter or longer string sharing the name's
// bytes, stored last so that nothing follows it in the storage; each name is
// read from a buffer that ends one byte after it, as the source text does.
TEST(AtomTable, NamesReadInPlaceAgainstStringsSharingTheirSlot) {
  constexpr int kSlots = 101;
  constexpr char kBase36[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto slotOf = [](const std::string& s) { return HashTable::HashString(s.c_str()) % kSlots; };
  auto lookUpInPlace = [](AtomTable& t, const std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(';');
    uint32_t hash = 0;
    for (char c : name) hash = HashTable::HashStep(hash, static_cast<unsigned char>(c));
    return t.LookUpAddText(buffer.data(), static_cast<int>(name.size()), hash & 0x7fffffffu);
  };
  // Lengths on both sides of the four- and eight-byte compares.
  const struct {
    int stemLength;
    const char* tail;
  } cases[] = {{3, "x"}, {4, "_y"}, {6, "ab"}, {7, "z"}, {8, "q"}, {9, "0123456"}, {15, "w"}, {16, "_"}};
  for (const auto& c : cases) {
    std::string stem, longer;
    for (int i = 0; i < 100000 && longer.empty(); ++i) {
      // "n" and i in base 36, written with c.stemLength - 1 characters.
      std::string s(static_cast<size_t>(c.stemLength), 'a');
      s[0] = 'n';
      for (int k = c.stemLength - 1, v = i; k > 0; --k, v /= 36) s[static_cast<size_t>(k)] = kBase36[v % 36];
      if (slotOf(s) == slotOf(s + c.tail)) {
        stem = s;
        longer = s + c.tail;
      }
    }
    ASSERT_FALSE(longer.empty()) << c.stemLength;
    for (bool shortFirst : {true, false}) {
      SCOPED_TRACE(stem + (shortFirst ? " before " : " after ") + longer);
      AtomTable t(kSlots, 4096, 0);
      ASSERT_TRUE(t.Initialised());
      const std::string& first = shortFirst ? stem : longer;
      const std::string& second = shortFirst ? longer : stem;
      const int a = lookUpInPlace(t, first);
      const int b = lookUpInPlace(t, second);
      ASSERT_GT(a, 0);
      ASSERT_GT(b, 0);
      EXPECT_NE(a, b);
      EXPECT_STREQ(t.GetAtomString(a), first.c_str());
      EXPECT_STREQ(t.GetAtomString(b), second.c_str());
      EXPECT_EQ(lookUpInPlace(t, first), a);
      EXPECT_EQ(lookUpInPlace(t, second), b);
      // A name differing from the stored one in its last or first byte only.
      std::string lastDiffers = first, firstDiffers = first;
      lastDiffers.back() = lastDiffers.back() == 'k' ? 'j' : 'k';
      firstDiffers.front() = 'm';
      const int next = t.NextFree();
      EXPECT_EQ(lookUpInPlace(t, lastDiffers), next);
      EXPECT_EQ(lookUpInPlace(t, firstDiffers), next + 1);
    }
  }
}

}  // namespace
