// Recorded token streams: macro bodies and macro arguments kept in a compact
// byte form in a chain of fixed-size blocks and replayed any number of times
// without tokenizing text again.
//
// One record per token: a code byte (tokens below 128 as themselves, 257 on as
// the code minus 128, and every character from 128 to 255 as 127, a meaningless
// character); then the atom's text and a NUL for identifiers, string literals and
// type identifiers, the spelling and a NUL for numbers, and one whitespace byte
// for '('.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/preprocessor/token_value.h"

class AtomTable;
class ArgStream;

struct TokenBlock {
  static constexpr int kCapacity = 1025;
  TokenBlock* next;
  int readPosition;
  int count;
  int capacity;
  unsigned char data[kCapacity];

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;
};

class ByteStream {
 public:
  ByteStream(const char* name, AtomTable* atoms);
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Streams and their blocks come from the platform heap; those released are
  // kept for the next recordings (a few dozen at most) until ReleaseKeptMemory.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;
  static void ReleaseKeptMemory();

  // Copies src keeping letters and digits, '.' and '/' as '_', dropping the rest.
  static void IdString(char* dest, const char* src);
  // The name every recorded macro argument is made with; a stream made with
  // this text takes its converted form without converting it each time.
  static constexpr char kArgumentName[] = "macro arg";
  static constexpr char kArgumentId[] = "macroarg";
  void Rewind();
  // 1 when the byte was stored, 0 when no block could be had for it.
  int AddByte(unsigned char b) {
    if (current != nullptr && current->count < current->capacity) {
      current->data[current->count++] = b;
      return 1;
    }
    return AddByteToNewBlock(b);
  }
  // The next byte (0-255), or -1 at the end.
  int ReadByte() {
    if (current == nullptr) return -1;
    if (current->readPosition >= current->count) return ReadByteFromNextBlock();
    return current->data[current->readPosition++];
  }
  int RecordToken(int token, yystypepp* value, AtomTable* atoms, int line) {
    // A character is its code byte alone, '(' with its whitespace byte.
    if (token >= 0 && token < 128) {
      AddByte(static_cast<unsigned char>(token));
      if (token == '(') AddByte(value->ival != 0 ? 1 : 0);
      return 1;
    }
    return RecordTokenWithData(token, value, atoms, line);
  }
  int ReadToken(yystypepp* value) {
    const int t = ReadTokenInBlock(value);
    return t != kNotInBlock ? t : ReadTokenWithData(value);
  }
  // ReadToken for any record (it reads what ReadTokenInBlock leaves: the
  // records with a text, and a read at the end of a block).
  int ReadTokenWithData(yystypepp* value);
  // ReadToken for a record that is a code byte below 128 (with its whitespace
  // byte for '(') lying whole in the current block; kNotInBlock, with nothing
  // read, for any other record and at the end of a block.
  static constexpr int kNotInBlock = -2;
  int ReadTokenInBlock(yystypepp* value) {
    if (current != nullptr && current->readPosition < current->count) {
      const int b = current->data[current->readPosition];
      if (b < 128) {
        if (b != '(') {
          ++current->readPosition;
          return b;
        }
        if (current->readPosition + 1 < current->count) {
          value->ival = current->data[current->readPosition + 1];
          current->readPosition += 2;
          return b;
        }
      }
    }
    return kNotInBlock;
  }
  int Dump(FILE* file, yystypepp* value);

  // Reading position, so a replay can be interrupted and resumed.
  struct Position {
    TokenBlock* block;
    int offset;
    int name;  // names read so far (the next one's place in the name atoms)
  };
  Position Tell() const { return {current, current != nullptr ? current->readPosition : 0, namesRead}; }
  void Seek(Position p) {
    current = p.block;
    if (current != nullptr) current->readPosition = p.offset;
    namesRead = p.name;
  }
  // The next ReadByte would give -1.
  bool AtEnd() const {
    return current == nullptr || (current->readPosition >= current->count && current->next == nullptr);
  }

  // Nothing was recorded.
  bool IsEmpty() const { return first == nullptr || first->count == 0; }

