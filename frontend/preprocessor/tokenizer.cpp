// The preprocessor's tokenizer: source characters to preprocessor tokens. It
// knows nothing of directives or macros; GLSL keywords are identifiers here, and
// line ends come back as tokens of their own.
#include <cstddef>
#include <cstdint>

#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/char_reader.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/number_text.h"

namespace {

constexpr bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The value of each hexadecimal digit, -1 for the other characters.
struct HexValueTable {
  int8_t of[256] = {};
  constexpr HexValueTable() {
    for (int c = 0; c < 256; ++c) of[c] = static_cast<int8_t>(HexDigitValue(c));
  }
};
constexpr HexValueTable kHexValue;

// Block comments passed in a row before the scan gives up, and the stars that
// end a comment early.
constexpr int kMaxCommentsInRow = 1024;
constexpr int kMaxCommentStars = 1024;
// Longest hexadecimal text (with its 0x) and most octal digits.
constexpr int kMaxHexText = 256;
constexpr int kMaxOctalDigits = 255;

struct OperatorRow {
  char first;
  char second1;
  int token1;
  char second2;
  int token2;
};

// Two-character operators: c, then c2 gives a token; anything else is put back
// and c stands alone. '<' and '>' have a third character and are handled apart.
constexpr OperatorRow kOperators[] = {
    {'!', '=', CPP_NE_OP, 0, 0},
    {'%', '=', CPP_MOD_ASSIGN, '>', CPP_DIGRAPH_PERCENT_GT},
    {'&', '&', CPP_AND_OP, '=', CPP_AND_ASSIGN},
    {'*', '=', CPP_MUL_ASSIGN, 0, 0},
    {'+', '+', CPP_INC_OP, '=', CPP_ADD_ASSIGN},
    {'-', '-', CPP_DEC_OP, '=', CPP_SUB_ASSIGN},
    {':', '>', CPP_DIGRAPH_COLON_GT, 0, 0},
    {'=', '=', CPP_EQ_OP, 0, 0},
    {'^', '=', CPP_XOR_ASSIGN, '^', CPP_XOR_OP},
    {'|', '=', CPP_OR_ASSIGN, '|', CPP_OR_OP},
};

// Row of kOperators + 1 for each character that starts one of them, 0 for the
// others, so the tokenizer finds a character's row without a search.
struct OperatorIndex {
  uint8_t row[256] = {};
  constexpr OperatorIndex() {
    for (int i = 0; i < static_cast<int>(sizeof kOperators / sizeof kOperators[0]); ++i) {
      row[static_cast<unsigned char>(kOperators[i].first)] = static_cast<uint8_t>(i + 1);
    }
  }
};
constexpr OperatorIndex kOperatorIndex;

// What a token's first character starts, so the tokenizer goes to its scan
// in one step.
enum CharStart : uint8_t { kSelf, kName, kDecimal, kZero, kQuote, kDot, kSlash, kLess, kGreater, kOperator };

struct CharStartTable {
  uint8_t start[256] = {};
  constexpr CharStartTable() {
    for (int c = 0; c < 256; ++c) {
      if (IsLetter(c)) start[c] = kName;
      if (c >= '1' && c <= '9') start[c] = kDecimal;
      if (kOperatorIndex.row[c] != 0) start[c] = kOperator;
    }
    start[static_cast<unsigned char>('0')] = kZero;
    start[static_cast<unsigned char>('"')] = kQuote;
    start[static_cast<unsigned char>('.')] = kDot;
    start[static_cast<unsigned char>('/')] = kSlash;
    start[static_cast<unsigned char>('<')] = kLess;
    start[static_cast<unsigned char>('>')] = kGreater;
  }
};
constexpr CharStartTable kCharStart;

// What the character after the digits of a decimal constant makes of it:
// a floating-point constant goes on, or an unsigned suffix follows.
enum AfterDecimal : uint8_t { kDecimalEnds, kDecimalGoesOnAsFloat, kDecimalUnsignedSuffix };

struct AfterDecimalTable {
  uint8_t of[256] = {};
  constexpr AfterDecimalTable() {
    constexpr char kFloatGoesOn[] = {'E', 'e', 'f', 'h', 'x', '.'};
    for (const char c : kFloatGoesOn) of[static_cast<unsigned char>(c)] = kDecimalGoesOnAsFloat;
    of[static_cast<unsigned char>('u')] = kDecimalUnsignedSuffix;
    of[static_cast<unsigned char>('U')] = kDecimalUnsignedSuffix;
  }
};
constexpr AfterDecimalTable kAfterDecimal;

// Decimal digits that fit 64 bits whatever they are.
constexpr int kExactDecimalText = 19;

// Exponent digits beyond this only push the value further to infinity or zero.
constexpr int kExponentLimit = 100000;

// What ScanPunctuation gives for a block comment passed over: the scan goes on.
constexpr int kCommentPassed = -2;

// For the characters that go on a name (letters, digits and '_') their term
// of the name hash, which is never 0; 0 for every other character. One load
// tells whether a name goes on and gives what its hash needs.
struct NameTermTable {
  uint32_t of[256] = {};
  constexpr NameTermTable() {
    for (int c = 0; c < 256; ++c) {
      if (IsLetter(c) || (c >= '0' && c <= '9')) of[c] = HashTable::CharTerm(static_cast<unsigned char>(c));
    }
  }
};
constexpr NameTermTable kNameTerm;

// What QuickToken gives for a token it leaves to the general scan.
constexpr int kNotQuick = -3;

// The LF that ends a line comment whose body, from p on, lies in the text up
// to that LF, when it does not continue on the next line (a backslash just
// before the line end continues it where backslashContinues); else null.
const char* LineCommentEndInText(const char* p, bool backslashContinues) {
  while (static_cast<unsigned char>(*p) > '\r') ++p;
  if (*p != '\n' || (backslashContinues && p[-1] == '\\')) return nullptr;
  return p;
}

// The end of a block comment whose body, from p on, lies in the text before
// any line end or the end of the string, with fewer stars than end a comment
// early: just after its closing star and slash. Null for any other comment,
// which the character reader passes one character at a time.
const char* BlockCommentEndInText(const char* p) {
  int stars = 0;
  for (;;) {
    while (static_cast<unsigned char>(*p) > '\r' && *p != '*') ++p;
    if (*p != '*') return nullptr;
    if (p[1] == '/') return p + 2;
    if (++stars >= kMaxCommentStars) return nullptr;
    ++p;
  }
}

}  // namespace

