// A conditional select whose condition became a constant folds into a move of
// the chosen source: the dropped source's definition and the condition's
// lose exactly the one reader the select was, so a definition that another
// instruction still reads stays alive. (A value counted down twice was once
// removed under a later reader, and register allocation then met a read of a
// removed instruction.)
#include <gtest/gtest.h>

#include "backend/ir/konst.h"
#include "backend/opt/fold/constant_propagation.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct SelectFold : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    RewritingSsaBlock();
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
};

TEST_F(SelectFold, TheDroppedAndConditionDefinitionsLoseOneReaderEach) {
  struct Case {
    const char* name;
    O::Op op;
    float condition;
    int chosen;
  } cases[] = {
      {"CndE 0.0 keeps source 2", O::IrCndEFloat, 0.0f, 2},
      {"CndE 1.0 keeps source 3", O::IrCndEFloat, 1.0f, 3},
      {"CndGE -1.0 keeps source 3", O::IrCndGEFloat, -1.0f, 3},
      {"CndGE 2.0 keeps source 2", O::IrCndGEFloat, 2.0f, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The condition is computed (not a literal read directly) and read by a
    // second instruction as well, like the index difference that selects of
    // several elements share.
    IRInst* cond = Put(O::IrMovFloat, {Lit(t.condition)});
    IRInst* a = Value();
    IRInst* b = Value();
    IRInst* sel = Put(t.op, {cond, a, b});
    // Later readers of every source: they keep the definitions alive.
    IRInst* readsA = Put(O::IrMovFloat, {a});
    IRInst* readsB = Put(O::IrMovFloat, {b});
    IRInst* readsCond = Put(O::IrMovFloat, {cond});
    ASSERT_FALSE(Run([&] { constprop::FoldConditionalSelect(sel, compiler); }).jumped);
    ASSERT_EQ(sel->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    IRInst* kept = t.chosen == 2 ? a : b;
    IRInst* dropped = t.chosen == 2 ? b : a;
    EXPECT_EQ(sel->GetParm(1), kept);
    EXPECT_EQ(Uses(kept), 2);
    EXPECT_TRUE(Alive(dropped));
    EXPECT_EQ(Uses(dropped), 1);
    EXPECT_TRUE(Alive(cond));
    EXPECT_EQ(Uses(cond), 1);
    EXPECT_EQ(readsA->GetParm(1), a);
    EXPECT_EQ(readsB->GetParm(1), b);
    EXPECT_EQ(readsCond->GetParm(1), cond);
  }
}

}  // namespace
