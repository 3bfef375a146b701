// IL text printer: the instruction forms. Generic forms by operand-form class,
// the resource-access family, and the opcodes with forms of their own.
#include <stdio.h>
#include <string.h>

#include <bit>
#include <iterator>

#include "backend/il/il_disassembler.h"
#include "backend/il/il_format.h"
#include "backend/il/il_keywords.h"
#include "backend/ir/half_float.h"
#include "il_opcodes.h"

namespace {

// The count must stay below 32, since a shift by the full width is undefined. Bits(0x00030012, 16,
// 8) is 3.
constexpr uint32_t Bits(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1u); }
constexpr bool Bit(uint32_t v, int b) { return (v >> b) & 1u; }
using ilfmt::Control;

}  // namespace

// Bits above the low seven are ignored. With exponent e above 0 and mantissa m the value is
// 2^(e-7) * (1 + m/8): 0x3C has e = 7 and m = 4 and gives 1.5, and the largest code, 0x7F, gives
// 256 * 1.875 = 480.
float ConvertInlineToFp32(uint32_t code) {
  const uint32_t m = code & 0x7u;
  const uint32_t e = (code >> 3) & 0xFu;
  // Code 0 yields 2^-10, half of the smallest step below, so no code converts to zero.
  if (e == 0 && m == 0) return 0.0009765625f;
  // Without an implied leading 1 the steps are 2^-9: m = 7 gives 0.013671875, one step short of
  // the 2^-6 where e = 1 begins.
  if (e == 0) return (float)m * 0.001953125f;
  // 2^(e-7) * (1 + m/8), exact in single precision.
  const float scale = std::bit_cast<float>((e - 7u + 127u) << 23);
  return scale * (1.0f + (float)m / 8.0f);
}

void ILDisassembler::PrintIntWithPrefix(const char* prefix, int value, const char* suffix) {
  Print("%s%d%s", prefix, value, suffix);
}

void ILDisassembler::PrintFloat(const char* format, double value) { Print(format, value); }

// Past the end Take sets the truncation flag before it answers 0, so the Print around it appends
// nothing.
void ILDisassembler::XlateLabel() { Print("%u", Take()); }

// The value is two's complement over both parts. The integer part carries the sign and the
// fraction is added upwards: with 3 and 4 bits, 0x78 has integer 7 - 8 = -1 and fraction 8/16,
// which prints -0.500000.
void ILDisassembler::XlateSignedFixedPoint(uint32_t value, int integerBits, int fractionBits) {
  int64_t integer = Bits(value, fractionBits, integerBits);
  if (Bit(value, integerBits + fractionBits - 1)) integer -= (int64_t)1 << integerBits;
  const double fraction = (double)Bits(value, 0, fractionBits) / (double)(1u << fractionBits);
  Print("%f", (double)integer + fraction);
}

// Sign and magnitude are printed apart, so the lowest value needs no wider type: at 8 bits, 0x80
// negates to 0x80 again and prints -128. Width 32 has its own mask because 1u << 32 is undefined.
void ILDisassembler::XlateTwosComplement(uint32_t value, int bits) {
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
  uint32_t v = value & mask;
  if (bits > 0 && Bit(v, bits - 1)) {
    Print("-");
    v = (~v + 1u) & mask;
  }
  Print("%u", v);
}

// Bits 1 to 7 hold a signed integer: 0xFE has i = 127 and the top bit set, so it prints a minus
// and 128 - 127, giving -1.0.
void ILDisassembler::XlateS7_1(uint32_t byte) {
  uint32_t i = Bits(byte, 1, 7);
  if (Bit(byte, 7)) {
    Print("-");
    i = 128 - i;
  }
  Print("%u.%s", i, Bit(byte, 0) ? "1" : "0");
}

void ILDisassembler::XlateOpcodeStage(uint32_t tok) { Print("_stage(%d)", (int)Bits(tok, 16, 8)); }

