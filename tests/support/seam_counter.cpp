#include "seam_counter.h"

#include <algorithm>

#include "backend/ir/compile_passes.h"
#include "backend/opt/ssa/vn_fold_seams.h"

namespace vxtest {

namespace {

// One counter per entry of StillOpenList, in that order.
enum Seam : unsigned {
  kFoldToMix,
  kSeamCount
};

const char* const kNames[kSeamCount] = {
    "foldToMix",
};

unsigned g_calls[kSeamCount];

// The counting tables; each entry counts and then runs the default.
CompilePasses g_passes;
VnFoldSeams g_fold;

CompilePasses MakePasses() {
  CompilePasses t = DefaultCompilePasses();
  return t;
}

VnFoldSeams MakeFold() {
  VnFoldSeams t = DefaultVnFoldSeams();
  t.foldToMix = [](CurrentValue* v) {
    ++g_calls[kFoldToMix];
    return DefaultVnFoldSeams().foldToMix(v);
  };
  return t;
}

}  // namespace

SeamCounter::SeamCounter() {
  std::fill(std::begin(g_calls), std::end(g_calls), 0u);
  g_passes = MakePasses();
  g_fold = MakeFold();
  SetCompilePasses(&g_passes);
  SetVnFoldSeams(&g_fold);
}

SeamCounter::~SeamCounter() {
  SetCompilePasses(nullptr);
  SetVnFoldSeams(nullptr);
}

const std::vector<std::string>& SeamCounter::StillOpenList() {
  static const std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  return names;
}

bool SeamCounter::StillOpen(const std::string& name) {
  const auto& names = StillOpenList();
  return std::find(names.begin(), names.end(), name) != names.end();
}

unsigned SeamCounter::Calls(const std::string& name) const {
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (name == kNames[k]) return g_calls[k];
  }
  return 0;
}

std::vector<std::string> SeamCounter::ReachedNames() const {
  std::vector<std::string> names;
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (g_calls[k] != 0) names.push_back(kNames[k]);
  }
  return names;
}

std::string SeamCounter::Reached() const {
  std::string text;
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (g_calls[k] == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(kNames[k]) + " (" + std::to_string(g_calls[k]) + (g_calls[k] == 1 ? " call)" : " calls)");
  }
  return text.empty() ? "none" : text;
}

unsigned SeamCounter::Total() const {
  unsigned n = 0;
  for (unsigned c : g_calls) n += c;
  return n;
}

}  // namespace vxtest
