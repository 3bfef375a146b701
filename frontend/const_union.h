// One component of a constant value: 32 value bits and the basic type they hold.
#pragma once

#include <cstdint>
#include <cstring>

#include "frontend/base_types.h"
#include "frontend/pool_alloc.h"

class constUnion {
 public:
  VX_POOL_NEW_DELETE

  constUnion() : bits(0), type(EbtVoid) {}

  void setFConst(float f) {
    std::memcpy(&bits, &f, sizeof f);
    type = EbtFloat;
  }
  void setIConst(int i) {
    bits = static_cast<uint32_t>(i);
    type = EbtInt;
  }
  void setUConst(unsigned u) {
    bits = u;
    type = EbtUInt;
  }
  // A bool lives in the low byte; the other bytes are zero.
  void setBConst(bool b) {
    bits = b ? 1u : 0u;
    type = EbtBool;
  }

  float getFConst() const {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  int getIConst() const { return static_cast<int>(bits); }
  unsigned getUConst() const { return bits; }
  bool getBConst() const { return (bits & 0xff) != 0; }

  // The raw value bits and the tag, for folding and tests.
  uint32_t getBits() const { return bits; }
  void setBits(uint32_t b, TBasicType t) {
    bits = b;
    type = t;
  }
  TBasicType getType() const { return static_cast<TBasicType>(type); }
  void setType(TBasicType t) { type = t; }

 private:
  uint32_t bits;
  int type;
};
static_assert(sizeof(constUnion) == 8, "constUnion is 32 value bits and a tag");
