// The info log of a compile or link. Its texts live on the general heap so that
// they survive the release of the front-end pool at the end of the call.
#pragma once

#include <cstddef>
#include <string>

#include "frontend/pool_alloc.h"

enum TPrefixType : int {
  EPrefixNone = 0,
  EPrefixWarning = 1,
  EPrefixError = 2,
  EPrefixInternalError = 3,
  EPrefixUnimplemented = 4,
  EPrefixNote = 5,
};

// The text of a source location word (string number in bits 16-31, line in bits
// 0-15): "string:line", or "string:? " when no line is known. At most 63
// characters.
void FormatLocation(char* buf, size_t size, int location);

// Output flag: append to the text. (Nothing in the library asks for a copy on
// standard output, so that mode is not offered.)
constexpr int EString = 4;

class TInfoSinkBase {
 public:
  explicit TInfoSinkBase(int outputFlags = EString) : output(outputFlags) {}

  void append(const char* s);
  void append(int count, char c);
  void append(const std::string& s);
  void append(const TString& s);

  // One diagnostic line: prefix, location ("s:l" or "s:? "), ": ", text, "\n".
  void message(TPrefixType prefix, const char* text, int location);

  const std::string& str() const { return text; }
  const char* c_str() const { return text.c_str(); }
  size_t size() const { return text.size(); }
  size_t capacity() const { return text.capacity(); }
  void erase() { text.clear(); }
  // Gives the text's heap storage back.
  void release() { std::string().swap(text); }
  int getOutputFlags() const { return output; }
  void setOutputFlags(int flags) { output = flags; }

 private:
  // Grows by half the capacity when n more characters leave less than two spare.
  void reserveFor(size_t n);
  void appendChars(const char* s, size_t n);

  std::string text;
  int output;
};

class TInfoSink {
 public:
  TInfoSinkBase info;
  TInfoSinkBase debug;
};
