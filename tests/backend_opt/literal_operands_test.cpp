// A folded instruction becomes a move of a constant the program already
// defines: as it stands through a swizzle, negated, or not at all.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/ssa/value_numbers.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Fills the list positions of channels that the mask in that test leaves unwritten, so the result
// must not depend on it.
constexpr float kUnused = 0.0f;

// Defined supplies constants that the program already holds; Replace then builds an add with known
// results and asks for it to be turned into a move of one of them.
struct LiteralOperands : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    b = AddBlock();
  }
  // A literal the program defines, holding the values in x and y.
  IRInst* Defined(float x, float y) {
    IRInst* lit = nullptr;
    EXPECT_FALSE(Run([&] {
      SwizzleOrMaskInfo s;
      lit = table()->FindOrCreateInst(2, s, cfgtest::F(x), cfgtest::F(y), cfgtest::F(0), cfgtest::F(0));
      unsigned bits[4] = {Bits(x), Bits(y), 0, 0};
      table()->IsDefinedConstMismatchedElseAdd(lit, 2, bits);
    }).jumped);
    return lit;
  }
  // Returns what the replacement returned, null when no constant fits. The add itself comes back
  // through inst, so a test can still inspect it in that case.
  IRInst* Replace(SwizzleOrMaskInfo mask, std::initializer_list<float> values, IRInst** inst, bool clamp = false,
                  int shift = 0) {
    IRInst* i = New(O::IrAddFloat);
    i->clamp = clamp;
    i->resultShift = shift;
    EXPECT_FALSE(Run([&] { i->SetOperandWithVReg(0, table()->FindOrCreate(O::kRegR, 20, 0)); }).jumped);
    i->operands[0].swizzle = mask;
    b->Append(*i);
    *inst = i;
    RecordingValue cv(i, compiler);
    cv.ReserveOperandArrays(6);
    NumberRep v[4];
    int c = 0;
    // Channels beyond the list are marked as having no known number: the list 1.0, 2.0 leaves z
    // and w at kNoNumber.
    for (float f : values) v[c++].f = f;
    for (; c < 4; ++c) v[c].u = kNoNumber;
    IRInst* r = nullptr;
    EXPECT_FALSE(Run([&] { r = cv.FindAndReplaceKnownNumber(v); }).jumped);
    return r;
  }
  Block* b = nullptr;
};

// The literal holds 2.0 in x and 1.0 in y, so the wanted 1, 2, 1, 2 is found at channels 1, 0, 1,
// 0.
TEST_F(LiteralOperands, AnExistingLiteralIsReadThroughASwizzleOrNegated) {
  IRInst* lit = Defined(2.0f, 1.0f);
  ASSERT_NE(lit, nullptr);
  IRInst* i = nullptr;
  IRInst* r = Replace(kXYZW, {1.0f, 2.0f, 1.0f, 2.0f}, &i);
  ASSERT_EQ(r, i);
  EXPECT_EQ(i->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(i->GetOperand(1)->reg, lit->operands[0].reg);
  EXPECT_EQ(i->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 0, 1, 0));  // yxyx
  EXPECT_EQ(i->GetOperand(1)->flags & kOperandNegate, 0u);

  // No constant holds -3.0, but 3.0 negated gives it, so the modifier must be set on the read.
  IRInst* three = Defined(3.0f, 3.0f);
  IRInst* j = nullptr;
  ASSERT_EQ(Replace(kXY, {-3.0f, -3.0f}, &j), j);
  EXPECT_EQ(j->GetOperand(1)->reg, three->operands[0].reg);
  EXPECT_NE(j->GetOperand(1)->flags & kOperandNegate, 0u);
}

// Nothing has been defined here, so the add must stay an add.
TEST_F(LiteralOperands, ValuesNoConstantHoldsAreNotPlaced) {
  IRInst* i = nullptr;
  EXPECT_EQ(Replace(kXY, {1.0f, 2.0f}, &i), nullptr);
  EXPECT_EQ(i->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat));
}

TEST_F(LiteralOperands, ANumberHeldByAConstantRegisterChannelIsReadBroadcast) {
  VRegInfo* k = nullptr;
  ASSERT_FALSE(Run([&] { k = table()->FindOrCreate(O::kRegK, 5, 0); }).jumped);
  NumberRep v;
  v.f = 7.25f;
  KnownNumber* known = nullptr;
  ASSERT_FALSE(Run([&] { known = compiler->FindOrCreateKnownVN(v); }).jumped);
  // Records by hand that 7.25 can be read from channel z of constant register 5.
  known->sourceKind = 2;
  known->sourceReg = k;
  known->sourceChannel = 2;
  IRInst* i = nullptr;
  ASSERT_EQ(Replace(SwizzleOrMaskInfo(1, 1, 0, 1), {kUnused, kUnused, 7.25f}, &i, true, 1), i);
  EXPECT_EQ(i->GetOperand(1)->reg, k);
  EXPECT_EQ(i->GetOperand(1)->swizzle, ScalarSwizzle[2]);  // zzzz
  // Clamp and shift belong to the result, not to the replaced operands, so they must outlive the
  // change of opcode.
  EXPECT_TRUE(i->clamp);
  EXPECT_EQ(i->resultShift, 1);
}

}  // namespace
