#include "frontend/preprocessor/input_stream.h"

#include <cmath>

#include "frontend/preprocessor/byte_stream.h"
#include "frontend/preprocessor/char_reader.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/kept_memory.h"
#include "frontend/preprocessor/number_text.h"
#include "platform/pvx.h"

// ---------------------------------------------------------------------------
// BasicStream: the character reader

namespace {

// One store of released streams per kind; the kind is told by its size.
KeptMemory g_keptStreams[4];
constexpr std::size_t kStreamSizes[4] = {sizeof(InputStream), sizeof(MacroStream), sizeof(ArgStream),
                                         sizeof(UngotToken)};

KeptMemory* KeptStreamsOfSize(std::size_t size) {
  // Argument readers and macro bodies come and go most often: asked first.
  if (size == kStreamSizes[2]) return &g_keptStreams[2];
  if (size == kStreamSizes[1]) return &g_keptStreams[1];
  if (size == kStreamSizes[0]) return &g_keptStreams[0];
  if (size == kStreamSizes[3]) return &g_keptStreams[3];
  return nullptr;
}

}  // namespace

void* BasicStream::operator new(std::size_t size) noexcept {
  KeptMemory* kept = KeptStreamsOfSize(size);
  return kept != nullptr ? kept->Take(size) : os_malloc(size);
}

void BasicStream::operator delete(void* p, std::size_t size) noexcept {
  KeptMemory* kept = KeptStreamsOfSize(size);
  if (kept != nullptr) {
    kept->Give(p, size);
  } else {
    os_free(p);
  }
}

void BasicStream::ReleaseKeptMemory() {
  for (KeptMemory& kept : g_keptStreams) kept.Release();
}

BasicStream::BasicStream(int nothingSeen, BasicStream* prev, char* sourceText, CPPStruct* cpp,
                         AtomTable* atomTable)
    : nothingSeenYet(nothingSeen), owner(cpp), atoms(atomTable), previous(prev), text(sourceText) {}

int BasicStream::GetChar(yystypepp* value) {
  if (owner == nullptr || text == nullptr) return -1;
  const unsigned char c = static_cast<unsigned char>(text[position]);
  if (c == 0) return owner->NextSourceString(this, value);
  if (c == '\r') {
    ++position;
    if (text[position] == '\n') ++position;
    ++line;
    owner->IncLineNumber();
    return '\n';
  }
  if (c == '\n') {
    ++line;
    owner->IncLineNumber();
    ++position;
    return '\n';
  }
  ++position;
  return c;
}

void BasicStream::UngetChar(int ch, yystypepp* /*value*/) {
  if (owner == nullptr) return;
  if (text == nullptr) {
    owner->CPPErrorToInfoLog("Premature end of line");
  } else if (position > 0 && static_cast<unsigned char>(text[position - 1]) == ch) {
    --position;
  }
  if (ch == '\r' || ch == '\n') {
    --line;
    owner->DecLineNumber();
    if (ch == '\n' && text != nullptr && position > 0 && text[position - 1] == '\r') --position;
  }
}

// ---------------------------------------------------------------------------
// Floating-point constants

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

float BasicStream::BuildFloatValue(const char* str, int mantissaDigits, int exponent) {
  if (mantissaDigits > kMaxMantissaDigits) return 0.0f;
  // The mantissa digits (the point skipped) read as one decimal integer. Up to
  // 19 digits fit 64 bits, and converting that integer rounds to the nearest
  // double as reading the digits as text does.
  char digits[260];
  int n = 0;
  uint64_t integer = 0;
  for (const char* p = str; *p != '\0' && n < mantissaDigits; ++p) {
    if (*p == 'e' || *p == 'E') break;
    if (IsDigit(static_cast<unsigned char>(*p))) {
      integer = integer * 10 + static_cast<uint64_t>(*p - '0');
      digits[n++] = *p;
    }
  }
  digits[n] = '\0';
  const double mantissa = n == 0 ? 0.0 : n <= 19 ? static_cast<double>(integer) : os_atof(digits);
  return ScaledFloat(mantissa, exponent);
}

float BasicStream::ScaledFloat(double mantissa, int exponent) {
  if (mantissa == 0.0) return 0.0f;  // also for huge exponents, where 0 * inf would give NaN
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const double scale = magnitude <= 22 ? ExactPowerOfTen(magnitude) : std::pow(10.0, magnitude);
  const double result = exponent < 0 ? mantissa / scale : mantissa * scale;
  return static_cast<float>(result);
}

// ---------------------------------------------------------------------------
// InputStream

InputStream::InputStream(int nothingSeen, BasicStream* prev, char* sourceText, CPPStruct* cpp,
                         AtomTable* atomTable)
    : BasicStream(nothingSeen, prev, sourceText, cpp, atomTable) {
  ++allocations;
}

InputStream::~InputStream() { ++releases; }

void InputStream::Restart(char* newText) {
  nameAtom = 0;
  line = 1;
  nothingSeenYet = 0;
  tokensSeen = 0;
  position = 0;
  blankTokenMode = 0;
  previous = nullptr;
  text = newText;
}

// ---------------------------------------------------------------------------
// MacroStream

MacroStream::MacroStream(int nothingSeen, BasicStream* prev, char* sourceText, CPPStruct* cpp,
                         AtomTable* atomTable)
    : BasicStream(nothingSeen, prev, sourceText, cpp, atomTable) {
  ++allocations;
}

MacroStream::~MacroStream() {
  FlushArguments();
  ++releases;
}

