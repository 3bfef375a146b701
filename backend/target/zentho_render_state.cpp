// The Zentho target's answers to the numbered render-state questions, read
// from the render-state block the driver hands with the current stage's source
// shader record. A missing record, state object or block answers false and
// writes nothing.
#include <cstring>

#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

namespace {

enum class Source : uint8_t {
  kFalse,
  kStageBit,        // bit `stage` of a stage word
  kStageBitMinus1,  // bit `stage - 1` of a stage word
  kFlagBit,         // a fixed bit of one of the three flag bytes
};

struct Answer {
  Source source;
  uint8_t index;  // stage word, or flag byte 0-2 (block bytes 56-58)
  uint8_t bit;    // flag bit
};

constexpr Answer Word(int w) { return {Source::kStageBit, static_cast<uint8_t>(w), 0}; }
constexpr Answer WordMinus1(int w) { return {Source::kStageBitMinus1, static_cast<uint8_t>(w), 0}; }
constexpr Answer Flag(int byte, int bit) {
  return {Source::kFlagBit, static_cast<uint8_t>(byte - 56), static_cast<uint8_t>(bit)};
}
constexpr Answer kNo = {Source::kFalse, 0, 0};

constexpr int kLastQuery = 42;

constexpr Answer kAnswers[kLastQuery + 1] = {
    Word(7),       Word(6),       Word(8),       Word(9),       Flag(56, 7),  // 0-4
    Flag(56, 3),   Word(11),      Word(4),       kNo,           Flag(56, 4),  // 5-9
    Flag(57, 1),   Flag(57, 2),   Flag(57, 3),   Flag(57, 5),   Flag(57, 6),  // 10-14
    Flag(57, 7),   Word(0),       Word(1),       Word(2),       Flag(56, 6),  // 15-19
    Flag(56, 5),   kNo,           kNo,           kNo,           kNo,          // 20-24
    kNo,           kNo,           kNo,           kNo,           kNo,          // 25-29
    WordMinus1(10), Flag(56, 0),  Flag(56, 1),   Flag(56, 2),   kNo,          // 30-34
    Word(5),       Flag(57, 0),   Flag(57, 4),   kNo,           Word(3),      // 35-39
    Word(13),      Flag(58, 0),   WordMinus1(12),                            // 40-42
};

// Queries of CompileGetInternal.
constexpr int kQueryStreamDivideInterval = 13;
constexpr int kQueryVertexFormat = 44;

// Bit n of a word; false for a bit index outside the word.
bool Bit(uint32_t word, int64_t n) { return n >= 0 && n < 32 && ((word >> n) & 1u) != 0; }

const _SC_RENDERSTATE_BLOCK* StateBlock(Compiler* c) {
  const _SC_SRCSHADER* src = CurrentSourceRecord(c);
  if (src == nullptr || src->renderState == nullptr) return nullptr;
  return src->renderState->block;
}

}  // namespace

bool Zentho::CompileWithStage(CompileWithQuery q, int stage, Compiler* c) {
  const int query = static_cast<int>(q);
  if (query < 0 || query > kLastQuery) return false;
  const _SC_RENDERSTATE_BLOCK* block = StateBlock(c);
  if (block == nullptr) return false;
  const Answer& a = kAnswers[query];
  switch (a.source) {
    case Source::kStageBit:
      return Bit(block->stageBits[a.index], stage);
    case Source::kStageBitMinus1:
      return Bit(block->stageBits[a.index], int64_t{stage} - 1);
    case Source::kFlagBit:
      return Bit(block->flags[a.index], a.bit);
    case Source::kFalse:
      break;
  }
  return false;
}

void Zentho::CompileGetInternal(CompileGetQuery q, int stage, char* out, Compiler* c) {
  const _SC_RENDERSTATE_BLOCK* block = StateBlock(c);
  if (block == nullptr || out == nullptr || stage < 0) return;
  // The stage comes from the shader (a declared input or a fetch constant):
  // one outside the block's tables leaves the caller's buffer as it was.
  const uint32_t s = static_cast<uint32_t>(stage);
  switch (static_cast<int>(q)) {
    case kQueryStreamDivideInterval:
      if (s < SC_RENDERSTATE_STREAMS) std::memcpy(out, &block->streamValues[s], sizeof(uint32_t));
      break;
    case kQueryVertexFormat:
      if (s < SC_RENDERSTATE_VERTEX_FORMATS) {
        std::memcpy(out, block->vertexFormats[s], SC_RENDERSTATE_VERTEX_FORMAT_BYTES);
      }
      break;
    default:
      break;
  }
}