// Reads a plain LF of this stream's text, counted as GetChar counts it; the
// text goes on at next.
inline int InputStream::TakeLineEnd(int next) {
  position = next;
  ++line;
  owner->IncLineNumber();
  return '\n';
}

inline const char* InputStream::PlaceInText() const {
  return owner != nullptr && owner->currentStream == this && text != nullptr ? text + position : nullptr;
}

inline bool InputStream::LineEndMayStayUnread() const { return (owner->GetLineNumber() & 0xffff) != 0xffff; }

inline bool InputStream::DecimalEndsBefore(unsigned char end) const {
  return kAfterDecimal.of[end] == kDecimalEnds && !IsDigit(end) &&
         (end > '\r' || (end == '\n' && LineEndMayStayUnread()));
}

// Inline in the scans: most tokens are names.
[[gnu::always_inline]] inline int InputStream::ScanNameAt(const char* start, yystypepp* value) {
  // The common case, a name that lies whole in this stream's text, is passed
  // over in the text and hashed on the way, and looked up where it stands;
  // whatever ends that run otherwise (a backslash, a line end, the end of the
  // string, the length limit) is left to NameRest, which then copies the name.
  uint32_t hash = kNameTerm.of[static_cast<unsigned char>(*start)];
  const char* p = start + 1;
  // Two characters a round: the hash is serial, the loop need not be.
  for (;;) {
    const uint32_t term1 = kNameTerm.of[static_cast<unsigned char>(p[0])];
    if (term1 == 0) break;
    const uint32_t term2 = kNameTerm.of[static_cast<unsigned char>(p[1])];
    hash = HashTable::HashStepWithTerm(hash, term1);
    if (term2 == 0) {
      ++p;
      break;
    }
    hash = HashTable::HashStepWithTerm(hash, term2);
    p += 2;
  }
  const std::ptrdiff_t len = p - start;
  // Ended by an ordinary character that is neither part of a name nor a
  // backslash: that character stays unread and the name is complete. So is a
  // name ended by a plain LF that may stay unread.
  const unsigned char end = static_cast<unsigned char>(*p);
  if (len <= kPpMaxTokenText && ((end > '\r' && end != '\\') || (end == '\n' && LineEndMayStayUnread()))) {
    position = static_cast<int>(p - text);
    const int atom = atoms->AtomInFirstSlot(start, static_cast<int>(len), hash & 0x7fffffffu);
    if (atom == 0) return NameNotInFirstSlot(start, static_cast<int>(len), hash, value);
    value->atom = atom;
    return CPP_IDENTIFIER;
  }
  return NameRest(start, len, hash, value);
}