bool MacroStream::BodyExhausted() const {
  return macro == nullptr || macro->body == nullptr || macro->body->AtEnd() ||
         owner->ExpansionBudgetSpent();
}

int MacroStream::NewArgument(ByteStream* arg) {
  if (argCount >= kMaxMacroArgs) return 0;
  args[argCount++] = arg;
  return 1;
}

void MacroStream::FlushArguments() {
  while (argCount > 0) {
    --argCount;
    delete args[argCount];
    args[argCount] = nullptr;
  }
}

int MacroStream::StepDown(yystypepp* value) {
  // The body is exhausted: step down, read on there, and go.
  if (macro != nullptr) macro->busy = 0;
  owner->currentStream = previous;
  // Expansions that end together (a body ending in a macro whose body ends
  // in another...) are closed here one after the other, not by nested calls.
  BasicStream* below = previous;
  CPPStruct* cpp = owner;
  delete this;
  while (below != nullptr && below->AsMacroStream() != nullptr && below->AsMacroStream()->BodyExhausted()) {
    MacroStream* done = below->AsMacroStream();
    if (done->macro != nullptr) done->macro->busy = 0;
    below = done->previous;
    cpp->currentStream = below;
    delete done;
  }
  int t = -1;
  if (below != nullptr) {
    t = below->LexScan(value);
    while (t == ' ' && cpp->currentStream != nullptr && cpp->currentStream->blankTokenMode == 0) {
      t = cpp->currentStream->LexScan(value);
    }
    if (t == ' ' && cpp->currentStream == nullptr) t = -1;
  }
  return t;
}

int MacroStream::LexScan(yystypepp* value) {
  // Most body tokens are a code byte alone (no name, so no parameter): taken
  // here without a call while the budget lasts (checked first, so that
  // spending cannot fail here).
  if (macro != nullptr && macro->body != nullptr) {
    const int t = macro->body->ReadTokenInBlock(value);
    if (t >= 0) {
      if (owner->ExpansionTokensSpent() < owner->ExpansionBudget() && owner->SpendExpansionTokens()) return t;
      return SpendAndRead(t, value);
    }
  }
  return ReadRecord(value);
}

int MacroStream::SpendAndRead(int t, yystypepp* value) {
  return owner->SpendExpansionTokens() ? t : StepDown(value);
}

int MacroStream::ReadRecord(yystypepp* value) {
  ByteStream* body = macro != nullptr ? macro->body : nullptr;
  for (int t = body != nullptr ? body->ReadTokenWithData(value) : -1;; t = body->ReadToken(value)) {
    // Past the expansion budget every body ends at once.
    if (t != -1 && !owner->SpendExpansionTokens()) t = -1;
    if (t == -1) return StepDown(value);
    if (t == CPP_IDENTIFIER && macro->argCount > 0) {
      const int count = macro->argCount < kMaxMacroArgs ? macro->argCount : kMaxMacroArgs;
      int i = count - 1;
      while (i >= 0 && macro->args[i] != value->atom) --i;
      if (i >= 0) {
        // A parameter: replay its argument. An empty argument yields nothing,
        // so the body goes on here without a detour through a reader.
        ByteStream* arg = i < argCount ? args[i] : nullptr;
        if (arg != nullptr && !arg->IsEmpty() && owner->ReadFromTokenStream(arg, value->atom)) {
          // The reader just made current.
          return static_cast<ArgStream*>(owner->currentStream)->ArgStream::LexScan(value);
        }
        continue;
      }
    }
    return t;
  }
}

// ---------------------------------------------------------------------------
// ArgStream

ArgStream::ArgStream(BasicStream* prev, CPPStruct* cpp, AtomTable* atomTable, ByteStream* arg,
                     int atom)
    : BasicStream(1, prev, nullptr, cpp, atomTable), argument(arg) {
  nameAtom = atom;
  ++allocations;
}

ArgStream::~ArgStream() { ++releases; }

int ArgStream::LexScan(yystypepp* value) {
  // Most tokens are a code byte alone: taken here without a call while the
  // budget lasts (checked first, so that spending cannot fail here).
  const int t = argument->ReadTokenInBlock(value);
  if (t == ByteStream::kNotInBlock) return ReadRecord(value);
  if (owner->ExpansionTokensSpent() < owner->ExpansionBudget() && owner->SpendExpansionTokens()) {
    if (t == '\n') ++line;
    return t;
  }
  return SpendAndRead(t, value);
}

int ArgStream::SpendAndRead(int t, yystypepp* value) {
  if (!owner->SpendExpansionTokens()) return RunOut(value);
  if (t == '\n') ++line;
  return t;
}

int ArgStream::ReadRecord(yystypepp* value) {
  const int t = argument->ReadTokenWithData(value);
  if (t == -1 || !owner->SpendExpansionTokens()) return RunOut(value);
  if (t == '\n') ++line;
  return t;
}

int ArgStream::RunOut(yystypepp* value) {
  active = false;
  owner->currentStream = previous;
  return previous != nullptr ? previous->LexScan(value) : -1;
}

// ---------------------------------------------------------------------------
// UngotToken

UngotToken::UngotToken(BasicStream* prev, CPPStruct* cpp, AtomTable* atomTable, int tok,
                       const yystypepp& value)
    : BasicStream(0, prev, nullptr, cpp, atomTable), token(tok), saved(value) {
  ++allocations;
}

UngotToken::~UngotToken() { ++releases; }

int UngotToken::LexScan(yystypepp* value) {
  owner->currentStream = previous;
  *value = saved;
  const int t = token;
  delete this;
  return t;
}
