// A small harness for the preprocessor's lower half: an atom table, a CPPStruct
// over a test parse context whose line word is a local int, and an input stream
// over a batch of strings, read with LexScan in a loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "frontend/parse_context.h"
#include "frontend/pool_alloc.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

namespace pptest {

struct Token {
  int code;
  int ival;
  std::string text;  // atom text for identifiers and strings, spelling for numbers
};

class PpHarness {
 public:
  explicit PpHarness(int language = 1) : context(sink) {
    GetGlobalPoolAllocator().push();
    atoms = new AtomTable(AtomTable::kHashSize, AtomTable::kStringSize, 0);
    cpp = new CPPStruct(atoms, context);
    cpp->lineWord = &lineWord;
    cpp->language = static_cast<uint8_t>(language);
    context.preprocessor = cpp;
    context.atomTable = atoms;
  }
  ~PpHarness() {
    EndBatch();
    delete cpp;
    delete atoms;
    GetGlobalPoolAllocator().pop();
  }
  PpHarness(const PpHarness&) = delete;
  PpHarness& operator=(const PpHarness&) = delete;

  // Starts a batch as the parser driver does: a stream over the first string
  // (nothing-seen-yet 1), the string array, line word string 0 line 1.
  void SetStrings(const std::vector<std::string>& strings) {
    EndBatch();
    texts = strings;
    pointers.clear();
    for (std::string& s : texts) pointers.push_back(s.data());
    first = new InputStream(1, nullptr, pointers[0], cpp, atoms);
    cpp->currentStream = first;
    cpp->strings = pointers.data();
    cpp->stringCount = static_cast<int>(pointers.size());
    cpp->stringIndex = 0;
    lineWord = 1;
  }
  void SetSource(const std::string& s) { SetStrings({s}); }

  void EndBatch() {
    if (first == nullptr) return;
    cpp->FreeStringStream();
    if (cpp->currentStream == first) cpp->currentStream = nullptr;
    delete first;
    first = nullptr;
  }

  int Next() {
    if (cpp->currentStream == nullptr) return -1;
    return cpp->currentStream->LexScan(&value);
  }

  Token Describe(int code) const {
    Token t{code, value.ival, ""};
    if (code == CPP_IDENTIFIER || code == CPP_STRCONSTANT) t.text = atoms->GetAtomString(value.atom);
    if (code == CPP_INTCONSTANT || code == CPP_FLOATCONSTANT) t.text = value.text;
    return t;
  }

  // Every token up to (not including) the end of the input; at most limit.
  std::vector<Token> All(size_t limit = 100000) {
    std::vector<Token> out;
    for (int t = Next(); t != -1 && out.size() < limit; t = Next()) out.push_back(Describe(t));
    return out;
  }
  std::vector<int> Codes(size_t limit = 100000) {
    std::vector<int> out;
    for (const Token& t : All(limit)) out.push_back(t.code);
    return out;
  }

  std::string InfoLog() const { return sink.info.str(); }

  TInfoSink sink;
  TParseContext context;
  AtomTable* atoms = nullptr;
  CPPStruct* cpp = nullptr;
  int lineWord = 0;
  InputStream* first = nullptr;
  yystypepp value{};
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// The info-log line of one error report.
inline std::string ErrorLine(const std::string& location, const std::string& message,
                             const std::string& token = "") {
  return "ERROR: " + location + ": '" + token + "' :     GLSL compile error:  " + message + "\n";
}

}  // namespace pptest

#include "frontend/preprocessor/byte_stream.h"

namespace pptest {

// Records the tokens of text (tokenized in this harness, so atoms are shared)
// into a new ByteStream. Blank tokens are recorded when blankMode is set.
inline ByteStream* Record(PpHarness& h, const std::string& text, int line = 0,
                          bool blankMode = false) {
  BasicStream* savedCurrent = h.cpp->currentStream;
  const int savedCount = h.cpp->stringCount;
  const int savedIndex = h.cpp->stringIndex;
  const int savedLine = h.lineWord;
  h.cpp->stringCount = 0;  // the recorded text has no further strings
  std::string copy = text;
  InputStream* in = new InputStream(0, nullptr, copy.data(), h.cpp, h.atoms);
  in->blankTokenMode = blankMode ? 1 : 0;
  h.cpp->currentStream = in;
  ByteStream* out = new ByteStream("recorded", h.atoms);
  yystypepp v{};
  for (int t = in->LexScan(&v); t != -1; t = h.cpp->currentStream ? h.cpp->currentStream->LexScan(&v) : -1) {
    out->RecordToken(t, &v, h.atoms, line);
  }
  delete in;
  h.cpp->currentStream = savedCurrent;
  h.cpp->stringCount = savedCount;
  h.cpp->stringIndex = savedIndex;
  h.lineWord = savedLine;
  return out;
}

// Replays a recorded stream from its start.
inline std::vector<Token> Replay(PpHarness& h, ByteStream* s) {
  std::vector<Token> out;
  s->Rewind();
  yystypepp v{};
  for (int t = s->ReadToken(&v); t != -1; t = s->ReadToken(&v)) {
    Token tok{t, v.ival, ""};
    if (t == CPP_IDENTIFIER || t == CPP_STRCONSTANT) tok.text = h.atoms->GetAtomString(v.atom);
    if (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) tok.text = v.text;
    out.push_back(tok);
  }
  return out;
}

}  // namespace pptest
