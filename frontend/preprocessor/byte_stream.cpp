#include "frontend/preprocessor/byte_stream.h"

#include <bit>

#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/kept_memory.h"
#include "frontend/preprocessor/number_text.h"
#include "platform/pvx.h"

namespace {

// Recordings and their blocks: two sizes, each kept apart.
KeptMemory g_keptStreams;
KeptMemory g_keptBlocks;

// The values replays gave the last short number spellings. A body's
// constants and the arguments made from them are replayed again and again,
// and a number's value depends on its token and spelling alone, so most
// replays find it here instead of converting the spelling again.
class ReplayedNumbers {
 public:
  // The bits of the float (token 267) or the integer (271) a replay gives the
  // spelling text of length characters (text has room for 8 bytes).
  uint32_t Value(int token, const char* text, int length) {
    // The key takes the spelling's bytes as the low bytes of a word, which
    // holds on a little-endian machine only; elsewhere every value is converted.
    if (std::endian::native != std::endian::little || length >= 8) return Convert(token, text);
    uint64_t word;
    __builtin_memcpy(&word, text, sizeof word);
    // The spelling's bytes, the token's kind and a mark that the slot is used
    // in the top byte, which a spelling of at most 7 bytes leaves free.
    const uint64_t key = (word & ((uint64_t{1} << (8 * length)) - 1)) | (uint64_t{1} << 62) |
                         (token == CPP_FLOATCONSTANT ? uint64_t{1} << 63 : 0);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.key != key) {
      slot.key = key;
      slot.bits = Convert(token, text);
    }
    return slot.bits;
  }

 private:
  static uint32_t Convert(int token, const char* text) {
    if (token == CPP_FLOATCONSTANT) {
      const float f = static_cast<float>(DecimalTextToDouble(text));
      uint32_t bits;
      __builtin_memcpy(&bits, &f, sizeof bits);
      return bits;
    }
    return static_cast<uint32_t>(IntegerTextValue(text));
  }
  static constexpr int kSlotBits = 3;
  struct Slot {
    uint64_t key = 0;
    uint32_t bits = 0;
  };
  Slot slots_[1 << kSlotBits];
};
ReplayedNumbers g_replayedNumbers;

}  // namespace

void* ByteStream::operator new(std::size_t size) noexcept {
  return size == sizeof(ByteStream) ? g_keptStreams.Take(size) : os_malloc(size);
}
void ByteStream::operator delete(void* p, std::size_t size) noexcept { g_keptStreams.Give(p, size); }

void ByteStream::ReleaseKeptMemory() {
  g_keptStreams.Release();
  g_keptBlocks.Release();
  BasicStream::ReleaseKeptMemory();
}

namespace {

// A block made empty and counted as allocated, wherever its memory lies.
TokenBlock* StartBlock(TokenBlock* b) {
  b->next = nullptr;
  b->readPosition = 0;
  b->count = 0;
  b->capacity = TokenBlock::kCapacity;
  ++TokenBlock::allocations;
  return b;
}

}  // namespace

inline TokenBlock* ByteStream::NewBlock() {
  TokenBlock* b = static_cast<TokenBlock*>(g_keptBlocks.Take(sizeof(TokenBlock)));
  return b != nullptr ? StartBlock(b) : nullptr;
}

ByteStream::ByteStream(const char* streamName, AtomTable* atomTable) : atoms(atomTable) {
  if (streamName == kArgumentName) {
    for (std::size_t i = 0; i < sizeof kArgumentId; ++i) name[i] = kArgumentId[i];
  } else {
    name[0] = '\0';
    if (streamName != nullptr && os_strlen(streamName) <= 1024) IdString(name, streamName);
  }
  first = StartBlock(&firstBlock);
  current = first;
  ++allocations;
}

ByteStream::~ByteStream() {
  for (int i = 0; i < readerCount; ++i) delete readers[i];
  if (readers != inlineReaders) os_free(readers);
  readers = inlineReaders;
  readerCount = 0;
  if (nameAtoms != inlineNameAtoms) os_free(nameAtoms);
  nameAtoms = inlineNameAtoms;
  nameCount = 0;
  for (TokenBlock* b = first; b != nullptr;) {
    TokenBlock* next = b->next;
    if (b != &firstBlock) g_keptBlocks.Give(b, sizeof(TokenBlock));
    ++TokenBlock::releases;
    b = next;
  }
  name[0] = '\0';
  first = nullptr;
  current = nullptr;
  ++releases;
}

