#include "support/zentho_machine.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vxtest {

namespace {

float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

uint32_t Bits(uint64_t v, unsigned from, unsigned count) {
  return static_cast<uint32_t>((v >> from) & ((uint64_t{1} << count) - 1));
}

// The register value a run starts from: a NaN with a payload, so that a
// read of a register nothing wrote shows in the result.
const float kUnwritten = FromBits(0x7FC0DEADu);

float Clamp01(float x) {
  if (std::isnan(x)) return 0.0f;  // the clamp maps a NaN to 0
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// max and min choose the first operand when the comparison holds, so a
// move written as max(a, a) copies a's bits exactly (also a NaN or -0).
float Max(float a, float b) { return a >= b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", v);
  return s;
}

// x rounded to the nearest IEEE half-precision value (ties to even):
// infinite beyond the largest half, the subnormal steps of 2^-24 below
// 2^-14.
float RoundToHalf(float x) {
  if (std::isnan(x) || std::isinf(x) || x == 0.0f) return x;
  const double a = std::fabs(static_cast<double>(x));
  if (a >= 65520.0) return std::copysign(std::numeric_limits<float>::infinity(), x);
  int e = 0;
  std::frexp(a, &e);  // a = m 2^e, m in [0.5, 1)
  const double step = e - 1 < -14 ? std::ldexp(1.0, -24) : std::ldexp(1.0, e - 1 - 10);
  double q = a / step;
  const double f = std::floor(q);
  q = (q - f > 0.5 || (q - f == 0.5 && std::fmod(f, 2.0) != 0.0)) ? f + 1.0 : f;
  return static_cast<float>(std::copysign(q * step, static_cast<double>(x)));
}

// Channel selector c of an 8-bit relative swizzle field.
uint32_t Selector(uint32_t field, uint32_t c) { return (c + ((field >> (2 * c)) & 3u)) & 3u; }

}  // namespace

ZenthoMachine::ZenthoMachine() {
  for (auto& r : regs_) r = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  std::memset(constants_, 0, sizeof constants_);
  std::memset(constantSet_, 0, sizeof constantSet_);
  std::memset(loops_, 0, sizeof loops_);
  std::memset(loopSet_, 0, sizeof loopSet_);
  std::memset(defined_, 0, sizeof defined_);
  std::memset(absolute_, 0, sizeof absolute_);
  std::memset(absoluteSet_, 0, sizeof absoluteSet_);
}

void ZenthoMachine::SetConstant(uint32_t n, uint32_t c, float value) {
  if (n >= 256 || c >= 4) return;
  constants_[n][c] = value;
  constantSet_[n] |= static_cast<uint8_t>(1u << c);
}
void ZenthoMachine::SetAbsoluteConstantBits(uint32_t n, uint32_t c, uint32_t bits) {
  if (n >= 256 || c >= 4) return;
  absolute_[n][c] = FromBits(bits);
  absoluteSet_[n] |= static_cast<uint8_t>(1u << c);
}
void ZenthoMachine::FillConstant(uint32_t n, uint32_t c, float value) {
  if (n < 256 && c < 4 && (constantSet_[n] & (1u << c)) == 0) SetConstant(n, c, value);
}
void ZenthoMachine::ClearConstant(uint32_t n, uint32_t c) {
  if (n < 256 && c < 4) constantSet_[n] = static_cast<uint8_t>(constantSet_[n] & ~(1u << c));
}
bool ZenthoMachine::ConstantGiven(uint32_t n, uint32_t c) const {
  return n < 256 && c < 4 && (constantSet_[n] & (1u << c)) != 0;
}
void ZenthoMachine::SetConstantBits(uint32_t n, uint32_t c, uint32_t bits) { SetConstant(n, c, FromBits(bits)); }
void ZenthoMachine::SetLoopConstant(uint32_t n, int32_t count, int32_t start, int32_t step) {
  if (n >= 32) return;
  loops_[n][0] = count;
  loops_[n][1] = start;
  loops_[n][2] = step;
  loopSet_[n] = true;
}
void ZenthoMachine::SetBoolConstant(uint32_t n, bool value) { bools_[n] = value; }
void ZenthoMachine::SetRegister(uint32_t r, const MachineVec4& value) {
  regs_[r & 63] = value;
  defined_[r & 63] = 0xF;
}
void ZenthoMachine::SetRegisterLane(uint32_t r, uint32_t c, float value) {
  if (c >= 4) return;
  regs_[r & 63][c] = value;
  SetDefined(r, c, true);
}
void ZenthoMachine::SetRegisterWithoutValue(uint32_t r, const std::string& origin) {
  regs_[r & 63] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  defined_[r & 63] = 0;
  for (std::string& o : registerOrigin_[r & 63]) o = origin;
}
void ZenthoMachine::SetRegisterLaneWithoutValue(uint32_t r, uint32_t c, const std::string& origin) {
  regs_[r & 63][c & 3] = kUnwritten;
  SetDefined(r & 63, c & 3, false);
  registerOrigin_[r & 63][c & 3] = origin;
}
void ZenthoMachine::SetDefined(uint32_t r, uint32_t c, bool defined) {
  defined_[r & 63] = static_cast<uint8_t>(defined ? defined_[r & 63] | 1u << c : defined_[r & 63] & ~(1u << c));
}
void ZenthoMachine::SetVertexElement(uint32_t constant, const MachineVec4& value) { vertexElements_[constant] = value; }
void ZenthoMachine::SetUnboundVertexElement(uint32_t constant) { unboundElements_.insert(constant); }
void ZenthoMachine::SetTexture(uint32_t t, const MachineVec4& colour) { textures_[t] = colour; }
void ZenthoMachine::SetCoordinateTexture(uint32_t t) { coordinateTextures_.insert(t); }

bool ZenthoMachine::Fail(std::string& error, const std::string& why) {
  error = "instruction word " + std::to_string(word_) + ": " + why;
  return false;
}

// A pixel run ends: a channel it exported from a value nothing gave and did
// not export again from a given value fails the run, unless a kill fired
// (the pixel writes no colour then).
bool ZenthoMachine::Finish(std::string& error) {
  if (keepExportsWithoutValue_ || killed_) return true;
  for (const auto& [target, lanes] : pendingExports_)
    for (const std::string& reason : lanes)
      if (!reason.empty()) {
        error = reason;
        return false;
      }
  return true;
}

bool ZenthoMachine::Run(const uint8_t* image, uint32_t bytes, uint32_t cfWords, std::string& error) {
  word_ = 0;
  if (cfWords == 0 || uint64_t{cfWords} * 6 > bytes) {
    error = "the image holds no CF program of " + std::to_string(cfWords) + " words";
    return false;
  }
  auto cfWord = [&](uint32_t i) {
    uint64_t v = 0;
    for (int b = 5; b >= 0; --b) v = v << 8 | image[size_t{i} * 6 + static_cast<size_t>(b)];
    return v;
  };
  struct Loop {
    uint32_t id;
    int32_t done;
  };
  std::vector<Loop> loops;
  std::vector<uint32_t> calls;
  uint32_t pc = 0;
  for (uint64_t steps = 0;; ++steps) {
    if (steps > 1000000) {
      error = "the CF program runs more than a million steps";
      return false;
    }
    if (pc >= cfWords) {
      error = "the CF program runs past its end (CF index " + std::to_string(pc) + ")";
      return false;
    }
    const uint64_t w = cfWord(pc);
    const uint32_t op = Bits(w, 44, 4);
    const std::string where = "CF word " + std::to_string(pc) + ": ";
    switch (op) {
      case 0:  // NOP
        ++pc;
        break;
      case 1:
      case 2: {  // EXEC, EXEC_END
        clauseWhere_ = where;
        if (!RunClause(image, bytes, w, error)) {
          error = where + error;
          return false;
        }
        if (op == 2) return Finish(error);
        ++pc;
        break;
      }
      case 7: {  // loop
        const uint32_t id = Bits(w, 16, 5);
        if (!loopSet_[id]) {
          error = where + "loop on integer constant i" + std::to_string(id) + ", which was not given";
          return false;
        }
        // A REP loop (bit 13) repeats as a loop does but keeps no loop
        // index; no index is modelled for either.
        if (loops_[id][0] <= 0) {
          pc = Bits(w, 0, 13);
          break;
        }
        loops.push_back({id, 0});
        ++pc;
        break;
      }
      case 8: {  // loop_end
        const uint32_t id = Bits(w, 16, 5);
        if (loops.empty() || loops.back().id != id) {
          error = where + "loop_end of i" + std::to_string(id) + " outside its loop";
          return false;
        }
        Loop& l = loops.back();
        ++l.done;
        // A loop in predicated code ends early once the predicate has the
        // sense the word names (every pixel has left the loop).
        const bool predicatedExit = Bits(w, 21, 1) != 0 && pred_ == (Bits(w, 42, 1) != 0);
        if (l.done < loops_[id][0] && !predicatedExit) {
          pc = Bits(w, 0, 13);
        } else {
          loops.pop_back();
          ++pc;
        }
        break;
      }
      case 9:  // CCALL
        // The assembler writes every call with the force bit; a call on a
        // condition is not modelled.
        if (Bits(w, 13, 1) == 0) {
          error = where + "a conditional call (force bit clear) is not modelled";
          return false;
        }
        if (calls.size() > 32) {
          error = where + "calls nest more than 32 deep";
          return false;
        }
        calls.push_back(pc + 1);
        ++callsRun_;
        pc = Bits(w, 0, 13);
        break;
      case 10:  // ret
        if (calls.empty()) {
          error = where + "ret without a call";
          return false;
        }
        pc = calls.back();
        calls.pop_back();
        break;
      case 11: {  // JUMP
        if (Bits(w, 43, 1) != 0) {
          error = where + "an absolute jump is not modelled";
          return false;
        }
        bool take = Bits(w, 13, 1) != 0;
        if (!take) {
          const uint32_t b = Bits(w, 34, 8);
          auto it = bools_.find(b);
          if (it == bools_.end()) {
            error = where + "jump on boolean constant b" + std::to_string(b) + ", which was not given";
            return false;
          }
          take = it->second == (Bits(w, 42, 1) != 0);
        }
        pc = take ? Bits(w, 0, 13) : pc + 1;
        break;
      }
      case 12:  // ALLOC: the evaluator keeps every export target
        ++pc;
        break;
      default:
        error = where + "CF opcode " + std::to_string(op) + " is not modelled";
        return false;
    }
  }
}

bool ZenthoMachine::RunClause(const uint8_t* image, uint32_t bytes, uint64_t cf, std::string& error) {
  const uint32_t addr = Bits(cf, 0, 12);
  const uint32_t count = Bits(cf, 12, 4);
  if (count > 6) {
    error = "a clause of " + std::to_string(count) + " words";
    return false;
  }
  for (uint32_t s = 0; s < count; ++s) {
    word_ = addr + s;
    if ((uint64_t{word_} + 1) * 12 > bytes) {
      error = "the clause reads word " + std::to_string(word_) + " past the image";
      return false;
    }
    uint32_t w[3];
    std::memcpy(w, image + size_t{word_} * 12, 12);
    const bool fetch = Bits(cf, 16 + 2 * s, 1) != 0;
    if (!(fetch ? Fetch(w, error) : Alu(w, error))) return false;
  }
  return true;
}

bool ZenthoMachine::ConstantAddressing(const uint32_t w[3], int source, ConstantAccess& access, std::string& error) {
  // Dword 1 bits 29-31 describe the word's constant sources together. Bit
  // 29 alone is the literal mode: every constant source of the word reads
  // the absolute bank. Otherwise the constants read the float-constant
  // bank; bit 31 makes the word's first constant source (counting sources
  // 1, 2, 3) relative and bit 30 its second, and bit 29 then selects the
  // address register (a0) as the index rather than the loop counter. A
  // third constant source has no bit of its own: the encoder writes the
  // bits for the first two constants only, and the scheduler's constant-read
  // model (DaskConstantModel) lets a word read a third constant only of the
  // kind of its second (plain after plain, relative after relative), so the
  // third is addressed as the second, by bit 30.
  const uint32_t mode = w[1] >> 29;
  access = ConstantAccess{};
  if (mode == 1) {
    access.absolute = true;
    return true;
  }
  int ordinal = 0;
  for (int q = 1; q < source; ++q)
    if ((w[2] >> (32 - q) & 1u) == 0) ++ordinal;
  const uint32_t relativeBit = ordinal == 0 ? 4u : 2u;
  if ((mode & relativeBit) == 0) return true;
  if ((mode & 1u) == 0)
    return Fail(error, "constant addressing " + Hex(mode) + " (relative to the loop counter) is not modelled");
  access.relative = true;
  return true;
}

bool ZenthoMachine::ReadSource(const uint32_t w[3], int source, MachineVec4& out, std::string& error) {
  // Source 1, 2, 3 fields: dword 2 bits 16, 8, 0; swizzle dword 1 bits
  // 16, 8, 0; negate dword 1 bits 26, 25, 24; register bit dword 2 bits
  // 31, 30, 29.
  const unsigned shift = static_cast<unsigned>(3 - source) * 8;
  uint32_t field = (w[2] >> shift) & 0xFFu;
  const uint32_t swizzle = (w[1] >> shift) & 0xFFu;
  const bool negate = ((w[1] >> (24 + 3 - source)) & 1u) != 0;
  const bool isRegister = ((w[2] >> (29 + 3 - source)) & 1u) != 0;
  float raw[4];
  bool abs = false;
  bool absoluteBank = false;
  if (isRegister) {
    if ((field & 0x40u) != 0) return Fail(error, "source " + std::to_string(source) + " is relative (not modelled)");
    abs = (field & 0x80u) != 0;
    const MachineVec4& r = regs_[field & 0x3Fu];
    for (int c = 0; c < 4; ++c) raw[c] = r[c];
  } else {
    ConstantAccess access;
    if (!ConstantAddressing(w, source, access, error)) return false;
    if (access.relative) {
      // The constant number is the offset plus the address register that
      // MOVA loaded. The description names the mode, not the index it adds;
      // the code loads the address register right before such reads.
      if (!addressDefined_) {
        for (uint32_t c = 0; c < 4; ++c) {
          taint_ |= 1u << (static_cast<uint32_t>(source - 1) * 4 + c);
          if (origin_[source - 1][c].empty()) origin_[source - 1][c] = "the address register: " + addressOrigin_;
        }
      }
      const int64_t n = int64_t{field} + addressRegister_;
      if (addressDefined_ && (n < 0 || n > 255))
        return Fail(error, "relative constant c" + std::to_string(field) + "[a0 = " + std::to_string(addressRegister_) +
                               "] is outside the constants");
      field = addressDefined_ ? static_cast<uint32_t>(n) : field;
    }
    absoluteBank = access.absolute;
    for (uint32_t c = 0; c < 4; ++c) raw[c] = absoluteBank ? absolute_[field][c] : constants_[field][c];
  }
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t sel = Selector(swizzle, c);
    const uint8_t* set = absoluteBank ? absoluteSet_ : constantSet_;
    const bool given = isRegister ? (defined_[field & 0x3Fu] >> sel & 1u) != 0 : (set[field] >> sel & 1u) != 0;
    if (!given) {
      taint_ |= 1u << (static_cast<uint32_t>(source - 1) * 4 + c);
      std::string& o = origin_[source - 1][c];
      if (o.empty()) {
        if (isRegister && !registerOrigin_[field & 0x3Fu][sel].empty())
          o = registerOrigin_[field & 0x3Fu][sel];
        else
          o = std::string(isRegister ? "R" : absoluteBank ? "absolute c" : "c") + std::to_string(isRegister ? field & 0x3Fu : field) + "." +
              "xyzw"[sel] + " read in word " + std::to_string(word_);
      }
    }
    float v = raw[sel];
    if (abs) v = std::fabs(v);
    if (negate) v = -v;
    out[c] = v;
  }
  return true;
}

