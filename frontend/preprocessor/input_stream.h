// The stack of input streams the preprocessor reads its tokens from. The
// CPPStruct holds the top (its current stream); each stream knows the one below
// it. A stream that runs out makes the stream below it current, so a reader of
// the current stream never needs to know which kind of stream it reads.
//
// Streams live on the platform heap (os_malloc); new gives null when the heap
// refuses, and callers handle that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/preprocessor/macro_symbols.h"
#include "frontend/preprocessor/token_value.h"

class AtomTable;
class ByteStream;
class CPPStruct;

class BasicStream {
 public:
  BasicStream(int nothingSeenYet, BasicStream* prev, char* text, CPPStruct* owner, AtomTable* atoms);
  virtual ~BasicStream() = default;
  BasicStream(const BasicStream&) = delete;
  BasicStream& operator=(const BasicStream&) = delete;

  // The next token code, -1 at the end of the input.
  virtual int LexScan(yystypepp* value) = 0;
  // Reads the tokens of the rest of the line and gives the last one read:
  // '\n', -1 or 0, or any token after which another stream is current. The
  // tokens are read exactly as by LexScan one after the other (atoms,
  // messages and line counts alike), only their codes are not handed out.
  virtual int PassLine(yystypepp* value) { return LexScan(value); }
  // This stream as a macro-body stream, or null (there is no run-time type
  // information).
  virtual class MacroStream* AsMacroStream() { return nullptr; }
  virtual class ArgStream* AsArgStream() { return nullptr; }

  // The next character of this stream's text (1-255), '\n' for every line end
  // (LF, CR LF or a lone CR), -1 at the end of the input. At the end of a source
  // string it moves on to the owner's next string.
  int GetChar(yystypepp* value);
  // Puts back the character just read (a whole line end for '\n').
  void UngetChar(int ch, yystypepp* value);

  // Most mantissa digits a floating-point value is built from; a longer
  // mantissa gives 0.
  static constexpr int kMaxMantissaDigits = 256;
  static float BuildFloatValue(const char* text, int mantissaDigits, int exponent);
  // mantissa times ten to the exponent, rounded to a float.
  static float ScaledFloat(double mantissa, int exponent);

  // Streams of each kind that are released are kept for the next ones (a
  // few dozen of each at most) until ReleaseKeptMemory.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;
  static void ReleaseKeptMemory();

  // Fields, in order.
  int nameAtom = 0;        // 0 for source text; a parameter's atom for an argument stream
  int line = 1;            // newlines this stream has read, from 1
  int nothingSeenYet;      // 1 only for the first source string of a batch until a token
  int tokensSeen = 0;      // an ordinary token was taken outside every conditional group
  int position = 0;        // offset of the next character of the text
  uint8_t blankTokenMode = 0;  // whitespace comes back as one blank token (32)
  CPPStruct* owner;        // null: unattached, answers end of input at once
  AtomTable* atoms;
  BasicStream* previous;
  char* text;              // the source string of an InputStream; null for the others

 protected:
  // Character reading always goes through the owner's current stream, so a
  // token may continue from one source string into the next. Defined inline
  // in char_reader.h for the tokenizer's loops.
  inline int NextChar(yystypepp* value);
  inline void PutBack(int ch, yystypepp* value);
};

// Reads source text; its LexScan is the preprocessor's tokenizer.
class InputStream : public BasicStream {
 public:
  InputStream(int nothingSeenYet, BasicStream* prev, char* text, CPPStruct* owner, AtomTable* atoms);
  ~InputStream() override;
  int LexScan(yystypepp* value) override;
  int PassLine(yystypepp* value) override;

  // Makes this stream read a new string as a freshly made stream would.
  void Restart(char* newText);

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;

