// IL text printer: opcodes with forms of their own (declarations, the older
// texture instructions, comments, literals, macros and a few others).
#include <stdio.h>
#include <string.h>

#include <bit>
#include <iterator>

#include "backend/il/il_disassembler.h"
#include "backend/il/il_format.h"
#include "backend/ir/half_float.h"
#include "il_opcodes.h"

namespace {

// Extracts count bits of v starting at bit lo. count must stay below 32, because shifting 1u by 32
// is undefined. Bits(0x00050000, 16, 2) shifts down to 5 and masks with 3, giving 1.
constexpr uint32_t Bits(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1u); }
constexpr bool Bit(uint32_t v, int b) { return (v >> b) & 1u; }
using ilfmt::Control;

// Name of a value when it lies in the list, nothing otherwise.
template <size_t N>
const char* NameOr(const char* const (&names)[N], uint32_t v, const char* other = "") {
  // v is unsigned, so one comparison guards both ends of the array. With the default fallback an
  // unlisted value adds no suffix, and the rest of the line still prints.
  return v < N ? names[v] : other;
}

}  // namespace

// The token after the opcode holds the text length in tokens in its low 16 bits. Characters are
// packed four to a token, lowest byte first: 0x00434241 yields "ABC" and then ends the text at the
// zero byte. An empty comment prints nothing, not even a line end.
void ILDisassembler::XlateComment() {
  const uint32_t n = Take() & 0xFFFFu;
  if (m_truncated || n == 0) return;
  // The text ends at its first NUL within the n tokens, and never reaches past the
  // stream's end; the line holds at most 511 characters anyway.
  const uint32_t inside = (uint32_t)(m_start + m_count - m_cursor);
  // n comes from the stream and may exceed what is left of it, so reads through m_cursor are
  // limited to the tokens that exist.
  const uint32_t avail = n < inside ? n : inside;
  char text[512];
  int len = 0;
  bool ended = false;
  for (uint32_t i = 0; i < avail && !ended && len < 511; ++i) {
    const uint32_t t = m_cursor[i];
    // The length is tested here as well as in the outer loop because the limit falls inside a
    // token: 511 is 127 full tokens plus three characters.
    for (int b = 0; b < 4 && len < 511; ++b) {
      const char ch = (char)((t >> (8 * b)) & 0xFFu);
      if (ch == '\0') {
        ended = true;
        break;
      }
      text[len++] = ch;
    }
  }
  // text gets no terminating NUL, so the precision argument is what stops the print at len
  // characters.
  Print(m_indent, ";====%.*s", len, text);
  // The stream ended inside the comment. The characters found are kept, the cursor is left at the
  // stream's end and m_truncated tells the callers to stop.
  if (avail < n) {
    m_cursor += avail;
    m_truncated = true;
    return;
  }
  // The cursor moves past all n tokens even when the text ended earlier at a NUL; otherwise the
  // padding would be decoded as the next instruction.
  m_cursor += n;
  PrintNewLine();
}

// Prints a constant definition: the destination register, then its four values in a notation
// chosen by the register type.
void ILDisassembler::XlateDef() {
  // The type sits in bits 16 to 22 of the destination token. It is peeked at here because XlateDst
  // consumes that token.
  const uint32_t type = (Peek() >> 16) & 0x7Fu;
  Print(m_indent, "def");
  XlateDst();
  if (type == IL_REGTYPE_CONST_FLOAT || type == IL_REGTYPE_CONST_HALF) {
    Print(", ");
    for (int i = 0; i < 4 && !m_truncated; ++i) {
      const uint32_t raw = Take();
      // A half constant still takes a whole token each, with the value in the low 16 bits. The
      // hexadecimal text shows the full raw token, so half 0x3C00 prints as 1.000000(0x00003c00).
      const float value = type == IL_REGTYPE_CONST_HALF ? Half2Float((uint16_t)(raw & 0xFFFFu))
                                                        : std::bit_cast<float>(raw);
      // The largest finite float needs 39 digits before the point under %f. With sign, point, six
      // decimals and NUL that is 48 bytes, so 64 is enough.
      char number[64];
      snprintf(number, sizeof(number), "%f", (double)value);
      Print(i < 3 ? "%s(0x%08x), " : "%s(0x%08x)  ", number, raw);
    }
  } else if (type == IL_REGTYPE_CONST_INT) {
    // Integer constants print as signed decimal, so 0xFFFFFFFF appears as -1; register types not
    // named above fall to the hexadecimal form below.
    for (int i = 0; i < 4; ++i) Print(", %d", (int)Take());
  } else {
    for (int i = 0; i < 4; ++i) Print(", 0x%x", Take());
  }
  PrintNewLine();
}

