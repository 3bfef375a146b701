// Number spellings to values: the fast decimal conversion gives the double the
// C library's conversion gives for every spelling, and the float value of a
// source constant does not depend on how many digits its mantissa has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/number_text.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberText, DecimalTextToDoubleMatchesTheLibraryConversion) {
  const char* spellings[] = {
      // Exact operations on exact operands.
      "0", "0.0", "000.000e5", "1", "1.5", "1.5e-3", "0.1", ".5", "5.", "2.5e1", "1e22", "1e-22",
      "123456789012345678", "9007199254740992", "0.0000001", "1E+5", "7e0",
      // Past the exact range: 2^53 + 1, 20 and more digits, powers past 22,
      // denormals, overflow to infinity.
      "9007199254740993", "12345678901234567890", "1.00000000000000000001", "1e23", "1e-23",
      "3.4028235e38", "1.17549435e-38", "4.9e-324", "2.4703282292062328e-324", "1e400",
      "123456789e-30", "0.000000000000000000000000000001",
      // Text after the number, an exponent without digits, a hexadecimal prefix.
      "1.5f", "2e", "3e+", "0x10", "0x1p3",
  };
  for (const char* s : spellings) {
    EXPECT_TRUE(SameBits(DecimalTextToDouble(s), std::atof(s))) << s;
  }
  // Worked values.
  EXPECT_EQ(DecimalTextToDouble("1.5e-3"), 0.0015);
  EXPECT_EQ(DecimalTextToDouble("0.1"), 0.1);
  EXPECT_EQ(DecimalTextToDouble("2.5e1"), 25.0);
  EXPECT_EQ(DecimalTextToDouble("0x10"), 16.0);
}

TEST(NumberText, FloatValueOfLongMantissas) {
  struct Case {
    const char* text;
    int mantissaDigits;
    int exponent;
    float value;
  } cases[] = {
      {"15", 2, -1, 1.5f},
      // 19 and 20 digits, on either side of a 64-bit integer.
      {"1234567890123456789", 19, -18, 1.2345679f},
      {"12345678901234567890", 20, -19, 1.2345679f},
      {"99999999999999999999", 20, 0, 1e20f},
      {"1", 1, 30, 1e30f},
      {"1", 1, -30, 1e-30f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BasicStream::BuildFloatValue(c.text, c.mantissaDigits, c.exponent), c.value) << c.text;
  }
}

}  // namespace
