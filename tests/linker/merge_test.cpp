// Merging a stage's symbol lists into one map per kind, the type comparison
// and the IL-id numbering.
#include <gtest/gtest.h>

#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::OwnedIdMap;
using linkertest::OwnedMap;
using linkertest::Shape;
using linkertest::Struct;

// The builder owns the symbols passed in, while each test's owned maps hold the copies the merge
// makes. The maps are locals and are freed before the builder.
class LinkerSymbolsMerge : public ::testing::Test {
 protected:
  // Elements are marked in the given order, which matters because the tests compare the used list
  // in order, not as a set.
  Symbol* Array(const std::string& name, uint32_t size, std::vector<int> used) {
    Symbol* s = b.Sym(name, Shape(SD_VEC4, EbpHigh, size));
    for (int e : used) s->AddArrayElementUsed(e);
    return s;
  }
  Builder b;
  TInfoSink sink;
};

TEST_F(LinkerSymbolsMerge, LargerArrayReplacesTheEntry) {
  OwnedMap m;
  Symbol* first = Array("u", 2, {1, 0});
  first->SetUsedFlag(1);
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {first}, sink));
  ASSERT_EQ(m.map.size(), 1u);
  Symbol* entry = m.map["u"];
  EXPECT_NE(entry, first);  // a copy, never the translator's own symbol
  EXPECT_TRUE(entry->GetUsedFlag());

  // The map holds u with 2 elements, of which 1 and 0 are used, and u with 4 elements and 3 used
  // arrives. The newcomer's elements come first and the old entry's follow, giving 3, 1, 0.
  // Pointers taken earlier, such as entry, must not be used after this call.
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {Array("u", 4, {3})}, sink));
  Symbol* merged = m.map["u"];
  EXPECT_EQ(merged->GetType().arraySize, 4u);
  EXPECT_EQ(merged->GetArrayElementsUsed(), (std::vector<int>{3, 1, 0}));
  // The replacing copy is a plain copy: not marked as met twice.
  EXPECT_FALSE(merged->GetUsedFlag());
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(LinkerSymbolsMerge, SmallerArrayMergesIntoTheEntry) {
  OwnedMap m;
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {Array("u", 4, {3})}, sink));
  Symbol* entry = m.map["u"];
  EXPECT_FALSE(entry->GetUsedFlag());
  // Element 3 is already recorded, so only 1 is added behind it and the list becomes 3, 1. The
  // entry stays the same object, and its used flag now tells that the name was met a second time.
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {Array("u", 2, {1, 3})}, sink));
  EXPECT_EQ(m.map["u"], entry);
  EXPECT_EQ(entry->GetType().arraySize, 4u);
  EXPECT_EQ(entry->GetArrayElementsUsed(), (std::vector<int>{3, 1}));
  EXPECT_TRUE(entry->GetUsedFlag());
}

TEST_F(LinkerSymbolsMerge, TypeConflictKeepsTheFirstEntry) {
  OwnedMap m;
  Symbol* vec4 = b.Sym("c", Shape(SD_VEC4));
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {vec4}, sink));
  // The conflict on c ends the merge: d, which clashes with nothing, is never entered, and c keeps
  // its vec4.
  EXPECT_FALSE(CheckTypeAddUnique(m.map, {b.Sym("c", Shape(SD_VEC3)), b.Sym("d", Shape(SD_VEC2))}, sink));
  EXPECT_EQ(sink.info.str(), "Error: Symbol <c> is defined with at least two different types.\n");
  ASSERT_EQ(m.map.size(), 1u);
  EXPECT_EQ(m.map["c"]->GetType().dimension, uint32_t{SD_VEC4});

  // Without the named flag on both sides the shapes are not compared.
  OwnedMap unnamed;
  // Built directly instead of with Sym(), which would call SetName(). It lands under the same key
  // without counting as named, so vec3 against vec4 passes.
  Symbol* anonymous = b.owned.emplace_back(std::make_unique<Symbol>(Shape(SD_VEC3), SF_TEMP, 0, false)).get();
  ASSERT_TRUE(CheckTypeAddUnique(unnamed.map, {b.Sym("", Shape(SD_VEC4)), anonymous}, sink));
  EXPECT_EQ(unnamed.map[""]->GetType().dimension, uint32_t{SD_VEC4});
}

