// The precision patcher and the conversions of a float index: every form the
// translator writes for an index into an indexable temporary (to a 32-bit or
// 16-bit integer, from a 32-bit or 16-bit float) stays a conversion to
// integer; a move would leave the float's bits as the index.
#include <gtest/gtest.h>

#include "driver/precision_patcher.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kHT = IL_REGTYPE_HALF_TEMP;

Tokens Patch(const Tokens& body) {
  Stream in(Cat({{kLang, kPixelVersion}, body}));
  Output out;
  ZenthoPrecisionPatcher p(&out.stream);
  ILScanner::Scan(&p, in.stream);
  EXPECT_EQ(p.GetError(), "");
  Tokens t = out.tokens();
  if (t.size() < 2) return {};
  return Tokens(t.begin() + 2, t.end());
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

}  // namespace
