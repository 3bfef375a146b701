// A checking companion of the token walker: which register types a stage may
// write and read, and which temporaries are read before anything wrote them.
// Errors go to the walker's error text, notes about uninitialised registers
// to its warning text. Nothing on the compile path builds one; it serves
// debugging and tests.
#pragma once

#include <stdint.h>

#include <set>

#include "driver/il_scanner.h"

class ILValidator : public ILScanner {
 public:
  // `version` is the stream's version token; its byte 2 is the shader type
  // (0 vertex, 1 pixel).
  explicit ILValidator(uint32_t version) : versionToken(version) {}

  // True when `src` is a TEMP whose value is read: it has no modifier word, or
  // some component select of `mod` reads a component rather than 0.0 or 1.0.
  static bool RegisterMustBeInitialized(uint32_t src, uint32_t mod);
  // Checks one destination; with `recordOnly` it only marks the register
  // initialised.
  void ValidateDst(const Destination& d, bool recordOnly);
  // Checks `n` sources, stopping at the first message; `relaxed` skips the
  // register-type check.
  void ValidateSrc(uint32_t n, const Source* s, bool relaxed);
  void ValidatePrecision(const Destination&, uint32_t, const Source*) {}

  bool IsInitialized(uint32_t type, uint32_t number) const {
    return initialized.count(Register{type, number}) != 0;
  }

  uint32_t versionToken;
  std::set<Register> initialized;

 private:
  uint32_t ShaderType() const { return (versionToken >> 16) & 0xFFu; }
  // A relative mode 2 operand whose TEMP index register is read uninitialised.
  template <class Operand>
  bool IndexUninitialized(const Operand& o) const;
};
