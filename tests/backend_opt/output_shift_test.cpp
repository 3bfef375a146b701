// Output shifts: power-of-two arithmetic turned into shifted moves, and shifts
// moved into the producers of the operands. The Zentho target takes shift 0
// only; a test target takes -3 to 3.
#include <gtest/gtest.h>

#include <limits>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/peephole/output_shift.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;
using cfgtest::F;

// Feeds hand-built instructions to the output-shift rules and checks the opcode, shift, operands
// and use counts they leave. Tests build in the block that SetUp adds, then call
// ConvertToOutputShift or PushShiftUp inside Run, which reports whether the call jumped out. A
// test that needs nonzero shifts calls Shifting first: it replaces compiler->target with a target
// that shares the real one's opcode and expansion tables but takes a wider shift range. TearDown
// puts the real target back.
struct ShiftingTarget : Zentho {
  ShiftingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    resultShiftMin = -3;
    resultShiftMax = 3;
  }
};

struct OutputShift : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    real = compiler->target;
  }
  void TearDown() override {
    compiler->target = real;
    OptFixture::TearDown();
  }
  void Shifting() {
    // The target is built inside the fixture's own storage, so it lasts as long as the fixture and
    // needs no delete.
    shifting = new (storage) ShiftingTarget(compiler, real);
    compiler->target = shifting;
  }
  IRInst* Convert(IRInst* i) {
    IRInst* out = nullptr;
    EXPECT_FALSE(Run([&] { out = ConvertToOutputShift(i, compiler); }).jumped);
    return out;
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

  HwLimits* real = nullptr;
  ShiftingTarget* shifting = nullptr;
  alignas(ShiftingTarget) unsigned char storage[sizeof(ShiftingTarget)] = {};
};

TEST_F(OutputShift, PowerOfTwoArithmeticBecomesAShiftedMoveWhereTheShiftIsLegal) {
  struct Case {
    const char* name;
    O::Op op;
    float literal;  // the second factor; NaN marks x + x
    int shift;      // the instruction's shift before
    bool becomesMove;
  } cases[] = {
      {"x * 2.0, no shift", O::IrMulFloat, 2.0f, 0, false},
      {"x * 2.0 with shift -1", O::IrMulFloat, 2.0f, -1, true},
      {"x * 0.5 with shift 1", O::IrMulFloat, 0.5f, 1, true},
      {"x * 3.0 with shift -1", O::IrMulFloat, 3.0f, -1, false},
      {"x * NaN with shift -1", O::IrMulFloat, std::numeric_limits<float>::quiet_NaN(), -1, false},
      {"x + x with shift -1", O::IrAddFloat, 0.0f, -1, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* x = Value();
    // The opcode alone picks the shape: an add reads x twice and ignores the literal, while a NaN
    // literal is an ordinary factor of a product.
    IRInst* i = t.op == O::IrAddFloat ? Put(O::IrAddFloat, {x, x}) : Put(O::IrMulFloat, {x, Lit(t.literal)});
    i->resultShift = t.shift;
    i->flags |= kInstRoot | kInstFinalRegister;
    // Use counts sit on top of cfg->useCountBase, so this gives i one use, which has to survive
    // the rewrite in place.
    i->useCount = cfg->useCountBase + 1;
    const uint32_t id = i->id;
    EXPECT_EQ(Convert(i), i);
    EXPECT_EQ(IsOp(i, O::IrMovFloat), t.becomesMove);
    if (!t.becomesMove) {
      EXPECT_EQ(i->resultShift, t.shift);
      continue;
    }
    // The factor's power of two adds to the shift already there: 2.0 gives 1 + -1 = 0 and 0.5
    // gives -1 + 1 = 0, the one shift Zentho takes. With shift 0, x * 2.0 would need shift 1 and
    // so stays a multiply.
    EXPECT_EQ(i->resultShift, 0);
    EXPECT_EQ(i->GetParm(1), x);
    // The sum read x twice and the move reads it once, so the rewrite has to release one use.
    EXPECT_EQ(Uses(x), 1);
    EXPECT_EQ(i->id, id);
    EXPECT_EQ(Uses(i), 1);
    EXPECT_EQ(i->flags & (kInstRoot | kInstFinalRegister), kInstRoot | kInstFinalRegister);
  }
}

TEST_F(OutputShift, XPlusXThroughTwoSwizzlesIsASum) {
  IRInst* x = Value();
  IRInst* i = Put(O::IrAddFloat, {x, x});
  i->resultShift = -1;
  // The second operand now reads x and y exchanged, so channel x computes x.x + x.y, which is no
  // doubling although both operands name one definition.
  i->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
  Convert(i);
  EXPECT_TRUE(IsOp(i, O::IrAddFloat));
  EXPECT_EQ(i->resultShift, -1);
}

TEST_F(OutputShift, TwiceXPlusOrMinusOneIsAHalfShiftedOnATargetWithShifts) {
  Shifting();
  for (float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign);
    IRInst* x = Value();
    IRInst* two = Lit(2.0f);
    IRInst* one = Lit(sign);
    IRInst* mad = Put(O::IrMulAddFloat, {x, two, one});
    Convert(mad);
    ASSERT_TRUE(IsOp(mad, O::IrMulAddFloat));
    // 2x + 1 equals 2 * (x * 1.0 + 0.5): for x = 3 both give 7. For the addend -1 the half is
    // subtracted, and both give 5.
    EXPECT_EQ(mad->resultShift, 1);
    EXPECT_EQ(mad->GetParm(1), x);
    Konst k;
    ASSERT_TRUE(mad->SrcIsDuplicatedConst(2, mad->operands[0].swizzle, k));
    EXPECT_EQ(k, F(1.0f));
    // The addend reads 0.5, negated for -1.
    ASSERT_TRUE(mad->SrcIsDuplicatedConst(3, mad->operands[0].swizzle, k));
    EXPECT_EQ(k, F(sign * 0.5f));
    EXPECT_EQ(Uses(two), 0);
    EXPECT_EQ(Uses(one), 0);
    // The first time, the literals of 1.0 and 0.5 are new: read once each
    // (twice when one literal holds both).
    if (sign > 0) {
      IRInst* l2 = mad->GetParm(2);
      IRInst* l3 = mad->GetParm(3);
      EXPECT_EQ(Uses(l2) + (l3 != l2 ? Uses(l3) : 0), 2);
    }
  }
}