void ILDisassembler::XlateSampleProperties(uint32_t tok, bool resourceOnly) {
  if (resourceOnly) {
    Print("_resource(%d)", (int)Bits(tok, 16, 8));
  } else {
    Print("_resource(%d)_sampler(%d)", (int)Bits(tok, 16, 8), (int)Bits(tok, 24, 4));
  }
}

void ILDisassembler::PrintName(const char* const* names, uint32_t count, uint32_t value,
                               const char* marker) {
  if (value < count) {
    Print("%s", names[value]);
  } else {
    Print("%s", marker);
    Error();
  }
}

void ILDisassembler::XlateTexFilterMode(uint32_t mode) {
  static const char* const kNames[] = {"unknown", "point", "linear", "aniso"};
  PrintName(kNames, std::size(kNames), mode, "!!invalid!!");
}

void ILDisassembler::XlateMipFilterMode(uint32_t mode) {
  static const char* const kNames[] = {"unknown", "point", "linear", "base"};
  PrintName(kNames, std::size(kNames), mode, "!!invalid!!");
}

// From 2 up the name is 2^(mode - 2), so mode 6 prints 16. Mode 7 still fits the callers' 3-bit
// field and gets the marker.
void ILDisassembler::XlateAnisoFilterMode(uint32_t mode) {
  static const char* const kNames[] = {"unknown", "disabled", "1", "2", "4", "8", "16"};
  PrintName(kNames, std::size(kNames), mode, "!!invalid!!");
}

// One token holds six 3-bit selectors in bits 0 to 17 and a signed 3.4 bias in bits 18 to 24. Bit
// 25 is left to XlateOpcodeTexld.
void ILDisassembler::XlatePriTexldMod(uint32_t mod) {
  Print("_mag(");
  XlateTexFilterMode(Bits(mod, 0, 3));
  Print(")_min(");
  XlateTexFilterMode(Bits(mod, 3, 3));
  Print(")_volmag(");
  XlateTexFilterMode(Bits(mod, 6, 3));
  Print(")_volmin(");
  XlateTexFilterMode(Bits(mod, 9, 3));
  Print(")_mip(");
  XlateMipFilterMode(Bits(mod, 12, 3));
  Print(")_aniso(");
  XlateAnisoFilterMode(Bits(mod, 15, 3));
  Print(")_lodbias(");
  XlateSignedFixedPoint(Bits(mod, 18, 7), 3, 4);
  Print(")");
}

// Each offset is one byte in 7.1 fixed point, x lowest: 0x03 prints 1.500000. More than 3
// components would run past kNames.
void ILDisassembler::XlateSecTexldMod(uint32_t mod, int components) {
  static const char* const kNames[] = {"_xoffset(", "_yoffset(", "_zoffset("};
  for (int c = 0; c < components; ++c) {
    Print("%s", kNames[c]);
    XlateSignedFixedPoint(Bits(mod, 8 * c, 8), 7, 1);
    Print(")");
  }
}

// Bits 31 and 30 announce extra tokens, which must be taken in stream order, filters first and
// offsets second. Swapping the reads would decode each token with the other's layout.
void ILDisassembler::XlateOpcodeTexld(uint32_t tok, bool withBias) {
  XlateOpcodeStage(tok);
  if (Bit(tok, 24)) Print("_centroid");
  if (withBias && Bit(tok, 25)) Print("_absolute");
  if (Bit(tok, 26)) Print("_shadowmode");
  if (Bit(tok, 31)) {
    const uint32_t mod = Take();
    XlatePriTexldMod(mod);
    if (withBias && Bit(mod, 25)) Print("_qualitybias");
  }
  if (Bit(tok, 30)) XlateSecTexldMod(Take(), 3);
}

