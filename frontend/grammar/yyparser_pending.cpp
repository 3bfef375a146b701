// The token pump until the preprocessor drives it: it hands over a list of
// token texts that its caller gives it. The preprocessor's pump replaces
// GetLexToken's body (and SetPendingTexts goes with it).
#include <cstring>

#include "frontend/grammar/yyparser.h"
#include "frontend/preprocessor/cpp_struct.h"

void YYParser::SetPendingTexts(const char* const* texts, int count, CPPStruct* state) {
  pendingTexts = texts;
  pendingCount = count;
  pendingNext = 0;
  pendingState = state;
}

int YYParser::GetLexToken(char* buffer, int maximumSize) {
  if (pendingTexts == nullptr || pendingNext >= pendingCount || maximumSize <= 0) return 0;
  const char* text = pendingTexts[pendingNext++];
  const size_t length = std::strlen(text);
  if (length == 0) return 0;
  if (pendingState != nullptr) pendingState->tokenDelivered = 1;
  if (length >= static_cast<size_t>(maximumSize)) return maximumSize;
  std::memcpy(buffer, text, length + 1);
  return static_cast<int>(length);
}
