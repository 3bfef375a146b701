// The colour matrices between YUV and RGB: 3 rows of 4 columns, row-major.
// Row r gives output component r; the columns multiply the input's x, y, z
// and w (1.0), so column 3 is the constant term. YUV-to-RGB matrices take
// (V, Y, U, 1) and give (R, G, B); RGB-to-YUV ones take (R, G, B, 1) and give
// (Y, U, V).
#pragma once

#include <bit>
#include <cstdint>

// What a sampler or an output converts: 0 BT.601 YUV to RGB, 1 BT.709 YUV to
// RGB, 2 BT.601 RGB to YUV, 3 BT.709 RGB to YUV, 4 YUV kept, 5 an external
// image (BT.601 YUV to RGB).
enum ConversionFormatType : int {
  CONVERT_601_YUV_TO_RGB = 0,
  CONVERT_709_YUV_TO_RGB = 1,
  CONVERT_601_RGB_TO_YUV = 2,
  CONVERT_709_RGB_TO_YUV = 3,
  CONVERT_Y2Y = 4,
  CONVERT_EXTERNAL = 5,
};

class ColorConversion {
 public:
  // The bit patterns of the four matrices, by table: 601 YUV to RGB, 601 RGB
  // to YUV, 709 YUV to RGB, 709 RGB to YUV.
  static constexpr uint32_t kBits[4][12] = {
      {0x3FCC8000u, 0x3F950000u, 0x00000000u, 0xBF5F7F80u, 0xBF500000u, 0x3F950000u, 0xBEC80000u, 0x3F086868u,
       0x00000000u, 0x3F950000u, 0x40010000u, 0xBF8A9A9Bu},
      {0x3E840011u, 0x3F00FFFCu, 0x3DC7FFDEu, 0x3D83FFEFu, 0xBE180022u, 0xBE940011u, 0x3EE00000u, 0x3F007FFEu,
       0x3EE00000u, 0xBEBC0011u, 0xBD900043u, 0x3F007FFEu},
      {0x3FE68000u, 0x3F950000u, 0x00000000u, 0xBF79999Au, 0xBF090000u, 0x3F950000u, 0xBE5C0000u, 0x3E9C5C57u,
       0x00000000u, 0x3F950000u, 0x4007C000u, 0xBF91613Du},
      {0x3E400000u, 0x3F200000u, 0x3D800000u, 0x3D83FFEFu, 0xBDD00043u, 0xBEAC0011u, 0x3EE00000u, 0x3F007FFEu,
       0x3EE00000u, 0xBECC0011u, 0xBD200086u, 0x3F007FFEu},
  };

  // The 12 entries of the matrix a format selects: BT.709 YUV to RGB for 1,
  // the two RGB-to-YUV matrices for 2 and 3, BT.601 YUV to RGB otherwise.
  static const float* GetColorConversionMatrix(ConversionFormatType format);
};
