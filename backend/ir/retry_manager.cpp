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
  largestUnrollFactor = 0;
  unrollBudget = owner->target != nullptr ? owner->target->unrollBudget : 0;
  allocatorPressure = 0;
}