// The filter token has the layout of XlatePriTexldMod, but just its mag, min and aniso fields are
// shown, and the offsets stop at y.
void ILDisassembler::XlateOpcodeTexldms(uint32_t tok) {
  XlateOpcodeStage(tok);
  if (Bit(tok, 31)) {
    const uint32_t mod = Take();
    Print("_mag(");
    XlateTexFilterMode(Bits(mod, 0, 3));
    Print(")_min(");
    XlateTexFilterMode(Bits(mod, 3, 3));
    Print(")_aniso(");
    XlateAnisoFilterMode(Bits(mod, 15, 3));
    Print(")");
  }
  if (Bit(tok, 30)) XlateSecTexldMod(Take(), 2);
}

// A usage past the table gives an empty name and counts no error, unlike XlatePixTexUsage.
void ILDisassembler::XlatePixTexName(uint32_t usage) {
  Print("%s", usage < (uint32_t)kILPixTexRows ? il_pixtex_props_table[usage].name : "");
}

void ILDisassembler::XlatePixTexUsage(uint32_t usage, bool unnorm) {
  if (usage < (uint32_t)kILPixTexRows) {
    Print("_type(%s", il_pixtex_props_table[usage].name);
  } else {
    Print("_type(!!!invalid!!!");
    Error();
  }
  if (unnorm) Print(",unnorm");
  Print(")");
}

void ILDisassembler::XlateElemFormat(uint32_t format) {
  static const char* const kNames[] = {"unknown", "snorm", "unorm", "sint",
                                       "uint",    "float", "srgb",  "mixed"};
  PrintName(kNames, std::size(kNames), format, "!!!invalidElemFormat!!!");
}

// The formats fill bits 20 to 31, x lowest. All eight values of a 3-bit field have a name, so the
// marker cannot appear from here.
void ILDisassembler::XlateElemFormats() {
  const uint32_t t = Take();
  static const char* const kNames[] = {"_fmtx(", "_fmty(", "_fmtz(", "_fmtw("};
  for (int c = 0; c < 4; ++c) {
    Print("%s", kNames[c]);
    XlateElemFormat(Bits(t, 20 + 3 * c, 3));
    Print(")");
  }
}

void ILDisassembler::XlateShortImportUsage(uint32_t usage) {
  static const char* const kNames[] = {"pos", "pointsize", "color", "backcolor",
                                       "fog", "coverage",  "generic"};
  PrintName(kNames, std::size(kNames), usage, "!!!invalid!!!");
}

void ILDisassembler::XlateDefVal(uint32_t value) {
  static const char* const kNames[] = {"*", "0", "1"};
  PrintName(kNames, std::size(kNames), value, "!!!invalid!!!");
}

// Two bits index a list of four, so no bounds check is needed: 0xE4 prints _x(-)_y(0)_z(1)_w(*).
void ILDisassembler::XlateImportSelects(uint32_t t) {
  static const char* const kSelect[] = {"-", "0", "1", "*"};
  Print("_x(%s)_y(%s)_z(%s)_w(%s)", kSelect[Bits(t, 0, 2)], kSelect[Bits(t, 2, 2)],
        kSelect[Bits(t, 4, 2)], kSelect[Bits(t, 6, 2)]);
}

// Ends the statement by delivering the line, so every suffix must be printed before the call.
// XlateDst brings its own leading blank and XlateSrc does not, hence the blank ahead of the
// sources. On truncation the loops stop and PrintNewLine does nothing, which leaves the partial
// line for Finish.
void ILDisassembler::XlateOperands(int dsts, int srcs) {
  for (int i = 0; i < dsts && !m_truncated; ++i) {
    if (i > 0) Print(", ");
    XlateDst();
  }
  if (srcs > 0) {
    if (dsts > 0) Print(",");
    Print(" ");
    for (int i = 0; i < srcs && !m_truncated; ++i) {
      if (i > 0) Print(", ");
      XlateSrc(0);
    }
  }
  PrintNewLine();
}

