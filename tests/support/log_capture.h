// Captures the system-log lines written through os_alog while in scope.
#pragma once

#include <string>
#include <vector>

#include "platform/pvx_test_hooks.h"

namespace vxtest {

// Holds the text as strings of its own, for reading after the log call.
struct CapturedLog {
  int level;
  std::string tag;
  std::string function;
  int line;
  std::string message;
};

class LogCapture {
 public:
  explicit LogCapture(bool quiet = true);
  ~LogCapture();
  // The sink keeps this object's address, so a copy would receive no lines, yet its destructor
  // would clear the sink.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<CapturedLog>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  static void Sink(const pvx::LogRecord& r, void* self);
  std::vector<CapturedLog> lines_;
};

}  // namespace vxtest
