// The parser object of one compile, as far as the scanners use it: the token
// pump that hands them the text of one preprocessed token at a time.
#pragma once

class CPPStruct;

class YYParser {
 public:
  // Puts the text of the next preprocessed token into buffer with its NUL and
  // answers its length when it is shorter than maximumSize; answers 0 for an
  // empty text or at the end of all input, and maximumSize (copying nothing)
  // for a text of that length or longer. Handing over a text, and the too-long
  // case, set the preprocessor state's token-delivered flag.
  int GetLexToken(char* buffer, int maximumSize);

  // Until the preprocessor's pump is built, GetLexToken hands over these texts,
  // one per call, and then answers 0. state receives the token-delivered flag;
  // it may be null. The texts are not copied.
  void SetPendingTexts(const char* const* texts, int count, CPPStruct* state);

 private:
  const char* const* pendingTexts = nullptr;
  int pendingCount = 0;
  int pendingNext = 0;
  CPPStruct* pendingState = nullptr;
};
