#include "driver/il_validator.h"

#include <initializer_list>

namespace {

constexpr uint32_t kVertexShader = 0;
constexpr uint32_t kPixelShader = 1;

constexpr uint64_t Types(std::initializer_list<uint32_t> types) {
  uint64_t m = 0;
  for (uint32_t t : types) m |= uint64_t{1} << t;
  return m;
}

// Register types a stage may write (all below 64) ...
constexpr uint64_t kVertexWrites = Types({3, 4, 11, 13, 14, 15, 16, 17, 18, 19, 30, 31, 34, 60, 62});
constexpr uint64_t kPixelWrites = Types({3, 4, 25, 26, 30, 31, 39, 58, 60, 63});
// ... and read; HALF_ITEMP (64) is allowed in all four lists.
constexpr uint64_t kPixelReads =
    Types({0, 1, 2, 4, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 30, 31, 59, 60, 62});
constexpr uint64_t kVertexReads = Types({0, 1, 2, 4, 5, 6, 7, 30, 31, 53, 59, 60, 61});

bool InList(uint64_t list, uint32_t type) {
  if (type == IL_REGTYPE_HALF_ITEMP) return true;
  return type < 64 && ((list >> type) & 1u) != 0;
}

}  // namespace

bool ILValidator::RegisterMustBeInitialized(uint32_t src, uint32_t mod) {
  if (ilfmt::RegType(src) != IL_REGTYPE_TEMP) return false;
  if (!ilfmt::HasMod(src)) return true;
  // Selects 4 and 5 are the constants 0.0 and 1.0; bit 3 of a select negates.
  return (mod & 0x6666u) != 0x4444u;
}

template <class Operand>
bool ILValidator::IndexUninitialized(const Operand& o) const {
  if (ilfmt::RelMode(o.token) != 2) return false;
  const uint32_t index = o.indexToken;
  if (ilfmt::RegType(index) != IL_REGTYPE_TEMP) return false;
  if (!RegisterMustBeInitialized(index, o.indexWord)) return false;
  return !IsInitialized(IL_REGTYPE_TEMP, ilfmt::RegNum(index));
}

void ILValidator::ValidateDst(const Destination& d, bool recordOnly) {
  if (IndexUninitialized(d)) {
    SetWarning("Indexing into destination using uninitialized register");
    return;
  }
  const Register reg{ilfmt::RegType(d.token), ilfmt::RegNum(d.token)};
  if (!recordOnly) {
    if (ShaderType() == kVertexShader && !InList(kVertexWrites, reg.type)) {
      SetError("Cannot write into this type of register in a vertex shader");
      return;
    }
    if (ShaderType() == kPixelShader && !InList(kPixelWrites, reg.type)) {
      SetError("Cannot write into this type of register in a pixel shader");
      return;
    }
  }
  initialized.insert(reg);
}

void ILValidator::ValidateSrc(uint32_t n, const Source* s, bool relaxed) {
  for (uint32_t i = 0; i < n; ++i) {
    const Source& src = s[i];
    if (IndexUninitialized(src)) {
      SetWarning("Indexing into source using uninitialized register");
      return;
    }
    const uint32_t type = ilfmt::RegType(src.token);
    if (!relaxed) {
      if (ShaderType() == kPixelShader && !InList(kPixelReads, type)) {
        SetError("Pixel shaders cannot read from this type of register");
        return;
      }
      if (ShaderType() == kVertexShader && !InList(kVertexReads, type)) {
        SetError("Vertex shaders cannot read from this type of register");
        return;
      }
    }
    if (RegisterMustBeInitialized(src.token, src.modifier) &&
        !IsInitialized(IL_REGTYPE_TEMP, ilfmt::RegNum(src.token))) {
      SetWarning("Source register is uninitialized");
      return;
    }
  }
}
