// IL text printer: destination and source operands, register names, indices,
// relative addressing, write masks, swizzles and source modifiers.
#include <string.h>

#include <iterator>

#include "backend/il/il_disassembler.h"
#include "backend/il/il_format.h"
#include "il_opcodes.h"

namespace {

// Register-relative indices nest a source operand inside an operand. Writers never
// nest deeper than one level; a deeper nesting is marked instead of followed, so a
// crafted stream cannot recurse once per token.
constexpr int kMaxOperandNesting = 4;

// Register-type names: the pixel-stage name first, then the name for every other
// stage (one entry where both are equal).
struct RegName {
  // Null marks a type number without a register. XlateReg tests just this field, so both names
  // must be null together.
  const char* pixel;
  const char* other;
};

constexpr const char* kOVtxOut = "!!!invalidRegUsage(oVtxOut)!!!";

// The row position is the register type number, so a row added or removed in the middle renames
// every type after it. A type that a stage lacks has a marker as its name there, and that text is
// printed like any other name.
constexpr RegName kRegNames[IL_REGTYPE_LAST] = {
    {"b", "b"},
    {"c", "c"},
    {"i", "i"},
    {"a", "a"},
    {"r", "r"},
    {"v", "v"},
    {"vIndex", "vIndex"},
    {"vObjIndex", "vObjIndex"},
    {"vBaryCoord", "vBaryCoord"},
    {"vPrimIndex", "vPrimIndex"},
    {"vQuadIndex", "vQuadIndex"},
    {kOVtxOut, "o"},
    {"vPixIn", kOVtxOut},
    {"oSprite", "oSprite"},
    {"!!!invalidRegUsage(oPos)!!!", "oPos"},
    {"vInterp", "oInterp"},
    {"vFog", "oFog"},
    {"vT", "oT"},
    {"vPriColor", "oPriColor"},
    {"vSecColor", "oSecColor"},
    {"vSpriteCoord", "!!!invalidRegUsage(oSpritCoord)!!!"},
    {"vFace", "vFace"},
    {"vWinCoord", "vWinCoord"},
    {"vPrimCoord", "vPrimCoord"},
    {"vPrimType", "vPrimType"},
    {"oC", "oC"},
    {"oDepth", "oDepth"},
    {"oStencil", "oStencil"},
    {"oClip", "oClip"},
    {nullptr, nullptr},  // 29: invalid
    {"x", "x"},
    {"cb", "cb"},
    {"l", "l"},
    {"v", "v"},
    {"o", "o"},
    {"icb", "icb"},
    {"oMask", "oMask"},
    {"p", "p"},
    {"g", "g"},
    {"oPsFog", "oPsFog"},
    {"sr", "sr"},
    {"vTidInGrp", "vTidInGrp"},
    {"vTidInGrpFlat", "vTidInGrpFlat"},
    {"vAbsTid", "vAbsTid"},
    {"vAbsTidFlat", "vAbsTidFlat"},
    {"vThreadGrpId", "vThreadGrpId"},
    {"vThreadGrpIdFlat", "vThreadGrpIdFlat"},
    {"mem", "mem"},
    {"vicp", "vicp"},
    {"vpc", "vpc"},
    {"vDomain", "vDomain"},
    {"vocp", "vocp"},
    {"vOutputControlPointID", "vOutputControlPointID"},
    {"vInstanceID", "vInstanceID"},
    {"this", "this"},
    {"oEdgeFlag", "oEdgeFlag"},
    {"oDepthLE", "oDepthLE"},
    {"oDepthGE", "oDepthGE"},
    {"oDepthVec4", "oDepthVec4"},
    {"ch", "ch"},
    {"rh", "rh"},
    {"vh", "vh"},
    {"vhInterp", "ohInterp"},
    {"ohC", "ohC"},
    {"xh", "xh"},
    {"vh", "vh"},
    {"oh", "oh"},
    {"in", "in"},
    {"out", "out"},
};

constexpr char kLetters[4] = {'x', 'y', 'z', 'w'};

using ilfmt::HasImmediate;
using ilfmt::HasMod;
using ilfmt::HasSecondIndex;
using ilfmt::RegNum;
using ilfmt::RegType;
using ilfmt::RelMode;

// Register types printed with a bracketed element index.
constexpr bool DstBracketed(uint32_t t) {
  return t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_BUFF || t == IL_REGTYPE_PERSIST ||
         t == IL_REGTYPE_GLOBAL || t == IL_REGTYPE_HALF_ITEMP;
}

}  // namespace

