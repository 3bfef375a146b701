// Conversion kinds, precision fixes of sources and the in-place source
// conversions.
#include <gtest/gtest.h>

#include "il_opcodes.h"
#include "support/il_reader_check.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;
using vxtest::Named;
using vxtest::Pinned;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kHalfTemp = IL_REGTYPE_HALF_TEMP;

class TranslatorEmitConversion : public vxtest::TranslatorEmitTest {};

// The register classes: 0 f32, 1 u32, 2 i32, 3 f16, 4 u16, 5 i16.
unsigned ClassOn(int precision, int basic) {
  const bool half = precision == 1 || precision == 2;
  // An undefined precision counts as f32 whatever the basic type, even for an int.
  if (!half && precision != 3) return 0;
  // Bool shares the signed class with int. What remains, including the sampler type, falls into
  // the unsigned class.
  unsigned kind = basic == EbtFloat ? 0 : (basic == EbtInt || basic == EbtBool) ? 2 : 1;
  return half ? kind + 3 : kind;
}
// With integer operations off only the width matters, so the basic type plays no part.
unsigned ClassOff(int precision) { return precision == 1 || precision == 2 ? 3 : 0; }

TEST_F(TranslatorEmitConversion, KindsFollowTheRegisterClasses) {
  const int basics[] = {EbtFloat, EbtInt, EbtBool, EbtUInt, EbtSampler2D};
  for (bool on : {false, true}) {
    Make(EShLangFragment, 0, on);
    for (int dp = 0; dp <= 3; ++dp) {
      for (int sp = 0; sp <= 3; ++sp) {
        for (int dt : basics) {
          for (int st : basics) {
            // The destination's class fills the high digit and the source's the low one: a highp
            // int from a mediump float is 2 * 16 + 3 = 0x23.
            const unsigned want = on ? ClassOn(dp, dt) * 16 + ClassOn(sp, st) : ClassOff(dp) * 16 + ClassOff(sp);
            EXPECT_EQ(tr().ComputeConversion(static_cast<TPrecision>(dp), static_cast<TPrecision>(sp),
                                             static_cast<TBasicType>(dt), static_cast<TBasicType>(st)),
                      want)
                << on << " " << dp << " " << sp << " " << dt << " " << st;
          }
        }
      }
    }
  }
  // These kinds are written out as constants, so a mistake in ClassOn() or ClassOff() cannot hide
  // behind the comparison above. Mediump uint from highp int is u16 (4) from i32 (2), hence 0x42.
  struct Point {
    bool on;
    TPrecision dp, sp;
    TBasicType dt, st;
    unsigned kind;
  } points[] = {
      {false, EbpHigh, EbpMedium, EbtFloat, EbtFloat, 0x03}, {false, EbpMedium, EbpHigh, EbtFloat, EbtFloat, 0x30},
      {false, EbpMedium, EbpLow, EbtFloat, EbtFloat, 0x33},  {true, EbpHigh, EbpMedium, EbtInt, EbtFloat, 0x23},
      {true, EbpMedium, EbpHigh, EbtUInt, EbtInt, 0x42},     {true, EbpHigh, EbpHigh, EbtBool, EbtFloat, 0x20},
      {true, EbpUndefined, EbpHigh, EbtInt, EbtUInt, 0x01},
  };
  for (const Point& p : points) {
    Make(EShLangFragment, 0, p.on);
    EXPECT_EQ(tr().ComputeConversion(p.dp, p.sp, p.dt, p.st), p.kind) << std::hex << p.kind;
  }
}

TEST_F(TranslatorEmitConversion, PrecisionFixesCrossHighpOnly) {
  Operand lowp = Op(Sym(Type(SD_VEC4, EbpLow), SF_TEMP, 200));
  // The fix edits operands in place, so the original is saved for comparison. Lowp and mediump
  // share the half registers, and no conversion is due between them.
  Operand before = lowp;
  tr().FixPrecisionMismatches(EbpMedium, &lowp, 1);
  EXPECT_EQ(lowp.symbol, before.symbol);
  EXPECT_TRUE(fn().code.empty());
  Operand high = Op(Sym(Type(SD_VEC4, EbpHigh), SF_TEMP, 300), 2 | 1 << 3 | 1u << 13);
  tr().FixPrecisionMismatches(EbpMedium, &high, 1);
  EXPECT_TRUE(MatchIL(fn().code, {ExpectIL(IL_OP_CVT, 0x30).Dst(Named(kHalfTemp, "t")).Src(Pinned(kTemp, 300))}));
  // The converted copy is read with the old selection and flags.
  EXPECT_EQ(high.symbol->GetILID(), 8192u);
  EXPECT_EQ(high.swizzle, 2u | 1u << 3 | 1u << 13);
}

