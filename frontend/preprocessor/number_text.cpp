#include "frontend/preprocessor/number_text.h"

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint64_t DecimalTextValue(const char* text) {
  constexpr uint64_t kLimit = (UINT64_MAX - 9) / 10;
  uint64_t value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    if (value > kLimit) break;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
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
