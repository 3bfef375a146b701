// Constant folding: which channels are computed from known operands, the
// result shift and clamp, the lighting coefficient, the completion test and
// the replacement by a constant move (seen through the known-number
// replacement the fixture stands in for).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "backend/ir/cfg.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct Replacement {
  std::vector<uint32_t> values;
  bool succeed = true;
  Calls* order = nullptr;
};
// The callback captures nothing and finds the current test's record through this pointer, so it is
// valid only between SetUp and TearDown.
Replacement* g_replace = nullptr;

struct ConstantFolding : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    g_replace = &replace;
    pending.findAndReplaceKnownNumber = [](CurrentValue* cv, NumberRep* v) -> IRInst* {
      g_replace->values.assign({v[0].u, v[1].u, v[2].u, v[3].u});
      if (g_replace->order != nullptr) g_replace->order->push_back("Replace");
      // Handing back the value's own instruction counts as a successful replacement; null makes
      // the fold fail and count a miss.
      return g_replace->succeed ? cv->inst : nullptr;
    };
  }
  void TearDown() override {
    g_replace = nullptr;
    OptFixture::TearDown();
  }
  // An instruction of op with the mask, operands known as given (channel
  // values per operand; NaN marks an unknown channel).
  struct Outcome {
    bool folded;
    std::vector<uint32_t> results;
    bool clamp;
    Calls asked;
    uint32_t known[4];  // bits of the recorded known results, kNoNumber none
  };
  // Builds one instruction, marks its known channels, runs Compute and copies out what the tests
  // compare, because the RecordingValue dies on return. An operand list shorter than four channels
  // leaves the remaining ones unknown.
  Outcome Fold(O::Op op, SwizzleOrMaskInfo mask, std::vector<std::vector<uint32_t>> operands, bool clamp = false,
               int shift = 0) {
    IRInst* i = Inst(op, mask);
    i->clamp = clamp;
    i->resultShift = shift;
    RecordingValue cv(i, compiler);
    for (size_t k = 0; k < operands.size(); ++k) {
      for (size_t c = 0; c < operands[k].size(); ++c) {
        // Operand 0 is the destination, so the first source list belongs to operand 1.
        if (operands[k][c] != kNoNumber) cv.Know(static_cast<int>(k + 1), static_cast<int>(c), operands[k][c]);
      }
    }
    replace.values.clear();
    // Sharing the list puts "Replace" in sequence with the calls that the value records itself. It
    // must be unset before returning, since cv is local.
    replace.order = &cv.asked;
    NumberRep r[4];
    // Prefilled so that a channel Compute leaves alone still reads as kNoNumber and not as a
    // folded zero.
    for (NumberRep& n : r) n.u = kNoNumber;
    Outcome o;
    o.folded = cv.Compute(r);
    o.results = {r[0].u, r[1].u, r[2].u, r[3].u};
    // Read after Compute, which may drop the clamp from the instruction.
    o.clamp = i->clamp;
    o.asked = cv.asked;
    for (int c = 0; c < 4; ++c) o.known[c] = cv.knownNumbers[c] != nullptr ? cv.knownNumbers[c]->value.u : kNoNumber;
    replace.order = nullptr;
    return o;
  }
  Replacement replace;
};

constexpr uint32_t U = kNoNumber;
// Converts floats to bits, with NaN turned into the unknown mark. A known NaN operand therefore
// cannot be given this way; the clamp test obtains its NaN from inf + -inf.
std::vector<uint32_t> Fv(std::initializer_list<float> fs) {
  std::vector<uint32_t> v;
  for (float f : fs) v.push_back(std::isnan(f) ? U : Bits(f));
  return v;
}
const float kUnknown = std::numeric_limits<float>::quiet_NaN();

