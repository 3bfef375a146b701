// IL token builders for the driver layer's patcher tests, and the sample
// streams that the patcher fuzz target takes as its seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver/il_stream.h"
#include "il_opcodes.h"

namespace iltest {

using Tokens = std::vector<uint32_t>;

constexpr uint32_t kLang = 1;
constexpr uint32_t kVertexVersion = 0x200;
constexpr uint32_t kPixelVersion = 0x10200;
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t kImm = 1u << 27;

constexpr uint32_t Op(uint32_t opcode, uint32_t control = 0) { return opcode | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t number, uint32_t flags = 0) {
  return (number & 0xFFFF) | (type << 16) | flags;
}

// An operand token alone, and one with its modifier word (mask or swizzle).
inline Tokens R(uint32_t type, uint32_t number) { return {Reg(type, number)}; }
inline Tokens M(uint32_t type, uint32_t number, uint32_t modifier) {
  return {Reg(type, number, kMod), modifier};
}

// One instruction: the opcode token, then the operands' words.
inline Tokens I(uint32_t opToken, std::initializer_list<Tokens> operands = {}) {
  Tokens t{opToken};
  for (const Tokens& o : operands) t.insert(t.end(), o.begin(), o.end());
  return t;
}

inline Tokens Cat(std::initializer_list<Tokens> parts) {
  Tokens out;
  for (const Tokens& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A stream over an exact-size copy of the tokens, so that a read past the
// last token trips the address sanitizer.
class Stream {
 public:
  explicit Stream(const Tokens& tokens) : buffer_(new uint32_t[tokens.empty() ? 1 : tokens.size()]) {
    if (!tokens.empty()) std::memcpy(buffer_.get(), tokens.data(), tokens.size() * 4);
    stream.tokens = buffer_.get();
    stream.count = static_cast<uint32_t>(tokens.size());
    stream.capacity = stream.count;
  }
  ~Stream() { stream.tokens = nullptr; }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  __GLKYVILStream stream;

 private:
  std::unique_ptr<uint32_t[]> buffer_;
};

// A stream that a patcher writes; it owns the buffer the patcher leaves.
struct Output {
  Output() = default;
  ~Output() { delete[] stream.tokens; }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Tokens tokens() const { return Tokens(stream.tokens, stream.tokens + stream.count); }
  __GLKYVILStream stream;
};

// Position of `needle` in `hay` (hay.size() when absent).
inline size_t Find(const Tokens& hay, const Tokens& needle, size_t from = 0) {
  if (needle.empty() || needle.size() > hay.size()) return hay.size();
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) return i;
  }
  return hay.size();
}
inline bool Contains(const Tokens& hay, const Tokens& needle) { return Find(hay, needle) != hay.size(); }

// Sample streams: a vertex stage writing position and point size with
// literals, a fragment stage with colour, coordinates, derivatives, a folded
// compare and a half normalisation, and a half-precision stage for the
// precision patcher.
struct Sample {
  std::string name;
  Tokens tokens;
};

inline std::vector<Sample> PatchSamples() {
  using namespace std;
  const uint32_t t = IL_REGTYPE_TEMP, c = IL_REGTYPE_CONST_FLOAT, ht = IL_REGTYPE_HALF_TEMP;
  vector<Sample> s;
  s.push_back({"vertex",
               Cat({{kLang, kVertexVersion},
                    I(Op(IL_OP_DCLV, 0x0), {R(IL_REGTYPE_VERTEX, 0)}),
                    I(Op(IL_OP_DEF), {R(c, 3)}), {0x3F800000, 0, 0, 0x3F800000},
                    I(Op(IL_OP_MUL), {M(t, 0, 0x55), R(IL_REGTYPE_VERTEX, 0), M(c, 0, 0x3210)}),
                    I(Op(IL_OP_MAD), {R(IL_REGTYPE_POS, 0), R(t, 0), R(c, 1), R(c, 3)}),
                    I(Op(IL_OP_MOV), {M(IL_REGTYPE_SPRITE, 0, 0x01), M(c, 2, 0x0000)}),
                    I(Op(IL_OP_ENDMAIN)), I(Op(IL_OP_END))})});
  s.push_back({"fragment",
               Cat({{kLang, kPixelVersion},
                    I(Op(IL_OP_DCLPI, 0x1FF), {R(IL_REGTYPE_WINCOORD, 0)}),
                    I(Op(IL_OP_DCLPI, 0xFF), {R(IL_REGTYPE_INTERP, 1)}),
                    I(Op(IL_OP_MUL), {M(t, 1, 0x55), M(IL_REGTYPE_WINCOORD, 0, 0x3210), R(c, 0)}),
                    I(Op(IL_OP_DSX), {M(t, 2, 0x05), R(IL_REGTYPE_INTERP, 1)}),
                    I(Op(IL_OP_DSY), {M(t, 3, 0x05), R(IL_REGTYPE_INTERP, 1)}),
                    I(Op(IL_OP_NRM), {M(ht, 4, 0x15), M(IL_REGTYPE_HALF_INTERP, 1, 0x3210)}),
                    I(Op(IL_OP_CMP, 2), {M(t, 5, 0x01), M(t, 5, 0x0000), M(t, 5, 0x5555), M(t, 5, 0x4444)}),
                    I(Op(IL_OP_IFC), {R(t, 5), M(t, 5, 0x4444)}),
                    I(Op(IL_OP_KILL), {R(t, 1)}),
                    I(Op(IL_OP_ENDIF)),
                    I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 0), R(t, 1)}),
                    I(Op(IL_OP_ENDMAIN)), I(Op(IL_OP_END))})});
  s.push_back({"half",
               Cat({{kLang, kPixelVersion},
                    I(Op(IL_OP_DEF), {R(IL_REGTYPE_CONST_HALF, 2)}), {0x3C00, 0xBC00, 0x0000, 0x7C00},
                    I(Op(IL_OP_CVT, 83), {R(t, 1), R(ht, 2)}),
                    I(Op(IL_OP_ADD), {R(ht, 7), R(t, 7), R(IL_REGTYPE_CONST_HALF, 2)}),
                    I(Op(IL_OP_SAMPLE), {R(ht, 3), R(IL_REGTYPE_HALF_INTERP, 0)}),
                    I(Op(IL_OP_MOV), {R(IL_REGTYPE_HALF_PCOLOR, 0), R(ht, 3)}),
                    I(Op(IL_OP_ENDMAIN)), I(Op(IL_OP_END))})});
  return s;
}

}  // namespace iltest
