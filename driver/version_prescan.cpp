#include "driver/version_prescan.h"

namespace {

class Cursor {
 public:
  Cursor(const char* text, size_t length) : text_(text), length_(length) {}
  // The current byte, 0 at the end (a NUL ends the text too).
  char peek(size_t ahead = 0) const {
    if (text_ == nullptr || pos_ >= length_ || ahead >= length_ - pos_) return '\0';
    return text_[pos_ + ahead];
  }
  bool atEnd() const { return peek() == '\0'; }
  void advance(size_t n = 1) { pos_ = n > length_ - pos_ ? length_ : pos_ + n; }
  size_t position() const { return pos_; }
  // Skips tabs and spaces; answers how many.
  size_t skipTabsAndSpaces() {
    size_t n = 0;
    while (peek() == '\t' || peek() == ' ') advance(), ++n;
    return n;
  }
  bool consume(const char* word) {
    size_t n = 0;
    while (word[n] != '\0') {
      if (peek(n) != word[n]) return false;
      ++n;
    }
    advance(n);
    return true;
  }

 private:
  const char* text_;
  size_t length_;
  size_t pos_ = 0;
};

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Behind a directive only tabs, spaces and comments may stand before its line
// end, as in any GLSL line: a line comment runs to the line end, a block
// comment may hold line ends of its own. The end of the text (or a comment
// left open) is no line end.
bool ReachesLineEnd(Cursor& c) {
  for (;;) {
    c.skipTabsAndSpaces();
    if (c.peek() == '/' && c.peek(1) == '*') {
      c.advance(2);
      while (!c.atEnd() && !(c.peek() == '*' && c.peek(1) == '/')) c.advance();
      if (c.atEnd()) return false;
      c.advance(2);
      continue;
    }
    if (c.peek() == '/' && c.peek(1) == '/') {
      c.advance(2);
      while (!c.atEnd() && c.peek() != '\n' && c.peek() != '\r') c.advance();
    }
    return c.peek() == '\n' || c.peek() == '\r';
  }
}

// The directive behind a "#" (already consumed).
int32_t ScanDirective(Cursor& c, uint32_t* number, VersionDigits* digits) {
  c.skipTabsAndSpaces();
  if (!c.consume("version")) return kPrescanEs100;
  if (c.skipTabsAndSpaces() == 0) return kPrescanEs100;
  uint32_t value = 0;
  const size_t first = c.position();
  while (c.peek() >= '0' && c.peek() <= '9') {
    value = value * 10u + static_cast<uint32_t>(c.peek() - '0');
    c.advance();
  }
  *number = value;
  digits->offset = first;
  digits->count = c.position() - first;
  if (value == 300) {
    if (c.skipTabsAndSpaces() == 0 || !c.consume("es")) return kPrescanUnsupported;
  }
  if (!ReachesLineEnd(c)) return kPrescanUnsupported;
  if (value == 300) return kPrescanEs300;
  if (value == 100) return kPrescanEs100;
  return kPrescanUnsupported;
}

}  // namespace

int32_t ScanLanguageVersion(const char* text, size_t length, uint32_t* number,
                            VersionDigits* digits) {
  uint32_t ignored = 0;
  VersionDigits unused;
  if (number == nullptr) number = &ignored;
  if (digits == nullptr) digits = &unused;
  *number = 0;
  *digits = VersionDigits{};
  Cursor c(text, length);
  bool lineComment = false;
  bool blockComment = false;
  while (!c.atEnd()) {
    const char ch = c.peek();
    if (lineComment) {
      if (ch == '\n' || ch == '\r') lineComment = false;
      c.advance();
      continue;
    }
    if (blockComment) {
      if (ch == '*' && c.peek(1) == '/') {
        blockComment = false;
        c.advance(2);
      } else {
        c.advance();
      }
      continue;
    }
    if (IsBlank(ch)) {
      c.advance();
      continue;
    }
    if (ch == '/') {
      // Both characters of the opener are taken, so the "*" of "/*" never
      // closes the comment it opens ("/*/" stays open).
      if (c.peek(1) == '*') {
        blockComment = true;
        c.advance(2);
        continue;
      }
      if (c.peek(1) == '/') {
        lineComment = true;
        c.advance(2);
        continue;
      }
      return kPrescanEs100;
    }
    if (ch == '#') {
      c.advance();
      return ScanDirective(c, number, digits);
    }
    return kPrescanEs100;
  }
  return kPrescanEs100;
}
