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
