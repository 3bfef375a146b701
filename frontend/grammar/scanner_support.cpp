/*
 * Turns matched text into cell values and answer kinds for the scanners. Input is pulled through
 * the global parse context, while the other functions get what they need as arguments. Errors go
 * to the context as a call of error followed by recover. The one flag carried between calls is the
 * context's afterType, which ScannerName both reads and sets.
 */
#include "frontend/grammar/scanner_support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/grammar/yyparser.h"
#include "frontend/parse_context.h"
#include "frontend/preprocessor/number_text.h"
#include "platform/pvx.h"

int ScannerReadInput(char* buffer, int maximumSize) {
  TParseContext* context = GlobalParseContext;
  if (context == nullptr || context->parser == nullptr) return 0;
  const int n = context->parser->GetLexToken(buffer, maximumSize);
  // With a request of 8, a text of 7 characters gets its blank at index 7 and the answer is 8; a
  // text of 8 leaves no room and gives -1.
  if (n >= maximumSize) return -1;
  if (n <= 0) return 0;
  // n is below the request, so the blank still fits.
  buffer[n] = ' ';
  return n + 1;
}

TNameKind ScannerName(const char* text, int length, YYSTYPE* cell, TParseContext& context, int lineWord) {
  TString* name = NewPoolTString(text, static_cast<size_t>(length));
  if (name == nullptr) return ENameNoMemory;
  cell->line = lineWord;
  cell->lex.value.string = name;
  TSymbol* symbol = context.symbolTable.find(*name);
  cell->lex.symbol = symbol;
  // While afterType is set, a structure's name counts as an identifier. If S is a declared
  // structure and the flag starts clear, the first S in S S is the type name and the second an
  // identifier.
  if (symbol != nullptr && !context.afterType && symbol->isVariable() &&
      static_cast<TVariable*>(symbol)->isUserType()) {
    context.afterType = true;
    return ENameTypeName;
  }
  return ENameIdentifier;
}

bool ScannerFieldName(const char* text, int length, YYSTYPE* cell, int lineWord) {
  TString* name = NewPoolTString(text, static_cast<size_t>(length));
  if (name == nullptr) return false;
  cell->line = lineWord;
  cell->lex.value.string = name;
  return true;
}

void ScannerReservedWord(TParseContext& context, const char* word, int lineWord) {
  context.error(lineWord, "Reserved word.", word, "%s", "");
  context.recover();
}

void ScannerBadOctal(TParseContext& context, const char* literal, int lineWord) {
  context.error(lineWord, "Invalid Octal number.", literal, "%s", "");
  context.recover();
}

void ScannerStrayChar(TParseContext& context, const char* text) {
  TInfoSinkBase& info = context.infoSink.info;
  info.append("FLEX: Unknown char ");
  info.append(text);
  info.append("\n");
}

int ScannerReadComment(int& line, int (*nextChar)(), TParseContext& context, int lineWord) {
  for (int c = nextChar(); c > 0; c = nextChar()) {
    if (c == '\n') {
      ++line;
    } else if (c == '*') {
      // A run of stars is swallowed whole, so a comment closed by two stars and a slash still
      // ends. The character after the run is already consumed, so a newline there must be counted
      // here.
      do {
        c = nextChar();
      } while (c == '*');
      if (c == '/') return 1;
      if (c <= 0) break;
      if (c == '\n') ++line;
    }
  }
  context.error(lineWord, "End of shader found before end of comment.", "", "%s", "");
  context.recover();
  return 0;
}

int32_t ScannerInteger100(const char* text) {
  const long long value = std::strtoll(text, nullptr, 0);
  // 0xFFFFFFFF reads as 4294967295 and comes out as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

TIntegerKind PaConvertToInteger(const char* text, YYSTYPE* cell, TParseContext& context, int lineWord) {
  const size_t length = std::strlen(text);
  // A leading 0 makes the literal octal; the conversion would stop silently at
  // an 8 or 9 and give the value of the digits before it.
  if (length > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X' && std::strpbrk(text, "89") != nullptr) {
    ScannerBadOctal(context, text, lineWord);
    return EIntegerError;
  }
  const char last = text[length - 1];
  // strtoull and strtoll set errno on overflow but don't clear it on success, so a stale ERANGE
  // would reject a good literal.
  errno = 0;
  if (last == 'u' || last == 'U') {
    const unsigned long long value = std::strtoull(text, nullptr, 0);
    if (errno == ERANGE || value > 0xFFFFFFFFull) {
      context.error(lineWord, "Unsigned integer overflow: ", text, "%s", "");
      context.recover();
      return EIntegerError;
    }
    cell->lex.value.u = static_cast<uint32_t>(value);
    return EIntegerUnsigned;
  }
  const long long value = std::strtoll(text, nullptr, 0);
  // Without a suffix the limit is 2147483647, so 2147483648 is an overflow here while 2147483648u
  // is accepted above.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    context.error(lineWord, "Integer overflow: ", text, "%s", "");
    context.recover();
    return EIntegerError;
  }
  cell->lex.value.i = static_cast<int32_t>(value);
  return EIntegerSigned;
}

float ScannerFloat(const char* text) { return static_cast<float>(DecimalTextToDouble(text)); }
