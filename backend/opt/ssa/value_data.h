// The value records of value numbering: what one instruction-level value holds
// in each of its four channels (ValueResult), and the record an instruction
// carries (ValueData): the value its destination holds afterwards, what its
// operation computes, what the destination held before, and the read mask of
// the use that looked it up.
//
// Records are placed in the Compiler's scratch arena and die when it is wiped;
// IRInst::SetupForValueNumbering gives every instruction a plain ValueData in
// slot 0 of its value vector until its CurrentValue replaces it.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"

class CFG;
class Compiler;
class CurrentValue;
class IRInst;

// Value numbers with a fixed meaning.
inline constexpr int32_t kVnNone = 0;           // no value number; equal to nothing
inline constexpr int32_t kVnPrevious = 1;       // prior value without a partial-write input; IrUndefined
inline constexpr int32_t kVnUnwritten = 2;      // unwritten channel without a partial-write input
inline constexpr int32_t kVnDontCare = 3;       // matches any value number in result comparisons
// The hash the result tables give a record whose channel x does not matter
// (HashResult hashes the magnitude of x): such a record compares equal to
// keys of every hash in its bucket.
inline constexpr int kDontCareResultHash = kVnDontCare;
inline constexpr int32_t kVnFirstUnknown = 4;   // the unknown counter's start (4 is never handed out)
inline constexpr int32_t kVnFirstKnown = -2;    // the known counter's start (-1, -2 never handed out)
// Placeholder meaning no value in lookup keys and records.
inline constexpr uint32_t kVnPlaceholder = 0x7ffffffeu;
// A base channel that names no channel.
inline constexpr uint32_t kNoChannel = 4;

// One value in channels x, y, z, w: per-channel arrays, each of four entries.
struct ValueResult {
  int32_t vn[4] = {};
  uint32_t sign[4] = {};   // NumberSign codes, 0 nothing known
  uint32_t bound[4] = {};  // bound codes, 0 nothing known
  uint8_t offsetFlag[4] = {};
  int32_t offsetConst[4] = {};
  uint8_t factorFlag[4] = {};
  int32_t factorConst[4] = {};
  int32_t baseValue[4] = {};
  uint32_t baseChannel[4] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  IRInst* baseInst[4] = {};

  // A new value has every entry 0 except the base channels (4).
  // Entry c of every array.
  void CopyChannel(const ValueResult& from, int c);
};

class ValueData : public ArenaPlaced {
 public:
  // Cleared results, the instruction and the Compiler; read mask 0.
  ValueData(IRInst* instruction, Compiler* owner);
  // All six fields of source.
  explicit ValueData(const ValueData* source);
  virtual ~ValueData() = default;
  ValueData(const ValueData&) = delete;
  ValueData& operator=(const ValueData&) = delete;

  // The three values only.
  void Copy(const ValueData* source);
  // A copy (all six fields) in the scratch arena.
  ValueData* Clone() const;
  // The value recorded as inferred for this record's instruction and read
  // mask in the inference tables of depths depth down to lowestDepth; null.
  ValueData* LookupInfer(int depth, int lowestDepth, CFG* cfg);
  // For the record's phi (at most two operands, all defined): the operand
  // its value must have come from, given that in the channels of interest
  // (mask bytes 0) the value stands in relation relop (0 ==, 1 !=) to the
  // targets; 0 when that does not decide it.
  int ResolvePhi(const int* targets, int relop, uint32_t mask);
  // The record as a CurrentValue; null for a plain ValueData.
  virtual CurrentValue* AsCurrentValue() { return nullptr; }

  ValueResult result;     // what later readers of the destination see
  ValueResult operation;  // what the operation computes, before the write mask
  ValueResult previous;   // what the destination held before (kept in unwritten channels)
  IRInst* inst;
  // One byte per channel: 0 read by the use that looked the value up, 1 not.
  uint32_t readMask = 0;
  Compiler* compiler;
};
