#include "support/il_eval.h"

#include <cstdint>
#include <cmath>
#include <cstring>

namespace vxtest {

namespace {

uint64_t Key(uint32_t type, uint32_t number) { return uint64_t{type} << 32 | number; }
float F(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint32_t B(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Opcode numbers and their source counts; every one here has a destination.
enum : uint32_t {
  kAbs = 1, kAtan = 5, kCmp = 13, kDef = 28, kDiv = 32, kDp2add = 33, kDp3 = 34, kDp4 = 35, kElse = 39,
  kEndif = 41, kFlr = 48, kFrc = 49, kFunc = 50, kIfc = 52, kIfnz = 53, kMad = 64, kMax = 65, kMin = 68,
  kMov = 71, kMul = 73, kRcp = 81, kRet = 83, kRsq = 85, kSgn = 87, kTrc = 99, kSqrt = 90, kSub = 91, kAdd = 3,
  kClamp = 10, kExn = 44, kLn = 58, kRoundNear = 180, kLrp = 63, kPow = 78,
  kCrs = 19, kDist = 31, kFaceforward = 47, kReflect = 82,
  // Integer and bit opcodes, and the conversion by formats.
  kINot = 142, kIOr = 143, kIXor = 144, kIAdd = 145, kIMad = 146, kIMax = 147, kIMin = 148, kIMul = 149,
  kIEq = 151, kIGe = 152, kILt = 153, kINegate = 154, kINe = 155, kIShl = 156, kIShr = 157, kUShr = 158,
  kUMax = 162, kUMin = 163, kULt = 164, kUGe = 165, kUMul = 166, kAnd = 172, kCmovLogical = 173, kCvt = 348,
};

bool IsIntegerOp(uint32_t op) {
  return (op >= kINot && op <= kUMul && op != 150 && op != 159 && op != 160 && op != 161) || op == kAnd ||
         op == kCmovLogical || op == kCvt;
}

int SourceCount(uint32_t op) {
  switch (op) {
    case kAbs: case kAtan: case kFlr: case kFrc: case kMov: case kRcp: case kRsq: case kSgn: case kSqrt: case kTrc:
    case kExn: case kLn: case kRoundNear: case kINot: case kINegate: case kCvt: return 1;
    case kIOr: case kIXor: case kIAdd: case kIMax: case kIMin: case kIMul: case kIEq: case kIGe: case kILt:
    case kINe: case kIShl: case kIShr: case kUShr: case kUMax: case kUMin: case kULt: case kUGe: case kUMul:
    case kAnd: return 2;
    case kIMad: case kCmovLogical: return 3;
    case kAdd: case kSub: case kMul: case kDiv: case kDp3: case kDp4: case kMax: case kMin: case kPow:
    case kCrs: case kDist: case kReflect: return 2;
    case kMad: case kCmp: case kDp2add: case kClamp: case kLrp: case kFaceforward: return 3;
    default: return -1;
  }
}

bool Holds(uint32_t relop, float a, float b) {
  switch (relop) {
    case 0: return a != b;
    case 1: return a == b;
    case 2: return a >= b;
    case 3: return a > b;
    case 4: return a <= b;
    case 5: return a < b;
    default: return false;
  }
}

// IEEE binary16 from a float, rounded to nearest even; and back.
uint32_t HalfFromFloat(float f) {
  const uint32_t x = B(f);
  const uint32_t sign = (x >> 16) & 0x8000u;
  const uint32_t magnitude = x & 0x7FFFFFFFu;
  if (magnitude > 0x7F800000u) return sign | 0x7E00u;  // NaN
  if (magnitude >= 0x477FF000u) return sign | 0x7C00u;  // rounds past the largest half
  if (magnitude < 0x38800000u) {
    // A half subnormal (or zero): the value in units of 2^-24, rounded to even.
    const double units = static_cast<double>(F(magnitude)) * 16777216.0;
    return sign | static_cast<uint32_t>(std::nearbyint(units));
  }
  const uint32_t exponent = ((magnitude >> 23) - 112u) << 10;
  const uint32_t mantissa = magnitude & 0x7FFFFFu;
  uint32_t h = exponent | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0)) ++h;  // may carry into the exponent
  return sign | h;
}
float FloatFromHalf(uint32_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0) {
    const float v = static_cast<float>(mantissa) / 16777216.0f;
    return sign != 0 ? -v : v;
  }
  if (exponent == 31) return F(sign | 0x7F800000u | (mantissa << 13));
  return F(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

// cvt: a lane read in the source format and written in the destination
// format. Formats: 0 f32, 1 u32, 2 i32, 3 f16, 4 u16, 5 i16; a 16-bit format
// uses the low 16 bits of the lane. Float to integer truncates toward zero
// and saturates at the integer's range (NaN gives 0).
uint32_t Convert(uint32_t lane, uint32_t to, uint32_t from) {
  bool isFloat = false;
  double real = 0.0;
  int64_t whole = 0;
  switch (from) {
    case 0: isFloat = true; real = F(lane); break;
    case 1: whole = lane; break;
    case 2: whole = static_cast<int32_t>(lane); break;
    case 3: isFloat = true; real = FloatFromHalf(lane & 0xFFFFu); break;
    case 4: whole = lane & 0xFFFFu; break;
    default: whole = static_cast<int16_t>(lane & 0xFFFFu); break;
  }
  auto integer = [&](int64_t lo, int64_t hi) -> int64_t {
    if (!isFloat) return whole;
    if (std::isnan(real)) return 0;
    const double t = std::trunc(real);
    return t < static_cast<double>(lo) ? lo : (t > static_cast<double>(hi) ? hi : static_cast<int64_t>(t));
  };
  switch (to) {
    case 0: return B(isFloat ? static_cast<float>(real) : static_cast<float>(whole));
    case 1: return static_cast<uint32_t>(integer(0, 0xFFFFFFFFLL));
    case 2: return static_cast<uint32_t>(integer(INT32_MIN, INT32_MAX));
    case 3: return HalfFromFloat(isFloat ? static_cast<float>(real) : static_cast<float>(whole));
    case 4: return static_cast<uint32_t>(integer(0, 0xFFFFFFFFLL)) & 0xFFFFu;
    default: return static_cast<uint32_t>(integer(INT32_MIN, INT32_MAX)) & 0xFFFFu;
  }
}

constexpr float kCmpValues[5] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f};

}  // namespace

void ILEvaluator::Set(uint32_t type, uint32_t number, float x, float y, float z, float w) {
  registers_[Key(type, number)] = {B(x), B(y), B(z), B(w)};
}
void ILEvaluator::SetBits(uint32_t type, uint32_t number, const Lanes& lanes) {
  registers_[Key(type, number)] = lanes;
}
ILEvaluator::Lanes ILEvaluator::GetBits(uint32_t type, uint32_t number) const {
  auto it = registers_.find(Key(type, number));
  return it == registers_.end() ? Lanes{0, 0, 0, 0} : it->second;
}
float ILEvaluator::Get(uint32_t type, uint32_t number, int component) const {
  return F(GetBits(type, number)[static_cast<size_t>(component & 3)]);
}

bool ILEvaluator::ReadRegister(const std::vector<uint32_t>& t, size_t& at, uint32_t& type, uint32_t& number,
                               uint32_t& modifier, bool& hasModifier, std::string& error) {
  if (at >= t.size()) {
    error = "operand past the end";
    return false;
  }
  const uint32_t tok = t[at++];
  number = tok & 0xFFFFu;
  type = (tok >> 16) & 0x7Fu;
  hasModifier = (tok >> 23) & 1u;
  const uint32_t relative = (tok >> 24) & 3u;
  const bool immediate = (tok >> 27) & 1u;
  if (hasModifier) {
    if (at >= t.size()) {
      error = "modifier past the end";
      return false;
    }
    modifier = t[at++];
  }
  if (relative == 2) {
    // Register-relative: the index register's selected x lane, a signed
    // integer, is added to the register number.
    uint32_t indexType = 0, indexNumber = 0, indexModifier = 0x3210;
    bool indexHasModifier = false;
    if (!ReadRegister(t, at, indexType, indexNumber, indexModifier, indexHasModifier, error)) return false;
    const Lanes lanes = GetBits(indexType, indexNumber);
    number += lanes[indexModifier & 3u];
  } else if (relative != 0) {
    error = "relative addressing through the address register is not evaluated";
    return false;
  }
  if (immediate) {
    if (at >= t.size()) {
      error = "offset past the end";
      return false;
    }
    number += t[at++];
  }
  return true;
}

std::array<float, 4> ILEvaluator::Read(const Source& s) const {
  Lanes raw = GetBits(s.type, s.number);
  std::array<float, 4> value{};
  const uint32_t divide = (s.modifier >> 21) & 7u;
  for (int i = 0; i < 4; ++i) {
    const uint32_t field = (s.modifier >> (4 * i)) & 0xFu;
    const uint32_t select = field & 7u;
    float v = select <= 3 ? F(raw[select]) : (select == 4 ? 0.0f : 1.0f);
    if (divide >= 1 && divide <= 3 && select <= 3) v = v / F(raw[divide]);
    if ((s.modifier >> 16) & 1u) v = 1.0f - v;
    if (field & 8u) v = -v;
    value[static_cast<size_t>(i)] = v;
  }
  return value;
}

void ILEvaluator::Write(const Destination& d, const std::array<float, 4>& v) {
  Lanes& r = registers_[Key(d.type, d.number)];
  const bool saturate = (d.modifier >> 8) & 1u;
  for (int i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    float x = mode == 1 ? v[static_cast<size_t>(i)] : (mode == 2 ? 0.0f : 1.0f);
    if (saturate) x = std::isnan(x) ? 0.0f : std::fmin(std::fmax(x, 0.0f), 1.0f);
    r[static_cast<size_t>(i)] = B(x);
  }
}

ILEvaluator::Lanes ILEvaluator::ReadBits(const Source& s) const {
  const Lanes raw = GetBits(s.type, s.number);
  Lanes value{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t field = (s.modifier >> (4 * i)) & 0xFu;
    const uint32_t select = field & 7u;
    uint32_t v = select <= 3 ? raw[select] : (select == 4 ? 0u : B(1.0f));
    if (field & 8u) v = 0u - v;
    value[static_cast<size_t>(i)] = v;
  }
  return value;
}

void ILEvaluator::WriteBits(const Destination& d, const Lanes& v) {
  Lanes& r = registers_[Key(d.type, d.number)];
  for (int i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    r[static_cast<size_t>(i)] = mode == 1 ? v[static_cast<size_t>(i)] : (mode == 2 ? 0u : B(1.0f));
  }
}

namespace {
// The opcodes of counted loops (loop on its control constant, whose x lane
// is the iteration bound); none has a destination.
enum : uint32_t { kBreak = 6, kContinue = 16, kEndloop = 42, kLoop = 62 };
}  // namespace

bool ILEvaluator::Run(const std::vector<uint32_t>& literals, const std::vector<uint32_t>& code, std::string& error) {
  for (size_t at = 0; at < literals.size();) {
    if ((literals[at] & 0xFFFFu) != kDef || at + 6 > literals.size()) {
      error = "literal tokens are not definitions";
      return false;
    }
    const uint32_t reg = literals[at + 1];
    SetBits((reg >> 16) & 0x7Fu, reg & 0xFFFFu, {literals[at + 2], literals[at + 3], literals[at + 4], literals[at + 5]});
    at += 6;
  }
  // Conditional frames: whether the enclosing code runs, and whether this
  // branch's condition held.
  struct Frame {
    bool outer, taken;
  };
  std::vector<Frame> frames;
  // Counted loops: where the body starts, the state at entry, and whether a
  // break or continue has stopped the current iteration. A loop met while
  // not running is scanned once, to its end, without effect.
  struct Loop {
    size_t start;
    size_t ifDepth;
    bool entered;
    bool entryRunning;
    bool broken = false;
    bool skipping = false;
    uint32_t iterations = 0;
    uint32_t bound = 0;
  };
  std::vector<Loop> loops;
  bool running = true;
  auto live = [&] { return running && (loops.empty() || !loops.back().skipping); };
  size_t at = 0;
  while (at < code.size()) {
    const uint32_t tok = code[at++];
    const uint32_t op = tok & 0xFFFFu;
    const uint32_t control = (tok >> 16) & 0x3FFFu;
    if ((tok >> 30) != 0) {
      error = "instruction modifiers are not evaluated";
      return false;
    }
    switch (op) {
      case kLoop: {
        Source c;
        bool hasModifier = false;
        if (!ReadRegister(code, at, c.type, c.number, c.modifier, hasModifier, error)) return false;
        const bool entered = live();
        loops.push_back({at, frames.size(), entered, running});
        loops.back().bound = GetBits(c.type, c.number)[0];
        if (!entered) loops.back().skipping = true;
        if (entered && loops.back().bound == 0) loops.back().skipping = loops.back().broken = true;
        continue;
      }
      case kBreak: case kContinue:
        if (loops.empty()) {
          error = "break or continue outside a loop";
          return false;
        }
        if (live()) {
          loops.back().skipping = true;
          if (op == kBreak) loops.back().broken = true;
        }
        continue;
      case kEndloop: {
        if (loops.empty() || frames.size() != loops.back().ifDepth) {
          error = "endloop without its loop";
          return false;
        }
        Loop& l = loops.back();
        if (l.entered && !l.broken && ++l.iterations < l.bound) {
          if (l.iterations > 1000000u) {
            error = "loop runs too long";
            return false;
          }
          l.skipping = false;
          running = l.entryRunning;
          at = l.start;
          continue;
        }
        running = l.entryRunning;
        loops.pop_back();
        continue;
      }
      case kFunc: ++at; continue;
      case kRet: continue;
      case kElse:
        if (frames.empty()) {
          error = "else without if";
          return false;
        }
        running = frames.back().outer && !frames.back().taken;
        continue;
      case kEndif:
        if (frames.empty()) {
          error = "endif without if";
          return false;
        }
        running = frames.back().outer;
        frames.pop_back();
        continue;
      case kIfc: case kIfnz: {
        Source s[2];
        const int n = op == kIfc ? 2 : 1;
        for (int i = 0; i < n; ++i) {
          bool hasModifier = false;
          if (!ReadRegister(code, at, s[i].type, s[i].number, s[i].modifier, hasModifier, error)) return false;
        }
        const float a = Read(s[0])[0];
        const bool holds = op == kIfc ? Holds(control & 7u, a, Read(s[1])[0]) : a != 0.0f;
        frames.push_back({live(), holds});
        running = live() && holds;
        continue;
      }
      default: break;
    }
    const int n = SourceCount(op);
    if (n < 0) {
      error = "opcode " + std::to_string(op) + " is not evaluated";
      return false;
    }
    Destination d;
    bool hasModifier = false;
    if (!ReadRegister(code, at, d.type, d.number, d.modifier, hasModifier, error)) return false;
    if (!hasModifier) d.modifier = 0x55;
    Source s[3];
    std::array<float, 4> v[3];
    for (int i = 0; i < n; ++i) {
      if (!ReadRegister(code, at, s[i].type, s[i].number, s[i].modifier, hasModifier, error)) return false;
      if (!hasModifier) s[i].modifier = 0x3210;
      v[i] = Read(s[i]);
    }
    if (!live()) continue;
    if (IsIntegerOp(op)) {
      Lanes b[3];
      for (int i = 0; i < n; ++i) b[i] = ReadBits(s[i]);
      Lanes out{};
      for (size_t c = 0; c < 4; ++c) {
        const uint32_t a = b[0][c];
        const uint32_t x = n >= 2 ? b[1][c] : 0;
        const uint32_t y = n >= 3 ? b[2][c] : 0;
        const auto sa = static_cast<int32_t>(a);
        const auto sx = static_cast<int32_t>(x);
        uint32_t v = 0;
        switch (op) {
          case kINot: v = ~a; break;
          case kIOr: v = a | x; break;
          case kIXor: v = a ^ x; break;
          case kAnd: v = a & x; break;
          case kIAdd: v = a + x; break;
          case kIMul: case kUMul: v = a * x; break;
          case kIMad: v = a * x + y; break;
          case kIMax: v = static_cast<uint32_t>(sa > sx ? sa : sx); break;
          case kIMin: v = static_cast<uint32_t>(sa < sx ? sa : sx); break;
          case kUMax: v = a > x ? a : x; break;
          case kUMin: v = a < x ? a : x; break;
          case kIEq: v = a == x ? ~0u : 0u; break;
          case kINe: v = a != x ? ~0u : 0u; break;
          case kIGe: v = sa >= sx ? ~0u : 0u; break;
          case kILt: v = sa < sx ? ~0u : 0u; break;
          case kUGe: v = a >= x ? ~0u : 0u; break;
          case kULt: v = a < x ? ~0u : 0u; break;
          case kINegate: v = 0u - a; break;
          case kIShl: v = a << (x & 31u); break;
          case kIShr: v = static_cast<uint32_t>(sa >> (x & 31u)); break;
          case kUShr: v = a >> (x & 31u); break;
          case kCmovLogical: v = a != 0 ? x : y; break;
          case kCvt: v = Convert(a, (control >> 4) & 0xFu, control & 0xFu); break;  // bits 20-23 and 16-19
          default: break;
        }
        out[c] = v;
      }
      WriteBits(d, out);
      continue;
    }
    std::array<float, 4> r{};
    auto each = [&](auto f) {
      for (size_t c = 0; c < 4; ++c) r[c] = f(c);
    };
    switch (op) {
      case kMov: each([&](size_t c) { return v[0][c]; }); break;
      case kAdd: each([&](size_t c) { return v[0][c] + v[1][c]; }); break;
      case kSub: each([&](size_t c) { return v[0][c] - v[1][c]; }); break;
      case kMul: each([&](size_t c) { return v[0][c] * v[1][c]; }); break;
      case kMad:
        each([&](size_t c) {
          // A rounded product, then the sum.
          volatile float p = v[0][c] * v[1][c];
          return p + v[2][c];
        });
        break;
      case kDiv: each([&](size_t c) { return v[0][c] / v[1][c]; }); break;
      case kRcp: each([&](size_t c) { return 1.0f / v[0][c]; }); break;
      case kRsq: each([&](size_t c) { return 1.0f / std::sqrt(v[0][c]); }); break;
      case kSqrt: each([&](size_t c) { return std::sqrt(v[0][c]); }); break;
      case kAbs: each([&](size_t c) { return std::fabs(v[0][c]); }); break;
      case kSgn: each([&](size_t c) { return v[0][c] > 0.0f ? 1.0f : (v[0][c] < 0.0f ? -1.0f : 0.0f); }); break;
      case kAtan: each([&](size_t c) { return std::atan(v[0][c]); }); break;
      case kRoundNear: each([&](size_t c) { return std::nearbyint(v[0][c]); }); break;
      case kCrs: {
        const std::array<float, 4> a = v[0], b = v[1];
        r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
        break;
      }
      case kDist: {
        float sum = 0.0f;
        for (size_t c = 0; c < 4; ++c) sum += (v[0][c] - v[1][c]) * (v[0][c] - v[1][c]);
        const float d = std::sqrt(sum);
        each([&](size_t) { return d; });
        break;
      }
      case kReflect: {
        // incident - 2 dot(incident, normal) normal
        float dot = 0.0f;
        for (size_t c = 0; c < 4; ++c) dot += v[0][c] * v[1][c];
        each([&](size_t c) { return v[0][c] - 2.0f * dot * v[1][c]; });
        break;
      }
      case kFaceforward: {
        // The third source where dot(source 0, source 1) < 0, else its negation.
        float dot = 0.0f;
        for (size_t c = 0; c < 4; ++c) dot += v[0][c] * v[1][c];
        each([&](size_t c) { return dot < 0.0f ? v[2][c] : -v[2][c]; });
        break;
      }
      case kPow: each([&](size_t c) { return std::pow(v[0][c], v[1][c]); }); break;
      case kLrp:
        // lrp d, w, y, x = w * y + (1 - w) * x, each product rounded.
        each([&](size_t c) {
          volatile float a = v[0][c] * v[1][c];
          volatile float b = (1.0f - v[0][c]) * v[2][c];
          return a + b;
        });
        break;
      case kExn: each([&](size_t c) { return std::exp(v[0][c]); }); break;
      case kLn: each([&](size_t c) { return std::log(v[0][c]); }); break;
      case kClamp: each([&](size_t c) { return std::fmin(std::fmax(v[0][c], v[1][c]), v[2][c]); }); break;
      case kFlr: each([&](size_t c) { return std::floor(v[0][c]); }); break;
      case kTrc: each([&](size_t c) { return std::trunc(v[0][c]); }); break;
      case kFrc: each([&](size_t c) { return v[0][c] - std::floor(v[0][c]); }); break;
      case kMax: each([&](size_t c) { return std::fmax(v[0][c], v[1][c]); }); break;
      case kMin: each([&](size_t c) { return std::fmin(v[0][c], v[1][c]); }); break;
      case kCmp: {
        const uint32_t value = (control >> 6) & 7u;
        const float against = value < 5 ? kCmpValues[value] : 0.0f;
        each([&](size_t c) { return Holds(control & 7u, v[0][c], against) ? v[1][c] : v[2][c]; });
        break;
      }
      case kDp2add: {
        volatile float x = v[0][0] * v[1][0];
        volatile float y = v[0][1] * v[1][1];
        const float sum = (x + y) + v[2][0];
        each([&](size_t) { return sum; });
        break;
      }
      case kDp3: case kDp4: {
        float sum = 0.0f;
        for (size_t c = 0; c < (op == kDp3 ? 3u : 4u); ++c) {
          volatile float p = v[0][c] * v[1][c];
          sum += p;
        }
        each([&](size_t) { return sum; });
        break;
      }
      default: break;
    }
    Write(d, r);
  }
  if (!frames.empty()) {
    error = "if without endif";
    return false;
  }
  return true;
}

}  // namespace vxtest