// The stage flag starts false and is set from the version line, so macro blocks, which are printed
// ahead of that line, use the second column.
void ILDisassembler::XlateReg(uint32_t type) {
  if (type >= IL_REGTYPE_LAST || kRegNames[type].pixel == nullptr) {
    Print("!!!invalidRegType!!!");
    Error();
    return;
  }
  Print("%s", m_isPixelShader ? kRegNames[type].pixel : kRegNames[type].other);
}

// For 6 and 7 the marker goes straight into the line and '\0' comes back. Callers must test for
// it: appended to their text it would end the string early.
char ILDisassembler::XlateCompSel(uint32_t select) {
  if (select < 4) return kLetters[select];
  if (select == 4) return '0';
  if (select == 5) return '1';
  Print("!!!invalidCompSel!!!");
  Error();
  return '\0';
}

char ILDisassembler::genWriteMaskComp(uint32_t mode, char letter) {
  if (letter == '\0') return '\0';
  switch (mode) {
    case 0: return '_';
    case 1: return letter;
    case 2: return '0';
    case 3: return '1';
    default:
      Print("!!!invalidModComp!!!");
      Error();
      return ' ';
  }
}

// Bits 9 to 12 index the shift names, so 0x300 prints _sat_x2. Values 7 to 15 fit the field but
// have no name.
void ILDisassembler::XlateInstMod(uint32_t mod) {
  if ((mod >> 8) & 1u) Print("_sat");
  static const char* const kShifts[] = {"", "_x2", "_x4", "_x8", "_d2", "_d4", "_d8"};
  const uint32_t shift = (mod >> 9) & 0xFu;
  if (shift < 7) {
    Print("%s", kShifts[shift]);
  } else {
    Print("!!!invalidShift!!!");
    Error();
  }
}

// Two bits per component, x lowest. 0x55 is mode 1 four times, a full write, and needs no mask;
// 0x05 prints .xy__.
void ILDisassembler::XlateDstMod(uint32_t mod) {
  if ((mod & 0xFFu) == 0x55u) return;
  char text[5];
  for (int c = 0; c < 4; ++c) text[c] = genWriteMaskComp((mod >> (2 * c)) & 0x3u, kLetters[c]);
  text[4] = '\0';
  Print(".%s", text);
}

// Each component has four bits: three select, and the fourth is the negate flag read by
// XlateSrcModNeg. An invalid select ends the text early, behind its marker.
void ILDisassembler::XlateSwizzle(uint32_t mod) {
  char text[5] = {};
  int n = 0;
  for (; n < 4; ++n) {
    const char ch = XlateCompSel((mod >> (4 * n)) & 0x7u);
    if (ch == '\0') break;
    text[n] = ch;
  }
  text[n] = '\0';
  if (strcmp(text, "xyzw") == 0) return;
  // Four equal letters shrink to one, so 0x0000 prints .x. The comparison with 'a' keeps constants
  // at full length: 0x4444 prints .0000.
  if (n == 4 && text[0] == text[1] && text[0] == text[2] && text[0] == text[3] && text[0] >= 'a') {
    text[1] = '\0';
  }
  Print(".%s", text);
}

