// Uniform blocks: the constant-buffer declarations, the match of a block two
// stages use, and the block records with their elements and active members.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::OwnedMap;
using linkertest::Shape;

using MemberMap = std::map<std::string, std::vector<Symbol*>>;

// Both stages get the same register; CreateUniformBufferList() later puts -1 for a stage that
// lacks the block, as FragmentOnlyBlock checks.
ShUniformInfo Member(const char* name, uint32_t type, int32_t vsRegister = 0, const char* baseName = nullptr) {
  ShUniformInfo m;
  m.name = ShDuplicateText(name);
  m.baseName = ShDuplicateText(baseName);
  m.type = type;
  m.registerCount = 1;
  m.vsRegister = vsRegister;
  m.fsRegister = vsRegister;
  m.noPrefix = 1;
  return m;
}

// The builder b is declared first and therefore destroyed last, after the member maps that point
// at its symbols.
class LinkerProgramBlocks : public ::testing::Test {
 protected:
  // A block Symbol (a merged copy, owned by the stage map) of the block name,
  // IL id, array size and member records.
  Symbol* Block(OwnedMap& stage, const std::string& name, uint32_t id, uint32_t arraySize,
                const std::vector<ShUniformInfo>& members, uint32_t registers = 1) {
    SymbolType t = Shape(SD_UNIFORM_BUFFER, EbpHigh, arraySize);
    t.structRegisterCount = registers;
    // The copy is allocated with plain new because the stage map's destructor frees it; the symbol
    // it is copied from stays with the builder. Use a name once per stage, since a second store
    // would drop the first copy.
    Symbol* s = new Symbol(b.Sym(name, t, SF_UNIFORM, id));
    s->SetTypeName(name);
    s->SetUniformInfo(members);
    stage.map[name] = s;
    return s;
  }
  // A member Symbol of the translator's kind.
  Symbol* MemberSymbol(std::vector<Symbol*>& list, const std::string& name, const std::string& block,
                       uint32_t arraySize = 1) {
    // Frequency and type name tie a member to its block: the collection of member symbols goes by
    // these two, so a test that wants a symbol left out changes one of them.
    Symbol* s = b.Sym(name, Shape(SD_VEC4, EbpHigh, arraySize), SF_UNIFORM_BUFFER);
    s->SetTypeName(block);
    list.push_back(s);
    return s;
  }
  bool List() { return linker.CreateUniformBufferList(vertex.map, fragment.map, vertexMembers, fragmentMembers); }

  Builder b;
  OwnedMap vertex;
  OwnedMap fragment;
  MemberMap vertexMembers;
  MemberMap fragmentMembers;
  TKyvLinkerHalti linker;
};

TEST_F(LinkerProgramBlocks, DeclarationsOnePerBlockOrElement) {
  // A vec4 and a column-major mat4: 5 registers.
  Block(vertex, "B", 2, 1, {}, 5);
  Block(fragment, "B", 2, 3, {}, 5);
  std::vector<Symbol*> symbols[2];
  std::vector<uint32_t> declarations[2];
  MemberMap members[2];
  // The array holds copies of the maps but the same Symbol pointers, so the SetDefaultUbo() call
  // below is seen through it. Ownership stays with the OwnedMaps.
  const SymbolMapByName blocks[2] = {vertex.map, fragment.map};
  linker.AddUniformBufferDeclaration(blocks, symbols, declarations, members);
  // The register word without the block number, which sits in the low bits. A declaration is three
  // words, the last being the register count: the fragment array of 3 from id 2 gives ids 2, 3 and
  // 4 with 5 registers each.
  const uint32_t cb = IL_REGTYPE_BUFF << 16 | 1u << 27;
  EXPECT_EQ(declarations[0], (std::vector<uint32_t>{118, cb | 2, 5}));
  EXPECT_EQ(declarations[1], (std::vector<uint32_t>{118, cb | 2, 5, 118, cb | 3, 5, 118, cb | 4, 5}));
  // The default block is declared whole even as an array.
  fragment.map["B"]->SetDefaultUbo();
  // Emptied so that only the second call's words are compared; they form one declaration of 3 * 5
  // = 15 registers.
  declarations[1].clear();
  linker.AddUniformBufferDeclaration(blocks, symbols, declarations, members);
  EXPECT_EQ(declarations[1], (std::vector<uint32_t>{118, cb | 2, 15}));
}