 private:
  // Passes over the characters of this stream's own text that stand for
  // themselves, up to stop or anything that needs the full reader (a line
  // end, the end of the string); the number passed. Nothing when another
  // stream is current. The comment scans use it between their stops.
  int SkipPlainUntil(char stop);
  // The next character when this stream is current and it stands for itself
  // in this stream's text (what NextChar would give, left unread), else -1.
  int PeekInText() const;
  // The tokens read most (names, numbers, string literals, line ends,
  // operators, characters that are their own token) taken straight from this
  // stream's text; anything else is left, after the blanks before it, to
  // rest and so to ScanLoop. A block comment on one line is passed, and
  // afterComment goes on.
  template <typename Rest, typename AfterComment>
  int QuickToken(yystypepp* value, Rest rest, AfterComment afterComment);
  // LexScan after the block comment QuickToken has passed.
  int TokenAfterComment(yystypepp* value);
  // LexScan, and PassLine with kWholeLine: one scanner for both, with
  // commentsInRow block comments passed in a row already.
  template <bool kWholeLine>
  int ScanLoop(yystypepp* value, int blank, bool quickTried, int commentsInRow);
  int ScanIdentifier(int c, yystypepp* value);
  // A name whose first character stands unread at start in this stream's text.
  int ScanNameAt(const char* start, yystypepp* value);
  // Its lookup past the first slot, and a name whose run in the text is not
  // the whole name (len characters hashed to hash were passed).
  int NameNotInFirstSlot(const char* start, int len, uint32_t hash, yystypepp* value);
  int NameRest(const char* start, std::ptrdiff_t len, uint32_t hash, yystypepp* value);
  // The rest of a name from c on, by the full reader; inText holds the len
  // characters already passed in the text (hashed to hash), or is null.
  int FinishName(int c, const char* inText, int len, uint32_t hash, yystypepp* value);
  // Operators, '.', '/' and comments; a passed block comment gives -2.
  int ScanPunctuation(int c, yystypepp* value, int* commentsInRow);
  // Reads a plain LF of this stream's text: the text goes on at next.
  int TakeLineEnd(int next);
  // Where NextChar reads next in this stream's text, when this stream is
  // current and has text; else null.
  const char* PlaceInText() const;
  // A plain LF that ends a name or a number may be left unread: the full
  // reader would read it and put it back, which leaves the line count as it
  // was, except at line 65535, where the count stays put going up but not
  // coming back down.
  bool LineEndMayStayUnread() const;
  // A decimal constant whose digits stand in this stream's text is complete
  // before end, the unread character after them: end neither goes on the
  // constant nor must be read by the full reader.
  bool DecimalEndsBefore(unsigned char end) const;
  // A number whose first digit (1 to 9) stands unread at start in this
  // stream's text.
  int ScanDecimalAt(const char* start, yystypepp* value);
  // A number whose first character c (a digit, or a '.' before one) has
  // just been read; at is PlaceInText() after it. Or, with digitsRead above 0,
  // a decimal constant whose first digitsRead digits (c first) stand in the
  // token text and are valued valueRead, read up to at in this stream's text.
  int ScanNumber(int c, yystypepp* value, const char* at, int digitsRead = 0, uint64_t valueRead = 0);
  // NextChar and PutBack for the number scan, whose place in this stream's
  // text is kept in the scan while it reads there (outside the text it is a
  // NUL of the tokenizer's own): they store the place, read or put back, and
  // give the place again.
  struct NumberRead {
    const char* at;
    int c;
  };
  NumberRead NumberCharOutsideText(const char* at, yystypepp* value);
  const char* PutBackOutsideText(const char* at, int ch, yystypepp* value);
  int ScanString(yystypepp* value);
};

// Replays the recorded body of a macro and substitutes its parameters.
class MacroStream : public BasicStream {
 public:
  MacroStream(int nothingSeenYet, BasicStream* prev, char* text, CPPStruct* owner, AtomTable* atoms);
  ~MacroStream() override;
  int LexScan(yystypepp* value) override;
  MacroStream* AsMacroStream() override { return this; }
  // The body has no token left.
  bool BodyExhausted() const;

  // Appends a recorded argument (owned); 0 when 64 are already held.
  int NewArgument(ByteStream* arg);
  // Deletes every argument, last first.
  void FlushArguments();

  // The first argCount entries hold the arguments; the others are never read,
  // so a new expansion does not clear them.
  ByteStream* args[kMaxMacroArgs];
  MacroRecord* macro = nullptr;
  int argCount = 0;

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;

 private:
  // LexScan once the body has run out: deletes this stream (and the ones below
  // that have run out too) and reads on from the stream below.
  [[gnu::noinline]] int StepDown(yystypepp* value);
  // LexScan for every token but a code byte alone.
  [[gnu::noinline]] int ReadRecord(yystypepp* value);
  // The rest of LexScan for a token t taken once the budget may be spent.
  [[gnu::noinline]] int SpendAndRead(int t, yystypepp* value);
};

// Replays one recorded macro argument; belongs to the ByteStream it reads.
class ArgStream : public BasicStream {
 public:
  ArgStream(BasicStream* prev, CPPStruct* owner, AtomTable* atoms, ByteStream* arg, int atom);
  ~ArgStream() override;
  int LexScan(yystypepp* value) override;
  ArgStream* AsArgStream() override { return this; }

  ByteStream* argument;
  // On the input stack: pushed and not yet run out. A reader that has run out
  // is taken again for the next replay of its argument.
  bool active = false;

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;

 private:
  // LexScan for every token but a code byte alone.
  [[gnu::noinline]] int ReadRecord(yystypepp* value);
  // The rest of LexScan for a token t taken once the budget may be spent.
  [[gnu::noinline]] int SpendAndRead(int t, yystypepp* value);
  // The replay has ended (or the budget is spent): steps down and reads on there.
  [[gnu::noinline]] int RunOut(yystypepp* value);
};

// Returns one pushed-back token once, with the value it had when pushed.
class UngotToken : public BasicStream {
 public:
  UngotToken(BasicStream* prev, CPPStruct* owner, AtomTable* atoms, int token, const yystypepp& value);
  ~UngotToken() override;
  int LexScan(yystypepp* value) override;

  int token;
  yystypepp saved;

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
};
