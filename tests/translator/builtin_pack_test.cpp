// The ES 3.00 pack and unpack built-ins: the values the definitions give,
// every 16-bit field through the unpacks and a generated set of floats
// through the packs (against encoders written here), round trips, the
// literal order, and the ES 1.00 refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"
#include "support/visitor_nodes.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
// The inverse of Bits(), used to read a result lane as a float without converting its integer
// value.
float Float(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// binary16 decoding, and encoding as the nearest half (ties to the even
// pattern) found among the decoded values.
double HalfValue(uint32_t h) {
  const int e = static_cast<int>((h >> 10) & 0x1F);
  // The mantissa is kept as an integer from 0 to 1023, and the scaling below accounts for its ten
  // fraction bits.
  const double m = static_cast<double>(h & 0x3FF);
  if (e == 31) {
    const double inf = m == 0.0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    return (h & 0x8000) != 0 ? -inf : inf;
  }
  // Exponent 0 marks zero and the subnormals, in steps of 2^-24, without the implicit leading bit.
  // Otherwise 0x3C00 has e = 15 and m = 0, giving 1024 * 2^-10 = 1.0, and 0x7BFF gives 2047 * 2^5
  // = 65504.
  const double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(1024.0 + m, e - 25);
  return (h & 0x8000) != 0 ? -v : v;
}
uint32_t HalfOf(float f) {
  // One fixed NaN pattern stands for every NaN input, so a caller that accepts other NaN encodings
  // must test the fields instead of comparing with this.
  if (std::isnan(f)) return 0x7E00;
  const uint32_t sign = std::signbit(f) ? 0x8000u : 0u;
  const double a = std::fabs(static_cast<double>(f));
  // 65520 lies halfway between 65504, the largest half, and 65536, the next step. The tie goes to
  // the even pattern, which is infinity, while 65519 still rounds down to 65504.
  if (a >= 65520.0) return sign | 0x7C00u;
  uint32_t lo = 0, hi = 0x7BFF;  // the largest pattern not above a
  // The binary search works because positive half patterns grow in value with their number.
  // Throughout, HalfValue(lo) <= a holds, and the upper bound keeps infinity out of the search.
  while (lo < hi) {
    // Rounding the midpoint up is needed for progress: with hi = lo + 1, rounding down would give
    // mid = lo and the loop would not end.
    const uint32_t mid = (lo + hi + 1) / 2;
    if (HalfValue(mid) <= a) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  uint32_t best = lo;
  // An exact 65504 needs no neighbour. For values between 65504 and 65520 the next pattern is
  // infinity, so the distance above is infinite and lo is kept.
  if (lo < 0x7BFF || a > HalfValue(0x7BFF)) {
    const double below = a - HalfValue(lo);
    const double above = HalfValue(lo + 1) - a;
    // On a tie an odd pattern moves up to the even one: halfway between 0x3C01 and 0x3C02 gives
    // 0x3C02, but halfway between 0x3C00 and 0x3C01 stays at 0x3C00.
    if (above < below || (above == below && (lo & 1u) != 0)) best = lo + 1;
  }
  // The sign is put back last, so -0.0f encodes as 0x8000.
  return sign | best;
}

// Clamps, scales and rounds, with ties to even in the default rounding mode. The cast goes through
// int32_t because converting a negative float directly to unsigned is undefined, and the mask
// keeps the sign bits out of the neighbouring field: -1.0 gives -32767, stored as 0x8001.
uint32_t SnormField(float v) {
  const float c = std::fmin(std::fmax(v, -1.0f), 1.0f);
  return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(c * 32767.0f))) & 0xFFFFu;
}
// No mask is needed, since the clamp limits the result to 0 through 65535. An input of 0.5 scales
// to 32767.5 and rounds to the even 32768.
uint32_t UnormField(float v) {
  const float c = std::fmin(std::fmax(v, 0.0f), 1.0f);
  return static_cast<uint32_t>(std::nearbyint(c * 65535.0f));
}

