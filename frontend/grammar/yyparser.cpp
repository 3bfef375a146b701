#include "frontend/grammar/yyparser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/byte_stream.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/macro_symbols.h"
#include "platform/pvx.h"

// The entries of the two scanners. Their generated headers give the same token
// names different numbers and never meet in one file, so the few entries the
// parser objects call are declared here.
bool yy2PaYYParse(TParseContext& context);
void yy2PaLoadYYVars(CPPStruct* state);
int yy2lex_destroy();
bool yy3PaYYParse(TParseContext& context);
void yy3PaLoadYYVars(CPPStruct* state);
int yy3lex_destroy();

YYParser::~YYParser() {
  cpp = nullptr;
  atoms = nullptr;
}

int YYParser::InitializeState(TParseContext& context) {
  atoms = AtomTable::NewCompileTable();
  if (atoms == nullptr || !atoms->Initialised()) return 0;
  cpp = new CPPStruct(atoms, context);
  if (cpp == nullptr) return 0;
  PaLoadYYVars(cpp);
  cpp->Attach();
  context.preprocessor = cpp;
  context.parser = this;
  context.atomTable = atoms;
  return 1;
}

int YYParser::InitPreprocessor() {
  for (int i = 0; i < 7; ++i) {
    statistics[i] = 0;
    statistics[15 + i] = 0;
  }
  // An empty, unattached stream that answers the end of the input at once;
  // the previous token '\n' lets a '#' at the very start begin a directive.
  if (cpp != nullptr) cpp->InitScanner();
  return 0;
}

int YYParser::ParseStrings(char** strings, long* lengths, int count, TParseContext& context, int userSource) {
  if (cpp == nullptr) return 1;
  if (count <= 0 || strings == nullptr || strings[0] == nullptr) return 1;
  for (int i = 1; i < count; ++i) {
    if (strings[i] == nullptr) {
      context.error(0, "Null shader source string", "", "%s", "");
      context.recover();
      return 1;
    }
  }
  if (lengths != nullptr) return 0;

  // Empty strings are passed over, the first ones too; a string too long for
  // the readers' 32-bit offsets is refused.
  int first = -1;
  for (int i = 0; i < count; ++i) {
    const size_t length = os_strlen(strings[i]);
    if (length > static_cast<size_t>(INT32_MAX)) return 1;
    if (first < 0 && length != 0) first = i;
  }
  if (first < 0) return 0;

  InputStream* stream = new InputStream(1, nullptr, strings[first], cpp, atoms);
  if (stream == nullptr) {
    cpp->CPPErrorToInfoLog("Out_of_memory");
    return 1;
  }
  cpp->currentStream = stream;
  cpp->context = &context;
  cpp->userSource = userSource;
  if (cpp->restart != nullptr) cpp->restart(nullptr);
  context.endOfInput = false;
  cpp->stringIndex = first;
  cpp->strings = strings;
  cpp->stringCount = count;
  *cpp->lineWord = static_cast<int>((static_cast<uint32_t>(first) << 16) | 1u);

  const int result = PaYYParse(context);
  EndBatch(stream);
  return result;
}

void YYParser::EndBatch(InputStream* first) {
  cpp->PopStreamsDownTo(first);
  cpp->FreeStringStream();
  delete first;
  cpp->currentStream = cpp->bottomStream;
  cpp->strings = nullptr;
  cpp->stringCount = 0;
  cpp->stringIndex = 0;
}

int YYParser::EndOfInput() {
  cpp->CheckEof(-1);
  return 0;
}

