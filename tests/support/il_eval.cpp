/*
 * Interprets shader IL token streams on the CPU for one vertex or pixel, holding each register as
 * four 32-bit lanes in maps keyed by type and number. Two entry points share the arithmetic in
 * Apply: Run walks a bare token list directly, while RunStream decodes a whole stage into
 * statements, matches its control flow, applies declarations and then executes it. Callers place
 * inputs with Set, SetBits or SetUndefined before a run and read registers back afterwards. Beside
 * the values the evaluator keeps masks of lanes written and lanes without a defined value, and the
 * second mask follows data through each instruction. Anything it can't evaluate is recorded in
 * fault_ or error and ends the run.
 */
#include "support/il_eval.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

namespace vxtest {

namespace {

// The type sits in the high half so that an ordered map keeps all registers of one type next to
// each other, which WrittenRegisters relies on. The number has a full 32 bits because array
// elements pack an array number and an element number into it.
uint64_t Key(uint32_t type, uint32_t number) { return uint64_t{type} << 32 | number; }
// Copies the bits instead of converting the value, and memcpy does so without breaking the
// aliasing rules. F(0x3F800000) is 1.0f, and B is the inverse.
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
  kAbs = 1, kAtan = 5, kClg = 11, kCmp = 13, kDef = 28, kDiv = 32, kDp2add = 33, kDp3 = 34, kDp4 = 35, kElse = 39,
  kEndif = 41, kFlr = 48, kFrc = 49, kFunc = 50, kIfc = 52, kIfnz = 53, kMad = 64, kMax = 65, kMin = 68,
  kMov = 71, kMul = 73, kRcp = 81, kRet = 83, kRsq = 85, kSgn = 87, kTrc = 99, kSqrt = 90, kSub = 91, kAdd = 3,
  kClamp = 10, kExn = 44, kLn = 58, kRoundNear = 180, kLrp = 63, kPow = 78,
  kCrs = 19, kDist = 31, kFaceforward = 47, kReflect = 82,
  // Integer and bit opcodes, and the conversion by formats.
  kINot = 142, kIOr = 143, kIXor = 144, kIAdd = 145, kIMad = 146, kIMax = 147, kIMin = 148, kIMul = 149,
  kIEq = 151, kIGe = 152, kILt = 153, kINegate = 154, kINe = 155, kIShl = 156, kIShr = 157, kUShr = 158,
  kUMax = 162, kUMin = 163, kULt = 164, kUGe = 165, kUMul = 166, kAnd = 172, kCmovLogical = 173, kCvt = 348,
  kUDiv = 159, kUMod = 160, kIDiv = 349, kFtoi = 168, kFtou = 169, kItof = 170, kUtof = 171, kMova = 72,
  // Further float opcodes.
  kAcos = 2, kAsin = 4, kCos = 18, kLen = 56, kExp = 45, kLog = 60, kNrm = 76, kSet = 86, kSin = 88, kTan = 92,
  kPireduce = 77,
};

// Selects the path in Apply that works on raw lane bits instead of floats. The numbers 150 and 161
// lie inside the range but have no opcode defined above, so they are cut out. A new integer opcode
// must be covered here as well as in SourceCount and Apply, or its operands are treated as floats.
bool IsIntegerOp(uint32_t op) {
  return (op >= kINot && op <= kUMul && op != 150 && op != 161) || op == kAnd || op == kCmovLogical ||
         op == kCvt || op == kIDiv || (op >= kFtoi && op <= kUtof) || op == kMova;
}

// The count tells the decoders how many operand groups follow the destination, so a wrong number
// would shift the reading of every later token. -1 marks an unknown opcode and ends the run. No
// count exceeds 3, the size of the source arrays in Run, RunStream and Apply.
int SourceCount(uint32_t op) {
  switch (op) {
    case kAbs: case kAtan: case kFlr: case kFrc: case kMov: case kRcp: case kRsq: case kSgn: case kSqrt: case kTrc:
    case kExn: case kLn: case kRoundNear: case kINot: case kINegate: case kCvt: case kClg: return 1;
    case kFtoi: case kFtou: case kItof: case kUtof: case kMova: case kAcos: case kAsin: case kCos: case kExp:
    case kLog: case kNrm: case kSin: case kTan: case kLen: case kPireduce: return 1;
    case kUDiv: case kUMod: case kIDiv: case kSet: return 2;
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

// With a NaN on either side only relation 0 (not equal) holds, as IEEE comparison gives false for
// the rest. The codes 6 and 7, which fit the 3-bit field, hold for no operands.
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
  // 0x477FF000 is 65520, halfway between 65504, the largest finite half, and 65536. A tie goes to
  // the even neighbour, which here is infinity. Catching these values early also means the
  // increment at the end can't overflow the exponent.
  if (magnitude >= 0x477FF000u) return sign | 0x7C00u;  // rounds past the largest half
  if (magnitude < 0x38800000u) {
    // A half subnormal (or zero): the value in units of 2^-24, rounded to even.
    const double units = static_cast<double>(F(magnitude)) * 16777216.0;
    // The scaled value is below 1024 before rounding. If it rounds up to 1024, the result 0x400 is
    // exactly the encoding of the smallest normal half, so no special case is needed.
    return sign | static_cast<uint32_t>(std::nearbyint(units));
  }
  // Rebiases the exponent from 127 to 15, a difference of 112. For 1.0 the field is 127, 127 - 112
  // = 15, and 15 << 10 gives 0x3C00.
  const uint32_t exponent = ((magnitude >> 23) - 112u) << 10;
  const uint32_t mantissa = magnitude & 0x7FFFFFu;
  uint32_t h = exponent | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFFu;
  // The 13 dropped bits are compared with half a unit, 0x1000, and a tie rounds up only when the
  // kept value is odd. For 0x3FFFFFFF the kept bits are 0x3FFF and the rest is 0x1FFF, so the
  // increment gives 0x4000, which is 2.0.
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0)) ++h;  // may carry into the exponent
  return sign | h;
}
float FloatFromHalf(uint32_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const uint32_t mantissa = h & 0x3FFu;
  // A zero exponent means zero or a subnormal, whose value is the mantissa times 2^-24. The sign
  // is applied by negating the float, so 0x8000 comes back as -0.0.
  if (exponent == 0) {
    const float v = static_cast<float>(mantissa) / 16777216.0f;
    return sign != 0 ? -v : v;
  }
  // Exponent 31 is infinity with a zero mantissa and NaN otherwise. Shifting the mantissa up by 13
  // keeps a NaN's payload nonzero, so it stays a NaN.
  if (exponent == 31) return F(sign | 0x7F800000u | (mantissa << 13));
  return F(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

// cvt: a lane read in the source format and written in the destination
// format. Formats: 0 f32, 1 u32, 2 i32, 3 f16, 4 u16, 5 i16; a 16-bit format
// uses the low 16 bits of the lane. Float to integer truncates toward zero
// and saturates at the integer's range (NaN gives 0).
uint32_t Convert(uint32_t lane, uint32_t to, uint32_t from) {
  // The source is first widened to a double or an int64, both of which hold every value of the
  // source formats exactly. The destination step then rounds or clamps from that one exact value.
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
  // An integer source passes through without a clamp, so the casts below keep its low bits: i32 -1
  // to u32 gives 0xFFFFFFFF. A float source is clamped while still a double, because casting an
  // out-of-range floating value to an integer is undefined in C++. Both bounds are exact in a
  // double.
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

// cvt as the target computes it on a stream the back end receives: no lane
// holds half-precision bits there, so a 16-bit float is a single-precision
// value, a 16-bit integer source is the whole lane (u16) or its low 16 bits
// sign-extended (i16), and a float converted to a 16-bit integer is
// truncated toward zero without a 16-bit clamp (from f16 to i16 with the
// clamps 32767 and 32768). False for a conversion the target does not
// define (a 32-bit integer to a 16-bit one).
bool ConvertOnTarget(uint32_t lane, uint32_t to, uint32_t from, uint32_t& out) {
  const bool fromFloat = from == 0 || from == 3;
  const float f = F(lane);
  // The range tests must come before the cast, since converting a float outside the int32 range is
  // undefined behaviour. 2147483648.0f is exactly 2^31, and the largest float below it,
  // 2147483520, still fits.
  auto signedTrunc = [&]() -> uint32_t {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return 0x7FFFFFFFu;
    if (f <= -2147483648.0f) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(f)));
  };
  auto unsignedTrunc = [&]() -> uint32_t {
    // The sign bit test sends every negative input to 0, including -0.0 and negative infinity, so
    // the cast below sees only values from 0 up to just under 2^32.
    if (std::isnan(f) || std::signbit(f)) return 0;
    if (f >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::trunc(f));
  };
  // The source as an integer (for the integer formats).
  int64_t whole = 0;
  // Stays 0 for the float formats, which do not use it. A u16 source takes the full lane with no
  // mask, while an i16 source is cut to 16 bits and sign-extended: 0x0001FFFF gives 131071 as u16
  // and -1 as i16.
  if (from == 1 || from == 4) whole = lane;
  if (from == 2) whole = static_cast<int32_t>(lane);
  if (from == 5) whole = static_cast<int16_t>(lane & 0xFFFFu);
  // The format fields in the control are four bits wide, so 6 to 15 can arrive here. They are
  // refused before out is touched, and Apply turns the false into a fault.
  if (to > 5 || from > 5) return false;
  switch (to) {
    case 0: case 3:
      // Between the two float formats the lane is copied bit for bit, so f32 to f16 loses no
      // precision here. For an integer source the cast to float rounds once.
      out = fromFloat ? lane : (from == 1 || from == 4 ? B(static_cast<float>(static_cast<uint32_t>(whole)))
                                                       : B(static_cast<float>(whole)));
      return true;
    case 1:
      out = from == 0 || from == 3 ? unsignedTrunc() : static_cast<uint32_t>(whole);
      return true;
    case 2:
      out = fromFloat ? signedTrunc() : static_cast<uint32_t>(whole);
      return true;
    case 4: case 5:
      // A 16-bit integer source is copied whole. An f32 source is truncated as a signed 32-bit
      // value for u16 as well as i16, so 70000.0 stays 70000 in the lane. What remains below these
      // tests is the f16 source, which has its own clamps.
      if (from == 1 || from == 2) return false;
      if (from == 4 || from == 5) {
        out = lane;
        return true;
      }
      if (from == 0) {
        out = signedTrunc();
        return true;
      }
      if (to == 4) {
        out = std::isnan(f) || std::signbit(f) ? 0u : (f >= 65536.0f ? 65535u : static_cast<uint32_t>(std::trunc(f)));
        return true;
      }
      if (std::isnan(f)) {
        out = 0;
      } else if (f >= 32767.998046875f) {
        out = 32767u;
      } else if (f <= -32769.0f) {
        out = 0x8000u;
      } else {
        out = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(f)));
      }
      return true;
    default: return false;
  }
}

