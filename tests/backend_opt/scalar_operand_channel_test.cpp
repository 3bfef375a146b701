// The known value a scalar-unit operation's operand carries is the one of
// the channel the scalar unit reads: operand 1 w, operand 2 x, operand 3 y.
// A vector operation's operand carries the value of its x channel.
#include <gtest/gtest.h>

#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

using ScalarOperandChannel = RuleFixture;

TEST_F(ScalarOperandChannel, TheKnownValueIsTheOneOfTheChannelTheUnitReads) {
  // Every operand holds 2, 3, 5, 4 in x, y, z, w.
  const struct {
    O::Op op;
    int inputs;
    int operand;
    float expected;
  } cases[] = {
      {O::IrRecipIEEE, 1, 1, 4.0f},  // w
      {O::IrSub, 2, 1, 4.0f},        // w
      {O::IrSub, 2, 2, 2.0f},        // x
      {O::IrMad, 3, 3, 3.0f},        // y
      {O::IrAddFloat, 2, 1, 2.0f},   // a vector operation: x
      {O::IrAddFloat, 2, 2, 2.0f},
  };
  for (const auto& c : cases) {
    KeyedValue* v = Record(Make(c.op, c.inputs));
    for (int k = 1; k <= c.inputs; ++k) Key(v, k, {KF(2.0f), KF(3.0f), KF(5.0f), KF(4.0f)});
    EXPECT_EQ(v->ArgScalarAllSameKnownValue(c.operand), Bits(c.expected)) << c.op << " operand " << c.operand;
  }
  // Operand 1 of a scalar operation whose w is not known carries nothing,
  // whatever x holds.
  KeyedValue* v = Record(Make(O::IrRecipIEEE, 1));
  Key(v, 1, {KF(2.0f), KF(2.0f), KF(2.0f), 40});
  EXPECT_EQ(v->ArgScalarAllSameKnownValue(1), kNoNumber);
}

}  // namespace
