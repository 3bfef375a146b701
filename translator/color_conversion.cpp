/*
 * Decodes the colour matrices' bit patterns into floats at compile time and returns pointers into
 * that static table, which callers must not free.
 */
#include "translator/color_conversion.h"

namespace {

// The enum and table orders differ: format 1 reads table 2, format 2 table 1.
constexpr int TableOf(ConversionFormatType format) {
  switch (format) {
    case CONVERT_709_YUV_TO_RGB: return 2;
    case CONVERT_601_RGB_TO_YUV: return 1;
    case CONVERT_709_RGB_TO_YUV: return 3;
    default: return 0;
  }
}

struct Matrices {
  float values[4][12];
};

constexpr Matrices Decode() {
  Matrices m{};
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 12; ++i) m.values[t][i] = std::bit_cast<float>(ColorConversion::kBits[t][i]);
  }
  return m;
}

constexpr Matrices kMatrices = Decode();

}  // namespace

const float* ColorConversion::GetColorConversionMatrix(ConversionFormatType format) {
  return kMatrices.values[TableOf(format)];
}