namespace {

// What IdString makes of each character: itself, '_', or 0 (dropped).
struct IdCharTable {
  char out[256] = {};
  constexpr IdCharTable() {
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out[c] = static_cast<char>(c);
    }
    out[static_cast<unsigned char>('.')] = '_';
    out[static_cast<unsigned char>('/')] = '_';
  }
};
constexpr IdCharTable kIdChar;

}  // namespace

void ByteStream::IdString(char* dest, const char* src) {
  if (dest == nullptr || src == nullptr) return;
  char* out = dest;
  for (const char* p = src; *p != '\0'; ++p) {
    const char c = kIdChar.out[static_cast<unsigned char>(*p)];
    if (c != '\0') *out++ = c;
  }
  *out = '\0';
}

void ByteStream::Rewind() {
  if (first != nullptr) {
    current = first;
    first->readPosition = 0;
  }
  namesRead = 0;
}

int ByteStream::AddByteToNewBlock(unsigned char b) {
  if (current == nullptr) return 0;  // no block could be allocated: nothing more is kept
  if (current->count == current->capacity) {
    TokenBlock* block = NewBlock();
    if (block == nullptr) {
      namesKept = false;  // a record may be cut short: replays look names up again
      return 0;
    }
    current->next = block;
    current = block;
  }
  current->data[current->count++] = b;
  return 1;
}

void ByteStream::KeepNameAtomInGrownList(int atom) {
  if (!namesKept) return;
  if (nameCount == nameCapacity) {
    const int capacity = nameCapacity * 2;
    int* grown = static_cast<int*>(os_malloc(sizeof(int) * static_cast<size_t>(capacity)));
    if (grown == nullptr) {
      namesKept = false;
      return;
    }
    os_memcpy(grown, nameAtoms, sizeof(int) * static_cast<size_t>(nameCount));
    if (nameAtoms != inlineNameAtoms) os_free(nameAtoms);
    nameAtoms = grown;
    nameCapacity = capacity;
  }
  nameAtoms[nameCount++] = atom;
}

int ByteStream::ReadByteFromNextBlock() {
  current = current->next;
  if (current == nullptr) return -1;
  current->readPosition = 0;
  if (current->readPosition >= current->count) {
    current = nullptr;
    return -1;
  }
  return current->data[current->readPosition++];
}

int ByteStream::RecordTokenWithData(int token, yystypepp* value, AtomTable* atomTable, int line) {
  // Characters 128-255 have no meaning in GLSL; they all record as 127, which
  // replays as such a character rather than as some other token.
  unsigned char code;
  if (token >= 0 && token < 128) {
    code = static_cast<unsigned char>(token);
  } else if (token < 257) {
    code = 127;
  } else {
    code = static_cast<unsigned char>((token | 128) & 0xff);
  }
  AddByte(code);

  const char* s = nullptr;
  char lineText[16];
  switch (token) {
    case CPP_IDENTIFIER:
    case CPP_STRCONSTANT:
    case CPP_TYPEIDENTIFIER: {
      s = atomTable->GetAtomString(value->atom);
      // The replay gives this atom only when looking up the text it reads
      // would give it too.
      int atom = atomTable == atoms && atomTable->IsAtomOfItsText(value->atom) ? value->atom : 0;
      // (The atom of a text is the atom of "__LINE__" exactly when the texts match.)
      if (line >= 1 && s[0] == '_' && os_strcmp(s, "__LINE__") == 0) {
        os_snprintf(lineText, sizeof lineText, "%d", line);
        s = lineText;
        atom = 0;
      }
      KeepNameAtom(atom);
      break;
    }
    case CPP_FLOATCONSTANT:
    case CPP_INTCONSTANT:
      s = value->text;
      break;
    default:
      break;
  }
  if (s != nullptr) {
    const int n = AddTextAndNul(s);
    // A text cut at the limit replays as another text: its atom is not kept.
    if (s[n] != '\0' && nameCount > 0 && (token == CPP_IDENTIFIER || token == CPP_STRCONSTANT ||
                                          token == CPP_TYPEIDENTIFIER)) {
      nameAtoms[nameCount - 1] = 0;
    }
  }
  return 1;
}

// The runs within one block below never reach the limit of a text.
static_assert(TokenBlock::kCapacity <= kPpMaxTokenText, "a block holds no more than the longest text kept");

