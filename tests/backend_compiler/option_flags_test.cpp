// Option-flag defaults, effective flags on the Zentho target, SC option effects.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "support/compiler_fixture.h"

namespace {

using vxtest::ClientCompiler;

// Flag n is bit n % 8 of byte n / 8, so the 23 bytes hold flags 0 to 183. Byte 0 is 0xEA, binary
// 11101010: flags 1, 3, 5, 6 and 7 are on, and 0, 2 and 4 are off.
constexpr uint8_t kDefaultBytes[kNumOptFlagBytes] = {0xEA, 0x5B, 0xBB, 0x7E, 0xFF, 0xFF, 0x63, 0xF0,
                                                     0xCA, 0x5F, 0x77, 0xFF, 0x19, 0x10, 0xF7, 0xFF,
                                                     0x7F, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00};

class OptionFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c = box.CreateWithTarget();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->resultCode, 0);
  }
  // Defaults, then the option words.
  void Apply(const uint32_t (&words)[kNumScOptionWords]) {
    // The option words only adjust the flags that are already there, so the defaults must come
    // first or the results of an earlier call would remain.
    c->OptFlagDefaults();
    c->SetOptFlagsWithDriver(words);
  }
  std::vector<uint8_t> Bytes() const { return {c->optFlags, c->optFlags + kNumOptFlagBytes}; }

  ClientCompiler box;
  Compiler* c = nullptr;
};

TEST_F(OptionFlagsTest, DefaultsInZeroFilledStorage) {
  // Construction already wrote the defaults over the zero-filled storage.
  EXPECT_EQ(Bytes(), std::vector<uint8_t>(kDefaultBytes, kDefaultBytes + kNumOptFlagBytes));
  EXPECT_EQ(c->ifConversionMode, 1);
  EXPECT_EQ(c->registerAllocationMode, 0);
  EXPECT_EQ(c->globalAllocRoundLimit, 64);
  EXPECT_EQ(c->retryLimit, 32);
  EXPECT_EQ(c->treeDepthLimit, 4);
  // The largest 32-bit signed value, which in effect means no limit.
  for (int32_t limit :
       {c->copyFoldLimit, c->renameLimit, c->foldLimit, c->moveBypassLimit, c->mixLimit,
        c->uselessPhiLimit, c->coalesceLimits[0], c->coalesceLimits[1], c->condInputLimit,
        c->ifFlattenLimit, c->unrolledLoopLimit, c->innerIfConvertLimit, c->splitAndFitLimit}) {
    EXPECT_EQ(limit, 0x7FFFFFFF);
  }
}

TEST_F(OptionFlagsTest, DefaultsKeepTheBitsNothingWrites) {
  // Flags 59, 135, 153 and 181-183 keep whatever the storage holds; every other
  // bit is rewritten.
  std::memset(c->optFlags, 0xFF, sizeof c->optFlags);
  c->OptFlagDefaults();
  for (int n = 0; n < kNumOptFlags; ++n) {
    bool kept = n == 59 || n == 135 || n == 153 || n >= 181;
    // The fill turns any bit that OptFlagDefaults skips into a 1, while the same bit is 0 in
    // kDefaultBytes, which was taken over zeroed storage. The two tests together tell a flag
    // written as 0 from one not written at all.
    bool expected = kept || ((kDefaultBytes[n / 8] >> (n % 8)) & 1);
    EXPECT_EQ(c->OwnOptFlag(n), expected) << "flag " << n;
  }
}

TEST_F(OptionFlagsTest, OptFlagState) {
  // The two states are opposites: state 0 matches a value of 1 and state 1 matches a value of 0.
  // An unknown state matches nothing, whatever the value.
  EXPECT_TRUE(c->OptFlagState(0, 1));
  EXPECT_FALSE(c->OptFlagState(0, 0));
  EXPECT_TRUE(c->OptFlagState(1, 0));
  EXPECT_FALSE(c->OptFlagState(1, 1));
  for (int x : {-1, 0, 1, 2, 3, 64, 0x7FFFFFFF}) {
    EXPECT_FALSE(c->OptFlagState(2, x)) << x;
    EXPECT_FALSE(c->OptFlagState(-1, x)) << x;
  }
}

