// The common state of the vertex and fragment IL patchers: new temporaries,
// free and reserved constant registers, literal constants and precision
// conversions, with the token builders the patchers write their code through.
//
// Running out of temporaries or constant registers fails the patch: the walk
// stops with "SCL_NO_FREE_TEMP" or "SCL_NO_FREE_CONSTANT".
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "driver/compiler_params.h"
#include "driver/il_program_info.h"
#include "driver/il_scanner.h"

class sclState;

class ILPatcher : public ILBasePatcher {
 public:
  static constexpr uint32_t kFirstTemp = 10000;
  static constexpr uint32_t kLastTemp = 65534;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kConstantRegisters = 288;

  // Empties and enables `out` (a buffer it holds is not freed: the caller
  // passes a stream without one).
  ILPatcher(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
            ILProgramInfo& info, const sclCompilerParams& params);

  // The next new temporary, 0xFFFFFFFF once 65534 has been given out (the
  // patch then fails with "SCL_NO_FREE_TEMP").
  uint32_t getTemp();
  // Claims the lowest free constant register above the uniforms, 0xFFFFFFFF
  // when none is left.
  uint32_t findFreeConstant();
  // Claims a register as findFreeConstant does and appends its DEF; without a
  // register it appends nothing, answers 0xFFFFFFFF and fails the patch with
  // "SCL_NO_FREE_CONSTANT".
  uint32_t declareLiteralConstant(float x, float y, float z, float w);
  // Appends CVT (control 48 for a low-precision destination, plus 3 for a
  // low-precision source), `dst`, `mod` when `dst` announces a modifier, and
  // the `src` token alone.
  void AddConversion(uint32_t dst, uint32_t mod, uint32_t src);
  void AddConversion(uint32_t dst, uint32_t src) { AddConversion(dst, kDefaultDstModifier, src); }

  const sclState* state;
  const sclCompilerParams& params;
  const __GLKYVILStream& input;
  // The output stream is `ILBasePatcher::output`.
  ILProgramInfo& programInfo;
  uint32_t nextTemp = kFirstTemp;

 protected:
  // One operand of the code a patcher writes: a token and, when `hasModifier`,
  // its modifier word (a write mask or a swizzle).
  struct Operand {
    uint32_t token;
    bool hasModifier;
    uint32_t modifier;
  };
  static constexpr uint32_t Token(uint32_t type, uint32_t number) {
    return (number & 0xFFFFu) | (type << 16);
  }
  static constexpr Operand Plain(uint32_t type, uint32_t number) {
    return Operand{Token(type, number), false, 0};
  }
  // An operand with a modifier word: a destination's mask or a source's swizzle.
  static constexpr Operand With(uint32_t type, uint32_t number, uint32_t modifier) {
    return Operand{Token(type, number) | ilfmt::kModBit, true, modifier};
  }
  static constexpr uint32_t OpToken(uint32_t opcode, uint32_t control = 0) {
    return opcode | ((control & 0x3FFFu) << 16);
  }
  // The CVT opcode token converting from `src`'s precision to `dst`'s.
  static uint32_t ConversionOp(uint32_t dst, uint32_t src);
  // Appends an instruction: the opcode token, then each operand.
  void Append(uint32_t opToken, std::initializer_list<Operand> operands);

  // Claims constant register `count - below` (a register the driver fills);
  // fails the patch with "SCL_NO_FREE_CONSTANT" when it lies outside 0-287 or
  // is in use by the stage (its free bit is clear and no patcher reserved it).
  uint32_t ClaimConstant(uint32_t count, uint32_t below);
  // Fails the patch with `text` unless it failed already.
  void Fail(const char* text) {
    if (!Failed()) SetError(text);
  }
};