int ByteStream::AddTextAndNul(const char* s) {
  // Mostly the text and its NUL fit in the current block, copied in one run.
  // (A block holds no more than the longest text kept.)
  if (TokenBlock* b = current) {
    unsigned char* out = b->data + b->count;
    const int room = b->capacity - b->count;
    for (int k = 0; k < room; ++k) {
      const char c = s[k];
      out[k] = static_cast<unsigned char>(c);
      if (c == '\0') {
        b->count += k + 1;
        return k;
      }
    }
  }
  const int n = AddText(s);
  AddByte(0);
  return n;
}

int ByteStream::AddText(const char* s) {
  int n = 0;
  for (;;) {
    if (current == nullptr || current->count == current->capacity) {
      if (s[n] == '\0' || n >= kPpMaxTokenText) return n;
      AddByte(static_cast<unsigned char>(s[n++]));  // a new block, or the byte is lost
      continue;
    }
    // A run into the room left in the current block.
    unsigned char* out = current->data + current->count;
    const int room = current->capacity - current->count;
    const int limit = room < kPpMaxTokenText - n ? room : kPpMaxTokenText - n;
    int k = 0;
    for (char c; k < limit && (c = s[n + k]) != '\0'; ++k) out[k] = static_cast<unsigned char>(c);
    current->count += k;
    n += k;
    if (k < room) return n;  // the text ended, or reached the limit
  }
}

int ByteStream::ReadText(char* buffer) {
  // Mostly the text and its NUL lie in the current block, copied in one run.
  // (A block holds no more than the longest text kept.)
  if (current != nullptr) {
    const unsigned char* data = current->data + current->readPosition;
    const int left = current->count - current->readPosition;
    for (int i = 0; i < left; ++i) {
      const unsigned char c = data[i];
      buffer[i] = static_cast<char>(c);
      if (c == 0) {
        current->readPosition += i + 1;
        return i;
      }
    }
  }
  int len = 0;
  // Runs within a block are read in one go; a text may go on in the next block.
  while (current != nullptr) {
    const unsigned char* data = current->data;
    const int count = current->count;
    int i = current->readPosition;
    for (; i < count && data[i] != 0; ++i) {
      if (len < kPpMaxTokenText) buffer[len++] = static_cast<char>(data[i]);
    }
    if (i < count) {
      current->readPosition = i + 1;  // past the NUL
      break;
    }
    current->readPosition = count;
    const int b = ReadByteFromNextBlock();
    if (b <= 0) break;
    if (len < kPpMaxTokenText) buffer[len++] = static_cast<char>(b);
  }
  buffer[len] = '\0';
  return len;
}

// Inline in its one caller, the replay of a name: mostly the text ends in
// the current block.
[[gnu::always_inline]] inline void ByteStream::SkipText() {
  while (current != nullptr) {
    const unsigned char* data = current->data;
    const int count = current->count;
    int i = current->readPosition;
    while (i < count && data[i] != 0) ++i;
    if (i < count) {
      current->readPosition = i + 1;
      return;
    }
    current->readPosition = count;
    if (ReadByteFromNextBlock() <= 0) return;
  }
}

void ByteStream::CopyTextTo(ByteStream* dest) {
  for (;;) {
    if (current == nullptr) {
      dest->AddByte(0);  // a text cut off by the end replays up to there
      return;
    }
    if (current->readPosition >= current->count) {
      current = current->next;
      if (current != nullptr) current->readPosition = 0;
      continue;
    }
    TokenBlock* to = dest->current;
    if (to == nullptr || to->count >= to->capacity) {
      // dest needs its next block (or has none): one byte the usual way.
      const int c = ReadByte();
      if (c <= 0) {
        dest->AddByte(0);
        return;
      }
      dest->AddByte(static_cast<unsigned char>(c));
      continue;
    }
    // A run within both blocks, up to and including the NUL.
    const unsigned char* from = current->data + current->readPosition;
    unsigned char* out = to->data + to->count;
    const int room = current->count - current->readPosition < to->capacity - to->count
                         ? current->count - current->readPosition
                         : to->capacity - to->count;
    int k = 0;
    bool ended = false;
    while (k < room) {
      const unsigned char c = from[k];
      out[k++] = c;
      if (c == 0) {
        ended = true;
        break;
      }
    }
    current->readPosition += k;
    to->count += k;
    if (ended) return;
  }
}

void ByteStream::AddBytes(const unsigned char* bytes, int n) {
  while (n > 0) {
    if (current == nullptr || current->count == current->capacity) {
      AddByte(*bytes++);  // a new block, or the byte is lost
      --n;
      continue;
    }
    const int room = current->capacity - current->count;
    const int k = n < room ? n : room;
    os_memcpy(current->data + current->count, bytes, static_cast<size_t>(k));
    current->count += k;
    bytes += k;
    n -= k;
  }
}