TEST_F(ConstantFolding, AnAddWithKnownOperandsFoldsAndAnUnknownChannelOnlyRecords) {
  // x is 1 + 3 = 4 and y is 2 + 4 = 6.
  Outcome all = Fold(O::IrAddFloat, kXY, {Fv({1, 2}), Fv({3, 4})});
  EXPECT_TRUE(all.folded);
  // z and w repeat x so that a constant of the written values can match.
  EXPECT_EQ(replace.values, Fv({4, 6, 4, 4}));
  EXPECT_EQ(all.asked, Calls({"Compute", "Replace", "ClearRHSOperands", "MakeReq", "MakeRHS"}));

  // Only x has both operands. It is recorded, but no replacement is tried, so the miss count stays
  // at 0.
  Outcome partial = Fold(O::IrAddFloat, kXY, {Fv({1, 2}), Fv({3, kUnknown})});
  EXPECT_FALSE(partial.folded);
  EXPECT_TRUE(replace.values.empty());
  EXPECT_EQ(partial.known[0], Bits(4));
  EXPECT_EQ(partial.known[1], U);
  EXPECT_EQ(cfg->foldMissCount, 0u);

  replace.succeed = false;
  EXPECT_FALSE(Fold(O::IrAddFloat, kXY, {Fv({1, 2}), Fv({3, 4})}).folded);
  EXPECT_EQ(cfg->foldMissCount, 1u);
}

