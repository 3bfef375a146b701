// Provisional register numbering: compiler temporaries, global temporaries and
// argument registers, and the colour-conversion kind of a sampler shape.
//
// The IL linker renumbers every register later; the numbers written here only
// have to be distinct and fit the 16-bit register field of a token. Global
// temporaries must stay below 8192, where the compiler temporaries start
// (the early-return guard tells them apart by that range).
#include "translator/kyv_compiler.h"

namespace {

constexpr uint64_t kTempBase = 8192;
// Global temporaries have 4608 through 8191, which is 3584 registers.
constexpr uint64_t kGlobalTempBase = 4608;
constexpr uint64_t kLastRegister = 0xFFFF;
constexpr uint64_t kLastGlobalTemp = kTempBase - 1;

uint32_t RegistersOf(const SymbolType& type) { return type.arraySize * type.RegistersPerElement(); }

}  // namespace

// Tests the last register a block would take against the inclusive limit: two registers from 8190
// end at 8191 and pass as globals, three end at 8192 and are reported. It only reports, and only
// once while the flag stays set; callers go on to hand out the number. The 64-bit parameters keep
// the sum from wrapping before the test.
void TKyvCompiler::CheckRegisterRange(uint64_t first, uint64_t count, uint64_t last) {
  // Without the zero case, an empty block at register 0 would wrap to a huge end and be reported.
  const uint64_t end = count == 0 ? first : first + count - 1;
  if (end <= last || registerLimitReported != 0) return;
  registerLimitReported = 1;
  internalError("Too many registers");
}

// Reserves consecutive registers from the current function's counter, so currentFunction must be
// set. With tempCount at 3, a four-register type gets 8195 and the next temporary 8199.
Symbol* TKyvCompiler::GetNewTemp(SymbolType type) {
  KyvFunction& f = *currentFunction;
  const uint32_t count = RegistersOf(type);
  CheckRegisterRange(kTempBase + f.tempCount, count, kLastRegister);
  Symbol* s = Own(new Symbol(type, SF_IMMEDIATE, static_cast<uint32_t>(kTempBase) + f.tempCount, type.isArray != 0));
  f.tempCount += count;
  return s;
}

Symbol* TKyvCompiler::GetNewTemp(SymbolDimension dimension, TPrecision precision) {
  SymbolType type;
  type.dimension = dimension;
  type.precision = type.defaultPrecision = static_cast<uint16_t>(precision);
  type.basicType = EbtFloat;
  return GetNewTemp(type);
}

Symbol* TKyvCompilerHalti::GetNewTemp(SymbolDimension dimension, TPrecision precision) {
  SymbolType type;
  type.dimension = dimension;
  type.precision = type.defaultPrecision = static_cast<uint16_t>(precision);
  // These tests rely on the enumerators of each range being contiguous; a dimension outside all
  // four ranges becomes float.
  if ((dimension >= SD_IVEC2 && dimension <= SD_IVEC4) ||
      (dimension >= SD_ISAMPLER2D && dimension <= SD_ISAMPLER2D_ARRAY)) {
    type.basicType = EbtInt;
  } else if ((dimension >= SD_UVEC2 && dimension <= SD_UVEC4) ||
             (dimension >= SD_USAMPLER2D && dimension <= SD_USAMPLER2D_ARRAY)) {
    type.basicType = EbtUInt;
  } else {
    type.basicType = EbtFloat;
  }
  return TKyvCompiler::GetNewTemp(type);
}

// Draws on the same counter as GetNewTemp, so the two never overlap within a function, but returns
// the bare number without a Symbol.
unsigned TKyvCompiler::GetFreeTemp(SymbolType type) {
  KyvFunction& f = *currentFunction;
  const uint32_t count = RegistersOf(type);
  CheckRegisterRange(kTempBase + f.tempCount, count, kLastRegister);
  const unsigned id = static_cast<unsigned>(kTempBase) + f.tempCount;
  f.tempCount += count;
  return id;
}

// The counter belongs to the compiler, not the function, so numbering carries on across functions.
unsigned TKyvCompiler::GetFreeGlobalTemp(SymbolType type) {
  const uint32_t count = RegistersOf(type);
  CheckRegisterRange(kGlobalTempBase + globalTempCounter, count, kLastGlobalTemp);
  const unsigned id = static_cast<unsigned>(kGlobalTempBase) + globalTempCounter;
  globalTempCounter += count;
  return id;
}

Symbol* TKyvCompiler::GetArgTemp(SymbolType type, int id) {
  KyvFunction& f = *currentFunction;
  const uint32_t count = RegistersOf(type);
  // An explicit id leaves argumentCounter alone, so the caller must keep it clear of counted
  // registers. Only -1 asks for the next free one; another negative id turns into a huge unsigned
  // number and fails the range check.
  if (id != -1) {
    CheckRegisterRange(static_cast<uint32_t>(id), count, kLastRegister);
    return Own(new Symbol(type, SF_IMMEDIATE, static_cast<unsigned>(id), false));
  }
  CheckRegisterRange(f.argumentCounter, count, kLastRegister);
  Symbol* s = Own(new Symbol(type, SF_IMMEDIATE, f.argumentCounter, false));
  f.argumentCounter += count;
  return s;
}

int TKyvCompiler::GetConversionFormat(SymbolDimension dimension) {
  if (dimension >= SD_SAMPLER_EXTERNAL && dimension <= SD_SAMPLER_EXTERNAL_NV12) return 5;
  if (dimension >= SD_SAMPLER2D_601_Y2R && dimension <= SD_SAMPLER_Y2Y) {
    // The result is the distance from the first enumerator, so reordering them changes the kinds
    // returned.
    return static_cast<int>(dimension - SD_SAMPLER2D_601_Y2R);
  }
  return -1;
}
