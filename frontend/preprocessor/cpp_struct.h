// The whole state of the GLSL preprocessor for one compile: its predefined
// atoms, the state of conditional compilation, the stack of input streams, the
// macro scope, the link to the scanner's line word, and the parse context that
// receives every diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/preprocessor/macro_symbols.h"
#include "frontend/preprocessor/token_value.h"

class AtomTable;
class BasicStream;
class ByteStream;
class InputStream;
class TParseContext;

// Nesting levels that have an else flag.
constexpr int kMaxIfNesting = 64;

class CPPStruct {
 public:
  CPPStruct(AtomTable* atoms, TParseContext& context);
  ~CPPStruct();
  CPPStruct(const CPPStruct&) = delete;
  CPPStruct& operator=(const CPPStruct&) = delete;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Line word: source-string number in the upper 16 bits, line in the lower 16.
  int GetLineNumber() const { return *lineWord; }
  int GetStringNumber() const { return *lineWord >> 16; }
  // Replaces the line part; numbers above 65535 stay at 65535 so the line never
  // spills into the string number.
  void SetLineNumber(int n);
  void SetStringNumber(int n);
  // Adds one line (stays at 65535).
  void IncLineNumber();
  // Takes one line back unless the line part is 0.
  void DecLineNumber();

  // Message string of the parse context: StoreStr appends a blank and s.
  void StoreStr(const char* s);
  void ResetTString();
  const char* GetStrfromTStr() const;

  // The four report forms.
  // Error report: system log (line 852) and an error in the info log.
  void CPPErrorToInfoLog(const char* message, const char* token = nullptr);
  // Diagnostic report: system log (line 842) and an error in the info log.
  void CPPShInfoLogMsg(const char* message);
  // Warning: a "WARNING: " line in the info log; no error flag.
  void CPPWarningToInfoLog(const char* message);
  // Debug note: the message and a newline in the debug text.
  void CPPDebugLogMsg(const char* message);

  // Makes an argument stream over stream the current input (rewinding stream);
  // 0 when no reader could be made.
  int ReadFromTokenStream(ByteStream* stream, int atom);

  // Moves on from an exhausted source string: makes the next non-empty string
  // current and returns its first character, or ends the input (-1).
  int NextSourceString(BasicStream* exhausted, yystypepp* value);
  // Deletes the stream made for the second and later strings of a batch. Called
  // when a batch ends; nothing may still read from that stream.
  void FreeStringStream();

  // Fields, in order.
  uint8_t elsePermitted = 0;
  int nestingDepth = 0;
  int elseFlags[kMaxIfNesting] = {};
  int elseTracker = 0;
  BasicStream* bottomStream = nullptr;
  int userSource = 0;
  uint8_t language = 1;  // 0 ES 1.00 grammar, 1 ES 3.00
  int versionNumber = 0;

  // The predefined atoms, created in this order.
  int defineAtom = 0;
  int definedAtom = 0;
  int elifAtom = 0;
  int elseAtom = 0;
  int endifAtom = 0;
  int ifAtom = 0;
  int ifdefAtom = 0;
  int ifndefAtom = 0;
  int lineAtom = 0;
  int pragmaAtom = 0;
  int undefAtom = 0;
  int errorAtom = 0;
  int glLowestBuiltinAtom = 0;
  int lineMacroAtom = 0;     // __LINE__
  int fileMacroAtom = 0;     // __FILE__
  int versionMacroAtom = 0;  // __VERSION__
  int versionAtom = 0;
  int extensionAtom = 0;
  int glEsAtom = 0;
  int esAtom = 0;
  int glFragmentPrecisionHighAtom = 0;

  Scope macros;
  AtomTable* atoms;
  TParseContext* context;

  // Scanner hooks; until they are set the line word is one of our own.
  int* startState = nullptr;
  int* lineWord;
  void (*restart)(FILE*) = nullptr;

  BasicStream* currentStream = nullptr;
  int previousToken = 0;
  int stringIndex = 0;
  int stringCount = 0;
  char** strings = nullptr;
  int tokenDelivered = 0;

 private:
  int ownLineWord = 0;
  // The stream of the second and later strings of a batch: one object, made
  // when the first string runs out and restarted on each later string.
  InputStream* stringStream = nullptr;
};
