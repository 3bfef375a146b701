// Test hooks of the platform stand-in: capture of system-log lines and
// injected allocation failures. Not part of the platform's own interface.
#pragma once

#include <cstddef>

namespace pvx {

// One captured system-log message.
struct LogRecord {
  int level;
  char tag[32];
  char function[64];
  int line;
  char message[1024];
};

// Called for every os_alog message while installed; the line still goes to stderr
// unless quiet is set.
using LogSink = void (*)(const LogRecord& record, void* context);
void SetLogSink(LogSink sink, void* context, bool quiet);
void ClearLogSink();

// Makes the n-th following call of os_malloc, os_calloc or os_realloc (counted
// together, 1 = the next one) fail; 0 switches injection off.
void FailNthAllocation(unsigned long n);
// Number of os_malloc/os_calloc/os_realloc calls so far (successful or not).
unsigned long AllocationCalls();
// Largest size asked of os_malloc/os_calloc/os_realloc (count x size for
// os_calloc, saturated) since the last reset.
size_t LargestAllocation();
void ResetLargestAllocation();

// Called with the number (as AllocationCalls counts) and the size of every
// os_malloc/os_calloc/os_realloc call, and of every reuse of kept storage
// that counts as one, while installed; null removes it.
using AllocationObserver = void (*)(unsigned long call, size_t size, void* context);
void SetAllocationObserver(AllocationObserver observer, void* context);

}  // namespace pvx
