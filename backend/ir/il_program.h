// The back end's input record: the IL token stream (or streams) of one compile
// with flag bits for the stage and the IL language.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"

class Compiler;

// Flag bits of an ILProgram.
constexpr uint32_t kILProgramVertex = 0x2;
constexpr uint32_t kILProgramPixel = 0x4;
constexpr uint32_t kILProgramGeometry = 0x10;
constexpr uint32_t kILProgramMergedPair = 0x20;
constexpr uint32_t kILProgramCompute = 0x40;
constexpr uint32_t kILProgramDomain = 0x80;
constexpr uint32_t kILProgramHull = 0x100;
constexpr uint32_t kILProgramLanguage1 = 0x400;
constexpr uint32_t kILProgramLanguage4 = 0x800;
constexpr uint32_t kILProgramLanguage5 = 0x1000;

// Every stream comes with its length in tokens; readers never go past it.
struct ILProgram : public ArenaPlaced {
  // For a count of 3 or more takes an array of count stream pointers (and of
  // their lengths) from the program arena.
  ILProgram(uint32_t count, uint32_t flags, Compiler* compiler);
  // Gives the arrays back while they are the program arena's latest allocations.
  ~ILProgram();
  ILProgram(const ILProgram&) = delete;
  ILProgram& operator=(const ILProgram&) = delete;

  // A record for one stream, placed in the program arena: the stage bit of the
  // version token's shader type and the language bit of the language token.
  // A stream shorter than those two tokens fails with code 1.
  static ILProgram* Make(const uint32_t* stream, uint32_t tokens, Compiler* compiler);
  // A merged vertex pair: flags 0x22, count 1, both streams set.
  static ILProgram* MakeMergePair(const uint32_t* stream0, uint32_t tokens0,
                                  const uint32_t* stream1, uint32_t tokens1, Compiler* compiler);

  // Stream i and its length (stream 0 or 1 below a count of 3, else the array).
  const uint32_t* Stream(uint32_t i) const;
  uint32_t StreamTokens(uint32_t i) const;

  // The stage bit of an IL shader type (0 for a type above 5).
  static uint32_t StageBit(uint32_t shaderType);
  // The shader kind of the hardware record from the stage bits.
  static uint32_t ShaderTypeFromFlags(uint32_t flags);

  Compiler* compiler;
  uint32_t flags;
  uint32_t count;
  const uint32_t* stream0 = nullptr;
  const uint32_t* stream1 = nullptr;
  const uint32_t** streams = nullptr;
  uint32_t tokens0 = 0;
  uint32_t tokens1 = 0;
  uint32_t* streamTokens = nullptr;
};