class TranslatorBuiltinPack : public vxtest::TranslatorNodeTest {
 protected:
  // The base set-up must run first; Make() then sets the version to 300. The same kind of call is
  // refused under the default set-up, as TranslatorBuiltinPackEs100 checks.
  void SetUp() override {
    TranslatorNodeTest::SetUp();
    Make(EShLangFragment, 300, true);
  }
  int next_ = 1;
  // Holds copies of the tokens and register numbers, so a program can still be run after
  // NewFunction() has started another one. Tests keep several at once and run each with many
  // inputs.
  struct Program {
    std::vector<uint32_t> literals, code;
    uint32_t inputType = 0, input = 0, resultType = 0, result = 0;
  };
  // Translates op on a fresh uniform of the type; keeps the tokens.
  Program Translate(TOperator op, const TType& operand, const TType& result) {
    NewFunction();
    TIntermSymbol* u = Uniform(next_++, "u", operand);
    const Operand r = Run(Un(op, u, result));
    Program p;
    p.literals = fn().literalCode;
    p.code = fn().code;
    std::vector<vxtest::ILStatementView> s;
    std::string error;
    EXPECT_TRUE(vxtest::DecodeILStatements(p.code, s, error)) << error;
    // The input register is found from the code: the lowest source number from 0x8000 up is taken
    // as the uniform. This relies on the function reading a single uniform, and the all-ones start
    // value means none has been found yet.
    p.input = ~0u;
    for (const auto& st : s) {
      for (const auto& src : st.srcs) {
        if (src.number >= 0x8000u && src.number < p.input) {
          p.input = src.number;
          p.inputType = src.type;
        }
      }
    }
    if (!s.empty()) p.resultType = s.back().dst.type;
    p.result = r.symbol->GetILID();
    return p;
  }
  // Evaluates a stored program without translating again. Declaring this overload hides the base
  // class's Run(), which Translate() needs, so the using declaration below brings it back.
  static vxtest::ILEvaluator::Lanes Run(const Program& p, const vxtest::ILEvaluator::Lanes& in) {
    vxtest::ILEvaluator eval;
    eval.SetBits(p.inputType, p.input, in);
    std::string error;
    EXPECT_TRUE(eval.Run(p.literals, p.code, error)) << error << vxtest::ILText(p.code);
    return eval.GetBits(p.resultType, p.result);
  }
  using TranslatorNodeTest::Run;
  Program Pack(TOperator op) { return Translate(op, Ty(EbtFloat, 2), Ty(EbtUInt)); }
  Program Unpack(TOperator op) { return Translate(op, Ty(EbtUInt), Ty(EbtFloat, 2)); }
};

TEST_F(TranslatorBuiltinPack, ValuesOfTheDefinitions) {
  struct PackCase {
    TOperator op;
    float x, y;
    // The x field is the low half and y the high half: (1.0, -1.0) gives 0x7FFF and 0x8001, hence
    // 0x80017FFF. Inputs outside the range clamp, so (3.0, -7.5) gives the same word.
    uint32_t want;
  } packs[] = {
      {EOpPackSnorm2x16, 1.0f, -1.0f, 0x80017FFFu},  {EOpPackSnorm2x16, -1.0f, 0.0f, 0x00008001u},
      {EOpPackSnorm2x16, 3.0f, -7.5f, 0x80017FFFu},  {EOpPackUnorm2x16, 2.0f, -0.5f, 0x0000FFFFu},
      {EOpPackHalf2x16, 1.0f, -2.0f, 0xC0003C00u},
  };
  for (const PackCase& k : packs) {
    SCOPED_TRACE(std::to_string(k.op) + " (" + std::to_string(k.x) + ", " + std::to_string(k.y) + ")");
    const Program p = Pack(k.op);
    EXPECT_EQ(Run(p, {Bits(k.x), Bits(k.y), 0, 0})[0], k.want);
  }
  struct UnpackCase {
    TOperator op;
    // The snorm field 0x8000 is -32768, and -32768 / 32767 falls just below -1.0, so the
    // definition clamps it to exactly -1.0.
    uint32_t in;
    float x, y;
  } unpacks[] = {
      {EOpUnpackSnorm2x16, 0x80017FFFu, 1.0f, -1.0f},
      {EOpUnpackSnorm2x16, 0x00008000u, -1.0f, 0.0f},
      {EOpUnpackUnorm2x16, 0xFFFF0000u, 0.0f, 1.0f},
      {EOpUnpackHalf2x16, 0xC0003C00u, 1.0f, -2.0f},
  };
  for (const UnpackCase& k : unpacks) {
    SCOPED_TRACE(std::to_string(k.op) + " " + std::to_string(k.in));
    const Program p = Unpack(k.op);
    const auto out = Run(p, {k.in, 0, 0, 0});
    EXPECT_EQ(Float(out[0]), k.x);
    EXPECT_EQ(Float(out[1]), k.y);
  }
}