// The flags are bits 3, 7, 11 and 15: 0x8008 prints _neg(xw).
void ILDisassembler::XlateSrcModNeg(uint32_t mod) {
  if ((mod & 0x8888u) == 0) return;
  char text[5];
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    if ((mod >> (4 * c + 3)) & 1u) text[n++] = kLetters[c];
  }
  text[n] = '\0';
  Print("_neg(%s)", text);
}

// With bit 16 set the number and component are ignored. Otherwise 0x20001 holds number 1 and
// component 1 and prints a1.y; component 0 adds no suffix.
void ILDisassembler::XlateAddrReg(uint32_t addr) {
  if ((addr >> 16) & 1u) {
    Print("al");
    return;
  }
  Print("a%d", (int)(addr & 0xFFFFu));
  const uint32_t comp = (addr >> 17) & 0x7u;
  if (comp == 0) return;
  const char ch = XlateCompSel(comp);
  // An invalid component leaves a lone "." after its marker.
  if (ch == '\0') {
    Print(".");
  } else {
    Print(".%c", ch);
  }
}

// An index through the address register: "[", the register, then the immediate
// offset (the next token when announced, else 0) or a non-zero register number.
void ILDisassembler::XlateAddrIndex(uint32_t tok, uint32_t addr, bool immediate) {
  Print("[");
  XlateAddrReg(addr);
  if (immediate) {
    // Without an announced token the offset still shows, as +0, whereas a register number of 0
    // below is dropped.
    Print("+%u", HasImmediate(tok) ? Take() : 0u);
  } else if (RegNum(tok) != 0) {
    Print("+%d", (int)RegNum(tok));
  }
  Print("]");
}

// Modifier and address tokens follow the operand token directly, so they are taken before the
// index reads its own. The modifier is used twice: saturation and shift go ahead of the register,
// next to the opcode name, and the write mask goes after the index.
void ILDisassembler::XlateDst() {
  const uint32_t tok = Take();
  const bool hasMod = HasMod(tok);
  const uint32_t mod = hasMod ? Take() : 0;
  const uint32_t mode = RelMode(tok);
  const uint32_t addr = mode == 1 ? Take() : 0;
  if (m_truncated) return;
  if (hasMod) XlateInstMod(mod);
  Print(" ");
  const uint32_t t = RegType(tok);
  const uint32_t num = RegNum(tok);
  XlateReg(t);
  // Both indices are plain numbers here, the second from the low 16 bits of its own token: 2 and 1
  // print [2][1].
  if ((t == IL_REGTYPE_INPUT_2D || t == IL_REGTYPE_INPUTCP || t == IL_REGTYPE_OUTPUTCP) &&
      HasSecondIndex(tok)) {
    Print("[%d]", (int)num);
    const uint32_t second = Take();
    Print("[%d]", (int)(second & 0xFFFFu));
    if (hasMod) XlateDstMod(mod);
    return;
  }
  // These types have a register number as well as an element index: number 3, element 7 prints
  // 3[7] after the name.
  if (t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_BUFF || t == IL_REGTYPE_HALF_ITEMP) {
    Print("%d", (int)num);
  }
  const bool bracketed = DstBracketed(t);
  const bool output = t == IL_REGTYPE_OUTPUT;
  switch (mode) {
    case 0:
      if (bracketed) {
        Print("[%u]", HasImmediate(tok) ? Take() : 0u);
      } else {
        Print("%d", (int)num);
      }
      break;
    case 1:
      XlateAddrIndex(tok, addr, bracketed || output);
      break;
    case 2:
      if (bracketed || output) {
        Print("[");
        // The nested operand's tokens stand before the immediate, so it must be read first. Depth
        // 1 counts the destination as a level of nesting.
        XlateSrc(1);
        // For outputs the register number is folded into the offset: number 2 and immediate 3
        // print +5.
        if (HasImmediate(tok)) Print("+%u", Take() + (output ? num : 0u));
        Print("]");
      } else {
        Print("Error! Field relative_address == IL_ADDR_REG_RELATIVE not supported for this reg type.");
        Error();
      }
      break;
    default:
      break;
  }
  if (hasMod) XlateDstMod(mod);
}