// The values a cmp instruction can compare with, indexed by bits 6 to 8 of its control. That field
// can hold up to 7, so Apply checks the index against 5 before reading the table.
constexpr float kCmpValues[5] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f};

}  // namespace

void ILEvaluator::Set(uint32_t type, uint32_t number, float x, float y, float z, float w) {
  SetBits(type, number, {B(x), B(y), B(z), B(w)});
}
// Marks all four lanes as written and drops the register's undefined mark. A caller that wants
// lanes without a value must therefore call SetUndefined after this, not before.
void ILEvaluator::SetBits(uint32_t type, uint32_t number, const Lanes& lanes) {
  registers_[Key(type, number)] = lanes;
  written_[Key(type, number)] = 0xF;
  undefined_.erase(Key(type, number));
}
// Starts at the type's first key and stops when the high half changes, so the numbers come out in
// ascending order. Entries with an empty mask are skipped because a pixel interpolator declaration
// stores one even when no lane has a value.
std::vector<uint32_t> ILEvaluator::WrittenRegisters(uint32_t type) const {
  std::vector<uint32_t> numbers;
  for (auto it = written_.lower_bound(Key(type, 0)); it != written_.end() && it->first >> 32 == type; ++it)
    if (it->second != 0) numbers.push_back(static_cast<uint32_t>(it->first));
  return numbers;
}
uint32_t ILEvaluator::WrittenLanes(uint32_t type, uint32_t number) const {
  auto it = written_.find(Key(type, number));
  return it == written_.end() ? 0u : it->second;
}
// A register that was never stored reads as four zero lanes, the same as one holding zeros. Code
// that has to tell the two apart must ask WrittenLanes.
ILEvaluator::Lanes ILEvaluator::GetBits(uint32_t type, uint32_t number) const {
  auto it = registers_.find(Key(type, number));
  return it == registers_.end() ? Lanes{0, 0, 0, 0} : it->second;
}
float ILEvaluator::Get(uint32_t type, uint32_t number, int component) const {
  return F(GetBits(type, number)[static_cast<size_t>(component & 3)]);
}

// Decodes one operand for Run and moves at past all its words. Their order is fixed: the register
// token, the modifier, the index register with its own modifier, then the immediate offset. Taking
// them in another order would misread the rest of the stream. When hasModifier comes back false,
// modifier is untouched and the caller has to supply a default.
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
    // The sum is unsigned and wraps modulo 2^32, which makes a negative index work: with register
    // 8 and an index lane of 0xFFFFFFFF (-1), the number becomes 7.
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

// Produces the float view of a source with its modifier applied. An unsupported modifier bit
// doesn't stop the read: it is noted in fault_, where the first message wins, and the callers test
// fault_ afterwards. The plain modifier 0x3210 selects x, y, z, w and changes nothing, while
// 0x0000 repeats x in every lane.
std::array<float, 4> ILEvaluator::Read(const Source& s) const {
  const Lanes raw = GetBits(s.type, s.number);
  const uint32_t m = s.modifier;
  if ((m >> 25) != 0 && fault_.empty()) fault_ = "source modifier bits 25-31 are not evaluated";
  const uint32_t divide = (m >> 21) & 7u;
  if (divide >= 4 && fault_.empty()) fault_ = "source divide component " + std::to_string(divide) + " is not evaluated";
  const bool invert = (m >> 16) & 1u, bias = (m >> 17) & 1u, twice = (m >> 18) & 1u, sign = (m >> 19) & 1u;
  std::array<float, 4> value{};
  // In order: select, invert or bias, times two, sign; then the divide by a
  // component as computed so far; then abs, negate and the clamp.
  for (size_t i = 0; i < 4; ++i) {
    // Each lane has a 4-bit field: the low three bits select and the top one negates, which is
    // applied further down. Selects 0 to 3 take a register lane, 4 gives 0.0 and 5 gives 1.0.
    const uint32_t select = (m >> (4 * i)) & 7u;
    if (select >= 6 && fault_.empty()) fault_ = "component select " + std::to_string(select) + " is not evaluated";
    float v = select <= 3 ? F(raw[select]) : (select == 4 ? 0.0f : 1.0f);
    // Invert gives 1 - v, or 0.5 - v when bias is also set, and bias alone gives v - 0.5. Bias
    // with the doubling below maps the range 0 to 1 onto -1 to 1: 0.75 becomes 0.25 and then 0.5.
    if (invert) {
      v = (bias ? 0.5f : 1.0f) - v;
    } else if (bias) {
      v = v - 0.5f;
    }
    if (twice) v = 2.0f * v;
    // Zero and NaN pass through unchanged, so a negative zero keeps its sign and a NaN still shows
    // in the result.
    if (sign) v = v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : v);
    value[i] = v;
  }
  if (divide >= 1 && divide <= 3) {
    // The divisor is copied before the loop because the loop overwrites its lane. Dividing by
    // value[divide] directly would use 1 for the lanes after it. For (8, 2, 6, 4) divided by y the
    // result is (4, 1, 3, 2).
    const float by = value[divide];
    for (float& v : value) v = v / by;
  }
  for (size_t i = 0; i < 4; ++i) {
    float v = value[i];
    // Abs has to come before negate, so that the two together give -|v|. The clamp comes last,
    // after the sign is settled, and turns a NaN into 0.
    if ((m >> 20) & 1u) v = std::fabs(v);
    if ((m >> (4 * i + 3)) & 1u) v = -v;
    if ((m >> 24) & 1u) v = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
    value[i] = v;
  }
  return value;
}

// Stores a float result under the destination modifier, which has two bits per lane: 0 leaves the
// lane as it is, 1 stores the value, 2 stores 0.0 and 3 stores 1.0. The default 0x55 is 1 in every
// lane. Lanes with mode 0 keep both their old bits and their old written mark.
void ILEvaluator::Write(const Destination& d, const std::array<float, 4>& v) {
  Lanes& r = registers_[Key(d.type, d.number)];
  const bool saturate = (d.modifier >> 8) & 1u;
  const uint32_t shift = (d.modifier >> 9) & 0xFu;
  static constexpr float kShift[7] = {1.0f, 2.0f, 4.0f, 8.0f, 0.5f, 0.25f, 0.125f};
  if (shift >= 7 && fault_.empty()) fault_ = "result shift " + std::to_string(shift) + " is not evaluated";
  for (int i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    float x = mode == 1 ? v[static_cast<size_t>(i)] : (mode == 2 ? 0.0f : 1.0f);
    // The scale applies to computed values only, not to the constant 0 and 1 lanes, and it comes
    // before saturation. With shift 1 and saturate, 0.75 becomes 1.5 and is stored as 1.0. Shifts
    // of 7 and above would be past the table and have already set a fault.
    if (mode == 1 && shift < 7) x = x * kShift[shift];
    if (saturate) x = std::isnan(x) ? 0.0f : std::fmin(std::fmax(x, 0.0f), 1.0f);
    r[static_cast<size_t>(i)] = B(x);
    written_[Key(d.type, d.number)] |= static_cast<uint8_t>(1u << i);
  }
}

// The integer view of a source: lanes are selected as bits and negation is two's complement, so 5
// becomes 0xFFFFFFFB. The other float modifiers are not applied to the bits. Apply also calls Read
// on the same sources, so unsupported selects and modifier bits still raise a fault on this path.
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

// Follows the same lane modes as Write but stores the bits untouched. Scaling or saturation would
// destroy an integer, so those modifier fields have no effect here.
void ILEvaluator::WriteBits(const Destination& d, const Lanes& v) {
  Lanes& r = registers_[Key(d.type, d.number)];
  for (int i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    r[static_cast<size_t>(i)] = mode == 1 ? v[static_cast<size_t>(i)] : (mode == 2 ? 0u : B(1.0f));
    written_[Key(d.type, d.number)] |= static_cast<uint8_t>(1u << i);
  }
}

// Carries the register's undefined lanes through the swizzle, so the result is indexed by the
// lanes the instruction sees. With x undefined (mask 0x1) and modifier 0x0123, x is selected by
// lane w and the result is 0x8. Constant selects count as defined.
uint32_t ILEvaluator::SourceUndefined(const Source& s) const {
  auto it = undefined_.find(Key(s.type, s.number));
  if (it == undefined_.end() || it->second == 0) return 0;
  uint32_t out = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t select = (s.modifier >> (4 * i)) & 7u;
    if (select <= 3 && ((it->second >> select) & 1u) != 0) out |= 1u << i;
  }
  // A divide by a component spreads that component to every lane.
  const uint32_t divide = (s.modifier >> 21) & 7u;
  if (divide >= 1 && divide <= 3 && ((out >> divide) & 1u) != 0) out = 0xF;
  return out;
}

std::string ILEvaluator::SourceOrigin(const Source& s) const {
  auto it = origins_.find(Key(s.type, s.number));
  return it != origins_.end() ? it->second : "a value nothing gave";
}

// Replaces the register's mask instead of adding to it, so lanes set by an earlier call become
// defined again unless they are repeated. The stored bits and the written mask are left alone. The
// origin is the text that later error messages name as the source of the missing value.
void ILEvaluator::SetUndefined(uint32_t type, uint32_t number, uint32_t lanes, const std::string& origin) {
  undefined_[Key(type, number)] = static_cast<uint8_t>(lanes & 0xFu);
  if (lanes != 0) origins_[Key(type, number)] = origin;
}

uint32_t ILEvaluator::UndefinedLanes(uint32_t type, uint32_t number) const {
  auto it = undefined_.find(Key(type, number));
  return it == undefined_.end() ? 0u : it->second;
}

std::string ILEvaluator::UndefinedOrigin(uint32_t type, uint32_t number) const {
  return SourceOrigin(Source{type, number, 0x3210});
}

// Updates the undefined mask after a result is stored, lane by lane under the destination
// modifier. Lanes that are not written keep their mark, and lanes set to constant 0 or 1 become
// defined. Each register has one origin, so a new undefined result replaces the text of an older
// one.
void ILEvaluator::MarkWritten(const Destination& d, uint32_t undefined, const std::string& origin) {
  const uint64_t key = Key(d.type, d.number);
  auto it = undefined_.find(key);
  // When neither the result nor the register has an undefined lane there is nothing to record, and
  // returning here avoids adding empty map entries on ordinary writes.
  if (undefined == 0 && it == undefined_.end()) return;
  uint8_t& lanes = undefined_[key];
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t mode = (d.modifier >> (2 * i)) & 3u;
    if (mode == 0) continue;
    const bool none = mode == 1 && ((undefined >> i) & 1u) != 0;
    lanes = static_cast<uint8_t>(none ? lanes | 1u << i : lanes & ~(1u << i));
  }
  if (undefined != 0) origins_[key] = origin;
}

