// One translated GLSL function: its IL code and literal-definition tokens, the
// symbols it uses sorted by kind, the per-function id counters from which the
// provisional register numbers are drawn, and the early-return state. The IL
// linker reads these records and fills the id tables.
//
// A KyvFunction owns its vectors and maps but none of the Symbols they point
// to: the translator's owned-Symbol list owns those.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "translator/operand.h"

class Symbol;

// The return-type word of the translator's global-scope function, in place of
// a basic type.
constexpr uint32_t kGlobalScopeMarker = 0xBA5E;

// The name of a function's kill register, which the IL linker looks for.
inline constexpr char killRegisterName[] = "__killReg";

struct KyvFunction {
  // One call written in the function: the callee's mangled name and its
  // position, 0 when written and filled by the IL linker.
  struct CallSite {
    std::string callee;
    int32_t position = 0;
  };

  KyvFunction() = default;
  KyvFunction(const KyvFunction&) = delete;
  KyvFunction& operator=(const KyvFunction&) = delete;

  // The mangled name: "main(" for main, empty for the global-scope function.
  std::string name;
  // The basic type of the return type (0 void).
  uint32_t returnType = 1;
  uint32_t returnPrecision = 0;
  std::vector<uint32_t> code;
  std::vector<uint32_t> literalCode;
  // Argument registers: parameters, the return value and the copies of the out
  // and inout parameters.
  uint32_t argumentRegisterCount = 0;
  uint8_t readsFragCoord = 0;
  uint64_t literalRowCache[2] = {~uint64_t{0}, ~uint64_t{0}};
  // Position of the kill register in the translator's owned-Symbol list; -1
  // while the function has none.
  int64_t killRegister = -1;
  // Bit n: sampler stage n used by the older texture writer.
  uint32_t samplerUsage = 0;
  // Parameters and locals by front-end symbol id.
  std::map<unsigned, Symbol*> localSymbols;
  // The early-return flag: an operand on a scalar temporary.
  Operand earlyReturnFlag;
  // Set by a translated return while the flag is in use.
  uint8_t returnedMark = 0;
  // Inside a statement run whole under the return guard, with no return
  // translated since it opened: its writes need no guard of their own.
  uint8_t guardedSinceReturn = 0;
  uint8_t earlyReturnInUse = 0;
  std::vector<CallSite> callSites;

  // The symbol lists.
  std::vector<Symbol*> uniforms;
  std::vector<Symbol*> varyings;  // referenced while a named function is current
  std::vector<Symbol*> declaredVaryings;
  std::vector<Symbol*> attributes;
  std::vector<Symbol*> globals;  // global variables used and the kill register
  std::vector<Symbol*> samplers;
  std::vector<Symbol*> fragmentOutputs;  // colour outputs
  std::vector<Symbol*> uniformBlocks;
  std::vector<Symbol*> outputs;  // outputs written
  std::vector<Symbol*> callArguments;  // samplers passed to calls
  std::vector<Symbol*> parameterBindings;  // filled and read by the IL linker
  std::vector<Symbol*> temps;  // symbols held in indexable temporaries
  std::vector<Symbol*> constArrays;
  // Constant matrices of their own (not in an array or a structure): a
  // run-time index may read any of their columns, so all stay defined.
  std::vector<Symbol*> constMatrices;

  // Per-function id counters.
  uint32_t literalConstantCount = 0;  // literal constants' ids
  uint32_t loopCount = 0;  // integer constants
  uint32_t attributeCount = 0;
  uint32_t uniformCount = 0;  // uniform ids carry bit 0x8000
  uint32_t varyingCount = 0;
  uint32_t tempCount = 0;  // compiler temporaries are 8192 + the count
  uint32_t samplerCount = 0;
  uint32_t parameterCount = 0;  // sampler parameters (ids carry bit 0x80)
  uint32_t fragmentOutputCount = 0;
  // Running argument register of the parameter and call translation.
  uint32_t argumentCounter = 0;
  uint32_t uniformBlockCount = 0;

  // The first of `count` consecutive literal-constant ids, the counter moved
  // past them. A run never covers the constant registers that all functions
  // of a stage share (207-220, 239-251 and 262): the linker leaves those
  // numbers as they are, so a literal numbered there would be read from the
  // shared register instead of its own definition.
  uint32_t TakeLiteralIds(uint32_t count) {
    static constexpr uint32_t kShared[][2] = {{207, 220}, {239, 251}, {262, 262}};
    uint32_t first = literalConstantCount;
    for (const auto& range : kShared) {
      const uint64_t end = uint64_t{first} + (count == 0 ? 1 : count);  // one past the run
      if (end > range[0] && first <= range[1]) first = range[1] + 1;
    }
    const uint64_t next = uint64_t{first} + count;
    literalConstantCount = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    return first;
  }

  // Id tables the IL linker builds for the function, and its own cursor.
  std::vector<int32_t> uniformIdTable;
  std::vector<int32_t> uniformFieldTable;
  std::vector<int32_t> varyingIdTable;
  std::vector<int32_t> varyingFieldTable;
  std::vector<int32_t> attributeIdTable;
  std::vector<int32_t> samplerIdTable;
  std::vector<int32_t> uniformBlockIdTable;
  std::vector<int32_t> linkerTables[3];
  std::map<int, Symbol*> globalRegisterMap;
  int32_t argumentCursor = 0;

  // Fills the id tables from the link's merged symbol maps (uniforms,
  // varyings, globals, attributes, samplers, uniform blocks, each by name):
  // for every provisional register of the function, the final register and,
  // for uniforms and varyings, its register field. A name missing from its
  // map, or a varying without a register, gives -1 entries, which the code
  // patcher refuses to read.
  void generateTables(std::map<std::string, Symbol*>& uniformMap, std::map<std::string, Symbol*>& varyingMap,
                      std::map<std::string, Symbol*>& globalMap, std::map<std::string, Symbol*>& attributeMap,
                      std::map<std::string, Symbol*>& samplerMap, std::map<std::string, Symbol*>& uniformBlockMap);
};