TEST_F(TranslatorBuiltinPack, EveryFieldThroughTheUnpacks) {
  // The three programs are translated once, outside the loop, because each is run 65536 times.
  const Program snorm = Unpack(EOpUnpackSnorm2x16);
  const Program unorm = Unpack(EOpUnpackUnorm2x16);
  const Program half = Unpack(EOpUnpackHalf2x16);
  int failures = 0;
  // A handful of failures is enough to show a pattern, so the loop stops early instead of
  // reporting thousands.
  for (uint32_t v = 0; v <= 0xFFFF && failures < 5; ++v) {
    // Field v in x, its complement in y.
    const uint32_t w = v ^ 0xFFFFu;
    // For v = 0x1234 the complement is 0xEDCB and the word 0xEDCB1234. As v covers the whole
    // range, so does w, and each pattern passes through both lanes.
    const uint32_t word = v | w << 16;
    const uint32_t fields[2] = {v, w};
    const auto s = Run(snorm, {word, 0, 0, 0});
    const auto u = Run(unorm, {word, 0, 0, 0});
    const auto h = Run(half, {word, 0, 0, 0});
    for (int c = 0; c < 2; ++c) {
      const uint32_t f = fields[c];
      // The cast to int16_t gives the field its sign, and the maximum handles 0x8000. The
      // comparison below has no tolerance, so the division must round as it does here.
      const float sWant = std::fmax(static_cast<float>(static_cast<int16_t>(f)) / 32767.0f, -1.0f);
      const float uWant = static_cast<float>(f) / 65535.0f;
      const double hWant = HalfValue(f);
      // A NaN compares unequal to everything, so these fields are checked by kind and not by
      // value.
      const bool hNan = ((f >> 10) & 0x1F) == 0x1F && (f & 0x3FF) != 0;
      const float hGot = Float(h[static_cast<size_t>(c)]);
      const bool ok = Float(s[static_cast<size_t>(c)]) == sWant && Float(u[static_cast<size_t>(c)]) == uWant &&
                      (hNan ? std::isnan(hGot)
                            : (static_cast<double>(hGot) == hWant ||
                               (std::isinf(hGot) && std::isinf(hWant) && (hGot < 0) == (hWant < 0))));
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "field 0x" << std::hex << f << std::dec << " in lane " << c << ": snorm "
                      << Float(s[static_cast<size_t>(c)]) << " want " << sWant << ", unorm "
                      << Float(u[static_cast<size_t>(c)]) << " want " << uWant << ", half " << hGot << " want "
                      << hWant;
      }
    }
  }
}

TEST_F(TranslatorBuiltinPack, GeneratedFloatsThroughThePacks) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 1e10f, -1e10f, 0.5f, -0.5f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               65504.0f, 65519.0f, 65520.0f, 70000.0f, -65520.0f,
                               6e-8f, 3e-8f, 2.98e-8f, 5.96e-8f, 3e-5f, 6.1e-5f, 6.097e-5f, 1.0f / 3.0f};
  // Halfway points of both normalised encodings and of the half grid.
  for (int k = -4; k <= 4; ++k) {
    values.push_back((static_cast<float>(k) + 0.5f) / 32767.0f);
    values.push_back((static_cast<float>(k + 100) + 0.5f) / 65535.0f);
    // The sum of two neighbouring halves, divided by two, is exactly their midpoint. For k = -4
    // that is 1.00048828125, between 0x3C00 and 0x3C01, which must go to the even 0x3C00.
    values.push_back(static_cast<float>(HalfValue(0x3C00u + static_cast<uint32_t>(k + 4)) +
                                        HalfValue(0x3C01u + static_cast<uint32_t>(k + 4))) * 0.5f);
  }
  const Program snorm = Pack(EOpPackSnorm2x16);
  const Program unorm = Pack(EOpPackUnorm2x16);
  const Program half = Pack(EOpPackHalf2x16);
  for (size_t i = 0; i < values.size(); ++i) {
    const float x = values[i];
    // Pairs each x with a different part of the list. There are 52 values and 7 shares no factor
    // with 52, so each entry also serves once as y; a change to the list's length should keep that
    // property.
    const float y = values[(i * 7 + 3) % values.size()];
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    const vxtest::ILEvaluator::Lanes in = {Bits(x), Bits(y), 0, 0};
    // Infinities go through the half pack only, where they must come out as 0x7C00 or 0xFC00.
    if (!std::isinf(x) && !std::isinf(y)) {
      EXPECT_EQ(Run(snorm, in)[0], SnormField(x) | SnormField(y) << 16);
      EXPECT_EQ(Run(unorm, in)[0], UnormField(x) | UnormField(y) << 16);
    }
    EXPECT_EQ(Run(half, in)[0], HalfOf(x) | HalfOf(y) << 16);
  }
  // NaN packs as a half NaN.
  const uint32_t nan = Run(half, {Bits(std::numeric_limits<float>::quiet_NaN()), 0, 0, 0})[0] & 0xFFFFu;
  // A full exponent with a nonzero mantissa is accepted whatever the payload, so HalfOf() is not
  // used here.
  EXPECT_EQ(nan & 0x7C00u, 0x7C00u);
  EXPECT_NE(nan & 0x3FFu, 0u);
}

