// The retry record of a compile call: which strategy settings the next attempt
// changes after a failure that may be retried.
#pragma once

#include <cstdint>

class Compiler;

class RetryManager {
 public:
  // First attempt of a compile call: the switches start from the option flags
  // and the target's unroll budget.
  void InitState();
  // Decides whether the failure with this result code is retried; sets
  // retryRequested (and counts the retry) when one of the ladders applies.
  void DecideOnRetry(int code);

  Compiler* owner;                    // null disables retries
  int32_t retries;                    // retries granted in this compile call
  uint8_t retryRequested;             // the failure in hand is to be retried
  uint8_t minimizeRegisters;          // scheduler biased to few registers
  uint8_t minimizeInstructions;       // scheduler biased to few instructions (wins)
  uint8_t inlineCalls;                // the IL reader inlines subroutine calls
  uint8_t restrictComputedConstants;  // one-shot switch of the constant-register ladder
  uint8_t preAssignedToScratch;       // pre-assigned values go to scratch memory
  uint8_t scratchToArray;             // scratch may be converted to arrays
  uint8_t markExecFrequencies;        // SSA construction marks block frequencies
  // The scheduler gives values that stay inside one block registers of its
  // own pool. Turned off, every value reaches the global allocator, which
  // then sees the registers a block's local values and the values live
  // across that block need together.
  uint8_t localAllocation;
  // Largest unrolled size of this attempt: body size times copy count (the
  // count before the fall-back to 4 copies), which the budget is lowered from.
  int32_t largestUnrollFactor;
  int32_t unrollBudget;               // loops are unrolled only while this is >= 1
  int32_t allocatorPressure;          // largest pressure the allocator recorded
};