namespace {

// What a code byte starts, for copying records as they stand.
enum class RecordKind : unsigned char {
  kPlain,       // the code byte alone
  kStop,        // 0, and 128 (token 256, which would record again as 127)
  kComma,
  kClose,
  kNewline,
  kOpen,        // '(' and its whitespace byte
  kIdentifier,  // a name that may be a macro
  kName,        // a string literal or type identifier
  kNumber,      // a spelling and its NUL
};
struct RecordKindTable {
  RecordKind kind[256] = {};
  constexpr RecordKindTable() {
    kind[0] = RecordKind::kStop;
    kind[128] = RecordKind::kStop;
    kind[static_cast<unsigned char>(',')] = RecordKind::kComma;
    kind[static_cast<unsigned char>(')')] = RecordKind::kClose;
    kind[static_cast<unsigned char>('\n')] = RecordKind::kNewline;
    kind[static_cast<unsigned char>('(')] = RecordKind::kOpen;
    kind[CPP_IDENTIFIER - 128] = RecordKind::kIdentifier;
    kind[CPP_TYPEIDENTIFIER - 128] = RecordKind::kName;
    kind[CPP_STRCONSTANT - 128] = RecordKind::kName;
    kind[CPP_FLOATCONSTANT - 128] = RecordKind::kNumber;
    kind[CPP_INTCONSTANT - 128] = RecordKind::kNumber;
  }
};
constexpr RecordKindTable kRecordKinds;

}  // namespace

int ByteStream::CopyArgumentRecords(ByteStream* dest, ArgumentCopy& copy) {
  // With a record cut short (a block that could not be had) replays read
  // differently; those are left to the reader.
  if (!namesKept || dest == this) return 0;
  // A copied name keeps its atom, and a macro name among them is noted.
  auto takeName = [dest, &copy](int atom, bool identifier) {
    dest->KeepNameAtom(atom);
    if (identifier && !dest->macroNameRecorded && copy.isMacro(copy.context, atom)) {
      dest->macroNameRecorded = true;
    }
  };
  int taken = 0;
  while (taken < copy.maxTokens && current != nullptr) {
    // The whole records that lie within the current block are found first and
    // then appended to dest in one run; a record that goes on in the next
    // block is copied on its own below.
    const unsigned char* data = current->data;
    const int count = current->count;
    const int start = current->readPosition;
    int p = start;
    bool stop = false;
    bool partial = false;  // the record at p is copied on its own
    while (taken < copy.maxTokens && p < count) {
      int q = p + 1;
      switch (kRecordKinds.kind[data[p]]) {
        case RecordKind::kPlain:
          break;
        case RecordKind::kStop:
          stop = true;
          break;
        case RecordKind::kComma:
          stop = copy.depth == 0;
          break;
        case RecordKind::kClose:
          stop = copy.depth == 0;
          if (!stop) --copy.depth;
          break;
        case RecordKind::kNewline:
          ++copy.newlines;
          break;
        case RecordKind::kOpen:
          // Its whitespace byte is copied as is only when it is one a recording makes.
          if (q == count || data[q] > 1) {
            partial = true;
            break;
          }
          ++q;
          ++copy.depth;
          break;
        case RecordKind::kIdentifier:
        case RecordKind::kName: {
          const int atom = namesRead < nameCount ? nameAtoms[namesRead] : 0;
          if (atom <= 0 || atom == copy.stopAtom) {
            stop = true;
            break;
          }
          while (q < count && data[q] != 0) ++q;
          if (q == count) {  // the text goes on in the next block
            partial = true;
            break;
          }
          ++q;
          ++namesRead;
          takeName(atom, data[p] == CPP_IDENTIFIER - 128);
          break;
        }
        case RecordKind::kNumber:
          while (q < count && data[q] != 0) ++q;
          if (q == count) {
            partial = true;
            break;
          }
          ++q;
          break;
      }
      if (stop || partial) break;
      p = q;
      ++taken;
    }
    if (p > start) {
      dest->AddBytes(data + start, p - start);
      current->readPosition = p;
    }
    if (stop || taken >= copy.maxTokens) break;
    if (p >= count) {
      if (current->next == nullptr) break;
      current = current->next;
      current->readPosition = 0;
      continue;
    }
    // One record that reaches into the next block (or an unusual whitespace
    // byte), copied as replaying and recording it would store it.
    const int t = data[p] < 128 ? data[p] : data[p] + 128;
    if (t == '(') {
      dest->AddByte(static_cast<unsigned char>(ReadByte()));
      dest->AddByte(ReadByte() != 0 ? 1 : 0);
      ++copy.depth;
    } else {
      if (t == CPP_IDENTIFIER || t == CPP_TYPEIDENTIFIER || t == CPP_STRCONSTANT) {
        takeName(nameAtoms[namesRead++], t == CPP_IDENTIFIER);
      }
      // The code byte, the text and its NUL.
      dest->AddByte(static_cast<unsigned char>(ReadByte()));
      CopyTextTo(dest);
    }
    ++taken;
  }
  return taken;
}

