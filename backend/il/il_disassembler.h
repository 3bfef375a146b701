// The IL text printer object. One lives on the stack for one call of
// ILDisassembleShader: it walks the token stream statement by statement, builds
// each line in a fixed buffer and hands finished lines to the print callback.
//
// Every token is read through one guarded reader that checks the cursor against
// the end of the stream. When a statement runs past the end, the printer appends
// nothing more, delivers the line as it stood and stops the walk.
#ifndef VORNIX_BACKEND_IL_IL_DISASSEMBLER_H
#define VORNIX_BACKEND_IL_IL_DISASSEMBLER_H

#include <stdarg.h>
#include <stdint.h>

#include "il_disassemble_shader.h"

constexpr int kILImportUsageCount = 25;

// A 7-bit inline number (3 mantissa bits, 4 exponent bits, no sign) as a float.
float ConvertInlineToFp32(uint32_t code);

class ILDisassembler {
 public:
  ILDisassembler();

  // Where finished lines go; a null table discards them.
  void SetOutput(const ILPrintCallback* table, void* user) {
    m_table = table;
    m_user = user;
  }

  // Whole stream: macro blocks, the version line, then the program up to `end`.
  void Disassemble(const uint32_t* tokens, uint32_t count);
  // Instructions only (no macro phase, no version line), as for a vertex stream.
  void DisassembleVSInst(const uint32_t* tokens, uint32_t count);

  uint32_t ErrorCount() const { return m_errorCount; }
  const char* Line() const { return m_line; }

  static const char* const m_ILImportUsageStr[kILImportUsageCount];

 private:
  // Walk.
  void XlateInstructions();
  bool XlateOpcode();
  void XlateVersionAndLanguage();
  bool AtMacroToken() const;
  bool InStream() const { return !m_truncated && m_cursor < m_start + m_count; }
  void Finish();

  // Guarded read of the token at the cursor; past the end it reads nothing,
  // marks the statement as truncated and answers 0.
  uint32_t Take();
  uint32_t Peek() const;

  // Line buffer.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void vPrint(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  void PrintNewLine();
  void Deliver();
  void indentCount(int level) { m_indent = level < 0 ? 0 : level; }
  void Error() { ++m_errorCount; }
  // Appends names[value], or `marker` (counted) when the value lies past the list.
  void PrintName(const char* const* names, uint32_t count, uint32_t value, const char* marker);

  // Operands.
  void XlateDst();
  void XlateSrc(int depth);
  void XlateReg(uint32_t type);
  void XlateInstMod(uint32_t mod);
  void XlateDstMod(uint32_t mod);
  void XlateSwizzle(uint32_t mod);
  void XlateSrcModNeg(uint32_t mod);
  void XlateAddrReg(uint32_t addr);
  void XlateAddrIndex(uint32_t tok, uint32_t addr, bool immediate);
  void XlateSrcIndex(uint32_t tok, uint32_t addr, uint32_t type, bool bracketed, bool twoDim,
                     int depth);
  char XlateCompSel(uint32_t select);
  char genWriteMaskComp(uint32_t mode, char letter);

  // Forms.
  bool XlateOwnForm(uint32_t tok, uint32_t op);
  void XlateGeneric(uint32_t tok, uint32_t op);
  void XlateResource(uint32_t tok, int opClass, int32_t flags);
  void XlateOpcodeControlRelop(uint32_t tok);
  void XlateOperands(int dsts, int srcs);
  void XlateSamplePriMod(uint32_t tok);
  void XlateAddrOffset();
  void XlateS7_1(uint32_t byte);
  void XlateSampleProperties(uint32_t tok, bool resourceOnly);
  void XlateOpcodeStage(uint32_t tok);
  void XlateOpcodeTexld(uint32_t tok, bool withBias);
  void XlateOpcodeTexldms(uint32_t tok);
  void XlatePriTexldMod(uint32_t mod);
  void XlateSecTexldMod(uint32_t mod, int components);
  void XlateImportSelects(uint32_t t);
  void XlateElemFormats();
  void XlateElemFormat(uint32_t format);
  void XlatePixTexUsage(uint32_t usage, bool unnorm);
  void XlatePixTexName(uint32_t usage);
  void XlateShortImportUsage(uint32_t usage);
  void XlateDefVal(uint32_t value);
  void XlateTexFilterMode(uint32_t mode);
  void XlateMipFilterMode(uint32_t mode);
  void XlateAnisoFilterMode(uint32_t mode);
  void XlateLabel();
  void XlateNumberList();
  void XlateComment();
  void XlateDef();
  void XlateLiteral();
  void XlateImmedCb();
  void XlateThreadCounts(uint32_t tok, bool trailingBlank);
  void XlateMcall(uint32_t tok);
  void PrintIntWithPrefix(const char* prefix, int value, const char* suffix);
  void XlateSignedFixedPoint(uint32_t value, int integerBits, int fractionBits);
  void XlateTwosComplement(uint32_t value, int bits);
  void PrintFloat(const char* format, double value);

  uint32_t m_errorCount;
  const uint32_t* m_start;
  const uint32_t* m_cursor;
  uint32_t m_count;
  char m_line[512];
  const ILPrintCallback* m_table;
  void* m_user;
  bool m_isPixelShader;
  int32_t m_indent;
  // Set when a read ran past the end of the stream: nothing more is appended or
  // delivered until the walk hands over the partial line and stops.
  bool m_truncated;
};

#endif  // VORNIX_BACKEND_IL_IL_DISASSEMBLER_H
