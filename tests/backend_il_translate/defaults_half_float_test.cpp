// Per-channel register defaults, the set-program choice by relation, and the
// binary16 conversions.
#include <bit>
#include <cmath>
#include <cstring>

#include "backend/il/il_expansion_catalogue.h"
#include "backend/il/il_program_choice.h"
#include "backend/target/zentho.h"
#include "translate_fixture.h"

using namespace trt;

namespace {

// Checks the stored per-channel defaults and the choice of set program from inside a callback that
// runs while the compiler and CFG of a one-NOP stream are live, since both need that state. The
// binary16 conversions are static and are called directly. Widening is compared with an
// independent reference for each of the 65536 halves, then narrowing is tested at the edges of its
// range, and a last sweep chains the two. The target declared here differs from its base in
// denying the hardware set operation, which GetSetExp must notice through the compiler's current
// target.
class NoSetTarget : public Zentho {
 public:
  explicit NoSetTarget(Compiler* c) : Zentho(false, c) {}
  bool HasHardwareSetOp() override { return false; }
};

using DefaultsHalfFloatTest = TranslateTest;

TEST_F(DefaultsHalfFloatTest, SetDefaultStoresOnlyKnownCodesOfKnownChannels) {
  ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              for (int ch = 0; ch < 4; ++ch) {
                // The seed 7 is not a value that any call below passes, so a write that is dropped
                // shows as a surviving 7.
                cfg->tempDefaults[ch] = 7;
                cfg->otherDefaults[ch] = 7;
              }
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), 0, 1);
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), 1, 2);
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), 2, 3);  // no such code
              // Code 0 is a real value and not "no change": channel 3 must go from 7 to 0.
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), 3, 0);
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), 4, 1);   // no such channel
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_TEMP), -1, 1);  // no such channel
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_VERTEX), 2, 2);
              // A negative code is dropped like code 3, so otherDefaults[1] keeps its 7.
              cfg->SetDefault(static_cast<ILRegType>(IL_REGTYPE_VERTEX), 1, -1);
              EXPECT_EQ(cfg->tempDefaults[0], 1u);
              EXPECT_EQ(cfg->tempDefaults[1], 2u);
              EXPECT_EQ(cfg->tempDefaults[2], 7u);
              EXPECT_EQ(cfg->tempDefaults[3], 0u);
              // Temporaries never touch the other array.
              EXPECT_EQ(cfg->otherDefaults[0], 7u);
              EXPECT_EQ(cfg->otherDefaults[1], 7u);
              EXPECT_EQ(cfg->otherDefaults[2], 2u);
              EXPECT_EQ(cfg->otherDefaults[3], 7u);
            }),
            kCaseDone);
}

TEST_F(DefaultsHalfFloatTest, SetProgramByHardwareSetAndRelation) {
  ASSERT_EQ(Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              HwLimits* zentho = c->target;
              // gt (3): the three columns (this target carries no
              // greater-than-only program: that entry is empty).
              EXPECT_EQ(GetSetExp(3, c, true), nullptr);
              EXPECT_EQ(GetSetExp(3, c, false), SETGT_IL_EXPANSION);
              // Static storage keeps the object alive after the callback is left, and its
              // destructor is not run.
              alignas(NoSetTarget) static unsigned char storage[sizeof(NoSetTarget)];
              HwLimits* noSet = new (storage) NoSetTarget(c);
              c->target = noSet;
              EXPECT_EQ(GetSetExp(3, c, true), SETGT_IL_CND_EXPANSION);
              EXPECT_EQ(GetSetExp(3, c, false), SETGT_IL_CND_EXPANSION);
              // Restored before the last call, because that call does not return and nothing after
              // it could put the target back.
              c->target = zentho;
              // No relation above lt (5).
              GetSetExp(6, c, false);
              ADD_FAILURE() << "relation 6 was accepted";
            }),
            kResultUnsupportedOperand);
}

