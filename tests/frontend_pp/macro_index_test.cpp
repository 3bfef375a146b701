// The macro scope's tree and index: definitions in the order that makes an
// ordered tree without rotations into one long chain (increasing reversed
// atoms), then lookups, #undef and redefinition of every one of them.
#include <algorithm>
#include <string>
#include <vector>

#include "pp_pump.h"

namespace {

// In-order walk (smaller keys to the left): the keys never decrease; answers
// the tree's height and counts the nodes.
int CheckOrder(const AtomTable& atoms, const PreSymbol* node, int& lastKey, int& nodes) {
  if (node == nullptr) return 0;
  const int left = CheckOrder(atoms, node->left, lastKey, nodes);
  const int key = atoms.GetReversedAtom(node->atom);
  EXPECT_GE(key, lastKey) << "atom " << node->atom;
  lastKey = key;
  ++nodes;
  const int right = CheckOrder(atoms, node->right, lastKey, nodes);
  return 1 + std::max(left, right);
}

TEST(MacroIndex, ChainOrderOfDefinitions) {
  pptest::PpHarness h;
  CPPStruct& cpp = *h.cpp;
  constexpr int kCount = 4096;
  std::vector<int> names;
  for (int i = 0; i < kCount; ++i) names.push_back(h.atoms->AddAtom(("m" + std::to_string(i)).c_str()));
  std::sort(names.begin(), names.end(),
            [&](int a, int b) { return h.atoms->GetReversedAtom(a) < h.atoms->GetReversedAtom(b); });
  SourceLoc loc{1};
  for (int atom : names) ASSERT_NE(cpp.AddSymbol(loc, cpp.macros, atom, MACRO_S), nullptr);

  int lastKey = -1;
  int nodes = 0;
  const int height = CheckOrder(*h.atoms, cpp.macros.GetRootSymbol(), lastKey, nodes);
  EXPECT_EQ(nodes, kCount);
  // Unrotated, the tree would be one chain of 4096 nodes.
  EXPECT_LT(height, 64);

  for (int atom : names) {
    PreSymbol* sym = cpp.LookUpSymbol(atom, &cpp.macros);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->atom, atom);
  }
  EXPECT_EQ(cpp.LookUpSymbol(h.atoms->AddAtom("undefinedName"), &cpp.macros), nullptr);

  // An undefined macro is absent; defining it again re-uses its node.
  PreSymbol* first = cpp.LookUpSymbol(names[7], &cpp.macros);
  first->macro->undefined = 1;
  EXPECT_EQ(cpp.LookUpSymbol(names[7], &cpp.macros), nullptr);
  EXPECT_EQ(cpp.AddSymbol(loc, cpp.macros, names[7], MACRO_S), first);
  EXPECT_EQ(cpp.LookUpSymbol(names[7], &cpp.macros), first);
  // A second definition of a defined macro is refused and keeps the node.
  EXPECT_EQ(cpp.AddSymbol(loc, cpp.macros, names[9], MACRO_S), cpp.LookUpSymbol(names[9], &cpp.macros));
  EXPECT_NE(h.sink.info.str().find("Tried to define a duplicate symbol"), std::string::npos);
  nodes = 0;
  lastKey = -1;
  CheckOrder(*h.atoms, cpp.macros.GetRootSymbol(), lastKey, nodes);
  EXPECT_EQ(nodes, kCount);
}

// Lookups are answered for atoms far from the ones defined, and for a node
// whose atom lies outside the table, as for any other.
TEST(MacroIndex, AtomsFarApartAndOutsideTheTable) {
  pptest::PpHarness h;
  CPPStruct& cpp = *h.cpp;
  SourceLoc loc{1};
  const int far = h.atoms->NextFree() + 5000;
  ASSERT_NE(cpp.AddSymbol(loc, cpp.macros, far, MACRO_S), nullptr);
  struct Case {
    int atom;
    bool found;
  };
  const Case beforeOutside[] = {{far, true}, {far - 1, false}, {far + 1, false}, {1 << 25, false}, {-1, false}};
  for (const Case& c : beforeOutside) {
    EXPECT_EQ(cpp.LookUpSymbol(c.atom, &cpp.macros) != nullptr, c.found) << c.atom;
  }
  ASSERT_NE(cpp.AddSymbol(loc, cpp.macros, 1 << 25, MACRO_S), nullptr);
  const Case afterOutside[] = {{far, true}, {1 << 25, true}, {(1 << 25) + 1, false}, {far + 1, false}, {-1, false}};
  for (const Case& c : afterOutside) {
    EXPECT_EQ(cpp.LookUpSymbol(c.atom, &cpp.macros) != nullptr, c.found) << c.atom;
  }
}

// Through directives: every chain-ordered macro expands to its own body.
TEST(MacroIndex, DefinesAndUsesThroughTheSource) {
  pptest::PumpHarness h;
  const int base = h.atoms->NextFree();
  constexpr int kCount = 512;
  std::vector<int> names;
  for (int i = 0; i < kCount; ++i) names.push_back(base + i);
  std::sort(names.begin(), names.end(), [](int a, int b) { return AtomTable::Reverse(a) < AtomTable::Reverse(b); });
  // The #undef lines hand out the atoms in order; the defines follow in
  // increasing reversed order; the uses in reverse order of the names.
  std::string source;
  // A plain token now and then: the pump takes only so many directive lines
  // between two tokens.
  for (int i = 0; i < kCount; ++i) source += "#undef M" + std::to_string(i) + (i % 64 == 63 ? "\n;\n" : "\n");
  for (int i = 0; i < kCount; ++i) {
    const int n = names[static_cast<size_t>(i)] - base;
    source += "#define M" + std::to_string(n) + " " + std::to_string(n) + (i % 64 == 63 ? "\n;\n" : "\n");
  }
  std::string semicolons;
  for (int i = 0; i < 2 * kCount / 64; ++i) semicolons += "; ";
  std::string expected;
  for (int i = kCount - 1; i >= 0; --i) {
    source += "M" + std::to_string(i) + "\n";
    expected += (expected.empty() ? "" : " ") + std::to_string(i);
  }
  EXPECT_EQ(h.Run(source), semicolons + expected);
  EXPECT_EQ(h.InfoLog(), "");
  EXPECT_EQ(h.atoms->GetAtomString(base), std::string("M0"));
}

}  // namespace