// Inline in the scans: most numbers are short decimal constants.
[[gnu::always_inline]] inline int InputStream::ScanDecimalAt(const char* start, yystypepp* value) {
  // The common case, a decimal constant of a few digits that lies whole in
  // this stream's text and whose value needs no message, is read there;
  // whatever ends that run otherwise (more digits, a point, exponent or
  // suffix, a character the full reader must read, a value past 2^31 - 1) is
  // left to ScanNumber, which goes on from the digits read.
  char* str = value->text;
  const char* p = start;
  uint64_t number = 0;
  do {
    *str++ = *p;
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  } while (IsDigit(static_cast<unsigned char>(*p)) && p - start < kExactDecimalText);
  if (number <= 2147483647u && DecimalEndsBefore(static_cast<unsigned char>(*p))) {
    *str = '\0';
    position = static_cast<int>(p - text);
    value->ival = static_cast<int>(number);
    return CPP_INTCONSTANT;
  }
  return ScanNumber(static_cast<unsigned char>(*start), value, p, static_cast<int>(p - start), number);
}

[[gnu::noinline]] int InputStream::NameNotInFirstSlot(const char* start, int len, uint32_t hash, yystypepp* value) {
  value->atom = atoms->LookUpAddTextSlow(start, len, hash & 0x7fffffffu);
  return CPP_IDENTIFIER;
}

[[gnu::noinline]] int InputStream::NameRest(const char* start, std::ptrdiff_t len, uint32_t hash, yystypepp* value) {
  // A run past the limit: the name is taken up to the limit, and the full
  // reader meets the character after it.
  if (len > kPpMaxTokenText) {
    len = kPpMaxTokenText;
    hash = 0;
    for (int i = 0; i < kPpMaxTokenText; ++i) hash = HashTable::HashStep(hash, static_cast<unsigned char>(start[i]));
  }
  position = static_cast<int>(start + len - text);
  return FinishName(NextChar(value), start, static_cast<int>(len), hash, value);
}

// The tokens read most, taken straight from this stream's own text when it
// is current: a blank run and the name, number, string literal, line end,
// operator or character that is its own token after it. Anything else is
// rest(blank), with the blanks before it passed (blank tells whether there
// were any) and its first character unread, for the general scan to go on
// from there. A block comment on one line (outside blank-token mode) is
// passed, and afterComment() goes on after it. (Given as calls, so that
// LexScan hands over to the general scan without a frame of its own.)
template <typename Rest, typename AfterComment>
[[gnu::always_inline]] inline int InputStream::QuickToken(yystypepp* value, Rest rest, AfterComment afterComment) {
  if (owner == nullptr || owner->currentStream != this || text == nullptr) return rest(0);
  const char* p = text + position;
  unsigned char c = static_cast<unsigned char>(*p);
  int passed = 0;
  // Most characters lie above the blank, which one compare tells.
  if (c <= ' ' && (c == ' ' || c == '\t')) {
    do {
      c = static_cast<unsigned char>(*++p);
    } while (c == ' ' || c == '\t');
    passed = 1;
    if (blankTokenMode != 0) {
      value->ival = passed;
      position = static_cast<int>(p - text);
      return c > '\r' ? ' ' : rest(passed);
    }
  }
  value->ival = passed;
  const int at = static_cast<int>(p - text);  // the offset of c, unread
  const uint8_t starts = kCharStart.start[c];
  if (starts == kName) return ScanNameAt(p, value);
  if (starts == kSelf && c > '\r') {
    position = at + 1;
    return c;
  }
  // Numbers and string literals go on in their own scans from the character
  // after c, as the general scan would send them.
  if (starts == kDecimal) return ScanDecimalAt(p, value);
  if (starts == kZero) return ScanNumber(c, value, p + 1);
  if (starts == kQuote) {
    position = at + 1;
    return ScanString(value);
  }
  if (starts == kSelf) {
    if (c == '\n') return TakeLineEnd(at + 1);
  } else if (starts == kOperator) {
    // The second character is looked at in place when it stands for itself
    // in the text, and taken only when it completes the operator: the same
    // as reading it and putting it back otherwise.
    const OperatorRow& row = kOperators[kOperatorIndex.row[c] - 1];
    const unsigned char c2 = static_cast<unsigned char>(p[1]);
    if (c2 > '\r') {
      if (c2 == row.second1) {
        position = at + 2;
        return row.token1;
      }
      if (c2 == row.second2) {
        position = at + 2;
        return row.token2;
      }
      position = at + 1;
      return c;
    }
  } else if (starts == kSlash) {
    if (p[1] == '/') {
      // A line comment gives its line end, read as GetChar reads a plain LF.
      if (const char* end = LineCommentEndInText(p + 2, owner->language == 1)) {
        return TakeLineEnd(static_cast<int>(end - text) + 1);
      }
    } else if (p[1] == '*' && blankTokenMode == 0) {
      if (const char* end = BlockCommentEndInText(p + 2)) {
        position = static_cast<int>(end - text);
        return afterComment();
      }
    }
  }
  position = at;
  return rest(passed);
}

