// Option flags, tuning values and the SC options that adjust them.
//
// The back end's behaviour is switched by 184 flag bits (flag n = bit n % 8 of
// byte n / 8) and a block of tuning values, both held in the Compiler and
// rebuilt at the start of every compile attempt: first the fixed defaults, then
// the caller's SC option words (85 named options, option n = bit n % 32 of word
// n / 32). A flag only takes effect where the target's capability bit for it is
// also set (Compiler::OptFlagIsOn).
#pragma once

#include <cstdint>

constexpr int kNumOptFlagBytes = 23;
constexpr int kNumOptFlags = kNumOptFlagBytes * 8;  // 184
constexpr int kNumScOptions = 85;
constexpr int kNumScOptionWords = 3;

// "No limit" for the firing limits among the tuning values.
constexpr int32_t kNoFiringLimit = 0x7FFFFFFF;

// Default flag bytes: byte = (old & kOptFlagKeepBits[i]) | kOptFlagDefaultBits[i].
// The kept bits (flags 59, 135, 153 and 181-183) are written by nothing; the
// Compiler's storage comes zero-filled from the client, so they stay off.
constexpr uint8_t kOptFlagDefaultBits[kNumOptFlagBytes] = {
    0xEA, 0x5B, 0xBB, 0x7E, 0xFF, 0xFF, 0x63, 0xF0, 0xCA, 0x5F, 0x77, 0xFF,
    0x19, 0x10, 0xF7, 0xFF, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00};
constexpr uint8_t kOptFlagKeepBits[kNumOptFlagBytes] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x02, 0x00, 0x00, 0xE0};

// One flag change of an SC option.
struct ScOptionFlagOp {
  uint8_t flag;
  bool set;
};

// What one SC option does: an if-conversion mode (-1: unchanged) and up to
// eight flag changes, applied in order.
struct ScOptionEffect {
  int8_t ifConversionMode;
  uint8_t count;
  ScOptionFlagOp ops[8];
};

// Options below this number have no effect.
constexpr int kFirstEffectiveScOption = 5;

extern const char* const sc_option_names[kNumScOptions];
extern const ScOptionEffect sc_option_effects[kNumScOptions];
