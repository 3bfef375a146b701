/*
 * Builds the input record of a compile in the program arena and answers queries on its streams and
 * stage. Fewer than three streams sit in the record's own fields and three or more in arena
 * arrays, so the constructor, Stream and StreamTokens must all branch at the same count.
 */
#include "backend/ir/il_program.h"

#include "backend/ir/compiler.h"

namespace {
// Indexed by IL shader type, so the order is fixed; ShaderTypeFromFlags must stay its inverse.
constexpr uint32_t kStageBits[6] = {kILProgramVertex,  kILProgramPixel, kILProgramGeometry,
                                    kILProgramCompute, kILProgramHull,  kILProgramDomain};
}  // namespace

ILProgram::ILProgram(uint32_t n, uint32_t f, Compiler* owner)
    : compiler(owner), flags(f), count(n) {
  if (count >= 3) {
    Arena* arena = owner->MakeAp(Compiler::kProgramArena);
    streams = static_cast<const uint32_t**>(arena->Calloc(count, sizeof(const uint32_t*)));
    streamTokens = static_cast<uint32_t*>(arena->Calloc(count, sizeof(uint32_t)));
  }
}

ILProgram::~ILProgram() {
  Arena* arena = compiler->arenas[Compiler::kProgramArena];
  // Without a program arena there is nothing to give the arrays back to.
  if (arena == nullptr) return;
  // Latest first: the lengths were taken after the stream array.
  if (streamTokens != nullptr) arena->Free(streamTokens);
  if (streams != nullptr) arena->Free(streams);
}

uint32_t ILProgram::StageBit(uint32_t shaderType) {
  return shaderType < 6 ? kStageBits[shaderType] : 0;
}

// The first match wins when several stage bits are set; no stage bit gives 0, the same as vertex.
uint32_t ILProgram::ShaderTypeFromFlags(uint32_t f) {
  if (f & kILProgramPixel) return 1;
  if (f & kILProgramVertex) return 0;
  if (f & kILProgramGeometry) return 2;
  if (f & kILProgramCompute) return 3;
  if (f & kILProgramDomain) return 5;
  if (f & kILProgramHull) return 4;
  return 0;
}

ILProgram* ILProgram::Make(const uint32_t* stream, uint32_t tokens, Compiler* compiler) {
  if (stream == nullptr || tokens < 2) compiler->Error(kResultInternal);
  // Bits 16 to 23 hold the shader type: 0x00010000 gives type 1, hence 0x4, and language 4 then
  // makes the flags 0x804.
  uint32_t f = StageBit((stream[1] >> 16) & 0xFFu);
  switch (stream[0] & 0xFFu) {
    case 1:
      f |= kILProgramLanguage1;
      break;
    case 4:
      f |= kILProgramLanguage4;
      break;
    case 5:
      f |= kILProgramLanguage5;
      break;
    default:
      break;
  }
  ILProgram* p = new (compiler->MakeAp(Compiler::kProgramArena)) ILProgram(1, f, compiler);
  p->stream0 = stream;
  p->tokens0 = tokens;
  return p;
}

ILProgram* ILProgram::MakeMergePair(const uint32_t* s0, uint32_t n0, const uint32_t* s1,
                                    uint32_t n1, Compiler* compiler) {
  // Neither stream's tokens are read here, so no language bit is set.
  ILProgram* p = new (compiler->MakeAp(Compiler::kProgramArena))
      ILProgram(1, kILProgramVertex | kILProgramMergedPair, compiler);
  p->stream0 = s0;
  p->tokens0 = n0;
  p->stream1 = s1;
  p->tokens1 = n1;
  return p;
}

const uint32_t* ILProgram::Stream(uint32_t i) const {
  if (count >= 3) return i < count ? streams[i] : nullptr;
  // Count is not consulted here: index 1 reaches a merged pair's second stream though count is 1,
  // and gives null for a single stream.
  return i == 0 ? stream0 : i == 1 ? stream1 : nullptr;
}

uint32_t ILProgram::StreamTokens(uint32_t i) const {
  if (count >= 3) return i < count ? streamTokens[i] : 0;
  return i == 0 ? tokens0 : i == 1 ? tokens1 : 0;
}
