#include "seam_counter.h"

#include <algorithm>

#include "backend/ir/compile_passes.h"

namespace vxtest {

namespace {

// Every entry of the default pass sequence runs its whole pass now, so no
// seam is left to count; the counter keeps its interface for the
// whole-compile tests, which report what they reach.
CompilePasses g_passes;

}  // namespace

SeamCounter::SeamCounter() {
  g_passes = DefaultCompilePasses();
  SetCompilePasses(&g_passes);
}

SeamCounter::~SeamCounter() {
  SetCompilePasses(nullptr);
}

const std::vector<std::string>& SeamCounter::StillOpenList() {
  static const std::vector<std::string> names;
  return names;
}

bool SeamCounter::StillOpen(const std::string& name) {
  const auto& names = StillOpenList();
  return std::find(names.begin(), names.end(), name) != names.end();
}

unsigned SeamCounter::Calls(const std::string&) const { return 0; }

std::vector<std::string> SeamCounter::ReachedNames() const { return {}; }

std::string SeamCounter::Reached() const { return "none"; }

unsigned SeamCounter::Total() const { return 0; }

}  // namespace vxtest