// The result lanes of an instruction that depend on a source lane that holds
// no defined value: lane by lane for the operations that work lane by lane,
// every lane for those that combine lanes.
uint32_t ILEvaluator::ResultUndefined(uint32_t op, uint32_t control, const Source* s, int n,
                                      std::string& origin) const {
  // The first undefined source found gives the origin, so the message names one cause even if
  // several sources lack a value. The masks are already in swizzled lanes, and sources the opcode
  // doesn't have stay 0.
  uint32_t u[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    u[i] = SourceUndefined(s[i]);
    if (u[i] != 0 && origin.empty()) origin = SourceOrigin(s[i]);
  }
  auto any = [&](uint32_t lanes0, uint32_t lanes1, uint32_t lanes2) {
    return (u[0] & lanes0) != 0 || (u[1] & lanes1) != 0 || (u[2] & lanes2) != 0;
  };
  switch (op) {
    // A cross product spoils just x, y and z, since its w is the constant 0. A three-component dot
    // product ignores w of its inputs but writes its sum to all four lanes.
    case kDp3: case kCrs: return any(0x7, 0x7, 0) ? (op == kCrs ? 0x7u : 0xFu) : 0u;
    case kDp4: case kLen: case kDist: case kReflect: return any(0xF, 0xF, 0) ? 0xFu : 0u;
    case kDp2add: return any(0x3, 0x3, 0x1) ? 0xFu : 0u;
    // The dot product decides the sign of every lane, so an undefined lane in either of the first
    // two sources spoils everything. Otherwise each result lane depends on its own lane of the
    // third source.
    case kFaceforward: return any(0xF, 0xF, 0) ? 0xFu : u[2];
    case kNrm: {
      const uint32_t summed = (control & 4u) != 0 ? 0xFu : 0x7u;
      // The normalised lanes all depend on the length, so one undefined lane spoils them together.
      // With three components w is copied through and keeps its own state.
      return ((u[0] & summed) != 0 ? summed : 0u) | (u[0] & ~summed & 0xFu);
    }
    // For a selecting opcode such as cmp this also counts the value that is not chosen, which errs
    // towards reporting a lane as undefined.
    default: return u[0] | u[1] | u[2];
  }
}

// One instruction with a destination, its sources already resolved.
void ILEvaluator::Apply(uint32_t op, uint32_t control, const Destination& d, const Source* s, int n) {
  std::array<float, 4> v[3];
  // Sources are read in full before anything is stored, so an instruction may use its destination
  // as a source. This also runs for integer opcodes, where the float values go unused but the
  // check of the source modifiers still takes effect.
  for (int i = 0; i < n; ++i) v[i] = Read(s[i]);
  std::string origin;
  const uint32_t undefined = ResultUndefined(op, control, s, n, origin);
  if (IsIntegerOp(op)) {
    Lanes b[3];
    for (int i = 0; i < n; ++i) b[i] = ReadBits(s[i]);
    Lanes out{};
    // All four lanes are computed, and the destination mask is applied afterwards in WriteBits. A
    // zero divisor in a lane the instruction doesn't store therefore ends the run too.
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
        // Shift amounts use their low five bits, which also avoids the undefined C++ shift by 32
        // or more: a shift by 33 acts as a shift by 1.
        case kIShl: v = a << (x & 31u); break;
        case kIShr: v = static_cast<uint32_t>(sa >> (x & 31u)); break;
        case kUShr: v = a >> (x & 31u); break;
        case kCmovLogical: v = a != 0 ? x : y; break;
        case kCvt:  // destination format in bits 20-23, source format in bits 16-19
          // Run clears this flag and RunStream sets it, so the same cvt follows the format rules
          // in one and the target's rules in the other. The return on failure comes before any
          // store, leaving the destination untouched.
          if (!targetConversions_) {
            v = Convert(a, (control >> 4) & 0xFu, control & 0xFu);
          } else if (!ConvertOnTarget(a, (control >> 4) & 0xFu, control & 0xFu, v)) {
            fault_ = "cvt with control " + std::to_string(control) + " is not evaluated";
            return;
          }
          break;
        case kFtoi: v = Convert(a, 2, 0); break;
        case kFtou: v = Convert(a, 1, 0); break;
        case kItof: v = Convert(a, 0, 2); break;
        case kUtof: v = Convert(a, 0, 1); break;
        case kMova: {
          // The address register holds integers: the float rounded to
          // nearest when the control asks for it, else its floor.
          const float f = F(a);
          // A nonzero control rounds to nearest, with ties to even in the default rounding mode:
          // 2.5 gives 2. A zero control takes the floor, so -1.5 gives -2. The result is stored as
          // an integer, which is how relative addressing reads it back.
          v = static_cast<uint32_t>(static_cast<int32_t>(control != 0 ? std::nearbyint(f) : std::floor(f)));
          break;
        }
        case kIDiv:
          if (x == 0) {
            fault_ = "integer division by zero";
            return;
          }
          // The quotient of INT32_MIN and -1 does not fit in an int32 and is undefined in C++, so
          // the wrapped result, the dividend itself, is given directly.
          v = (sa == INT32_MIN && sx == -1) ? a : static_cast<uint32_t>(sa / sx);
          break;
        case kUDiv: case kUMod:
          if (x == 0) {
            fault_ = "unsigned division by zero";
            return;
          }
          v = op == kUDiv ? a / x : a % x;
          break;
        default:
          fault_ = "opcode " + std::to_string(op) + " is not evaluated";
          return;
      }
      out[c] = v;
    }
    WriteBits(d, out);
    MarkWritten(d, undefined, origin);
    return;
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
      // The volatile product forces a round to single precision before the sum. Without it the
      // compiler could fuse both into one multiply-add with a single rounding and change the last
      // bit of the result. The other volatile products in this switch serve the same purpose.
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
    case kAcos: each([&](size_t c) { return std::acos(v[0][c]); }); break;
    case kAsin: each([&](size_t c) { return std::asin(v[0][c]); }); break;
    case kPireduce:
      // The angle brought into [-pi, pi): frac(x / 2pi + 1/2) 2pi - pi, with
      // the single-precision constants of its definition, each product
      // rounded before its sum.
      each([&](size_t c) {
        // For x = 4 the product is about 0.63662, u is 1.13662, its fraction times 2pi is about
        // 0.85841, and subtracting pi gives -2.28319, which is 4 - 2pi.
        volatile float t = v[0][c] * 0.15915494f;
        const float u = t + 0.5f;
        volatile float f = (u - std::floor(u)) * 6.2831855f;
        return f - 3.1415927f;
      });
      break;
    case kSin: each([&](size_t c) { return std::sin(v[0][c]); }); break;
    case kCos: each([&](size_t c) { return std::cos(v[0][c]); }); break;
    case kTan: each([&](size_t c) { return std::tan(v[0][c]); }); break;
    case kExp: each([&](size_t c) { return std::exp2(v[0][c]); }); break;
    case kLog: each([&](size_t c) { return std::log2(v[0][c]); }); break;
    case kSet: each([&](size_t c) { return Holds(control & 7u, v[0][c], v[1][c]) ? 1.0f : 0.0f; }); break;
    case kLen: {
      // The square root of the source's four-component dot product with itself.
      float sum = 0.0f;
      for (size_t c = 0; c < 4; ++c) {
        volatile float p = v[0][c] * v[0][c];
        sum += p;
      }
      const float length = std::sqrt(sum);
      each([&](size_t) { return length; });
      break;
    }
    case kNrm: {
      // Three components, or four with control bit 18.
      const size_t count = (control & 4u) != 0 ? 4u : 3u;
      float sum = 0.0f;
      for (size_t c = 0; c < count; ++c) sum += v[0][c] * v[0][c];
      const float length = std::sqrt(sum);
      // With three components w is passed on unscaled. A zero vector divides 0 by 0 and gives NaN
      // in the normalised lanes.
      each([&](size_t c) { return c < count ? v[0][c] / length : v[0][c]; });
      break;
    }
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
      // All four lanes take part in the dot product, so for a three-component vector the w lanes
      // must be 0 in at least one source to leave the result unaffected.
      for (size_t c = 0; c < 4; ++c) dot += v[0][c] * v[1][c];
      each([&](size_t c) { return v[0][c] - 2.0f * dot * v[1][c]; });
      break;
    }
    case kFaceforward: {
      // The third source where dot(source 0, source 1) < 0, else its negation.
      float dot = 0.0f;
      for (size_t c = 0; c < 4; ++c) dot += v[0][c] * v[1][c];
      // A dot product of exactly 0, or a NaN, fails the comparison and takes the negated value.
      each([&](size_t c) { return dot < 0.0f ? v[2][c] : -v[2][c]; });
      break;
    }
    case kPow: each([&](size_t c) { return std::pow(v[0][c], v[1][c]); }); break;
    case kLrp:
      // lrp d, w, y, x = w * y + (1 - w) * x, each product rounded.
      each([&](size_t c) {
        // The first source is the weight of the second. With w = 0.25, y = 8 and x = 4 the parts
        // are 2 and 3, and the result is 5.
        volatile float a = v[0][c] * v[1][c];
        volatile float b = (1.0f - v[0][c]) * v[2][c];
        return a + b;
      });
      break;
    case kExn: each([&](size_t c) { return std::exp(v[0][c]); }); break;
    case kLn: each([&](size_t c) { return std::log(v[0][c]); }); break;
    case kClamp: each([&](size_t c) { return std::fmin(std::fmax(v[0][c], v[1][c]), v[2][c]); }); break;
    case kFlr: each([&](size_t c) { return std::floor(v[0][c]); }); break;
    case kClg: each([&](size_t c) { return std::ceil(v[0][c]); }); break;
    case kTrc: each([&](size_t c) { return std::trunc(v[0][c]); }); break;
    // Subtracting the floor keeps the result non-negative for negative inputs as well: -0.25 gives
    // 0.75.
    case kFrc: each([&](size_t c) { return v[0][c] - std::floor(v[0][c]); }); break;
    case kMax: each([&](size_t c) { return std::fmax(v[0][c], v[1][c]); }); break;
    case kMin: each([&](size_t c) { return std::fmin(v[0][c], v[1][c]); }); break;
    case kCmp: {
      // The low three control bits are the relation and bits 6 to 8 pick the comparison value.
      // Control 0x82 has relation 2 and value 2, so each lane takes the second source where the
      // first is >= 1.0 and the third source elsewhere.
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
      // The sum is built from x upwards with each product rounded on its own. Changing the order
      // can change the last bits, because float addition is not associative.
      for (size_t c = 0; c < (op == kDp3 ? 3u : 4u); ++c) {
        volatile float p = v[0][c] * v[1][c];
        sum += p;
      }
      each([&](size_t) { return sum; });
      break;
    }
    default:
      fault_ = "opcode " + std::to_string(op) + " is not evaluated";
      return;
  }
  Write(d, r);
  MarkWritten(d, undefined, origin);
}

namespace {
// The opcodes of counted loops (loop on its control constant, whose x lane
// is the iteration bound); none has a destination.
enum : uint32_t { kBreak = 6, kContinue = 16, kEndloop = 42, kLoop = 62 };
}  // namespace

