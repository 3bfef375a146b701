/*
 * Sets up the preprocessor's names and state, keeps the packed line word, passes messages to the
 * parse context, and moves reading along the chain of streams. Streams are linked through their
 * previous pointers, with currentStream as the one being read. One InputStream is made for the
 * first usable source string and restarted for each later one, while macro bodies and arguments
 * are stacked above it and unwound separately. The line word is reset at every new string, so
 * reports take their line from the string being read.
 */
#include "frontend/preprocessor/cpp_struct.h"

#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/byte_stream.h"
#include "frontend/preprocessor/input_stream.h"
#include "platform/pvx.h"

namespace {

constexpr const char kLogTag[] = "Vornix-SC";

}  // namespace

// Being noexcept, a null from os_malloc makes the new expression give null without running the
// constructor.
void* CPPStruct::operator new(std::size_t size) noexcept { return os_malloc(size); }
void CPPStruct::operator delete(void* p) noexcept { os_free(p); }

CPPStruct::CPPStruct(AtomTable* atomTable, TParseContext& parseContext)
    : atoms(atomTable), context(&parseContext), lineWord(&ownLineWord) {
  // Paired by index with kNames below, so a new entry must go at the same place in both lists; the
  // assertion checks the length of kNames alone.
  int* const predefined[] = {
      &defineAtom,   &definedAtom,   &elifAtom,     &elseAtom,          &endifAtom,
      &ifAtom,       &ifdefAtom,     &ifndefAtom,   &lineAtom,          &pragmaAtom,
      &undefAtom,    &errorAtom,     &glLowestBuiltinAtom, &lineMacroAtom, &fileMacroAtom,
      &versionMacroAtom, &versionAtom, &extensionAtom, &glEsAtom,        &esAtom,
      &glFragmentPrecisionHighAtom,
  };
  static constexpr const char* kNames[] = {
      "define",   "defined",  "elif",    "else",    "endif",    "if",
      "ifdef",    "ifndef",   "line",    "pragma",  "undef",    "error",
      "GL_LOWEST_BUILTIN", "__LINE__", "__FILE__", "__VERSION__", "version", "extension",
      "GL_ES",    "es",       "GL_FRAGMENT_PRECISION_HIGH",
  };
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 21);
  for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
    *predefined[i] = atoms != nullptr ? atoms->LookUpAddString(kNames[i]) : 0;
  }
  // These bounds only enclose the five built-in macro atoms; another name's atom may lie between
  // them.
  builtinAtomLow = builtinAtomHigh = lineMacroAtom;
  for (int atom : {lineMacroAtom, fileMacroAtom, versionMacroAtom, glEsAtom, glFragmentPrecisionHighAtom}) {
    if (atom < builtinAtomLow) builtinAtomLow = atom;
    if (atom > builtinAtomHigh) builtinAtomHigh = atom;
    macros.NoteAtom(atom);
  }
  language = 1;
  versionNumber = 0;
}

CPPStruct::~CPPStruct() {
  FreeStringStream();
  ReleaseEofSources();
  // The link is read before its record is deleted, and each body is deleted ahead of the record
  // that points to it.
  while (retiredRecords != nullptr) {
    MacroRecord* next = retiredRecords->nextRetired;
    delete retiredRecords->body;
    delete retiredRecords;
    retiredRecords = next;
  }
  // The macro tree goes with the macro scope.
}

void CPPStruct::SetLineNumber(int n) {
  // Clamped to the low 16 bits so that it can't spill into the string number above: 70000 is
  // stored as 65535, -3 as 0.
  const uint32_t line = n < 0 ? 0u : (n > 0xffff ? 0xffffu : static_cast<uint32_t>(n));
  *lineWord = static_cast<int>((static_cast<uint32_t>(*lineWord) & 0xffff0000u) | line);
}

// Replaces the upper half and keeps the line; only the low 16 bits of n survive the shift.
void CPPStruct::SetStringNumber(int n) {
  *lineWord = static_cast<int>((static_cast<uint32_t>(*lineWord) & 0xffffu) |
                               (static_cast<uint32_t>(n) << 16));
}

void CPPStruct::StoreStr(const char* s) {
  TString& message = context->preprocessorMessage;
  message.append(" ");
  message.append(s);
}

void CPPStruct::ResetTString() { context->preprocessorMessage.clear(); }

