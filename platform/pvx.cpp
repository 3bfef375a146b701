#include "platform/pvx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pvx_test_hooks.h"

namespace {

unsigned long g_alloc_calls = 0;
unsigned long g_fail_at = 0;  // absolute call number that fails; 0 = none

pvx::LogSink g_sink = nullptr;
void* g_sink_context = nullptr;
bool g_sink_quiet = false;

size_t g_largest = 0;

pvx::AllocationObserver g_observer = nullptr;
void* g_observer_context = nullptr;

bool AllocationFails(size_t size) {
  if (size > g_largest) g_largest = size;
  ++g_alloc_calls;
  if (g_observer != nullptr) g_observer(g_alloc_calls, size, g_observer_context);
  if (g_fail_at != 0 && g_alloc_calls == g_fail_at) {
    g_fail_at = 0;
    return true;
  }
  return false;
}

}  // namespace

namespace pvx {

void SetLogSink(LogSink sink, void* context, bool quiet) {
  g_sink = sink;
  g_sink_context = context;
  g_sink_quiet = quiet;
}

void ClearLogSink() { SetLogSink(nullptr, nullptr, false); }

void FailNthAllocation(unsigned long n) { g_fail_at = n == 0 ? 0 : g_alloc_calls + n; }

unsigned long AllocationCalls() { return g_alloc_calls; }

size_t LargestAllocation() { return g_largest; }

void ResetLargestAllocation() { g_largest = 0; }

bool AdmitReusedAllocation(size_t size) { return !AllocationFails(size); }

void SetAllocationObserver(AllocationObserver observer, void* context) {
  g_observer = observer;
  g_observer_context = context;
}

}  // namespace pvx

extern "C" {

void* os_malloc(size_t size) { return AllocationFails(size) ? nullptr : std::malloc(size); }

void* os_calloc(size_t count, size_t size) {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
  return AllocationFails(total) ? nullptr : std::calloc(count, size);
}

void* os_realloc(void* p, size_t size) {
  return AllocationFails(size) ? nullptr : std::realloc(p, size);
}

void os_free(void* p) { std::free(p); }

void* os_memcpy(void* dst, const void* src, size_t n) { return n ? std::memcpy(dst, src, n) : dst; }

void* os_memset(void* dst, int value, size_t n) { return n ? std::memset(dst, value, n) : dst; }

size_t os_strlen(const char* s) { return std::strlen(s); }

int os_strcmp(const char* a, const char* b) { return std::strcmp(a, b); }

int os_strncmp(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }

size_t os_strlcpy(char* dst, const char* src, size_t size) {
  size_t len = std::strlen(src);
  if (size != 0) {
    size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return len;
}

size_t os_strlcat(char* dst, const char* src, size_t size) {
  size_t used = 0;
  while (used < size && dst[used] != '\0') ++used;
  if (used == size) return size + std::strlen(src);  // no NUL within size: nothing appended
  return used + os_strlcpy(dst + used, src, size - used);
}

char* os_strtok_r(char* s, const char* delim, char** save) { return strtok_r(s, delim, save); }

unsigned long os_strtoul(const char* s, char** end, int base) { return std::strtoul(s, end, base); }

double os_atof(const char* s) { return std::atof(s); }

int os_snprintf(char* dst, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(dst, size, format, ap);
  va_end(ap);
  return n;
}

void os_alog(int level, const char* tag, const char* /*file*/, int line, const char* function,
             const char* format, ...) {
  pvx::LogRecord r{};
  r.level = level;
  r.line = line;
  std::snprintf(r.tag, sizeof r.tag, "%s", tag ? tag : "");
  std::snprintf(r.function, sizeof r.function, "%s", function ? function : "");
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(r.message, sizeof r.message, format, ap);
  va_end(ap);
  if (g_sink) g_sink(r, g_sink_context);
  if (g_sink && g_sink_quiet) return;
  // One line per message: the message's own line breaks become blanks.
  char text[sizeof r.message];
  std::memcpy(text, r.message, sizeof text);
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
  for (char* c = text; *c; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
  std::fprintf(stderr, "%s [%d] %d %s: %s\n", r.tag, r.level, r.line, r.function, text);
}

}  // extern "C"
