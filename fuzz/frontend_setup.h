// Set-up the front-end fuzz targets share: a log sink that drops every
// record, and the one-time initialisation of the front-end interface with
// every extension enabled.
#pragma once

#include "platform/pvx_test_hooks.h"
#include "sh_interface.h"

namespace fuzzsetup {

inline void QuietSink(const pvx::LogRecord&, void*) {}

// Initialises the front end on the first call; later calls do nothing.
inline void InitializeFrontEndOnce() {
  static const bool ready = [] {
    ShInitialize();
    const ShExtensionSupport all = {1, 1, 1, 1, 1, 1, 1};
    ShSetResourceLimits(nullptr, &all);
    return true;
  }();
  (void)ready;
}

}  // namespace fuzzsetup
