// Taking a common factor out of a sum keeps each term's sign: in
// x·a - x·b the sum reads x·b negated, and the sum that x then multiplies
// is a - b. The sign of a term is the product of three negates: its other
// factor's, x's in that product, and the sum's own on the product.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/common_factor.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct CommonFactorSigns : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    frag = AddBlock();
  }
  IRInst* Op(O::Op op, std::initializer_list<IRInst*> reads) {
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, true, compiler);
    i->numInputs = k - 1;
    frag->Append(*i);
    return i;
  }
  IRInst* V() { return Op(O::IrMovFloat, {}); }
  static bool Negated(const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandNegate) != 0; }
  static void Negate(IRInst* i, int k, bool on) { i->GetOperand(k)->CopyFlag(kOperandNegate, on); }
};

TEST_F(CommonFactorSigns, EachTermKeepsItsSign) {
  const struct {
    const char* name;
    bool bNegated;    // x·(-b)
    bool xNegated;    // (-x)·b
    bool sumNegates;  // the sum reads -(x·b)
    bool expected;    // the new sum reads -b
  } cases[] = {
      {"x·a - x·b", false, false, true, true},
      {"x·a - x·(-b)", true, false, true, false},
      {"x·a - (-x)·b", false, true, true, false},
      {"x·a + x·(-b)", true, false, false, true},
      {"x·a + (-x)·(-b)", true, true, false, false},
      {"x·a - (-x)·(-b)", true, true, true, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* x = V();
    IRInst* a = V();
    IRInst* b = V();
    IRInst* xa = Op(O::IrMulFloat, {x, a});
    IRInst* xb = Op(O::IrMulFloat, {x, b});
    Negate(xb, 1, t.xNegated);
    Negate(xb, 2, t.bNegated);
    IRInst* sum = Op(O::IrAddFloat, {xa, xb});
    Negate(sum, 2, t.sumNegates);
    IRInst* r = Op(O::IrMovFloat, {sum});
    bool taken = false;
    ASSERT_FALSE(Run([&] { taken = TakeOutCommonFactor(x, cfg); }).jumped);
    ASSERT_TRUE(taken);
    IRInst* m = r->GetParm(1);
    ASSERT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMulFloat));
    EXPECT_EQ(m->GetParm(1), x);
    EXPECT_FALSE(Negated(m, 1));
    ASSERT_EQ(m->GetParm(2), sum);
    EXPECT_EQ(sum->GetParm(1), a);
    EXPECT_FALSE(Negated(sum, 1));
    EXPECT_EQ(sum->GetParm(2), b);
    EXPECT_EQ(Negated(sum, 2), t.expected);
  }
}

}  // namespace