TEST_F(LinkerProgramBlocks, DeclarationCollectsTheBlocksMemberSymbols) {
  Block(fragment, "B", 0, 1, {});
  std::vector<Symbol*> symbols[2];
  Symbol* x = MemberSymbol(symbols[1], "b.x", "B");
  MemberSymbol(symbols[1], "c.y", "C");
  // Type name B but plain uniform frequency, so it is left out, as c.y is for its block C.
  Symbol* other = b.Sym("b.z", Shape(SD_VEC4), SF_UNIFORM);
  other->SetTypeName("B");
  symbols[1].push_back(other);
  std::vector<uint32_t> declarations[2];
  MemberMap members[2];
  const SymbolMapByName blocks[2] = {vertex.map, fragment.map};
  linker.AddUniformBufferDeclaration(blocks, symbols, declarations, members);
  EXPECT_EQ(members[1]["B"], std::vector<Symbol*>{x});
  // The vertex stage has no block here, so not even an empty list is entered for it.
  EXPECT_TRUE(members[0].empty());
}

TEST_F(LinkerProgramBlocks, ThirteenthFragmentBlockExceedsTheLimit) {
  // The letters a to m make 13 blocks, one more than the fragment stage accepts.
  for (char c = 'a'; c <= 'm'; ++c) Block(fragment, std::string(1, c), 0, 1, {});
  EXPECT_FALSE(List());
  EXPECT_EQ(Info(linker), "Error: Exceeded the limit of Uniform Blocks defined in the shader");
  // The twelve before it stay.
  EXPECT_EQ(linker.uniformBufferList.size(), 12u);
}

