// IL text printer: entry point, walk over the stream, line buffer and delivery,
// version line and the dispatch of one statement.
#include "backend/il/il_disassembler.h"

#include <stdio.h>
#include <string.h>

#include "backend/il/il_format.h"
#include "backend/il/il_keywords.h"
#include "il_opcodes.h"

namespace {

void CallPrint(ILPrintCallback print, void* user, const char* prefix, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print(user, prefix, format, args);
  va_end(args);
}

using ilfmt::Opcode;

}  // namespace

extern "C" void ILDisassembleShader(void* user, const uint32_t* tokens, uint32_t count,
                                    const ILPrintCallback* table) {
  if (count == 0 || tokens == nullptr || table == nullptr) return;
  ILDisassembler d;
  d.SetOutput(table, user);
  d.Disassemble(tokens, count);
}

ILDisassembler::ILDisassembler()
    : m_errorCount(0),
      m_start(nullptr),
      m_cursor(nullptr),
      m_count(0),
      m_line{},
      m_table(nullptr),
      m_user(nullptr),
      m_isPixelShader(false),
      m_indent(0),
      m_truncated(false) {}

uint32_t ILDisassembler::Take() {
  if (m_truncated || m_cursor >= m_start + m_count) {
    m_truncated = true;
    return 0;
  }
  return *m_cursor++;
}

uint32_t ILDisassembler::Peek() const { return InStream() ? *m_cursor : 0; }

bool ILDisassembler::AtMacroToken() const { return InStream() && Opcode(*m_cursor) == IL_OP_MDEF; }

void ILDisassembler::Disassemble(const uint32_t* tokens, uint32_t count) {
  m_start = m_cursor = tokens;
  m_count = tokens ? count : 0;
  m_truncated = false;
  // Macro blocks stand ahead of the language token, each ending at its `mend`.
  if (AtMacroToken()) {
    for (;;) {
      while (InStream() && XlateOpcode()) {
      }
      if (!AtMacroToken()) break;
    }
  }
  if (!m_truncated) XlateVersionAndLanguage();
  if (!m_truncated) XlateInstructions();
  Finish();
}

void ILDisassembler::DisassembleVSInst(const uint32_t* tokens, uint32_t count) {
  m_start = m_cursor = tokens;
  m_count = tokens ? count : 0;
  m_truncated = false;
  m_line[0] = '\0';
  m_isPixelShader = false;
  XlateInstructions();
  Finish();
}

void ILDisassembler::XlateInstructions() {
  while (InStream() && XlateOpcode()) {
  }
}

// A statement that ran past the end is shown as far as it got.
void ILDisassembler::Finish() {
  if (m_truncated && m_line[0] != '\0') Deliver();
}

void ILDisassembler::XlateVersionAndLanguage() {
  const uint32_t lang = Take();
  const uint32_t version = Take();
  if (m_truncated) return;
  static const char* const kTypes[] = {"vs", "ps", "gs", "cs", "hs", "ds"};
  const uint32_t type = (version >> 16) & 0xFFu;
  const char* typeText = "!!!invalid!!!";
  if (type < 6) {
    typeText = kTypes[type];
  } else {
    Error();
  }
  Print("il_%s_%d_%d%s", typeText, (int)((version >> 8) & 0xFFu), (int)(version & 0xFFu),
        (lang & 0xFFu) == 1 ? "_gl" : "");
  m_isPixelShader = type == IL_SHADER_PIXEL;
  PrintNewLine();
}

bool ILDisassembler::XlateOpcode() {
  const uint32_t tok = Take();
  if (m_truncated) return false;
  const uint32_t op = Opcode(tok);
  if (!XlateOwnForm(tok, op)) {
    if (op < (uint32_t)kILOpInfoCount && il_op_info[op].opClass != kILFormNone) {
      XlateGeneric(tok, op);
    } else {
      // No form: the marker stays in the line and goes out with the next delivery;
      // the next token is read as the next instruction token.
      if (op >= 1 && op < (uint32_t)kILOpInfoCount) Print("missed: %d\n", (int)op);
      Print("!!!unknownOpcode!!!");
      Error();
    }
  }
  if (m_truncated) return false;
  return op != IL_OP_END && op != IL_OP_MEND;
}

void ILDisassembler::vPrint(const char* format, va_list args) {
  if (m_truncated) return;
  const size_t n = strlen(m_line);
  // At most 511 characters of text; longer text is cut.
  if (n >= sizeof(m_line) - 1) return;
  const int r = vsnprintf(m_line + n, sizeof(m_line) - n, format, args);
  if (r < 0) {
    memcpy(m_line + 506, "...\n", 4);
    m_line[510] = '\0';
  }
}

void ILDisassembler::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vPrint(format, args);
  va_end(args);
}

void ILDisassembler::Print(int level, const char* format, ...) {
  // Three blanks per level, wrapping at 30 levels.
  const int steps = level % 30;
  for (int i = 0; i < steps; ++i) Print("   ");
  va_list args;
  va_start(args, format);
  vPrint(format, args);
  va_end(args);
}

void ILDisassembler::PrintNewLine() {
  if (m_truncated) return;
  Deliver();
}

void ILDisassembler::Deliver() {
  if (m_table != nullptr && m_table[0] != nullptr) {
    const size_t n = strlen(m_line);
    // A line of 511 characters goes out without its newline, which no longer fits.
    if (n < sizeof(m_line) - 1) {
      m_line[n] = '\n';
      m_line[n + 1] = '\0';
    }
    // The line is an argument, never the format: comment text may hold '%'.
    CallPrint(m_table[0], m_user, "", "%s", m_line);
  }
  m_line[0] = '\0';
}
