// A merge at an if footer whose header tested its condition with ==: the
// then side is the one where the tested value is zero. Knowing which side a
// merged value came from pins the tested value (and what produced it) to the
// facts of that side.
#include "tests/backend_ssa/inference_fixture.h"

namespace {

using namespace inferencetest;

TEST_F(NumberingAidInference, AMergeAfterAnEqualityConditionTellsWhichSideWasTaken) {
  // t = (a != 5); if (t == 0) v = thenV else v = elseV; if (v == 0) { r }.
  // In r, v is 0. With thenV 0 and elseV 1 it came from the then side, where
  // t is 0, so a equals 5. With thenV 1 and elseV 0 it came from the else
  // side, where t is non-zero, so t is -1.
  struct Case {
    float thenV;
    float elseV;
    uint32_t t;
    bool aIsFive;
  };
  for (const Case& k : {Case{0.0f, 1.0f, 0u, true}, Case{1.0f, 0.0f, 0xFFFFFFFFu, false}}) {
    Fresh();
    SetUp();
    Block* p = Main();
    Block* mid = Main();
    If first = MakeIf(p, mid);
    If second = MakeIf(mid, exit);
    Chain({entry, p});
    Value(p, Temp(2));
    Literal(p, Temp(3), IntBits(5), IntBits(5), IntBits(5), IntBits(5));
    Op(p, O::IrSetNEInt, Temp(1), {Temp(2), Temp(3)});
    Compare(first, Temp(1), O::RelOpIntEqual);
    Literal(first.t, Temp(4), k.thenV, k.thenV, k.thenV, k.thenV);
    Literal(first.e, Temp(4), k.elseV, k.elseV, k.elseV, k.elseV);
    Compare(second, Temp(4), O::RelOpEqual);
    Reader(second.t, Temp(1), 0);
    Reader(second.t, Temp(2), 1);
    NonLocal({Temp(1), Temp(2), Temp(3), Temp(4)});
    ASSERT_FALSE(Build().jumped) << k.thenV;
    ASSERT_TRUE(g_seen[0].reached && g_seen[1].reached) << k.thenV;
    EXPECT_EQ(g_seen[0].operandVn, Known(k.t)) << k.thenV;
    if (k.aIsFive) {
      EXPECT_EQ(g_seen[1].operandVn, Known(5)) << k.thenV;
    } else {
      EXPECT_NE(g_seen[1].operandVn, Known(5)) << k.thenV;
    }
  }
}

}  // namespace