TEST_F(LinkerProgramBlocks, MismatchesGiveTheirMessage) {
  struct Case {
    const char* label;
    // A case alters one property of the vertex side and leaves the fragment side alone, so the log
    // holds just the message of that one check. Positions in the messages count from 0.
    void (*change)(Symbol& v, std::vector<ShUniformInfo>& members);
    const char* log;
  } cases[] = {
      {"block names", [](Symbol& v, std::vector<ShUniformInfo>&) { v.SetTypeName("C"); },
       "Error: Uniform block names don't match used in both VS and FS"},
      {"block layout", [](Symbol& v, std::vector<ShUniformInfo>&) { v.SetBlockLayout(2); },
       "Error: Block layout qualifiers for uniform blocks of same name in VS and FS don't match"},
      {"matrix layout", [](Symbol& v, std::vector<ShUniformInfo>&) { v.SetMatrixLayout(2); },
       "Error: Matrix layout qualifiers for uniform blocks of same name in VS and FS don't match"},
      {"member count", [](Symbol&, std::vector<ShUniformInfo>& m) { m.pop_back(); },
       "Error: Uniform block members of same block name in VS and FS, don't match in size"},
      {"array size", [](Symbol& v, std::vector<ShUniformInfo>&) { v.GetType().arraySize = 2; },
       "Error: Uniform blocks of same block name in VS and FS, don't match in array size"},
      {"member name", [](Symbol&, std::vector<ShUniformInfo>& m) { m[1] = Member("q", 0x8B52); },
       "Error: Uniform Block member in VS at position1do not match with member in FS"},
      {"member type", [](Symbol&, std::vector<ShUniformInfo>& m) { m[2].type = 0x1406; },
       "Error: Uniform Block member Data type in VS at position2do not match with member Data type in FS"},
      {"row major", [](Symbol&, std::vector<ShUniformInfo>& m) { m[0].isRowMajor = 1; },
       "Error: Uniform Block member Layout qualifier for Matrix in VS at position0does not match with member in FS"},
      {"member array", [](Symbol&, std::vector<ShUniformInfo>& m) { m[2].isArray = 1; },
       "Error: Uniform Block member VS at position2do not match (array) with same member in FS"},
      {"member array size", [](Symbol&, std::vector<ShUniformInfo>& m) { m[2].arraySize = 3; },
       "Error: Uniform Block member VS at position2do not match (array size) with same member in FS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh linker per case keeps the log to one message.
    TKyvLinkerHalti l;
    OwnedMap v, f;
    const std::vector<ShUniformInfo> members = {Member("a", 0x8B52), Member("b", 0x8B52), Member("c", 0x8B52)};
    std::vector<ShUniformInfo> changed = members;
    Symbol* vs = Block(v, "B", 0, 1, members);
    Block(f, "B", 0, 1, members);
    c.change(*vs, changed);
    // The change to the members works on a local list, so it reaches the symbol only through this
    // second SetUniformInfo().
    vs->SetUniformInfo(changed);
    MemberMap vm, fm;
    EXPECT_FALSE(l.CreateUniformBufferList(v.map, f.map, vm, fm));
    EXPECT_EQ(Info(l), c.log);
    EXPECT_TRUE(l.uniformBufferList.empty());
  }
}

TEST_F(LinkerProgramBlocks, FragmentOnlyBlock) {
  Block(fragment, "B", 4, 1, {Member("x", 0x8B52), Member("y", 0x8B52, 1)}, 2);
  ASSERT_TRUE(List()) << Info(linker);
  ASSERT_EQ(linker.uniformBufferList.size(), 1u);
  const ShUniformBufferInfo& r = linker.uniformBufferList[0];
  EXPECT_STREQ(r.name, "B");
  EXPECT_EQ(r.baseName, nullptr);
  EXPECT_EQ(r.vsRegister, -1);
  EXPECT_EQ(r.fsRegister, 4);
  EXPECT_EQ(r.usedInVertex, 0);
  EXPECT_EQ(r.usedInFragment, 1);
  EXPECT_EQ(r.elementCount, 1u);
  // Two registers at 4 each give 8.
  EXPECT_EQ(r.elementSize, 8);
  EXPECT_EQ(r.memberCount, 2);
  ASSERT_EQ(r.members.size(), 2u);
  // Member() gave y register 1 for both stages; the vertex one becomes -1 because the block is not
  // used there.
  EXPECT_EQ(r.members[1].vsRegister, -1);
  EXPECT_EQ(r.members[1].fsRegister, 1);
}

TEST_F(LinkerProgramBlocks, BlockArrayElementsAndMasks) {
  // The array declares 4 elements, but the highest one used is 2, so records are made for 0 to 2.
  // V has no used elements noted and gets all 3 it declares, which makes six records in total.
  Symbol* f = Block(fragment, "B", 0, 4, {Member("x", 0x8B52)}, 1);
  f->AddArrayElementUsed(0);
  f->AddArrayElementUsed(2);
  Block(vertex, "V", 5, 3, {Member("y", 0x8B52)}, 1);
  f->SetBlockLayout(1);
  vertex.map["V"]->SetBlockLayout(3);
  ASSERT_TRUE(List()) << Info(linker);
  ASSERT_EQ(linker.uniformBufferList.size(), 6u);
  struct Expected {
    const char* name;
    uint32_t mask;
    int32_t vs, fs;
    // The member mask starts from used elements 0 and 2, 0b101, and moves right by one per
    // element: 0b101, 0b10, 0b1. The block's own mask is one shift ahead: 0b10, 0b1, 0. With no
    // used elements noted, V has 0 throughout.
    uint32_t memberMask;
  } expected[] = {
      {"B[0]", 0b10, -1, 0, 0b101}, {"B[1]", 0b1, -1, 1, 0b10}, {"B[2]", 0, -1, 2, 0b1},
      {"V[0]", 0, 5, -1, 0},        {"V[1]", 0, 6, -1, 0},      {"V[2]", 0, 7, -1, 0},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const ShUniformBufferInfo& r = linker.uniformBufferList[i];
    EXPECT_STREQ(r.name, expected[i].name);
    EXPECT_EQ(r.baseName[0], expected[i].name[0]);
    EXPECT_EQ(r.usedElementMask, expected[i].mask);
    EXPECT_EQ(r.vsRegister, expected[i].vs);
    EXPECT_EQ(r.fsRegister, expected[i].fs);
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_EQ(r.members[0].usedElementMask, expected[i].memberMask);
    // Layouts 1 and 3: every member is active.
    ASSERT_EQ(r.activeMembers.size(), 1u);
    EXPECT_STREQ(r.activeMembers[0].name, r.members[0].name);
  }
  EXPECT_EQ(linker.uniformBufferList[0].elementCount, 3u);
  // Four registers over three elements: 4 / 3 = 1 register, 4 bytes.
  EXPECT_EQ(linker.uniformBufferList[0].elementSize, 4);
  EXPECT_EQ(linker.uniformBufferList[3].elementCount, 3u);
  // Member registers move on by one column per element.
  EXPECT_EQ(linker.uniformBufferList[4].members[0].vsRegister, 1);
  EXPECT_EQ(linker.uniformBufferList[4].members[0].fsRegister, -1);
}

TEST_F(LinkerProgramBlocks, OtherLayoutsKeepOnlyNamedMembersSortedByName) {
  // Members of the named block "B" (instance "b"): records named
  // "B.z", "B.y", "B.x" as the prefix rule gives them.
  Block(vertex, "B", 0, 1, {Member("B.z", 0x8B52), Member("B.y", 0x8B52, 1), Member("B.x", 0x8B52, 2)}, 3);
  Block(fragment, "B", 0, 1, {Member("B.z", 0x8B52), Member("B.y", 0x8B52, 1), Member("B.x", 0x8B52, 2)}, 3);
  // The vertex stage uses z and the fragment stage uses x, so the active list is the union of
  // both, and y is left out. Symbols carry the instance name b and records the block name B; the
  // match swaps one for the other.
  MemberSymbol(vertexMembers["B"], "b.z", "B");
  MemberSymbol(fragmentMembers["B"], "b.x", "B");
  ASSERT_TRUE(List()) << Info(linker);
  ASSERT_EQ(linker.uniformBufferList.size(), 1u);
  const ShUniformBufferInfo& r = linker.uniformBufferList[0];
  // The member count still covers all three declared members; only the active list is filtered,
  // and it is ordered by name although z was declared before x.
  EXPECT_EQ(r.memberCount, 3);
  ASSERT_EQ(r.activeMemberCount, 2);
  EXPECT_STREQ(r.activeMembers[0].name, "B.x");
  EXPECT_STREQ(r.activeMembers[1].name, "B.z");
}

TEST(LinkerProgramActiveMembers, ProcessActiveUniformByKind) {
  Builder b;
  struct Case {
    const char* label;
    const char* symbolName;
    const char* typeName;
    bool isArray, defaultBlock;
    std::vector<int> used;
    const char* memberName;
    const char* memberBase;
    // -1 when the record is not an element of a block array. Otherwise it is the index in the
    // record's name, which is dropped from the result: B[2].x with element 2 is entered as B.x, so
    // the elements of a block array share one entry.
    int element;
    const char* key;  // null: nothing entered
    const char* name;
    // 0 means that the size is not checked.
    int32_t arraySize;
  } cases[] = {
      {"default scalar", "u", "", false, true, {}, "u", nullptr, -1, "u", "u", 0},
      {"default scalar of another name", "u", "", false, true, {}, "w", nullptr, -1, nullptr, nullptr, 0},
      {"default array", "u", "", true, true, {0, 3}, "u[0]", "u", -1, "u", "u[0]", 4},
      {"named member", "b.x", "B", false, false, {}, "B.x", nullptr, -1, "B.x", "B.x", 0},
      {"named member of an element", "b.x", "B", false, false, {}, "B[2].x", nullptr, 2, "B.x", "B.x", 0},
      {"named member without a dot", "bx", "B", false, false, {}, "B.x", nullptr, -1, nullptr, nullptr, 0},
      {"array member used", "b.a", "B", true, false, {1}, "B.a[0]", "B.a", -1, "B.a", "B.a[0]", 0},
      {"array member of an element", "b.a", "B", true, false, {0}, "B[1].a[0]", "B[1].a", 1, "B.a[0]", "B.a[0]", 0},
      {"array member never used", "b.a", "B", true, false, {}, "B.a[0]", "B.a", -1, nullptr, nullptr, 0},
  };
  // A named block's symbol needs an instance part before a dot to be replaced by the block name,
  // so bx matches nothing. Arrays are keyed without [0] but keep it in the name, and an array
  // member of a named block is entered only if one of its elements was used.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Symbol* s = b.Sym(c.symbolName, Shape(SD_VEC4, EbpHigh, c.isArray ? 4 : 1), SF_UNIFORM_BUFFER);
    s->SetTypeName(c.typeName);
    if (c.defaultBlock) s->SetDefaultUbo();
    for (int e : c.used) s->AddArrayElementUsed(e);
    ShUniformInfo m = Member(c.memberName, 0x8B52, 0, c.memberBase);
    // A new map per case, as the checks below expect exactly one entry or none.
    std::map<std::string, ShUniformInfo> active;
    processActiveUniform(active, m, s, c.element);
    if (c.key == nullptr) {
      EXPECT_TRUE(active.empty());
      continue;
    }
    // Size and key are asserted first, because operator[] below would add an entry for a missing
    // key.
    ASSERT_EQ(active.size(), 1u);
    ASSERT_EQ(active.count(c.key), 1u);
    EXPECT_STREQ(active[c.key].name, c.name);
    if (c.arraySize != 0) {
      EXPECT_EQ(active[c.key].arraySize, c.arraySize);
    }
  }
}

}  // namespace
