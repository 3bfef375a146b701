#include "support/il_eval.h"

#include <algorithm>
#include <climits>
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
  // Integer opcodes, on the 32-bit lanes as two's-complement or unsigned
  // integers, and the conversion between formats.
  kINot = 142, kIOr = 143, kIXor = 144, kIAdd = 145, kIMax = 147, kIMin = 148, kIMul = 149, kIEq = 151, kIGe = 152,
  kILt = 153, kINegate = 154, kINe = 155, kIShl = 156, kUShr = 158, kUDiv = 159, kUMax = 162, kUMin = 163,
  kUMul = 166, kIAnd = 172, kCvt = 348, kIDiv = 349,
};

bool IsInteger(uint32_t op) {
  return (op >= kINot && op <= kUMul && op != 146 && op != 150 && op != 157 && op != 160 && op != 161 &&
          op != 164 && op != 165) ||
         op == kIAnd || op == kIDiv;
}

int SourceCount(uint32_t op) {
  switch (op) {
    case kAbs: case kAtan: case kFlr: case kFrc: case kMov: case kRcp: case kRsq: case kSgn: case kSqrt: case kTrc: return 1;
    case kINot: case kINegate: case kCvt: return 1;
    case kAdd: case kSub: case kMul: case kDiv: case kDp3: case kDp4: case kMax: case kMin: return 2;
    case kIOr: case kIXor: case kIAdd: case kIMax: case kIMin: case kIMul: case kIEq: case kIGe: case kILt: case kINe:
    case kIShl: case kUShr: case kUDiv: case kUMax: case kUMin: case kUMul: case kIAnd: case kIDiv: return 2;
    case kMad: case kCmp: case kDp2add: return 3;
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
  if (relative != 0) {
    error = "relative addressing is not evaluated";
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

ILEvaluator::Lanes ILEvaluator::ReadBits(const Source& s) const {
  const Lanes raw = GetBits(s.type, s.number);
  Lanes value{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t field = (s.modifier >> (4 * i)) & 0xFu;
    const uint32_t select = field & 7u;
    uint32_t v = select <= 3 ? raw[select] : (select == 4 ? 0u : 1u);
    if (field & 8u) v = 0u - v;
    value[static_cast<size_t>(i)] = v;
  }
  return value;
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

void ILEvaluator::WriteBits(const Destination& d, const Lanes& v) {
  Lanes& r = registers_[Key(d.type, d.number)];
  for (int i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    r[static_cast<size_t>(i)] = mode == 1 ? v[static_cast<size_t>(i)] : (mode == 2 ? 0u : 1u);
  }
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

namespace {
// The opcodes of counted loops (loop on its control constant, whose x lane
// is the iteration bound); none has a destination.
enum : uint32_t { kBreak = 6, kContinue = 16, kEndloop = 42, kLoop = 62, kIfLogicalZ = 111, kIfLogicalNz = 112 };
}  // namespace

// Integer lanes hold 32-bit two's-complement or unsigned values whatever
// their width in the format (16-bit formats are only a precision hint here);
// float lanes hold IEEE single values for both float formats.
bool ILEvaluator::RunInteger(uint32_t op, uint32_t control, const Lanes* s, Lanes& r, std::string& error) {
  auto si = [](uint32_t v) { return static_cast<int32_t>(v); };
  for (size_t c = 0; c < 4; ++c) {
    const uint32_t a = s[0][c];
    const uint32_t b = s[1][c];
    uint32_t x = 0;
    switch (op) {
      case kINot: x = ~a; break;
      case kINegate: x = 0u - a; break;
      case kIOr: x = a | b; break;
      case kIXor: x = a ^ b; break;
      case kIAnd: x = a & b; break;
      case kIAdd: x = a + b; break;
      case kIMul: case kUMul: x = a * b; break;
      case kIMax: x = static_cast<uint32_t>(std::max(si(a), si(b))); break;
      case kIMin: x = static_cast<uint32_t>(std::min(si(a), si(b))); break;
      case kUMax: x = std::max(a, b); break;
      case kUMin: x = std::min(a, b); break;
      case kIEq: x = a == b ? ~0u : 0u; break;
      case kINe: x = a != b ? ~0u : 0u; break;
      case kIGe: x = si(a) >= si(b) ? ~0u : 0u; break;
      case kILt: x = si(a) < si(b) ? ~0u : 0u; break;
      case kIShl: x = a << (b & 31u); break;
      case kUShr: x = a >> (b & 31u); break;
      case kUDiv: x = b == 0 ? ~0u : a / b; break;
      case kIDiv:
        if (b == 0) {
          error = "integer division by zero";
          return false;
        }
        x = si(a) == INT32_MIN && si(b) == -1 ? a : static_cast<uint32_t>(si(a) / si(b));
        break;
      case kCvt: {
        const uint32_t from = control & 0xFu;
        const uint32_t to = (control >> 4) & 0xFu;
        if (from > 5 || to > 5) {
          error = "cvt format " + std::to_string(control) + " is not evaluated";
          return false;
        }
        const bool fromFloat = from == 0 || from == 3;
        const bool toFloat = to == 0 || to == 3;
        const bool fromSigned = from == 2 || from == 5;
        const bool toSigned = to == 2 || to == 5;
        if (fromFloat && toFloat) {
          x = a;
        } else if (fromFloat) {
          // Truncation toward zero, as the float-to-integer conversions do.
          const float f = F(a);
          const double t = std::isnan(f) ? 0.0 : std::trunc(static_cast<double>(f));
          if (toSigned) x = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0)));
          else x = static_cast<uint32_t>(std::clamp(t, 0.0, 4294967295.0));
        } else if (toFloat) {
          x = B(fromSigned ? static_cast<float>(si(a)) : static_cast<float>(a));
        } else {
          x = a;
        }
        break;
      }
      default:
        error = "opcode " + std::to_string(op) + " is not evaluated";
        return false;
    }
    r[c] = x;
  }
  return true;
}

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
      case kIfLogicalZ: case kIfLogicalNz: {
        Source s;
        bool hasModifier = false;
        if (!ReadRegister(code, at, s.type, s.number, s.modifier, hasModifier, error)) return false;
        if (!hasModifier) s.modifier = 0x3210;
        const bool holds = (ReadBits(s)[0] != 0) == (op == kIfLogicalNz);
        frames.push_back({live(), holds});
        running = live() && holds;
        continue;
      }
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
    Lanes bits[3] = {};
    for (int i = 0; i < n; ++i) {
      if (!ReadRegister(code, at, s[i].type, s[i].number, s[i].modifier, hasModifier, error)) return false;
      if (!hasModifier) s[i].modifier = 0x3210;
      v[i] = Read(s[i]);
      bits[i] = ReadBits(s[i]);
    }
    if (!live()) continue;
    if (op == kCvt || IsInteger(op)) {
      Lanes r{};
      if (!RunInteger(op, control, bits, r, error)) return false;
      WriteBits(d, r);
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
