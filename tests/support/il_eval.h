// A reference evaluator of IL code for the tests: runs one function's literal
// definitions and code tokens over a register file of four 32-bit lanes per
// register, keyed by (register type, number), in IEEE single precision.
//
// It is written from the meaning of the IL format alone (register and
// modifier tokens, selects, negate, invert, divide component, write masks,
// saturate, structured conditionals, cmp and the float opcodes), so the
// translator's numeric results can be checked against the C++ library.
// The integer and bit opcodes work on the lanes' bits (a negated source is
// the two's complement), compares give all ones or 0, and cvt converts by
// its formats (a 16-bit format uses a lane's low 16 bits: i16 sign-extends,
// u16 zero-extends, f16 is IEEE binary16 rounded to nearest even; float to
// integer truncates toward zero). round_nearest rounds half to even.
// Register-relative operands (an index register token follows) add the
// index register's x lane, read as a signed integer, to the register number;
// addressing through the address register is refused with a reason.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxtest {

class ILEvaluator {
 public:
  using Lanes = std::array<uint32_t, 4>;

  void Set(uint32_t type, uint32_t number, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f);
  void SetBits(uint32_t type, uint32_t number, const Lanes& lanes);
  float Get(uint32_t type, uint32_t number, int component) const;
  Lanes GetBits(uint32_t type, uint32_t number) const;

  // Runs the literal definitions, then the code. False, with a reason, on a
  // token the evaluator does not know or a program that runs off its end.
  bool Run(const std::vector<uint32_t>& literals, const std::vector<uint32_t>& code, std::string& error);

 private:
  struct Source {
    uint32_t type = 0, number = 0, modifier = 0x3210;  // default: x y z w
  };
  struct Destination {
    uint32_t type = 0, number = 0, modifier = 0xFF & 0x55;
  };
  bool ReadRegister(const std::vector<uint32_t>& t, size_t& at, uint32_t& type, uint32_t& number, uint32_t& modifier,
                    bool& hasModifier, std::string& error);
  std::array<float, 4> Read(const Source& s) const;
  void Write(const Destination& d, const std::array<float, 4>& v);
  Lanes ReadBits(const Source& s) const;
  void WriteBits(const Destination& d, const Lanes& v);

  std::map<uint64_t, Lanes> registers_;
};

}  // namespace vxtest