// The general scan, from the first character after the blanks already passed
// (blank: there were some) on; QuickToken is tried first unless quickTried.
template <bool kWholeLine>
[[gnu::noinline]] int InputStream::ScanLoop(yystypepp* value, int blank, bool quickTried, int commentsInRow) {
  if (owner == nullptr || owner->currentStream == nullptr) return -1;
  // Whitespace the reader gives one character at a time.
  auto passBlanks = [this, value](int c) {
    while (c == ' ' || c == '\t' || c == '\r') {
      value->ival = 1;
      c = NextChar(value);
    }
    return c;
  };
  for (;;) {
    int t = quickTried ? kNotQuick
                       : QuickToken(
                             value,
                             [&blank](int passed) {
                               blank = passed;
                               return kNotQuick;
                             },
                             [this, &commentsInRow]() {
                               // Counted as ScanPunctuation counts a comment.
                               if (++commentsInRow >= kMaxCommentsInRow) {
                                 owner->CPPErrorToInfoLog("Token is too long");
                                 return static_cast<int>(CPP_ERROR_SY);
                               }
                               return kCommentPassed;
                             });
    quickTried = false;
    if (t == kCommentPassed) {
      // A comment does not count as whitespace before the next token.
      blank = 0;
      continue;
    }
    if (t == kNotQuick) {
      int c;
      bool fromText = false;  // c was taken straight from this stream's text
      if (owner->currentStream == this && text != nullptr) {
        // QuickToken has just passed the blanks before c in this stream's own
        // text; an ordinary character is taken straight from the text.
        value->ival = blank;
        c = static_cast<unsigned char>(text[position]);
        if (c > '\r') {
          ++position;
          fromText = true;
        } else if (c == '\n') {
          TakeLineEnd(position + 1);
        } else {
          c = passBlanks(NextChar(value));
        }
      } else {
        value->ival = blank;
        c = passBlanks(NextChar(value));
      }
      if (value->ival != 0 && blankTokenMode != 0) {
        PutBack(c, value);
        t = ' ';
      } else if (c == -1) {
        return -1;
      } else {
        // Characters come back as 1-255 (-1 aside).
        switch (kCharStart.start[c & 0xff]) {
          case kName:
            t = fromText ? ScanNameAt(text + position - 1, value) : ScanIdentifier(c, value);
            break;
          case kDecimal:
          case kZero:
            t = ScanNumber(c, value, PlaceInText());
            break;
          case kQuote:
            t = ScanString(value);
            break;
          case kSelf:
            // Every other character is its own token.
            t = c;
            break;
          default:
            t = ScanPunctuation(c, value, &commentsInRow);
            if (t == kCommentPassed) {
              // A comment does not count as whitespace before the next token.
              blank = 0;
              continue;
            }
            break;
        }
      }
    }
    // Passing a line, each token is read exactly as LexScan reads it, and the
    // next one follows until the line ends or another stream becomes current.
    if (!kWholeLine || t == '\n' || t <= 0 || owner->currentStream != this) return t;
    commentsInRow = 0;
    blank = 0;
  }
}

int InputStream::LexScan(yystypepp* value) {
  // The quick tokens need no frame of their own; the rest goes on in the
  // general scan.
  return QuickToken(
      value, [this, value](int blank) { return ScanLoop<false>(value, blank, true, 0); },
      [this, value]() { return TokenAfterComment(value); });
}