TEST_F(OptionFlagsTest, EffectiveFlagsOnZentho) {
  // A flag is effective when both the Compiler's defaults and Zentho's capability mask have it. In
  // byte 7, 0xF0 and 0x17 share just 0x10, so flag 60 is the one left of 56 to 63.
  std::set<int> expected = {1,  3,  5,  6,  7,  8,  9,  11, 12, 14, 16, 17,  19,  20,  21,
                            23, 25, 26, 27, 28, 29, 53, 54, 60, 76, 92, 118, 119, 123, 127};
  // Bytes 4 and 5 are 0xFF on both sides, which gives 32 to 47; byte 6 adds 48 and 49.
  for (int n = 32; n <= 49; ++n) expected.insert(n);
  for (int n = 0; n < kNumOptFlags; ++n) {
    EXPECT_EQ(c->OptFlagIsOn(n), expected.count(n) == 1) << "flag " << n;
  }
  // Flag 30 is set but the target vetoes it.
  EXPECT_TRUE(c->OwnOptFlag(30));
  EXPECT_FALSE(c->OptFlagIsOn(30));
}

TEST_F(OptionFlagsTest, Options72And75AddTheirFlags) {
  uint32_t words[kNumScOptionWords] = {0, 0, 0};
  // Option 72 is bit 8 of word 2, and option 75 is bit 11 of the same word. Flags 167 and 170 are
  // off by default and allowed by Zentho's mask, so the options alone make them effective.
  words[72 / 32] |= 1u << (72 % 32);
  words[75 / 32] |= 1u << (75 % 32);
  Apply(words);
  EXPECT_TRUE(c->OptFlagIsOn(167));
  EXPECT_TRUE(c->OptFlagIsOn(170));
}

TEST_F(OptionFlagsTest, FlagsNeedTheTargetCapability) {
  // A flag the Compiler has but the target lacks; and any flag without target.
  c->SetOptFlag(64);
  EXPECT_TRUE(c->OwnOptFlag(64));
  EXPECT_FALSE(c->OptFlagIsOn(64));
  // The target has a bit of its own for the same flag number, and both must be set. Flag 64 is
  // missing from Zentho's mask until this call.
  c->target->SetOptFlag(64);
  EXPECT_TRUE(c->OptFlagIsOn(64));
  c->target->ResetOptFlag(64);
  EXPECT_FALSE(c->OptFlagIsOn(64));
}

// A target with the base class's capability default.
class BaseCapabilities : public Zentho {
 public:
  // Runs after Zentho's constructor and replaces the mask it left: byte 3 goes from 0xBF to 0xFF
  // and byte 7 from 0x17 to 0x07.
  explicit BaseCapabilities(Compiler* c) : Zentho(false, c) { InitTargetOptFlags(); }
};

TEST_F(OptionFlagsTest, BaseCapabilityMask) {
  HwLimits* zentho = c->target;
  alignas(BaseCapabilities) unsigned char storage[sizeof(BaseCapabilities)];
  auto* base = new (storage) BaseCapabilities(c);
  // Bytes not listed are zero. Seven full bytes and three bits make 59 flags, 0 to 58.
  const uint8_t expected[kNumCapabilityBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07};
  EXPECT_EQ(std::memcmp(base->capabilityMask, expected, sizeof expected), 0);
  for (int n = 0; n < kNumOptFlags; ++n) EXPECT_EQ(base->OptFlagIsOn(n), n <= 58) << n;
  // The object lives in this function's storage, so the Compiler must stop pointing at it before
  // the test returns.
  c->target = zentho;
}

struct OptionCase {
  // Becomes part of the test's name through the generator below, so it must be unique and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<int> options;
  int ifMode;                   // expected if-conversion mode
  // A flag listed here must end up on, which need not be a change: 26, 32 and 93 are on by default
  // as well.
  std::vector<int> setFlags;    // expected on (the Compiler's own bits)
  std::vector<int> clearFlags;  // expected off
};