TEST_F(TranslatorBuiltinPack, RoundTrips) {
  const Program packs[3] = {Pack(EOpPackSnorm2x16), Pack(EOpPackUnorm2x16), Pack(EOpPackHalf2x16)};
  const Program unpacks[3] = {Unpack(EOpUnpackSnorm2x16), Unpack(EOpUnpackUnorm2x16), Unpack(EOpUnpackHalf2x16)};
  // The tolerance is half of one encoding step, the largest error that rounding to nearest can
  // make. The entries follow the same order as the two program arrays.
  const float step[3] = {0.5f / 32767.0f, 0.5f / 65535.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    for (int i = -40; i <= 40; ++i) {
      // Inside each encoding's range; the half values are exactly
      // representable, so they come back unchanged.
      const float x = k == 1   ? static_cast<float>(i + 40) / 80.0f
                      : k == 2 ? static_cast<float>(i) * 0.0625f
                               : static_cast<float>(i) / 40.0f;
      // For the unorm pack y is zero or negative, so it clamps; the expectation for the second
      // lane therefore takes the maximum with 0.
      const float y = k == 2 ? static_cast<float>(i) * 0.375f : -x;
      const uint32_t word = Run(packs[k], {Bits(x), Bits(y), 0, 0})[0];
      const auto back = Run(unpacks[k], {word, 0, 0, 0});
      EXPECT_NEAR(Float(back[0]), x, step[k]) << k << " " << i;
      EXPECT_NEAR(Float(back[1]), k == 1 ? std::fmax(y, 0.0f) : y, step[k]) << k << " " << i;
    }
  }
}

TEST_F(TranslatorBuiltinPack, LiteralsAreDefinedOnEveryCallInTheirOrder) {
  NewFunction();
  TIntermSymbol* u = Uniform(next_++, "u", Ty(EbtFloat, 2));
  Run(Un(EOpPackSnorm2x16, u, Ty(EbtUInt)));
  // N (16), K (1, -1, 32767, 0), then the mask row N2 (0xffff, 16).
  const std::vector<uint32_t>& lit = fn().literalCode;
  // Three definitions of six tokens each, with the values starting at the third token of each one.
  ASSERT_EQ(lit.size(), 18u);
  EXPECT_EQ(lit[2], 16u);
  EXPECT_EQ(lit[8], Bits(1.0f));
  EXPECT_EQ(lit[9], Bits(-1.0f));
  EXPECT_EQ(lit[10], Bits(32767.0f));
  EXPECT_EQ(lit[14], 0xFFFFu);
  EXPECT_EQ(lit[15], 16u);
  Run(Un(EOpPackSnorm2x16, u, Ty(EbtUInt)));
  // A second call in the same function appends its own 18 tokens and does not reuse the first set.
  EXPECT_EQ(fn().literalCode.size(), 36u);
  // The half pack's first step is the f32 to f16 conversion.
  NewFunction();
  Run(Un(EOpPackHalf2x16, Uniform(next_++, "h", Ty(EbtFloat, 2)), Ty(EbtUInt)));
  std::vector<vxtest::ILStatementView> s;
  std::string error;
  ASSERT_TRUE(vxtest::DecodeILStatements(fn().code, s, error)) << error;
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].opcode, static_cast<uint32_t>(IL_OP_CVT));
  // 0x30 is destination format 3 (f16) in the high digit and source format 0 (f32) in the low one.
  EXPECT_EQ(s[0].control & 0xFFu, 0x30u);
}

class TranslatorBuiltinPackEs100 : public vxtest::TranslatorNodeTest {};

TEST_F(TranslatorBuiltinPackEs100, CallFailsTheCompileAndKeepsTheStack) {
  const Operand r = Run(Un(EOpPackHalf2x16, Uniform(1, "v", Ty(EbtFloat, 2)), Ty(EbtUInt)));
  // Even a refused call yields an operand with a symbol, so an enclosing expression still finds a
  // result to take.
  EXPECT_NE(r.symbol, nullptr);
  EXPECT_TRUE(fn().code.empty());
  // The refusal is reported through the translator's status and log, while the function's code
  // stays empty.
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_NE(Log().find("unexpected operator"), std::string::npos);
}

}  // namespace
