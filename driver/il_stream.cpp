#include "driver/il_stream.h"

#include <new>

#include "include/il_opcodes.h"
#include "platform/pvx.h"

namespace {
constexpr uint32_t kGrowthTokens = 128;
// The comment's word count is a 16-bit field.
constexpr uint32_t kMaxCommentWords = 0xFFFF;
}  // namespace

bool __GLKYVILStream::grow(uint64_t newCapacity) {
  // Growth has no failure result: a stream that cannot grow stops taking
  // tokens, and a walk over it then fails.
  uint32_t* grown = nullptr;
  if (newCapacity <= UINT32_MAX) grown = new (std::nothrow) uint32_t[newCapacity];
  if (grown == nullptr) {
    enabled = 0;
    return false;
  }
  if (count != 0) os_memcpy(grown, tokens, sizeof(uint32_t) * count);
  delete[] tokens;
  tokens = grown;
  capacity = static_cast<uint32_t>(newCapacity);
  return true;
}

void __GLKYVILStream::addILToken(uint32_t token) {
  if (enabled == 0) return;
  if (count >= capacity && !grow(uint64_t{capacity} + kGrowthTokens)) return;
  tokens[count++] = token;
}

void __GLKYVILStream::addILComment(uint32_t length, const char* text) {
  if (enabled == 0) return;
  // A longer text would not fit the word-count token and would leave text words
  // that a reader takes for instructions: it is cut to the longest comment.
  if (length > kMaxCommentWords * 4) length = kMaxCommentWords * 4;
  const uint32_t words = (length + 3) / 4;
  if (uint64_t{words} + count + 2 >= capacity &&
      !grow(uint64_t{capacity} + words + kGrowthTokens)) {
    return;
  }
  tokens[count++] = IL_OP_COMMENT;
  tokens[count++] = words & 0xFFFF;
  if (words != 0) {
    uint32_t* textWords = tokens + count;
    os_memset(textWords, ' ', sizeof(uint32_t) * words);
    if (length != 0) os_memcpy(textWords, text, length);
    count += words;
  }
}
