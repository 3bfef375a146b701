// The tokenizer's character reader: the next character of the owner's current
// stream, and putting back the one just read. An ordinary character is taken
// from the text directly; the end of a string, line ends and streams without
// text go through GetChar and UngetChar, which handle them in full.
#pragma once

#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

inline int BasicStream::NextChar(yystypepp* value) {
  if (owner == nullptr) return -1;
  BasicStream* stream = owner->currentStream;
  if (stream == nullptr) return -1;
  if (stream->owner != nullptr && stream->text != nullptr) {
    // Every byte above a carriage return stands for itself.
    const unsigned char c = static_cast<unsigned char>(stream->text[stream->position]);
    if (c > '\r') {
      ++stream->position;
      return c;
    }
  }
  return stream->GetChar(value);
}

inline void BasicStream::PutBack(int ch, yystypepp* value) {
  if (owner == nullptr) return;
  BasicStream* stream = owner->currentStream;
  if (stream == nullptr) return;
  if (ch > '\r' && stream->owner != nullptr && stream->text != nullptr && stream->position > 0 &&
      static_cast<unsigned char>(stream->text[stream->position - 1]) == ch) {
    --stream->position;
    return;
  }
  stream->UngetChar(ch, value);
}

// Reads as NextChar reads, one character after the other, with the place in
// the current stream's text kept here while the characters stand for
// themselves, so a scan that stores each character it takes does not look
// the stream up again for the next one. Whatever else comes (a line end, the
// end of a string, a stream without text) goes through NextChar. The place is
// written back by Done, which must come before anything else reads or moves
// the stream's position (PutBack, NextChar, a return to the caller).
class BasicStream::Cursor {
 public:
  Cursor(BasicStream* reader, yystypepp* value) : reader_(reader), value_(value) { Load(); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  int Next() {
    if (at_ != nullptr) {
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c > '\r') {
        ++at_;
        return c;
      }
    }
    Done();
    const int c = reader_->NextChar(value_);
    Load();
    return c;
  }

  void Done() {
    if (at_ != nullptr) {
      stream_->position = static_cast<int>(at_ - stream_->text);
      at_ = nullptr;
    }
  }

 private:
  void Load() {
    at_ = nullptr;
    if (reader_->owner == nullptr) return;
    stream_ = reader_->owner->currentStream;
    if (stream_ != nullptr && stream_->owner != nullptr && stream_->text != nullptr) {
      at_ = stream_->text + stream_->position;
    }
  }

  BasicStream* reader_;
  yystypepp* value_;
  BasicStream* stream_ = nullptr;
  const char* at_ = nullptr;  // the next character in stream_'s text, or null
};