// An independent widening: the value by its fields, through double.
uint32_t ReferenceWiden(uint16_t h) {
  const uint32_t s = h >> 15, e = (h >> 10) & 0x1F, m = h & 0x3FF;
  // Infinities and NaNs are built from bits, so no float arithmetic can alter a NaN's payload:
  // 0x7C01 gives 0x7F800000 | 1 << 13 = 0x7F802000.
  if (e == 31) return s << 31 | 0x7F800000u | m << 13;
  // A subnormal is m * 2^-24; a normal is (1024 + m) * 2^(e - 25), so 0x3C00 with e = 15, m = 0
  // gives 1024 * 2^-10 = 1. At most 11 significant bits are in use, so the later cast to float is
  // exact.
  const double mag = e == 0 ? std::ldexp(static_cast<double>(m), -24) : std::ldexp(1024.0 + m, static_cast<int>(e) - 25);
  const float f = static_cast<float>(s ? -mag : mag);
  return std::bit_cast<uint32_t>(f);
}

TEST_F(DefaultsHalfFloatTest, WideningIsExactForEveryHalf) {
  // The counter is wider than a half; a 16-bit one would wrap at 0xFFFF and never end the loop.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    // Bits are compared, not floats: a NaN is unequal to itself, and -0.0 equals 0.0.
    ASSERT_EQ(std::bit_cast<uint32_t>(CFG::Half2Float(static_cast<unsigned short>(h))),
              ReferenceWiden(static_cast<uint16_t>(h)))
        << std::hex << h;
  }
  // Literal pairs that do not depend on ReferenceWiden, so an error shared by both conversions
  // would still show.
  struct Case {
    uint16_t half;
    uint32_t bits;
  } cases[] = {
      {0x3C00, 0x3F800000u}, {0x0001, 0x33800000u}, {0x0400, 0x38800000u}, {0x7BFF, 0x477FE000u},
      {0x8000, 0x80000000u}, {0x7C00, 0x7F800000u}, {0xFC00, 0xFF800000u},
      {0x7E00, 0x7FC00000u},  // quiet NaN: bit 22 only
      {0x7C01, 0x7F802000u},  // signalling NaN stays signalling
  };
  for (const Case& k : cases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(CFG::Half2Float(k.half)), k.bits) << std::hex << k.half;
  }
}

// Dropped bits never round up: 65535 becomes 0x7BFF (65504), not infinity, and 1 + 2^-23 becomes
// exactly 1.
TEST_F(DefaultsHalfFloatTest, NarrowingOfNormalRangeValuesTruncates) {
  struct Case {
    float f;
    uint16_t half;
  } cases[] = {
      {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65535.0f, 0x7BFF},
      {1.0f + 0x1p-23f, 0x3C00}, {0x1p-14f, 0x0400},
  };
  for (const Case& k : cases) {
    unsigned short out = 0x1234;
    EXPECT_TRUE(CFG::Float2Half(k.f, &out)) << k.f;
    EXPECT_EQ(out, k.half) << k.f;
  }
  // The two finite neighbours of the accepted range come first: 65536 is one step too large, 2^-15
  // one exponent too small. Zeros are refused too, as are subnormals.
  const float refused[] = {65536.0f, 0x1p-15f, 0.0f, -0.0f, INFINITY, -INFINITY, NAN, 0x1p-140f};
  for (float f : refused) {
    unsigned short out = 0x1234;
    EXPECT_FALSE(CFG::Float2Half(f, &out)) << f;
    // A refusal must leave the caller's variable as it was.
    EXPECT_EQ(out, 0x1234) << f;
  }
}

TEST_F(DefaultsHalfFloatTest, NarrowThenWidenKeepsTheTopTenMantissaBits) {
  // Exponents 113-142 are binary16's normal range; a stride through the
  // bit patterns reaches every exponent, both signs and varied mantissas.
  int checked = 0;
  for (uint64_t b = 113u << 23; b < (143u << 23); b += 9973) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      const uint32_t bits = static_cast<uint32_t>(b) | sign;
      unsigned short h = 0;
      ASSERT_TRUE(CFG::Float2Half(std::bit_cast<float>(bits), &h)) << std::hex << bits;
      // A float has 23 mantissa bits and a half 10, so the low 13 are lost and must come back as
      // zero, with no carry into the rest.
      ASSERT_EQ(std::bit_cast<uint32_t>(CFG::Half2Float(h)), bits & ~0x1FFFu) << std::hex << bits;
      ++checked;
    }
  }
  // 30 exponents of 2^23 patterns at stride 9973 make 25234 steps, times two signs 50468; the
  // bound catches a sweep that was cut short.
  EXPECT_GT(checked, 50000);
}

}  // namespace