// Prints two lines for one literal: a comment line with the values as floats, then the declaration
// with the same four tokens in hexadecimal. The operand is needed on both lines but stands once in
// the stream, so it is decoded twice by moving the cursor back.
void ILDisassembler::XlateLiteral() {
  const uint32_t* operand = m_cursor;
  Print(m_indent, "; ");
  XlateSrc(0);
  uint32_t v[4];
  // The four values are taken before any is printed, so a stream that ends among them shows
  // neither a partial list nor a declaration.
  for (uint32_t& x : v) x = Take();
  if (m_truncated) return;
  Print(" = (");
  for (uint32_t x : v) {
    char number[64];
    snprintf(number, sizeof(number), "%f", (double)std::bit_cast<float>(x));
    Print("%sf, ", number);
  }
  Print(")");
  PrintNewLine();
  // Position after the whole instruction. It must be restored once the operand has been decoded
  // again, or the next instruction would be read from the literal's values.
  const uint32_t* afterValues = m_cursor;
  // The same operand again: it lies before the values, inside the stream.
  Print(m_indent, "dcl_literal ");
  m_cursor = operand;
  XlateSrc(0);
  m_cursor = afterValues;
  Print(", 0x%08X, 0x%08X, 0x%08X, 0x%08X", v[0], v[1], v[2], v[3]);
  PrintNewLine();
}

// Prints a constant buffer whose contents are in the stream: a count token, then that many raw
// words, one to a line and indented one level deeper.
void ILDisassembler::XlateImmedCb() {
  Print(m_indent, "dcl_immed_cb");
  const uint32_t n = Take();
  Print("count = %d ", (int)n);
  PrintNewLine();
  // The count is taken from the stream as it stands; the m_truncated test keeps a count larger
  // than the remaining data from printing on.
  for (uint32_t i = 0; i < n && !m_truncated; ++i) {
    const uint32_t v = Take();
    Print(m_indent + 1, " 0x%x ", v);
    PrintNewLine();
  }
}

// The control field of the opcode token says how many counts follow. Commas go between them, and
// trailingBlank decides whether a blank follows the last: 64, 1 and 1 give " 64, 1, 1" with or
// without that blank.
void ILDisassembler::XlateThreadCounts(uint32_t tok, bool trailingBlank) {
  const uint32_t n = Control(tok);
  for (uint32_t i = 0; i < n && !m_truncated; ++i) {
    const uint32_t v = Take();
    PrintIntWithPrefix(" ", (int)v, i + 1 < n ? "," : (trailingBlank ? " " : ""));
  }
  PrintNewLine();
}

// Prints a count-prefixed list in braces. The count itself is not shown, zero gives empty braces,
// and the caller ends the line.
void ILDisassembler::XlateNumberList() {
  const uint32_t n = Take();
  Print("{ ");
  for (uint32_t i = 0; i < n && !m_truncated; ++i) {
    if (i > 0) Print(", ");
    XlateLabel();
  }
  Print(" }");
}

// Prints a macro call. The token after the opcode packs the operand counts: outputs in bits 16 to
// 29, inputs in bits 0 to 15. 0x00020003 therefore means two destinations followed by three
// sources, and the operands must be consumed in that order.
void ILDisassembler::XlateMcall(uint32_t tok) {
  const uint32_t t = Take();
  Print(m_indent, "mcall(%d)(", (int)Control(tok));
  const uint32_t outs = Bits(t, 16, 14);
  const uint32_t ins = Bits(t, 0, 16);
  for (uint32_t i = 0; i < outs && !m_truncated; ++i) {
    if (i > 0) Print(",");
    XlateDst();
  }
  Print("),(");
  for (uint32_t i = 0; i < ins && !m_truncated; ++i) {
    if (i > 0) Print(",");
    XlateSrc(0);
  }
  Print(")");
  PrintNewLine();
}