TEST_F(TranslatorEmitConversion, MatrixColumnIsReadFromTheConvertedMatrix) {
  // m[1] of a highp mat3 in a mediump instruction.
  Symbol* m = Sym(Type(SD_MAT3X3, EbpHigh), SF_TEMP, 300);
  // The added bit selects column 1: register 301 of the matrix that starts at 300, and 8193 once
  // the matrix has been copied to 8192.
  Operand column = Op(m, 0xD1 | 1u << 14);
  Operand other = Op(Sym(Type(SD_VEC3, EbpMedium), SF_TEMP, 400), 0xD1);
  Operand srcs[2] = {column, other};
  // The conversion is triggered by appendOpCode() itself, from the destination's mediump
  // precision. All three columns are converted although only one is read, which keeps the column
  // offset valid in the copy; the mediump operand is left as it is.
  tr().appendOpCode(IL_OP_ADD, Op(Sym(Type(SD_VEC3, EbpMedium), SF_TEMP, 100), 0xD1), srcs, 2);
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_CVT, 0x30).Dst(Pinned(kHalfTemp, 8192), "xyz_").Src(Pinned(kTemp, 300), "xyzz"),
                                     ExpectIL(IL_OP_CVT, 0x30).Dst(Pinned(kHalfTemp, 8193), "xyz_").Src(Pinned(kTemp, 301), "xyzz"),
                                     ExpectIL(IL_OP_CVT, 0x30).Dst(Pinned(kHalfTemp, 8194), "xyz_").Src(Pinned(kTemp, 302), "xyzz"),
                                     ExpectIL(IL_OP_ADD)
                                         .Dst(Pinned(kHalfTemp, 100), "xyz_")
                                         .Src(Pinned(kHalfTemp, 8193), "xyzz")
                                         .Src(Pinned(kHalfTemp, 400), "xyzz"),
                                 }));
  EXPECT_EQ(vxtest::ReadTranslatedIL(fn().literalCode, fn().code), 0) << vxtest::ILText(fn().code);
}

TEST_F(TranslatorEmitConversion, SourceConversionsCountTheDestination) {
  Make(EShLangFragment, 0, true);
  Symbol* a = Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 200);
  Symbol* b = Sym(Type(SD_SCALAR, EbpHigh), SF_TEMP, 300);
  Operand none[2] = {Op(a, 1), Op(b, 1)};
  // The count includes the destination, so 1 means there are no sources and the array must stay
  // untouched.
  tr().AddSrcIntConversion(none, 1);
  EXPECT_TRUE(fn().code.empty());
  EXPECT_EQ(none[0].symbol, a);

  Operand both[2] = {Op(a, 1), Op(b, 1)};
  // A count of 3 is one destination and two sources, so both entries are converted.
  tr().AddSrcIntConversion(both, 3);
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_CVT, 0x20).Dst(Named(kTemp, "i"), "x___").Src(Pinned(kTemp, 200), "xxxx"),
                                     ExpectIL(IL_OP_CVT, 0x20).Dst(Named(kTemp, "j"), "x___").Src(Pinned(kTemp, 300), "xxxx"),
                                 }));
  // The array entries themselves now refer to the new int temporaries, and the calls further down
  // take their input from them.
  for (const Operand& o : both) {
    ASSERT_NE(o.symbol, nullptr);
    EXPECT_EQ(o.symbol->GetBasicType(), static_cast<uint32_t>(EbtInt));
    EXPECT_EQ(o.symbol->GetFreq(), SF_IMMEDIATE);
  }
  // Back to float, and to another precision.
  fn().code.clear();
  // A count of 2 covers a single source, so only the first entry goes back to float.
  tr().AddSrcFloatConversion(both, 2);
  // Passing both + 1 makes the second entry the only source. It is an int by now, so the change of
  // precision keeps it an integer: 0x52 is i16 from i32.
  tr().AddSrcPrecisionConversion(both + 1, 2, EbpMedium);
  EXPECT_TRUE(MatchIL(fn().code, {
                                     ExpectIL(IL_OP_CVT, 0x02).Dst(Named(kTemp, "f"), "x___").Src(Named(kTemp, "i"), "xxxx"),
                                     ExpectIL(IL_OP_CVT, 0x52).Dst(Named(kHalfTemp, "h"), "x___").Src(Named(kTemp, "j"), "xxxx"),
                                 }));
}

}  // namespace