int YYParser::GetLexToken(char* buffer, int maximumSize) {
  ++tokenCount;
  if (cpp == nullptr) return 0;
  yystypepp value;
  value.ival = 0;
  value.atom = 0;
  value.text[0] = '\0';
  // No limit on the tokens read in one call: the expansion budget bounds the
  // work macros can make, and every other token read consumes source text.
  int t;
  for (;;) {
    if (cpp->currentStream == nullptr) return EndOfInput();
    t = cpp->currentStream->LexScan(&value);
    if (t == -1) return EndOfInput();
    if (t <= 0) return 0;
    if (t == ' ') continue;
    if (t == '#') {
      if (cpp->previousToken != '\n' && cpp->previousToken != 0) {
        cpp->CPPErrorToInfoLog("preprocessor command must not be preceded by any other statement in that line");
        return 0;
      }
      // A directive line leaves the previous token as it was.
      const int r = cpp->DispatchCPPline(&value, cpp->currentStream->tokensSeen);
      if (r == -1 || cpp->currentStream == nullptr) return EndOfInput();
      cpp->currentStream->nothingSeenYet = 0;
      continue;
    }
    cpp->previousToken = t;
    if (t == '\n') continue;
    // The token may have ended the input (its stream is gone then).
    if (cpp->currentStream != nullptr) {
      cpp->currentStream->nothingSeenYet = 0;
      if (cpp->nestingDepth == 0) cpp->currentStream->tokensSeen = 1;
    }
    if (t == CPP_IDENTIFIER && cpp->MacroExpand(value.atom, &value) != 0) continue;
    break;
  }

  // Keywords and type names are identifiers here and arrive as their text;
  // every other token is the text of its atom ("&&", "<string-const>").
  const char* text;
  if (t == CPP_IDENTIFIER) {
    text = atoms->GetAtomString(value.atom);
  } else if (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) {
    text = value.text;
  } else {
    text = atoms->GetAtomString(t);
  }
  if (maximumSize <= 0) {
    cpp->tokenDelivered = 1;
    return maximumSize;
  }
  // Token texts are a few characters: measured in place, stopping at the
  // read's size (a text that does not fit with its NUL is not copied), then
  // copied with their NUL.
  const size_t limit = static_cast<size_t>(maximumSize);
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  if (length == limit) {
    cpp->tokenDelivered = 1;
    return maximumSize;
  }
  if (length == 0) return 0;
  std::memcpy(buffer, text, length + 1);
  cpp->tokenDelivered = 1;
  return static_cast<int>(length);
}

int YYParser::FinalizePreprocessor() {
  if (cpp != nullptr) {
    cpp->FreeScanner();
    delete cpp;
  }
  AtomTable::DeleteCompileTable(atoms);
  GatherTrackingInfo();
  cpp = nullptr;
  atoms = nullptr;
  return 0;
}

void YYParser::GatherTrackingInfo() {
  const uint32_t in[15] = {
      ByteStream::allocations, InputStream::allocations, PreSymbol::allocations,
      ArgStream::allocations,  UngotToken::allocations,  MacroStream::allocations,
      TokenBlock::allocations, HashEntry::allocations,   HashTable::allocations,
      HashTable::entriesin,    StringTable::allocations, StringTable::inchars,
      AtomTable::allocations,  AtomTable::amapsin,       AtomTable::arevsin,
  };
  const uint32_t out[15] = {
      ByteStream::releases,  InputStream::releases,  PreSymbol::releases,
      ArgStream::releases,   UngotToken::releases,   MacroStream::releases,
      TokenBlock::releases,  HashEntry::releases,    HashTable::releases,
      HashTable::entriesout, StringTable::releases,  StringTable::outchars,
      AtomTable::releases,   AtomTable::amapsout,    AtomTable::arevsout,
  };
  for (int i = 0; i < 15; ++i) {
    statistics[i] = in[i];
    statistics[15 + i] = out[i];
  }
}

void YY2Parser::PaDestroyLexer() { yy2lex_destroy(); }

int YY2Parser::PaYYParse(TParseContext& context) {
  ClearTokenCount();
  return yy2PaYYParse(context) ? 1 : 0;
}

void YY2Parser::PaLoadYYVars(CPPStruct* state) {
  if (state == nullptr) return;
  state->language = 0;
  yy2PaLoadYYVars(state);
}

void YY3Parser::PaDestroyLexer() { yy3lex_destroy(); }

int YY3Parser::PaYYParse(TParseContext& context) {
  ClearTokenCount();
  return yy3PaYYParse(context) ? 1 : 0;
}

void YY3Parser::PaLoadYYVars(CPPStruct* state) {
  if (state == nullptr) return;
  state->language = 1;
  yy3PaLoadYYVars(state);
}
