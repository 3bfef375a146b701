#include "backend/ir/retry_manager.h"

#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"

void RetryManager::InitState() {
  minimizeRegisters = owner->OptFlagIsOn(50) ? 1 : 0;
  minimizeInstructions = owner->OptFlagIsOn(51) ? 1 : 0;
  inlineCalls = owner->OptFlagIsOn(5) ? 1 : 0;
  restrictComputedConstants = 1;
  preAssignedToScratch = owner->OptFlagIsOn(111) ? 1 : 0;
  scratchToArray = owner->OptFlagIsOn(112) ? 1 : 0;
  markExecFrequencies = owner->OptFlagIsOn(20) ? 1 : 0;
  localAllocation = owner->OptFlagIsOn(46) ? 1 : 0;
  largestUnrollFactor = 0;
  unrollBudget = owner->target != nullptr ? owner->target->unrollBudget : 0;
  allocatorPressure = 0;
}

void RetryManager::DecideOnRetry(int code) {
  retryRequested = 0;
  if (owner == nullptr || retries >= owner->retryLimit || code > kResultNoConstRegister) return;
  bool retry = false;
  switch (code) {
    case kResultOk:
      // After a successful assembly: retry only when the allocator recorded
      // pressure and something is left to change.
      if (allocatorPressure < 1) break;
      if (minimizeRegisters && !scratchToArray && !inlineCalls && largestUnrollFactor < 1) break;
      scratchToArray = 0;
      inlineCalls = 0;
      minimizeRegisters = 1;
      minimizeInstructions = 0;
      unrollBudget = 0;
      retry = true;
      break;
    case kResultRegisterAllocation:
      retry = true;
      if (markExecFrequencies) {
        markExecFrequencies = 0;
      } else if (!minimizeRegisters) {
        minimizeRegisters = 1;
        minimizeInstructions = 0;
      } else if (largestUnrollFactor >= 1) {
        unrollBudget = largestUnrollFactor - 1;
      } else if (inlineCalls) {
        inlineCalls = 0;
      } else if (!preAssignedToScratch && owner->target != nullptr &&
                 (owner->target->featureBits & 0x8000u) != 0) {
        preAssignedToScratch = 1;
      } else if (localAllocation) {
        // The scheduler's pool takes the lowest registers of a block
        // without regard to the values live across it, so a block whose
        // local values fill many registers can leave those values fewer
        // than they need although no point of the program holds more
        // values than the target has registers.
        localAllocation = 0;
      } else {
        retry = false;
      }
      break;
    case kResultDoesNotFit:
      retry = true;
      if (largestUnrollFactor >= 1) {
        unrollBudget = largestUnrollFactor - 1;
      } else if (inlineCalls) {
        inlineCalls = 0;
        unrollBudget = 0;
      } else {
        retry = false;
      }
      break;
    case kResultNoConstRegister:
      if (restrictComputedConstants) {
        restrictComputedConstants = 0;
        retry = true;
      }
      break;
    default:
      break;
  }
  if (!retry) return;
  allocatorPressure = 0;
  largestUnrollFactor = 0;
  retryRequested = 1;
  ++retries;
}
