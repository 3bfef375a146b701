/*
 * Installs a static callback with the capture object as its context, so log records append to that
 * object's lines.
 */
#include "support/log_capture.h"

namespace vxtest {

LogCapture::LogCapture(bool quiet) { pvx::SetLogSink(&LogCapture::Sink, this, quiet); }

LogCapture::~LogCapture() { pvx::ClearLogSink(); }

void LogCapture::Sink(const pvx::LogRecord& r, void* self) {
  static_cast<LogCapture*>(self)->lines_.push_back({r.level, r.tag, r.function, r.line, r.message});
}

}  // namespace vxtest