void ILDisassembler::XlateSamplePriMod(uint32_t tok) {
  if (!Bit(tok, 31)) return;
  const uint32_t t = Take();
  // Component x has value 0 and is not printed, like coordinate type 0 below.
  if (Bits(t, 0, 2) != 0) Print("_compselect(%c)", "xyzw"[Bits(t, 0, 2)]);
  const uint32_t coord = Bits(t, 2, 2);
  if (coord != 0) {
    Print("_coordtype(");
    if (coord == 1) {
      Print("normalized");
    } else if (coord == 2) {
      Print("unnormalized");
    } else {
      Print("!!invalid coord type");
      Error();
    }
    Print(")");
  }
  if (Bit(t, 4)) Print("_uav");
}

void ILDisassembler::XlateAddrOffset() {
  const uint32_t t = Take();
  Print("_aoffimmi(");
  XlateS7_1(Bits(t, 0, 8));
  Print(",");
  XlateS7_1(Bits(t, 8, 8));
  Print(",");
  XlateS7_1(Bits(t, 16, 8));
  Print(")");
}

// The order of calls is the token order: sample modifier, resource type, address offset, then the
// operands. Moving a suffix in the text may therefore also move a read.
void ILDisassembler::XlateResource(uint32_t tok, int opClass, int32_t flags) {
  int srcs = opClass - kILFormResource0;
  // Takes a token, so it must run after XlateSamplePriMod. It also raises the source count by two:
  // a class with one source then reads three.
  const auto resourceType = [&] {
    Print("_resourcetype(");
    XlatePixTexName(Take());
    Print(")");
    srcs += 2;
  };
  if (flags & kILSuffixRasterizer) {
    const bool ext = Bit(tok, 26);
    if (ext) Print("_ext");
    if (Bit(tok, 24)) {
      Print("_rasterizer");
    } else {
      XlateSampleProperties(tok, true);
    }
    XlateSamplePriMod(tok);
    if (Bit(tok, 25)) Print("_uint");
    if (ext) resourceType();
  } else if (opClass == kILFormResource0) {
    // In this class the extended form takes no resource type token; it just reads two sources in
    // place of none.
    if (Bit(tok, 28)) {
      Print("_ext");
      srcs = 2;
    }
    XlateSampleProperties(tok, true);
    XlateSamplePriMod(tok);
  } else if (flags & kILSuffixUint) {
    const bool ext = Bit(tok, 28);
    if (ext) Print("_ext");
    XlateSampleProperties(tok, true);
    XlateSamplePriMod(tok);
    if (Bits(tok, 24, 4) != 0) Print("_uint");
    if (ext) resourceType();
  } else {
    const bool ext = Bit(tok, 28);
    if (ext) Print("_ext");
    XlateSampleProperties(tok, (flags & kILSuffixSampler) == 0);
    XlateSamplePriMod(tok);
    if (ext) resourceType();
  }
  if (opClass != kILFormResource0 && (flags & kILSuffixAoffimmi) && Bit(tok, 29)) XlateAddrOffset();
  XlateOperands(1, srcs);
}

void ILDisassembler::XlateOpcodeControlRelop(uint32_t tok) {
  static const char* const kRelop[] = {"ne", "eq", "ge", "gt", "le", "lt"};
  Print("_relop(");
  PrintName(kRelop, std::size(kRelop), Bits(tok, 16, 3), "!!!invalid!!!");
  Print(")");
}

