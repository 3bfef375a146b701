/*
 * Builds the text of compile and link diagnostics by appending to a heap string. Each append form
 * checks the output flag, so nothing is written while EString is off, and then makes room ahead of
 * the copy. A diagnostic line is put together from several such appends.
 */
#include "frontend/info_sink.h"

#include "platform/pvx.h"

void FormatLocation(char* buf, size_t size, int location) {
  const int stringNumber = location >> 16;
  const int line = location & 0xffff;
  if (line != 0)
    os_snprintf(buf, size, "%d:%d", stringNumber, line);
  else
    os_snprintf(buf, size, "%d:? ", stringNumber);
}

// With capacity 100, size 90 and n 9, 101 exceeds 100 and 150 is reserved. A larger n may still
// not fit; the append that follows then grows the string itself.
void TInfoSinkBase::reserveFor(size_t n) {
  const size_t capacity = text.capacity();
  if (capacity < text.size() + n + 2) text.reserve(capacity + capacity / 2);
}

void TInfoSinkBase::appendChars(const char* s, size_t n) {
  if ((output & EString) == 0) return;
  reserveFor(n);
  text.append(s, n);
}

void TInfoSinkBase::append(const char* s) { appendChars(s, os_strlen(s)); }

void TInfoSinkBase::append(int count, char c) {
  if (count <= 0 || (output & EString) == 0) return;
  reserveFor(static_cast<size_t>(count));
  text.append(static_cast<size_t>(count), c);
}

void TInfoSinkBase::append(const std::string& s) { appendChars(s.data(), s.size()); }

void TInfoSinkBase::append(const TString& s) { appendChars(s.data(), s.size()); }

void TInfoSinkBase::message(TPrefixType prefix, const char* s, int location) {
  switch (prefix) {
    case EPrefixNone: break;
    case EPrefixWarning: append("WARNING: "); break;
    case EPrefixError: append("ERROR: "); break;
    case EPrefixInternalError: append("INTERNAL ERROR: "); break;
    case EPrefixUnimplemented: append("UNIMPLEMENTED: "); break;
    case EPrefixNote: append("NOTE: "); break;
    default: append("UNKOWN ERROR: "); break;
  }
  char loc[64];
  FormatLocation(loc, sizeof loc, location);
  append(loc);
  append(": ");
  append(s);
  append("\n");
}