TEST_F(OutputShift, AShiftMovesOnlyIntoAProducerThatCanTakeIt) {
  Shifting();
  struct Case {
    const char* name;
    bool clamps;
    bool secondReader;
    bool moves;
  } cases[] = {
      {"a single-use producer", false, false, true},
      {"a clamping producer", true, false, false},
      {"a producer with a second reader", false, true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Squares, whose factors (read twice) cannot take the shift further.
    IRInst* va = Value();
    IRInst* vb = Value();
    IRInst* pa = Put(O::IrMulFloat, {va, va});
    IRInst* pb = Put(O::IrMulFloat, {vb, vb});
    // A shift may not cross a clamp: with an upper limit of 1, doubling a clamped 0.8 gives 1.6,
    // but clamping the doubled value gives 1.
    pa->clamp = t.clamps;
    // This move would see the doubled value if the shift went into pa.
    if (t.secondReader) Put(O::IrMovFloat, {pa});
    IRInst* add = Put(O::IrAddFloat, {pa, pb});
    add->resultShift = 1;
    bool r = false;
    ASSERT_FALSE(Run([&] { r = PushShiftUp(add, cfg); }).jumped);
    EXPECT_EQ(r, t.moves);
    EXPECT_EQ(add->resultShift, t.moves ? 0 : 1);
    EXPECT_EQ(pa->resultShift, t.moves ? 1 : 0);
    // Both producers take the shift or neither does, since 2 * (a + b) needs both terms doubled.
    // Only pa is spoiled, yet pb must keep shift 0 too.
    EXPECT_EQ(pb->resultShift, t.moves ? 1 : 0);
  }
}

TEST_F(OutputShift, AShiftedFactorHandsItsShiftToTheOtherFactor) {
  Shifting();
  IRInst* a = Put(O::IrMovFloat, {Value()});
  a->resultShift = 2;
  IRInst* b = Put(O::IrAddFloat, {Value(), Value()});
  IRInst* mul = Put(O::IrMulFloat, {a, b});
  bool r = true;
  ASSERT_FALSE(Run([&] { r = PushShiftUp(mul, cfg); }).jumped);
  // Only an add as the starting point answers true.
  EXPECT_FALSE(r);
  EXPECT_EQ(a->resultShift, 0);
  // The product is unchanged, because (4 * v) * b equals v * (4 * b).
  EXPECT_EQ(b->resultShift, 2);
  EXPECT_EQ(mul->resultShift, 0);
}

}  // namespace
