// Releasing a tree through TIntermediate::remove: every pragma-table copy held
// by an aggregate of the tree goes back to the heap, wherever it sits, and a
// copy held outside the tree stays.
#include <string>

#include "frontend/info_sink.h"
#include "frontend/interm_node.h"
#include "frontend/intermediate.h"
#include "tree_fixture.h"

namespace {

class TreeRelease : public fetest::PoolTest {
 protected:
  TInfoSink sink;
  TIntermediate intermediate{sink};
  TPragmaTable pragmas;

  void SetUp() override {
    fetest::PoolTest::SetUp();
    pragmas[TString("optimize")] = TString("off");
  }

  TIntermAggregate* Holder(TOperator op) {
    auto* a = new TIntermAggregate(op);
    a->addToPragmaTable(pragmas);
    return a;
  }
  TIntermSymbol* Sym(int line) {
    auto* s = new TIntermSymbol(line, "s", fetest::Scalar(EbtFloat));
    s->setLine(line);
    return s;
  }
};

// Where the copies sit, and how many must still be alive after the release.
struct ReleaseCase {
  const char* name;
  bool rootHolds;         // the root sequence holds a copy
  int topDefinitions;     // definitions (children of the root) holding a copy
  bool nestedHolder;      // a copy inside a definition's body, under a loop
  bool outsideHolder;     // a copy on an aggregate that is not in the tree
};

TEST_F(TreeRelease, EveryCopyInTheTreeIsReleasedAndNoOther) {
  const ReleaseCase cases[] = {
      {"definitions only, as after parsing", false, 3, false, false},
      {"root and definitions", true, 2, false, false},
      {"a copy deep inside a definition", false, 2, true, false},
      {"a copy outside the tree", false, 2, false, true},
      {"nested and outside together", true, 1, true, true},
      {"a tree without copies", false, 0, false, false},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = TIntermAggregate::livePragmaTables();
    auto* root = c.rootHolds ? Holder(EOpSequence) : new TIntermAggregate(EOpSequence);
    for (int i = 0; i < c.topDefinitions; ++i) {
      TIntermAggregate* definition = Holder(EOpFunction);
      definition->getSequence().push_back(Sym(i));
      root->getSequence().push_back(definition);
    }
    // A definition without a copy of its own around the nested one.
    auto* plain = new TIntermAggregate(EOpFunction);
    if (c.nestedHolder) {
      auto* body = Holder(EOpSequence);
      plain->getSequence().push_back(new TIntermLoop(body, Sym(10), nullptr, true));
    }
    root->getSequence().push_back(plain);
    root->getSequence().push_back(nullptr);  // an empty slot is passed over
    TIntermAggregate* outside = c.outsideHolder ? Holder(EOpFunction) : nullptr;
    const int held = (c.rootHolds ? 1 : 0) + c.topDefinitions + (c.nestedHolder ? 1 : 0) + (c.outsideHolder ? 1 : 0);
    ASSERT_EQ(TIntermAggregate::livePragmaTables(), before + held);

    intermediate.remove(root);
    EXPECT_EQ(TIntermAggregate::livePragmaTables(), before + (c.outsideHolder ? 1 : 0));
    if (outside != nullptr) {
      EXPECT_NE(outside->getPragmaTable(), nullptr);
      outside->releasePragmaTable();
      EXPECT_EQ(outside->getPragmaTable(), nullptr);
    }
    EXPECT_EQ(TIntermAggregate::livePragmaTables(), before);
  }
}

TEST_F(TreeRelease, RootThatIsNotAnAggregate) {
  const int before = TIntermAggregate::livePragmaTables();
  auto* unary = new TIntermUnary(EOpNegative);
  unary->setOperand(Holder(EOpConstructVec2));
  intermediate.remove(unary);
  intermediate.remove(nullptr);
  EXPECT_EQ(TIntermAggregate::livePragmaTables(), before);
}

}  // namespace