// LexScan once a block comment has been passed: the next token is read as
// the general scan would read it, with the comment counted (and a second one
// in a row, passed here too).
[[gnu::noinline]] int InputStream::TokenAfterComment(yystypepp* value) {
  return QuickToken(
      value, [this, value](int blank) { return ScanLoop<false>(value, blank, true, 1); },
      [this, value]() { return ScanLoop<false>(value, 0, false, 2); });
}

int InputStream::PassLine(yystypepp* value) { return ScanLoop<true>(value, 0, false, 0); }

int InputStream::ScanPunctuation(int c, yystypepp* value, int* commentsInRow) {
  switch (kCharStart.start[c & 0xff]) {
    case kDot: {
      int c2 = PeekInText();
      if (c2 < 0) {
        c2 = NextChar(value);
        PutBack(c2, value);
      }
      if (IsDigit(c2)) return ScanNumber('.', value, PlaceInText());
      // Two dots in a row are two '.' tokens; the grammar reports them.
      return '.';
    }
    case kSlash: {
      // After a block comment: a blank in blank-token mode, else the scan goes on.
      auto commentPassed = [this, commentsInRow]() {
        if (blankTokenMode != 0) return static_cast<int>(' ');
        if (++*commentsInRow >= kMaxCommentsInRow) {
          owner->CPPErrorToInfoLog("Token is too long");
          return static_cast<int>(CPP_ERROR_SY);
        }
        return kCommentPassed;
      };
      // (A line comment that ends on a plain line end in the text has been
      // taken by QuickToken already.)
      if (PeekInText() == '*') {
        if (const char* end = BlockCommentEndInText(text + position + 1)) {
          position = static_cast<int>(end - text);
          return commentPassed();
        }
      }
      int c2 = NextChar(value);
      if (c2 == '=') return CPP_DIV_ASSIGN;
      if (c2 == '/') {
        // Line comment. Under ES 3.00 a backslash that is the last character
        // before the line end (LF, CR LF or CR alike) continues it on the next
        // line; a backslash anywhere else is comment text, as in ES 1.00.
        bool backslashLast = false;
        for (;;) {
          if (SkipPlainUntil('\\') > 0) backslashLast = false;
          c2 = NextChar(value);
          if (c2 == -1) return -1;
          if (c2 == '\n') {
            if (!backslashLast || owner->language != 1) return '\n';
            backslashLast = false;
            continue;
          }
          backslashLast = c2 == '\\';
        }
      }
      if (c2 != '*') {
        PutBack(c2, value);
        return '/';
      }
      // Block comment: newlines inside are counted but give no token.
      int stars = 0;
      c2 = NextChar(value);
      for (;;) {
        if (c2 == -1) {
          owner->CPPErrorToInfoLog("EOF found inside comment");
          return -1;
        }
        if (c2 != '*') {
          SkipPlainUntil('*');
          c2 = NextChar(value);
          continue;
        }
        c2 = NextChar(value);
        if (c2 == '/') break;
        if (++stars >= kMaxCommentStars) {
          owner->CPPErrorToInfoLog("Comment is too long");
          break;
        }
      }
      return commentPassed();
    }
    case kLess: {
      const int c2 = NextChar(value);
      if (c2 == '%') return CPP_DIGRAPH_LT_PERCENT;
      if (c2 == ':') return CPP_DIGRAPH_LT_COLON;
      if (c2 == '=') return CPP_LE_OP;
      if (c2 == '<') {
        const int c3 = NextChar(value);
        if (c3 == '=') return CPP_LEFT_ASSIGN;
        PutBack(c3, value);
        return CPP_LEFT_OP;
      }
      PutBack(c2, value);
      return '<';
    }
    case kGreater: {
      const int c2 = NextChar(value);
      if (c2 == '=') return CPP_GE_OP;
      if (c2 == '>') {
        const int c3 = NextChar(value);
        if (c3 == '=') return CPP_RIGHT_ASSIGN;
        PutBack(c3, value);
        return CPP_RIGHT_OP;
      }
      PutBack(c2, value);
      return '>';
    }
    case kOperator: {
      const OperatorRow& row = kOperators[kOperatorIndex.row[c & 0xff] - 1];
      const int peeked = PeekInText();
      if (peeked >= 0) {
        // Taken only when it completes the operator: the same as reading it
        // and putting it back otherwise.
        if (peeked == row.second1 || (row.second2 != 0 && peeked == row.second2)) {
          ++position;
          return peeked == row.second1 ? row.token1 : row.token2;
        }
        return c;
      }
      const int c2 = NextChar(value);
      if (c2 == row.second1) return row.token1;
      if (row.second2 != 0 && c2 == row.second2) return row.token2;
      PutBack(c2, value);
      return c;
    }
    default:
      break;
  }
  return c;
}

