// A float index rounded to nearest: the half is added without rounding the
// sum, so an index just below one half still names register 0. Checked on the
// index computation itself and on an indexed constant read that constant
// propagation resolves.
#include <gtest/gtest.h>

#include "backend/il/il_inst_fields.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/opt/fold/constant_propagation.h"
#include "backend/opt/fold/fold.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// 0.49999997, the largest float below 0.5. In single precision
// 0.49999997 + 0.5 = 0.99999997 lies halfway between 0.99999994 and 1.0 and
// rounds to 1.0; the exact sum rounds down to 0.
constexpr uint32_t kJustBelowHalf = 0x3EFFFFFFu;

struct RoundingCase {
  const char* name;
  uint32_t bits;
  int64_t offset;
  int32_t expected;
};

// Worked out by hand: floor(v + 0.5) + offset, 0 outside [0, 256).
const RoundingCase kRoundingCases[] = {
    {"0.49999997 names register 0", kJustBelowHalf, 0, 0},
    {"0.49999997 plus offset 4 names register 4", kJustBelowHalf, 4, 4},
    {"0.49999994 names register 0", 0x3EFFFFFEu, 0, 0},
    {"0.5 names register 1", 0x3F000000u, 0, 1},
    {"1.4999999 names register 1", 0x3FBFFFFFu, 0, 1},
    {"2.5 names register 3", 0x40200000u, 0, 3},
    // -0.50000006 + 0.5 = -0.00000006, rounded down to -1, plus 2.
    {"-0.50000006 plus offset 2 names register 1", 0xBF000001u, 2, 1},
    {"-0.5 names register 0", 0xBF000000u, 0, 0},
    {"255.49998 names register 255", 0x437F7FFFu, 0, 255},
    {"255.5 is past the registers", 0x437F8000u, 0, 0},
};

TEST(KnownIndexRounding, TheHalfIsAddedWithoutRoundingTheSum) {
  for (const RoundingCase& t : kRoundingCases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(KnownIndexRegister(t.bits, false, true, t.offset, 256), t.expected);
  }
  // Rounded down instead, 0.49999997 names register 0 as well.
  EXPECT_EQ(KnownIndexRegister(kJustBelowHalf, false, false, 0, 256), 0);
}

struct IndexedConstantRead : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    RewritingSsaBlock();
  }
  IRInst* IndexLiteral(uint32_t bits) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    for (int c = 0; c < 4; ++c) SetKonst(l, c, Konst{kKonstFloat, bits});
    SetDefinedChannels(l, 0xF);
    frag->Append(*l);
    return l;
  }
};

TEST_F(IndexedConstantRead, AnIndexRoundedToNearestNamesTheConstantItRoundsTo) {
  for (const RoundingCase& t : kRoundingCases) {
    SCOPED_TRACE(t.name);
    IRInst* p = Put(O::IrProjection, {IndexLiteral(t.bits)});
    p->operands[0].regType = O::kRegCBI;
    p->GetOperand(1)->swizzle = ScalarSwizzle[0];
    SetProjectionRounding(p, 1);
    p->destRelOffset = static_cast<uint32_t>(t.offset);
    IRInst* reader = Put(O::IrMovFloat, {p});
    reader->GetOperand(1)->swizzle = ScalarSwizzle[0];
    ASSERT_FALSE(Run([&] { constprop::ResolveConstantRegisterIndex(reader, 1, cfg); }).jumped);
    IRInst* w = reader->GetParm(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w, p);
    EXPECT_EQ(w->operands[0].regType, static_cast<uint32_t>(O::kRegC));
    EXPECT_EQ(w->operands[0].regNum, t.expected);
  }
}

}  // namespace