TEST_F(LinkerSymbolsMerge, ByIdSkipsLaterStructureMembers) {
  OwnedIdMap m;
  Symbol* first = b.Sym("s", Shape(SD_VEC4), SF_TEMP, 20);
  // The map key is the first argument, 4. The symbol's IL id 20 equals the start registers given
  // next, so it stands for the whole structure and not for a later member.
  first->SetITempAssociation(4, 20, 20, 3);
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {first}, sink));
  ASSERT_EQ(m.map.count(4), 1u);

  // A member whose IL id is not the structure's start register is skipped,
  // even with a conflicting type.
  Symbol* member = b.Sym("s", Shape(SD_VEC2), SF_TEMP, 21);
  member->SetITempAssociation(4, 20, 20, 3);
  // Another name in the same temporary keeps the entry without a check.
  Symbol* other = b.Sym("t", Shape(SD_VEC2), SF_TEMP, 20);
  other->SetITempAssociation(4, 20, 20, 3);
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {member, other}, sink));
  EXPECT_EQ(m.map[4]->GetName(), "s");
  EXPECT_EQ(sink.info.str(), "");

  // Same name, and IL id 20 equals the start register, so neither exemption above applies and vec3
  // against vec4 is an error.
  Symbol* conflict = b.Sym("s", Shape(SD_VEC3), SF_TEMP, 20);
  conflict->SetITempAssociation(4, 20, 20, 3);
  EXPECT_FALSE(CheckTypeAddUnique(m.map, {conflict}, sink));
  EXPECT_EQ(sink.info.str(), "Error: Symbol <s> is defined with at least two different types.\n");

  // A larger array under the same key replaces the entry.
  Symbol* small = b.Sym("a", Shape(SD_VEC4, EbpHigh, 2), SF_TEMP, 30);
  small->SetITempAssociation(6, 30, 30, 2);
  small->AddArrayElementUsed(1);
  Symbol* large = b.Sym("a", Shape(SD_VEC4, EbpHigh, 5), SF_TEMP, 30);
  large->SetITempAssociation(6, 30, 30, 5);
  large->AddArrayElementUsed(4);
  ASSERT_TRUE(CheckTypeAddUnique(m.map, {small, large}, sink));
  EXPECT_EQ(m.map[6]->GetType().arraySize, 5u);
  EXPECT_EQ(m.map[6]->GetArrayElementsUsed(), (std::vector<int>{4, 1}));
}

