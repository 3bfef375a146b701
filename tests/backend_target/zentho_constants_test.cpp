// The physical constant registers the Zentho target hands out and the walks
// over the constant-availability masks.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

struct ZenthoTargetConstants : ZenthoFixture {
  // One request; -2 when the compile ended (the code is in lastCode).
  int Next(RegType type, int proposed = -1, bool mayFail = false, named_value* named = nullptr,
           unsigned kind = kKonstFloat) {
    int got = -2;
    auto r = Run([&] { got = z->NextPhysKonstRegNum(type, kind, proposed, mayFail, named, c); });
    lastCode = r.jumped ? r.code : 0;
    return r.jumped ? -2 : got;
  }
  int lastCode = 0;
};

TEST_F(ZenthoTargetConstants, VertexFloatConstantsCountUpFrom3To15) {
  Shader(0);
  std::vector<int> got;
  for (int k = 0; k < 13; ++k) got.push_back(Next(kRegK));
  const std::vector<int> want = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(got, want);
  // The fourteenth: -1 where the caller allows it, else the compile ends.
  EXPECT_EQ(Next(kRegK, -1, true), -1);
  EXPECT_EQ(Next(kRegK), -2);
  EXPECT_EQ(lastCode, kResultNoConstRegister);
}

TEST_F(ZenthoTargetConstants, ExhaustedWindowAsksForTheConstantRetryOnce) {
  Shader(0);
  c->retry.owner = c;
  c->retry.retries = 0;
  c->retry.restrictComputedConstants = 1;
  z->konstCursor = 16;
  EXPECT_EQ(Next(kRegK), -2);
  EXPECT_EQ(lastCode, kResultNoConstRegister);
  EXPECT_EQ(c->retry.retryRequested, 1);
  EXPECT_EQ(c->retry.restrictComputedConstants, 0);
  // The one-shot switch is spent: the next failure ends the compile.
  EXPECT_EQ(Next(kRegK), -2);
  EXPECT_EQ(c->retry.retryRequested, 0);
  c->retry.owner = nullptr;
}

// The refusal names the limit the stage met: its count of literal registers.
TEST_F(ZenthoTargetConstants, AnExhaustedWindowNamesItsSize) {
  struct Stage {
    int kind;
    const char* detail;
  };
  for (Stage st : {Stage{0, "the literal constants of the stage need more than its 13 literal registers"},
                   Stage{1, "the literal constants of the stage need more than its 12 literal registers"}}) {
    SCOPED_TRACE(st.kind);
    Shader(st.kind);
    while (Next(kRegK) >= 0) {
    }
    EXPECT_EQ(lastCode, kResultNoConstRegister);
    EXPECT_STREQ(c->resultDetail, st.detail);
  }
}

TEST_F(ZenthoTargetConstants, PixelFloatConstantsCountDownFrom27To16) {
  Shader(1);
  std::vector<int> got;
  for (int k = 0; k < 12; ++k) got.push_back(Next(kRegK));
  const std::vector<int> want = {27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16};
  EXPECT_EQ(got, want);
  EXPECT_EQ(Next(kRegK, -1, true), -1);
}

TEST_F(ZenthoTargetConstants, PinnedAndNamedFloatConstants) {
  Shader(0);
  // The pinned registers keep their numbers; a literal's own negative number
  // is no register.
  EXPECT_EQ(Next(kRegK, 0), 0);
  EXPECT_EQ(Next(kRegK, 2), 2);
  EXPECT_EQ(Next(kRegK, -3), 3);
  EXPECT_EQ(Next(kRegK, 7), 4);
  // Stream factors (class 20): index / 4, rounded toward zero, + 28.
  named_value ten{20u | (10u << 16)};
  EXPECT_EQ(Next(kRegK, -1, false, &ten, kKonstNamed), 30);
  named_value minusFive{20u | (static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16)};
  EXPECT_EQ(Next(kRegK, -1, false, &minusFive, kKonstNamed), 27);
  // Another class takes the window.
  named_value other{21u | (10u << 16)};
  EXPECT_EQ(Next(kRegK, -1, false, &other, kKonstNamed), 5);
  // Types without registers of their own keep the proposal.
  EXPECT_EQ(Next(kRegC, 9), 9);
}

TEST_F(ZenthoTargetConstants, OtherShaderKindsKeepTheProposal) {
  Shader(2);
  EXPECT_EQ(Next(kRegK, -7), -7);
  EXPECT_EQ(Next(kRegKI, -1), -1);
  EXPECT_EQ(lastCode, 0);
}