int ByteStream::ReadTokenWithData(yystypepp* value) {
  const int b = ReadByte();
  if (b < 0) return -1;
  const int t = b < 128 ? b : b + 128;
  char text[kPpTokenTextSize];
  switch (t) {
    case CPP_IDENTIFIER:
    case CPP_TYPEIDENTIFIER:
    case CPP_STRCONSTANT: {
      const int atom = namesKept && namesRead < nameCount ? nameAtoms[namesRead] : 0;
      ++namesRead;
      if (atom > 0) {
        value->atom = atom;
        SkipText();
      } else {
        value->atom = atoms->LookUpAddString(text, ReadText(text));
      }
      return t;
    }
    case CPP_FLOATCONSTANT: {
      const uint32_t bits = g_replayedNumbers.Value(t, value->text, ReadText(value->text));
      __builtin_memcpy(&value->fval, &bits, sizeof bits);
      return t;
    }
    case CPP_INTCONSTANT:
      value->ival = static_cast<int>(g_replayedNumbers.Value(t, value->text, ReadText(value->text)));
      return t;
    case '(':
      value->ival = ReadByte();
      return t;
    default:
      return t;
  }
}

int ByteStream::Dump(FILE* file, yystypepp* value) {
  Rewind();
  int t;
  char piece[100];
  while ((t = ReadToken(value)) > 0) {
    piece[0] = '\0';
    switch (t) {
      case CPP_IDENTIFIER:
      case CPP_TYPEIDENTIFIER:
        os_snprintf(piece, sizeof piece, "%s ", atoms->GetAtomString(value->atom));
        break;
      case CPP_STRCONSTANT:
        os_snprintf(piece, sizeof piece, "\"%s\"", atoms->GetAtomString(value->atom));
        break;
      case CPP_FLOATCONSTANT:
      case CPP_INTCONSTANT:
        break;
      default:
        if (t >= 127)
          os_snprintf(piece, sizeof piece, "%s ", atoms->GetAtomString(t));
        else
          os_snprintf(piece, sizeof piece, "%c", t);
        break;
    }
    std::fputs(piece, file);
  }
  return t;
}

ArgStream* ByteStream::IdleReader() const {
  for (int i = 0; i < readerCount; ++i) {
    if (!readers[i]->active) return readers[i];
  }
  return nullptr;
}

bool ByteStream::AddReaderToGrownList(ArgStream* reader) {
  if (readerCount == readerCapacity) {
    const int capacity = readerCapacity * 2;
    void* grown = readers == inlineReaders
                      ? os_malloc(sizeof(ArgStream*) * static_cast<size_t>(capacity))
                      : os_realloc(readers, sizeof(ArgStream*) * static_cast<size_t>(capacity));
    if (grown == nullptr) return false;
    if (readers == inlineReaders) os_memcpy(grown, inlineReaders, sizeof inlineReaders);
    readers = static_cast<ArgStream**>(grown);
    readerCapacity = capacity;
  }
  readers[readerCount++] = reader;
  return true;
}

int CPPStruct::ReadFromTokenStream(ByteStream* stream, int atom) {
  ArgStream* reader = stream->IdleReader();
  if (reader == nullptr) {
    reader = new ArgStream(currentStream, this, atoms, stream, atom);
    if (reader == nullptr) return 0;
    if (!stream->AddReader(reader)) {
      delete reader;
      return 0;
    }
  } else {
    // A reader that has run out is no longer on the input stack: take it again.
    reader->previous = currentStream;
    reader->nameAtom = atom;
    reader->line = 1;
    reader->nothingSeenYet = 1;
    reader->tokensSeen = 0;
    reader->blankTokenMode = 0;
  }
  stream->Rewind();
  reader->active = true;
  currentStream = reader;
  return 1;
}