TEST_F(LinkerSymbolsMerge, CheckTypes) {
  SymbolType member = Shape(SD_VEC4);
  SymbolType s1 = Struct(2);
  s1.memberTypes = {member, Shape(SD_SCALAR)};
  SymbolType same = s1;
  SymbolType fewer = Struct(2);
  fewer.memberTypes = {member};
  SymbolType otherDefault = s1;
  // Shape() sets both precision fields to one value, so changing a single field shows which one
  // the comparison reads.
  otherDefault.memberTypes[0].defaultPrecision = EbpMedium;
  SymbolType otherDeclared = s1;
  otherDeclared.memberTypes[0].precision = EbpMedium;  // only the default precision counts
  SymbolType otherBasic = s1;
  otherBasic.memberTypes[1].basicType = EbtInt;
  SymbolType otherLayout = s1;
  otherLayout.memberTypes[0].matrixLayout = EmlRowMajor;
  SymbolType nested = s1;
  nested.memberTypes[0] = Struct(1);
  nested.memberTypes[0].memberTypes = {Shape(SD_VEC2)};
  SymbolType nestedOther = nested;
  // One level further down the declared precision does count, unlike in a direct member, so the
  // table expects 0 for this type.
  nestedOther.memberTypes[0].memberTypes[0].precision = EbpLow;
  SymbolType nestedFlat = nested;
  nestedFlat.memberTypes[0].memberTypes[0].flat = 1;

  struct Case {
    const char* title;
    SymbolType a, b;
    // 0 means the types differ and 2 that they match; for arrays of one shape, 1 says the first is
    // larger and 3 that the second is. Members are walked from the first side, so extra ones on
    // the second side pass, while extra ones on the first give 0.
    int result;
  } cases[] = {
      {"equal vectors", Shape(SD_VEC4), Shape(SD_VEC4), 2},
      {"precision does not count", Shape(SD_VEC4, EbpHigh), Shape(SD_VEC4, EbpLow), 2},
      {"second larger", Shape(SD_VEC4, EbpHigh, 2), Shape(SD_VEC4, EbpHigh, 4), 3},
      {"first larger", Shape(SD_VEC4, EbpHigh, 4), Shape(SD_VEC4, EbpHigh, 2), 1},
      {"other shape", Shape(SD_VEC4), Shape(SD_VEC3), 0},
      {"vector against structure", Shape(SD_VEC4), s1, 0},
      {"structure against vector", s1, Shape(SD_VEC4), 0},
      {"no members on the first side", Struct(7), s1, 2},
      {"equal members", s1, same, 2},
      {"extra members on the second side", fewer, s1, 2},
      {"fewer members on the second side", s1, fewer, 0},
      {"member default precision", s1, otherDefault, 0},
      {"member declared precision", s1, otherDeclared, 2},
      {"member basic type", s1, otherBasic, 0},
      {"member matrix layout", s1, otherLayout, 0},
      {"equal nested members", nested, nested, 2},
      {"nested member precision", nested, nestedOther, 0},
      {"nested member flat byte", nested, nestedFlat, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(checkTypes(c.a, c.b), c.result) << c.title;

  // Member lists of the front end are compared by identity.
  TTypeList* list = reinterpret_cast<TTypeList*>(0x1000);
  SymbolType x = s1;
  // The address is invented and only compared, so it must never be followed. A list on one side
  // alone is a mismatch; the same pointer on both sides matches.
  x.memberTypes[0].members = list;
  EXPECT_EQ(checkTypes(s1, x), 0);
  SymbolType y = x;
  EXPECT_EQ(checkTypes(x, y), 2);
}

TEST_F(LinkerSymbolsMerge, AssignILIdsGivesConsecutiveRanges) {
  OwnedMap m;
  Symbol* arrayOfMat3 = b.Sym("b", Shape(SD_MAT3X3, EbpHigh, 3));
  arrayOfMat3->AddArrayElementUsed(0);
  Symbol* held = b.Sym("d", Shape(SD_VEC4), SF_TEMP, 77);
  held->SetITempAssociation(2, 8200, 8200, 1);
  SymbolType rowMajor = Shape(SD_MAT2X3);
  rowMajor.matrixLayout = EmlRowMajor;
  Symbol* noneUsed = b.Sym("g", Shape(SD_VEC2, EbpHigh, 8));
  ASSERT_TRUE(CheckTypeAddUnique(m.map,
                                 {b.Sym("c", Shape(SD_MAT2X2)), arrayOfMat3, b.Sym("a", Shape(SD_VEC4)), held,
                                  b.Sym("e", Shape(SD_VEC3)), b.Sym("f", rowMajor), noneUsed, b.Sym("h", Shape(SD_SCALAR))},
                                 sink));
  // Numbering runs in name order. a takes 0, and b takes 1 to 3 for its one used mat3, not nine
  // ids. c takes 4 and 5, d uses up 6 though it keeps 77, and e takes 7. f takes 8 to 10 for the
  // three rows of its row-major layout, g takes only 11 because none of its 8 elements is used,
  // and h takes 12. The result is the next free id, 13.
  EXPECT_EQ(AssignILIds(m.map, 0), 13);
  struct Expect {
    const char* name;
    uint32_t id;
  } expected[] = {
      {"a", 0}, {"b", 1}, {"c", 4}, {"d", 77}, {"e", 7}, {"f", 8}, {"g", 11}, {"h", 12},
  };
  for (const Expect& e : expected) EXPECT_EQ(m.map[e.name]->GetILID(), e.id) << e.name;
  // A second run starts over from the new base and replaces the earlier numbers: 100 plus the same
  // 13.
  EXPECT_EQ(AssignILIds(m.map, 100), 113);
  EXPECT_EQ(m.map["a"]->GetILID(), 100u);
}

TEST_F(LinkerSymbolsMerge, AttributesFromOne) {
  OwnedMap m;
  ASSERT_TRUE(CheckTypeAddUnique(
      m.map,
      {b.Sym("c", Shape(SD_SCALAR), SF_ATTRIBUTE), b.Sym("a", Shape(SD_VEC4), SF_ATTRIBUTE),
       b.Sym("b", Shape(SD_MAT4X4), SF_ATTRIBUTE)},
      sink));
  TKyvLinker linker;
  // Numbers start at 1: a takes 1, the mat4 b takes 2 to 5, and so c gets 6.
  EXPECT_TRUE(linker.AssignAttributeILIds(m.map));
  EXPECT_EQ(m.map["a"]->GetILID(), 1u);
  EXPECT_EQ(m.map["b"]->GetILID(), 2u);
  EXPECT_EQ(m.map["c"]->GetILID(), 6u);
}

TEST_F(LinkerSymbolsMerge, IndexableTempsTakeTheirVaryingsNumbers) {
  OwnedMap varyings;
  Symbol* packedInTemp = b.Varying("v", SD_VEC4, EbpMedium);
  packedInTemp->SetITempAssociation(3, 9000, 9000, 0);
  ASSERT_TRUE(CheckTypeAddUnique(varyings.map, {packedInTemp, b.Varying("w", SD_VEC2)}, sink));
  // Ids and fields are set on the map's copies after the merge, because the assignment is handed
  // the map and not the builder's symbols.
  varyings.map["v"]->SetILID(5);
  varyings.map["v"]->SetField(2);
  varyings.map["w"]->SetILID(6);
  varyings.map["w"]->SetField(1);

  OwnedIdMap temps;
  Symbol* v = b.Varying("v", SD_VEC4, EbpMedium);  // half interpolant
  v->SetITempAssociation(3, 8300, 8300, 0);
  Symbol* w = b.Varying("w", SD_VEC2);  // full interpolant, not held by its varying
  w->SetITempAssociation(4, 8400, 8400, 2);
  Symbol* local = b.Sym("w", Shape(SD_VEC2), SF_TEMP, 17);  // same name, not a varying
  local->SetITempAssociation(5, 8500, 8500, 2);
  Symbol* orphan = b.Varying("x", SD_VEC2);
  orphan->SetITempAssociation(6, 8600, 8600, 2);
  orphan->SetILID(40);
  ASSERT_TRUE(CheckTypeAddUnique(temps.map, {v, w, local, orphan}, sink));
  // Temporaries are matched to varyings by name, and only if they are varyings themselves. v takes
  // id 5 for its start registers too and gets size 1; w takes id 6 and field 1 but stays at 8400;
  // the local w and the unmatched x keep 17 and 40.
  AssignILIDsToITemps(temps.map, varyings.map);

  const Symbol* tv = temps.map[3];
  EXPECT_EQ(tv->GetILID(), 5u);
  EXPECT_EQ(tv->GetField(), 2u);
  EXPECT_EQ(tv->GetITempStartReg(), 5u);
  EXPECT_EQ(tv->GetStructStartReg(), 5);
  EXPECT_EQ(tv->GetITempSize(), 1u);
  const Symbol* tw = temps.map[4];
  EXPECT_EQ(tw->GetILID(), 6u);
  EXPECT_EQ(tw->GetField(), 1u);
  EXPECT_EQ(tw->GetITempStartReg(), 8400u);
  EXPECT_EQ(temps.map[5]->GetILID(), 17u);
  EXPECT_EQ(temps.map[6]->GetILID(), 40u);
}

TEST(LinkerSymbolsNames, SortedSetOfNames) {
  hvk_set set;
  // Repeats collapse, and the order goes by character code, so the capital in Alpha sorts before
  // a.
  for (const char* n : {"tex", "Alpha", "a", "tex", "b", "a"}) set.insert(n);
  EXPECT_EQ(set.names(), (std::vector<std::string>{"Alpha", "a", "b", "tex"}));
}

TEST(LinkerSymbolsNames, DestroyedMapsKeepTheirEntries) {
  Builder b;
  TInfoSink sink;
  SymbolMapByName map;
  ASSERT_TRUE(CheckTypeAddUnique(map, {b.Sym("a", Shape(SD_VEC4)), b.Sym("b", Shape(SD_VEC4))}, sink));
  TKyvLinker::DestroySymbolMap(map);
  // Destroying frees the entries and leaves their keys with null. The size is checked first
  // because operator[] would itself add a null entry for a missing key.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["a"], nullptr);
  // Numbering and a second destruction pass over the emptied entries.
  EXPECT_EQ(AssignILIds(map, 3), 3);
  TKyvLinker::DestroySymbolMap(map);
}

}  // namespace