// The pointer holds only until the next StoreStr or ResetTString changes the message.
const char* CPPStruct::GetStrfromTStr() const { return context->preprocessorMessage.c_str(); }

// Only a report made while a macro body or argument is being read is charged; one from source text
// costs nothing.
void CPPStruct::ChargeReportToExpansion() {
  if (currentStream != nullptr &&
      (currentStream->AsMacroStream() != nullptr || currentStream->AsArgStream() != nullptr)) {
    SpendExpansionTokens(kExpansionReportTokens);
  }
}

// The message is extra text that reaches both logs literally: it is never used
// as a format.
void CPPStruct::CPPErrorToInfoLog(const char* message, const char* token) {
  ChargeReportToExpansion();
  os_alog(1, kLogTag, nullptr, 852, "CPPErrorToInfoLog", "GLSL line %d: Error: %s ",
          GetLineNumber(), message);
  context->error(GetLineNumber(), "    GLSL compile error: ", token != nullptr ? token : "", "%s",
                 message);
  context->errorFlag = true;
}

void CPPStruct::CPPShInfoLogMsg(const char* message) {
  ChargeReportToExpansion();
  os_alog(1, kLogTag, nullptr, 842, "CPPShInfoLogMsg", "GLSL line %d: Error: %s ",
          GetLineNumber(), message);
  context->error(GetLineNumber(), "    GLSL error:", "", "%s", message);
  context->errorFlag = true;
}

// Unlike the error reports, this leaves errorFlag alone and charges nothing to the expansion.
void CPPStruct::CPPWarningToInfoLog(const char* message) {
  context->infoSink.info.message(EPrefixWarning, message, GetLineNumber());
}

void CPPStruct::CPPDebugLogMsg(const char* message) {
  context->infoSink.debug.append(message);
  context->infoSink.debug.append("\n");
}

// Gives the first character of the next non-empty string, or -1 after the last, with reading
// handed back to the exhausted stream's previous one. With "a", "", "b", the end of "a" skips
// index 1, sets the line word to 0x20001 and returns 'b'.
int CPPStruct::NextSourceString(BasicStream* exhausted, yystypepp* value) {
  for (;;) {
    // Incremented before use, so string 0 is reached only from an index of -1.
    ++stringIndex;
    if (stringIndex >= stringCount || strings == nullptr) {
      stringIndex = 0;
      currentStream = exhausted->previous;
      return -1;
    }
    char* text = strings[stringIndex];
    if (text == nullptr) continue;  // the driver refuses null strings before parsing
    if (stringStream == nullptr) {
      stringStream = new InputStream(0, nullptr, text, this, atoms);
      if (stringStream == nullptr) {
        CPPErrorToInfoLog("Out_of_memory");
        stringIndex = 0;
        currentStream = exhausted->previous;
        return -1;
      }
    } else {
      stringStream->Restart(text);
    }
    currentStream = stringStream;
    *lineWord = static_cast<int>((static_cast<uint32_t>(stringIndex) << 16) | 1u);
    if (text[0] != '\0') return stringStream->GetChar(value);
    // An empty string is passed over.
    exhausted = stringStream;
  }
}

// Stops at base, but also at the bottom or string stream, which are never deleted here even when
// base isn't in the chain.
void CPPStruct::PopStreamsDownTo(BasicStream* base) {
  while (currentStream != nullptr && currentStream != base && currentStream != bottomStream &&
         currentStream != stringStream) {
    BasicStream* s = currentStream;
    currentStream = s->previous;
    if (ArgStream* reader = s->AsArgStream()) {
      // An argument reader belongs to its ByteStream's reader list, so it is only marked idle for
      // reuse; deleting it would leave a dangling entry there.
      reader->active = false;
    } else {
      if (MacroStream* body = s->AsMacroStream()) {
        // Clears the mark before the stream goes, since an abandoned replay never reaches its own
        // end.
        if (body->macro != nullptr) body->macro->busy = 0;
      }
      delete s;
    }
  }
}

void CPPStruct::FreeStringStream() {
  if (stringStream != nullptr) {
    // Unhooked first so that currentStream doesn't point to freed memory; the null left behind
    // makes a second call harmless.
    if (currentStream == stringStream) currentStream = stringStream->previous;
    delete stringStream;
    stringStream = nullptr;
  }
}