class OptionWordsTest : public OptionFlagsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionWordsTest, Effects) {
  const OptionCase& oc = GetParam();
  uint32_t words[kNumScOptionWords] = {0, 0, 0};
  // Option n is bit n % 32 of word n / 32; option 84, for example, is bit 20 of word 2.
  for (int n : oc.options) words[n / 32] |= 1u << (n % 32);
  Apply(words);
  EXPECT_EQ(c->ifConversionMode, oc.ifMode);
  std::set<int> touched;
  for (int n : oc.setFlags) {
    EXPECT_TRUE(c->OwnOptFlag(n)) << "flag " << n;
    touched.insert(n);
  }
  for (int n : oc.clearFlags) {
    EXPECT_FALSE(c->OwnOptFlag(n)) << "flag " << n;
    touched.insert(n);
  }
  // Every other flag keeps its default.
  for (int n = 0; n < kNumOptFlags; ++n) {
    if (touched.count(n)) continue;
    EXPECT_EQ(c->OwnOptFlag(n), ((kDefaultBytes[n / 8] >> (n % 8)) & 1) != 0) << "flag " << n;
  }
}

// Options 16, 19 and 20 act together on the if-conversion mode. 16 alone gives mode 0 and clears
// flags 32 and 93, 16 with 20 gives 3 and keeps both, 19 gives 2, and with none of them the mode
// stays 1.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionWordsTest,
    ::testing::Values(OptionCase{"Bits0To4", {0, 1, 2, 3, 4}, 1, {}, {}},
                      OptionCase{"NoEffectOptions", {10, 21, 26, 27}, 1, {}, {}},
                      OptionCase{"Options16And20", {16, 20}, 3, {32, 93}, {}},
                      OptionCase{"Option16Alone", {16}, 0, {}, {32, 93}},
                      OptionCase{"Option19", {19}, 2, {32, 93}, {}},
                      OptionCase{"TestMode0", {25}, 1, {}, {11, 26, 36, 37, 48, 71, 73, 81}},
                      OptionCase{"NoReassoc", {24}, 1, {26}, {48, 27}},
                      OptionCase{"MinimizeRegisters", {34}, 1, {50}, {}},
                      OptionCase{"KeepCalls", {42}, 1, {}, {5}},
                      OptionCase{"NonIeee", {48}, 1, {2}, {}},
                      OptionCase{"UboCache", {83}, 1, {177, 178}, {}},
                      OptionCase{"PosRotation", {84}, 1, {180}, {}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST_F(OptionFlagsTest, BitsAboveOption84ChangeNothing) {
  uint32_t words[kNumScOptionWords] = {0, 0, 0xFFE00000u};  // options 85-95
  Apply(words);
  EXPECT_EQ(Bytes(), std::vector<uint8_t>(kDefaultBytes, kDefaultBytes + kNumOptFlagBytes));
  EXPECT_EQ(c->ifConversionMode, 1);
}

TEST_F(OptionFlagsTest, OptionNamesAreTheTablesStrings) {
  EXPECT_STREQ(sc_option_names[0], "SCOption_C0");
  EXPECT_STREQ(sc_option_names[32], "SCOption_INIT_VS_INPUT");
  EXPECT_STREQ(sc_option_names[35], "SCOption_BIAS_SCHEDULE_TO_MINIMIZE_INSTS");
  EXPECT_STREQ(sc_option_names[84], "SCOption_TOLVI_VS_POS_ROTATION_PATCHING");
}

TEST_F(OptionFlagsTest, OptSignature) {
  // The signature is computed from the flag bytes, so the defaults have to be cleared before
  // single bits can be traced.
  std::memset(c->optFlags, 0, sizeof c->optFlags);
  EXPECT_EQ(c->getOptSignature(), 0u);
  // Byte 22 is the last one mixed in, so its 1 is rotated by 7 just once: 1 << 7 = 0x80.
  c->optFlags[22] = 1;
  EXPECT_EQ(c->getOptSignature(), 0x80u);
  // Worked by hand: byte 0 = 1 is rotated 23 times by 7 (161 bits = 1 mod 32).
  std::memset(c->optFlags, 0, sizeof c->optFlags);
  c->optFlags[0] = 1;
  EXPECT_EQ(c->getOptSignature(), 2u);
}

}  // namespace