bool ZenthoMachine::Alu(const uint32_t w[3], std::string& error) {
  const uint32_t vdst = w[0] & 0x3Fu;
  const bool vrel = (w[0] >> 6 & 1u) != 0;
  const uint32_t sdst = w[0] >> 8 & 0x3Fu;
  const bool bit14 = (w[0] >> 14 & 1u) != 0;
  const bool exportWord = (w[0] >> 15 & 1u) != 0;
  const uint32_t vmask = w[0] >> 16 & 0xFu;
  const uint32_t smask = w[0] >> 20 & 0xFu;
  const bool vclamp = (w[0] >> 24 & 1u) != 0;
  const bool sclamp = (w[0] >> 25 & 1u) != 0;
  const uint32_t sop = w[0] >> 26;
  const uint32_t vop = w[2] >> 24 & 0x1Fu;
  if ((w[1] >> 28 & 1u) != 0 && pred_ != ((w[1] >> 27 & 1u) != 0)) return true;
  taint_ = 0;
  for (auto& per : origin_)
    for (auto& o : per) o.clear();

  // Channels whose value each unit must deliver.
  const uint32_t vwrite = exportWord ? (vmask & ~smask) : vmask;
  uint32_t need = 0;  // bit 4 (source - 1) + c: swizzled channels the vector result uses
  bool newPred = pred_;
  bool kill = false;

  // Vector unit.
  MachineVec4 a{}, b{}, c{}, vr{};
  const bool unary = vop == 8 || vop == 9 || vop == 10 || vop == 19 || vop == 29;
  const bool ternary = vop == 11 || vop == 12 || vop == 13 || vop == 14 || vop == 17;
  if (vop >= 30) return Fail(error, "vector opcode " + std::to_string(vop) + " is not modelled");
  if (!ReadSource(w, 1, a, error)) return false;
  if (!unary && !ReadSource(w, 2, b, error)) return false;
  if (ternary && !ReadSource(w, 3, c, error)) return false;
  const uint32_t perChannel = vwrite | vwrite << 4 | (ternary ? vwrite << 8 : 0u);
  switch (vop) {
    case 0: for (int k = 0; k < 4; ++k) vr[k] = a[k] + b[k]; need = perChannel; break;
    case 1: for (int k = 0; k < 4; ++k) vr[k] = a[k] * b[k]; need = perChannel; break;
    case 2: for (int k = 0; k < 4; ++k) vr[k] = Max(a[k], b[k]); need = perChannel; break;
    case 3: for (int k = 0; k < 4; ++k) vr[k] = Min(a[k], b[k]); need = perChannel; break;
    case 4: for (int k = 0; k < 4; ++k) vr[k] = a[k] == b[k] ? 1.0f : 0.0f; need = perChannel; break;
    case 5: for (int k = 0; k < 4; ++k) vr[k] = a[k] > b[k] ? 1.0f : 0.0f; need = perChannel; break;
    case 6: for (int k = 0; k < 4; ++k) vr[k] = a[k] >= b[k] ? 1.0f : 0.0f; need = perChannel; break;
    case 7: for (int k = 0; k < 4; ++k) vr[k] = a[k] != b[k] ? 1.0f : 0.0f; need = perChannel; break;
    case 8: for (int k = 0; k < 4; ++k) vr[k] = a[k] - std::floor(a[k]); need = vwrite; break;
    case 9: for (int k = 0; k < 4; ++k) vr[k] = std::trunc(a[k]); need = vwrite; break;
    case 10: for (int k = 0; k < 4; ++k) vr[k] = std::floor(a[k]); need = vwrite; break;
    case 11:  // the product is rounded before the add (no fused multiply-add)
      for (int k = 0; k < 4; ++k) {
        const float p = a[k] * b[k];
        vr[k] = p + c[k];
      }
      need = perChannel;
      break;
    case 12: for (int k = 0; k < 4; ++k) vr[k] = a[k] == 0.0f ? b[k] : c[k]; need = perChannel; break;
    case 13: for (int k = 0; k < 4; ++k) vr[k] = a[k] >= 0.0f ? b[k] : c[k]; need = perChannel; break;
    case 14: for (int k = 0; k < 4; ++k) vr[k] = a[k] > 0.0f ? b[k] : c[k]; need = perChannel; break;
    case 15: case 16: {  // products summed in channel order x, y, z(, w)
      const int n = vop == 15 ? 4 : 3;
      float s = a[0] * b[0];
      for (int k = 1; k < n; ++k) {
        const float p = a[k] * b[k];
        s = s + p;
      }
      vr = {s, s, s, s};
      if (vwrite != 0) need = vop == 15 ? 0xFFu : 0x77u;
      break;
    }
    case 17: {
      const float p0 = a[0] * b[0];
      const float p1 = a[1] * b[1];
      const float s = (p0 + p1) + c[0];
      vr = {s, s, s, s};
      if (vwrite != 0) need = 0x133u;
      break;
    }
    case 18: {
      // CUBEv: the machine-code description names the operation and the
      // cube-map expansion reads it as (face t, face s, twice the major
      // axis, face number) of the direction held as source 1 = (z, z, x, y)
      // (source 2 = (y, x, z, z) repeats it); the arithmetic is left open.
      // Chosen: the face selection of the GL cube-map table (the largest
      // magnitude wins, x before y before z on ties; faces +x, -x, +y, -y,
      // +z, -z are 0-5) with that face's s and t.
      const float x = a[2], y = a[3], z = a[0];
      const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
      float sc, tc, ma, face;
      if (ax >= ay && ax >= az) {
        ma = x;
        face = x >= 0.0f ? 0.0f : 1.0f;
        sc = x >= 0.0f ? -z : z;
        tc = -y;
      } else if (ay >= az) {
        ma = y;
        face = y >= 0.0f ? 2.0f : 3.0f;
        sc = x;
        tc = y >= 0.0f ? z : -z;
      } else {
        ma = z;
        face = z >= 0.0f ? 4.0f : 5.0f;
        sc = z >= 0.0f ? x : -x;
        tc = -y;
      }
      vr = {tc, sc, 2.0f * ma, face};
      if (vwrite != 0) need = 0xDu;
      break;
    }
    case 19: {
      const float m = Max(Max(a[0], a[1]), Max(a[2], a[3]));
      vr = {m, m, m, m};
      if (vwrite != 0) need = 0xFu;
      break;
    }
    case 20: case 21: case 22: case 23: {
      // Push: the pixel runs the nested branch when it ran the outer one
      // (nesting count a.w = 0) and the condition on b.x holds; the count
      // goes up by one otherwise. A pixel outside the outer branch does not
      // read b.x (its value there may be one no instruction of the branch
      // gave).
      const float x = b[0];
      const bool cond = vop == 20 ? x == 0.0f : vop == 21 ? x != 0.0f : vop == 22 ? x > 0.0f : x >= 0.0f;
      if (a[3] == 0.0f && cond) {
        vr = {0.0f, 0.0f, 0.0f, 0.0f};
        newPred = true;
      } else {
        const float n = a[3] + 1.0f;
        vr = {n, n, n, n};
        newPred = false;
      }
      need = a[3] == 0.0f ? 0x18u : 0x08u;
      break;
    }
    case 24: case 25: case 26: case 27: {
      // A kill fires when its relation holds in any channel; its result is
      // 1.0 where it fired and 0.0 elsewhere.
      for (int k = 0; k < 4; ++k) {
        const bool fire = vop == 24 ? a[k] == b[k] : vop == 25 ? a[k] > b[k] : vop == 26 ? a[k] >= b[k] : a[k] != b[k];
        vr[k] = fire ? 1.0f : 0.0f;
        kill = kill || fire;
      }
      need = 0xFFu;
      break;
    }
    case 28:  // distance vector (1, a.y * b.y, a.z, b.w)
      vr = {1.0f, a[1] * b[1], a[2], b[3]};
      need = (vwrite & 2u ? 0x22u : 0u) | (vwrite & 4u ? 0x4u : 0u) | (vwrite & 8u ? 0x80u : 0u);
      break;
    case 29: {  // loads the address register from x (rounded to nearest) and passes a on
      const float f = std::floor(a[0] + 0.5f);
      addressRegister_ = std::isfinite(f) && std::fabs(f) < 1e6f ? static_cast<int32_t>(f) : 1000000;
      vr = a;
      need = vwrite | 1u;
      break;
    }
    default: break;
  }
  if (vclamp)
    for (auto& x : vr) x = Clamp01(x);

  // Scalar unit: operand A is source 3's swizzled w channel, B its x channel.
  float sr = 0.0f;
  MachineVec4 s3{};
  const bool constantForm = sop >= 42 && sop <= 47;
  bool constantTaint = false;
  float A = 0.0f, B = 0.0f;
  if (sop == 4 || sop == 41 || sop >= 50)
    return Fail(error, "scalar opcode " + std::to_string(sop) + " is not modelled");
  if (constantForm) {
    // A constant (source 3, its w selector) with a temporary whose number is
    // spread over the opcode's low bit, dword 2 bit 29 and dword 1 bits 2-5.
    uint32_t field = w[2] & 0xFFu;
    ConstantAccess access;
    if (!ConstantAddressing(w, 3, access, error)) return false;
    // Indexing mode 2 adds the address register, as for the other sources.
    if (access.relative && addressDefined_) {
      const int64_t n = int64_t{field} + addressRegister_;
      if (n < 0 || n > 255)
        return Fail(error, "relative constant c" + std::to_string(field) + "[a0 = " + std::to_string(addressRegister_) +
                               "] is outside the constants");
      field = static_cast<uint32_t>(n);
    }
    const uint32_t sel = Selector(w[1] & 0xFFu, 3);
    const bool absolute = access.absolute;
    const bool constantGiven = ((absolute ? absoluteSet_ : constantSet_)[field] & (1u << sel)) != 0;
    const bool addressGiven = !access.relative || addressDefined_;
    A = absolute ? absolute_[field][sel] : constants_[field][sel];
    const uint32_t r = (sop & 1u) | (w[2] >> 29 & 1u) << 1 | (w[1] >> 2 & 0xFu) << 2;
    const uint32_t channel = w[1] & 3u;
    B = regs_[r][channel];
    // Source 3's one negate bit negates both operands, as it does when both
    // come from source 3's channels (the listing shows it on both).
    if ((w[1] >> 24 & 1u) != 0) {
      A = -A;
      B = -B;
    }
    const bool registerGiven = (defined_[r] >> channel & 1u) != 0;
    constantTaint = !constantGiven || !addressGiven || !registerGiven;
    // The origin names the operand without a value as the other sources'
    // reads do: the address register, the constant channel, or where the
    // temporary's channel got its lack of value from (a fetch of an
    // unbound attribute, say), so that a run's failure traces back to it.
    const std::string word = " read in word " + std::to_string(word_);
    if (!addressGiven)
      origin_[2][3] = "the address register: " + addressOrigin_;
    else if (!constantGiven)
      origin_[2][3] = std::string(absolute ? "absolute c" : "c") + std::to_string(field) + "." + "xyzw"[sel] + word;
    else if (!registerGiven)
      origin_[2][3] = !registerOrigin_[r][channel].empty()
                          ? registerOrigin_[r][channel]
                          : "R" + std::to_string(r) + "." + "xyzw"[channel] + word;
  } else {
    if (!ReadSource(w, 3, s3, error)) return false;
    A = s3[3];
    B = s3[0];
  }
  const bool binary = sop == 0 || sop == 2 || sop == 5 || sop == 6 || sop == 25;
  const bool sideEffect = (sop >= 27 && sop <= 39);
  const float maxf = FLT_MAX;
  switch (sop) {
    case 0: sr = A + B; break;
    case 1: sr = A + prevScalar_; break;
    case 2: sr = A * B; break;
    case 3: sr = A * prevScalar_; break;
    case 5: sr = Max(A, B); break;
    case 6: sr = Min(A, B); break;
    case 7: sr = A == 0.0f ? 1.0f : 0.0f; break;
    case 8: sr = A > 0.0f ? 1.0f : 0.0f; break;
    case 9: sr = A >= 0.0f ? 1.0f : 0.0f; break;
    case 10: sr = A != 0.0f ? 1.0f : 0.0f; break;
    case 11: sr = A - std::floor(A); break;
    case 12: sr = std::trunc(A); break;
    case 13: sr = std::floor(A); break;
    case 14: sr = std::exp2(A); break;
    case 15: sr = std::log2(A); if (std::isinf(sr) && sr < 0) sr = -maxf; break;  // clamps -inf
    case 16: sr = std::log2(A); break;
    // The three reciprocal forms differ in what they make of an infinite
    // result: IEEE keeps it, CLAMP gives the largest float, FF gives zero
    // (of the same sign).
    case 17: sr = 1.0f / A; if (std::isinf(sr)) sr = std::copysign(maxf, sr); break;
    case 18: sr = 1.0f / A; if (std::isinf(sr)) sr = std::copysign(0.0f, sr); break;
    case 19: sr = 1.0f / A; break;
    case 20: sr = 1.0f / std::sqrt(A); if (std::isinf(sr)) sr = std::copysign(maxf, sr); break;
    case 21: sr = 1.0f / std::sqrt(A); if (std::isinf(sr)) sr = std::copysign(0.0f, sr); break;
    case 22: sr = 1.0f / std::sqrt(A); break;
    case 23: case 24: {
      const float f = sop == 23 ? std::floor(A + 0.5f) : std::floor(A);
      addressRegister_ = std::isfinite(f) && std::fabs(f) < 1e6f ? static_cast<int32_t>(f) : 1000000;
      sr = A;
      break;
    }
    case 25: sr = A - B; break;
    case 26: sr = A - prevScalar_; break;
    // Predicate sets: the predicate becomes the relation of A to 0, the
    // result 0 where it holds and 1 elsewhere.
    case 27: case 28: case 29: case 30: {
      const bool p = sop == 27 ? A == 0.0f : sop == 28 ? A != 0.0f : sop == 29 ? A > 0.0f : A >= 0.0f;
      newPred = p;
      sr = p ? 0.0f : 1.0f;
      break;
    }
    case 31:  // invert: a nesting count of 1 becomes 0 (run), 0 becomes 1
      if (A == 1.0f) {
        sr = 0.0f;
        newPred = true;
      } else {
        sr = A == 0.0f ? 1.0f : A;
        newPred = false;
      }
      break;
    case 32:  // pop one nesting level
      if (A - 1.0f <= 0.0f) {
        sr = 0.0f;
        newPred = true;
      } else {
        sr = A - 1.0f;
        newPred = false;
      }
      break;
    case 33: sr = maxf; newPred = false; break;
    case 34: sr = A; newPred = A == 0.0f; break;
    case 35: case 36: case 37: case 38: case 39: {
      const bool fire = sop == 35 ? A == 0.0f : sop == 36 ? A > 0.0f : sop == 37 ? A >= 0.0f : sop == 38 ? A != 0.0f : A == 1.0f;
      sr = fire ? 1.0f : 0.0f;
      kill = kill || fire;
      break;
    }
    case 40: sr = std::sqrt(A); break;
    case 42: case 43: sr = A * B; break;
    case 44: case 45: sr = A + B; break;
    case 46: case 47: sr = A - B; break;
    case 48: sr = std::sin(A); break;  // radians
    case 49: sr = std::cos(A); break;
    default: break;
  }
  if (sclamp) sr = Clamp01(sr);

  // Which result channels depend on a value nothing gave (bit k vector
  // channel k, bit 4 the scalar result); a side effect that depends on one
  // ends the run.
  uint32_t vtaint = 0;
  const auto src = [&](int source, int k) { return (taint_ >> ((source - 1) * 4 + k) & 1u) != 0; };
  const bool reduces = (vop >= 15 && vop <= 19);
  const bool pushes = (vop >= 20 && vop <= 23);
  for (int k = 0; k < 4; ++k) {
    bool t;
    if (reduces || pushes || vop == 29) {
      t = (taint_ & need) != 0;
    } else if (vop >= 12 && vop <= 14) {
      // A select depends on its condition and on the operand it picks
      // only: the other one may hold anything (a run-time index into an
      // array whose other elements are not yet written, say).
      const bool first = vop == 12 ? a[k] == 0.0f : vop == 13 ? a[k] >= 0.0f : a[k] > 0.0f;
      t = src(1, k) || (first ? src(2, k) : src(3, k));
    } else if (vop == 28) {
      t = (k == 1 && (src(1, 1) || src(2, 1))) || (k == 2 && src(1, 2)) || (k == 3 && src(2, 3));
    } else if (vop >= 12 && vop <= 14 && !src(1, k)) {
      // A select on a condition that has a value delivers only the operand
      // it picks: the other may be a register nothing wrote yet (a value
      // kept from an earlier pass of a loop, say).
      const bool first = vop == 12 ? a[k] == 0.0f : vop == 13 ? a[k] >= 0.0f : a[k] > 0.0f;
      t = src(first ? 2 : 3, k);
    } else {
      t = src(1, k) || (!unary && src(2, k)) || (ternary && src(3, k));
    }
    if (t) vtaint |= 1u << k;
  }
  const bool staint = constantForm ? constantTaint : ((taint_ >> 11 & 1u) != 0 || (binary && (taint_ >> 8 & 1u) != 0));
  const bool vectorSide = (vop >= 20 && vop <= 27);
  if (vop == 29) {
    addressDefined_ = !src(1, 0);
    addressOrigin_ = addressDefined_ ? "" : origin_[0][0];
  }
  if (sop == 23 || sop == 24) {
    addressDefined_ = !staint;
    addressOrigin_ = addressDefined_ ? "" : (origin_[2][3].empty() ? "?" : origin_[2][3]);
  }
  // The origin of a tainted vector channel k or of the scalar result.
  const auto vorigin = [&](int k) -> std::string {
    for (int q = 1; q <= 3; ++q)
      if (src(q, k)) return origin_[q - 1][k];
    for (const auto& per : origin_)
      for (const std::string& o : per)
        if (!o.empty()) return o;
    return "?";
  };
  const std::string sorigin = !origin_[2][3].empty() ? origin_[2][3] : !origin_[2][0].empty() ? origin_[2][0] : "?";
  if (vectorSide && (taint_ & need) != 0)
    return Fail(error, "sets the predicate or kills from a value nothing gave (" + vorigin(0) + ")");
  if (sideEffect && staint) return Fail(error, "sets the predicate or kills from a value nothing gave (" + sorigin + ")");

  // Results. In an export word a channel with neither mask bit is forced to
  // zero when the fill bit is set: the encoding keeps one fill bit for the
  // word, so a channel left unwritten beside a forced-zero one reads as
  // forced zero too.
  if (exportWord) {
    if (vrel) return Fail(error, "a relative export target is not modelled");
    MachineExport& e = exports_[vdst];
    for (uint32_t k = 0; k < 4; ++k) {
      const bool v = (vmask >> k & 1u) != 0, s = (smask >> k & 1u) != 0;
      float x;
      if (v && s) x = 1.0f;
      else if (v) x = vr[k];
      else if (s) x = sr;
      else if (bit14) x = 0.0f;
      else continue;
      if ((v && !s && (vtaint >> k & 1u)) || (s && !v && staint)) {
        const std::string origin = v ? vorigin(static_cast<int>(k)) : sorigin;
        if (keepExportsWithoutValue_ && vdst < 48) {
          e.value[k] = kUnwritten;
          e.lanes |= 1u << k;
          e.withoutValue |= 1u << k;
          e.origin = "channel " + std::string(1, "xyzw"[k]) + " of vertex export " + std::to_string(vdst) +
                     " computed from a value nothing gave (" + origin + ")";
          continue;
        }
        const std::string why = std::string("exports channel ") + "xyzw"[k] + " of target " + std::to_string(vdst) +
                                " computed from a value nothing gave (" + origin + ")";
        if (keepExportsWithoutValue_) return Fail(error, why);
        // A pixel run: a later export of the channel may still give it a
        // value, and a kill makes it no colour at all (Finish).
        e.value[k] = kUnwritten;
        e.lanes |= 1u << k;
        e.withoutValue |= 1u << k;
        e.origin = why;
        pendingExports_[vdst][k] = clauseWhere_ + "instruction word " + std::to_string(word_) + ": " + why;
        continue;
      }
      e.value[k] = x;
      e.lanes |= 1u << k;
      e.withoutValue &= ~(1u << k);
      if (auto pending = pendingExports_.find(vdst); pending != pendingExports_.end()) pending->second[k].clear();
    }
  } else {
    if (vrel && vmask != 0) return Fail(error, "a relative vector destination is not modelled");
    if (bit14 && smask != 0) return Fail(error, "a relative scalar destination is not modelled");
    // One word writes each register channel once: which of two results
    // would stay is not defined.
    if (vdst == sdst && (vmask & smask) != 0)
      return Fail(error, "writes channel " + std::string(1, "xyzw"[__builtin_ctz(vmask & smask)]) + " of R" +
                             std::to_string(vdst) + " twice in one instruction word");
    for (uint32_t k = 0; k < 4; ++k)
      if (vmask >> k & 1u) {
        regs_[vdst][k] = vr[k];
        SetDefined(vdst, k, (vtaint >> k & 1u) == 0);
        if (vtaint >> k & 1u) registerOrigin_[vdst][k] = vorigin(static_cast<int>(k));
      }
    for (uint32_t k = 0; k < 4; ++k)
      if (smask >> k & 1u) {
        regs_[sdst][k] = sr;
        SetDefined(sdst, k, !staint);
        if (staint) registerOrigin_[sdst][k] = sorigin;
      }
  }
  prevScalar_ = sr;
  pred_ = newPred;
  killed_ = killed_ || kill;
  return true;
}

