#include "frontend/preprocessor/number_text.h"

#include "platform/pvx.h"

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

uint64_t DecimalTextValue(const char* text) {
  uint64_t value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = DecimalDigitStep(value, *p - '0');
  return value;
}

int IntegerTextValue(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint32_t value = 0;
    for (const char* p = text + 2; HexDigitValue(*p) >= 0; ++p) {
      if (value < (1u << 28)) value = value * 16 + static_cast<uint32_t>(HexDigitValue(*p));
    }
    return static_cast<int>(value);
  }
  if (text[0] == '0' && text[1] >= '0' && text[1] <= '7') {
    uint32_t value = 0;
    for (const char* p = text + 1; *p >= '0' && *p <= '7'; ++p) {
      if (value < (1u << 29)) value = value * 8 + static_cast<uint32_t>(*p - '0');
    }
    return static_cast<int>(value);
  }
  return static_cast<int>(static_cast<uint32_t>(DecimalTextValue(text)));
}

double ExactPowerOfTen(int k) { return kPowersOfTen[k]; }

double DecimalTextToDouble(const char* text) {
  // The conversion below is exact when the digits form an integer below 2^53
  // and the power of ten is exact: one correctly rounded multiply or divide of
  // exact values gives the correctly rounded value of the spelling, which is
  // what os_atof gives.
  const char* p = text;
  uint64_t mantissa = 0;
  int significant = 0;  // digits from the first non-zero one
  int digits = 0;
  int scale = 0;        // power of ten the digits are multiplied by
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (significant > 0 || *p != '0') ++significant;
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (significant > 19) return os_atof(text);
  }
  // A 0x prefix is a hexadecimal spelling to os_atof.
  if (*p == 'x' || *p == 'X') return os_atof(text);
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++digits) {
      if (significant > 0 || *p != '0') ++significant;
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
      if (significant > 19) return os_atof(text);
      --scale;
    }
  }
  if (digits == 0) return os_atof(text);
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    bool negative = false;
    if (*e == '+' || *e == '-') negative = *e++ == '-';
    if (*e < '0' || *e > '9') return os_atof(text);
    int exponent = 0;
    for (; *e >= '0' && *e <= '9'; ++e) {
      if (exponent > 1000) return os_atof(text);
      exponent = exponent * 10 + (*e - '0');
    }
    scale += negative ? -exponent : exponent;
  }
  if (mantissa == 0) return 0.0;
  if (mantissa > (uint64_t{1} << 53) || scale < -22 || scale > 22) return os_atof(text);
  const double m = static_cast<double>(mantissa);
  return scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale];
}