// The index text of a source token (the first or the second-index token).
void ILDisassembler::XlateSrcIndex(uint32_t tok, uint32_t addr, uint32_t type, bool bracketed,
                                   bool twoDim, int depth) {
  const uint32_t num = RegNum(tok);
  switch (RelMode(tok)) {
    case 0:
      if (bracketed) {
        Print("[%u]", HasImmediate(tok) ? Take() : 0u);
      } else if (twoDim || type == IL_REGTYPE_THIS) {
        Print("[%d]", (int)num);
      } else {
        Print("%d", (int)num);
      }
      break;
    case 1:
      XlateAddrIndex(tok, addr, bracketed);
      break;
    case 2:
      Print("[");
      // XlateSrc and this method call each other. At depth 3 the test becomes 4 < 4 and fails, so
      // the marker ends the recursion.
      if (depth + 1 < kMaxOperandNesting) {
        XlateSrc(depth + 1);
      } else {
        Print("!!!invalid!!!");
        Error();
      }
      if (HasImmediate(tok)) Print("+%u", Take());
      Print("]");
      break;
    default:
      break;
  }
}

void ILDisassembler::XlateSrc(int depth) {
  const uint32_t tok = Take();
  const bool hasMod = HasMod(tok);
  uint32_t mod = hasMod ? Take() : 0;
  const uint32_t addr = RelMode(tok) == 1 ? Take() : 0;
  if (m_truncated) return;
  const uint32_t t = RegType(tok);
  const bool twoDim = HasSecondIndex(tok);
  XlateReg(t);
  // Bracketed types take their element from an immediate token instead of the register number.
  // With a second index, IL_REGTYPE_BUFF leaves this group and prints both numbers in brackets.
  const bool bracketed = t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_IMMED_CONST_BUFF ||
                         t == IL_REGTYPE_PERSIST || t == IL_REGTYPE_GLOBAL ||
                         t == IL_REGTYPE_HALF_ITEMP || (t == IL_REGTYPE_BUFF && !twoDim);
  if (t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_HALF_ITEMP || (t == IL_REGTYPE_BUFF && !twoDim)) {
    Print("%d", (int)RegNum(tok));
  }
  XlateSrcIndex(tok, addr, t, bracketed, twoDim, depth);
  if (twoDim) {
    // The second dimension: a further operand token whose index is printed with
    // the bracket rule of the first; its modifier, if any, replaces the first's.
    const uint32_t second = Take();
    if (HasMod(second)) mod = Take();
    const uint32_t addr2 = RelMode(second) == 1 ? Take() : 0;
    XlateSrcIndex(second, addr2, t, bracketed, twoDim, depth);
  }
  if (!hasMod || m_truncated) return;
  // The suffix order is fixed by these calls and differs from the bit order: bit 20 prints ahead
  // of bit 17. 0x00103210 has the identity swizzle and bit 20, so it prints just _abs.
  XlateSwizzle(mod);
  XlateSrcModNeg(mod);
  if ((mod >> 16) & 1u) Print("_invert");
  if ((mod >> 19) & 1u) Print("_sign");
  if ((mod >> 20) & 1u) Print("_abs");
  if ((mod >> 17) & 1u) Print("_bias");
  if ((mod >> 18) & 1u) Print("_x2");
  const uint32_t divcomp = (mod >> 21) & 0x7u;
  if (divcomp != 0) {
    // The empty first entry is never printed but keeps value 1 at y; values 5 to 7 get the marker.
    static const char* const kDiv[] = {"", "y", "z", "w", "unknown"};
    Print("_divcomp(");
    PrintName(kDiv, std::size(kDiv), divcomp, "!!!invalid!!!");
    Print(")");
  }
  if ((mod >> 24) & 1u) Print("_clamp");
}
