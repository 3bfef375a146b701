// The precision patcher and the conversions of a float index: every form the
// translator writes for an index into an indexable temporary (to a 32-bit or
// 16-bit integer, from a 32-bit or 16-bit float) stays a conversion to
// integer; a move would leave the float's bits as the index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/precision_patcher.h"
#include "support/il_eval.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kHT = IL_REGTYPE_HALF_TEMP;

// The patched stream, header included.
Tokens PatchStream(const Tokens& body) {
  Stream in(Cat({{kLang, kPixelVersion}, body}));
  Output out;
  ZenthoPrecisionPatcher p(&out.stream);
  ILScanner::Scan(&p, in.stream);
  EXPECT_EQ(p.GetError(), "");
  return out.tokens();
}

// The patched body behind the header.
Tokens Patch(const Tokens& body) {
  const Tokens t = PatchStream(body);
  if (t.size() < 2) return {};
  return Tokens(t.begin() + 2, t.end());
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(DriverPatchPrecisionIndex, FloatIndexConversionsStayIntegerConversions) {
  const struct {
    uint32_t control;
    uint32_t expected;
  } cases[] = {
      // Float to integer: the index forms (destination format 2 or 5, source 0 or 3).
      {0x20, IL_OP_FTOI},
      {0x23, IL_OP_FTOI},
      {0x50, IL_OP_FTOI},
      {0x53, IL_OP_FTOI},
      // Float to float at another precision: a move once both are full.
      {0x00, IL_OP_MOV},
      {0x03, IL_OP_MOV},
      {0x30, IL_OP_MOV},
      {0x33, IL_OP_MOV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(Patch(I(Op(IL_OP_CVT, c.control), {R(kHT, 1), R(kHT, 2)})), I(Op(c.expected), {R(kT, 1), R(kT, 2)}));
    // The flags in bits 30 and 31 stay.
    EXPECT_EQ(Patch(I(Op(IL_OP_CVT, c.control) | 0xC0000000u, {R(kT, 1), R(kHT, 2)})),
              I(Op(c.expected) | 0xC0000000u, {R(kT, 1), R(kT, 2)}));
  }
}

// The shape of m[k][k] = 0.5 on a half-precision mat2 held in an indexable
// temporary: the index k = 1 computed as a float, converted, and used as the
// element number of a relative write; then column 1 is the colour. Patched
// and evaluated, element 1 gets 0.5 in y, whichever of the four conversions
// the index went through.
TEST(DriverPatchPrecisionIndex, PatchedIndexAddressesTheElement) {
  constexpr uint32_t kHX = IL_REGTYPE_HALF_ITEMP;
  constexpr uint32_t kHC = IL_REGTYPE_CONST_HALF;
  constexpr uint32_t kX = IL_REGTYPE_ITEMP;
  constexpr uint32_t kColour = IL_REGTYPE_PCOLOR;
  const uint32_t half1 = 0x3C00, half05 = 0x3800;  // 1.0 and 0.5 in binary16
  for (uint32_t control : {0x20u, 0x23u, 0x50u, 0x53u}) {
    SCOPED_TRACE(control);
    const Tokens body = Cat({
        I(Op(IL_OP_INDEXED_TEMP_ARRAY), {{Reg(kHX, 0, kImm), 2}}),
        I(Op(IL_OP_DEF), {R(kHC, 0), {0, half1, half05, 0}}),
        I(Op(IL_OP_MOV), {{Reg(kHX, 0, kMod | kImm), 0x55, 0}, M(kHC, 0, 0x0000)}),
        I(Op(IL_OP_MOV), {{Reg(kHX, 0, kMod | kImm), 0x55, 1}, M(kHC, 0, 0x0000)}),
        I(Op(IL_OP_MOV), {M(kHT, 1, 0x01), M(kHC, 0, 0x1111)}),
        I(Op(IL_OP_CVT, control), {M(kHT, 2, 0x01), M(kHT, 1, 0x0000)}),
        I(Op(IL_OP_MOV), {{Reg(kHX, 0, kMod | kRel2), 0x04, Reg(kHT, 2, kMod), 0x0000}, M(kHC, 0, 0x2222)}),
        I(Op(IL_OP_MOV), {M(kColour, 0, 0x55), {Reg(kX, 0, kMod | kImm), 0x3210, 1}}),
        {IL_OP_ENDMAIN, IL_OP_END},
    });
    vxtest::ILEvaluator eval;
    std::string error;
    ASSERT_TRUE(eval.RunStream(PatchStream(body), error)) << error;
    EXPECT_EQ(eval.GetBits(kColour, 0), (vxtest::ILEvaluator::Lanes{0, Bits(0.5f), 0, 0}));
  }
}

}  // namespace