inline int InputStream::PeekInText() const {
  const char* p = PlaceInText();
  if (p == nullptr) return -1;
  const unsigned char c = static_cast<unsigned char>(*p);
  return c > '\r' ? c : -1;
}

int InputStream::SkipPlainUntil(char stop) {
  if (owner->currentStream != this || text == nullptr) return 0;
  const char* start = text + position;
  const char* p = start;
  while (static_cast<unsigned char>(*p) > '\r' && *p != stop) ++p;
  position = static_cast<int>(p - text);
  return static_cast<int>(p - start);
}

int InputStream::ScanIdentifier(int c, yystypepp* value) {
  if (owner->currentStream == this && text != nullptr && position > 0 &&
      static_cast<unsigned char>(text[position - 1]) == c) {
    return ScanNameAt(text + position - 1, value);
  }
  return FinishName(c, nullptr, 0, 0, value);
}

int InputStream::FinishName(int c, const char* inText, int len, uint32_t hash, yystypepp* value) {
  char name[kPpTokenTextSize];
  for (;;) {
    if (c != '\\' && !IsLetter(c) && !IsDigit(c)) break;
    if (inText != nullptr) {
      for (int i = 0; i < len; ++i) name[i] = inText[i];
      inText = nullptr;
    }
    if (c == '\\') {
      // A backslash drops the rest of its physical line, newline included.
      do {
        c = NextChar(value);
      } while (c != '\n' && c != -1);
      if (c == -1) break;
      c = NextChar(value);
      continue;
    }
    if (len >= kPpMaxTokenText) {
      owner->CPPErrorToInfoLog("Symbol is too long");
      NextChar(value);
      return -1;
    }
    name[len++] = static_cast<char>(c);
    c = NextChar(value);
  }
  PutBack(c, value);
  if (inText != nullptr) {
    value->atom = atoms->LookUpAddText(inText, len, hash & 0x7fffffffu);
  } else {
    name[len] = '\0';
    value->atom = atoms->LookUpAddString(name, len);
  }
  return CPP_IDENTIFIER;
}

namespace {

// The number scan's place while it reads outside this stream's text: a NUL,
// which no read in place takes, so the reads need not test for a place.
constexpr char kOutsideText[1] = {};

}  // namespace

// The place in this stream's text is held in the scan (the reads through it
// are NextChar and PutBack exactly); these two do the rest and give the place
// again.
[[gnu::noinline]] InputStream::NumberRead InputStream::NumberCharOutsideText(const char* at, yystypepp* value) {
  if (at != kOutsideText) position = static_cast<int>(at - text);
  const int c = NextChar(value);
  const char* place = PlaceInText();
  return {place != nullptr ? place : kOutsideText, c};
}

[[gnu::noinline]] const char* InputStream::PutBackOutsideText(const char* at, int ch, yystypepp* value) {
  if (at != kOutsideText) position = static_cast<int>(at - text);
  PutBack(ch, value);
  const char* place = PlaceInText();
  return place != nullptr ? place : kOutsideText;
}

