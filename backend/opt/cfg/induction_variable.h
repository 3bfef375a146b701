// Induction variables of counting loops: the record that describes one
// candidate of the while-to-for conversion (its counter, start, step, bound,
// exit test and the side of the test that breaks), the tests that fill it
// from the loop's instructions, and the trip count derived from it.
//
// The record lives on the conversion's stack for one run and serves every
// candidate; it holds only plain values and pointers into the arenas, so a
// jump out of the compile may cross it (it stays trivially destructible).
#pragma once

#include <cstdint>
#include <type_traits>

class Block;
class CFG;
class IfHeader;
class IRInst;
class LoopHeader;

// The start value or step of a record that has none.
inline constexpr uint32_t kIdvNoValue = 0x7FFFFFFE;
// The trip count search gives up above this count; the conversion accepts at
// most kIdvMaxTrips.
inline constexpr int kIdvSearchLimit = 4097;
inline constexpr int kIdvMaxTrips = 4095;

struct IDV {
  bool startIsZero = false;
  bool startKnown = false;
  uint32_t startValue = kIdvNoValue;  // integer or float bits
  int32_t startRegister = -1;
  int32_t startBufferRegister = -1;
  int32_t startFromBuffer = 0;
  int32_t startChannel = -1;
  bool boundKnown = false;
  // The bound as an integer: an integer literal's value, or a float literal
  // truncated toward zero and, when it had a fraction, one more.
  int32_t bound = 0;
  // The literal's own float value. The exit test of a float counter, or of an
  // integer counter compared through IrInt2F, is evaluated against it, so a
  // non-integral bound keeps its meaning.
  float boundFloat = 0.0f;
  int32_t boundRegister = -1;
  int32_t boundConverted = 0;
  uint8_t boundChannel = 0;
  bool extraUseMark = false;
  uint32_t step = kIdvNoValue;  // integer or float bits
  int32_t counterType = 1;      // 1 integer, 2 float
  int32_t controlValue = -1;    // 255 or 65535 for LOOP and REP loops, -1 for while loops
  Block* breakBlock = nullptr;
  IfHeader* exitTest = nullptr;
  LoopHeader* loop = nullptr;
  IRInst* increment = nullptr;
  IRInst* phi = nullptr;
  IRInst* loopControl = nullptr;
  int32_t relation = 8;
  bool relationFromSet = false;
  bool equalityMark = false;
  int32_t boundPosition = 2;  // 2: counter R bound; 1: bound R counter
  int32_t counterChannel = 0;
  // The counter reaches the compare through an IrInt2F: the test compares the
  // converted counter with the float bound.
  bool counterConverted = false;
  // The exit test is an IrCmp2 (the two-operand form).
  bool twoOperandTest = false;
  // The exit test reads the incremented counter, so the first test sees
  // start + step. Set by CheckCmp from the compare's operand; tests of
  // ComputeIters set it directly.
  bool incrementFirst = false;
  CFG* cfg = nullptr;

  bool CheckInit(IRInst* start, IRInst* inc);
  bool CheckAdd(IRInst* inc);
  bool CheckCmp(IRInst* condition, IfHeader* h, bool& breakOnElse);
  // The first count of passes at which the exit is taken, evaluating the exit
  // test at each counter value from the start: integer counters in exact
  // 64-bit arithmetic (-1 once a value leaves the 32-bit range), float
  // counters by float additions from the start. -1 when the exit is not taken
  // up to kIdvSearchLimit.
  int ComputeIters(bool breakOnElse) const;
  bool CheckPhi(IRInst* phi);
  bool CheckLoopBlock(LoopHeader* l);
  static bool BreakOnEvalOfCmp(bool a, bool b) { return a == b; }
  bool ConvertToFor(bool breakOnElse);

  // The outcome of the exit test's compare (before the side is chosen) when
  // the counter holds the integer v or the float f.
  bool TestAtInt(int64_t v) const;
  bool TestAtFloat(float f) const;
};
static_assert(std::is_trivially_destructible_v<IDV>);

// Joins b's first predecessor straight to b's first successor.
void RemoveSinglePSBlock(Block* b);
