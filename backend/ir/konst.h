// One channel of a constant (Konst) and the channel values of a constant load:
// an IrLoadConst keeps its set of defined channels in bits 0-3 of per-kind word
// 1 and one Konst per channel x, y, z, w in words 5-12.
//
// A literal is a constant load of op kind 32 whose destination type is not SMI;
// the literal-constant pool shares literal registers (type K) between every
// operand that reads their values.
#pragma once

#include <cstdint>

#include "backend/ir/ir_inst.h"
#include "backend/ir/number_rep.h"

class CFG;

// What a Konst's value word holds.
enum KonstKind : uint32_t {
  kKonstNone = 0,   // no value (the missing values of a short request)
  kKonstNamed = 1,  // a named value: class in bits 0-15, signed index in bits 16-31
  kKonstFloat = 2,  // IEEE single-precision bits
  kKonstInt = 3,    // a 32-bit integer
  kKonstBool = 4,   // a draw-time boolean, broadcast to all channels
  // The loop constant of a counted loop whose trip count is known only at run
  // time: the value is the index of the trip record in the CFG's table
  // (CFG::AddTripRecord). An index, unlike a pointer, fits the 32-bit value on
  // every host.
  kKonstTripRecord = 5,
};

struct Konst {
  uint32_t kind = kKonstNone;
  uint32_t value = 0;

  constexpr bool operator==(const Konst&) const = default;
};
static_assert(sizeof(Konst) == 8);

// A constant the driver supplies at draw time, as a named Konst's value: a
// 16-bit unsigned class in the low half and a 16-bit signed index in the high
// half.
struct named_value {
  uint32_t bits = 0;

  constexpr uint32_t Class() const { return bits & 0xFFFFu; }
  constexpr int32_t Index() const { return static_cast<int16_t>(bits >> 16); }
};
static_assert(sizeof(named_value) == 4);

// Channel c (0-3) of a constant load.
inline Konst GetKonst(const IRInst* load, int c) {
  return Konst{load->kindData[4 + 2 * c], load->kindData[5 + 2 * c]};
}
inline void SetKonst(IRInst* load, int c, Konst k) {
  load->kindData[4 + 2 * c] = k.kind;
  load->kindData[5 + 2 * c] = k.value;
}

// The defined-channel set (bit c for channel c); the bits above bit 3 of the
// word belong to others and are kept.
inline uint32_t DefinedChannels(const IRInst* load) { return load->kindData[0] & 0xFu; }
inline void SetDefinedChannels(IRInst* load, uint32_t set) {
  load->kindData[0] = (load->kindData[0] & ~0xFu) | (set & 0xFu);
}

// The target's encoding of an encoded constant (per-kind word 2); -1 as the
// load's setup leaves it.
inline int32_t EncodingCode(const IRInst* load) { return static_cast<int32_t>(load->kindData[1]); }
inline void SetEncodingCode(IRInst* load, int32_t code) { load->kindData[1] = static_cast<uint32_t>(code); }

// out[c] = (float, in[c]) for the four channels.
void ConvertNumberRep2Konst(NumberRep* in, Konst* out);

// The one encoded-constant load (register type ENC) for these four float
// values (channels whose swizzle byte is 4 do not matter) and the target's
// encoding of them, made on first request; null when the target cannot
// encode them. An existing load switches on the channels the swizzle reads.
IRInst* FindOrCreateEncodedConstant(CFG* cfg, NumberRep* values, SwizzleOrMaskInfo swizzle);

// A constant load of op kind 32 that does not define an SMI register.
bool IsLiteralLoad(const IRInst* inst);
// 1, 2 or 3 when the defined channels are exactly x, xy or xyz; 4 for every
// other set.
int FilledCount(const IRInst* load);
// The length of the run of defined channels from x: 0 when x is not defined,
// 4 for xyzw.
int LeadingDefinedRun(const IRInst* load);