  // The records a macro call's argument takes from a replay of this stream,
  // copied as they stand instead of being replayed and recorded one by one.
  struct ArgumentCopy {
    int depth;        // open parentheses of the argument (updated)
    int maxTokens;    // most tokens to take
    int stopAtom;     // a name with this atom is left to the reader (__LINE__)
    bool (*isMacro)(void* context, int atom);
    void* context;
    int newlines = 0;  // line ends taken
  };
  // Copies the records from the read position into dest, exactly as replaying
  // each one and recording it into dest would store it, up to the end of the
  // recording or the first record the argument must see itself: a ',' or ')'
  // outside parentheses, a 0, a name looked up at replay or with stopAtom, or
  // past maxTokens. Gives the number of tokens taken.
  int CopyArgumentRecords(ByteStream* dest, ArgumentCopy& copy);

  // Readers: the argument streams made over this stream; owned. A reader that
  // has run out is taken again, so any number of replays is possible.
  ArgStream* IdleReader() const;
  bool AddReader(ArgStream* reader) {
    if (readerCount < readerCapacity) {
      readers[readerCount++] = reader;
      return true;
    }
    return AddReaderToGrownList(reader);
  }
  int ReaderCount() const { return readerCount; }

  char name[1025];
  TokenBlock* first = nullptr;
  TokenBlock* current = nullptr;
  AtomTable* atoms;
  // The first few readers are held in the stream itself.
  ArgStream** readers = inlineReaders;
  int readerCount = 0;
  int readerCapacity = kInlineReaders;

  // The atom of each recorded name (identifier, string literal or type
  // identifier), in recording order, so that a replay hands out the atom
  // without looking its text up again. 0 for a name whose replayed text is
  // not the text of the atom it was recorded with (a replaced __LINE__, an
  // atom outside the table); such a name is looked up as before. The list
  // is only trusted while every byte of the recording was stored.
  int* nameAtoms = inlineNameAtoms;
  int nameCount = 0;
  int nameCapacity = kInlineNames;
  int namesRead = 0;
  bool namesKept = true;
  // Set by a recorder that looks up the names it records as macros (an
  // argument of a macro call) when one of them is a defined macro.
  bool macroNameRecorded = false;

  // A replay hands out exactly the atoms the names were recorded with, and
  // looks none of them up again.
  bool NamesReplayAsRecorded() const {
    if (!namesKept) return false;
    for (int i = 0; i < nameCount; ++i) {
      if (nameAtoms[i] == 0) return false;
    }
    return true;
  }

  static inline uint32_t allocations = 0;
  static inline uint32_t releases = 0;

 private:
  TokenBlock* NewBlock();
  // RecordToken for the tokens from 128 on (and the codes below 0).
  int RecordTokenWithData(int token, yystypepp* value, AtomTable* atoms, int line);
  // AddByte when the current block is full (or there is none).
  int AddByteToNewBlock(unsigned char b);
  // AddByte for each of n bytes, a block's room at a time.
  void AddBytes(const unsigned char* bytes, int n);
  // ReadByte at the end of the current block.
  int ReadByteFromNextBlock();
  // Reads a NUL-terminated text into buffer, keeping at most kPpMaxTokenText
  // characters; the NUL (or the end) ends it. Gives the length kept.
  int ReadText(char* buffer);
  // Appends at most kPpMaxTokenText characters of s (no NUL); the number of
  // characters of s taken.
  int AddText(const char* s);
  // AddText, then a NUL.
  int AddTextAndNul(const char* s);
  // Passes over a NUL-terminated text.
  void SkipText();
  // Copies the text at the read position and its NUL into dest, as reading
  // it and recording the text read would.
  void CopyTextTo(ByteStream* dest);
  // Appends a name's atom; on failure the list stops being trusted.
  void KeepNameAtom(int atom) {
    if (namesKept && nameCount < nameCapacity) {
      nameAtoms[nameCount++] = atom;
      return;
    }
    KeepNameAtomInGrownList(atom);
  }
  void KeepNameAtomInGrownList(int atom);
  // AddReader once the list is full.
  bool AddReaderToGrownList(ArgStream* reader);

  static constexpr int kInlineNames = 16;
  int inlineNameAtoms[kInlineNames];
  static constexpr int kInlineReaders = 4;
  ArgStream* inlineReaders[kInlineReaders];
  // The first block is held in the stream itself: most recordings (macro
  // arguments and bodies) need no other, so making and releasing one costs
  // no block from the store.
  TokenBlock firstBlock;
};