TEST_F(ZenthoTargetConstants, IntegerAndBooleanConstantsFromTheRecordMasks) {
  // Integer registers 2, 5 and 31 free; bits beyond the 32 registers are set
  // too, but no register has those numbers.
  src.iConstantsAvailable[0] = (1u << 2) | (1u << 5) | (1u << 31);
  src.iConstantsAvailable[1] = 0xFFFFFFFFu;
  src.bConstantsAvailable[0] = 1u << 1;
  src.bConstantsAvailable[7] = 1u << 31;  // register 255
  src.bConstantsAvailable[8] = 0xFFFFu;   // 256-271: no registers
  Shader(0);
  EXPECT_EQ(Next(kRegKI), 2);
  EXPECT_EQ(Next(kRegKI), 5);
  EXPECT_EQ(Next(kRegKI), 31);
  EXPECT_EQ(Next(kRegKI, -1, true), -1);
  EXPECT_EQ(Next(kRegKI, -1, true), -1);  // an exhausted scan stays exhausted
  EXPECT_EQ(Next(kRegKI), -2);
  EXPECT_EQ(lastCode, kResultNoConstRegister);
  EXPECT_EQ(Next(kRegKB), 1);
  EXPECT_EQ(Next(kRegKB), 255);
  EXPECT_EQ(Next(kRegKB, -1, true), -1);
}

TEST_F(ZenthoTargetConstants, PixelScansDownFromTheTopAndNeverStartAgain) {
  src.iConstantsAvailable[0] = (1u << 0) | (1u << 1) | (1u << 7) | (1u << 31);
  Shader(1);
  EXPECT_EQ(Next(kRegKI), 31);
  EXPECT_EQ(Next(kRegKI), 7);
  // Register 1 leaves the cursor at 0: the scan goes on at 0 and does not
  // start again at the top, which would hand out 31 a second time.
  EXPECT_EQ(Next(kRegKI), 1);
  EXPECT_EQ(Next(kRegKI), 0);
  EXPECT_EQ(Next(kRegKI, -1, true), -1);
  EXPECT_EQ(Next(kRegKI, -1, true), -1);
}

TEST_F(ZenthoTargetConstants, RegistersTheShaderNamesAreNotHandedOut) {
  src.iConstantsAvailable[0] = 0xFu;
  Shader(0);
  // An integer constant register the shader reads itself.
  ASSERT_FALSE(Run([&] { Reg(kRegI, 0); }).jumped);
  EXPECT_EQ(Next(kRegKI), 1);
}

TEST_F(ZenthoTargetConstants, ReInitStartsTheScansAgain) {
  src.iConstantsAvailable[0] = 1u << 4;
  Shader(0);
  EXPECT_EQ(Next(kRegKI), 4);
  EXPECT_EQ(Next(kRegKI, -1, true), -1);
  z->ReInit(c);
  EXPECT_EQ(Next(kRegKI), 4);
}

TEST(ZenthoTargetMasks, SearchBitMask) {
  uint32_t mask[kNumConstMaskWords] = {};
  mask[0] = 1u << 3;
  mask[2] = 1u << 1;     // bit 65
  mask[8] = 1u << 15;    // bit 271
  mask[8] |= 1u << 16;   // bit 272: outside the registers
  const struct {
    int start, step, want;
  } cases[] = {
      {0, 1, 3},    {4, 1, 65},   {66, 1, 271},  {272, 1, -1}, {271, 1, 271}, {270, -1, 65},
      {2, -1, -1},  {3, 0, 3},    {4, 0, -1},    {-1, 1, -1},  {1, 2, 3},     {0, 2, -1},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(HwLimits::SearchBitMask(mask, t.start, t.step), t.want) << t.start << " step " << t.step;
  }
}

TEST_F(ZenthoTargetConstants, ResetAvailDefConstMask) {
  Shader(0);
  for (int w = 0; w < kNumConstMaskWords; ++w) {
    z->availFloatConsts[w] = z->availIntConsts[w] = z->availBoolConsts[w] = 0xFFFFFFFFu;
  }
  z->ResetAvailDefConstMask(kRegC, 40, c);
  z->ResetAvailDefConstMask(kRegB, 272, c);
  z->ResetAvailDefConstMask(kRegI, 0, c);
  z->ResetAvailDefConstMask(kRegC, 273, c);  // beyond the masks
  z->ResetAvailDefConstMask(kRegC, -1, c);
  EXPECT_EQ(z->availFloatConsts[1], ~(1u << 8));
  EXPECT_EQ(z->availBoolConsts[8], ~(1u << 16));
  EXPECT_EQ(z->availIntConsts[0], ~1u);
  EXPECT_EQ(z->availFloatConsts[8], 0xFFFFFFFFu);
  // Integer constants in the constant registers of the scans keep the mask.
  c->SetOptFlag(4);
  ASSERT_TRUE(c->OptFlagIsOn(4));
  z->ResetAvailDefConstMask(kRegI, 1, c);
  EXPECT_EQ(z->availIntConsts[0], ~1u);
  c->ResetOptFlag(4);
}

}  // namespace
}  // namespace zt