int InputStream::ScanNumber(int c, yystypepp* value, const char* at, int digitsRead, uint64_t valueRead) {
  // The characters of a number that stand for themselves in this stream's
  // text are read there in a step each; anything else goes through the full
  // reader. A plain LF that ends the number and may stay unread is left where
  // it stands; until it is put back it is kUnreadLineEnd, which matches no
  // character the scan looks for.
  constexpr int kUnreadLineEnd = 256 + '\n';
  if (at == nullptr) {
    at = kOutsideText;
  } else if (c == '0' && digitsRead == 0) {
    // A lone 0 that lies in the text, ended as a decimal constant is but not
    // by X, is the decimal constant 0: the scan below would give it the same
    // text and value.
    const unsigned char end = static_cast<unsigned char>(*at);
    if (end != 'X' && DecimalEndsBefore(end)) {
      value->text[0] = '0';
      value->text[1] = '\0';
      position = static_cast<int>(at - text);
      value->ival = 0;
      return CPP_INTCONSTANT;
    }
  }
  auto next = [&]() {
    const unsigned char ch = static_cast<unsigned char>(*at);
    if (ch > '\r') {
      ++at;
      return static_cast<int>(ch);
    }
    if (ch == '\n' && LineEndMayStayUnread()) return kUnreadLineEnd;
    const NumberRead read = NumberCharOutsideText(at, value);
    at = read.at;
    return read.c;
  };
  // Every character but the first comes from next, so one that stands for
  // itself with the place in the text held was read just before the place.
  auto back = [&](int ch) {
    if (ch == kUnreadLineEnd) return;
    if (ch > '\r' && at != kOutsideText) {
      --at;
    } else {
      at = PutBackOutsideText(at, ch, value);
    }
  };
  // The scan's place goes back to the stream.
  auto storePlace = [&]() {
    if (at != kOutsideText) position = static_cast<int>(at - text);
  };

  char* str = value->text;
  int len = digitsRead;
  int ch = digitsRead > 0 ? next() : c;
  // A message reported while the line end after the number is in hand counts
  // that line, as the full reader has read it by then: so it is read first.
  auto report = [&](const char* message) {
    if (ch == kUnreadLineEnd) {
      const NumberRead read = NumberCharOutsideText(at, value);
      at = read.at;
      ch = read.c;
    }
    owner->CPPErrorToInfoLog(message);
  };
  // An integer constant ends at ch, which goes back.
  auto integerEnd = [&](int ival) {
    back(ch);
    storePlace();
    value->ival = ival;
    return static_cast<int>(CPP_INTCONSTANT);
  };

  // A floating-point constant goes on from ch with len characters in str,
  // mantissaDigits of them digits, the first 19 of those read as integer.
  int mantissaDigits = 0;
  uint64_t integer = 0;
  if (c != '.') {
    if (c == '0' && digitsRead == 0) {
      str[len++] = '0';
      ch = next();
      if (ch == 'x' || ch == 'X') {
        str[len++] = static_cast<char>(ch);
        ch = next();
        uint32_t number = 0;
        // (ch & 0xff is no hexadecimal digit for -1 and kUnreadLineEnd.)
        int digit = kHexValue.of[ch & 0xff];
        if (digit < 0) {
          report("Invalid hexadecimal constant");
        } else {
          bool overflow = false;
          while (digit >= 0 && len < kMaxHexText) {
            str[len++] = static_cast<char>(ch);
            if (number >= (1u << 28)) {
              if (!overflow) owner->CPPErrorToInfoLog("Hexadecimal constant overflow");
              overflow = true;
            } else {
              number = number * 16 + static_cast<uint32_t>(digit);
            }
            ch = next();
            digit = kHexValue.of[ch & 0xff];
          }
          if (len > kMaxHexText - 1) report("Hexadecimal constant is too long");
        }
        if (ch == 'u' || ch == 'U') {
          str[len++] = static_cast<char>(ch);
          ch = next();
        }
        str[len] = '\0';
        return integerEnd(static_cast<int>(number));
      }
      if (ch >= '0' && ch <= '7') {
        uint32_t number = 0;
        int digits = 0;
        bool overflow = false;
        while (ch >= '0' && ch <= '7' && digits < kMaxOctalDigits) {
          str[len++] = static_cast<char>(ch);
          ++digits;
          if (number >= (1u << 29)) {
            if (!overflow) owner->CPPErrorToInfoLog("Octal constant overflow");
            overflow = true;
          } else {
            number = number * 8 + static_cast<uint32_t>(ch - '0');
          }
          ch = next();
        }
        // The octal limit shares the hexadecimal message.
        if (digits >= kMaxOctalDigits) report("Hexadecimal constant is too long");
        if (ch != '.' && ch != 'E' && ch != 'e') {
          if (ch == 'u' || ch == 'U') {
            str[len++] = static_cast<char>(ch);
            ch = next();
          }
          str[len] = '\0';
          return integerEnd(static_cast<int>(number));
        }
        // The digits read again as decimal mantissa digits.
        mantissaDigits = len;
        for (int i = 0; i < len && i < 19; ++i) integer = integer * 10 + static_cast<uint64_t>(str[i] - '0');
      }
    }
    if (mantissaDigits == 0) {
      // Decimal digits from ch on (after a leading 0, which adds nothing to
      // the value, or after those already read): the value is taken as they
      // are read.
      uint64_t number = valueRead;
      while (IsDigit(ch)) {
        // Up to 19 characters the value cannot pass 64 bits, nor the text
        // its limit.
        if (len < kExactDecimalText) {
          number = number * 10 + static_cast<uint64_t>(ch - '0');
        } else {
          if (len >= kPpMaxTokenText) {
            owner->CPPErrorToInfoLog("Constant is too long");
            break;
          }
          number = DecimalDigitStep(number, ch - '0');
        }
        str[len++] = static_cast<char>(ch);
        ch = next();
      }
      const uint8_t after = kAfterDecimal.of[ch & 0xff];
      if (after != kDecimalGoesOnAsFloat) {
        bool isUnsigned = false;
        if (after == kDecimalUnsignedSuffix && len < kPpMaxTokenText) {
          str[len++] = static_cast<char>(ch);
          ch = next();
          isUnsigned = true;
        }
        str[len] = '\0';
        const int t = integerEnd(static_cast<int>(static_cast<uint32_t>(number)));
        if (number > (isUnsigned ? 4294967295u : 2147483647u)) {
          owner->CPPErrorToInfoLog("Decimal constant overflow");
        }
        if (number == 0) {
          str[0] = '0';
          len = 1;
          if (isUnsigned) str[len++] = 'u';
          str[len] = '\0';
        }
        return t;
      }
      // The text holds digits only; up to 19 of them their value is exact
      // (past that the value comes from the text).
      mantissaDigits = len;
      integer = number;
    }
  }

  // The floating-point constant from ch on.
  int fractionDigits = 0;
  auto addDigit = [&](int d) {
    if (++mantissaDigits <= 19) integer = integer * 10 + static_cast<uint64_t>(d - '0');
  };
  // Appends one character; a text that would pass the limit is cut back to its
  // first character (one mantissa digit) after the error.
  auto append = [&](int d) {
    if (len >= kPpMaxTokenText) {
      owner->CPPErrorToInfoLog("Floating point constant is too long");
      len = 1;
      mantissaDigits = 0;
      integer = 0;
      if (IsDigit(static_cast<unsigned char>(str[0]))) addDigit(static_cast<unsigned char>(str[0]));
      fractionDigits = 0;
    }
    str[len++] = static_cast<char>(d);
  };

  if (ch == '.') {
    append('.');
    ch = next();
    while (IsDigit(ch)) {
      append(ch);
      addDigit(ch);
      ++fractionDigits;
      ch = next();
    }
  }

  int exponent = 0;
  if (ch == 'e' || ch == 'E') {
    append(ch);
    ch = next();
    bool negative = false;
    if (ch == '+' || ch == '-') {
      negative = ch == '-';
      append(ch);
      ch = next();
    }
    if (IsDigit(ch)) {
      while (IsDigit(ch)) {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (ch - '0');
        append(ch);
        ch = next();
      }
      if (negative) exponent = -exponent;
    } else {
      report("Invalid Floating point exponent");
      exponent = 0;
    }
  }

  if (ch == 'f' || ch == 'F') {
    if (len >= kPpMaxTokenText) {
      owner->CPPErrorToInfoLog("Floating point constant is too long");
      storePlace();
      return -1;
    }
    ch = next();
  }

  str[len] = '\0';
  // More mantissa digits than a value is built from: the value is 0, reported here
  // since BuildFloatValue has no owner to report to.
  if (mantissaDigits > kMaxMantissaDigits) {
    report("Floating point constant is too long");
  }
  value->fval = mantissaDigits <= 19 ? ScaledFloat(static_cast<double>(integer), exponent - fractionDigits)
                                     : BuildFloatValue(str, mantissaDigits, exponent - fractionDigits);
  back(ch);
  storePlace();
  return CPP_FLOATCONSTANT;
}

int InputStream::ScanString(yystypepp* value) {
  char str[kPpTokenTextSize];
  int len = 0;
  int c = NextChar(value);
  while (c != '"') {
    if (c == '\\') c = NextChar(value);
    if (c == '\n' || c == -1) {
      owner->CPPErrorToInfoLog("Premature end of line");
      // The line end goes back to the stream: it still ends this line, which
      // the skip of a group not compiled relies on to find its #endif.
      if (c == '\n') PutBack(c, value);
      return CPP_ERROR_SY;
    }
    if (len >= kPpMaxTokenText) {
      owner->CPPErrorToInfoLog("String is too long");
      return CPP_ERROR_SY;
    }
    str[len++] = static_cast<char>(c);
    c = NextChar(value);
  }
  str[len] = '\0';
  value->atom = atoms->LookUpAddString(str, len);
  return CPP_STRCONSTANT;
}