// The caller has checked that op lies inside il_op_info. A negative indentBefore moves this very
// line out, while indentAfter shows from the next statement on. The level carries over between
// statements, and indentCount stops it at zero when closing opcodes outnumber opening ones.
void ILDisassembler::XlateGeneric(uint32_t tok, uint32_t op) {
  const ILOpInfo& info = il_op_info[op];
  indentCount(m_indent + info.indentBefore);
  Print(m_indent, "%s", info.name);
  indentCount(m_indent + info.indentAfter);
  const int32_t flags = info.suffixFlags;
  const int cls = info.opClass;
  // The suffixes read overlapping bits, as relop, matrix, zeroop and cvt all start at bit 16, so
  // the table's flags must decide which reading applies.
  if (cls >= kILFormDst0 && cls <= kILFormDst4) {
    if (flags & kILSuffixId) PrintIntWithPrefix("_id(", (int)Control(tok), ")");
    if ((flags & kILSuffixFine) && Bit(tok, 23)) Print("_fine");
    if ((flags & kILSuffixNrm4) && Bit(tok, 18)) Print("_nrm4");
    if (flags & kILSuffixZeroOp) {
      static const char* const kZeroOp[] = {"fltmax", "zero", "infinity", "inf_else_max"};
      Print("_zeroop(%s)", kZeroOp[Bits(tok, 16, 2)]);
    }
    if ((flags & kILSuffixIeee) && Control(tok) != 0) Print("_ieee");
    if (flags & kILSuffixRelop) XlateOpcodeControlRelop(tok);
    if (flags & kILSuffixCmpVal) {
      static const char* const kCmpVal[] = {"0.0", "0.5", "1.0", "-0.5", "-1.0"};
      Print("_cmpval(");
      PrintName(kCmpVal, std::size(kCmpVal), Bits(tok, 22, 3), "!!!invalidCmpVal!!!");
      Print(")");
    }
    if (flags & kILSuffixMatrix) {
      static const char* const kMatrix[] = {"4x4", "4x3", "3x4", "3x3", "3x2"};
      Print("_matrix(");
      PrintName(kMatrix, std::size(kMatrix), Bits(tok, 16, 3), "!!!invalid!!!");
      Print(")");
    }
    if (flags & kILSuffixCvt) {
      static const char* const kTypes[] = {"f32", "u32", "i32", "f16", "u16", "i16"};
      const uint32_t from = Bits(tok, 16, 4);
      const uint32_t to = Bits(tok, 20, 4);
      Print("_%s_to_%s", from < 6 ? kTypes[from] : "!!!unknown CVT source type!!!",
            to < 6 ? kTypes[to] : "!!!unknown CVT destination type!!!");
    }
    // Matches 0x48 in the low sixteen bits with bit 16 set; higher bits do not matter.
    if ((tok & 0x1FFFFu) == 0x10048u) Print("_round");
    // The source count is the distance from kILFormDst0, which relies on consecutive class values.
    XlateOperands(1, cls - kILFormDst0);
    return;
  }
  switch (cls) {
    case kILFormNoDst0:
    case kILFormNoDst1:
    case kILFormNoDst2:
    case kILFormNoDst3: {
      if ((tok & 0x1FFFFu) == 0x1003Eu) Print("_rep");
      if (flags & kILSuffixId) PrintIntWithPrefix("_id(", (int)Control(tok), ")");
      if (flags & kILSuffixRelop) XlateOpcodeControlRelop(tok);
      const int srcs = cls == kILFormNoDst0 ? 0 : cls == kILFormNoDst1 ? 1 : cls == kILFormNoDst2 ? 2 : 3;
      XlateOperands(0, srcs);
      return;
    }
    case kILFormNumber:
      Print(" ");
      XlateLabel();
      PrintNewLine();
      return;
    case kILFormSrcNumber:
      Print(" ");
      XlateSrc(0);
      Print(", ");
      XlateLabel();
      PrintNewLine();
      return;
    case kILFormControl:
      // The number comes from the instruction token itself, so no further token is taken.
      Print(" %d", (int)Control(tok));
      PrintNewLine();
      return;
    case kILFormResourceDcl:
      Print("_id(%d)", (int)Bits(tok, 16, 8));
      XlatePixTexUsage(Bits(tok, 24, 4), Bit(tok, 31));
      XlateElemFormats();
      PrintNewLine();
      return;
    default:
      break;
  }
  if (cls >= kILFormResource0 && cls <= kILFormResource4) {
    XlateResource(tok, cls, flags);
    return;
  }
  // No form for the class: the marker waits in the line for the next delivery.
  Print("!!!unknownOpType!!!");
  Error();
}