TEST_F(ConstantFolding, ResultShiftAndClamp) {
  const float inf = std::numeric_limits<float>::infinity();
  // expected is the value after shift and then clamp; clampKept tells whether the instruction
  // still clamps afterwards. The clamp goes when it changes nothing (0.25 + 0.25 = 0.5) and stays
  // when it did (1.5 became 1.0). With shift 2, 0.5 becomes 2.0 first and is then clamped to 1.0.
  struct Case {
    const char* name;
    float a, b;
    bool clamp;
    int shift;
    uint32_t expected;
    bool clampKept;
  } cases[] = {
      {"above one", 1.0f, 0.5f, true, 0, Bits(1.0f), true},
      {"inside the range drops the clamp", 0.25f, 0.25f, true, 0, Bits(0.5f), false},
      {"NaN gives +0", inf, -inf, true, 0, 0x00000000u, true},
      {"-0 stays", -0.0f, -0.0f, true, 0, 0x80000000u, false},
      {"negative gives +0", -1.0f, 0.5f, true, 0, 0x00000000u, true},
      {"shift -1 halves", 3.0f, 3.0f, false, -1, Bits(3.0f), false},
      {"shift 3 multiplies by 8", 1.0f, 1.0f, false, 3, Bits(16.0f), false},
      {"shift before clamp", 0.25f, 0.25f, true, 2, Bits(1.0f), true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Outcome o = Fold(O::IrAddFloat, kX, {Fv({t.a}), Fv({t.b})}, t.clamp, t.shift);
    EXPECT_EQ(o.results[0], t.expected);
    // The recorded number must carry the modifiers too, or a later reader would see the unshifted,
    // unclamped sum.
    EXPECT_EQ(o.known[0], t.expected);
    EXPECT_EQ(o.clamp, t.clampKept);
  }
  // The dropped clamp rebuilds the key before the constant is looked up.
  Outcome o = Fold(O::IrAddFloat, kX, {Fv({0.25f}), Fv({0.25f})}, true);
  EXPECT_EQ(o.asked, Calls({"Compute", "ClearRHSOperands", "MakeReq", "MakeRHS", "Replace", "ClearRHSOperands", "MakeReq",
                            "MakeRHS"}));
}

TEST_F(ConstantFolding, LightingCoefficient) {
  // y is a, or 0 when a is negative; z is b to the power c, or 0 in that case. 4 to the 0.5 is 2.
  // The exponent is limited to 128, so 0.5 to the 200 gives the same denormal as 0.5 to the 128,
  // which is 2^-128 or 0x00200000.
  struct Case {
    const char* name;
    float a, b, c;
    uint32_t y, z;
  } cases[] = {
      {"negative a", -2.0f, 4.0f, 0.5f, 0x00000000u, 0x00000000u},
      {"power of four", 1.0f, 4.0f, 0.5f, Bits(1.0f), Bits(2.0f)},
      {"exponent beyond 128", 1.0f, 0.5f, 200.0f, Bits(1.0f), 0x00200000u},
      {"exponent 128", 1.0f, 0.5f, 128.0f, Bits(1.0f), 0x00200000u},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // One source: a in x, b in y, the exponent in w.
    Outcome o = Fold(O::IrLit, kXYZW, {Fv({t.a, t.b, kUnknown, t.c})});
    EXPECT_EQ(o.results, std::vector<uint32_t>({Bits(1.0f), t.y, t.z, Bits(1.0f)}));
    EXPECT_TRUE(o.folded);
  }
  // Only a known: x, y and w are computed, z is not.
  Outcome o = Fold(O::IrLit, kXYZW, {Fv({3.0f})});
  EXPECT_EQ(o.results, std::vector<uint32_t>({Bits(1.0f), Bits(3.0f), U, Bits(1.0f)}));
  EXPECT_FALSE(o.folded);
}

TEST_F(ConstantFolding, MovesRecordButStayAndUnwrittenChannelsRepeatTheFirst) {
  Outcome mov = Fold(O::IrMovFloat, kXY, {Fv({3, 5})});
  EXPECT_FALSE(mov.folded);
  EXPECT_TRUE(replace.values.empty());
  EXPECT_EQ(mov.known[0], Bits(3));
  EXPECT_EQ(mov.known[1], Bits(5));

  // x is 1 + 2 = 3 and z is 2 + 3 = 5; the unwritten y and w take the 3 of x.
  EXPECT_TRUE(Fold(O::IrAddFloat, kXZ, {Fv({1, 0, 2}), Fv({2, 0, 3})}).folded);
  EXPECT_EQ(replace.values, Fv({3, 3, 5, 3}));
}

TEST_F(ConstantFolding, DotProductsFoldOnTheChannelsTheyRead) {
  // 4 + 10 + 18 = 32. The unknown w does not stop a three-component product.
  Outcome dp3 = Fold(O::IrDot3, kX, {Fv({1, 2, 3, kUnknown}), Fv({4, 5, 6, kUnknown})});
  EXPECT_TRUE(dp3.folded);
  EXPECT_EQ(dp3.results, Fv({32, 32, 32, 32}));

  // Every operand is known here, yet nothing is computed and the results keep their prefilled
  // mark.
  Outcome dp3add = Fold(O::IrDp3Add, kX, {Fv({1, 2, 3, 4}), Fv({4, 5, 6, 7}), Fv({1, 1, 1, 1})});
  EXPECT_FALSE(dp3add.folded);
  EXPECT_EQ(dp3add.results, std::vector<uint32_t>({U, U, U, U}));
}

// Reference result modifiers: the product in double precision is exact, so
// one rounding to single precision gives the single-precision product.
uint32_t ReferenceModifiers(uint32_t bits, int shift, bool clamp) {
  float f = Float(bits);
  // The smallest denormal at shift -1 is 2^-150, exact in double; the one rounding is a tie that
  // goes to the even neighbour, zero.
  if (shift != 0) f = static_cast<float>(static_cast<double>(f) * std::ldexp(1.0, shift));
  if (clamp) {
    if (std::isnan(f)) return 0;
    if (f > 1.0f) return Bits(1.0f);
    if (f < 0.0f) return 0;
  }
  return Bits(f);
}

TEST_F(ConstantFolding, ResultModifiersAgreeWithAReferenceBitForBit) {
  // Edge encodings: both zeros, the ends of the denormal range, infinities, quiet and signalling
  // NaNs, the largest finite values, and 1.0 with its neighbours.
  std::vector<uint32_t> patterns = {0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u, 0x007fffffu, 0x807fffffu,
                                    0x00800000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7f800001u,
                                    0x7f7fffffu, 0xff7fffffu, 0x3f800000u, 0x3f7fffffu, 0x3f800001u, 0xbf800000u,
                                    0x33800000u, 0xb3800000u, 0x00400000u, 0x3e000000u};
  // Xorshift with a fixed seed, so each run tests the same patterns. The seed must not be zero,
  // because zero maps to itself.
  uint32_t x = 0x12345678u;
  for (int k = 0; k < 2000; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    patterns.push_back(x);
  }
  IRInst* i = Inst(O::IrAddFloat, kX);
  // One value serves all combinations, so the modifiers have to be read from the instruction at
  // each call.
  RecordingValue cv(i, compiler);
  for (int shift = -3; shift <= 3; ++shift) {
    for (bool clamp : {false, true}) {
      i->resultShift = shift;
      i->clamp = clamp;
      for (uint32_t p : patterns) {
        // This pattern is the mark for an unknown channel and cannot stand for a number.
        if (p == kNoNumber) continue;
        NumberRep v;
        v.u = p;
        bool applied = false;
        const uint32_t got = cv.ApplyResultModifiers(v, &applied).u;
        ASSERT_EQ(got, ReferenceModifiers(p, shift, clamp)) << std::hex << p << " shift " << shift;
      }
    }
  }
}

}  // namespace