// Evaluates a token list that has no language, version or end tokens, in one pass that decodes and
// executes together. Code that does not run is still decoded, because operand lengths vary and the
// next instruction can be found in no other way. Registers set before the call are kept, and the
// literals are stored over them. Returns false with a reason at the first thing it can't evaluate.
bool ILEvaluator::Run(const std::vector<uint32_t>& literals, const std::vector<uint32_t>& code, std::string& error) {
  fault_.clear();
  targetConversions_ = false;
  for (size_t at = 0; at < literals.size();) {
    // Each definition takes six tokens: the opcode, the register and four lane values. The length
    // check comes before the values are read, so a cut-off definition is reported and not read
    // past the end.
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
  // An instruction takes effect when the conditions around it hold and the innermost loop is not
  // skipping. Just the innermost loop is looked at, so a loop met in skipped code has to mark
  // itself as skipping too.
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
        // Keeps the position after the loop's operand as the place to jump back to, the if depth
        // so endloop can check its nesting, and the running flag to restore on each pass.
        loops.push_back({at, frames.size(), entered, running});
        loops.back().bound = GetBits(c.type, c.number)[0];
        if (!entered) loops.back().skipping = true;
        // A bound of 0 marks the loop as both skipping and broken: the body is decoded once
        // without effect and endloop then leaves it.
        if (entered && loops.back().bound == 0) loops.back().skipping = loops.back().broken = true;
        continue;
      }
      case kBreak: case kContinue:
        if (loops.empty()) {
          error = "break or continue outside a loop";
          return false;
        }
        // Break and continue don't move the read position. They switch the rest of the body off
        // until endloop, which starts the next pass after a continue and leaves the loop after a
        // break. One met in dead code has no effect.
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
        // The counter is raised before the comparison, so a bound of 3 runs the body three times:
        // after the passes it is 1, 2 and 3, and 3 < 3 ends the loop. A loop that was not entered
        // or was broken skips the count altogether.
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
      // Steps over the function number, after which the body runs in line like any other code. A
      // ret has no effect, so execution simply goes on to the next token.
      case kFunc: ++at; continue;
      case kRet: continue;
      case kElse:
        if (frames.empty()) {
          error = "else without if";
          return false;
        }
        // Uses the outer state saved at the if, so an else inside code that is not running stays
        // off even though its condition may not have held.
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
        // Both uses of live() have to see the state before running changes, as the frame records
        // whether the enclosing code runs. Endif restores exactly that value.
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
    // Without a modifier word the destination writes all four lanes, and below a source without
    // one reads them in order.
    if (!hasModifier) d.modifier = 0x55;
    Source s[3];
    for (int i = 0; i < n; ++i) {
      if (!ReadRegister(code, at, s[i].type, s[i].number, s[i].modifier, hasModifier, error)) return false;
      if (!hasModifier) s[i].modifier = 0x3210;
    }
    // The test stands after the operands are decoded so that at already points to the next
    // instruction when this one is skipped.
    if (!live()) continue;
    Apply(op, control, d, s, n);
    if (!fault_.empty()) {
      error = fault_;
      return false;
    }
  }
  if (!frames.empty()) {
    error = "if without endif";
    return false;
  }
  return true;
}

}  // namespace vxtest

// ---- Whole stage streams ------------------------------------------------------