// Prints the instruction and returns true when op has a case here. For other opcodes it returns
// false with nothing printed and no token taken, so the caller can still decode the instruction
// another way. Within a case, calls that consume tokens must follow the order of the stream.
bool ILDisassembler::XlateOwnForm(uint32_t tok, uint32_t op) {
  const uint32_t control = Control(tok);
  switch (op) {
    case IL_OP_COMMENT:
      XlateComment();
      return true;
    case IL_OP_DCLDEF:
      Print(m_indent, "dcldef_x(");
      // Each component has a two-bit field, x lowest at bits 16 and 17. With 0xE4 in bits 16 to 23
      // the fields read 0, 1, 2 and 3 for x, y, z and w.
      XlateDefVal(Bits(tok, 16, 2));
      Print(")_y(");
      XlateDefVal(Bits(tok, 18, 2));
      Print(")_z(");
      XlateDefVal(Bits(tok, 20, 2));
      Print(")_w(");
      XlateDefVal(Bits(tok, 22, 2));
      Print(")");
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DCLPI:
      Print(m_indent, "dclpi");
      XlateImportSelects(Bits(tok, 16, 8));
      // These bits are independent, so several suffixes can appear together.
      if (Bit(tok, 24)) Print("_center");
      if (Bit(tok, 25)) Print("_bias");
      if (Bit(tok, 26)) Print("_invert");
      if (Bit(tok, 27)) Print("_centered");
      if (Bit(tok, 28)) Print("_constant");
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DCLPIN:
      Print(m_indent, "dclpin_usage(");
      XlateShortImportUsage(Bits(tok, 16, 5));
      // The usage takes bits 16 to 20 and the index bits 21 to 28: an opcode token with 0x00430000
      // set has usage 3 and index 2.
      Print(")_usageIndex(%d)", (int)Bits(tok, 21, 8));
      // Bit 31 announces one more token between the opcode and the destination. It has to be taken
      // first, or XlateDst would read it as the operand.
      if (Bit(tok, 31)) {
        const uint32_t t = Take();
        XlateImportSelects(t);
        if (Bit(t, 8)) Print("_centroid");
        if (Bit(t, 9)) Print("_constant");
        if (Bit(t, 10)) Print("_noperspective");
      }
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DCLPP:
      Print(m_indent, "dclpp_param(%d)", (int)Bits(tok, 16, 8));
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DCLPT: {
      Print(m_indent, "dclpt_type(");
      XlatePixTexName(Bits(tok, 24, 3));
      Print(")");
      static const char* const kModes[] = {"unknown", "normalized", "unnormalized"};
      Print("_coordmode(");
      // The two-bit field can hold 3, one past the three names, which is what the fallback text is
      // for.
      PrintName(kModes, std::size(kModes), Bits(tok, 27, 2), "!!!invalid!!!");
      Print(")");
      XlateOpcodeStage(tok);
      PrintNewLine();
      return true;
    }
    case IL_OP_DCLV:
      Print(m_indent, "dclv_elem(%d)", (int)Bits(tok, 16, 6));
      if (Bit(tok, 31)) XlateImportSelects(Take());
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DCLVOUT:
      Print(m_indent, "dclvout_usage(");
      XlateShortImportUsage(Bits(tok, 16, 5));
      Print(")_usageIndex(%d)", (int)Bits(tok, 21, 8));
      // The extra token announced by bit 31 comes before the destination, as it does for the pixel
      // input declaration above.
      if (Bit(tok, 31)) XlateImportSelects(Take());
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_DEF:
      XlateDef();
      return true;
    case IL_OP_DEFB:
      Print(m_indent, "defb");
      XlateDst();
      Print(", %u", Take());
      PrintNewLine();
      return true;
    case IL_OP_KILL:
      Print(m_indent, "kill");
      XlateOpcodeStage(tok);
      if (Bit(tok, 24)) Print("_sample");
      XlateOperands(0, 1);
      return true;
    case IL_OP_LOD:
      Print(m_indent, "lod");
      XlateOpcodeStage(tok);
      XlateDst();
      Print(", ");
      XlateSrc(0);
      PrintNewLine();
      return true;
    case IL_OP_MEMEXPORT:
      // The stream number ends at bit 21 and the offset starts at bit 23; bit 22 belongs to
      // neither and is not shown.
      Print(m_indent, "memexport_exportStream(%d)_elemOffset(%d)", (int)Bits(tok, 16, 6),
            (int)Bits(tok, 23, 6));
      XlateOperands(1, 1);
      return true;
    case IL_OP_MEMIMPORT:
      Print(m_indent, "memimport_elem(%d)", (int)Bits(tok, 16, 6));
      XlateOperands(1, 1);
      return true;
    case IL_OP_REFLECT:
      Print(m_indent, "reflect%s", Bit(tok, 16) ? "_normalize" : "");
      XlateOperands(1, 2);
      return true;
    case IL_OP_TEXLD:
      Print(m_indent, "texld");
      XlateOpcodeTexld(tok, false);
      XlateOperands(1, 1);
      return true;
    case IL_OP_TEXLDB:
      Print(m_indent, "texldb");
      XlateOpcodeTexld(tok, true);
      XlateOperands(1, 2);
      return true;
    case IL_OP_TEXLDD:
      Print(m_indent, "texldd");
      XlateOpcodeTexld(tok, false);
      XlateOperands(1, 3);
      return true;
    case IL_OP_TEXLDMS:
      Print(m_indent, "texldms");
      XlateOpcodeTexldms(tok);
      XlateOperands(1, 1);
      return true;
    case IL_OP_TEXWEIGHT:
      Print(m_indent, "texweight");
      XlateOpcodeStage(tok);
      if (Bit(tok, 24)) Print("_centroid");
      XlateOperands(1, 1);
      return true;
    case IL_OP_DCLCB:
      // Bit 31 separates two encodings: with it set, a count and the buffer contents follow;
      // without it, an ordinary operand does.
      if (Bit(tok, 31)) {
        XlateImmedCb();
      } else {
        Print(m_indent, "dcl_cb");
        XlateOperands(0, 1);
      }
      return true;
    case IL_OP_INDEXED_TEMP_ARRAY:
      Print(m_indent, "dcl_indexed_temp_array");
      XlateOperands(0, 1);
      return true;
    case IL_OP_INPUT_PRIMITIVE: {
      static const char* const kNames[] = {"_point", "_line", "_triangle", "_line_adj",
                                           "_triangle_adj"};
      Print(m_indent, "dcl_input_primitive%s", NameOr(kNames, control));
      PrintNewLine();
      return true;
    }
    case IL_OP_LITERAL:
      XlateLiteral();
      return true;
    case IL_OP_MAX_OUTPUT_VERTEX_COUNT:
      Print(m_indent, "dcl_max_output_vertex_count(%d)", (int)control);
      PrintNewLine();
      return true;
    case IL_OP_ODEPTH:
      Print(m_indent, "dcl_odepth");
      PrintNewLine();
      return true;
    case IL_OP_OUTPUT_TOPOLOGY: {
      static const char* const kNames[] = {"_point_list", "_line_strip", "_triangle_strip"};
      Print(m_indent, "dcl_output_topology%s", NameOr(kNames, control));
      PrintNewLine();
      return true;
    }
    case IL_OP_OUTPUT:
      // Writers give the output declaration a destination operand.
      Print(m_indent, "dcl_output%s", NameOr(m_ILImportUsageStr, control));
      XlateDst();
      PrintNewLine();
      return true;
    case IL_OP_INPUT: {
      // Indexed directly by a three-bit field, so the table must keep all eight entries. Value 0
      // adds no suffix, and 2 gives "_interp(linear)".
      static const char* const kInterp[] = {"",
                                            "_interp(constant)",
                                            "_interp(linear)",
                                            "_interp(linear_centroid)",
                                            "_interp(linear_noperspective)",
                                            "_interp(linear_noperspective_centroid)",
                                            "_interp(linear_sample)",
                                            "_interp(linear_noperspective_sample)"};
      Print(m_indent, "dcl_input%s%s", NameOr(m_ILImportUsageStr, Bits(tok, 16, 5)),
            kInterp[Bits(tok, 21, 3)]);
      if (Bit(tok, 24)) Print("_center");
      if (Bit(tok, 25)) Print("_bias");
      if (Bit(tok, 26)) Print("_invert");
      if (Bit(tok, 27)) Print("_centered");
      XlateDst();
      PrintNewLine();
      return true;
    }
    case IL_OP_VPRIM:
      Print(m_indent, "dcl_vprim");
      PrintNewLine();
      return true;
    // Opcodes not matched so far go on to the second switch.
    default:
      break;
  }
  switch (op) {
    case IL_OP_SCATTER:
      Print(m_indent, "scatter%s", control != 0 ? "_quad" : "");
      XlateOperands(0, 1);
      return true;
    case IL_OP_PERSISTANT_ARRAY:
      Print(m_indent, "dcl_persistent_array ");
      XlateOperands(0, 1);
      return true;
    case IL_OP_DCL_SHARED_TEMP:
      Print(m_indent, "dcl_shared_temp");
      XlateOperands(0, 1);
      return true;
    // Both opcodes print the same text, so the listing does not tell them apart.
    case IL_OP_INIT_SHARED_REGISTERS:
    case IL_OP_INIT_SHARED_REGISTERS_2:
      Print(m_indent, "init_shared_registers");
      PrintNewLine();
      return true;
    case IL_OP_DCL_NUM_THREAD_PER_GROUP:
      Print(m_indent, "dcl_num_thread_per_group");
      XlateThreadCounts(tok, true);
      return true;
    case IL_OP_DCL_TOTAL_NUM_THREAD_GROUP:
      Print(m_indent, "dcl_total_num_thread_group");
      XlateThreadCounts(tok, false);
      return true;
    case IL_OP_DCL_LDS_SHARING_MODE: {
      static const char* const kNames[] = {" _wavefrontRel", " _wavefrontAbs"};
      // Unlike the other name lists, an unlisted mode is marked in the text instead of being left
      // out.
      Print(m_indent, "dcl_lds_sharing_mode%s", NameOr(kNames, control, " Error!"));
      PrintNewLine();
      return true;
    }
    case IL_OP_LDS_READ_VEC:
      Print(m_indent, "lds_read_vec");
      if (Bit(tok, 18)) Print("_neighborExch");
      // The mode is two bits wide, and any nonzero value prints as abs.
      if (Bits(tok, 16, 2) != 0) Print("_sharingMode(abs)");
      XlateOperands(1, 1);
      return true;
    case IL_OP_LDS_WRITE_VEC:
      Print(m_indent, "lds_write_vec");
      // Here bits 18 to 23 form an offset, whereas bit 18 is a flag of its own in the vector read
      // above. A zero offset is omitted.
      if (Bits(tok, 18, 6) != 0) Print("_lOffset(%d)", (int)Bits(tok, 18, 6));
      if (Bits(tok, 16, 2) != 0) Print("_sharingMode(abs)");
      XlateOperands(1, 1);
      return true;
    case IL_OP_FENCE:
      Print(m_indent, "fence");
      // One flag per bit; a fence with bits 16 and 18 set prints "fence_threads_memory".
      if (Bit(tok, 16)) Print("_threads");
      if (Bit(tok, 17)) Print("_lds");
      if (Bit(tok, 18)) Print("_memory");
      if (Bit(tok, 19)) Print("_sr");
      PrintNewLine();
      return true;
    case IL_OP_DCL_UAV: {
      // The id has four bits here, giving 0 to 15, while the raw and structured declarations below
      // take theirs from the control field. The usage in bits 24 to 29 is printed ahead of the
      // format in bits 20 to 23.
      Print(m_indent, "dcl_uav_id(%d)", (int)Bits(tok, 16, 4));
      XlatePixTexUsage(Bits(tok, 24, 6), false);
      Print("_fmtx(");
      XlateElemFormat(Bits(tok, 20, 4));
      Print(")");
      PrintNewLine();
      return true;
    }
    case IL_OP_DCL_RAW_UAV:
    case IL_OP_DCL_RAW_SRV:
      Print(m_indent, "%s", op == IL_OP_DCL_RAW_UAV ? "dcl_raw_uav" : "dcl_raw_srv");
      PrintIntWithPrefix("_id(", (int)control, ")");
      PrintNewLine();
      return true;
    case IL_OP_DCL_STRUCT_UAV:
    case IL_OP_DCL_STRUCT_SRV:
    case IL_OP_DCL_LDS:
      Print(m_indent, "%s", op == IL_OP_DCL_STRUCT_UAV ? "dcl_struct_uav" : op == IL_OP_DCL_STRUCT_SRV ? "dcl_struct_srv" : "dcl_lds");
      PrintIntWithPrefix("_id(", (int)control, ") ");
      XlateLabel();
      PrintNewLine();
      return true;
    case IL_OP_DCL_STRUCT_LDS:
      // Kept apart from the declarations above because two values follow the opcode instead of
      // one.
      Print(m_indent, "dcl_struct_lds");
      PrintIntWithPrefix("_id(", (int)control, ") ");
      XlateLabel();
      Print(", ");
      XlateLabel();
      PrintNewLine();
      return true;
    case IL_OP_IFIRSTBIT: {
      static const char* const kNames[] = {"_lo", "_hi", "_shi"};
      Print(m_indent, "ffb%s", NameOr(kNames, control));
      XlateOperands(1, 1);
      return true;
    }
    case IL_OP_DCL_NUM_ICP:
    case IL_OP_DCL_NUM_OCP:
      Print(m_indent, "%s", op == IL_OP_DCL_NUM_ICP ? "dcl_num_icp " : "dcl_num_ocp ");
      XlateLabel();
      PrintNewLine();
      return true;
    case IL_OP_DCL_TS_DOMAIN: {
      static const char* const kNames[] = {"_isoline", "_tri", "_quad"};
      Print(m_indent, "dcl_ts_domain%s", NameOr(kNames, control));
      PrintNewLine();
      return true;
    }
    case IL_OP_DCL_TS_PARTITION: {
      static const char* const kNames[] = {"_integer", "_pow2", "_fractional_odd",
                                           "_fractional_even"};
      Print(m_indent, "dcl_ts_partition%s", NameOr(kNames, control));
      PrintNewLine();
      return true;
    }
    case IL_OP_DCL_TS_OUTPUT_PRIMITIVE: {
      static const char* const kNames[] = {"_point", "_line", "_triangle_cw", "_triangle_ccw"};
      Print(m_indent, "dcl_ts_output_primitive%s", NameOr(kNames, control));
      PrintNewLine();
      return true;
    }
    case IL_OP_DCL_MAX_TESSFACTOR: {
      const uint32_t v = Take();
      char number[64];
      // The token holds the bits of a float: 0x42800000 prints as 64.000000f.
      snprintf(number, sizeof(number), "%f", (double)std::bit_cast<float>(v));
      Print(m_indent, "dcl_max_tessfactor %sf", number);
      PrintNewLine();
      return true;
    }
    case IL_OP_DCL_FUNCTION_BODY:
      // op has matched a case label by now, so the table is indexed with known opcodes.
      Print(m_indent, "%s ", il_props_table[op].name);
      XlateLabel();
      PrintNewLine();
      return true;
    case IL_OP_DCL_FUNCTION_TABLE:
      Print(m_indent, "%s", il_props_table[op].name);
      PrintIntWithPrefix("_id(", (int)control, ")");
      Print(" = ");
      XlateNumberList();
      PrintNewLine();
      return true;
    case IL_OP_DCL_INTERFACE_PTR:
      Print(m_indent, "%s", il_props_table[op].name);
      // The id fills bits 16 to 28 and the dynamic flag is bit 29, so 0x2002 in the upper half of
      // the token prints "_id(2)_dynamic(1)". The two bracketed values and then the counted list
      // follow in the stream.
      PrintIntWithPrefix("_id(", (int)Bits(tok, 16, 13), ")");
      PrintIntWithPrefix("_dynamic(", (int)Bit(tok, 29), ")");
      Print("[");
      XlateLabel();
      Print("][");
      XlateLabel();
      Print("] = ");
      XlateNumberList();
      PrintNewLine();
      return true;
    case IL_OP_FCALL:
      Print(m_indent, "%s", il_props_table[op].name);
      PrintIntWithPrefix("_id(", (int)control, ")");
      Print(" ");
      XlateSrc(0);
      Print(", ");
      XlateLabel();
      PrintNewLine();
      return true;
    case IL_OP_MDEF: {
      // Same packing as the count token of a macro call: 0x00010002 prints "_out(1)_in(2)". The
      // macro's number comes from the control field.
      const uint32_t t = Take();
      Print(m_indent, "defmacro(%d)_out(%d)_in(%d)", (int)control, (int)Bits(t, 16, 14),
            (int)Bits(t, 0, 16));
      PrintNewLine();
      return true;
    }
    case IL_OP_MEND:
      Print(m_indent, "endmacro");
      PrintNewLine();
      return true;
    case IL_OP_MCALL:
      XlateMcall(tok);
      return true;
    default:
      return false;
  }
}