bool ZenthoMachine::Fetch(const uint32_t w[3], std::string& error) {
  // Every instruction word starts as the empty ALU word; a fetch slot that
  // still holds it had no fetch encoded.
  if (w[0] == 0x14000000u && w[1] == 0 && w[2] == 0xE2000000u)
    return Fail(error, "a fetch slot holds the empty instruction word (no fetch was encoded in it)");
  const uint64_t v = uint64_t{w[0]} | uint64_t{w[1]} << 32;
  if (Bits(v, 63, 1) != 0 && pred_ != ((w[2] >> 31) != 0)) return true;
  const uint32_t op = Bits(v, 0, 5);
  const uint32_t dst = Bits(v, 12, 6);
  const uint32_t constant = Bits(v, 20, 5);
  if (Bits(v, 18, 1) != 0) return Fail(error, "a relative fetch destination is not modelled");
  MachineVec4 fetched{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t coordinateGap = 0;  // fetched channels from registers nothing wrote
  if (op == 0 && Bits(v, 19, 1) == 1 && unboundElements_.count(constant) != 0) {
    // No attribute is bound to the fetch constant: the fetched channels
    // hold no value.
    for (uint32_t k = 0; k < 4; ++k) {
      if (Bits(v, 32 + 3 * k, 3) == 7) continue;
      regs_[dst][k] = kUnwritten;
      SetDefined(dst, k, false);
      registerOrigin_[dst][k] =
          "vertex fetch of fetch constant " + std::to_string(constant) + ", to which no attribute is bound";
    }
    return true;
  }
  if (op == 0) {
    if (Bits(v, 19, 1) != 1) return Fail(error, "a vertex fetch without FETCH_VALID");
    const uint32_t format = Bits(v, 48, 6);
    int components = 0;
    bool half = false;
    switch (format) {
      case 36: components = 1; break;  // FMT_32_FLOAT
      case 37: components = 2; break;  // FMT_32_32_FLOAT
      case 57: components = 3; break;  // FMT_32_32_32_FLOAT
      case 38: components = 4; break;  // FMT_32_32_32_32_FLOAT
      case 30: components = 1; half = true; break;  // FMT_16_FLOAT
      case 31: components = 2; half = true; break;  // FMT_16_16_FLOAT
      case 32: components = 4; half = true; break;  // FMT_16_16_16_16_FLOAT
      default: return Fail(error, "vertex data format " + std::to_string(format) + " is not modelled");
    }
    if (Bits(v, 56, 6) != 0) return Fail(error, "a vertex fetch with an exponent adjust is not modelled");
    auto it = vertexElements_.find(constant);
    if (it == vertexElements_.end())
      return Fail(error, "vertex fetch of fetch constant " + std::to_string(constant) + ", for which no element was given");
    // A 16-bit float format holds the element as IEEE half precision: the
    // value given is stored rounded to it.
    for (int k = 0; k < components; ++k) fetched[k] = half ? RoundToHalf(it->second[k]) : it->second[k];
  } else if (op == 1 && coordinateTextures_.count(constant) != 0) {
    // The coordinates the sample was taken at: the three selected channels
    // of the source register; a channel nothing wrote stays unwritten.
    if (Bits(v, 11, 1) != 0) return Fail(error, "a relative fetch source is not modelled");
    const uint32_t src = Bits(v, 5, 6);
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t sel = Bits(v, 26 + 2 * k, 2);
      fetched[k] = regs_[src][sel];
      if ((defined_[src] >> sel & 1u) == 0) coordinateGap |= 1u << k;
    }
  } else if (op == 1) {
    auto it = textures_.find(constant);
    if (it == textures_.end())
      return Fail(error, "texture fetch of constant " + std::to_string(constant) + ", for which no texture was given");
    fetched = it->second;
  } else if (op >= 24 && op <= 27) {
    // SETTEXLOD, SETGRADIENTH, SETGRADIENTV, SETFILTER4WEIGHTS set sampler
    // state for later samples and write no register; the texture model
    // gives one colour whatever the level or filter.
    for (uint32_t k = 0; k < 4; ++k)
      if (Bits(v, 32 + 3 * k, 3) != 7) return Fail(error, "a state-setting fetch that writes a register");
    return true;
  } else {
    return Fail(error, "fetch opcode " + std::to_string(op) + " is not modelled");
  }
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t sel = Bits(v, 32 + 3 * k, 3);
    if (sel == 7) continue;
    if (sel == 6) return Fail(error, "destination select 6 is not defined");
    regs_[dst][k] = sel < 4 ? fetched[sel] : (sel == 4 ? 0.0f : 1.0f);
    const bool gap = sel < 4 && (coordinateGap >> sel & 1u) != 0;
    SetDefined(dst, k, !gap);
    if (gap) registerOrigin_[dst][k] = "a sample coordinate nothing wrote, fetched in word " + std::to_string(word_);
  }
  return true;
}

}  // namespace vxtest