namespace vxtest {

namespace {

// The numbers are the same IL opcodes as in the enums above, under names for the stream path.
// Opcodes missing here are looked up in SourceCount, so plain arithmetic needs no second entry.
enum : uint32_t {
  kSBreak = 6, kSBreakc = 7, kSCall = 8, kSCallnz = 9, kSComment = 15, kSContinue = 16, kSContinuec = 17,
  kSDclarray = 20, kSDcldef = 21, kSDclpi = 22, kSDclpin = 23, kSDclpt = 25, kSDclv = 26, kSDclvout = 27,
  kSDef = 28, kSDefb = 29, kSElse = 39, kSEnd = 40, kSEndif = 41, kSEndloop = 42, kSEndmain = 43, kSFunc = 50,
  kSIfc = 52, kSIfnz = 53, kSKill = 55, kSLoop = 62, kSNop = 75, kSRet = 83, kSRetDyn = 115, kSIndexedTemps = 119,
  kSEndfunc = 110, kSDclcb = 118, kSTexld = 93, kSTexldb = 94, kSTexldd = 95,
  kSCase = 105, kSDefault = 108, kSEndswitch = 109, kSSwitch = 114,
};

bool IsTextureLoad(uint32_t op) { return op == kSTexld || op == kSTexldb || op == kSTexldd; }

// Register types the stream path knows by number.
enum : uint32_t {
  kRegBool = 0, kRegConst = 1, kRegIntConst = 2, kRegAddress = 3, kRegTemp = 4, kRegInput = 5, kRegOutput = 11,
  kRegPosition = 14, kRegInterp = 15, kRegIndexedTemps = 30, kRegConstBuffer = 31, kRegLiteral = 32, kRegLoop = 44,
};

// Key type of an indexable temporary array's element (the array number in
// the high and the element in the low 16 bits of the register number).
constexpr uint32_t kElementType = 0x1000u | kRegIndexedTemps;

// One operand as decoded, before its register is known. An index register's value can change
// between two executions of the same statement, so resolve works out the final number each time.
struct Operand {
  uint32_t type = 0, number = 0;
  bool hasModifier = false;
  uint32_t modifier = 0;
  uint32_t relative = 0;      // 0 none, 1 address register, 2 register operand
  uint32_t address = 0;       // mode 1: the relative-address token
  uint32_t indexType = 0, indexNumber = 0, indexModifier = 0x3210;
  bool hasImmediate = false;
  uint32_t immediate = 0;
};

// A stream is decoded once into these, and the executor then moves by index into the list of them
// instead of by token. The match field turns every jump into a lookup. It is 0 until the structure
// pass fills it.
struct Statement {
  size_t at = 0;  // token position, for messages
  uint32_t op = 0, control = 0;
  uint32_t primary = 0;
  bool hasPrimary = false;
  bool hasDestination = false;
  Operand destination;
  int sources = 0;
  Operand source[3];
  uint32_t extra[4] = {};
  int extras = 0;
  size_t match = 0;   // if: its else or endif; else: its endif; loop: its endloop; endloop: its loop;
                      // switch: its endswitch; break: the endloop or endswitch of the loop or switch
                      // it leaves; continue: the endloop of its loop
};

// Destination, source and additional-token counts of the opcodes the stream
// path reads; false for any other opcode.
bool Counts(uint32_t op, int& destinations, int& sources, int& extras) {
  destinations = 0;
  sources = 0;
  extras = 0;
  switch (op) {
    case kSBreak: case kSContinue: case kSElse: case kSEnd: case kSEndif: case kSEndloop: case kSEndmain:
    case kSRet: case kSRetDyn: case kSNop: case kSDclpt: case kSEndfunc: case kSDefault: case kSEndswitch:
      return true;
    case kSBreakc: case kSContinuec: case kSIfc: case kSDclarray: sources = 2; return true;
    case kSIfnz: case kSKill: case kSLoop: case kSIndexedTemps: case kSDclcb: case kSSwitch: sources = 1; return true;
    case kSCall: case kSFunc: case kSCase: extras = 1; return true;
    case kSCallnz: sources = 1; extras = 1; return true;
    case kSDcldef: case kSDclpi: case kSDclpin: case kSDclv: case kSDclvout: destinations = 1; return true;
    case kSDef: destinations = 1; extras = 4; return true;
    case kSDefb: destinations = 1; extras = 1; return true;
    case kSTexld: destinations = 1; sources = 1; return true;
    case kSTexldb: destinations = 1; sources = 2; return true;
    case kSTexldd: destinations = 1; sources = 3; return true;
    default: break;
  }
  // Everything not listed is an ordinary instruction with one destination. The same table serves
  // Run, so an opcode added there is decoded on this path too.
  const int n = SourceCount(op);
  if (n < 0) return false;
  destinations = 1;
  sources = n;
  return true;
}

bool IsArrayType(uint32_t type) { return type == kRegIndexedTemps; }

std::string Where(const Statement& s) {
  return " (opcode " + std::to_string(s.op) + " at token " + std::to_string(s.at) + ")";
}

}  // namespace

uint32_t ILEvaluator::CanonicalType(uint32_t type) {
  // The half-precision register types name the same registers as their
  // full-precision types; the evaluator computes every value in single
  // precision.
  switch (type) {
    case 59: return kRegConst;
    case 60: return kRegTemp;
    case 61: case 65: return kRegInput;
    case 62: return kRegInterp;
    case 63: return 25;
    case 64: return kRegIndexedTemps;
    case 66: return 34;
    default: return type;
  }
}

// A copy of the register state and the kill flag, but not of the position in the program, which
// lives in Path. A fork needs both copied.
ILEvaluator::State ILEvaluator::Save() const { return {registers_, written_, undefined_, origins_, killed_}; }

void ILEvaluator::Restore(const State& state) {
  registers_ = state.registers;
  written_ = state.written;
  undefined_ = state.undefined;
  origins_ = state.origins;
  killed_ = state.killed;
}

void ILEvaluator::JoinWith(const State& other, const std::string& origin) {
  // Merges the state of one side of an if into the current state, which is that of the other side.
  // A lane that differs becomes undefined instead of taking either value, so that anything
  // computed from it can be traced back to the branch.
  auto lanes = [](const std::map<uint64_t, uint8_t>& m, uint64_t key) {
    auto it = m.find(key);
    return it == m.end() ? 0u : uint32_t{it->second};
  };
  std::set<uint64_t> keys;
  for (const auto& [key, ignored] : written_) keys.insert(key);
  for (const auto& [key, ignored] : other.written) keys.insert(key);
  for (const uint64_t key : keys) {
    const uint32_t wa = lanes(written_, key), wb = lanes(other.written, key);
    const uint32_t ua = lanes(undefined_, key), ub = lanes(other.undefined, key);
    auto a = registers_.find(key);
    auto b = other.registers.find(key);
    const Lanes none{};
    const Lanes x = a != registers_.end() ? a->second : none;
    const Lanes& y = b != other.registers.end() ? b->second : none;
    // A lane differs when one side alone wrote it, when one side alone has it undefined, or when
    // both wrote different bits. If one side wrote x and y, the other wrote x and the x values
    // agree, the masks are 3 and 1, differ is 2 and only y becomes undefined.
    uint32_t differ = (wa ^ wb) | (ua ^ ub);
    for (uint32_t c = 0; c < 4; ++c)
      if ((wa & wb) >> c & 1u && x[c] != y[c]) differ |= 1u << c;
    differ &= wa | wb;
    if (differ == 0) continue;
    written_[key] = static_cast<uint8_t>(wa | wb);
    registers_[key] = x;
    // If one of the differing lanes already lacked a value on this side, the older origin is kept,
    // as it names the earlier cause. Otherwise the branch becomes the origin.
    if ((ua & differ) == 0 || origins_.count(key) == 0) origins_[key] = origin;
    undefined_[key] = static_cast<uint8_t>(ua | differ);
  }
}

bool ILEvaluator::IsOutput(uint64_t key) const {
  // The registers a stage hands on: a vertex stream's outputs, a pixel
  // stream's colours, depth, stencil, coverage mask and fog.
  static constexpr uint32_t kVertexOutputs[] = {11, 13, 14, 15, 16, 17, 18, 19, 28, 34, 55};
  static constexpr uint32_t kPixelOutputs[] = {25, 26, 27, 36, 39, 56, 57, 58};
  const auto type = static_cast<uint32_t>(key >> 32);
  if (shaderType_ == 1) return std::find(std::begin(kPixelOutputs), std::end(kPixelOutputs), type) != std::end(kPixelOutputs);
  return std::find(std::begin(kVertexOutputs), std::end(kVertexOutputs), type) != std::end(kVertexOutputs);
}

std::string ILEvaluator::JoinedOutputOrigin() const {
  // Looks for an output lane that is undefined because of a joined branch, recognised by the
  // prefix joinSides puts on the origin. Outputs that lack a value for another reason are passed
  // over here and stay marked for the caller to see. An output that was overwritten with a defined
  // value no longer counts.
  for (const auto& [key, lanes] : undefined_) {
    if (lanes == 0 || !IsOutput(key)) continue;
    auto it = origins_.find(key);
    if (it != origins_.end() && it->second.rfind(kJoinedBranch, 0) == 0) return it->second;
  }
  return {};
}

bool ILEvaluator::SameOutputs(const State& other) const {
  auto isOutput = [&](uint64_t key) { return IsOutput(key); };
  auto lanes = [](const std::map<uint64_t, uint8_t>& m, uint64_t key) {
    auto it = m.find(key);
    return it == m.end() ? 0u : uint32_t{it->second};
  };
  // Runs over the keys of both states, since a register written on one side alone would be missed
  // from the other side's keys. Lanes are compared as bits, so equal NaNs match and 0.0 differs
  // from -0.0. Temporaries are left out because they may differ without affecting the result.
  auto same = [&](const std::map<uint64_t, uint8_t>& keys) {
    for (const auto& [key, ignored] : keys) {
      if (!isOutput(key)) continue;
      const uint32_t written = lanes(written_, key);
      if (written != lanes(other.written, key)) return false;
      if ((lanes(undefined_, key) & written) != (lanes(other.undefined, key) & written)) return false;
      auto a = registers_.find(key), b = other.registers.find(key);
      const Lanes none{};
      const Lanes& x = a != registers_.end() ? a->second : none;
      const Lanes& y = b != other.registers.end() ? b->second : none;
      for (uint32_t c = 0; c < 4; ++c)
        if ((written >> c & 1u) != 0 && x[c] != y[c]) return false;
    }
    return true;
  };
  return killed_ == other.killed && same(written_) && same(other.written);
}

// The array number takes the high 16 bits and the element the low 16, so element 5 of array 2 has
// the number 0x00020005. The key type is outside the 7-bit range of real register types and can't
// collide with one.
ILEvaluator::Lanes ILEvaluator::GetElementBits(uint32_t array, uint32_t element) const {
  return GetBits(kElementType, array << 16 | (element & 0xFFFFu));
}
float ILEvaluator::GetElement(uint32_t array, uint32_t element, int component) const {
  return F(GetElementBits(array, element)[static_cast<size_t>(component & 3)]);
}
void ILEvaluator::SetElementBits(uint32_t array, uint32_t element, const Lanes& lanes) {
  SetBits(kElementType, array << 16 | (element & 0xFFFFu), lanes);
}

// Evaluates a complete vertex or pixel stream in four passes: decode the tokens, match the control
// flow, apply declarations and literals, then execute from the first statement. Registers are not
// cleared, so the inputs and uniforms set beforehand are what the program reads, and literal
// definitions overwrite them. For a second run with other inputs, leftover registers from the
// first are still there.
bool ILEvaluator::RunStream(const std::vector<uint32_t>& t, std::string& error) {
  killed_ = false;
  targetConversions_ = true;
  declarations_.clear();
  fault_.clear();
  if (t.size() < 3) {
    error = "a stream needs its language and version tokens and an end";
    return false;
  }
  shaderType_ = (t[1] >> 16) & 0xFFu;
  if (shaderType_ > 1) {
    error = "shader type " + std::to_string(shaderType_) + " is not evaluated (vertex and pixel streams only)";
    return false;
  }

  // Decoding: every statement with its operands, up to END.
  std::vector<Statement> code;
  size_t at = 2;
  // Has to be called before every token read, as it is the bounds check for the whole decoder. It
  // sets the error itself, so a caller just returns false.
  auto need = [&](size_t n) {
    if (at + n > t.size()) {
      error = "the stream ends inside a statement at token " + std::to_string(at);
      return false;
    }
    return true;
  };
  // The words of an operand follow in a fixed order: token, modifier, relative address or index
  // register, immediate. Forms that can't be evaluated are refused here, before the words that
  // would follow them are misread.
  auto operand = [&](Operand& o, bool destination) {
    if (!need(1)) return false;
    const uint32_t tok = t[at++];
    o.number = tok & 0xFFFFu;
    o.type = CanonicalType((tok >> 16) & 0x7Fu);
    o.hasModifier = (tok >> 23) & 1u;
    o.relative = (tok >> 24) & 3u;
    if ((tok >> 26) & 1u) {
      error = "two-dimensional operands are not evaluated (token " + std::to_string(at - 1) + ")";
      return false;
    }
    if ((tok >> 31) & 1u) {
      error = "operands with a high register number are not evaluated (token " + std::to_string(at - 1) + ")";
      return false;
    }
    o.hasImmediate = (tok >> 27) & 1u;
    if (o.hasModifier) {
      if (!need(1)) return false;
      o.modifier = t[at++];
    } else {
      o.modifier = destination ? 0x55u : 0x3210u;
    }
    if (o.relative == 3) {
      error = "relative mode 3 is not a relative mode (token " + std::to_string(at - 1) + ")";
      return false;
    }
    if (o.relative == 1) {
      if (!need(1)) return false;
      o.address = t[at++];
    } else if (o.relative == 2) {
      if (!need(1)) return false;
      const uint32_t index = t[at++];
      if (((index >> 24) & 0xFu) != 0 || (index >> 31) != 0) {
        error = "an index operand with addressing of its own is not evaluated (token " + std::to_string(at - 1) + ")";
        return false;
      }
      o.indexNumber = index & 0xFFFFu;
      o.indexType = CanonicalType((index >> 16) & 0x7Fu);
      o.indexModifier = 0x3210u;
      if ((index >> 23) & 1u) {
        if (!need(1)) return false;
        o.indexModifier = t[at++];
      }
    }
    if (o.hasImmediate) {
      if (!need(1)) return false;
      o.immediate = t[at++];
    }
    return true;
  };
  bool ended = false;
  while (at < t.size() && !ended) {
    Statement s;
    s.at = at;
    const uint32_t tok = t[at++];
    s.op = tok & 0xFFFFu;
    s.control = (tok >> 16) & 0x3FFFu;
    // The word after a comment token holds its length in the low 16 bits. The payload is skipped
    // without being stored, so statement indexes count real statements while s.at still gives the
    // true token position.
    if (s.op == kSComment) {
      if (!need(1)) return false;
      const size_t n = t[at++] & 0xFFFFu;
      if (!need(n)) return false;
      at += n;
      continue;
    }
    int destinations = 0, sources = 0, extras = 0;
    if (!Counts(s.op, destinations, sources, extras)) {
      error = "opcode " + std::to_string(s.op) + " is not evaluated (token " + std::to_string(s.at) + ")";
      return false;
    }
    const bool declaration = s.op == kSDclv || s.op == kSDclvout || s.op == kSDclpin;
    if ((tok >> 31) & 1u) {
      // This bit announces one more token before the operands. For the declarations it is kept as
      // the primary modifier, and for other instructions it would change the result, so the run
      // stops instead of dropping it.
      if (!declaration) {
        error = "instruction modifiers are not evaluated" + Where(s);
        return false;
      }
      if (!need(1)) return false;
      s.primary = t[at++];
      s.hasPrimary = true;
    }
    if (((tok >> 30) & 1u) && IsTextureLoad(s.op)) {
      // The texel offsets: the texture model does not depend on them.
      if (!need(1)) return false;
      ++at;
    } else if (((tok >> 30) & 1u) && s.op != kSDclpin) {
      error = "secondary instruction modifiers are not evaluated" + Where(s);
      return false;
    }
    if (destinations == 1) {
      s.hasDestination = true;
      if (!operand(s.destination, true)) return false;
    }
    s.sources = sources;
    for (int i = 0; i < sources; ++i)
      if (!operand(s.source[i], false)) return false;
    s.extras = extras;
    if (!need(static_cast<size_t>(extras))) return false;
    for (int i = 0; i < extras; ++i) s.extra[i] = t[at++];
    // Tokens after the end statement are not looked at, so trailing data has no effect.
    if (s.op == kSEnd) ended = true;
    code.push_back(s);
  }
  if (!ended) {
    error = "the stream has no end";
    return false;
  }

  // Structure: each if with its else and endif, each loop with its endloop,
  // each switch with its labels and endswitch, each break with the endloop
  // or endswitch of what it leaves and each continue with its loop's
  // endloop; functions by number.
  std::map<uint32_t, size_t> functions;
  std::map<size_t, std::vector<size_t>> switchLabels;  // a switch's case and default statements, in order
  // The list size stands for no endmain seen yet. The first endmain fixes the value, which later
  // separates a return in the main program from one further on.
  size_t mainEnd = code.size();
  {
    // Indexes of the constructs still open, innermost last. Each closing statement has to fit the
    // one on top, which is what refuses badly nested code before anything runs.
    std::vector<size_t> open;
    for (size_t i = 0; i < code.size(); ++i) {
      Statement& s = code[i];
      switch (s.op) {
        case kSIfc: case kSIfnz: case kSLoop: case kSSwitch: open.push_back(i); break;
        case kSCase: case kSDefault:
          if (open.empty() || code[open.back()].op != kSSwitch) {
            error = "case or default outside its switch" + Where(s);
            return false;
          }
          switchLabels[open.back()].push_back(i);
          break;
        case kSEndswitch:
          if (open.empty() || code[open.back()].op != kSSwitch) {
            error = "endswitch without its switch" + Where(s);
            return false;
          }
          code[open.back()].match = i;
          open.pop_back();
          break;
        case kSElse:
          // A match other than 0 means this if already has an else. Index 0 can serve as the empty
          // value because a match always lies after the statement that opened the construct,
          // except for endloop, which is not tested this way.
          if (open.empty() || code[open.back()].op == kSLoop || code[open.back()].op == kSSwitch ||
              code[open.back()].match != 0) {
            error = "else without its if" + Where(s);
            return false;
          }
          code[open.back()].match = i;
          break;
        case kSEndif: {
          if (open.empty() || code[open.back()].op == kSLoop || code[open.back()].op == kSSwitch) {
            error = "endif without its if" + Where(s);
            return false;
          }
          Statement& head = code[open.back()];
          // With an else present the if keeps pointing at it, and the else gets the endif. For an
          // if at 3, else at 6 and endif at 9, statement 3 matches 6 and statement 6 matches 9.
          // Without an else statement 3 matches 9 directly.
          if (head.match != 0) {
            code[head.match].match = i;
          } else {
            head.match = i;
          }
          open.pop_back();
          break;
        }
        case kSEndloop:
          if (open.empty() || code[open.back()].op != kSLoop) {
            error = "endloop without its loop" + Where(s);
            return false;
          }
          code[open.back()].match = i;
          s.match = open.back();
          open.pop_back();
          break;
        case kSEndmain:
          if (!open.empty()) {
            error = "the main program ends inside an if or a loop or a switch" + Where(s);
            return false;
          }
          if (mainEnd == code.size()) mainEnd = i;
          break;
        case kSFunc:
          if (!open.empty()) {
            error = "a function starts inside an if or a loop or a switch" + Where(s);
            return false;
          }
          // The function's index is stored under its number so that a call may come before the
          // definition. A duplicate number is refused, as a call could not tell which body is
          // meant.
          if (!functions.emplace(s.extra[0], i).second) {
            error = "function " + std::to_string(s.extra[0]) + " is defined twice";
            return false;
          }
          break;
        case kSRet:
          break;
        default: break;
      }
    }
    if (!open.empty()) {
      error = "an if or a loop or a switch is not closed" + Where(code[open.back()]);
      return false;
    }
    // Breaks leave the innermost loop or switch around them, continues go
    // on with the innermost loop.
    std::vector<size_t> constructs;
    // A second pass is needed because a break stands before the endloop or endswitch it jumps to,
    // and those matches are complete only after the first pass.
    for (size_t i = 0; i < code.size(); ++i) {
      Statement& s = code[i];
      if (s.op == kSLoop || s.op == kSSwitch) constructs.push_back(i);
      if (s.op == kSEndloop || s.op == kSEndswitch) constructs.pop_back();
      const bool isBreak = s.op == kSBreak || s.op == kSBreakc;
      if (isBreak || s.op == kSContinue || s.op == kSContinuec) {
        // A break takes the innermost construct, while a continue steps outward over switches to
        // the nearest loop. A continue in a switch inside a loop therefore gets the loop's
        // endloop.
        size_t k = constructs.size();
        while (!isBreak && k > 0 && code[constructs[k - 1]].op != kSLoop) --k;
        if (k == 0) {
          error = std::string(isBreak ? "break outside a loop or switch" : "continue outside a loop") + Where(s);
          return false;
        }
        s.match = code[constructs[k - 1]].match;
      }
    }
  }
  if (mainEnd == code.size()) {
    error = "the stream has no endmain";
    return false;
  }

  // Declarations and literal definitions, wherever they stand.
  std::map<uint32_t, uint32_t> arraySizes;
  // Goes over the whole list, function bodies included, before execution starts. A literal is thus
  // in place even if its definition stands after its first use or in code that is not reached.
  for (const Statement& s : code) {
    switch (s.op) {
      case kSDclv: case kSDclvout: case kSDclpi: case kSDclpin: case kSDcldef: {
        if (s.destination.relative != 0 || s.destination.hasImmediate) {
          error = "a declaration with an indexed register is not evaluated" + Where(s);
          return false;
        }
        Declaration d;
        d.opcode = s.op;
        d.control = s.control;
        d.type = s.destination.type;
        d.number = s.destination.number;
        d.modifier = s.primary;
        declarations_.push_back(d);
        break;
      }
      case kSIndexedTemps: {
        const Operand& o = s.source[0];
        if (o.type != kRegIndexedTemps || !o.hasImmediate || o.relative != 0) {
          error = "an indexed temporary array declaration without its size" + Where(s);
          return false;
        }
        // Repeating a declaration with the same size is accepted and recorded once. Two sizes for
        // one array are refused because the bounds check in resolve depends on a single size.
        auto [it, added] = arraySizes.emplace(o.number, o.immediate);
        if (!added && it->second != o.immediate) {
          error = "indexed temporary array x" + std::to_string(o.number) + " is declared with two sizes";
          return false;
        }
        if (added) {
          Declaration d;
          d.opcode = s.op;
          d.type = kRegIndexedTemps;
          d.number = o.number;
          d.size = o.immediate;
          declarations_.push_back(d);
        }
        break;
      }
      case kSDef: case kSDefb:
        if (s.destination.relative != 0 || s.destination.hasImmediate ||
            (s.destination.type != kRegConst && s.destination.type != kRegIntConst &&
             s.destination.type != kRegBool)) {
          error = "a literal definition of an unexpected register" + Where(s);
          return false;
        }
        if (s.op == kSDef) {
          SetBits(s.destination.type, s.destination.number, {s.extra[0], s.extra[1], s.extra[2], s.extra[3]});
        } else {
          SetBits(s.destination.type, s.destination.number, {s.extra[0], s.extra[0], s.extra[0], s.extra[0]});
        }
        break;
      case kSDclarray:
        error = "array declarations are not evaluated" + Where(s);
        return false;
      default: break;
    }
  }

  // Inputs and interpolators: a read needs a declaration; a pixel stream's
  // interpolator lanes declared as constants get their constant.
  const bool pixel = shaderType_ == 1;
  // Execution: one way through the program.
  struct LoopFrame {
    // The index of the loop statement, the passes done and the total, and the counter with its
    // step, which relative addressing can read. The counter is signed because the step may count
    // down.
    size_t head;
    uint32_t iteration, count;
    int32_t counter, step;
  };
  struct CallFrame {
    // The statement to go on with after the call, and how many loops were open at the call, so
    // that a return from inside a loop can drop the frames the function opened.
    size_t back;
    size_t loops;
  };
  struct Path {
    // The control state of one way through the program. It is a plain value, so copying it forks
    // the execution, but the registers are shared by all paths and have to be saved and restored
    // separately.
    size_t pc = 0;
    std::vector<LoopFrame> loops;
    std::vector<CallFrame> calls;
    std::map<uint64_t, bool> declared;
    size_t stop = SIZE_MAX;  // the statement a side of a joined if block ends at
    int forced = -1;  // the outcome the branch at pc takes (0, 1), or -1: its condition's
  };
  Path start;
  std::map<uint64_t, bool>& declared = start.declared;
  for (const Declaration& d : declarations_) {
    declared[Key(d.type, d.number)] = true;
    if (pixel && d.opcode == kSDclpi) {
      Lanes lanes = GetBits(d.type, d.number);
      uint8_t given = static_cast<uint8_t>(WrittenLanes(d.type, d.number));
      for (size_t c = 0; c < 4; ++c) {
        // Two control bits per lane: 1 makes the lane 0.0 and 2 makes it 1.0, and both count as
        // written and defined whatever the caller had set. The other values leave the caller's
        // lane as it is. A control of 0xFF has 3 in each lane and changes nothing.
        const uint32_t import = (d.control >> (2 * c)) & 3u;
        if (import == 1 || import == 2) {
          lanes[c] = import == 1 ? B(0.0f) : B(1.0f);
          given = static_cast<uint8_t>(given | (1u << c));
          auto u = undefined_.find(Key(d.type, d.number));
          if (u != undefined_.end()) u->second = static_cast<uint8_t>(u->second & ~(1u << c));
        }
      }
      registers_[Key(d.type, d.number)] = lanes;
      written_[Key(d.type, d.number)] = given;
    }
  }
  auto needsDeclaration = [&](uint32_t type) {
    return type == kRegInput || (type == kRegInterp);
  };

  // The register an operand names, after its indexing; false with a reason.
  auto resolve = [&](const Path& path, const Operand& o, const Statement& s, uint32_t& type, uint32_t& number) {
    if (o.type == kRegConstBuffer && (o.relative == 1 || !o.hasImmediate || o.immediate > 0xFFFFu)) {
      error = "a constant-buffer read without a fixed element is not evaluated" + Where(s);
      return false;
    }
    // A signed 64-bit offset lets a negative index and its sum with the register number be checked
    // against the limits without wrapping around.
    int64_t offset = 0;
    if (o.relative == 1) {
      if ((o.address >> 16) & 1u) {
        if (path.loops.empty()) {
          error = "the loop counter read outside a loop" + Where(s);
          return false;
        }
        offset = path.loops.back().counter;
      } else {
        const uint32_t component = (o.address >> 17) & 7u;
        const uint32_t a = o.address & 0xFFFFu;
        if (component >= 6) {
          error = "address component " + std::to_string(component) + " is not evaluated" + Where(s);
          return false;
        }
        if (component <= 3) {
          // The address register must have been loaded in the selected lane and that lane must
          // hold a defined value. Either failure ends the run, because an unknown address would
          // make the choice of register arbitrary.
          if (((WrittenLanes(kRegAddress, a) >> component) & 1u) == 0) {
            error = "address register a" + std::to_string(a) + " read before it is loaded" + Where(s);
            return false;
          }
          if (((UndefinedLanes(kRegAddress, a) >> component) & 1u) != 0) {
            error = "address register a" + std::to_string(a) + " is loaded from " +
                    UndefinedOrigin(kRegAddress, a) + Where(s);
            return false;
          }
          offset = static_cast<int32_t>(GetBits(kRegAddress, a)[component]);
        } else {
          // Selects 4 and 5 are the constants 0 and 1, as in a source swizzle, so they need no
          // check of the register.
          offset = component == 4 ? 0 : 1;
        }
      }
    } else if (o.relative == 2) {
      const uint32_t select = o.indexModifier & 7u;
      if (select > 3 || (o.indexModifier & 8u) != 0) {
        error = "an index register read with a constant or negated select is not evaluated" + Where(s);
        return false;
      }
      // The written check and the undefined check are separate because an unwritten lane would
      // read as 0 and silently index the first element.
      if (((WrittenLanes(o.indexType, o.indexNumber) >> select) & 1u) == 0) {
        error = "index register r" + std::to_string(o.indexNumber) + " read before it is written" + Where(s);
        return false;
      }
      if (((UndefinedLanes(o.indexType, o.indexNumber) >> select) & 1u) != 0) {
        error = "index register r" + std::to_string(o.indexNumber) + " is computed from " +
                UndefinedOrigin(o.indexType, o.indexNumber) + Where(s);
        return false;
      }
      offset = static_cast<int32_t>(GetBits(o.indexType, o.indexNumber)[select]);
    }
    if (o.type == kRegConstBuffer) {
      // This target reads a constant-buffer operand cb n[e] as float
      // constant e and cb n[r.c + e] as constant r.c + e (r.c an integer):
      // the link numbers the element word by the constant.
      const int64_t element = offset + int64_t{o.immediate};
      if (element < 0 || element > 0xFFFF) {
        error = "constant-buffer element " + std::to_string(element) + " is outside the constants" + Where(s);
        return false;
      }
      type = kRegConst;
      number = static_cast<uint32_t>(element);
      return true;
    }
    if (IsArrayType(o.type)) {
      auto it = arraySizes.find(o.number);
      if (it == arraySizes.end()) {
        error = "indexed temporary array x" + std::to_string(o.number) + " is not declared" + Where(s);
        return false;
      }
      // For x1[r0.x + 2] with r0.x = 3 the element is 5. If the array has 8 elements this passes,
      // and the register becomes number 0x00010005 of the element type.
      const int64_t element = offset + (o.hasImmediate ? int64_t{o.immediate} : 0);
      if (element < 0 || element >= int64_t{it->second}) {
        error = "element " + std::to_string(element) + " of x" + std::to_string(o.number) + "[" +
                std::to_string(it->second) + "] is out of range" + Where(s);
        return false;
      }
      type = kElementType;
      number = o.number << 16 | static_cast<uint32_t>(element);
      return true;
    }
    if (o.type == kRegLiteral || o.type == kRegLoop) {
      error = "register type " + std::to_string(o.type) + " is not evaluated" + Where(s);
      return false;
    }
    const int64_t n = int64_t{o.number} + offset + (o.hasImmediate ? int64_t{o.immediate} : 0);
    if (n < 0 || n > 0xFFFF) {
      error = "register number " + std::to_string(n) + " is out of range" + Where(s);
      return false;
    }
    type = o.type;
    number = static_cast<uint32_t>(n);
    return true;
  };
  // A source: its register, and a check that a register other than a
  // temporary holds a value when any of its lanes is selected.
  auto source = [&](Path& path, const Operand& o, const Statement& s, Source& out) {
    if (!resolve(path, o, s, out.type, out.number)) return false;
    out.modifier = o.modifier;
    bool readsLane = false;
    // A source whose selects are all constants takes nothing from the register, so it is allowed
    // even if the register holds no value.
    for (int i = 0; i < 4; ++i) readsLane = readsLane || ((o.modifier >> (4 * i)) & 7u) <= 3;
    const bool temporary = out.type == kRegTemp || out.type == kElementType;
    if (needsDeclaration(out.type) && !path.declared.count(Key(out.type, out.number))) {
      if (pixel && out.type == kRegInterp) {
        // An interpolator the stream does not declare has no defined value:
        // it reads as NaN, so that a result computed from it shows.
        const uint32_t nan = 0x7FC00000u;
        // The order matters: SetBits clears the undefined mark, so SetUndefined has to follow it.
        // Marking the register as declared afterwards makes this happen once per path, and later
        // reads find the stored NaN.
        SetBits(out.type, out.number, {nan, nan, nan, nan});
        SetUndefined(out.type, out.number, 0xF,
                     "vInterp" + std::to_string(out.number) + ", which the stream does not declare");
        path.declared[Key(out.type, out.number)] = true;
      } else {
        error = std::string(out.type == kRegInput ? "input v" : "output oInterp") + std::to_string(out.number) +
                " is read but not declared" + Where(s);
        return false;
      }
    }
    // Stops a read of a register in which no lane was ever given a value, such as a uniform that
    // was left out. Temporaries are exempt, and their unwritten lanes read as zero bits. A
    // register with some lanes written passes, so this is a check per register and not per lane.
    if (readsLane && !temporary && WrittenLanes(out.type, out.number) == 0) {
      error = "register type " + std::to_string(o.type) + " number " + std::to_string(out.number) +
              " is read but holds no value (no literal, uniform, input or write gave it one)" + Where(s);
      return false;
    }
    return true;
  };

  // A kill or switch must not depend on a lane that holds no defined value.
  auto decides = [&](const Source& c, uint32_t lanes, const Statement& s) {
    if ((SourceUndefined(c) & lanes) == 0) return true;
    error = "a kill or switch on " + SourceOrigin(c) + Where(s);
    return false;
  };

  // Both counters stand outside Path, so they add up over all ways of all forks. Resetting them
  // per path would let the total work double with each fork.
  uint64_t steps = 0;
  uint32_t forks = 0;
  // VXTEST_IL_TRACE=1 prints every result while a test is debugged.
  const char* traceSetting = std::getenv("VXTEST_IL_TRACE");
  const bool trace = traceSetting != nullptr && traceSetting[0] == '1';
  // Declared before it is defined because bothWays and joinSides call it and it calls them. A
  // std::function can be captured by reference and assigned later.
  std::function<bool(Path&)> execute;
  // A branch whose condition depends on a lane that holds no value: the rest
  // of the program runs both ways, and both must give the same outputs.
  auto bothWays = [&](Path& path, const std::string& origin, const Statement& s) {
    if (++forks > 64) {
      error = "more than 64 branches on values nothing gave" + Where(s);
      return false;
    }
    const State before = Save();
    Path taken = path, other = path;
    // Both copies still stand at the branch itself. The forced value makes outcome skip the
    // condition there once, so each copy takes its own side and evaluates later branches as usual.
    taken.forced = 1;
    other.forced = 0;
    // A way the real inputs may never take can run where no input would
    // lead (a loop past its bound, an index past its array): an error met
    // there says so, and names the value the branch was on.
    const auto onOneWay = [&]() {
      const std::string note = " (on one way of a branch that depends on ";
      if (error.find(note) == std::string::npos) error += note + origin + ")";
      return false;
    };
    if (!execute(taken)) return onOneWay();
    const State end = Save();
    // Restores the registers from before the branch, or the second way would start with what the
    // first one wrote. Afterwards the state of the second way remains, which is as good as the
    // first since their outputs have just been found equal.
    Restore(before);
    if (!execute(other)) return onOneWay();
    if (!SameOutputs(end)) {
      error = "the outputs depend on a branch on " + origin + Where(s);
      return false;
    }
    return true;
  };
  // An if block on a value nothing gave whose sides hold no jump out of it
  // (break, continue, return, call, switch): each side runs to the endif
  // and the two are joined, so a run meets each such block once instead of
  // running the rest of the program both ways at each. 1 when joined, 0
  // when the block does not qualify (or the sides differ in a kill), -1 on
  // an error.
  auto joinSides = [&](Path& path, const std::string& origin, const Statement& s) {
    const size_t at = path.pc;
    const size_t elseAt = code[s.match].op == kSElse ? s.match : SIZE_MAX;
    const size_t endAt = elseAt != SIZE_MAX ? code[elseAt].match : s.match;
    if (endAt <= at || endAt >= code.size()) return 0;
    // A jump out of the block would mean that a side does not arrive at the endif, and there would
    // be no common point to join at. Any such statement sends the branch to bothWays. Nested ifs
    // and loops without breaks may stay.
    for (size_t k = at + 1; k < endAt; ++k) {
      switch (code[k].op) {
        case kSBreak: case kSBreakc: case kSContinue: case kSContinuec: case kSRet: case kSRetDyn:
        case kSEndfunc: case kSCall: case kSCallnz: case kSEndmain: case kSEnd: case kSFunc: case kSSwitch:
          return 0;
        default: break;
      }
    }
    const State before = Save();
    Path taken = path, other = path;
    taken.pc = at + 1;
    taken.stop = elseAt != SIZE_MAX ? elseAt : endAt;
    if (!execute(taken)) return -1;
    const State a = Save();
    Restore(before);
    // Without an else the second side begins at its own stop, so it runs nothing and keeps the
    // state from before the branch.
    other.pc = elseAt != SIZE_MAX ? elseAt + 1 : endAt;
    other.stop = endAt;
    if (!execute(other)) return -1;
    // The kill flag has no undefined state to merge into. If the sides disagree the registers are
    // put back and the caller falls through to running the rest both ways, which compares the flag
    // at the end.
    if (a.killed != killed_) {
      Restore(before);
      return 0;
    }
    // The live registers are those of the second side and a holds the first. The prefix on the
    // origin is what JoinedOutputOrigin searches for, so both must use the same one.
    JoinWith(a, kJoinedBranch + origin);
    path.pc = endAt;
    return 1;
  };
  // The end of a run: an output whose lane two joined sides left different
  // depends on the branch, as when the rest ran both ways.
  auto finish = [&](const Statement& s) {
    const std::string joined = JoinedOutputOrigin();
    if (joined.empty()) return true;
    error = "the outputs depend on " + joined + Where(s);
    return false;
  };
  // The outcome of the branch at the path's statement: 1 or 0, or -1 when
  // its condition depends on a lane that holds no value (origin set).
  auto outcome = [&](Path& path, bool holds, uint32_t undefined, const Source* c, int n, std::string& origin) {
    // A forced outcome is used up by the first branch that asks for it. Leaving it set would force
    // every later branch on the path as well.
    if (path.forced >= 0) {
      const int forced = path.forced;
      path.forced = -1;
      return forced;
    }
    for (int i = 0; i < n; ++i)
      if ((SourceUndefined(c[i]) & undefined) != 0) {
        origin = SourceOrigin(c[i]);
        return -1;
      }
    return holds ? 1 : 0;
  };

  // The main program starts at the first statement and ends at endmain.
  execute = [&](Path& path) {
  size_t& pc = path.pc;
  std::vector<LoopFrame>& loops = path.loops;
  std::vector<CallFrame>& calls = path.calls;
  while (true) {
    // Checked before the statement is run, so a side of a joined block ends in front of its else
    // or endif.
    if (pc == path.stop) return true;
    if (pc >= code.size()) {
      error = "the program runs past its end";
      return false;
    }
    if (++steps > 20000000u) {
      error = "the program runs too long";
      return false;
    }
    const Statement& s = code[pc];
    switch (s.op) {
      case kSDclv: case kSDclvout: case kSDclpi: case kSDclpin: case kSDcldef: case kSIndexedTemps:
      case kSDef: case kSDefb: case kSDclpt: case kSNop: case kSDclcb: case kSCase: case kSDefault:
      case kSEndswitch:
        // A case or default met in order is passed over (a case falls
        // through to the next one).
        ++pc;
        continue;
      case kSSwitch: {
        // The selector's x lane, an integer this target holds as a float
        // value, against each case label (a 32-bit integer) in order; no
        // label matches: the default, or past the endswitch.
        Source c;
        if (!source(path, s.source[0], s, c) || !decides(c, 1, s)) return false;
        const float selector = Read(c)[0];
        if (!fault_.empty()) {
          error = fault_ + Where(s);
          return false;
        }
        // Up to 2^24 every integer has an exact float, so the comparison with the labels can't be
        // blurred by rounding. The negated form of the first test also catches NaN, for which <=
        // is false.
        if (!(std::fabs(selector) <= 16777216.0f) || selector != std::trunc(selector)) {
          error = "a switch on a value that is no integer" + Where(s);
          return false;
        }
        size_t to = s.match + 1;
        bool matched = false;
        for (size_t label : switchLabels[pc]) {
          const Statement& l = code[label];
          if (l.op == kSCase && !matched &&
              static_cast<float>(static_cast<int32_t>(l.extra[0])) == selector) {
            to = label + 1;
            matched = true;
          }
          // The default's position is taken while no case has matched, and a matching case after
          // it still overrides it. With labels case 1, default, case 2 and selector 2, the target
          // is first the default and then case 2.
          if (l.op == kSDefault && !matched) to = label + 1;
        }
        pc = to;
        continue;
      }
      case kSEndmain: case kSEnd:
        if (!calls.empty()) {
          error = "a function runs into the end of the program" + Where(s);
          return false;
        }
        return finish(s);
      case kSFunc:
        error = "the program runs into a function body" + Where(s);
        return false;
      case kSRet: case kSRetDyn: case kSEndfunc:
        if (calls.empty()) {
          // A return in the main program ends it.
          if (pc < mainEnd) return finish(s);
          error = "a return outside any call" + Where(s);
          return false;
        }
        // Drops loops the function left open by returning from inside them. Otherwise the caller's
        // endloop or break would find the wrong frame on top.
        loops.resize(calls.back().loops);
        pc = calls.back().back;
        calls.pop_back();
        continue;
      case kSCall: case kSCallnz: {
        if (s.op == kSCallnz) {
          Source c;
          if (!source(path, s.source[0], s, c)) return false;
          std::string origin;
          const int calls1 = outcome(path, Read(c)[0] != 0.0f, 1, &c, 1, origin);
          if (calls1 < 0) return bothWays(path, origin, s);
          if (calls1 == 0) {
            ++pc;
            continue;
          }
        }
        auto it = functions.find(s.extra[0]);
        if (it == functions.end()) {
          error = "call of function " + std::to_string(s.extra[0]) + ", which the stream does not define";
          return false;
        }
        // Bounds the depth so that a function calling itself ends with a message, well before the
        // step limit is reached.
        if (calls.size() >= 64) {
          error = "calls nest too deep";
          return false;
        }
        calls.push_back({pc + 1, loops.size()});
        pc = it->second + 1;
        continue;
      }
      case kSIfc: case kSIfnz: {
        Source c[2];
        if (!source(path, s.source[0], s, c[0])) return false;
        bool holds = false;
        if (s.op == kSIfc) {
          if (!source(path, s.source[1], s, c[1])) return false;
          if ((s.control & 7u) > 5) {
            error = "relation " + std::to_string(s.control & 7u) + " is not evaluated" + Where(s);
            return false;
          }
          holds = Holds(s.control & 7u, Read(c[0])[0], Read(c[1])[0]);
        } else {
          holds = Read(c[0])[0] != 0.0f;
        }
        if (!fault_.empty()) {
          error = fault_ + Where(s);
          return false;
        }
        std::string origin;
        // Only the x lane of the condition decides, hence the mask 1. A negative result means that
        // lane has no defined value: the block is joined if it can be, and otherwise both ways are
        // run to the end.
        const int taken = outcome(path, holds, 1, c, s.op == kSIfc ? 2 : 1, origin);
        if (taken < 0) {
          const int joined = joinSides(path, origin, s);
          if (joined < 0) return false;
          if (joined > 0) continue;
          return bothWays(path, origin, s);
        }
        if (taken == 1) {
          ++pc;
        } else {
          // To the statement after the else, or the endif itself.
          pc = code[s.match].op == kSElse ? s.match + 1 : s.match;
        }
        continue;
      }
      case kSElse:
        // The taken branch ends here.
        pc = s.match;
        continue;
      case kSEndif:
        ++pc;
        continue;
      case kSLoop: {
        // The integer constant holds the iteration count, the counter's start
        // and its step.
        const Operand& o = s.source[0];
        if (o.type != kRegIntConst || o.relative != 0 || o.hasImmediate) {
          error = "a loop on anything but an integer constant is not evaluated" + Where(s);
          return false;
        }
        if (WrittenLanes(kRegIntConst, o.number) == 0) {
          error = "loop constant i" + std::to_string(o.number) + " holds no value" + Where(s);
          return false;
        }
        const Lanes c = GetBits(kRegIntConst, o.number);
        // A count of 0 jumps past the endloop without pushing a frame, since endloop tests the
        // count only after a pass. For the constant (3, 10, 2) the body runs three times with the
        // counter at 10, 12 and 14.
        if (c[0] == 0) {
          pc = s.match + 1;
          continue;
        }
        loops.push_back({pc, 0, c[0], static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])});
        ++pc;
        continue;
      }
      case kSEndloop: {
        if (loops.empty() || loops.back().head != s.match) {
          error = "endloop reached outside its loop" + Where(s);
          return false;
        }
        LoopFrame& l = loops.back();
        ++l.iteration;
        l.counter += l.step;
        if (l.iteration < l.count) {
          // Goes to the statement after the loop head. Returning to the head itself would push a
          // second frame and start the count again.
          pc = l.head + 1;
        } else {
          loops.pop_back();
          ++pc;
        }
        continue;
      }
      case kSBreak: case kSBreakc: case kSContinue: case kSContinuec: {
        if (s.op == kSBreakc || s.op == kSContinuec) {
          Source c[2];
          if (!source(path, s.source[0], s, c[0]) || !source(path, s.source[1], s, c[1])) return false;
          if ((s.control & 7u) > 5) {
            error = "relation " + std::to_string(s.control & 7u) + " is not evaluated" + Where(s);
            return false;
          }
          std::string origin;
          const int taken = outcome(path, Holds(s.control & 7u, Read(c[0])[0], Read(c[1])[0]), 1, c, 2, origin);
          if (taken < 0) return bothWays(path, origin, s);
          if (taken == 0) {
            ++pc;
            continue;
          }
        }
        // A switch has no frame of its own, so leaving it is a plain jump and must not pop the
        // loop that may surround it.
        if (code[s.match].op == kSEndswitch) {
          pc = s.match + 1;  // a break that leaves its switch
          continue;
        }
        if (loops.empty() || code[loops.back().head].match != s.match) {
          error = "break or continue reached outside its loop" + Where(s);
          return false;
        }
        if (s.op == kSBreak || s.op == kSBreakc) {
          loops.pop_back();
          pc = s.match + 1;
        } else {
          pc = s.match;  // the endloop counts the iteration
        }
        continue;
      }
      case kSKill: {
        if (!pixel) {
          error = "kill in a vertex stream" + Where(s);
          return false;
        }
        if ((s.control >> 8) & 1u) {
          error = "a kill on a texture fetch is not evaluated" + Where(s);
          return false;
        }
        Source a;
        if (!source(path, s.source[0], s, a) || !decides(a, 0xF, s)) return false;
        const std::array<float, 4> v = Read(a);
        // A kill sets a flag that stays set, and the program runs on so that its outputs can still
        // be read. Zero, negative zero and NaN don't kill, because the test is a strict less than.
        for (float x : v) killed_ = killed_ || x < 0.0f;
        ++pc;
        continue;
      }
      default: break;
    }
    if (!s.hasDestination) {
      error = "statement is not evaluated" + Where(s);
      return false;
    }
    Destination d;
    if (!resolve(path, s.destination, s, d.type, d.number)) return false;
    d.modifier = s.destination.modifier;
    if (!s.destination.hasModifier && d.type != kElementType) {
      // Registers of a single component are written in x alone.
      static constexpr uint32_t kScalarTypes[] = {7, 13, 16, 21, 26, 27, 36, 39, 42, 44, 46, 52, 53, 55, 56, 57};
      for (uint32_t scalar : kScalarTypes)
        if (d.type == scalar) d.modifier = 1;
    }
    // A vertex stream's outputs are the interpolators it writes: the back
    // end makes an export of each write whether or not the stream declares
    // the interpolator (the driver's window-coordinate patch writes one it
    // does not declare).
    const bool output = !pixel && d.type == kRegInterp;
    if (needsDeclaration(d.type) && !output && !path.declared.count(Key(d.type, d.number))) {
      error = std::string(d.type == kRegInput ? "input v" : "interpolator vInterp") + std::to_string(d.number) +
              " is written but not declared" + Where(s);
      return false;
    }
    if ((d.modifier >> 13) != 0) {
      error = "destination modifier bits 13-31 are not evaluated" + Where(s);
      return false;
    }
    Source src[3];
    // All sources are resolved before the destination is written, so an instruction that
    // overwrites its own index register still uses the old index.
    for (int i = 0; i < s.sources; ++i) {
      if (!source(path, s.source[i], s, src[i])) return false;
      if (!s.source[i].hasModifier && src[i].type != kElementType) {
        static constexpr uint32_t kScalarTypes[] = {7, 13, 16, 21, 26, 27, 36, 39, 42, 44, 46, 52, 53, 55, 56, 57};
        // For a register type with a single component, modifier 0 selects x in all four lanes, so
        // its value is repeated instead of reading lanes that hold nothing.
        for (uint32_t scalar : kScalarTypes)
          if (src[i].type == scalar) src[i].modifier = 0;
      }
    }
    if (s.op == kMova && d.type != kRegAddress) {
      error = "mova into a register other than an address register" + Where(s);
      return false;
    }
    if (IsTextureLoad(s.op)) {
      // The sources are read (they must have values) but the colour of the
      // stage does not depend on them.
      for (int i = 0; i < s.sources; ++i) Read(src[i]);
      const uint32_t stage = s.control & 0xFFu;
      auto texture = textures_.find(stage);
      if ((s.control >> 10) & 1u) {
        error = "a shadow-mode texture lookup is not evaluated" + Where(s);
        return false;
      }
      if (texture == textures_.end()) {
        error = "texture lookup of stage " + std::to_string(stage) + ", for which no texture was given" + Where(s);
        return false;
      }
      // The texture's colour goes through the normal destination modifier, so masks, scaling and
      // saturation apply as for any other result.
      Write(d, texture->second);
      std::string origin;
      uint32_t undefined = 0;
      for (int i = 0; i < s.sources; ++i) {
        if (SourceUndefined(src[i]) != 0 && origin.empty()) origin = SourceOrigin(src[i]);
        undefined |= SourceUndefined(src[i]);
      }
      // A real lookup depends on the whole coordinate, so one undefined source lane marks every
      // lane written here as undefined, although the stored colour itself doesn't change.
      MarkWritten(d, undefined != 0 ? 0xFu : 0u, origin);
      if (!fault_.empty()) {
        error = fault_ + Where(s);
        return false;
      }
      ++pc;
      continue;
    }
    Apply(s.op, s.control, d, src, s.sources);
    // Apply and the operand reads report problems through fault_ and not by a return value, so it
    // has to be tested before going on to the next statement.
    if (!fault_.empty()) {
      error = fault_ + Where(s);
      return false;
    }
    if (trace) {
      const Lanes r = GetBits(d.type, d.number);
      std::fprintf(stderr, "il trace: op %u at %zu -> type %u number %u: %g %g %g %g\n", s.op, s.at, d.type & 0xFFFu,
                   d.number, F(r[0]), F(r[1]), F(r[2]), F(r[3]));
    }
    ++pc;
  }
  };
  // Starts at statement 0 with no open loops or calls. Forks and joins below call the same
  // function again with copies of the path, so a true here means that every way that was run
  // reached its end.
  return execute(start);
}

}  // namespace vxtest
